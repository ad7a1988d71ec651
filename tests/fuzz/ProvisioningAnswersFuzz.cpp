// The program's side of the UDP provisioning protocol: any datagram on the
// reply port classified as the answer to a locate, a full network
// configuration and an activation, for a device whose MAC text and addresses
// come from the input too (a device's search answer supplies them).
//
// Input: the MAC text, the address text, then the datagram.
#include "DeviceRecord.h"
#include "FuzzSupport.h"
#include "Provisioning.h"

using namespace provisioning;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string macText = in.text(48);
    const std::string address = in.text(20);
    const std::string answer = in.rest();
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());

    const MacBytes mac = ParseMac(macText);
    FormatMacDashed(mac);
    AddressOctets(address);
    ClassifyLocateAnswer(bytes, answer.size(), KeepMacDigits(macText));

    DeviceRecord record;
    record.mac = macText;
    record.ip = record.gateway = record.dns1 = record.dns2 = address;
    record.subnetMask = "255.255.255.0";
    record.dhcpMode = 2;
    record.password = "admin";
    const std::vector<uint8_t> request = BuildNetworkConfigV3(record);
    const CfgV3Answer v3 = ClassifyNetworkConfigV3Answer(request, bytes, answer.size());
    FW_FUZZ_CHECK(request.size() == kCfgV3Size || v3 == CfgV3Answer::NotTheAnswer);
    // A datagram that is the request itself (our own broadcast coming back)
    // never counts as the device's answer.
    FW_FUZZ_CHECK(request.empty() ||
                  ClassifyNetworkConfigV3Answer(request, request.data(), request.size()) ==
                      CfgV3Answer::NotTheAnswer);

    int32_t result = 0;
    const ActiveAnswer active = ClassifyActiveDeviceAnswer(bytes, answer.size(), mac, &result);
    FW_FUZZ_CHECK(active != ActiveAnswer::Result ||
                  (result >= kDeviceResultMin && result <= kDeviceResultMax));
    return 0;
}
