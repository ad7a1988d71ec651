// The program's own UDP provisioning protocol ("ORVEKA.*"): the datagrams
// that locate a device by its MAC address, give it new network settings, and
// activate it or set its recovery methods, with the socket set-up and the
// synchronous exchanges around them. Requests go to the broadcast destination
// on the device port and name the device by MAC; devices answer to our fixed
// reply port, so this works before a device has an address on our subnet.
//
// No widgets here: the windows that own the sockets call these functions.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceRecord.h"

namespace provisioning {

constexpr uint16_t kDevicePort = 5000;  // every request goes here
constexpr uint16_t kReplyPort = 5001;   // devices answer here; bound to 0.0.0.0
constexpr uint16_t kSendPort = 5003;    // our sending port, bound to the record's localIp

constexpr int kReplyTimeoutMs = 3000;
// How long a device that took a V2 configuration has to answer from its new
// address. A device restarts its network to move, which takes seconds; with
// only the reply time a device that did move would be reported as failed and
// the list would keep its old address.
constexpr int kMoveConfirmTimeoutMs = 10000;
constexpr int kPollPauseMs = 50;
constexpr int kLocateRepeatMs = 500;
constexpr size_t kReceiveBufferSize = 1024;

constexpr size_t kLocateRequestSize = 16;
constexpr size_t kLocateAnswerSize = 152;
constexpr size_t kCfgV2Size = 33;
constexpr size_t kCfgV3Size = 285;
constexpr size_t kActiveDeviceSize = 690;

// Text fields hold their text and a terminating NUL.
constexpr size_t kActiveTextField = 128;
constexpr size_t kCfgTextField = 96;

// Results of the exchanges. The 690-byte exchanges also return the device's
// own result, 1 to 18.
constexpr int kResultOk = 1;
constexpr int kResultFailed = -1;
constexpr int kResultTimeout = -3;
constexpr int kResultNotSent = -8;

constexpr int kDeviceAlreadyActivated = 2;
constexpr int kDeviceActivated = 3;
constexpr int kDeviceQuestionsSet = 14;
constexpr int kDeviceMailSet = 16;
constexpr int kDeviceResultMin = 1;
constexpr int kDeviceResultMax = 18;

// Operation mask of the activation datagram.
constexpr uint32_t kOpSetPassword = 1;
constexpr uint32_t kOpSetMail = 2;
constexpr uint32_t kOpSetQuestions = 4;

using MacBytes = std::array<uint8_t, 6>;

// The six MAC bytes of a MAC text: the two characters at 0, 3, 6, 9, 12 and
// 15, each read as a hexadecimal number. Missing or non-hex characters give 0.
MacBytes ParseMac(const std::string& macText);
// "02-1F-57-00-00-0A", the form of the debug lines.
std::string FormatMacDashed(const MacBytes& mac);

// The four octets of a dotted address in text order, as the standard address
// conversion gives them: an empty or malformed text is 255.255.255.255.
std::array<uint8_t, 4> AddressOctets(const std::string& text);

// True when text, with its terminating NUL, fits a field of fieldSize bytes.
inline bool FitsField(const std::string& text, size_t fieldSize) {
    return fieldSize > 0 && text.size() <= fieldSize - 1;
}

// The activation cipher: the password's bytes, zero-filled to whole 16-byte
// blocks, encrypted with AES-128-CBC, written as lower-case hexadecimal.
// keyMaterial is 16 characters of IV followed by 16 of key; the default is
// the build setting. An empty password gives an empty text; so does key
// material of another length.
std::string EncryptActivationPassword(const std::string& utf8Password);
std::string EncryptActivationPassword(const std::string& utf8Password,
                                      const std::string& keyMaterial);

// Requests. A builder whose text does not fit its field returns an empty
// vector: nothing is ever cut short on the wire.
std::vector<uint8_t> BuildLocateRequest();
// From newValues: mac, ip, gateway, subnetMask.
std::vector<uint8_t> BuildNetworkConfigV2(const DeviceRecord& newValues);
// From newValues: also dns1, dns2, dhcpMode and password (the device's
// administrator password, at most 95 bytes).
std::vector<uint8_t> BuildNetworkConfigV3(const DeviceRecord& newValues);
// passwordHex: EncryptActivationPassword's text.
std::vector<uint8_t> BuildActivateRequest(const std::string& macText,
                                          const std::string& passwordHex);
// Answers in the ANSI code page, at most 127 bytes each.
std::vector<uint8_t> BuildQuestionsRequest(const std::string& macText,
                                           const std::array<int32_t, 3>& questionIds,
                                           const std::array<std::string, 3>& answers);
// The address in the ANSI code page, at most 127 bytes.
std::vector<uint8_t> BuildMailRequest(const std::string& macText, const std::string& mail);

// Answers. Each kind says what the waiting loop does with a datagram.
enum class LocateAnswer {
    OtherSize,     // pause, then receive again
    OtherCommand,  // dropped, no pause
    OtherDevice,   // dropped, no pause
    Match,
};
// keptMac: the target's MAC text with its separators removed; it is compared,
// ignoring case, with the answer's MAC as twelve hexadecimal digits over the
// length of keptMac.
LocateAnswer ClassifyLocateAnswer(const uint8_t* data, size_t size, const std::string& keptMac);
// The letters and digits of a MAC text.
std::string KeepMacDigits(const std::string& macText);

enum class CfgV3Answer {
    NotTheAnswer,  // pause, then receive again
    Refused,       // result byte 0
    OtherValues,   // confirmed, but not with the values sent
    Confirmed,
};
CfgV3Answer ClassifyNetworkConfigV3Answer(const std::vector<uint8_t>& request, const uint8_t* data,
                                          size_t size);

enum class ActiveAnswer {
    OtherSize,     // pause
    OtherCommand,  // pause
    OtherDevice,   // pause
    BadResult,     // dropped without a pause
    Result,
};
// result receives the device's result (when the name matched).
ActiveAnswer ClassifyActiveDeviceAnswer(const uint8_t* data, size_t size, const MacBytes& mac,
                                        int32_t* result);

// Where every request goes: the address of FLEETWARDEN_BROADCAST when it is
// set, else 255.255.255.255; port 5000. A set value that is no IPv4 address,
// an empty one included, gives the loopback broadcast 127.255.255.255, never
// the real one.
sockaddr_in BroadcastDestination();

// Socket set-up shared by the three owners. Closes what the owner still holds,
// opens the sending socket (bound to localIp, port 5003, broadcast allowed)
// and the non-blocking receiving socket (0.0.0.0, port 5001), and sets the
// destination. Returns 1, or -1 to -7 for the step that failed (both sockets
// are closed then).
int OpenSocketPair(int* sockSend, int* sockRecv, sockaddr_in* broadcast,
                   const std::string& localIp);
// Closes both and sets them to -1.
void CloseSocketPair(int* sockSend, int* sockRecv);

// The sockets of one provisioning exchange and where its requests go, closed
// when the owner lets go of them: a dialog that returns early, or a window
// that is destroyed in the middle of an exchange, cannot leave the fixed
// ports bound. Movable (the moved-from pair holds nothing), not copyable.
class SocketPair {
public:
    SocketPair() = default;
    ~SocketPair() { Close(); }
    SocketPair(SocketPair&& other) noexcept;
    SocketPair& operator=(SocketPair&& other) noexcept;
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // OpenSocketPair for this pair: whatever it held is closed first.
    // 1, or -1 to -7 with both sockets closed.
    int Open(const std::string& localIp);
    void Close();

    bool IsOpen() const { return m_send >= 0 && m_recv >= 0; }
    // -1 while closed.
    int SendSocket() const { return m_send; }
    int ReceiveSocket() const { return m_recv; }
    // Valid after a successful Open.
    const sockaddr_in& Destination() const { return m_destination; }

private:
    int m_send = -1;
    int m_recv = -1;
    sockaddr_in m_destination{};
};

// Locates the device by MAC (repeating the locate request every 500 ms),
// sends it the V2 configuration and confirms the move. 1 the device answers
// from its new address, -8 the first locate request could not be sent, -1 not
// located within 3 s, a later send failed or the move was not confirmed
// within confirmTimeoutMs. Blocks for up to both times together: call it off
// the GUI thread.
int ExchangeNetworkConfigV2(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                            const DeviceRecord& newValues,
                            int confirmTimeoutMs = kMoveConfirmTimeoutMs);
// The V2 configuration has no answer: 1 once the device with newValues.mac
// answers a locate request (repeated every 500 ms) from newValues.ip, -1 when
// it does not within timeoutMs or a request could not be sent. Answers from
// anywhere else (the old address, while the device restarts its network) are
// no confirmation.
int ConfirmNetworkConfigV2(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                           const DeviceRecord& newValues, int timeoutMs = kMoveConfirmTimeoutMs);
// Sends the V3 configuration and waits for the device's confirmation. 1 the
// device confirmed every value, -1 it refused or confirmed other values,
// -3 no answer within 3 s, -8 not sent.
int ExchangeNetworkConfigV3(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                            const DeviceRecord& newValues);

// How an activation-datagram exchange writes its debug lines.
enum class ActiveLogStyle { Activation, Recovery };
// Sends a 690-byte request and waits for the answer of the device it names.
// The device's result 1 to 18, -3 no answer within 3 s, -8 not sent.
int ExchangeActiveDevice(int sockSend, int sockRecv, const sockaddr_in& broadcast,
                         const std::vector<uint8_t>& request, ActiveLogStyle style,
                         const char* tag);

}  // namespace provisioning
