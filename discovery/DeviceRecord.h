// One discovered device, the map of all devices found by the last search, and
// the fixed 532-byte record in which the search library delivers each answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Byte layout of one search answer (little-endian, texts NUL-terminated inside
// their field or running to its end).
namespace ProbeSearchRecord {
constexpr size_t kSize = 532;
constexpr size_t kMaxRecords = 1024;
constexpr size_t kBufferSize = kSize * kMaxRecords;  // 0x85000

struct Text {
    size_t offset;
    size_t size;
};
constexpr Text kIp{0, 16};
constexpr size_t kTcpPort = 16;  // u16
constexpr Text kSubnetMask{20, 16};
constexpr Text kGateway{36, 16};
constexpr Text kMac{52, 40};
constexpr Text kDeviceType{92, 32};
constexpr Text kCustomerCode{124, 8};
constexpr size_t kCapability = 132;  // u8
constexpr Text kDns1{136, 16};
constexpr Text kDns2{152, 16};
constexpr Text kModel{168, 128};
constexpr Text kCloudId{296, 64};
constexpr Text kVersion{360, 32};
constexpr size_t kDeviceClass = 392;  // i32, 0 = IP camera
constexpr Text kDeviceTime{396, 32};
constexpr Text kReleaseTime{428, 32};
constexpr Text kStartTime{460, 32};
constexpr size_t kDhcpMode = 492;     // u8, 1 on, 2 off
constexpr size_t kHttpPort = 496;     // u16
constexpr size_t kOnvifPort = 500;    // i32, low 16 bits, 0 = none
constexpr size_t kActivation = 504;   // i32
constexpr size_t kPasswordRule = 508; // u8
constexpr size_t kSdkFlag = 509;      // u8
constexpr Text kLocalIp{516, 16};
}  // namespace ProbeSearchRecord

struct DeviceRecord {
    uint8_t valid = 0;
    std::string mac;
    std::string ip;
    std::string localIp;
    std::string gateway;
    std::string subnetMask;
    std::string dns1;
    std::string dns2;
    uint16_t tcpPort = 0;
    uint16_t httpPort = 0;
    uint16_t onvifPort = 0;  // 0: none
    uint8_t dhcpMode = 0;    // 1 on, 2 off
    uint8_t isCamera = 0;
    int32_t upgradeHandle = 0;
    int32_t upgradeItem = 0;
    int32_t upgradePercent = 0;
    int32_t upgradeStallTicks = 0;
    std::string deviceType;
    std::string model;
    std::string cloudId;
    std::string deviceTime;
    std::string version;
    std::string releaseTime;
    std::string startTime;
    std::string customerCode;
    int32_t deviceClass = 0;
    std::string userName;
    std::string password;
    int32_t loginHandle = 0;
    uint8_t loggedIn = 0;
    uint8_t batchTouched = 0;
    int32_t capability = 0;   // bit 0 model may change, bit 3 extended network configuration
    int32_t activation = 0;   // bit 0 activation supported, bit 1 activated
    uint8_t passwordRule = 0;
    uint8_t sdkFlag = 0;      // bit 0 security questions, bit 1 recovery mail
};

// Keyed by the MAC text, ordered byte-wise; the first record of a MAC wins.
using DeviceMap = std::map<std::string, DeviceRecord>;
using DeviceMapEntry = DeviceMap::value_type;

// The device record of one 532-byte search answer.
DeviceRecord ConvertSearchRecord(const uint8_t* record);

// Converts the first count records of buffer (at most 1024) into map, keeping
// the first record of every MAC.
void InsertSearchRecords(DeviceMap& map, const uint8_t* buffer, int count);

// The same, building the new records in the nodes of spare (any records
// nobody points to any more, such as the last search's) before it allocates
// any: a node and the texts' storage are reused, the record is the same as a
// newly converted one. spare keeps the nodes it did not need.
void InsertSearchRecords(DeviceMap& map, const uint8_t* buffer, int count, DeviceMap& spare);

// Removes the devices that customerId does not admit: every device is kept
// when the id contains "C0000"; otherwise a device is kept when its code is
// "C0000" or occurs inside the id (an empty code always does).
void FilterDevicesByCustomer(DeviceMap& map, const std::string& customerId);
