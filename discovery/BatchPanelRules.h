// The rules of the device list's batch panel, kept apart from the page:
// sequential addresses for the checked rows, the values sent to each device
// and kept after a change, what the user is told at the end of a run, and the
// choice and addresses of the cameras whose stream settings are edited
// together.
//
// Messages are language keys, shown as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceRecord.h"

namespace batchpanel {

// The addresses of a Modify IP run, or the reason it is refused.
struct AddressPlan {
    const char* errorKey = nullptr;      // null: the run may go ahead
    std::vector<std::string> addresses;  // one per device, in row order
};

// count devices numbered from start (first octet in the top byte), all with
// mask and gateway. Only the fourth octet counts up, so a run that would pass
// .254 is refused ("info.IP_set_error") rather than wrapping to .0 or carrying
// into the third octet; so is a run with any address that is no usable host
// address with mask and gateway (IsUsableHostAddress). count below 1: no
// addresses, no error.
AddressPlan PlanSequentialAddresses(uint32_t start, uint32_t mask, uint32_t gateway, int count);

// An address a device may be given: it passes the address validation rule
// with mask and gateway, and is neither its subnet's network or broadcast
// address nor the gateway's own.
bool IsUsableHostAddress(uint32_t address, uint32_t mask, uint32_t gateway);

// A planned run gives plan.addresses[i] to the device of macs[i]: refused
// ("info.IP_set_error") when one of those addresses is held by a listed
// device other than the one it goes to, before anything is sent.
const char* CheckAddressesFree(const AddressPlan& plan, const std::vector<std::string>& macs,
                               const DeviceMap& listed);

// The texts of the panel's fields, UTF-8.
struct NetworkFields {
    std::string mask;
    std::string gateway;
    std::string dns1;
    std::string dns2;
    std::string password;
};

// Whether a device takes the extended exchange (name servers and password
// too): bit 3 of its capability.
bool UsesExtendedExchange(const DeviceRecord& device);

// Fills the new-values record for one device: its new address, the fields,
// and the device's MAC, DHCP mode and the low byte of its capability. The
// password goes in only for the extended exchange; otherwise it is cleared,
// so one record can serve devices of both kinds in turn.
void FillNewValues(DeviceRecord& values, const DeviceRecord& device, const std::string& address,
                   const NetworkFields& fields);

// What a device's record keeps after a successful change: address, mask and
// gateway, and after the extended exchange the name servers and DHCP mode.
void KeepNetworkChange(DeviceRecord& device, const DeviceRecord& values, bool extended);

// The box at the end of a Modify IP run over total devices.
const char* ModifyIpResultKey(int total, int succeeded, int failed);

// Modify codec: the checked records (rows without a record left out) must all
// be cameras of the first one's model. Returns "OnlySupportIPC" when not,
// "msg.Sel_one_dev_first" when there are none, else null.
const char* CheckCodecSelection(const std::vector<const DeviceRecord*>& checked);

// The device address a stream-settings run opens: the record's user ("admin"
// when it has none) and password (the panel's password when it has none),
// every "@" of the user and the password doubled, UTF-8.
std::string CodecDeviceAddress(const DeviceRecord& device, const std::string& panelPassword);

}  // namespace batchpanel
