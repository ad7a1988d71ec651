/*
 * Locates devices by UDP broadcast, gives them new network settings and sets their activation
 * password, security questions or recovery mail. The Build functions lay out datagrams, the
 * Exchange functions send them and poll the reply socket, and the Classify functions decide what a
 * received datagram means. Requests are broadcast, so the MAC inside a datagram names the target
 * and is compared again in the answer. The socket pair must be open first: one socket sends from a
 * fixed port, the other receives without blocking. V2 needs a second locate round as proof, while
 * V3 and activation answers carry their own result.
 */
#include "Provisioning.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "BuildSettings.h"
#include "Crypto.h"
#include "KXPrintf.h"
#include "TickCount.h"

namespace provisioning {
namespace {

constexpr char kLocateName[] = "ORVEKA.SEARCH.V1";
constexpr char kCfgV2Name[] = "ORVEKA.CFG.V2";
constexpr char kCfgV3Name[] = "ORVEKA.CFG.V3";
constexpr char kActiveName[] = "ORVEKA.ACTIVEDEVICE.V2";
// The sizeof of each literal counts its terminating NUL; the names travel without it, hence the
// minus one.
constexpr size_t kLocateNameSize = sizeof kLocateName - 1;  // 16
constexpr size_t kCfgNameSize = sizeof kCfgV2Name - 1;      // 13
constexpr size_t kActiveNameSize = sizeof kActiveName - 1;  // 22

// Locate answer.
constexpr size_t kLocateMacOffset = 106;

// V2 request.
constexpr size_t kV2MacOffset = 13;
// The name fills bytes 0 to 12 and the MAC 13 to 18; bytes 19 and 20 stay zero. Address, gateway
// and mask follow at 21, 25 and 29.
constexpr size_t kV2AddressOffset = 21;

// V3 request and answer.
constexpr uint8_t kV3Marker[4] = {0x24, 0xEC, 0x00, 0x01};
constexpr size_t kV3MarkerOffset = 13;
constexpr size_t kV3AnswerFlagOffset = 15;  // the marker's third byte, 1 in an answer
constexpr size_t kV3MacOffset = 17;
constexpr size_t kV3MagicOffset = 25;
constexpr uint32_t kV3Magic = 0x80000001;
constexpr size_t kV3ResultOffset = 29;
constexpr size_t kV3UserOffset = 49;
// User and password have 96 bytes each: 49 + 96 = 145 and 145 + 96 = 241, where the addresses
// begin.
constexpr size_t kV3PasswordOffset = 145;
constexpr size_t kV3AddressOffset = 241;  // address, gateway, mask, two name servers
constexpr size_t kV3DhcpOffset = 261;
// Five addresses of 4 bytes and the DHCP byte: 261 + 1 - 241 = 21 bytes, compared as one block in
// the answer.
constexpr size_t kV3EchoedSize = kV3DhcpOffset + 1 - kV3AddressOffset;

// Activation datagram.
constexpr size_t kActiveMaskOffset = 22;
constexpr size_t kActiveMacOffset = 26;
constexpr size_t kActivePasswordOffset = 34;
constexpr size_t kActiveMailOffset = 162;
// Each slot takes 4 + 128 = 132 bytes, so 290 leads to 422, then 554, and the last slot ends at
// 686, where the result starts.
constexpr size_t kActiveQuestionOffset[3] = {290, 422, 554};  // id, then its 128-byte answer
constexpr size_t kActiveResultOffset = 686;

// Writes byte by byte because fields sit at odd offsets such as 25 and the wire order must not
// depend on the host: 0x80000001 goes out as 01 00 00 80.
void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

void PutMac(uint8_t* at, const std::string& macText) {
    const MacBytes mac = ParseMac(macText);
    std::memcpy(at, mac.data(), mac.size());
}

void PutAddress(uint8_t* at, const std::string& text) {
    const auto octets = AddressOctets(text);
    std::memcpy(at, octets.data(), octets.size());
}

// False when the text does not fit; the field is left as it was.
bool PutText(uint8_t* at, size_t fieldSize, const std::string& text) {
    if (!FitsField(text, fieldSize)) return false;
    // No terminator is written. The builders start from zero-filled requests, so the rest of the
    // field already reads as zeros.
    std::memcpy(at, text.data(), text.size());
    return true;
}

// Ignores letter case. It may read up to size bytes, so callers compare the datagram's length
// first.
bool NameMatches(const uint8_t* data, const char* name, size_t size) {
    return strncasecmp(reinterpret_cast<const char*>(data), name, size) == 0;
}

// Common start of the three activation requests. The mask tells the device which operation is
// meant; fields belonging to the other operations stay zero.
std::vector<uint8_t> ActiveRequest(const std::string& macText, uint32_t mask) {
    std::vector<uint8_t> request(kActiveDeviceSize, 0);
    std::memcpy(request.data(), kActiveName, kActiveNameSize);
    PutLe32(&request[kActiveMaskOffset], mask);
    // A record without a MAC names no device: all zero.
    if (!macText.empty()) PutMac(&request[kActiveMacOffset], macText);
    return request;
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
}

uint64_t Now() {
    return platform::GetTickCount64();
}

ssize_t SendTo(int sock, const std::vector<uint8_t>& datagram, const sockaddr_in& to) {
    return sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to);
}

// One datagram from the non-blocking socket into the cleared buffer: its size,
// or -1 when none is waiting.
ssize_t Receive(int sock, uint8_t (&buffer)[kReceiveBufferSize], in_addr* sender = nullptr) {
    // Wipes the previous datagram, so a shorter one is never followed by old bytes.
    std::memset(buffer, 0, sizeof buffer);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        recvfrom(sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // When nothing was received, from is still all zero and the sender reads as 0.0.0.0.
    if (sender) *sender = from.sin_addr;
    return n;
}

// Resetting to -1 makes a second call harmless. Otherwise it could close a descriptor number the
// system has since given to something else.
void CloseSocket(int* sock) {
    if (*sock >= 0) close(*sock);
    *sock = -1;
}

}  // namespace

// Reads two hex digits at positions 0, 3, 6 and so on, and skips the character between pairs
// without looking at it, so the text needs one-character separators. "00-1A-2B" gives 00 1A 2B,
// and the bytes the text does not reach stay zero.
MacBytes ParseMac(const std::string& macText) {
    MacBytes mac{};
    for (size_t i = 0; i < mac.size(); ++i) {
        const size_t at = i * 3;
        if (at >= macText.size()) break;
        const char pair[3] = {macText[at], at + 1 < macText.size() ? macText[at + 1] : '\0', '\0'};
        mac[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
    return mac;
}

std::string FormatMacDashed(const MacBytes& mac) {
    // Six pairs of digits, five dashes and the terminating NUL: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::array<uint8_t, 4> AddressOctets(const std::string& text) {
    const in_addr_t address = inet_addr(text.c_str());  // network order; INADDR_NONE when malformed
    std::array<uint8_t, 4> octets{};
    std::memcpy(octets.data(), &address, octets.size());
    return octets;
}

std::string EncryptActivationPassword(const std::string& utf8Password) {
    return EncryptActivationPassword(utf8Password, buildsettings::kActivationKeyMaterial);
}

// AES-128 in CBC mode, returned as lower-case hex. An empty result means failure: an empty or
// overlong password, key material that is not 32 bytes, or a cipher error. The length is rounded
// up to whole blocks, so 8 bytes of password become 16 bytes and 32 hex digits, and 17 bytes
// become 32 bytes and 64 digits.
std::string EncryptActivationPassword(const std::string& utf8Password,
                                      const std::string& keyMaterial) {
    constexpr size_t kBlock = 16;
    // The cipher takes an int length; no password comes near that.
    constexpr size_t kMaxPassword = 4096;
    if (utf8Password.empty() || utf8Password.size() > kMaxPassword || keyMaterial.size() != 2 * kBlock)
        return {};
    // The first 16 bytes of the material are the IV and the last 16 the key; swapping them would
    // give a text the devices cannot decrypt.
    const auto* iv = reinterpret_cast<const unsigned char*>(keyMaterial.data());
    const auto* key = iv + kBlock;
    // The devices expect the last partial block filled with zero bytes, not a
    // standard padding: fill it here and turn the cipher's padding off.
    std::vector<unsigned char> plain((utf8Password.size() + kBlock - 1) / kBlock * kBlock, 0);
    std::copy(utf8Password.begin(), utf8Password.end(), plain.begin());
    // With the padding off, the output is exactly as long as the filled input.
    std::vector<unsigned char> cipher(plain.size());
    if (!wire::crypto::Aes128CbcEncrypt(key, iv, plain.data(), plain.size(), cipher.data()))
        return {};
    return wire::crypto::LowerHex(cipher.data(), cipher.size());
}

std::vector<uint8_t> BuildLocateRequest() {
    return std::vector<uint8_t>(kLocateName, kLocateName + kLocateNameSize);
}

// Carries only the MAC, address, gateway and mask. Name servers, DHCP mode and password in
// newValues have no place in this format and are ignored.
std::vector<uint8_t> BuildNetworkConfigV2(const DeviceRecord& newValues) {
    std::vector<uint8_t> request(kCfgV2Size, 0);
    std::memcpy(request.data(), kCfgV2Name, kCfgNameSize);
    PutMac(&request[kV2MacOffset], newValues.mac);
    PutAddress(&request[kV2AddressOffset], newValues.ip);
    PutAddress(&request[kV2AddressOffset + 4], newValues.gateway);
    PutAddress(&request[kV2AddressOffset + 8], newValues.subnetMask);
    return request;
}

// Returns an empty vector when the password does not fit its field, which ExchangeNetworkConfigV3
// reports as not sent. The user name is the constant below, so newValues.userName is not used.
std::vector<uint8_t> BuildNetworkConfigV3(const DeviceRecord& newValues) {
    std::vector<uint8_t> request(kCfgV3Size, 0);
    std::memcpy(request.data(), kCfgV3Name, kCfgNameSize);
    std::memcpy(&request[kV3MarkerOffset], kV3Marker, sizeof kV3Marker);
    PutMac(&request[kV3MacOffset], newValues.mac);
    PutLe32(&request[kV3MagicOffset], kV3Magic);
    PutText(&request[kV3UserOffset], kCfgTextField, "admin");
    if (!PutText(&request[kV3PasswordOffset], kCfgTextField, newValues.password)) return {};
    size_t at = kV3AddressOffset;
    // The order is part of the format: the addresses land at 241, 245, 249, 253 and 257, which
    // leaves at on 261, the DHCP byte.
    for (const std::string* address : {&newValues.ip, &newValues.gateway, &newValues.subnetMask,
                                       &newValues.dns1, &newValues.dns2}) {
        PutAddress(&request[at], *address);
        at += 4;
    }
    request[kV3DhcpOffset] = newValues.dhcpMode;
    return request;
}

// Expects the password in the form it travels in, such as the hex text from
// EncryptActivationPassword; nothing is encrypted here. A text that does not fit gives an empty
// request.
std::vector<uint8_t> BuildActivateRequest(const std::string& macText,
                                          const std::string& passwordHex) {
    std::vector<uint8_t> request = ActiveRequest(macText, kOpSetPassword);
    if (!PutText(&request[kActivePasswordOffset], kActiveTextField, passwordHex)) return {};
    return request;
}

std::vector<uint8_t> BuildQuestionsRequest(const std::string& macText,
                                           const std::array<int32_t, 3>& questionIds,
                                           const std::array<std::string, 3>& answers) {
    std::vector<uint8_t> request = ActiveRequest(macText, kOpSetQuestions);
    // One answer that does not fit discards the whole request, so a device never receives a partly
    // filled set of questions.
    for (size_t i = 0; i < 3; ++i) {
        PutLe32(&request[kActiveQuestionOffset[i]], static_cast<uint32_t>(questionIds[i]));
        if (!PutText(&request[kActiveQuestionOffset[i] + 4], kActiveTextField, answers[i]))
            return {};
    }
    return request;
}

std::vector<uint8_t> BuildMailRequest(const std::string& macText, const std::string& mail) {
    std::vector<uint8_t> request = ActiveRequest(macText, kOpSetMail);
    // As in the other builders, an empty result is caught by the size check in
    // ExchangeActiveDevice before anything is sent.
    if (!PutText(&request[kActiveMailOffset], kActiveTextField, mail)) return {};
    return request;
}

// Strips the separators so that the text can be compared with the plain digits of a locate answer:
// "00-1A-2B-3C-4D-5E" becomes "001A2B3C4D5E".
std::string KeepMacDigits(const std::string& macText) {
    std::string kept;
    for (char c : macText)
        if (std::isalnum(static_cast<unsigned char>(c))) kept += c;
    return kept;
}

LocateAnswer ClassifyLocateAnswer(const uint8_t* data, size_t size, const std::string& keptMac) {
    // The size test comes first because the name and the MAC are then read at fixed offsets
    // without further bounds checks.
    if (size != kLocateAnswerSize) return LocateAnswer::OtherSize;
    if (!NameMatches(data, kLocateName, kLocateNameSize)) return LocateAnswer::OtherCommand;
    char answered[13];
    const uint8_t* m = data + kLocateMacOffset;
    std::snprintf(answered, sizeof answered, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3],
                  m[4], m[5]);
    // Over the kept text's length: a longer text runs into the end of ours
    // and cannot match.
    return strncasecmp(answered, keptMac.c_str(), keptMac.size()) == 0 ? LocateAnswer::Match
                                                                       : LocateAnswer::OtherDevice;
}

// Compares the answer with the very request that was sent. The third marker byte is 0 in a request
// and 1 in an answer, and the MAC and the magic number must match too; a datagram failing one of
// these tests is ignored, not counted as a refusal.
CfgV3Answer ClassifyNetworkConfigV3Answer(const std::vector<uint8_t>& request, const uint8_t* data,
                                          size_t size) {
    if (size != kCfgV3Size || request.size() != kCfgV3Size) return CfgV3Answer::NotTheAnswer;
    if (!NameMatches(data, kCfgV3Name, kCfgNameSize) || data[kV3AnswerFlagOffset] != 1 ||
        std::memcmp(data + kV3MacOffset, &request[kV3MacOffset], 6) != 0 ||
        GetLe32(data + kV3MagicOffset) != kV3Magic)
        return CfgV3Answer::NotTheAnswer;
    // Zero is the refusal here. With another value the device must also echo the addresses and the
    // DHCP mode unchanged to count as confirmed.
    if (data[kV3ResultOffset] == 0) return CfgV3Answer::Refused;
    return std::memcmp(data + kV3AddressOffset, &request[kV3AddressOffset], kV3EchoedSize) == 0
               ? CfgV3Answer::Confirmed
               : CfgV3Answer::OtherValues;
}

// Fills *result once size and name are right, before the MAC and the range are checked, so the
// caller can log the value even for another device. For OtherSize and OtherCommand it stays
// untouched.
ActiveAnswer ClassifyActiveDeviceAnswer(const uint8_t* data, size_t size, const MacBytes& mac,
                                        int32_t* result) {
    if (size != kActiveDeviceSize) return ActiveAnswer::OtherSize;
    if (!NameMatches(data, kActiveName, kActiveNameSize)) return ActiveAnswer::OtherCommand;
    *result = static_cast<int32_t>(GetLe32(data + kActiveResultOffset));
    if (std::memcmp(data + kActiveMacOffset, mac.data(), mac.size()) != 0)
        return ActiveAnswer::OtherDevice;
    if (*result < kDeviceResultMin || *result > kDeviceResultMax) return ActiveAnswer::BadResult;
    return ActiveAnswer::Result;
}

sockaddr_in BroadcastDestination() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDevicePort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // Read again at each call, so a change takes effect the next time a pair is opened. Only the
    // address is replaced, not the port.
    if (const char* override = std::getenv("FLEETWARDEN_BROADCAST")) {
        in_addr address{};
        // A value that is no address, the empty one included, must not fall
        // back to the real broadcast: whoever set it meant to keep the
        // datagrams somewhere else.
        if (inet_pton(AF_INET, override, &address) == 1)
            to.sin_addr = address;
        else
            to.sin_addr.s_addr = inet_addr("127.255.255.255");
    }
    return to;
}

// Returns 1, or a value from -1 to -7 naming the step that failed; after a failure both
// descriptors are closed and hold -1. An already open pair is closed first, so the arguments must
// hold -1 or descriptors this function may close.
int OpenSocketPair(int* sockSend, int* sockRecv, sockaddr_in* broadcast,
                   const std::string& localIp) {
    CloseSocketPair(sockSend, sockRecv);
    *sockSend = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (*sockSend < 0) return -1;
    const int on = 1;
    // Has to be set before bind to have an effect on it.
    if (setsockopt(*sockSend, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        CloseSocket(sockSend);
        return -2;
    }
    // Without this option the system refuses to send to a broadcast address.
    if (setsockopt(*sockSend, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        CloseSocket(sockSend);
        return -3;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kSendPort);
    local.sin_addr.s_addr = inet_addr(localIp.c_str());
    if (bind(*sockSend, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        CloseSocket(sockSend);
        return -4;
    }
    *broadcast = BroadcastDestination();
    *sockRecv = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (*sockRecv < 0) {
        CloseSocket(sockSend);
        return -5;
    }
    sockaddr_in reply{};
    reply.sin_family = AF_INET;
    reply.sin_port = htons(kReplyPort);
    // Bound to all local addresses, so replies sent as broadcasts arrive as well as those sent to
    // one address.
    reply.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(*sockRecv, reinterpret_cast<const sockaddr*>(&reply), sizeof reply) != 0) {
        CloseSocketPair(sockSend, sockRecv);
        return -6;
    }
    // The current flags are read first so that adding O_NONBLOCK keeps the others. The receive
    // loops rely on it: a blocking recvfrom would hold them past their timeouts.
    const int flags = fcntl(*sockRecv, F_GETFL, 0);
    if (flags < 0 || fcntl(*sockRecv, F_SETFL, flags | O_NONBLOCK) != 0) {
        CloseSocketPair(sockSend, sockRecv);
        return -7;
    }
    return 1;
}

void CloseSocketPair(int* sockSend, int* sockRecv) {
    CloseSocket(sockSend);
    CloseSocket(sockRecv);
}

// The source is left with -1 in both members, so the descriptors have one owner and closing the
// source cannot close them.
SocketPair::SocketPair(SocketPair&& other) noexcept
    : m_send(std::exchange(other.m_send, -1)),
      m_recv(std::exchange(other.m_recv, -1)),
      m_destination(other.m_destination) {}

SocketPair& SocketPair::operator=(SocketPair&& other) noexcept {
    // Without this test, assigning a pair to itself would close its own sockets.
    if (this != &other) {
        Close();
        m_send = std::exchange(other.m_send, -1);
        m_recv = std::exchange(other.m_recv, -1);
        m_destination = other.m_destination;
    }
    return *this;
}

int SocketPair::Open(const std::string& localIp) {
    return OpenSocketPair(&m_send, &m_recv, &m_destination, localIp);
}

void SocketPair::Close() {
    CloseSocketPair(&m_send, &m_recv);
}

namespace {

// After a locate request sent at start: repeats it every 500 ms and receives
// until an answer of the device with the kept MAC digits comes from a sender
// that accept takes, for up to timeoutMs from start. kResultOk, or
// kResultFailed (no such answer in time, or a request could not be sent).
int AwaitLocateAnswer(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                      const std::string& kept, uint64_t start, int timeoutMs,
                      const std::function<bool(const in_addr& sender)>& accept) {
    const std::vector<uint8_t> locate = BuildLocateRequest();
    // The caller has already sent the first request at start, so the first repeat is due only
    // after the full interval.
    uint64_t lastLocate = start;
    uint8_t buffer[kReceiveBufferSize];
    while (Now() - start < static_cast<uint64_t>(timeoutMs)) {
        if (Now() - lastLocate > static_cast<uint64_t>(kLocateRepeatMs)) {
            if (SendTo(sockSend, locate, broadcast) < 0) return kResultFailed;
            lastLocate = Now();
        }
        in_addr sender{};
        const ssize_t n = Receive(sockRecv, buffer, &sender);
        // An empty socket is passed on as size 0, which classifies as OtherSize and leads to the
        // pause, so an idle loop does not spin.
        switch (ClassifyLocateAnswer(buffer, n < 0 ? 0 : static_cast<size_t>(n), kept)) {
            case LocateAnswer::OtherSize:
                Pause();
                break;
            case LocateAnswer::OtherCommand:
            // No pause here: one broadcast can draw answers from many devices, and the next may
            // already be waiting.
            case LocateAnswer::OtherDevice:
                break;
            case LocateAnswer::Match:
                // A match that accept turns down does not end the wait; later answers of the same
                // device are still considered.
                if (accept(sender)) return kResultOk;
                break;
        }
    }
    return kResultFailed;
}

}  // namespace

// Locates the device first, so the configuration is sent only after a matching answer.
// kResultNotSent means the first request failed to go out; later failures, a failed send of the
// configuration included, give kResultFailed.
int ExchangeNetworkConfigV2(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                            const DeviceRecord& newValues, int confirmTimeoutMs) {
    const uint64_t start = Now();
    if (SendTo(sockSend, BuildLocateRequest(), broadcast) < 0) return kResultNotSent;
    // Each sender is accepted, since before the change the device may answer from whatever address
    // it has.
    if (AwaitLocateAnswer(sockSend, sockRecv, broadcast, KeepMacDigits(newValues.mac), start,
                          kReplyTimeoutMs, [](const in_addr&) { return true; }) != kResultOk)
        return kResultFailed;
    const std::vector<uint8_t> request = BuildNetworkConfigV2(newValues);
    if (SendTo(sockSend, request, broadcast) < 0) return kResultFailed;
    // The device does not answer the configuration: it has moved only once
    // it answers a locate request from the new address.
    return ConfirmNetworkConfigV2(sockSend, sockRecv, broadcast, newValues, confirmTimeoutMs);
}

int ConfirmNetworkConfigV2(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                           const DeviceRecord& newValues, int timeoutMs) {
    in_addr expected{};
    // Malformed text can never equal a sender's address, so it fails at once instead of waiting
    // for the timeout.
    if (inet_pton(AF_INET, newValues.ip.c_str(), &expected) != 1) return kResultFailed;
    const uint64_t start = Now();
    if (SendTo(sockSend, BuildLocateRequest(), broadcast) < 0) return kResultFailed;
    // An answer from the old address: the device has not moved (yet); the
    // next locate request asks again.
    return AwaitLocateAnswer(
        sockSend, sockRecv, broadcast, KeepMacDigits(newValues.mac), start, timeoutMs,
        [&expected](const in_addr& sender) { return sender.s_addr == expected.s_addr; });
}

// Sends once, without a locate round or repeats, because the device answers the request itself.
// Silence gives kResultTimeout, which keeps it apart from a refusal or differing values, reported
// as kResultFailed.
int ExchangeNetworkConfigV3(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                            const DeviceRecord& newValues) {
    const std::vector<uint8_t> request = BuildNetworkConfigV3(newValues);
    if (request.empty() || SendTo(sockSend, request, broadcast) < 0) return kResultNotSent;
    const uint64_t start = Now();
    uint8_t buffer[kReceiveBufferSize];
    while (Now() - start < static_cast<uint64_t>(kReplyTimeoutMs)) {
        const ssize_t n = Receive(sockRecv, buffer);
        switch (
            ClassifyNetworkConfigV3Answer(request, buffer, n < 0 ? 0 : static_cast<size_t>(n))) {
            case CfgV3Answer::NotTheAnswer:
                // Reached both when nothing is waiting and when an unrelated datagram was read.
                Pause();
                break;
            case CfgV3Answer::Refused:
            case CfgV3Answer::OtherValues:
                return kResultFailed;
            case CfgV3Answer::Confirmed:
                return kResultOk;
        }
    }
    return kResultTimeout;
}

// Returns the device's own result when it lies within the accepted range, otherwise kResultNotSent
// or kResultTimeout. The style changes only the wording of the log, not the exchange.
int ExchangeActiveDevice(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                         const std::vector<uint8_t>& request, ActiveLogStyle style,
                         const char* tag) {
    const bool activation = style == ActiveLogStyle::Activation;
    // Also catches the empty vector a builder returns when a text did not fit.
    if (request.size() != kActiveDeviceSize) return kResultNotSent;
    MacBytes mac{};
    // Taken from the request itself, so the answer is matched against the MAC that was really
    // sent.
    std::memcpy(mac.data(), &request[kActiveMacOffset], mac.size());
    KXPrintf("------------------------------->(%s)send mac:%s", tag, FormatMacDashed(mac).c_str());
    if (SendTo(sockSend, request, broadcast) < 0) {
        KXPrintf("<----- <%s> sendto, SOCKET_ERROR ----->\n", tag);
        return kResultNotSent;
    }
    KXPrintf(activation ? "<----- <%s> Send nLenPacket = %d ----->\n"
                        : "<----- <%s> nLenPacket = %d ----->\n",
             tag, static_cast<int>(kActiveDeviceSize));
    const uint64_t start = Now();
    uint8_t buffer[kReceiveBufferSize];
    while (Now() - start < static_cast<uint64_t>(kReplyTimeoutMs)) {
        const ssize_t n = Receive(sockRecv, buffer);
        // Handled before classifying, so an idle poll writes no log line.
        if (n < 0) {  // nothing waiting
            Pause();
            continue;
        }
        int32_t result = 0;
        const ActiveAnswer kind =
            ClassifyActiveDeviceAnswer(buffer, static_cast<size_t>(n), mac, &result);
        if (kind == ActiveAnswer::OtherSize) {
            KXPrintf("<----- <%s> recvfrom, len = %d ----->\n", tag, static_cast<int>(n));
            Pause();
            continue;
        }
        if (kind == ActiveAnswer::OtherCommand) {
            KXPrintf(activation ? "<----- <%s> recvfrom, cmd len = %d ----->\n"
                                : "<----- <%s> recvfrom, len = %d ----->\n",
                     tag, static_cast<int>(n));
            Pause();
            continue;
        }
        // Logged before the device is compared, so answers of other devices show up in the log
        // too.
        MacBytes answered{};
        std::memcpy(answered.data(), buffer + kActiveMacOffset, answered.size());
        if (activation) {
            KXPrintf("<----- <%s> recvfrom success, len = %d ----->\n", tag, static_cast<int>(n));
            KXPrintf("----------------->recvData mac:%s, recvData result:%d",
                     FormatMacDashed(answered).c_str(), result);
        } else {
            KXPrintf("<----- <%s> recvfrom, len = %d ----->\n", tag, static_cast<int>(n));
            KXPrintf("------------------------------->(%s)recv mac:%s", tag,
                     FormatMacDashed(answered).c_str());
            KXPrintf("<----- <%s>, result = %d----->\n", tag, result);
        }
        if (kind == ActiveAnswer::OtherDevice) {
            Pause();
            continue;
        }
        // A value outside the range is not passed on; the loop keeps waiting for a usable answer
        // until the time is up.
        if (kind == ActiveAnswer::BadResult) continue;
        return result;
    }
    return kResultTimeout;
}

}  // namespace provisioning
