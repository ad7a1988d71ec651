// The device side of the provisioning protocol, driven over loopback with
// datagrams written out byte by byte from the protocol's tables.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "ProvisioningResponder.h"

using namespace devicesim;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs a ProvisioningResponder against an in-memory host and checks both the datagrams it sends
// back and what it changed on the host. A builder fills a byte vector at fixed offsets, the client
// socket sends it to the device port, the responder looks the device up in FakeHost and acts on
// it, and the answer arrives at the separate reply socket, not at the sender. Most tests go
// through the fixture's Exchange, which sends a locate request behind the tested datagram so that
// silence is noticed without waiting for a timeout. FakeHost and the captured log are used by the
// test and the responder at once, so both sit behind mutexes.
constexpr uint16_t kDevicePort = 5000;
// The fixture builds its responder without naming ports, so both constants have to match the
// responder's defaults. As the tests share these two fixed ports, two of them running at once on
// one machine would take each other's datagrams.
constexpr uint16_t kReplyPort = 5001;

// The raw bytes as they stand in a datagram. The kMacText strings further down spell the same
// addresses for the host and must be changed together with these.
const uint8_t kMacA[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
const uint8_t kMacB[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x02};
const uint8_t kMacSilent[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x03};
// Not added to the host by any test, so requests naming it find no device.
const uint8_t kMacUnknown[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x7F};

// An in-memory device model that records what the responder asked of it.
class FakeHost : public ProvisioningHost {
public:
    // The view is what the responder gets to see; the other fields only record what it asked for.
    // networkChanges counts calls, so a test can tell that nothing was applied even where the
    // addresses would look the same.
    struct Device {
        ProvisioningView view;
        std::string adminPassword;
        std::array<SecurityAnswer, 3> questions{};
        std::string mail;
        int networkChanges = 0;
    };

    // Adds or replaces a device. An activated one has the password "Admin123".
    void Add(const std::string& mac, int32_t activation, uint8_t capability = 0x8,
             UdpFaults faults = {}, uint8_t sdkFlag = 0x3) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device d;
        d.view.mac = mac;
        d.view.ip = "127.0.0.5";
        d.view.subnetMask = "255.0.0.0";
        d.view.gateway = "127.0.0.1";
        d.view.dns1 = "127.0.0.53";
        d.view.dns2 = "127.0.0.54";
        d.view.dhcpMode = 2;
        d.view.capability = capability;
        d.view.activation = activation;
        d.view.sdkFlag = sdkFlag;
        d.view.faults = faults;
        // Bit 2 of activation marks an activated device: 1 gives an empty password, 3 gives
        // "Admin123".
        d.adminPassword = (activation & 2) ? "Admin123" : "";
        // Replacing the whole entry also clears the mail, the questions and networkChanges. Table
        // tests count on this when they add the same device again before each case.
        m_devices[mac] = d;
    }

    Device Get(const std::string& mac) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so a test can inspect it while the responder goes on
        // working. An unknown MAC text makes at() throw std::out_of_range.
        return m_devices.at(mac);
    }

    std::vector<ProvisioningView> ProvisioningDevices() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<ProvisioningView> out;
        // The map is ordered by the MAC text, and '-' sorts before ':', so device B comes ahead of
        // device A here. Tests should not read a meaning into the order of locate answers.
        for (const auto& [mac, d] : m_devices) out.push_back(d.view);
        return out;
    }
    std::optional<ProvisioningView> FindProvisioningDevice(const std::string& mac) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(mac);
        // The lookup compares the text exactly, so "00-1a-2b-3c-4d-02" is found only in that
        // spelling. A responder that starts from six raw bytes has to get back to the host's own
        // text first.
        if (it == m_devices.end()) return std::nullopt;
        return it->second.view;
    }
    bool CheckAdminPassword(const std::string& mac, const std::string& user,
                            const std::string& password) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Like the setters below, this uses at() and so expects a MAC text the host itself handed
        // out; any other text throws instead of returning false.
        return user == "admin" && m_devices.at(mac).adminPassword == password;
    }
    bool ApplyNetworkChange(const std::string& mac, const NetworkChange& change) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = m_devices.at(mac);
        d.view.ip = change.ip;
        d.view.gateway = change.gateway;
        d.view.subnetMask = change.subnetMask;
        if (change.dns1) d.view.dns1 = *change.dns1;
        if (change.dns2) d.view.dns2 = *change.dns2;
        if (change.dhcpMode) d.view.dhcpMode = *change.dhcpMode;
        ++d.networkChanges;
        return true;
    }
    ActivationOutcome ActivateDevice(const std::string& mac,
                                     const std::string& adminPassword) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = m_devices.at(mac);
        // Returns before the password is touched, so a second activation cannot overwrite the
        // first one's password.
        if (d.view.activation & 2) return ActivationOutcome::AlreadyActivated;
        d.view.activation |= 2;
        d.adminPassword = adminPassword;
        return ActivationOutcome::Activated;
    }
    bool SetSecurityQuestions(const std::string& mac,
                              const std::array<SecurityAnswer, 3>& answers) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.at(mac).questions = answers;
        return true;
    }
    bool SetRecoveryMail(const std::string& mac, const std::string& mail) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.at(mac).mail = mail;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Device> m_devices;
};

// A UDP socket on loopback with a bound address.
class Socket {
public:
    Socket(const char* address, uint16_t port) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        // The result is kept rather than asserted, because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor. Whoever needs the port checks bound().
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket() { close(m_fd); }
    bool bound() const { return m_bound; }

    void SendTo(const char* address, uint16_t port, const Bytes& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        // A failed ASSERT leaves only SendTo; the calling test runs on and then usually fails for
        // want of an answer.
        ASSERT_EQ(
            sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
            ssize_t(bytes.size()));
    }

    // The next datagram within timeoutMs, or none.
    std::optional<Bytes> Receive(int timeoutMs = 2000) {
        pollfd p{m_fd, POLLIN, 0};
        // poll gives 0 on timeout and -1 on error, and both count as no datagram. An empty
        // datagram is different: recv returns 0 and the caller gets an empty vector, not none.
        if (poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        // Well above the largest answer expected here, 690 bytes, so an answer that is too long
        // shows up in the size checks instead of being cut to fit.
        Bytes buf(4096);
        ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
        if (n < 0) return std::nullopt;
        buf.resize(size_t(n));
        return buf;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// Datagram builders, one per table.

void Put(Bytes& b, size_t offset, const void* data, size_t n) {
    // Nothing checks the range: offset + n must lie within the vector, which each builder creates
    // at its full size first.
    std::memcpy(b.data() + offset, data, n);
}
void PutText(Bytes& b, size_t offset, const std::string& s) {
    // Copies the characters without a terminator. Text in a longer field ends at the zero bytes
    // the builder filled in beforehand; text as long as its field has no NUL at all, which the
    // malformed-datagram test makes use of.
    Put(b, offset, s.data(), s.size());
}
void PutAddress(Bytes& b, size_t offset, const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    Put(b, offset, &a, 4);
}
void PutLe32(Bytes& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
}
uint32_t GetLe32(const Bytes& b, size_t offset) {
    // Each byte is widened before the shift. Left as it is, a byte would be promoted to signed
    // int, and one of 0x80 or more shifted by 24 would run into the sign bit; the CFG.V3 tag
    // 0x80000001 has such a byte.
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}
Bytes Slice(const Bytes& b, size_t offset, size_t n) {
    // offset + n must not pass the end of b. The tests therefore assert the size of an answer
    // before slicing it.
    return Bytes(b.begin() + offset, b.begin() + offset + n);
}
Bytes MacOf(const uint8_t* mac) {
    return Bytes(mac, mac + 6);
}

Bytes LocateRequest() {
    // The name is exactly 16 characters, so the request is the name alone, with no terminator and
    // no further fields.
    Bytes b(16);
    PutText(b, 0, "ORVEKA.SEARCH.V1");
    return b;
}

Bytes CfgV2(const uint8_t* mac, const char* ip, const char* gateway, const char* mask) {
    // The layout is the name at 0 to 12, the MAC at 13 to 18, two reserved zero bytes at 19 and
    // 20, then three addresses of four bytes, ending at 33.
    Bytes b(33, 0);
    PutText(b, 0, "ORVEKA.CFG.V2");
    Put(b, 13, mac, 6);
    PutAddress(b, 21, ip);
    PutAddress(b, 25, gateway);
    PutAddress(b, 29, mask);
    return b;
}

Bytes CfgV3(const uint8_t* mac, const std::string& password, const char* ip, uint8_t dhcp = 2) {
    Bytes b(285, 0);
    PutText(b, 0, "ORVEKA.CFG.V3");
    // The third magic byte tells the direction: 0x00 in a request, 0x01 in an answer.
    const uint8_t magic[4] = {0x24, 0xEC, 0x00, 0x01};
    Put(b, 13, magic, 4);
    Put(b, 17, mac, 6);
    // Read as a little-endian number these bytes are 0x80000001, the form in which the echo test
    // checks them. Byte 29, right behind them, is the result and stays zero in a request.
    const uint8_t tag[4] = {0x01, 0x00, 0x00, 0x80};
    Put(b, 25, tag, 4);
    // User name and password have 96 bytes each: 49 + 96 = 145 and 145 + 96 = 241, where the
    // addresses start. A password of 96 characters would leave no room for its NUL.
    PutText(b, 49, "admin");
    PutText(b, 145, password);
    PutAddress(b, 241, ip);
    PutAddress(b, 245, "127.0.0.1");
    PutAddress(b, 249, "255.255.0.0");
    PutAddress(b, 253, "127.0.0.53");
    PutAddress(b, 257, "127.0.0.54");
    b[261] = dhcp;
    return b;
}

Bytes ActiveDevice(const uint8_t* mac, uint32_t operation) {
    // All operations share this 690-byte frame: the operation at 22, the MAC at 26, reserved bytes
    // at 32 and 33, the password at 34, the mail at 162, three question records from 290 and the
    // result at 686. Fields an operation does not use must stay zero, or the responder ignores the
    // datagram.
    Bytes b(690, 0);
    PutText(b, 0, "ORVEKA.ACTIVEDEVICE.V2");
    PutLe32(b, 22, operation);
    Put(b, 26, mac, 6);
    return b;
}

// The program's side of the password cipher, done here with OpenSSL directly:
// zero-filled last block, no padding block, lower-case hex.
std::string EncryptPassword(const std::string& password) {
    const std::string material = buildsettings::kActivationKeyMaterial;
    // The first 16 bytes of the material are the IV and the next 16 the key. Both pointers lead
    // into the local string, which has to outlive the encryption calls.
    const auto* iv = reinterpret_cast<const unsigned char*>(material.data());
    const auto* key = iv + 16;
    Bytes plain(password.begin(), password.end());
    // Rounds up to whole blocks: 8 bytes become 16, 16 stay 16 and 17 become 32. A password that
    // fills its last block gets no extra block.
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    Bytes cipher(plain.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    // With padding off, OpenSSL accepts only whole blocks, which the resize above guarantees, and
    // EVP_EncryptFinal_ex adds no bytes. The ciphertext is then exactly as long as the filled-up
    // plaintext.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, cipher.data(), &n, plain.data(), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, cipher.data() + n, &n);
    EVP_CIPHER_CTX_free(ctx);
    std::string hex;
    // Two digits and the NUL that snprintf writes. One block of ciphertext gives 32 characters of
    // hex.
    char digits[3];
    for (uint8_t c : cipher) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

Bytes Activation(const uint8_t* mac, const std::string& password) {
    Bytes b = ActiveDevice(mac, 1);
    PutText(b, 34, EncryptPassword(password));
    return b;
}

Bytes Questions(const uint8_t* mac, const std::array<SecurityAnswer, 3>& qs) {
    Bytes b = ActiveDevice(mac, 4);
    for (size_t i = 0; i < 3; ++i) {
        // A record is a 4-byte id and a 128-byte answer, 132 bytes in all. The third id is at 290
        // + 264 = 554 and its answer ends at 686, just where the result begins.
        PutLe32(b, 290 + 132 * i, uint32_t(qs[i].questionId));
        PutText(b, 294 + 132 * i, qs[i].answer);
    }
    return b;
}

Bytes Mail(const uint8_t* mac, const std::string& mail) {
    Bytes b = ActiveDevice(mac, 2);
    PutText(b, 162, mail);
    return b;
}

const std::string kMacTextA = "00:1A:2B:3C:4D:01";
const std::string kMacTextB = "00-1a-2b-3c-4d-02";  // the host's own text form is kept
const std::string kMacTextSilent = "00:1A:2B:3C:4D:03";

class ResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three devices cover the usual roles: A is not activated yet, B is activated with
        // "Admin123", and the third takes part in nothing. Two of them answer a locate request.
        host.Add(kMacTextA, /*activation=*/1);
        host.Add(kMacTextB, /*activation=*/3);
        UdpFaults silent;
        silent.silent = true;
        host.Add(kMacTextSilent, 1, 0x8, silent);
        // Set before Start, so that what is logged from then on is captured. The lock is needed
        // because lines can arrive while the test thread reads the log.
        responder.SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        // A fatal failure in SetUp keeps the test body from running, so a port already taken shows
        // up here and not as a string of missing answers.
        ASSERT_TRUE(reply.bound());
        ASSERT_TRUE(responder.Start());
    }

    void Send(const Bytes& b) { client.SendTo("127.0.0.1", kDevicePort, b); }

    // The answer to b, or none. A locate request sent behind it marks the end:
    // datagrams are handled in order, so an answer to b would come first.
    std::optional<Bytes> Exchange(const Bytes& b) {
        // Counts the devices that answer the marker promptly, two with the fixture's defaults.
        // Silent devices do not answer and delayed ones would answer too late, so neither is
        // waited for.
        size_t markerAnswers = 0;
        for (const ProvisioningView& v : host.ProvisioningDevices())
            markerAnswers += v.faults.silent || v.faults.delayMs > 0 ? 0 : 1;
        Send(b);
        Send(LocateRequest());
        std::optional<Bytes> answer = reply.Receive();
        // Answers are told apart by length alone: 152 bytes is a locate answer, while CFG.V3
        // answers have 285 and ACTIVEDEVICE answers 690. If the marker's answer comes first, b
        // went unanswered, and one marker answer is already used up.
        if (answer && answer->size() == 152) {
            answer.reset();
            --markerAnswers;
        }
        // Takes the remaining marker answers off the socket; left there, they would be read as the
        // start of the next exchange.
        for (size_t i = 0; i < markerAnswers; ++i) EXPECT_TRUE(reply.Receive());
        return answer;
    }

    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    // Declared ahead of the responder, which is constructed with it and must be destroyed first.
    FakeHost host;
    ProvisioningResponder responder{host};
    Socket reply{"127.0.0.1", kReplyPort};
    Socket client{"127.0.0.1", 0};
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(ResponderTest, LocateIsAnsweredByEveryDeviceThatIsNotSilent) {
    UdpFaults otherMac;
    // This device answers, but with a MAC that is not its own: ...:04 reports itself as ...:00,
    // the value expected below.
    otherMac.answerOtherMac = true;
    host.Add("00:1A:2B:3C:4D:04", 1, 0x8, otherMac);

    Send(LocateRequest());
    std::vector<Bytes> macs;
    // The number of answers is not known to the loop, so it ends once 500 ms pass without one. An
    // answer from the silent device would thus be collected too and make the comparison fail.
    while (auto answer = reply.Receive(500)) {
        ASSERT_EQ(answer->size(), 152u);
        EXPECT_EQ(std::string(answer->begin(), answer->begin() + 16), "ORVEKA.SEARCH.V1");
        macs.push_back(Slice(*answer, 106, 6));
    }
    const uint8_t other[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x00};
    // Both lists are sorted because the test makes no demand on the order in which devices answer.
    std::sort(macs.begin(), macs.end());
    std::vector<Bytes> expected = {MacOf(kMacA), MacOf(kMacB), MacOf(other)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(macs, expected);
}

TEST_F(ResponderTest, LocateSentToTheLoopbackBroadcastIsAnswered) {
    client.SendTo("127.255.255.255", kDevicePort, LocateRequest());
    auto answer = reply.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), 152u);
}

TEST_F(ResponderTest, CfgV2MovesTheNamedDeviceOnlyAndIsNotAnswered) {
    EXPECT_FALSE(Exchange(CfgV2(kMacA, "127.0.3.9", "127.0.3.1", "255.255.255.0")));
    FakeHost::Device a = host.Get(kMacTextA);
    EXPECT_EQ(a.view.ip, "127.0.3.9");
    EXPECT_EQ(a.view.gateway, "127.0.3.1");
    EXPECT_EQ(a.view.subnetMask, "255.255.255.0");
    EXPECT_EQ(a.view.dns1, "127.0.0.53");  // untouched by the short form
    EXPECT_EQ(host.Get(kMacTextB).networkChanges, 0);

    // An empty address text reaches the device as 255.255.255.255: kept out.
    Exchange(CfgV2(kMacB, "255.255.255.255", "127.0.0.1", "255.0.0.0"));
    Exchange(CfgV2(kMacSilent, "127.0.3.10", "127.0.0.1", "255.0.0.0"));
    EXPECT_EQ(host.Get(kMacTextB).networkChanges, 0);
    EXPECT_EQ(host.Get(kMacTextSilent).networkChanges, 0);
}

// A device that restarts its network to move takes the configuration at
// once and moves later; until then it is where it was.
TEST_F(ResponderTest, ALateMoverMovesOnlyOnceItsDelayHasPassed) {
    UdpFaults late;
    late.moveDelayMs = 1000;
    host.Add(kMacTextA, 1, 0x8, late);
    // Taken before the request is sent, so the measured time can only be longer than the delay as
    // the responder sees it, never shorter.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_FALSE(Exchange(CfgV2(kMacA, "127.0.3.9", "127.0.3.1", "255.255.255.0")));
    // Handled (the locate request behind it has been answered), not carried out.
    EXPECT_EQ(host.Get(kMacTextA).networkChanges, 0);
    EXPECT_EQ(host.Get(kMacTextA).view.ip, "127.0.0.5");

    // Polls for at most 5 seconds. If the move never comes, the time check below passes all the
    // same, and it is the networkChanges check that fails.
    while (host.Get(kMacTextA).networkChanges == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
    const FakeHost::Device a = host.Get(kMacTextA);
    EXPECT_EQ(a.networkChanges, 1);
    EXPECT_EQ(a.view.ip, "127.0.3.9");
    EXPECT_EQ(a.view.gateway, "127.0.3.1");
    // The move's log line may still be on its way into this fixture's log.
    responder.Stop();
}

TEST_F(ResponderTest, CfgV3EchoesTheAppliedValues) {
    Bytes request = CfgV3(kMacB, "Admin123", "127.0.4.7", 2);
    auto answer = Exchange(request);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 285u);
    EXPECT_EQ(Slice(*answer, 0, 13), Slice(request, 0, 13));
    EXPECT_EQ(Slice(*answer, 13, 4), Bytes({0x24, 0xEC, 0x01, 0x01}));
    EXPECT_EQ(Slice(*answer, 17, 6), MacOf(kMacB));
    EXPECT_EQ(GetLe32(*answer, 25), 0x80000001u);
    EXPECT_NE((*answer)[29], 0);
    // The 21 bytes are five addresses of four bytes and the DHCP mode at 261.
    EXPECT_EQ(Slice(*answer, 241, 21), Slice(request, 241, 21));
    // The credentials do not travel back.
    EXPECT_EQ(Slice(*answer, 49, 192), Bytes(192, 0));

    FakeHost::Device b = host.Get(kMacTextB);
    EXPECT_EQ(b.view.ip, "127.0.4.7");
    EXPECT_EQ(b.view.subnetMask, "255.255.0.0");
    EXPECT_EQ(b.view.dns2, "127.0.0.54");
    EXPECT_EQ(b.view.dhcpMode, 2);
}

TEST_F(ResponderTest, CfgV3RefusalsAndOtherValues) {
    struct Case {
        const char* name;
        UdpFaults faults;
        std::string password;
        const char* ip;
        uint8_t dhcp;
        bool done;
        bool echoesRequest;
    };
    // The five cases separate two signals of an answer: byte 29 says whether the device claims
    // success, and bytes 241 to 261 whether it echoes what was asked. A refusal still echoes the
    // request; the last device claims success with other values, and even then nothing is applied
    // to the host.
    UdpFaults none, refuse, other;
    refuse.refuseNetworkConfig = true;
    other.echoOtherValues = true;
    const Case cases[] = {
        {"wrong password", none, "wrong", "127.0.4.7", 2, false, true},
        {"unknown DHCP mode", none, "Admin123", "127.0.4.7", 3, false, true},
        {"static address 0.0.0.0", none, "Admin123", "0.0.0.0", 2, false, true},
        {"refusing device", refuse, "Admin123", "127.0.4.7", 2, false, true},
        {"device echoing other values", other, "Admin123", "127.0.4.7", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Add(kMacTextB, 3, 0x8, c.faults);
        Bytes request = CfgV3(kMacB, c.password, c.ip, c.dhcp);
        auto answer = Exchange(request);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->size(), 285u);
        EXPECT_EQ((*answer)[29] != 0, c.done);
        EXPECT_EQ(Slice(*answer, 241, 21) == Slice(request, 241, 21), c.echoesRequest);
        EXPECT_EQ(host.Get(kMacTextB).networkChanges, 0);
        EXPECT_EQ(host.Get(kMacTextB).view.ip, "127.0.0.5");
    }
}

TEST_F(ResponderTest, CfgV3IsIgnoredByDevicesWithoutTheCapability) {
    // 0x1 lacks the 0x8 bit that the other devices have by default. Such a device stays silent,
    // whereas a wrong password is answered with a refusal.
    host.Add(kMacTextB, 3, /*capability=*/0x1);
    EXPECT_FALSE(Exchange(CfgV3(kMacB, "Admin123", "127.0.4.7")));
    EXPECT_EQ(host.Get(kMacTextB).networkChanges, 0);
}

TEST_F(ResponderTest, ActivationStoresTheDecryptedPassword) {
    // Byte lengths 8, 16 (exactly one block), 17 and 30 (two blocks); the
    // longer ones are 16 characters, some of them two bytes long in UTF-8.
    std::string twoBlocks = "A1";
    // Each pass adds one character of two bytes, giving 2 + 14 * 2 = 30 bytes but 2 + 14 = 16
    // characters. It is zero-filled to 32 bytes and sent as 64 hex digits, and it is accepted
    // because the length limit counts characters.
    for (int i = 0; i < 14; ++i) twoBlocks += "\xC3\xA4";
    const std::string passwords[] = {"abcdefg1", "Abcdefgh12345678", "P\xC3\xA4ssword1234567",
                                     twoBlocks};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        // Starts each round from a device that is not activated; otherwise the second password
        // would be answered with 2, already activated, and not stored.
        host.Add(kMacTextA, 1);
        auto answer = Exchange(Activation(kMacA, password));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->size(), 690u);
        EXPECT_EQ(std::string(answer->begin(), answer->begin() + 22), "ORVEKA.ACTIVEDEVICE.V2");
        EXPECT_EQ(Slice(*answer, 26, 6), MacOf(kMacA));
        EXPECT_EQ(GetLe32(*answer, 686), 3u);
        EXPECT_EQ(Slice(*answer, 34, 128), Bytes(128, 0));  // not sent back
        FakeHost::Device a = host.Get(kMacTextA);
        EXPECT_EQ(a.adminPassword, password);
        EXPECT_TRUE(a.view.activation & 2);
    }
}

TEST_F(ResponderTest, ActivatedDeviceAnswersTwoAndKeepsItsPassword) {
    auto answer = Exchange(Activation(kMacB, "Other999"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(GetLe32(*answer, 686), 2u);
    EXPECT_EQ(host.Get(kMacTextB).adminPassword, "Admin123");
}

TEST_F(ResponderTest, ActivationWithAnUnusableCipherTextIsRefused) {
    struct Case {
        const char* name;
        std::string hex;
    };
    // A ciphertext the device would accept. Cutting it to 30 digits leaves 15 bytes, one short of
    // a block, and the upper-case copy differs in nothing but letter case.
    const std::string good = EncryptPassword("Abcdefg1");
    std::string upper = good;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"empty", ""},
        {"not whole blocks", good.substr(0, 30)},
        {"upper-case digits", upper},
        {"not hexadecimal", std::string(32, 'g')},
        {"all-zero plaintext", EncryptPassword(std::string(16, '\0'))},
        {"eight lower-case letters", EncryptPassword("abcdefgh")},
        {"seven characters", EncryptPassword("abcdef1")},
        {"seventeen characters", EncryptPassword("Abcdefgh123456789")},
        {"a control character", EncryptPassword("Abcdefg1\n")},
        {"not UTF-8", EncryptPassword("Abcdefg1\xC3")},
        {"an overlong form", EncryptPassword("Abcdefg1\xC0\xAF")},
        {"a key made elsewhere", "00112233445566778899aabbccddeeff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes request = ActiveDevice(kMacA, 1);
        PutText(request, 34, c.hex);
        auto answer = Exchange(request);
        ASSERT_TRUE(answer);
        // Whichever step rejects the input, hex form, block length, decryption or password rule,
        // the answer is the same 1, and the device stays as it was.
        EXPECT_EQ(GetLe32(*answer, 686), 1u);
        EXPECT_FALSE(host.Get(kMacTextA).view.activation & 2);
    }
}

// A ciphertext made with another key decrypts to noise, which the password
// rule tells from a password: no random input activates the device.
TEST_F(ResponderTest, RandomCipherTextsDoNotActivate) {
    // A fixed seed with plain modulo gives the same inputs on every run and platform, as the
    // standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(20261217);
    int accepted = 0;
    for (int i = 0; i < 200; ++i) {
        std::string hex;
        // Alternates between one and two blocks, both well-formed in hex and length, so a refusal
        // has to come from the decrypted content.
        const int bytes = i % 2 == 0 ? 16 : 32;
        for (int k = 0; k < 2 * bytes; ++k) hex += "0123456789abcdef"[random() % 16];
        Bytes request = ActiveDevice(kMacA, 1);
        PutText(request, 34, hex);
        const auto answer = Exchange(request);
        ASSERT_TRUE(answer);
        // Anything but 1 counts. Once an input had activated the device, later answers would be 2
        // and raise the number further.
        accepted += GetLe32(*answer, 686) != 1u ? 1 : 0;
    }
    EXPECT_EQ(accepted, 0);
    EXPECT_FALSE(host.Get(kMacTextA).view.activation & 2);
}

TEST_F(ResponderTest, SecurityQuestionsAndMailAreStored) {
    // The third answer is not valid UTF-8. Answers are stored byte for byte, unlike passwords,
    // where such bytes lead to a refusal.
    auto answer = Exchange(Questions(kMacB, {{{3, "Smith"}, {9, "Chess"}, {15, "\xC0\xE1"}}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(GetLe32(*answer, 22), 4u);
    EXPECT_EQ(GetLe32(*answer, 686), 14u);
    // All three question records, 3 * 132 = 396 bytes, come back as zeros.
    EXPECT_EQ(Slice(*answer, 290, 396), Bytes(396, 0));
    FakeHost::Device b = host.Get(kMacTextB);
    EXPECT_EQ(b.questions[0].questionId, 3);
    EXPECT_EQ(b.questions[1].answer, "Chess");
    EXPECT_EQ(b.questions[2].questionId, 15);
    EXPECT_EQ(b.questions[2].answer, "\xC0\xE1");  // code-page bytes as sent

    answer = Exchange(Mail(kMacB, "someone@example.com"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(GetLe32(*answer, 22), 2u);
    EXPECT_EQ(GetLe32(*answer, 686), 16u);
    EXPECT_EQ(Slice(*answer, 162, 128), Bytes(128, 0));
    EXPECT_EQ(host.Get(kMacTextB).mail, "someone@example.com");
}

TEST_F(ResponderTest, RecoveryRequestsTheDeviceCannotCarryOutAreRefused) {
    struct Case {
        const char* name;
        std::string mac;
        int32_t activation;
        uint8_t sdkFlag;
        // 0 leaves the result to the responder; any other value is what the device reports, and
        // then nothing may be stored.
        int forcedResult;
        Bytes request;
        uint32_t result;
    };
    // Each row departs from a request that would work in one respect. Id 16 is just past the
    // range, as 15 is accepted in the test above; sdkFlag 1 lacks the bit 2 that offers mail;
    // operation 6 is mail (2) and questions (4) combined.
    const Case cases[] = {
        {"questions before activation", kMacTextA, 1, 3, 0,
         Questions(kMacA, {{{1, "a"}, {2, "b"}, {3, "c"}}}), 1},
        {"the same question twice", kMacTextB, 3, 3, 0,
         Questions(kMacB, {{{1, "a"}, {2, "b"}, {1, "c"}}}), 1},
        {"question id 16", kMacTextB, 3, 3, 0, Questions(kMacB, {{{1, "a"}, {2, "b"}, {16, "c"}}}),
         1},
        {"empty answer", kMacTextB, 3, 3, 0, Questions(kMacB, {{{1, "a"}, {2, ""}, {3, "c"}}}), 1},
        {"mail not offered", kMacTextB, 3, 1, 0, Mail(kMacB, "a@b.cc"), 1},
        {"two operations at once", kMacTextB, 3, 3, 0, ActiveDevice(kMacB, 6), 1},
        {"device answering 7", kMacTextB, 3, 3, 7, Mail(kMacB, "a@b.cc"), 7},
        {"activation on a device answering 5", kMacTextA, 1, 3, 5, Activation(kMacA, "Abcdefg1"),
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpFaults faults;
        faults.activeDeviceResult = c.forcedResult;
        host.Add(c.mac, c.activation, 0x8, faults, c.sdkFlag);
        auto answer = Exchange(c.request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(GetLe32(*answer, 686), c.result);
        FakeHost::Device after = host.Get(c.mac);
        // Holds for the forced results too: the device answering 5 to an activation must still not
        // be activated afterwards.
        EXPECT_EQ(after.mail, "");
        EXPECT_EQ(after.questions[0].questionId, 0);
        EXPECT_EQ(after.view.activation, c.activation);
    }
}

TEST_F(ResponderTest, RequestsForOtherOrSilentDevicesAreNotAnswered) {
    const Bytes requests[] = {
        Activation(kMacUnknown, "Abcdefg1"), Activation(kMacSilent, "Abcdefg1"),
        Mail(kMacUnknown, "a@b.cc"),         CfgV3(kMacUnknown, "", "127.0.4.7"),
        CfgV3(kMacSilent, "", "127.0.4.7"),
    };
    for (const Bytes& request : requests) EXPECT_FALSE(Exchange(request));
    EXPECT_FALSE(host.Get(kMacTextSilent).view.activation & 2);
}

TEST_F(ResponderTest, MalformedDatagramsAreIgnored) {
    // Both helpers take the datagram by value, so the valid originals stay unchanged and each case
    // differs from one of them in a single point.
    auto withByte = [](Bytes b, size_t offset, uint8_t value) {
        b[offset] = value;
        return b;
    };
    auto resized = [](Bytes b, size_t n) {
        // Growing adds zero bytes, so in the 691-byte case only the length is wrong, not the
        // content.
        b.resize(n, 0);
        return b;
    };
    const Bytes activation = Activation(kMacA, "Abcdefg1");
    const Bytes v3 = CfgV3(kMacB, "Admin123", "127.0.4.7");
    const Bytes v2 = CfgV2(kMacA, "127.0.3.9", "127.0.3.1", "255.255.255.0");
    // 128 characters fill the mail field from 162 to 289 completely, leaving no byte for the NUL;
    // 127 would still fit.
    Bytes noNul = Mail(kMacB, std::string(128, 'm'));
    struct Case {
        const char* name;
        Bytes datagram;
    };
    const Case cases[] = {
        {"empty", {}},
        {"locate, 15 bytes", resized(LocateRequest(), 15)},
        {"locate, 17 bytes", resized(LocateRequest(), 17)},
        {"locate, lower-case name", withByte(LocateRequest(), 0, 'o')},
        {"activation, 689 bytes", resized(activation, 689)},
        {"activation, 691 bytes", resized(activation, 691)},
        {"activation, nonzero reserved byte 33", withByte(activation, 33, 1)},
        {"activation, result set in the request", withByte(activation, 686, 3)},
        {"activation, stray byte in the mail field", withByte(activation, 200, 'x')},
        {"mail field without its NUL", noNul},
        {"CFG.V3, 284 bytes", resized(v3, 284)},
        {"CFG.V3, wrong magic", withByte(v3, 14, 0)},
        {"CFG.V3 answer of another device", withByte(v3, 15, 1)},
        {"CFG.V3, wrong tag", withByte(v3, 28, 0)},
        {"CFG.V3, result set in the request", withByte(v3, 29, 1)},
        {"CFG.V3, password without its NUL",
         [&] {
             Bytes b = v3;
             std::memset(b.data() + 145, 'p', 96);
             return b;
         }()},
        {"CFG.V3, nonzero tail", withByte(v3, 284, 1)},
        {"CFG.V2, 32 bytes", resized(v2, 32)},
        {"CFG.V2, nonzero reserved byte 20", withByte(v2, 20, 1)},
        {"oversized", Bytes(3000, 'O')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Exchange(c.datagram));
    }
    // Silence alone would not prove that a datagram was ignored, so the host is checked for
    // changes as well.
    EXPECT_EQ(host.Get(kMacTextA).networkChanges, 0);
    EXPECT_EQ(host.Get(kMacTextB).networkChanges, 0);
    EXPECT_FALSE(host.Get(kMacTextA).view.activation & 2);
    EXPECT_EQ(host.Get(kMacTextB).mail, "");
}

TEST_F(ResponderTest, SlowDeviceAnswersLateWithoutHoldingUpOthers) {
    UdpFaults slow;
    slow.delayMs = 400;
    host.Add(kMacTextB, 3, 0x8, slow);
    const auto start = std::chrono::steady_clock::now();
    // The slow device is asked first on purpose. If its 400 ms were waited out in the receive
    // loop, its answer would arrive before that of device A.
    Send(Mail(kMacB, "late@example.com"));
    Send(Activation(kMacA, "Abcdefg1"));

    auto first = reply.Receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(Slice(*first, 26, 6), MacOf(kMacA));
    auto second = reply.Receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(Slice(*second, 26, 6), MacOf(kMacB));
    EXPECT_EQ(GetLe32(*second, 686), 16u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// Requests that slow devices answer faster than they can send pile up only
// to a bound; beyond it answers are dropped.
TEST_F(ResponderTest, SlowDevicesAnswersWaitOnlyUpToABound) {
    UdpFaults slow;
    slow.delayMs = 5000;
    host.Add(kMacTextA, 1, 0x8, slow);
    host.Add(kMacTextB, 3, 0x8, slow);
    // Devices A and B each owe an answer to every request and the third is silent, so this asks
    // for four times as many answers as may wait.
    const size_t requests = ProvisioningResponder::kMaxPendingAnswers * 2;
    for (size_t i = 0; i < requests; ++i) {
        Send(LocateRequest());
        // Short pauses let the responder keep up; an unbroken burst could overflow the socket's
        // receive buffer and lose requests before they are counted.
        if (i % 64 == 63) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Wait until the responder has taken everything in.
    size_t last = 0;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const size_t now = responder.PendingAnswers();
        // Two equal, nonzero readings 50 ms apart count as settled. The loop lasts about 40 * 50
        // ms = 2 s at most; together with the sending it has to stay below the 5 s delay, or
        // answers would start leaving the queue.
        if (now == last && now > 0) break;
        last = now;
    }
    EXPECT_EQ(responder.PendingAnswers(), ProvisioningResponder::kMaxPendingAnswers);
    const auto lines = LogLines();
    // The full queue is logged once, not for each dropped answer, so a flood of requests does not
    // become a flood of log lines.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("queue full") != std::string::npos; }),
              1);
}

TEST_F(ResponderTest, NoSecretReachesTheLog) {
    host.Add(kMacTextA, 1);
    const std::string password = "Sekr3tPass";
    // Activation has to come first, since questions are refused before it and the CFG.V3 request
    // needs the password it sets. The last request covers a wrong password, which must not be
    // logged either.
    Exchange(Activation(kMacA, password));
    Exchange(Questions(kMacA, {{{1, "AnswerOne"}, {2, "AnswerTwo"}, {3, "AnswerThree"}}}));
    Exchange(Mail(kMacA, "hidden@example.com"));
    Exchange(CfgV3(kMacA, password, "127.0.4.7"));
    Exchange(CfgV3(kMacA, "WrongGuess", "127.0.4.7"));

    const std::string material = buildsettings::kActivationKeyMaterial;
    // Only the first 8 digits of the ciphertext are searched for, so a shortened copy in the log
    // is found too. IV and key are looked for separately for the same reason.
    const std::string secrets[] = {password,           EncryptPassword(password).substr(0, 8),
                                   "AnswerOne",        "AnswerTwo",
                                   "AnswerThree",      "hidden@",
                                   "WrongGuess",       material.substr(0, 16),
                                   material.substr(16)};
    const auto lines = LogLines();
    // Without this an empty log would pass the search below without proving anything.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // The exchanges did take place.
    EXPECT_EQ(host.Get(kMacTextA).mail, "hidden@example.com");
}

// Start and Stop, without the fixture's running responder.

TEST(ResponderLifecycle, RestartsOnTheSamePortAndRefusesUnsafeSettings) {
    FakeHost host;
    host.Add(kMacTextA, 1);
    Socket reply("127.0.0.1", kReplyPort);
    Socket client("127.0.0.1", 0);
    ProvisioningResponder responder(host, kDevicePort, kReplyPort);
    // Repeated rounds show that Stop gives the port back for the next Start. With one device there
    // is one answer per round, so none is left over to satisfy the next round's check.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(responder.Start());
        client.SendTo("127.0.0.1", kDevicePort, LocateRequest());
        EXPECT_TRUE(reply.Receive());
        responder.Stop();
        EXPECT_FALSE(responder.IsRunning());
    }

    // Each options object changes one setting and keeps the defaults for the rest, so a Start that
    // returns false points to that setting.
    ProvisioningResponderOptions offMachine;
    offMachine.replyAddress = "192.168.1.255";
    EXPECT_FALSE(ProvisioningResponder(host, offMachine).Start());
    ProvisioningResponderOptions globalBroadcast;
    globalBroadcast.replyAddress = "255.255.255.255";
    EXPECT_FALSE(ProvisioningResponder(host, globalBroadcast).Start());
    ProvisioningResponderOptions shortKey;
    shortKey.activationKeyMaterial = "too short";
    EXPECT_FALSE(ProvisioningResponder(host, shortKey).Start());
}

TEST(ResponderLifecycle, AnswersGoToTheConfiguredLoopbackAddress) {
    FakeHost host;
    host.Add(kMacTextA, 1);
    // A second loopback address stands for "somewhere else than the sender".
    Socket reply("127.0.0.9", kReplyPort);
    Socket client("127.0.0.1", 0);
    ASSERT_TRUE(reply.bound());
    ProvisioningResponderOptions options;
    options.replyAddress = "127.0.0.9";
    ProvisioningResponder responder(host, options);
    ASSERT_TRUE(responder.Start());
    client.SendTo("127.0.0.1", kDevicePort, LocateRequest());
    auto answer = reply.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Slice(*answer, 106, 6), MacOf(kMacA));
}

}  // namespace
