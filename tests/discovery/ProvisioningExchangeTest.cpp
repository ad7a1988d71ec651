// The provisioning exchanges against the simulated fleet's UDP side on
// loopback: network settings (locate then V2, and V3 with its confirmation),
// activation, security questions and recovery mail, with the devices' faults.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "BuildSettings.h"
#include "Fleet.h"
#include "Provisioning.h"
#include "Simulator.h"

namespace {

using namespace provisioning;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot bend the time limits below.
// Fractions of a millisecond are cut off.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The sockets of one owner, closed at the end of the test.
struct Sockets {
    // -1 marks a socket that is not open. The destructor runs even if Open failed or was never
    // called, so CloseSocketPair also gets such values. A copy would close the same descriptors
    // twice; hand the sockets on one by one, as the tests do.
    int send = -1;
    int recv = -1;
    sockaddr_in broadcast{};
    ~Sockets() { CloseSocketPair(&send, &recv); }
    // Also fills in broadcast, the destination that each exchange is given, so it has to succeed
    // before the first one.
    int Open() { return OpenSocketPair(&send, &recv, &broadcast, "127.0.0.1"); }
};

// Runs each test against its own simulated fleet, with one socket pair and one log in a temporary
// directory. Tests take a device's present state through Record, change the values they want to
// send, run an exchange, and then ask the simulator what the device really did, since a result
// code alone would not show that.
class ProvisioningExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        logPath = logDir.filePath("kx.log").toStdString();
        // Set before the simulator starts its work and before the first exchange, so that the log
        // lines of the test land in its own directory.
        setenv("FW_KXLOG_FILE", logPath.c_str(), 1);
        devicesim::SimulatorOptions options;
        options.searchPort = 0;
        // The simulator chooses the address block, so tests must derive addresses from Record and
        // not write them out.
        options.pickFreeAddressBlock = true;
        options.provisioning = true;
        simulator = std::make_unique<devicesim::Simulator>(devicesim::DefaultFleet(), options);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        ASSERT_EQ(sockets.Open(), 1);
    }
    void TearDown() override {
        simulator->Stop();
        unsetenv("FW_KXLOG_FILE");
    }

    // The device as a search would have given it; the sending socket binds
    // its localIp.
    DeviceRecord Record(const std::string& mac) {
        // A copy of the device's state at this moment; after a move, call Record again. An unknown
        // MAC fails the test but still returns a record with the MAC and localIp, because ASSERT
        // cannot be used in a function that returns a value.
        const auto d = simulator->FindDevice(mac);
        EXPECT_TRUE(d.has_value()) << mac;
        DeviceRecord r;
        r.mac = mac;
        r.localIp = "127.0.0.1";
        if (!d) return r;
        r.ip = d->ip;
        r.subnetMask = d->subnetMask;
        r.gateway = d->gateway;
        r.dns1 = d->dns1;
        r.dns2 = d->dns2;
        r.dhcpMode = d->dhcpMode;
        r.capability = d->capability;
        return r;
    }
    // The device's address with another last octet, in the simulator's block.
    static std::string WithLastOctet(const std::string& ip, int octet) {
        return ip.substr(0, ip.rfind('.') + 1) + std::to_string(octet);
    }
    // The change is applied to the faults already set. A case that wants its own fault alone has
    // to reset them first.
    void SetFaults(const std::string& mac,
                   const std::function<void(devicesim::DeviceFaults&)>& change) {
        ASSERT_TRUE(simulator->UpdateDevice(mac, [&](devicesim::Device& d) { change(d.faults); }));
    }
    // A log that was never written reads as an empty text, in which no secret can be found. Tests
    // that also look for an expected line show that logging was on.
    std::string Log() {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void ExpectLogFreeOf(std::initializer_list<std::string> secrets) {
        const std::string log = Log();
        for (const std::string& s : secrets)
            EXPECT_EQ(log.find(s), std::string::npos) << "logged: " << s;
    }
    // Encrypts the password, builds the request and waits for the answer. The result is the
    // device's own code or kResultTimeout. The last argument is the caller's name as it appears in
    // the log.
    int Activate(const std::string& mac, const std::string& password) {
        return ExchangeActiveDevice(sockets.send, sockets.recv, sockets.broadcast,
                                    BuildActivateRequest(mac, EncryptActivationPassword(password)),
                                    ActiveLogStyle::Activation, "ActivateDlg::ActivateDevice");
    }

    QTemporaryDir logDir;
    std::string logPath;
    std::unique_ptr<devicesim::Simulator> simulator;
    Sockets sockets;
};

TEST_F(ProvisioningExchangeTest, V2LocatesTheDeviceAndMovesIt) {
    const std::string mac = "02:1F:57:00:00:11";  // takes V2 only
    DeviceRecord values = Record(mac);
    // Capability bit 8 stands for V3. Checked first, so that a change to the default fleet cannot
    // quietly turn this into a test of another kind of device.
    ASSERT_EQ(values.capability & 8, 0);
    values.ip = WithLastOctet(values.ip, 117);
    values.gateway = WithLastOctet(values.ip, 1);
    values.subnetMask = "255.255.0.0";
    // V2 has no answer: 1 only once the device answered from its new address.
    ASSERT_EQ(ExchangeNetworkConfigV2(sockets.send, sockets.recv, sockets.broadcast, values), 1);
    const std::optional<devicesim::Device> d = simulator->FindDevice(mac);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ip, values.ip);
    EXPECT_EQ(d->gateway, values.gateway);
    EXPECT_EQ(d->subnetMask, "255.255.0.0");
}

TEST_F(ProvisioningExchangeTest, AV2MoveTheDeviceDoesNotMakeFails) {
    const std::string mac = "02:1F:57:00:00:11";  // takes V2 only
    const DeviceRecord before = Record(mac);
    // Taken from the running fleet, so the address is sure to be in use by another device.
    const std::string held = Record("02:1F:57:00:00:0A").ip;
    struct Case {
        const char* what;
        std::string ip;
        std::function<void(devicesim::DeviceFaults&)> faults;
    };
    // V2 brings no reason back: a taken address and a refused configuration both end as -1,
    // because the device never answers from the new address.
    const Case cases[] = {
        {"onto an address another device holds", held, {}},
        {"the device refuses the configuration", WithLastOctet(before.ip, 118),
         [](devicesim::DeviceFaults& f) { f.refuseNetworkConfig = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case has no fault function, and calling an empty std::function throws.
        if (c.faults) SetFaults(mac, c.faults);
        DeviceRecord values = before;
        values.ip = c.ip;
        EXPECT_EQ(ExchangeNetworkConfigV2(sockets.send, sockets.recv, sockets.broadcast, values),
                  -1);
        EXPECT_EQ(simulator->FindDevice(mac)->ip, before.ip);
        // Back to a device without faults, so that one case cannot decide the next.
        SetFaults(mac, [](devicesim::DeviceFaults& f) { f = devicesim::DeviceFaults(); });
    }
}

// A device moves only once it has restarted its network. The confirmation
// waits for that long enough, and for a device that never moves it ends at
// its own time, not at the reply time of the other steps.
TEST_F(ProvisioningExchangeTest, TheV2ConfirmationWaitsForALateMoveForItsWholeTime) {
    const std::string mac = "02:1F:57:00:00:11";  // takes V2 only
    struct Case {
        const char* what;
        std::function<void(devicesim::DeviceFaults&)> faults;
        int confirmTimeoutMs;
        int expected;
    };
    // The first case needs kMoveConfirmTimeoutMs to be longer than the 3.5 s delay. The second
    // takes 4500 ms, which is shorter to sit through but still above the 3 s reply time, so a
    // confirmation that gave up at the reply time would be caught.
    const Case cases[] = {
        {"moves 3.5 s after it got the configuration",
         [](devicesim::DeviceFaults& f) { f.moveDelayMs = 3500; }, kMoveConfirmTimeoutMs, 1},
        {"never moves", [](devicesim::DeviceFaults& f) { f.refuseNetworkConfig = true; }, 4500, -1},
    };
    int octet = 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFaults(mac, [&](devicesim::DeviceFaults& f) {
            f = {};
            c.faults(f);
        });
        DeviceRecord values = Record(mac);
        const std::string before = values.ip;
        // Gives 141, then 142. The first case really moves the device, so the second must ask for
        // a fresh address, or "never moves" would find the device already there.
        values.ip = WithLastOctet(values.ip, ++octet);
        const auto start = Clock::now();
        EXPECT_EQ(ExchangeNetworkConfigV2(sockets.send, sockets.recv, sockets.broadcast, values,
                                          c.confirmTimeoutMs),
                  c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(simulator->FindDevice(mac)->ip, values.ip);
        } else {
            // The measured time also contains the locate step, so only a lower limit can be stated
            // exactly.
            EXPECT_GE(MsSince(start), c.confirmTimeoutMs);
            EXPECT_EQ(simulator->FindDevice(mac)->ip, before);
        }
    }
}

TEST_F(ProvisioningExchangeTest, V3ResultFollowsTheDevicesConfirmation) {
    const std::string mac = "02:1F:57:00:00:0A";
    // Three outcomes to keep apart: 1 when the device echoes the values sent, -1 when it answers
    // but refuses or echoes others, -3 when no answer comes. The device must have moved in the
    // first case alone.
    struct Case {
        const char* what;
        std::function<void(devicesim::DeviceFaults&)> faults;
        int expected;
        bool moves;
    } cases[] = {
        {"confirmed", [](devicesim::DeviceFaults&) {}, 1, true},
        {"echoes other values", [](devicesim::DeviceFaults& f) { f.otherValues = true; }, -1,
         false},
        {"refuses", [](devicesim::DeviceFaults& f) { f.refuseNetworkConfig = true; }, -1, false},
        {"silent", [](devicesim::DeviceFaults& f) { f.silent = true; }, -3, false},
    };
    int octet = 120;
    for (const Case& c : cases) {
        SetFaults(mac, [&](devicesim::DeviceFaults& f) {
            f = {};
            c.faults(f);
        });
        // Read anew in each round: the confirmed case has moved the device, and "before" has to be
        // where it stands now.
        DeviceRecord values = Record(mac);
        const std::string before = values.ip;
        values.ip = WithLastOctet(values.ip, ++octet);
        values.gateway = WithLastOctet(values.ip, 1);
        values.subnetMask = "255.255.0.0";
        values.dns1 = "127.0.0.53";
        values.dns2 = "";
        values.dhcpMode = 2;
        // Puts a real password into the request, so the log check at the end has something to look
        // for after good and failed exchanges alike.
        values.password = buildsettings::kDefaultDevicePassword;
        const auto start = Clock::now();
        EXPECT_EQ(ExchangeNetworkConfigV3(sockets.send, sockets.recv, sockets.broadcast, values),
                  c.expected)
            << c.what;
        if (c.expected == -3) {
            // The wait is 3 s, with 50 ms allowed for rounding. The upper limit leaves room for a
            // slow machine but would catch a second full wait.
            EXPECT_GE(MsSince(start), 2950) << c.what;
            EXPECT_LT(MsSince(start), 6000) << c.what;
        }
        const auto d = simulator->FindDevice(mac);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->ip, c.moves ? values.ip : before) << c.what;
        if (c.moves) {
            EXPECT_EQ(d->dns1, "127.0.0.53");
        }
    }
    ExpectLogFreeOf({buildsettings::kDefaultDevicePassword});
}

TEST_F(ProvisioningExchangeTest, ActivationThenAlreadyActivated) {
    const std::string mac = "02:1F:57:00:00:0C";  // new, takes the password rule
    // Bit 2 of activation marks an activated device. It must be clear here, or the first call
    // would report "already activated".
    ASSERT_EQ(simulator->FindDevice(mac)->activation & 2, 0);
    EXPECT_EQ(Activate(mac, "Abcdefg1"), kDeviceActivated);
    EXPECT_EQ(simulator->FindDevice(mac)->activation & 2, 2);
    // The second password is different and acceptable, so the answer comes from the device's state
    // and not from the password.
    EXPECT_EQ(Activate(mac, "Other9876x"), kDeviceAlreadyActivated);

    const std::string log = Log();
    EXPECT_NE(log.find("(ActivateDlg::ActivateDevice)send mac:02-1F-57-00-00-0C"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("recvData result:3"), std::string::npos) << log;
    // The encrypted form counts as a secret too and must stay out of the log.
    ExpectLogFreeOf({"Abcdefg1", "Other9876x", EncryptActivationPassword("Abcdefg1")});
}

TEST_F(ProvisioningExchangeTest, SecurityQuestionsAndRecoveryMail) {
    const std::string mac = "02:1F:57:00:00:0A";  // activated, offers both
    // Ids and answers are paired by position: 1 with the first, 7 with the second, 12 with the
    // third.
    const int questions = ExchangeActiveDevice(
        sockets.send, sockets.recv, sockets.broadcast,
        BuildQuestionsRequest(mac, {1, 7, 12}, {"Rowan Elm", "Vega", "Solaris"}),
        ActiveLogStyle::Recovery, "SecurityQuestions::QuestionsDevice");
    EXPECT_EQ(questions, kDeviceQuestionsSet);
    const int mail = ExchangeActiveDevice(
        sockets.send, sockets.recv, sockets.broadcast, BuildMailRequest(mac, "keeper@example.org"),
        ActiveLogStyle::Recovery, "SecurityQuestions::MailDevice");
    EXPECT_EQ(mail, kDeviceMailSet);

    const auto d = simulator->FindDevice(mac);
    ASSERT_TRUE(d);
    // The middle pair is checked because a shift by one or a reversed id list would show there or
    // in the answer beside it.
    EXPECT_EQ(d->securityAnswers[1].questionId, 7);
    EXPECT_EQ(d->securityAnswers[1].answer, "Vega");
    EXPECT_EQ(d->recoveryMail, "keeper@example.org");
    const std::string log = Log();
    // The Recovery style logs the caller's name and the numeric result, in another form than the
    // Activation style's lines, so each style is checked by its own text.
    EXPECT_NE(log.find("<----- <SecurityQuestions::MailDevice>, result = 16----->"),
              std::string::npos)
        << log;
    ExpectLogFreeOf({"Rowan Elm", "Vega", "Solaris", "keeper@example.org"});
}

TEST_F(ProvisioningExchangeTest, ActivationAnswersOfOtherDevicesOrNoneTimeOut) {
    const std::string mac = "02:1F:57:00:00:21";  // a new recorder
    // An answer with a foreign MAC must be passed over while the wait goes on, so it ends like
    // silence. A code from the device itself, here 7, is handed back as it is.
    struct Case {
        const char* what;
        std::function<void(devicesim::DeviceFaults&)> faults;
        int expected;
    } cases[] = {
        {"answers with another MAC", [](devicesim::DeviceFaults& f) { f.otherMac = true; },
         kResultTimeout},
        {"silent", [](devicesim::DeviceFaults& f) { f.silent = true; }, kResultTimeout},
        {"refuses with its own code", [](devicesim::DeviceFaults& f) { f.activeDeviceResult = 7; },
         7},
    };
    for (const Case& c : cases) {
        SetFaults(mac, [&](devicesim::DeviceFaults& f) {
            f = {};
            c.faults(f);
        });
        const auto start = Clock::now();
        EXPECT_EQ(Activate(mac, "Abcdefg1"), c.expected) << c.what;
        if (c.expected == kResultTimeout) {
            EXPECT_GE(MsSince(start), 2950) << c.what;
            EXPECT_LT(MsSince(start), 6000) << c.what;
        }
    }
}

// Without any device answering, V2 keeps asking: the locate request goes out
// about every 500 ms until 3 s have passed, and the configuration never does.
TEST(ProvisioningExchange, V2WithoutAnAnswerRepeatsTheLocateRequestThenFails) {
    // Takes the place of the devices: it listens on their port and never answers. No simulator
    // runs here, which is why this is a plain TEST without the fixture.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    const int on = 1;
    // Has to be set before bind to have an effect on it.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kDevicePort);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    timeval wait{0, 100 * 1000};
    // recv returns at least every 100 ms, so the reader gets to see the stop flag. Without this it
    // could block for good once the requests end, and join would hang.
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    std::atomic<bool> stop{false};
    // Filled by the reader thread and read by the test after join, so it needs no lock. Reading it
    // earlier would be a data race.
    std::vector<std::vector<uint8_t>> received;
    std::thread reader([&] {
        uint8_t buffer[2048];
        while (!stop) {
            const ssize_t n = recv(listener, buffer, sizeof buffer, 0);
            // A timeout gives -1 and is skipped.
            if (n >= 0) received.emplace_back(buffer, buffer + n);
        }
    });

    Sockets sockets;
    ASSERT_EQ(sockets.Open(), 1);
    DeviceRecord values;
    values.mac = "02:1F:57:00:00:99";  // nobody
    values.ip = "127.1.0.99";
    values.gateway = "127.1.0.1";
    values.subnetMask = "255.0.0.0";
    const auto start = Clock::now();
    EXPECT_EQ(ExchangeNetworkConfigV2(sockets.send, sockets.recv, sockets.broadcast, values), -1);
    const int64_t elapsed = MsSince(start);
    // Gives the last datagram time to reach the reader. The elapsed time was taken before, so this
    // pause does not count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    // Join comes before close, so the reader is never left in recv on a closed descriptor whose
    // number may be in use again.
    reader.join();
    close(listener);

    EXPECT_GE(elapsed, 2950);
    EXPECT_LT(elapsed, 6000);
    const std::vector<uint8_t> locate(BuildLocateRequest());
    // A request every 500 ms for 3 s makes six, at 0, 500 and so on to 2500 ms. One fewer or one
    // more is allowed for timing.
    EXPECT_GE(received.size(), 5u);
    EXPECT_LE(received.size(), 7u);
    // Comparing whole datagrams also proves that the configuration was held back, since its bytes
    // would differ from the locate request.
    for (const auto& datagram : received) EXPECT_EQ(datagram, locate);
}

}  // namespace
