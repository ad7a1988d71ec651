#include "ProvisioningResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "BuildSettings.h"

namespace devicesim {
namespace {

using Clock = std::chrono::steady_clock;
using MacBytes = std::array<uint8_t, 6>;

// Command names, ASCII without a NUL on the wire. Requests must carry them in
// exactly this form: the program builds them, and a device that took any
// spelling would hide a fault of the builder.
constexpr char kSearchName[] = "ORVEKA.SEARCH.V1";
constexpr char kCfgV2Name[] = "ORVEKA.CFG.V2";
constexpr char kCfgV3Name[] = "ORVEKA.CFG.V3";
constexpr char kActiveName[] = "ORVEKA.ACTIVEDEVICE.V2";

// Locate.
constexpr size_t kSearchRequestSize = 16;
constexpr size_t kSearchAnswerSize = 152;
constexpr size_t kSearchAnswerMac = 106;

// Short network configuration (no answer).
constexpr size_t kV2Size = 33;
constexpr size_t kV2Mac = 13;
constexpr size_t kV2Reserved = 19;  // 2 zero bytes
constexpr size_t kV2Ip = 21;
constexpr size_t kV2Gateway = 25;
constexpr size_t kV2Mask = 29;

// Full network configuration, request and answer.
constexpr size_t kV3Size = 285;
constexpr size_t kV3Magic = 13;
constexpr uint8_t kV3MagicBytes[4] = {0x24, 0xEC, 0x00, 0x01};
// Byte 15 of the magic tells a request (0) from an answer (1).
constexpr size_t kV3Direction = 15;
constexpr uint8_t kV3Answer = 1;
constexpr size_t kV3Mac = 17;
constexpr size_t kV3Reserved1 = 23;  // 2 zero bytes
constexpr size_t kV3Tag = 25;
constexpr uint32_t kV3TagValue = 0x80000001u;
constexpr size_t kV3Result = 29;
constexpr size_t kV3Reserved2 = 30;  // 19 zero bytes, up to the user name
constexpr size_t kV3User = 49;
constexpr size_t kV3Password = 145;
constexpr size_t kV3CredentialWidth = 96;
constexpr size_t kV3Ip = 241;
constexpr size_t kV3Gateway = 245;
constexpr size_t kV3Mask = 249;
constexpr size_t kV3Dns1 = 253;
constexpr size_t kV3Dns2 = 257;
constexpr size_t kV3Dhcp = 261;
constexpr size_t kV3Tail = 262;  // zero up to the end
constexpr uint8_t kDhcpOn = 1;
constexpr uint8_t kDhcpOff = 2;
constexpr uint8_t kV3Refused = 0;
constexpr uint8_t kV3Done = 1;

// Activation, security questions and recovery mail, request and answer.
constexpr size_t kActSize = 690;
constexpr size_t kActNameSize = 22;
constexpr size_t kActOperation = 22;
constexpr size_t kActMac = 26;
constexpr size_t kActReserved = 32;  // 2 zero bytes
constexpr size_t kActPassword = 34;
constexpr size_t kActMail = 162;
constexpr size_t kActQuestions = 290;
constexpr size_t kActQuestionStride = 132;  // 4-byte id, 128-byte answer
constexpr size_t kActQuestionCount = 3;
constexpr size_t kActResult = 686;
constexpr size_t kActTextWidth = 128;

constexpr uint32_t kOpPassword = 1;
constexpr uint32_t kOpMail = 2;
constexpr uint32_t kOpQuestions = 4;

constexpr int32_t kResultAlreadyActivated = 2;
constexpr int32_t kResultActivated = 3;
constexpr int32_t kResultQuestionsSet = 14;
constexpr int32_t kResultMailSet = 16;
// What this device answers for a request it cannot carry out.
constexpr int32_t kResultRefused = 1;

constexpr int32_t kActivationSupported = 0x1;
constexpr int32_t kActivated = 0x2;
constexpr uint8_t kCapabilityFullNetworkConfig = 0x8;
constexpr uint8_t kRecoveryQuestions = 0x1;
constexpr uint8_t kRecoveryMail = 0x2;

constexpr size_t kAesBlock = 16;

struct Reply {
    std::vector<uint8_t> bytes;
    int delayMs = 0;
    // The answering device's own address, which its answer comes from (a
    // device answers from wherever it is now); 0 for the responder's own.
    in_addr_t source = 0;
};

// A short network configuration that a device carries out later (the
// move-delay fault).
struct DelayedMove {
    std::string mac;  // the host's MAC text
    NetworkChange change;
    int delayMs = 0;
};

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The text of a NUL-padded field; none when the field has no terminating NUL
// (the program never fills a field to its last byte).
std::optional<std::string> FieldText(const uint8_t* p, size_t width) {
    const uint8_t* end = std::find(p, p + width, uint8_t(0));
    if (end == p + width) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p), size_t(end - p));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two hexadecimal digits at positions 0, 3, 6, 9, 12 and 15 of the MAC text.
std::optional<MacBytes> ParseMacText(const std::string& text) {
    if (text.size() < 17) return std::nullopt;
    MacBytes mac{};
    for (size_t i = 0; i < 6; ++i) {
        int hi = HexDigit(text[i * 3]);
        int lo = HexDigit(text[i * 3 + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        mac[i] = uint8_t(hi << 4 | lo);
    }
    return mac;
}

std::string MacText(const uint8_t* p) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3], p[4],
                  p[5]);
    return buf;
}

// The MAC a faulty device puts in its answers: the same other MAC that the
// simulator's other services report for it (the last digit turned from 0 to 1,
// any other last digit to 0).
MacBytes OtherMac(MacBytes mac) {
    mac[5] = (mac[5] & 0x0F) == 0 ? uint8_t(mac[5] | 0x01) : uint8_t(mac[5] & 0xF0);
    return mac;
}

// Address fields hold the four octets in text order.
std::string AddressText(const uint8_t* p) {
    char buf[INET_ADDRSTRLEN];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return buf;
}

uint32_t AddressValue(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A static address a device can take: not 0.0.0.0, not 255.255.255.255 (what
// an empty or malformed text becomes on the program's side), and a nonzero
// mask contiguous from the top.
bool UsableStaticAddress(const uint8_t* ip, const uint8_t* mask) {
    uint32_t a = AddressValue(ip);
    uint32_t m = AddressValue(mask);
    uint32_t hostBits = ~m;
    bool contiguous = (hostBits & (hostBits + 1)) == 0;
    return a != 0 && a != 0xFFFFFFFFu && m != 0 && contiguous;
}

bool IsLoopback(const in_addr& addr) {
    return (ntohl(addr.s_addr) >> 24) == 127;
}

// Decrypts the activation password: lower-case hexadecimal of AES-128-CBC
// ciphertext whose last block was filled with zero bytes. None when the text
// is not such a ciphertext or the password comes out empty.
std::optional<std::string> DecryptPassword(const std::string& hex, const std::string& keyMaterial) {
    if (hex.empty() || hex.size() % (2 * kAesBlock) != 0) return std::nullopt;
    std::vector<uint8_t> cipher(hex.size() / 2);
    // The program writes "%02x"; an upper-case digit would mean its builder changed.
    auto lowerHexDigit = [](char c) { return c >= 'A' && c <= 'F' ? -1 : HexDigit(c); };
    for (size_t i = 0; i < cipher.size(); ++i) {
        int h = lowerHexDigit(hex[2 * i]);
        int l = lowerHexDigit(hex[2 * i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        cipher[i] = uint8_t(h << 4 | l);
    }

    const auto* iv = reinterpret_cast<const unsigned char*>(keyMaterial.data());
    const auto* key = iv + kAesBlock;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    std::vector<uint8_t> plain(cipher.size() + kAesBlock);
    int n = 0;
    int tail = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher.data(), int(cipher.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) == 1;
    std::optional<std::string> result;
    if (ok) {
        size_t len = size_t(n + tail);
        while (len > 0 && plain[len - 1] == 0) --len;
        // Zero bytes belong to the padding only; one inside the text means the
        // ciphertext was made with another key.
        if (len > 0 && std::find(plain.begin(), plain.begin() + len, 0) == plain.begin() + len)
            result.emplace(reinterpret_cast<const char*>(plain.data()), len);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return result;
}

// The rule every activation password must meet, as devices apply it: UTF-8
// without control characters, 8 to 16 characters, and characters of at
// least two of the classes lower case, upper case, digits and the specials
// below (other characters are allowed and count for no class). Besides
// keeping weak passwords out, it is what tells a real password from a
// ciphertext made with another key, which decrypts to noise: without it
// almost any 32 hexadecimal digits would activate a device with a password
// nobody knows.
bool MeetsActivationRule(const std::string& password) {
    static constexpr char kSpecials[] = "_-!?@#$%^&*+=;<>/:,.|";
    bool lower = false, upper = false, digit = false, special = false;
    size_t characters = 0;
    for (size_t i = 0; i < password.size(); ++characters) {
        const auto c = static_cast<unsigned char>(password[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            lower |= c >= 'a' && c <= 'z';
            upper |= c >= 'A' && c <= 'Z';
            digit |= c >= '0' && c <= '9';
            special |= std::strchr(kSpecials, c) != nullptr;
            ++i;
            continue;
        }
        // A multi-byte sequence: its length, the smallest code point it may
        // stand for (no overlong forms), and no surrogates or C1 controls.
        size_t length = 0;
        uint32_t point = 0;
        uint32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            point = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            point = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            point = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + length > password.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(password[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
            point < 0xA0)
            return false;
        i += length;
    }
    const int classes = int(lower) + int(upper) + int(digit) + int(special);
    return characters >= 8 && characters <= 16 && classes >= 2;
}

// A device's dotted address as a source its answers may come from: only a
// loopback address, as nothing here speaks for another machine; 0 otherwise.
in_addr_t LoopbackSource(const std::string& ip) {
    in_addr address{};
    if (inet_pton(AF_INET, ip.c_str(), &address) != 1 || !IsLoopback(address)) return 0;
    return address.s_addr;
}

// Turns one datagram into the host's actions and the answers to send.
class DatagramHandler {
public:
    DatagramHandler(ProvisioningHost& host, const std::string& keyMaterial,
                    const ProvisioningResponder::LogSink& log)
        : m_host(host), m_keyMaterial(keyMaterial), m_log(log) {}

    std::vector<Reply> Handle(const uint8_t* d, size_t n) {
        std::vector<Reply> replies;
        if (n == kSearchRequestSize && Named(d, kSearchName)) {
            HandleSearch(replies);
        } else if (n == kV2Size && Named(d, kCfgV2Name)) {
            HandleCfgV2(d);
        } else if (n == kV3Size && Named(d, kCfgV3Name)) {
            HandleCfgV3(d, replies);
        } else if (n == kActSize && Named(d, kActiveName)) {
            HandleActiveDevice(d, replies);
        } else {
            Log("ignored a datagram of %zu bytes", n);
        }
        return replies;
    }

    // Carries out a network change now: at once for a short configuration,
    // or when a delayed move is due.
    void Move(const std::string& hostMac, const NetworkChange& change) {
        const bool applied = m_host.ApplyNetworkChange(hostMac, change);
        Log("CFG.V2 for %s: %s %s", hostMac.c_str(), applied ? "moved to" : "could not move to",
            change.ip.c_str());
    }

    // The moves that the datagrams handled so far put off, in their order.
    std::vector<DelayedMove> TakeDelayedMoves() { return std::exchange(m_moves, {}); }

private:
    template <size_t N>
    static bool Named(const uint8_t* d, const char (&name)[N]) {
        return std::memcmp(d, name, N - 1) == 0;
    }

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!m_log) return;
        char buf[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        m_log(buf);
    }

    // The device with these MAC bytes that listens at all (a silent device
    // does not exist for the network).
    std::optional<ProvisioningView> FindDevice(const uint8_t* macBytes) {
        for (ProvisioningView& view : m_host.ProvisioningDevices()) {
            auto mac = ParseMacText(view.mac);
            if (mac && std::equal(mac->begin(), mac->end(), macBytes)) {
                if (view.faults.silent) return std::nullopt;
                return std::move(view);
            }
        }
        return std::nullopt;
    }

    static void PutAnswerMac(uint8_t* p, const ProvisioningView& view) {
        MacBytes mac = *ParseMacText(view.mac);
        if (view.faults.answerOtherMac) mac = OtherMac(mac);
        std::copy(mac.begin(), mac.end(), p);
    }

    void HandleSearch(std::vector<Reply>& replies) {
        for (const ProvisioningView& view : m_host.ProvisioningDevices()) {
            if (view.faults.silent || !ParseMacText(view.mac)) continue;
            Reply reply{std::vector<uint8_t>(kSearchAnswerSize, 0), view.faults.delayMs};
            reply.source = LoopbackSource(view.ip);
            std::memcpy(reply.bytes.data(), kSearchName, kSearchRequestSize);
            PutAnswerMac(reply.bytes.data() + kSearchAnswerMac, view);
            replies.push_back(std::move(reply));
        }
        Log("locate: %zu devices answer", replies.size());
    }

    void HandleCfgV2(const uint8_t* d) {
        const std::string mac = MacText(d + kV2Mac);
        if (!AllZero(d + kV2Reserved, 2)) {
            Log("CFG.V2 for %s: malformed, ignored", mac.c_str());
            return;
        }
        auto view = FindDevice(d + kV2Mac);
        if (!view) return;
        if (view->faults.refuseNetworkConfig) {
            Log("CFG.V2 for %s: refused", mac.c_str());
            return;
        }
        if (!UsableStaticAddress(d + kV2Ip, d + kV2Mask)) {
            Log("CFG.V2 for %s: unusable address or mask, ignored", mac.c_str());
            return;
        }
        NetworkChange change;
        change.ip = AddressText(d + kV2Ip);
        change.gateway = AddressText(d + kV2Gateway);
        change.subnetMask = AddressText(d + kV2Mask);
        if (view->faults.moveDelayMs > 0) {
            Log("CFG.V2 for %s: moves to %s in %d ms", mac.c_str(), change.ip.c_str(),
                view->faults.moveDelayMs);
            m_moves.push_back({view->mac, std::move(change), view->faults.moveDelayMs});
            return;
        }
        Move(view->mac, change);
    }

    void HandleCfgV3(const uint8_t* d, std::vector<Reply>& replies) {
        const std::string mac = MacText(d + kV3Mac);
        auto user = FieldText(d + kV3User, kV3CredentialWidth);
        auto password = FieldText(d + kV3Password, kV3CredentialWidth);
        if (std::memcmp(d + kV3Magic, kV3MagicBytes, 4) != 0 || !AllZero(d + kV3Reserved1, 2) ||
            ReadLe32(d + kV3Tag) != kV3TagValue || !AllZero(d + kV3Result, kV3User - kV3Result) ||
            !AllZero(d + kV3Tail, kV3Size - kV3Tail) || !user || !password) {
            Log("CFG.V3 for %s: malformed, ignored", mac.c_str());
            return;
        }
        auto view = FindDevice(d + kV3Mac);
        if (!view) return;
        if (!(view->capability & kCapabilityFullNetworkConfig)) {
            Log("CFG.V3 for %s: the device does not take it, ignored", mac.c_str());
            return;
        }

        const uint8_t dhcp = d[kV3Dhcp];
        bool done = false;
        bool echoOther = false;
        const char* outcome;
        if (view->faults.refuseNetworkConfig) {
            outcome = "refused (fault mode)";
        } else if (!m_host.CheckAdminPassword(view->mac, *user, *password)) {
            outcome = "refused (credentials)";
        } else if (dhcp != kDhcpOn && dhcp != kDhcpOff) {
            outcome = "refused (DHCP mode)";
        } else if (dhcp == kDhcpOff && !UsableStaticAddress(d + kV3Ip, d + kV3Mask)) {
            outcome = "refused (address or mask)";
        } else if (view->faults.echoOtherValues) {
            done = echoOther = true;
            outcome = "done with other values (fault mode)";
        } else {
            NetworkChange change;
            change.ip = AddressText(d + kV3Ip);
            change.gateway = AddressText(d + kV3Gateway);
            change.subnetMask = AddressText(d + kV3Mask);
            change.dns1 = AddressText(d + kV3Dns1);
            change.dns2 = AddressText(d + kV3Dns2);
            change.dhcpMode = dhcp;
            done = m_host.ApplyNetworkChange(view->mac, change);
            outcome = done ? "done" : "refused (host)";
        }

        // The answer repeats the header and the values; the credentials are
        // not sent back.
        Reply reply{std::vector<uint8_t>(kV3Size, 0), view->faults.delayMs};
        uint8_t* a = reply.bytes.data();
        std::memcpy(a, d, kV3Result);
        a[kV3Direction] = kV3Answer;
        PutAnswerMac(a + kV3Mac, *view);
        a[kV3Result] = done ? kV3Done : kV3Refused;
        std::memcpy(a + kV3Ip, d + kV3Ip, kV3Tail - kV3Ip);
        if (echoOther) {
            // As if DHCP had handed out a neighbouring address.
            uint8_t& last = a[kV3Ip + 3];
            last = last >= 254 ? 1 : uint8_t(last + 1);
        }
        replies.push_back(std::move(reply));
        Log("CFG.V3 for %s: %s", mac.c_str(), outcome);
    }

    void HandleActiveDevice(const uint8_t* d, std::vector<Reply>& replies) {
        const std::string mac = MacText(d + kActMac);
        const uint32_t operation = ReadLe32(d + kActOperation);
        bool textsTerminated =
            FieldText(d + kActPassword, kActTextWidth) && FieldText(d + kActMail, kActTextWidth);
        for (size_t i = 0; i < kActQuestionCount; ++i)
            textsTerminated =
                textsTerminated &&
                FieldText(d + kActQuestions + i * kActQuestionStride + 4, kActTextWidth);
        // A request fills only the fields of its operation.
        bool othersZero = true;
        if (operation == kOpPassword || operation == kOpMail || operation == kOpQuestions) {
            if (operation != kOpPassword) othersZero &= AllZero(d + kActPassword, kActTextWidth);
            if (operation != kOpMail) othersZero &= AllZero(d + kActMail, kActTextWidth);
            if (operation != kOpQuestions)
                othersZero &= AllZero(d + kActQuestions, kActResult - kActQuestions);
        }
        if (!AllZero(d + kActReserved, 2) || ReadLe32(d + kActResult) != 0 || !textsTerminated ||
            !othersZero) {
            Log("ACTIVEDEVICE.V2 for %s: malformed, ignored", mac.c_str());
            return;
        }
        auto view = FindDevice(d + kActMac);
        if (!view) return;
        if (!(view->activation & kActivationSupported)) {
            Log("ACTIVEDEVICE.V2 for %s: the device has no activation, ignored", mac.c_str());
            return;
        }

        int32_t result;
        const int forced = view->faults.activeDeviceResult;
        if (forced >= 1 && forced <= 18) {
            result = forced;
        } else if (operation == kOpPassword) {
            result = Activate(*view, d);
        } else if (operation == kOpMail) {
            result = SetMail(*view, d);
        } else if (operation == kOpQuestions) {
            result = SetQuestions(*view, d);
        } else {
            result = kResultRefused;
        }

        // The answer names the operation, the device and the result; the
        // secrets of the request are not sent back.
        Reply reply{std::vector<uint8_t>(kActSize, 0), view->faults.delayMs};
        uint8_t* a = reply.bytes.data();
        std::memcpy(a, kActiveName, kActNameSize);
        WriteLe32(a + kActOperation, operation);
        PutAnswerMac(a + kActMac, *view);
        WriteLe32(a + kActResult, uint32_t(result));
        replies.push_back(std::move(reply));
        Log("ACTIVEDEVICE.V2 operation %u for %s: result %d", operation, mac.c_str(), result);
    }

    int32_t Activate(const ProvisioningView& view, const uint8_t* d) {
        if (view.activation & kActivated) return kResultAlreadyActivated;
        auto hex = FieldText(d + kActPassword, kActTextWidth);
        auto password = DecryptPassword(*hex, m_keyMaterial);
        if (!password) return kResultRefused;
        if (!MeetsActivationRule(*password)) {
            OPENSSL_cleanse(password->data(), password->size());
            return kResultRefused;
        }
        ActivationOutcome outcome = m_host.ActivateDevice(view.mac, *password);
        OPENSSL_cleanse(password->data(), password->size());
        switch (outcome) {
            case ActivationOutcome::Activated:
                return kResultActivated;
            case ActivationOutcome::AlreadyActivated:
                return kResultAlreadyActivated;
            case ActivationOutcome::Refused:
                break;
        }
        return kResultRefused;
    }

    int32_t SetMail(const ProvisioningView& view, const uint8_t* d) {
        auto mail = FieldText(d + kActMail, kActTextWidth);
        if (!(view.activation & kActivated) || !(view.sdkFlag & kRecoveryMail) || mail->empty())
            return kResultRefused;
        return m_host.SetRecoveryMail(view.mac, *mail) ? kResultMailSet : kResultRefused;
    }

    int32_t SetQuestions(const ProvisioningView& view, const uint8_t* d) {
        if (!(view.activation & kActivated) || !(view.sdkFlag & kRecoveryQuestions))
            return kResultRefused;
        std::array<SecurityAnswer, 3> answers;
        for (size_t i = 0; i < kActQuestionCount; ++i) {
            const uint8_t* q = d + kActQuestions + i * kActQuestionStride;
            answers[i].questionId = int32_t(ReadLe32(q));
            answers[i].answer = *FieldText(q + 4, kActTextWidth);
            if (answers[i].questionId < 1 || answers[i].questionId > 15 ||
                answers[i].answer.empty())
                return kResultRefused;
            for (size_t j = 0; j < i; ++j)
                if (answers[j].questionId == answers[i].questionId) return kResultRefused;
        }
        return m_host.SetSecurityQuestions(view.mac, answers) ? kResultQuestionsSet
                                                              : kResultRefused;
    }

    ProvisioningHost& m_host;
    const std::string& m_keyMaterial;
    const ProvisioningResponder::LogSink& m_log;
    std::vector<DelayedMove> m_moves;
};

struct PendingReply {
    Clock::time_point due;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    in_addr_t source = 0;
};

struct PendingMove {
    Clock::time_point due;
    std::string mac;
    NetworkChange change;
};

// Inserts e into a queue kept in the order of due times, behind those due at
// the same time.
template <typename T>
void InsertByDue(std::vector<T>& queue, T e) {
    auto at = std::upper_bound(queue.begin(), queue.end(), e.due,
                               [](Clock::time_point t, const T& other) { return t < other.due; });
    queue.insert(at, std::move(e));
}

}  // namespace

ProvisioningResponder::ProvisioningResponder(ProvisioningHost& host,
                                             ProvisioningResponderOptions options)
    : m_host(host), m_options(std::move(options)) {
    if (m_options.activationKeyMaterial.empty())
        m_options.activationKeyMaterial = buildsettings::kActivationKeyMaterial;
}

ProvisioningResponder::ProvisioningResponder(ProvisioningHost& host, uint16_t devicePort,
                                             uint16_t replyPort)
    : ProvisioningResponder(host, [&] {
          ProvisioningResponderOptions o;
          o.devicePort = devicePort;
          o.replyPort = replyPort;
          return o;
      }()) {}

ProvisioningResponder::~ProvisioningResponder() {
    Stop();
}

void ProvisioningResponder::SetLogSink(LogSink sink) {
    m_log = std::move(sink);
}

bool ProvisioningResponder::Start() {
    if (m_running) return true;
    if (m_options.activationKeyMaterial.size() != 2 * kAesBlock) return false;
    in_addr bindAddr{};
    if (inet_pton(AF_INET, m_options.bindAddress.c_str(), &bindAddr) != 1) return false;
    if (!m_options.replyAddress.empty()) {
        in_addr reply{};
        if (inet_pton(AF_INET, m_options.replyAddress.c_str(), &reply) != 1 || !IsLoopback(reply))
            return false;
    }

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.devicePort);
    addr.sin_addr = bindAddr;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        close(fd);
        return false;
    }
    m_socket = fd;
    m_wakeFd = wake;
    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread(&ProvisioningResponder::Run, this);
    return true;
}

void ProvisioningResponder::Stop() {
    if (!m_running) return;
    m_stopRequested = true;
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written;  // the thread also sees the flag at its next wake-up
    m_thread.join();
    close(m_socket);
    close(m_wakeFd);
    m_socket = -1;
    m_wakeFd = -1;
    m_running = false;
}

void ProvisioningResponder::Run() {
    DatagramHandler handler(m_host, m_options.activationKeyMaterial, m_log);
    in_addr fixedReply{};
    const bool replyToSender = m_options.replyAddress.empty();
    if (!replyToSender) inet_pton(AF_INET, m_options.replyAddress.c_str(), &fixedReply);

    std::vector<PendingReply> pending;  // slow devices' answers, by due time
    bool dropping = false;              // the queue overflowed and has not drained since
    std::vector<PendingMove> moves;     // late movers' network changes, by due time
    bool droppingMoves = false;
    // Larger than any datagram of the protocol; MSG_TRUNC reports the real
    // length of a larger one, which is then ignored.
    uint8_t buf[2048];

    auto send = [&](const sockaddr_in& to, const std::vector<uint8_t>& bytes, in_addr_t source) {
        if (SendFrom(m_socket, to, bytes, source) < 0 && m_log)
            m_log(std::string("answer not sent: ") + std::strerror(errno));
    };

    while (!m_stopRequested) {
        int timeoutMs = -1;
        std::optional<Clock::time_point> next;
        if (!pending.empty()) next = pending.front().due;
        if (!moves.empty() && (!next || moves.front().due < *next)) next = moves.front().due;
        if (next) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
            timeoutMs = int(std::max<int64_t>(0, wait.count() + 1));
        }
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            if (m_log) m_log(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (m_stopRequested) break;

        if (ready > 0 && (fds[0].revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = recvfrom(m_socket, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n >= 0 && !IsLoopback(from.sin_addr)) {
                // Only this machine's programs are served.
            } else if (n > ssize_t(sizeof buf)) {
                if (m_log) m_log("ignored a datagram of " + std::to_string(n) + " bytes");
            } else if (n >= 0) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(m_options.replyPort);
                to.sin_addr = replyToSender ? from.sin_addr : fixedReply;
                for (Reply& reply : handler.Handle(buf, size_t(n))) {
                    if (reply.delayMs <= 0) {
                        send(to, reply.bytes, reply.source);
                    } else if (pending.size() >= kMaxPendingAnswers) {
                        if (!dropping && m_log)
                            m_log("slow devices' answers queue full: dropping answers");
                        dropping = true;
                    } else {
                        InsertByDue(
                            pending,
                            PendingReply{Clock::now() + std::chrono::milliseconds(reply.delayMs),
                                         to, std::move(reply.bytes), reply.source});
                    }
                }
                // Bounded as the answers are, for the same reason.
                for (DelayedMove& move : handler.TakeDelayedMoves()) {
                    if (moves.size() >= kMaxPendingAnswers) {
                        if (!droppingMoves && m_log)
                            m_log("late movers' queue full: dropping network changes");
                        droppingMoves = true;
                        continue;
                    }
                    InsertByDue(moves,
                                PendingMove{Clock::now() + std::chrono::milliseconds(move.delayMs),
                                            std::move(move.mac), std::move(move.change)});
                }
                // The datagram may have held a password, answers or a mail address.
                OPENSSL_cleanse(buf, std::min(size_t(n), sizeof buf));
            }
        }

        const auto now = Clock::now();
        auto firstLater = std::find_if(pending.begin(), pending.end(),
                                       [&](const PendingReply& p) { return p.due > now; });
        for (auto it = pending.begin(); it != firstLater; ++it) send(it->to, it->bytes, it->source);
        pending.erase(pending.begin(), firstLater);
        if (pending.empty()) dropping = false;
        m_pendingAnswers.store(pending.size());

        auto firstLaterMove = std::find_if(moves.begin(), moves.end(),
                                           [&](const PendingMove& m) { return m.due > now; });
        for (auto it = moves.begin(); it != firstLaterMove; ++it) handler.Move(it->mac, it->change);
        moves.erase(moves.begin(), firstLaterMove);
        if (moves.empty()) droppingMoves = false;
    }
    m_pendingAnswers.store(0);
}

}  // namespace devicesim

namespace devicesim {

ssize_t SendFrom(int socket, const sockaddr_in& to, const std::vector<uint8_t>& bytes,
                 in_addr_t source) {
    iovec data{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (source != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = source;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return sendmsg(socket, &message, 0);
}

std::vector<std::vector<uint8_t>> AnswerProvisioningDatagram(ProvisioningHost& host,
                                                             const std::string& keyMaterial,
                                                             const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> answers;
    if (keyMaterial.size() != 2 * kAesBlock) return answers;
    const ProvisioningResponder::LogSink noLog;
    DatagramHandler handler(host, keyMaterial, noLog);
    for (Reply& reply : handler.Handle(data, size)) answers.push_back(std::move(reply.bytes));
    // Without a clock of its own, a late mover moves at once here.
    for (const DelayedMove& move : handler.TakeDelayedMoves()) handler.Move(move.mac, move.change);
    return answers;
}

}  // namespace devicesim
