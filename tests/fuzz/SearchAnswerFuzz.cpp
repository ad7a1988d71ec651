// Search answers, from the datagram a device sends to the program's device
// map: the frame and its fields (sdk/wire), libprobe's 532-byte record, the
// conversion to a device record, the map and the customer filter.
//
// Input: the datagram's bytes; when they hold a search answer, the local
// address and the customer id are taken from its texts.
#include "DeviceRecord.h"
#include "FuzzSupport.h"
#include "ProbeProtocol.h"
#include "SearchRecord.h"
#include "Wire.h"
#include "libprobe.h"

#include <cstring>
#include <vector>

namespace {

// A text field of the record is a C string inside its field.
void CheckText(const uint8_t* record, size_t offset, size_t size) {
    FW_FUZZ_CHECK(std::memchr(record + offset, '\0', size) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Whatever a datagram holds, a record of its first bytes converts.
    if (size >= ProbeSearchRecord::kSize) ConvertSearchRecord(data);

    wire::Frame frame;
    wire::SearchAnswer answer;
    if (!wire::DecodeDatagram(data, size, frame) || frame.command != wire::Command::SearchAnswer ||
        !wire::Decode(frame.payload, answer))
        return 0;

    // Two records, the second from another interface, as a two-homed
    // program receives them.
    std::vector<uint8_t> records(2 * PROBE_RECORD_SIZE, 0xAA);
    probe::WriteSearchRecord(records.data(), answer, answer.dns1);
    probe::WriteSearchRecord(records.data() + PROBE_RECORD_SIZE, answer, answer.gateway);
    for (const uint8_t* record : {records.data(), records.data() + PROBE_RECORD_SIZE}) {
        CheckText(record, PROBE_SR_IP, PROBE_SR_IP_SIZE);
        CheckText(record, PROBE_SR_MAC, PROBE_SR_MAC_SIZE);
        CheckText(record, PROBE_SR_MODEL, PROBE_SR_MODEL_SIZE);
        CheckText(record, PROBE_SR_CLOUD_ID, PROBE_SR_CLOUD_ID_SIZE);
        CheckText(record, PROBE_SR_LOCAL_IP, PROBE_SR_LOCAL_IP_SIZE);
    }

    const DeviceRecord device = ConvertSearchRecord(records.data());
    FW_FUZZ_CHECK(device.mac.size() < ProbeSearchRecord::kMac.size);
    FW_FUZZ_CHECK(device.tcpPort == answer.tcpPort && device.httpPort == answer.httpPort);
    FW_FUZZ_CHECK(!device.model.empty());

    DeviceMap map;
    InsertSearchRecords(map, records.data(), 2);
    FW_FUZZ_CHECK(map.size() == 1);
    FilterDevicesByCustomer(map, answer.customerCode);
    FilterDevicesByCustomer(map, answer.deviceType);
    return 0;
}
