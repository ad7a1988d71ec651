#include "DeviceRecord.h"

#include <QString>
#include <cstring>

#include "CodePage.h"

namespace {

namespace R = ProbeSearchRecord;

std::string TextField(const uint8_t* record, R::Text field) {
    const char* start = reinterpret_cast<const char*>(record + field.offset);
    const void* nul = std::memchr(start, '\0', field.size);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : field.size;
    return std::string(start, length);
}

uint16_t U16(const uint8_t* record, size_t offset) {
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

int32_t I32(const uint8_t* record, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

}  // namespace

DeviceRecord ConvertSearchRecord(const uint8_t* record) {
    DeviceRecord d;
    d.valid = 1;
    d.ip = TextField(record, R::kIp);
    d.subnetMask = TextField(record, R::kSubnetMask);
    d.gateway = TextField(record, R::kGateway);
    d.mac = TextField(record, R::kMac);
    d.deviceType = TextField(record, R::kDeviceType);
    d.customerCode = TextField(record, R::kCustomerCode);
    d.dns1 = TextField(record, R::kDns1);
    d.dns2 = TextField(record, R::kDns2);
    d.model = TextField(record, R::kModel);
    d.cloudId = TextField(record, R::kCloudId);
    d.version = TextField(record, R::kVersion);
    d.deviceTime = TextField(record, R::kDeviceTime);
    d.releaseTime = TextField(record, R::kReleaseTime);
    d.startTime = TextField(record, R::kStartTime);
    d.localIp = TextField(record, R::kLocalIp);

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
        const uint16_t onvif = static_cast<uint16_t>(I32(record, R::kOnvifPort) & 0xFFFF);
        d.onvifPort = I32(record, R::kOnvifPort) == 0 ? d.httpPort : onvif;
    }
    if (d.model.empty()) d.model = "-- --";
    return d;
}

void InsertSearchRecords(DeviceMap& map, const uint8_t* buffer, int count) {
    const int n = count < 0 ? 0 : (count > static_cast<int>(R::kMaxRecords) ? static_cast<int>(R::kMaxRecords) : count);
    for (int i = 0; i < n; ++i) {
        DeviceRecord record = ConvertSearchRecord(buffer + static_cast<size_t>(i) * R::kSize);
        map.emplace(record.mac, std::move(record));  // an existing MAC keeps its record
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
