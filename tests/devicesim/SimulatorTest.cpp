// The simulator's own behaviour: robustness against bad peers, devices that
// move, activation through its provisioning host side.

#include "BuildSettings.h"
#include "Net.h"
#include "ProbeProtocol.h"
#include "SimulatorFixture.h"
#include "Wire.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using devicesim::Device;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kCamera = "02:1F:57:00:00:0A";
const std::string kInactiveRuleCamera = "02:1F:57:00:00:0C";

class SimulatorTest : public SimulatorFixture {
protected:
    // The error starts at -99, so a login that never writes it can be told from one that reports
    // 0.
    int Login(const std::string& ip, uint16_t port, int* error,
              const std::string& password = kPassword) {
        *error = -99;
        return ProbeLogin(ip.c_str(), port, "admin", password.c_str(), nullptr, error, 0, 1,
                          nullptr, nullptr);
    }

    // A raw connection to a device's TCP port, past its greeting.
    wire::Fd Greeted(const Device& d) {
        // Uses EXPECT because the fatal ASSERT macros only work in functions returning void. The
        // greeting is read and dropped, and its nonce with it, so a connection from here cannot go
        // on to a login that needs a proof.
        in_addr ip{};
        EXPECT_TRUE(wire::ParseIPv4(d.ip, ip));
        wire::Fd fd;
        EXPECT_EQ(wire::ConnectTcp(wire::MakeAddress(ip, d.tcpPort), wire::DeadlineIn(2000), fd),
                  wire::ConnectResult::Ok);
        wire::Frame hello;
        EXPECT_EQ(wire::ReadFrame(fd.get(), hello, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        EXPECT_EQ(hello.command, wire::Command::Hello);
        return fd;
    }

    // True when the device closes the connection within a second.
    static bool ClosedByDevice(int fd) {
        char byte;
        if (!wire::WaitReadable(fd, wire::DeadlineIn(1000))) return false;
        // A result of 0 is an orderly close by the peer. Waiting data or a reset also makes the
        // socket readable but gives another result, and so counts as not closed.
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    // Searches at the target StartFleet has set, so a fleet must be running first.
    int SearchCount() {
        std::vector<uint8_t> buffer(1024 * 532);
        int count = 0;
        SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()), &count, 1,
                                         3000);
        return count;
    }
};

TEST_F(SimulatorTest, MalformedFramesCloseTheConnectionAndTheDeviceServesOn) {
    StartDefaultFleet();
    const Device d = DeviceOf(kCamera);

    std::vector<std::vector<uint8_t>> bad;
    const std::string http = "GET / HTTP/1.0\r\nHost: camera\r\n\r\n";
    bad.emplace_back(http.begin(), http.end());
    wire::Header huge;
    huge.command = static_cast<uint16_t>(wire::Command::Login);
    // Only the header is sent, with no payload behind it, so the device must decide from the
    // length field alone.
    huge.length = 0xFFFFFFF0;
    bad.emplace_back(wire::kHeaderSize);
    // The line before added a vector of kHeaderSize zero bytes, and the header is encoded straight
    // into it.
    wire::EncodeHeader(huge, bad.back().data());
    // Within the bound of any frame, but no login is that long: closed at
    // once rather than awaited with a megabyte set aside.
    wire::Header large = huge;
    large.length = wire::kMaxPayload;
    bad.emplace_back(wire::kHeaderSize);
    wire::EncodeHeader(large, bad.back().data());
    wire::Frame undecodable;
    undecodable.command = wire::Command::Login;
    // The frame around these three bytes is well formed, so what fails is the decoding of the
    // login itself.
    undecodable.payload = {1, 2, 3};
    bad.push_back(wire::EncodeFrame(undecodable));

    for (const auto& bytes : bad) {
        // Each case needs a connection of its own, since the device is expected to end it.
        wire::Fd fd = Greeted(d);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test program.
        ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        EXPECT_TRUE(ClosedByDevice(fd.get()));
    }

    // A logged-in session that sends a request it cannot decode is told so and ends.
    {
        // Connects by itself instead of through Greeted, because the login proof is computed from
        // the nonce in the hello.
        in_addr ip{};
        ASSERT_TRUE(wire::ParseIPv4(d.ip, ip));
        wire::Fd fd;
        ASSERT_EQ(wire::ConnectTcp(wire::MakeAddress(ip, d.tcpPort), wire::DeadlineIn(2000), fd),
                  wire::ConnectResult::Ok);
        wire::Frame frame;
        wire::Hello hello;
        ASSERT_EQ(wire::ReadFrame(fd.get(), frame, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        ASSERT_TRUE(wire::Decode(frame.payload, hello));
        wire::LoginRequest login{"admin", false, wire::LoginProof(hello.nonce, "", kPassword)};
        frame = wire::Frame{wire::Command::Login, 1, wire::kOk, wire::Encode(login)};
        ASSERT_EQ(wire::WriteFrame(fd.get(), frame, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        ASSERT_EQ(wire::ReadFrame(fd.get(), frame, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        ASSERT_EQ(frame.status, wire::kOk);
        // A valid command with a payload that does not decode. Unlike the cases above, which are
        // simply closed, this one is answered with kBadRequest before the close.
        frame = wire::Frame{wire::Command::GetConfig, 2, wire::kOk, {0xFF}};
        ASSERT_EQ(wire::WriteFrame(fd.get(), frame, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        ASSERT_EQ(wire::ReadFrame(fd.get(), frame, wire::DeadlineIn(2000)), wire::IoResult::Ok);
        EXPECT_EQ(frame.status, wire::kBadRequest);
        EXPECT_TRUE(ClosedByDevice(fd.get()));
    }

    int error = 0;
    // An ordinary login after all the bad ones shows that the device has kept serving.
    int again = Login(d.ip, d.tcpPort, &error);
    EXPECT_NE(again, 0) << error;
    ProbeLogout(again);
}

// Whatever a client sends, each log line stays one line of bounded length:
// a user name with a line break, a long one, a web request whose method and
// path carry line breaks and terminal controls.
TEST_F(SimulatorTest, OutsideTextInLogLinesIsEscapedAndBounded) {
    StartDefaultFleet();
    const Device d = DeviceOf(kCamera);
    int error = 0;
    // Unescaped, the line break would put "fleetsim: ready" on a line of its own, as if the daemon
    // had announced itself, and the escape sequence would clear a terminal.
    const std::string forged = "admin\nfleetsim: ready\r\x1b[2J";
    for (const std::string& user : {forged, std::string(3000, 'u')}) {
        error = -99;
        EXPECT_EQ(ProbeLogin(d.ip.c_str(), d.tcpPort, user.c_str(), "x", nullptr, &error, 0, 1,
                             nullptr, nullptr),
                  0);
    }
    {
        in_addr ip{};
        ASSERT_TRUE(wire::ParseIPv4(d.ip, ip));
        wire::Fd fd;
        ASSERT_EQ(wire::ConnectTcp(wire::MakeAddress(ip, d.httpPort), wire::DeadlineIn(2000), fd),
                  wire::ConnectResult::Ok);
        // The control characters sit in both the method and the path, since the log line quotes
        // the two.
        const std::string request = "GE\nT\x07 /rml\ncgi\x1b]0;x HTTP/1.1\r\nHost: d\r\n\r\n";
        ASSERT_EQ(::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char reply[256];
        // Once a reply is there, the request has been taken in and the log can be read.
        ASSERT_TRUE(wire::WaitReadable(fd.get(), wire::DeadlineIn(2000)));
        EXPECT_GT(::recv(fd.get(), reply, sizeof reply, 0), 0);
    }
    bool sawForged = false, sawLong = false, sawWeb = false;
    for (const std::string& line : LogLines()) {
        SCOPED_TRACE(line.substr(0, 200));
        EXPECT_LT(line.size(), 400u);
        // The cast matters: where char is signed, bytes from 0x80 up would be negative and fail
        // the comparison, though they are allowed here.
        for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        // A control byte is logged as four visible characters, so "admin" followed by a line break
        // becomes admin\x0a.
        sawForged |=
            line.find("login admin\\x0afleetsim: ready\\x0d\\x1b[2J from") != std::string::npos;
        // The long name is cut in the log, but its full length is still reported.
        sawLong |= line.find("(3000 bytes)") != std::string::npos;
        sawWeb |= line.find("web GE\\x0aT\\x07 /rml\\x0acgi\\x1b]0;x") != std::string::npos;
    }
    EXPECT_TRUE(sawForged);
    EXPECT_TRUE(sawLong);
    EXPECT_TRUE(sawWeb);
}

TEST_F(SimulatorTest, NewAddressMovesTheListenersAndEndsSessions) {
    StartDefaultFleet();
    const Device before = DeviceOf(kCamera);
    int error = 0;
    // Opened before the move so that the session can be tried again after it.
    int handle = Login(before.ip, before.tcpPort, &error);
    ASSERT_NE(handle, 0);

    std::string moved = before.ip.substr(0, before.ip.rfind('.') + 1) + "99";
    devicesim::NetworkChange change;
    change.ip = moved;
    change.gateway = before.gateway;
    change.subnetMask = before.subnetMask;
    ASSERT_TRUE(sim().ApplyNetworkChange(kCamera, change));

    // Give the listeners a moment to follow.
    int reached = 0;
    // The listeners follow the change with a delay, so the login is tried up to 50 times, 20 ms
    // apart.
    for (int i = 0; i < 50 && !reached; ++i) {
        reached = Login(moved, before.tcpPort, &error);
        if (!reached) usleep(20000);
    }
    EXPECT_NE(reached, 0);
    // Checked only after the new address has answered or the tries have run out, so the move has
    // had its time.
    EXPECT_EQ(Login(before.ip, before.tcpPort, &error), 0);
    EXPECT_EQ(error, 9);
    uint8_t record[772];
    int length = 0;
    // The session from before the move must be dead: the same request for a record returns 0.
    EXPECT_EQ(ProbeGetConfig(handle, 81, -1, record, 772, &length, -1, 0, 0), 0);
    ProbeLogout(handle);
    ProbeLogout(reached);

    // Another device's address is refused; an address off loopback leaves the
    // device to its MAC-addressed provisioning only.
    change.ip = DeviceOf("02:1F:57:00:00:0B").ip;
    // Gateway and mask are still the ones accepted above, so the address already taken is the only
    // thing new in this request.
    EXPECT_FALSE(sim().ApplyNetworkChange(kCamera, change));
    // Counted while the camera still answers on loopback, so the drop by one further down is the
    // camera itself.
    const int all = SearchCount();
    change.ip = "192.168.1.64";
    change.gateway = "192.168.1.1";
    ASSERT_TRUE(sim().ApplyNetworkChange(kCamera, change));
    EXPECT_EQ(SearchCount(), all - 1);
    EXPECT_TRUE(sim().FindProvisioningDevice(kCamera).has_value());
}

TEST_F(SimulatorTest, ActivationSetsTheFirstPasswordUnderTheRule) {
    StartDefaultFleet();
    // This is a copy from before activation. Its address and port still hold for the login below,
    // as activation changes neither.
    const Device d = DeviceOf(kInactiveRuleCamera);
    // A device not yet activated holds an empty password, but that must not count as a valid
    // login.
    EXPECT_FALSE(sim().CheckAdminPassword(kInactiveRuleCamera, "admin", ""));
    // The password is lower-case letters only. The refusal must leave the device inactive, or the
    // next call could not activate it.
    EXPECT_EQ(sim().ActivateDevice(kInactiveRuleCamera, "weakpass"),
              devicesim::ActivationOutcome::Refused);
    EXPECT_EQ(sim().ActivateDevice(kInactiveRuleCamera, "Str0ng-Pass"),
              devicesim::ActivationOutcome::Activated);
    EXPECT_EQ(sim().ActivateDevice(kInactiveRuleCamera, "An0ther-Pass"),
              devicesim::ActivationOutcome::AlreadyActivated);
    // The first password still holds, so the second activation attempt did not replace it.
    EXPECT_TRUE(sim().CheckAdminPassword(kInactiveRuleCamera, "admin", "Str0ng-Pass"));
    // Both low bits must be set, hence the comparison with 3 rather than a plain test for nonzero.
    EXPECT_EQ(sim().FindProvisioningDevice(kInactiveRuleCamera)->activation & 3, 3);

    int error = 0;
    int handle = Login(d.ip, d.tcpPort, &error, "Str0ng-Pass");
    EXPECT_NE(handle, 0) << error;
    ProbeLogout(handle);

    // The question ids need not be consecutive, and the order is kept: index 1 is question 5 with
    // the answer "harbour".
    std::array<devicesim::SecurityAnswer, 3> answers{{{1, "red"}, {5, "harbour"}, {9, "1999"}}};
    EXPECT_TRUE(sim().SetSecurityQuestions(kInactiveRuleCamera, answers));
    EXPECT_TRUE(sim().SetRecoveryMail(kInactiveRuleCamera, "ops"));
    // DeviceOf returns a copy, so the device is fetched again to see the change.
    EXPECT_EQ(DeviceOf(kInactiveRuleCamera).securityAnswers[1].answer, "harbour");
}

TEST_F(SimulatorTest, RebootingDeviceIsSilentOnEverySide) {
    StartDefaultFleet();
    const Device d = DeviceOf(kCamera);
    int error = 0;
    int handle = Login(d.ip, d.tcpPort, &error);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(ProbeReboot(handle), 1);
    // The checks up to WaitUntilBack must run while the device is away, which is 200 ms by the
    // fixture's default. Anything slow added between them would need a longer rebootMs.
    EXPECT_TRUE(sim().IsAway(kCamera));
    EXPECT_TRUE(sim().FindProvisioningDevice(kCamera)->faults.silent);
    EXPECT_FALSE(sim().ApplyNetworkChange(kCamera, devicesim::NetworkChange{}));
    ASSERT_TRUE(sim().WaitUntilBack(kCamera, 5000));
    EXPECT_FALSE(sim().FindProvisioningDevice(kCamera)->faults.silent);
    ProbeLogout(handle);
}

// Queries flooding in faster than slow devices answer them pile up only to a
// bound; past it answers are dropped, and the log says so once.
TEST_F(SimulatorTest, SlowDevicesSearchAnswersWaitOnlyUpToABound) {
    auto devices = devicesim::GenerateFleet(64);
    // Ten minutes is far longer than the test runs, so no answer falls due and the queue can only
    // grow.
    for (Device& d : devices) d.faults.slowMs = 600000;
    StartFleet(std::move(devices));

    wire::Frame frame;
    frame.command = wire::Command::SearchQuery;
    frame.payload = wire::Encode(wire::SearchQuery{7, ""});
    const std::vector<uint8_t> query = wire::EncodeFrame(frame);
    in_addr loopback{};
    ASSERT_TRUE(wire::ParseIPv4("127.0.0.1", loopback));
    const sockaddr_in to = wire::MakeAddress(loopback, sim().SearchPort());
    wire::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(fd.valid());

    auto queriesTakenIn = [this] {
        size_t n = 0;
        // Searching backwards from position 0 matches only at the start of the line, so the phrase
        // further inside a line is not counted.
        for (const std::string& line : LogLines()) n += line.rfind("search from ", 0) == 0;
        return n;
    };
    // In batches the socket's buffer holds, each one taken in before the next.
    const size_t queries = 2 * devicesim::Simulator::kMaxPendingSearchAnswers / 64;
    // Each query reaches 64 devices, so this offers at least twice the answers that may wait. With
    // a bound of 6400 it would plan 200 queries and send 208, because a batch of 16 is not cut
    // short.
    for (size_t sent = 0; sent < queries;) {
        for (int i = 0; i < 16; ++i, ++sent)
            ASSERT_EQ(::sendto(fd.get(), query.data(), query.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(query.size()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (queriesTakenIn() < sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Checked batch by batch, so a lost datagram stops the test here instead of upsetting the
        // count at the end.
        ASSERT_EQ(queriesTakenIn(), sent);
    }

    // Exactly the bound: less would mean answers dropped too early, more that the limit does not
    // hold.
    EXPECT_EQ(sim().PendingSearchAnswers(), devicesim::Simulator::kMaxPendingSearchAnswers);
    const auto lines = LogLines();
    // At least half of the answers were dropped, yet a single line may report it; one line per
    // drop would flood the log.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("queue full") != std::string::npos; }),
              1);
}

}  // namespace
