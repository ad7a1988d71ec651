// Payloads of KXCore's device connections: control codes (block 0x02xx) and
// upgrade sessions (block 0x03xx). KXConfig and the device simulator encode
// and decode through these functions, so a field order lives in one place.
//
// A KXCore connection starts as a libprobe session does (Hello, Login with the
// same proof). Then:
//
//   CoreOpen (0x0200), empty request and reply: the device accepts the
//     connection for control codes, or refuses it (kRefused).
//   0x0200 + code, for a control code 1..255: a get sends the request the
//     code names below (often empty) and receives the object; a set sends the
//     object and receives an empty reply. kRefused: the device declined (a
//     value outside what it offers, or a code it refuses); kUnknownCommand:
//     it does not know the code.
//
// Decoders refuse what a device could not have meant: trailing bytes, counts
// above the limits below, texts longer than the fixed fields of the
// configuration objects they fill.
#pragma once

#include "Wire.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

constexpr uint16_t kCoreOpen = static_cast<uint16_t>(Command::FirstControlCode);

// The wire command of a control code; codes run from 1 to 255.
inline Command ControlCodeCommand(int code) {
    return static_cast<Command>(kCoreOpen + static_cast<uint16_t>(code));
}
inline bool IsControlCodeCommand(uint16_t command) {
    return (command & 0xFF00) == kCoreOpen;
}
inline bool IsUpgradeCommand(uint16_t command) {
    return (command & 0xFF00) == static_cast<uint16_t>(Command::FirstUpgrade);
}

// Control codes the stand-ins and the simulator know.
enum ControlCode : int {
    kCodeDeviceInfo = 1,
    kCodeAbility = 49,
    kCodeGetChannelTable = 83,
    kCodeSetChannelTable = 84,
    kCodeSearchCameras = 85,
    kCodeChannelStates = 90,
    kCodeGetCodec = 103,
    kCodeSetCodec = 104,
    kCodePasswordRule = 180,
    kCodeFishEye = 185,
};

// Limits a decoder enforces.
constexpr size_t kMaxCoreChannels = 256;
constexpr size_t kMaxProtocols = 32;
constexpr size_t kMaxFoundCameras = 512;
constexpr size_t kMaxResolutions = 32;
constexpr size_t kMaxOtherLists = 3 * kMaxResolutions;
constexpr size_t kMaxStreams = 4;
constexpr size_t kAbilityBytes = 32;  // 256 function options, one bit each
// Text fields, counting the terminator the objects keep.
constexpr size_t kIpTextSize = 16;
constexpr size_t kNameTextSize = 64;
constexpr size_t kCredentialTextSize = 64;
constexpr size_t kUrlTextSize = 256;
constexpr size_t kInfoTextSize = 64;
constexpr size_t kHostNameTextSize = 48;
constexpr size_t kMacTextSize = 20;

// Code 1.
struct DeviceInfo {
    uint8_t deviceClass = 0;  // 0 camera, 1 recorder
    uint16_t localChannels = 0;
    uint16_t ipChannels = 0;
    uint8_t uvr = 0;  // local channels are the recorder's own inputs
    std::string model;
    std::string serial;
    std::string version;
};

// Code 49.
struct Ability {
    std::array<uint8_t, kAbilityBytes> options{};
};

// Codes 83 / 84.
struct ChannelEntry {
    uint8_t enabled = 1;
    std::string ip;  // empty: the channel is free
    int32_t port = 0;
    std::string user;
    std::string password;
    int32_t protocol = 0;
    std::string rtspMain;  // stream addresses of an RTSP channel
    std::string rtspSub;
};

struct ProtocolName {
    int32_t id = 0;
    std::string name;
};

struct ChannelTable {
    std::vector<ChannelEntry> channels;
    std::vector<ProtocolName> protocols;
};

// Code 85.
struct FoundCamera {
    std::string hostName;
    std::string address;
    uint16_t port = 0;
    uint16_t protocol = 0;
    uint8_t netInterface = 0;  // 5: wireless
    uint8_t fishEye = 0;       // above 1: a fisheye camera
    std::string mac;
};

// Code 90: request ChannelRequest, reply every channel's state.
struct ChannelRequest {
    int32_t channel = 0;
};

struct ChannelStateEntry {
    int32_t channel = 0;
    uint8_t state = 0;  // 1 not configured, 2 disabled, 3 connecting, 4 unauthorised, 5 connected
};

// Codes 103 / 104: request ChannelRequest, reply (and set) ChannelCodec.
struct Resolution {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t group = 0;    // a change of group takes effect after a reboot
    uint8_t maxFps = 0;   // 0: the stream's own maximum
    std::array<uint32_t, 6> bitrates{};  // Kb/s per quality, at the stream's maximum frame rate
};

// The sizes a sub, third or alarm stream offers while the main stream has one size.
struct OtherResolutions {
    uint8_t stream = 0;  // 2, 3 or 4
    uint16_t mainWidth = 0;
    uint16_t mainHeight = 0;
    std::vector<Resolution> sizes;
};

struct StreamCodec {
    uint8_t stream = 0;        // 1 main, 2 sub, 3 third, 4 alarm recording
    uint8_t compressions = 0;  // bit 0 H.264, bit 1 H.265
    uint8_t compression = 7;   // 7, 23, 24 H.264; 8 H.265
    uint8_t supportsProfile = 0;
    uint8_t profileVariable = 0;
    uint8_t profile = 0;  // 0 baseline, 1 main, 2 high
    uint8_t videoEnable = 1;
    uint8_t audioEnable = 0;
    uint8_t videoVariable = 0;
    uint8_t audioVariable = 1;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t fps = 0;
    uint8_t maxFps = 0;
    uint8_t brc = 0;  // 0 constant, 1 variable
    uint8_t brcVariable = 1;
    uint8_t quality = 0;  // 0..5
    uint32_t bitrate = 0;  // Kb/s
    uint16_t gop = 0;
    uint16_t gopMin = 0;
    uint16_t gopMax = 0;
    uint8_t plusSupported = 0;  // H.264+ / H.265+
    uint8_t plusEnable = 0;
};

struct ChannelCodec {
    int32_t channel = 0;
    uint8_t profileKinds = 0;  // bit 0 baseline (23), bit 1 main (7), bit 2 high (24), bit 3 H.265 main (8)
    std::vector<Resolution> mainSizes;
    std::vector<OtherResolutions> otherSizes;
    std::vector<StreamCodec> streams;
};

// Code 180.
struct PasswordRuleInfo {
    uint8_t valid = 0;
    uint8_t minLength = 0;
    uint8_t classes = 0;
    uint8_t maxLength = 0;
};

// Code 185.
struct FishEyeRequest {
    int32_t channel = 0;
    int32_t mode = 0;
};

struct FishEyeAnswer {
    int32_t answer = 0;
};

std::vector<uint8_t> Encode(const DeviceInfo& v);
std::vector<uint8_t> Encode(const Ability& v);
std::vector<uint8_t> Encode(const ChannelTable& v);
std::vector<uint8_t> Encode(const std::vector<FoundCamera>& v);
std::vector<uint8_t> Encode(const ChannelRequest& v);
std::vector<uint8_t> Encode(const std::vector<ChannelStateEntry>& v);
std::vector<uint8_t> Encode(const ChannelCodec& v);
std::vector<uint8_t> Encode(const PasswordRuleInfo& v);
std::vector<uint8_t> Encode(const FishEyeRequest& v);
std::vector<uint8_t> Encode(const FishEyeAnswer& v);

bool Decode(const std::vector<uint8_t>& payload, DeviceInfo& v);
bool Decode(const std::vector<uint8_t>& payload, Ability& v);
bool Decode(const std::vector<uint8_t>& payload, ChannelTable& v);
bool Decode(const std::vector<uint8_t>& payload, std::vector<FoundCamera>& v);
bool Decode(const std::vector<uint8_t>& payload, ChannelRequest& v);
bool Decode(const std::vector<uint8_t>& payload, std::vector<ChannelStateEntry>& v);
bool Decode(const std::vector<uint8_t>& payload, ChannelCodec& v);
bool Decode(const std::vector<uint8_t>& payload, PasswordRuleInfo& v);
bool Decode(const std::vector<uint8_t>& payload, FishEyeRequest& v);
bool Decode(const std::vector<uint8_t>& payload, FishEyeAnswer& v);

}  // namespace wire
