/*
 * Fills in the state a simulated device was not given and answers questions about it, such as
 * activation, the password rule and user lookup. CompleteDevice does the filling: it makes up the
 * serial, record bytes, user entries and settings, then sets the next-boot ports and hands over to
 * CompleteCoreState. What is made up here comes from the device's own fields, with no clock or
 * random source, so the same input gives the same device on every run.
 */
#include "Device.h"

#include "CoreService.h"

#include "libprobe.h"

#include <cctype>
#include <cstring>

namespace devicesim {

namespace {

constexpr int32_t kActivationSupported = 0x1;
constexpr int32_t kActivated = 0x2;

// Bytes a device keeps for itself in a record: fixed per device, different
// between devices, so a test sees whether they come back as they were.
std::vector<uint8_t> DeviceBytes(const std::string& seedText, size_t size) {
    // An FNV-1a hash of the seed text starts a xorshift generator, and the low byte of each step
    // is kept.
    uint32_t state = 2166136261u;
    for (unsigned char c : seedText) state = (state ^ c) * 16777619u;
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return bytes;
}

std::string MacDigits(const std::string& mac) {
    std::string digits;
    for (char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

std::vector<uint8_t> DefaultUserEntry(uint32_t group) {
    std::vector<uint8_t> entry(PROBE_USER_ENTRY_SIZE, 0);
    entry[PROBE_UE_FLAGS] = 1;
    entry[PROBE_UE_GROUP] = static_cast<uint8_t>(group);
    // Group 0 gets every rights bit; any other group gets the low four bits of each byte.
    std::memset(entry.data() + PROBE_UE_RIGHTS, group == 0 ? 0xFF : 0x0F, PROBE_UE_RIGHTS_SIZE);
    return entry;
}

}  // namespace

bool IsActivated(const Device& device) {
    return (device.activation & kActivated) != 0;
}

bool IsActivationSupported(const Device& device) {
    return (device.activation & kActivationSupported) != 0;
}

bool MeetsPasswordRule(const Device& device, const std::string& password) {
    if (!device.passwordRule.enabled) return true;
    bool digit = false, lower = false, upper = false, other = false;
    for (unsigned char c : password) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else
            other = true;
    }
    // Each bool adds 0 or 1. With minLength 8 and classes 3, "Abc12345" passes with three classes,
    // while "abc12345" has two and fails.
    int classes = digit + lower + upper + other;
    return static_cast<int>(password.size()) >= device.passwordRule.minLength &&
           classes >= device.passwordRule.classes;
}

DeviceUser* FindUser(Device& device, const std::string& name) {
    for (auto& user : device.users)
        if (user.name == name) return &user;
    return nullptr;
}

std::map<std::string, std::string> DefaultSettings(const Device& device) {
    std::string digits = MacDigits(device.mac);
    // "00:1A:2B:3C:4D:5E" gives the tail "4D5E", so a device without a type is named
    // "Device-4D5E".
    std::string tail = digits.size() >= 4 ? digits.substr(digits.size() - 4) : digits;
    return {
        {"DeviceName", (device.deviceType.empty() ? "Device" : device.deviceType) + "-" + tail},
        {"TimeZone", "UTC+08:00"},
        {"VideoStandard", "PAL"},
        {"Language", "English"},
    };
}

void CompleteDevice(Device& device) {
    if (device.serial.empty()) device.serial = "SN" + MacDigits(device.mac);
    // A record of the wrong size is replaced whole. The suffix in the seed gives the two records
    // of one MAC different bytes.
    if (device.portsRecord.size() != PROBE_CFG_PORTS_SIZE)
        device.portsRecord = DeviceBytes(device.mac + "/81", PROBE_CFG_PORTS_SIZE);
    if (device.rtspRecord.size() != PROBE_CFG_RTSP_SIZE)
        device.rtspRecord = DeviceBytes(device.mac + "/155", PROBE_CFG_RTSP_SIZE);
    if (device.settings.empty()) device.settings = DefaultSettings(device);
    for (auto& user : device.users) {
        if (user.entry.size() != PROBE_USER_ENTRY_SIZE) user.entry = DefaultUserEntry(user.group);
        // Must follow the size check above, which guarantees that the fields lie inside the entry.
        std::memset(user.entry.data() + PROBE_UE_NAME, 0, PROBE_UE_NAME_SIZE);
        std::memset(user.entry.data() + PROBE_UE_PASSWORD, 0, PROBE_UE_PASSWORD_SIZE);
    }
    device.nextTcpPort = device.tcpPort;
    device.nextHttpPort = device.httpPort;
    device.nextRtspPort = device.rtspPort;
    CompleteCoreState(device);
}

std::string OtherMac(const std::string& mac) {
    std::string other = mac;
    // Index 16 is the last digit of a 17-character MAC: "5E" becomes "50", and "50" becomes "51".
    if (other.size() >= 17) {
        // Flip the last pair's low digit: a valid MAC text that is not ours.
        char& c = other[16];
        c = (c == '0') ? '1' : '0';
    }
    return other;
}

}  // namespace devicesim
