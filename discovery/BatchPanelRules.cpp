/*
 * Works out addresses, record values and message keys from its arguments alone, without widgets,
 * sockets or stored state. An address run goes through PlanSequentialAddresses and
 * CheckAddressesFree before anything is sent, then for each device through FillNewValues and, once
 * the device has accepted, KeepNetworkChange. A codec run uses CheckCodecSelection and then
 * CodecDeviceAddress.
 */
#include "BatchPanelRules.h"

#include "KXUrl.h"
#include "Language.h"
#include "ProvisioningRules.h"

namespace batchpanel {

AddressPlan PlanSequentialAddresses(uint32_t start, uint32_t mask, uint32_t gateway, int count) {
    AddressPlan plan;
    if (count < 1) return plan;
    const uint32_t first = start & 0xFF;
    // The highest usable host number is .254; anything past it would either
    // wrap the fourth octet or move into another subnet. Every address is
    // looked at: a run can cross a subnet's end (a /26 at .63 and .64) and
    // come back into a valid one.
    bool usable = first + static_cast<uint32_t>(count) - 1 <= 254;
    // The octet test above stops this loop from starting, so start + i cannot carry: from .250, 5
    // devices end at .254 and pass, while 6 would reach .255.
    for (int i = 0; usable && i < count; ++i)
        usable = IsUsableHostAddress(start + static_cast<uint32_t>(i), mask, gateway);
    // All or nothing: a refused plan holds no addresses.
    if (!usable) {
        plan.errorKey = "info.IP_set_error";
        return plan;
    }
    plan.addresses.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        plan.addresses.push_back(
            provisioning::AddressText(start + static_cast<uint32_t>(i)).toStdString());
    return plan;
}

// With a mask ending in .192 the host part is the low 6 bits: .64 gives 0 and .127 gives 63, both
// refused, while .65 gives 1. A /31 or /32 mask leaves no usable address.
bool IsUsableHostAddress(uint32_t address, uint32_t mask, uint32_t gateway) {
    const uint32_t host = address & ~mask;
    return provisioning::IsValidAddressSetting(address, mask, gateway) && host != 0 &&
           host != ~mask && address != gateway;
}

// Both lists must be in the same order. Devices that are part of the run count as holders too:
// with A at .10 and B at .11, moving A to .11 and B to .12 is refused, as A would take its address
// while B still has it. Addresses are compared as text.
const char* CheckAddressesFree(const AddressPlan& plan, const std::vector<std::string>& macs,
                               const DeviceMap& listed) {
    for (size_t i = 0; i < plan.addresses.size() && i < macs.size(); ++i)
        for (const auto& [mac, device] : listed)
            if (device.ip == plan.addresses[i] && mac != macs[i]) return "info.IP_set_error";
    return nullptr;
}

bool UsesExtendedExchange(const DeviceRecord& device) {
    return (device.capability & 0x8) != 0;
}

void FillNewValues(DeviceRecord& values, const DeviceRecord& device, const std::string& address,
                   const NetworkFields& fields) {
    values.ip = address;
    values.subnetMask = fields.mask;
    values.gateway = fields.gateway;
    values.dns1 = fields.dns1;
    values.dns2 = fields.dns2;
    values.mac = device.mac;
    values.dhcpMode = device.dhcpMode;
    // Bit 3 survives the cut, so UsesExtendedExchange answers the same for both records: 0x108
    // becomes 0x08.
    values.capability = device.capability & 0xFF;
    values.password = UsesExtendedExchange(device) ? fields.password : std::string();
}

void KeepNetworkChange(DeviceRecord& device, const DeviceRecord& values, bool extended) {
    device.ip = values.ip;
    device.subnetMask = values.subnetMask;
    device.gateway = values.gateway;
    if (!extended) return;
    device.dns1 = values.dns1;
    device.dns2 = values.dns2;
    device.dhcpMode = values.dhcpMode;
}

// The order decides an empty run: with total 0 and failed 0 the first test matches.
const char* ModifyIpResultKey(int total, int succeeded, int failed) {
    if (failed == total) return LANGKEY("BatchModifyIP Fail");
    if (succeeded == total) return LANGKEY("BatchModifyIP Success");
    return LANGKEY("BatchModifyIP Completed");
}

const char* CheckCodecSelection(const std::vector<const DeviceRecord*>& checked) {
    const DeviceRecord* reference = nullptr;
    for (const DeviceRecord* record : checked) {
        if (!record) continue;
        if (!reference) reference = record;
        if (record->isCamera == 0 || record->model != reference->model)
            return LANGKEY("OnlySupportIPC");
    }
    return reference ? nullptr : LANGKEY("msg.Sel_one_dev_first");
}

// A single "@" ends the login part, hence the doubling: user a@b with password x@y gives
// "a@@b:x@@y@" before the host. With no password at all the colon is left out too.
std::string CodecDeviceAddress(const DeviceRecord& device, const std::string& panelPassword) {
    const std::string user =
        CKXUrl::DoubleAts(device.userName.empty() ? std::string("admin") : device.userName);
    const std::string password = device.password.empty() ? panelPassword : device.password;
    const std::string host = device.ip + ":" + std::to_string(device.tcpPort) + "/";
    if (password.empty()) return "trox://" + user + "@" + host;
    return "trox://" + user + ":" + CKXUrl::DoubleAts(password) + "@" + host;
}

}  // namespace batchpanel
