#include "DeviceRecord.h"

#include <QString>
#include <cstring>
#include <tuple>
#include <utility>

#include "CodePage.h"

namespace {

namespace R = ProbeSearchRecord;

size_t TextLength(const uint8_t* record, R::Text field) {
    const void* nul = std::memchr(record + field.offset, '\0', field.size);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (record + field.offset))
               : field.size;
}

// Texts go into the record's own strings: a text that fits the storage a
// string has (its inline buffer, or what a reused record's text had) costs
// no allocation. A longer one gets storage of its exact size, where an
// assignment would double the old capacity: a thousand records carry a few
// such texts each.
void SetText(std::string& out, const char* text, size_t length) {
    if (length > out.capacity())
        out = std::string(text, length);
    else
        out.assign(text, length);
}

void AssignText(std::string& out, const uint8_t* record, R::Text field) {
    SetText(out, reinterpret_cast<const char*>(record + field.offset), TextLength(record, field));
}

uint16_t U16(const uint8_t* record, size_t offset) {
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

int32_t I32(const uint8_t* record, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

// Every field but the MAC, into a default-constructed record.
void FillRecord(DeviceRecord& d, const uint8_t* record) {
    d.valid = 1;
    AssignText(d.ip, record, R::kIp);
    AssignText(d.subnetMask, record, R::kSubnetMask);
    AssignText(d.gateway, record, R::kGateway);
    AssignText(d.deviceType, record, R::kDeviceType);
    AssignText(d.customerCode, record, R::kCustomerCode);
    AssignText(d.dns1, record, R::kDns1);
    AssignText(d.dns2, record, R::kDns2);
    AssignText(d.model, record, R::kModel);
    AssignText(d.cloudId, record, R::kCloudId);
    AssignText(d.version, record, R::kVersion);
    AssignText(d.deviceTime, record, R::kDeviceTime);
    AssignText(d.releaseTime, record, R::kReleaseTime);
    AssignText(d.startTime, record, R::kStartTime);
    AssignText(d.localIp, record, R::kLocalIp);

    d.tcpPort = U16(record, R::kTcpPort);
    d.httpPort = U16(record, R::kHttpPort);
    d.dhcpMode = record[R::kDhcpMode];
    d.capability = record[R::kCapability];
    d.activation = I32(record, R::kActivation);
    d.passwordRule = record[R::kPasswordRule];
    d.sdkFlag = record[R::kSdkFlag];
    d.deviceClass = I32(record, R::kDeviceClass);

    if (d.deviceClass == 0) {
        d.isCamera = 1;
        const int32_t onvif = I32(record, R::kOnvifPort);
        d.onvifPort = onvif == 0 ? d.httpPort : static_cast<uint16_t>(onvif & 0xFFFF);
    }
    if (d.model.empty()) d.model = "-- --";
}

// Moves the first node of spare into map at hint under key, its record reset.
DeviceMap::iterator MoveSpareNode(DeviceMap& map, DeviceMap::iterator hint, DeviceMap& spare,
                                  const std::string& key) {
    // Copied from a default record, every field is reset, the ones added
    // later too, and the strings keep their storage. (A copy rather than a
    // move: each string's copy is one library call, where the moves inline
    // to kilobytes of code.)
    static const DeviceRecord kDefault;
    DeviceMap::node_type node = spare.extract(spare.begin());
    SetText(node.key(), key.data(), key.size());
    node.mapped() = kDefault;
    return map.insert(hint, std::move(node));
}

}  // namespace

DeviceRecord ConvertSearchRecord(const uint8_t* record) {
    DeviceRecord d;
    FillRecord(d, record);
    AssignText(d.mac, record, R::kMac);
    return d;
}

void InsertSearchRecords(DeviceMap& map, const uint8_t* buffer, int count) {
    DeviceMap none;
    InsertSearchRecords(map, buffer, count, none);
}

void InsertSearchRecords(DeviceMap& map, const uint8_t* buffer, int count, DeviceMap& spare) {
    const int n = count < 0 ? 0 : (count > static_cast<int>(R::kMaxRecords) ? static_cast<int>(R::kMaxRecords) : count);
    // The key is looked up before anything is built: an answer for a MAC the
    // map already holds costs no conversion, and a new record is built in
    // its map node instead of being built, moved and destroyed.
    std::string mac;
    for (int i = 0; i < n; ++i) {
        const uint8_t* record = buffer + static_cast<size_t>(i) * R::kSize;
        AssignText(mac, record, R::kMac);
        auto at = map.lower_bound(mac);
        if (at != map.end() && at->first == mac) continue;  // an existing MAC keeps its record
        if (spare.empty()) {
            at = map.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(mac),
                                  std::forward_as_tuple());
        } else {
            at = MoveSpareNode(map, at, spare, mac);
        }
        FillRecord(at->second, record);
        SetText(at->second.mac, at->first.data(), at->first.size());
    }
}

void FilterDevicesByCustomer(DeviceMap& map, const std::string& customerId) {
    const QString id = platform::FromAnsi(customerId);
    if (id.contains(QStringLiteral("C0000"))) return;
    for (auto it = map.begin(); it != map.end();) {
        const QByteArray code(it->second.customerCode.data(), static_cast<qsizetype>(it->second.customerCode.size()));
        QString decoded = QString::fromUtf8(code);
        if (decoded.contains(QChar(0xFFFD)) && !code.contains("\xEF\xBF\xBD")) decoded.clear();  // undecodable
        const bool keep = decoded == QStringLiteral("C0000") || id.contains(decoded);
        it = keep ? std::next(it) : map.erase(it);
    }
}
