// Payloads of the device-search and device-access protocol that libprobe
// speaks with a device. Both sides encode and decode through these functions,
// so a field order lives in one place.
//
// Search: libprobe sends SearchQuery in a UDP datagram to the search address
// and port; every device answers with SearchAnswer from its own address.
//
// Session: libprobe connects to the device's TCP port. The device sends Hello
// with a fresh nonce; libprobe answers with Login, whose proof is
// HMAC-SHA256(key, nonce || password) so the password never crosses the wire.
// The key is the device's password key when the caller has one, else empty.
// After a successful login the connection is the session: one request at a
// time, each answered by a reply of the same command and tag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

constexpr size_t kNonceSize = 16;
constexpr size_t kProofSize = 32;
constexpr uint16_t kDefaultSearchPort = 35600;

// The user table travels as its entries only; libprobe places them in the
// caller's buffer.
constexpr size_t kUserEntrySize = 3344;
constexpr size_t kUserEntryCount = 50;

// Exported configurations are bounded well below the frame limit.
constexpr size_t kMaxConfigFileSize = 256 * 1024;

using Nonce = std::array<uint8_t, kNonceSize>;
using Proof = std::array<uint8_t, kProofSize>;

Nonce RandomNonce();
uint32_t RandomU32();
Proof LoginProof(const Nonce& nonce, const std::string& key, const std::string& password);
// Constant-time comparison, for the device side.
bool ProofEquals(const Proof& a, const Proof& b);

struct SearchQuery {
    uint32_t nonce = 0;
    std::string customer;  // the id given to the library; devices may ignore it
};

// What a device reports about itself in a search answer. libprobe lays these
// fields out in the caller's 532-byte records.
struct SearchAnswer {
    uint32_t nonce = 0;
    std::string ip;
    uint16_t tcpPort = 0;
    std::string subnetMask;
    std::string gateway;
    std::string mac;
    std::string deviceType;
    std::string customerCode;
    uint8_t capability = 0;
    std::string dns1;
    std::string dns2;
    std::string model;
    std::string cloudId;
    std::string version;
    int32_t deviceClass = 0;
    std::string deviceTime;
    std::string releaseTime;
    std::string startTime;
    uint8_t dhcpMode = 0;
    uint16_t httpPort = 0;
    int32_t onvifPort = 0;
    int32_t activation = 0;
    uint8_t passwordRule = 0;
    uint8_t sdkFlag = 0;
};

struct Hello {
    Nonce nonce{};
};

struct LoginRequest {
    std::string user;
    bool keyed = false;  // the proof was made with a password key
    Proof proof{};
};

struct LoginReply {
    std::string serial;
    uint8_t channels = 0;
    uint8_t deviceClass = 0;
    uint16_t tcpPort = 0;
    uint16_t httpPort = 0;
};

struct ConfigRequest {
    int32_t command = 0;
    int32_t channel = 0;
    std::vector<uint8_t> data;  // empty in a get
};

struct ModifyUserRequest {
    int32_t operation = 0;
    std::vector<uint8_t> newEntry;  // kUserEntrySize bytes
    std::vector<uint8_t> oldEntry;  // kUserEntrySize bytes
};

struct ImportRequest {
    std::vector<uint8_t> data;
    bool rebootAfter = false;
};

std::vector<uint8_t> Encode(const SearchQuery& v);
std::vector<uint8_t> Encode(const SearchAnswer& v);
std::vector<uint8_t> Encode(const Hello& v);
std::vector<uint8_t> Encode(const LoginRequest& v);
std::vector<uint8_t> Encode(const LoginReply& v);
std::vector<uint8_t> Encode(const ConfigRequest& v);
std::vector<uint8_t> Encode(const ModifyUserRequest& v);
std::vector<uint8_t> Encode(const ImportRequest& v);

// Each decoder takes the whole payload: trailing bytes are an error.
bool Decode(const std::vector<uint8_t>& payload, SearchQuery& v);
bool Decode(const std::vector<uint8_t>& payload, SearchAnswer& v);
bool Decode(const std::vector<uint8_t>& payload, Hello& v);
bool Decode(const std::vector<uint8_t>& payload, LoginRequest& v);
bool Decode(const std::vector<uint8_t>& payload, LoginReply& v);
bool Decode(const std::vector<uint8_t>& payload, ConfigRequest& v);
bool Decode(const std::vector<uint8_t>& payload, ModifyUserRequest& v);
bool Decode(const std::vector<uint8_t>& payload, ImportRequest& v);

}  // namespace wire
