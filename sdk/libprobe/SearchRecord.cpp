/*
 * Lays out one decoded search answer as the flat record that callers of the library read by
 * offset. The record is cleared first, then each value goes to its own place, so the tail of every
 * text and the gaps between fields stay zero. Numbers are stored byte by byte, lowest byte first,
 * which keeps the layout the same whatever the host's byte order and needs no aligned buffer.
 */
#include "SearchRecord.h"

#include "libprobe.h"

#include <algorithm>
#include <cstring>

namespace probe {

namespace {

// Writes no terminator itself: the NUL is the zero left by the memset in WriteSearchRecord. A
// 20-byte text for a 16-byte field copies min(20, 15) = 15 bytes. size must be at least 1, since
// size - 1 is converted to an unsigned type.
void PutText(uint8_t* record, int offset, int size, const std::string& text) {
    // One byte always stays NUL so every text field is a C string.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(record + offset, text.data(), n);
}

void PutU16(uint8_t* record, int offset, uint16_t v) {
    record[offset] = static_cast<uint8_t>(v);
    record[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutI32(uint8_t* record, int offset, int32_t value) {
    // Shifting the unsigned value gives the two's complement bytes of negative numbers too: -2 is
    // stored as FE FF FF FF.
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void WriteSearchRecord(uint8_t* record, const wire::SearchAnswer& a, const std::string& localIp) {
    std::memset(record, 0, PROBE_RECORD_SIZE);
    PutText(record, PROBE_SR_IP, PROBE_SR_IP_SIZE, a.ip);
    PutU16(record, PROBE_SR_TCP_PORT, a.tcpPort);
    PutText(record, PROBE_SR_SUBNET_MASK, PROBE_SR_SUBNET_MASK_SIZE, a.subnetMask);
    PutText(record, PROBE_SR_GATEWAY, PROBE_SR_GATEWAY_SIZE, a.gateway);
    PutText(record, PROBE_SR_MAC, PROBE_SR_MAC_SIZE, a.mac);
    PutText(record, PROBE_SR_DEVICE_TYPE, PROBE_SR_DEVICE_TYPE_SIZE, a.deviceType);
    PutText(record, PROBE_SR_CUSTOMER_CODE, PROBE_SR_CUSTOMER_CODE_SIZE, a.customerCode);
    record[PROBE_SR_CAPABILITY] = a.capability;
    PutText(record, PROBE_SR_DNS1, PROBE_SR_DNS1_SIZE, a.dns1);
    PutText(record, PROBE_SR_DNS2, PROBE_SR_DNS2_SIZE, a.dns2);
    PutText(record, PROBE_SR_MODEL, PROBE_SR_MODEL_SIZE, a.model);
    PutText(record, PROBE_SR_CLOUD_ID, PROBE_SR_CLOUD_ID_SIZE, a.cloudId);
    PutText(record, PROBE_SR_VERSION, PROBE_SR_VERSION_SIZE, a.version);
    PutI32(record, PROBE_SR_DEVICE_CLASS, a.deviceClass);
    PutText(record, PROBE_SR_DEVICE_TIME, PROBE_SR_DEVICE_TIME_SIZE, a.deviceTime);
    PutText(record, PROBE_SR_RELEASE_TIME, PROBE_SR_RELEASE_TIME_SIZE, a.releaseTime);
    PutText(record, PROBE_SR_START_TIME, PROBE_SR_START_TIME_SIZE, a.startTime);
    record[PROBE_SR_DHCP_MODE] = a.dhcpMode;
    PutU16(record, PROBE_SR_HTTP_PORT, a.httpPort);
    PutI32(record, PROBE_SR_ONVIF_PORT, a.onvifPort);
    PutI32(record, PROBE_SR_ACTIVATION, a.activation);
    record[PROBE_SR_PASSWORD_RULE] = a.passwordRule;
    record[PROBE_SR_SDK_FLAG] = a.sdkFlag;
    PutText(record, PROBE_SR_LOCAL_IP, PROBE_SR_LOCAL_IP_SIZE, localIp);
}

}  // namespace probe
