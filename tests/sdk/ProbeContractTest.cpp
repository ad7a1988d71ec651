// libprobe's calls against the in-process simulator: what the program relies
// on, byte for byte where it reads bytes.

#include "BuildSettings.h"
#include "Net.h"
#include "PipeBoundCall.h"
#include "ProbeProtocol.h"
#include "SimulatorFixture.h"
#include "Wire.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace {

using devicesim::Device;

// The login helpers take this as their default argument, so a test that names no password logs in
// with the build's default one.
const std::string kPassword = buildsettings::kDefaultDevicePassword;
// Tests pick a device by its MAC and look up address and ports from it, so a row or call that
// spells out a port does so because the port matters there.
const std::string kCamera = "02:1F:57:00:00:0A";      // password key on /rmlcgi
const std::string kRuleCamera = "02:1F:57:00:00:0B";  // password rule on
const std::string kInactiveCamera = "02:1F:57:00:00:0C";
const std::string kTwoUserCamera = "02:1F:57:00:00:12";
const std::string kRecorder = "02:1F:57:00:00:20";

// Little-endian helpers for reading and writing the records in tests.
uint32_t U32(const uint8_t* p) {
    // The top byte is widened to unsigned before its shift, since as an int a value of 0x80 or
    // more would be shifted into the sign bit. Bytes 9A 1F 00 00 give 0x1F9A, which is 8090.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
    // Shifting instead of copying the integer puts the lowest byte first whatever the host's byte
    // order: 34600 is 0x8728 and becomes 28 87 00 00.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The record the program expects for a device, written from the layout table
// itself rather than from libprobe's constants.
std::vector<uint8_t> ExpectedRecord(const Device& d, const std::string& time) {
    // Starting from zeros makes the gaps part of the expectation: bytes 18 and 19, after the port,
    // belong to no field below and so must be zero in the answer too.
    std::vector<uint8_t> r(532, 0);
    // Copies at most size - 1 bytes, so the last byte of a field stays 0 and the text stays
    // terminated. A field of 16 holds 15 characters, just enough for 255.255.255.255. A longer
    // text is expected cut, not spilling into the next field.
    auto text = [&](int offset, int size, const std::string& s) {
        std::memcpy(r.data() + offset, s.data(), std::min<size_t>(s.size(), size - 1));
    };
    // Low byte first, as in the 32-bit fields: 8080 is 0x1F90 and becomes 90 1F.
    auto u16 = [&](int offset, uint16_t v) {
        r[offset] = uint8_t(v);
        r[offset + 1] = uint8_t(v >> 8);
    };
    text(0, 16, d.ip);
    u16(16, d.tcpPort);
    text(20, 16, d.subnetMask);
    text(36, 16, d.gateway);
    // The search tests read this text at offset 52 to tell which device a record belongs to.
    text(52, 40, d.mac);
    text(92, 32, d.deviceType);
    text(124, 8, d.customerCode);
    r[132] = d.capability;
    text(136, 16, d.dns1);
    text(152, 16, d.dns2);
    text(168, 128, d.model);
    text(296, 64, d.cloudId);
    text(360, 32, d.version);
    PutU32(&r[392], static_cast<uint32_t>(d.deviceClass));
    // The same time is expected here and at 460. It comes from the caller, not from the device, so
    // the comparison holds only while the search reports that fixed time.
    text(396, 32, time);
    text(428, 32, d.releaseTime);
    text(460, 32, time);
    r[492] = d.dhcpMode;
    u16(496, d.httpPort);
    PutU32(&r[500], static_cast<uint32_t>(d.onvifPort));
    PutU32(&r[504], static_cast<uint32_t>(d.activation));
    // Written as exactly 0 or 1, which lets a test count the devices with a rule by adding up this
    // byte.
    r[508] = d.passwordRule.enabled ? 1 : 0;
    r[509] = d.sdkFlag;
    // A constant, not a field of the device: the record must end with this address whichever
    // device it describes.
    text(516, 16, "127.0.0.1");
    return r;
}

// Adds to the simulator fixture the steps that most tests share. Login and LoginAt give a handle
// or 0 and leave the logout to the test; Search and GetRecord check the library's result
// themselves, so a test may go straight to the bytes. A test has to start a fleet before it uses
// Login, which looks the device up.
class Probe : public SimulatorFixture {
protected:
    int Login(const std::string& mac, int* error, const std::string& user = "admin",
              const std::string& password = kPassword, const char* key = nullptr) {
        // The device is looked up anew at each call, so the login goes to the address and port it
        // has at that moment. Tests that want an old or a wrong port use LoginAt.
        Device d = DeviceOf(mac);
        return LoginAt(d.ip, d.tcpPort, error, user, password, key);
    }

    int LoginAt(const std::string& ip, uint16_t port, int* error, const std::string& user = "admin",
                const std::string& password = kPassword, const char* key = nullptr) {
        uint8_t info[54] = {};
        *error = -99;
        // The last three arguments change together: without a key they are 1 and two nulls, with
        // one they are 0 and the key twice. The login info is dropped here; a test that wants it
        // calls ProbeLogin itself.
        return ProbeLogin(ip.c_str(), port, user.c_str(), password.c_str(), info, error, 0,
                          key ? 0 : 1, key, key);
    }

    std::vector<uint8_t> Search(int bufferRecords, int* count) {
        // The buffer starts as zeros, so a test can check that nothing was written past the last
        // record.
        std::vector<uint8_t> buffer(static_cast<size_t>(bufferRecords) * 532);
        // The library is given the size in bytes, not in records: room for 1024 records is 544768.
        // A failed search only marks the test as failed and still returns the buffer, so tests
        // look at the count as well.
        EXPECT_NE(SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()),
                                                   count, 2, 3000),
                  0);
        return buffer;
    }

    std::vector<uint8_t> GetRecord(int handle, int command, int size) {
        std::vector<uint8_t> record(size, 0);
        int length = 0;
        // The first -1 after the length is where the slow-device test puts its time limit in
        // milliseconds. The checks do not stop the test: after a failure the caller goes on with
        // zeros wherever nothing was written.
        EXPECT_EQ(ProbeGetConfig(handle, command, -1, record.data(), size, &length, -1, 0, 0), 1);
        // The length told must match exactly, which catches a record that has grown or shrunk on
        // the device side.
        EXPECT_EQ(length, size);
        return record;
    }
};

// ---- search -----------------------------------------------------------------

TEST_F(Probe, SearchOfTheDefaultFleetGivesEveryDeviceByteExact) {
    StartDefaultFleet();
    int count = 0;
    std::vector<uint8_t> buffer = Search(1024, &count);
    const auto devices = sim().Devices();
    ASSERT_EQ(count, static_cast<int>(devices.size()));

    // Records are matched by MAC, not by position, so their order does not matter. An equal count,
    // a known device for each record and no MAC twice together mean that no device is missing.
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = buffer.data() + i * 532;
        const std::string mac(reinterpret_cast<const char*>(record + 52));
        auto device = sim().FindDevice(mac);
        ASSERT_TRUE(device) << mac;
        EXPECT_TRUE(seen.insert(mac).second) << "twice: " << mac;
        const std::vector<uint8_t> expected = ExpectedRecord(*device, "2024-05-01 08:30:00");
        // Stops at the first byte that differs; its offset in the message leads straight to the
        // field in ExpectedRecord.
        for (int b = 0; b < 532; ++b)
            ASSERT_EQ(record[b], expected[b]) << mac << " differs at byte " << b;
    }
    // Nothing beyond the records written.
    for (size_t b = count * 532; b < buffer.size(); ++b) ASSERT_EQ(buffer[b], 0);
}

TEST_F(Probe, SearchShowsTheFleetsSpecialDevices) {
    StartDefaultFleet();
    int count = 0;
    std::vector<uint8_t> buffer = Search(1024, &count);
    // Each counter gets 0 or 1 from a record. The exact checks below pin devices the fleet has
    // once; the others ask only for a minimum, so the fleet may gain more of those kinds.
    int foreign = 0, noOnvifCamera = 0, noModel = 0, inactive = 0, recorders = 0, rule = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = buffer.data() + i * 532;
        // Read as signed, so that a negative class would still count as something other than a
        // camera, which is class 0.
        const int32_t deviceClass = static_cast<int32_t>(U32(r + 392));
        foreign += std::string(reinterpret_cast<const char*>(r + 124)) != "C0000";
        noOnvifCamera += deviceClass == 0 && U32(r + 500) == 0;
        noModel += r[168] == 0;
        // Only the two low bits are compared, so other bits in the word do not hide an inactive
        // device: 5 & 3 is 1 and counts, 2 & 3 is 2 and does not.
        inactive += (U32(r + 504) & 3) == 1;
        recorders += deviceClass != 0;
        rule += r[508];
    }
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(noOnvifCamera, 1);
    EXPECT_EQ(noModel, 1);
    EXPECT_GE(inactive, 2);
    EXPECT_GE(recorders, 2);
    EXPECT_GE(rule, 2);
    // At least one device must have no rule; otherwise a byte stuck at 1 would pass the check
    // above.
    EXPECT_LT(rule, count);
}

TEST_F(Probe, SearchOfElevenHundredDevicesStopsAt1024AndAtTheBuffer) {
    StartFleet(devicesim::GenerateFleet(1100));
    int count = 0;
    // There is room for all 1100 records, so the stop at 1024 is the library's own limit and not
    // the buffer's.
    std::vector<uint8_t> buffer = Search(1100, &count);
    EXPECT_EQ(count, 1024);
    std::set<std::string> macs;
    for (int i = 0; i < count; ++i)
        macs.insert(reinterpret_cast<const char*>(buffer.data() + i * 532 + 52));
    // As many different MACs as records: the limit was not reached by listing a device twice.
    EXPECT_EQ(macs.size(), 1024u);
    // The room for the remaining 76 records must be untouched.
    for (size_t b = 1024 * 532; b < buffer.size(); ++b) ASSERT_EQ(buffer[b], 0);

    // A buffer of ten records and a half gets ten.
    std::vector<uint8_t> small(10 * 532 + 266, 0xEE);
    // Reset, so that the 1024 of the search before cannot pass for a result of this one.
    count = 0;
    ASSERT_NE(SDK_SearchDevices_v1_v3_MultiEth(small.data(), static_cast<int>(small.size()), &count,
                                               1, 3000),
              0);
    EXPECT_EQ(count, 10);
    // Bytes 5320 to 5585, the half record of room, keep their fill: the library neither clears
    // them nor starts a record it cannot finish.
    for (size_t b = 10 * 532; b < small.size(); ++b) ASSERT_EQ(small[b], 0xEE);
}

TEST_F(Probe, SearchLeavesOutSilentAndRebootingDevicesAndReportsOtherMacs) {
    StartDefaultFleet(
        [](Device& d) {
            if (d.mac == "02:1F:57:00:00:0D") d.faults.silent = true;
            if (d.mac == "02:1F:57:00:00:0E") d.faults.otherMac = true;
        },
        10000);
    int error = 0;
    int handle = Login(kRecorder, &error);
    ASSERT_NE(handle, 0);
    // The recorder has to be still away when the search below runs; a recorder that was back would
    // answer and make the count eleven.
    ASSERT_EQ(ProbeReboot(handle), 1);

    int count = 0;
    std::vector<uint8_t> buffer = Search(1024, &count);
    std::multiset<std::string> macs;
    for (int i = 0; i < count; ++i)
        macs.insert(reinterpret_cast<const char*>(buffer.data() + i * 532 + 52));
    // The device that reports another MAC is among these ten, under that other MAC; only the
    // silent one and the rebooting one are left out.
    EXPECT_EQ(count, 10);
    EXPECT_FALSE(macs.count("02:1F:57:00:00:0D"));
    EXPECT_FALSE(macs.count(kRecorder));
    EXPECT_FALSE(macs.count("02:1F:57:00:00:0E"));
    EXPECT_TRUE(macs.count("02:1F:57:00:00:00"));  // the other MAC of ...:0E
    ProbeLogout(handle);
}

TEST_F(Probe, SearchWithNobodyListeningEndsWithNoRecords) {
    StartDefaultFleet();
    // The fleet is up but the search is sent past it, so the empty result comes from the silence
    // and not from a fleet without devices.
    ProbeTestSetSearchTarget("127.255.255.255", 9);  // discard port: nothing answers
    // Starts at -1, so the 0 checked below must have been written by the call.
    int count = -1;
    std::vector<uint8_t> buffer(532);
    const auto start = std::chrono::steady_clock::now();
    // Finding nobody is still a success: the call returns nonzero and the count tells the rest.
    EXPECT_NE(SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), 532, &count, 2, 600), 0);
    EXPECT_EQ(count, 0);
    // With no answer at all the search waits out the time it was given.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    // A null buffer is a failure, and that is what a return of 0 stands for.
    EXPECT_EQ(SDK_SearchDevices_v1_v3_MultiEth(nullptr, 532, &count, 2, 3000), 0);
}

// ---- login ------------------------------------------------------------------

TEST_F(Probe, LoginGivesAHandleAndTheLoginInfo) {
    StartDefaultFleet();
    const Device d = DeviceOf(kRecorder);
    uint8_t info[54];
    // Filled with a nonzero byte, so the text check on the serial also proves that the library
    // wrote the terminator.
    std::memset(info, 0xEE, sizeof info);
    int error = -99;
    int handle = ProbeLogin(d.ip.c_str(), d.tcpPort, "admin", kPassword.c_str(), info, &error, 0, 1,
                            nullptr, nullptr);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info)), d.serial);
    EXPECT_EQ(info[48], 16);  // channels
    EXPECT_EQ(info[49], 1);   // recorder
    // Both ports are stored low byte first, and the second one ends at byte 53, the last of the
    // info.
    EXPECT_EQ(info[50] | info[51] << 8, d.tcpPort);
    EXPECT_EQ(info[52] | info[53] << 8, d.httpPort);
    EXPECT_EQ(ProbeLogout(handle), 1);
}

TEST_F(Probe, LoginErrorsAreTheDocumentedCodes) {
    // Faults and limits are set before the fleet starts, one device for each code that an ordinary
    // camera would not give.
    StartDefaultFleet([](Device& d) {
        if (d.mac == "02:1F:57:00:00:0D") d.faults.silent = true;
        if (d.mac == "02:1F:57:00:00:0E") d.faults.loginError = 4;
        if (d.mac == "02:1F:57:00:00:0F") d.faults.loginError = 6;
        if (d.mac == "02:1F:57:00:00:10") d.maxSessions = 1;
        if (d.mac == "02:1F:57:00:00:11") d.lockAfterFailures = 2;
    });
    int error = 0;
    // The only session this device allows.
    int held = Login("02:1F:57:00:00:10", &error);
    // The handle is kept open through all the cases, because the "too many sessions" row gets its
    // code only while this session lives.
    ASSERT_NE(held, 0);
    // Two wrong passwords lock the user of this one.
    Login("02:1F:57:00:00:11", &error, "admin", "wrong");
    // With this second failure the limit of 2 is reached, and from then on the right password is
    // answered with code 5 instead of a handle.
    Login("02:1F:57:00:00:11", &error, "admin", "wrong");

    // One row for each way to fail. A device that is there but silent gives 3, while a port where
    // nothing listens and a name that is no address both give 9.
    struct Case {
        const char* what;
        std::string ip;
        uint16_t port;
        std::string user, password;
        int code;
    } cases[] = {
        {"wrong password", Ip(kCamera), 34567, "admin", "wrong", 1},
        {"no such user", Ip(kCamera), 34567, "nobody", kPassword, 2},
        {"silent device", Ip("02:1F:57:00:00:0D"), 34567, "admin", kPassword, 3},
        {"repeat (fault)", Ip("02:1F:57:00:00:0E"), 34599, "admin", kPassword, 4},
        {"user locked", Ip("02:1F:57:00:00:11"), 34567, "admin", kPassword, 5},
        {"blacklist (fault)", Ip("02:1F:57:00:00:0F"), 34567, "admin", kPassword, 6},
        {"too many sessions", Ip("02:1F:57:00:00:10"), 34567, "admin", kPassword, 7},
        {"nothing listens", Ip(kCamera), 34568, "admin", kPassword, 9},
        {"not an address", "camera.local", 34567, "admin", kPassword, 9},
        {"not activated", Ip(kInactiveCamera), 34567, "admin", "", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, so that the code of the row before cannot pass for this one's.
        int code = -99;
        EXPECT_EQ(LoginAt(c.ip, c.port, &code, c.user, c.password), 0);
        EXPECT_EQ(code, c.code);
        // Reading the code also clears it, which is why the same call right after must give 0.
        EXPECT_EQ(ProbeLoginFailed(), c.code);
        EXPECT_EQ(ProbeLoginFailed(), 0);  // told once
    }
    ProbeLogout(held);
}

TEST_F(Probe, PasswordKeyLoginsNeedTheDevicesKey) {
    StartDefaultFleet();
    int error = 0;
    int keyed = Login(kCamera, &error, "admin", kPassword, "q7Lm2Xv9Rt4b");
    EXPECT_NE(keyed, 0);
    // A wrong key gives the same code as a wrong password, so the caller cannot tell the two apart
    // from the error alone.
    EXPECT_EQ(Login(kCamera, &error, "admin", kPassword, "not-the-key"), 0);
    EXPECT_EQ(error, 1);
    // A device without a key cannot check a keyed proof.
    EXPECT_EQ(Login(kRuleCamera, &error, "admin", kPassword, "q7Lm2Xv9Rt4b"), 0);
    EXPECT_EQ(error, 1);
    // Without a key the login is made as by older clients.
    int unkeyed = Login(kCamera, &error);
    EXPECT_NE(unkeyed, 0);
    ProbeLogout(keyed);
    ProbeLogout(unkeyed);
}

TEST_F(Probe, LogoutAcceptsZeroAndReleasedHandles) {
    StartDefaultFleet();
    // Zero is what a failed login returns, so a caller may log out without checking first; the 0
    // returned says that nothing was released.
    EXPECT_EQ(ProbeLogout(0), 0);
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(ProbeLogout(handle), 1);
    // The second logout finds no session and says so with 0. The calls below treat the released
    // handle in the same way.
    EXPECT_EQ(ProbeLogout(handle), 0);
    int length = 0;
    uint8_t record[772];
    EXPECT_EQ(ProbeGetConfig(handle, 81, -1, record, 772, &length, -1, 0, 0), 0);
    EXPECT_EQ(ProbeReboot(handle), 0);
    // The reboot on the released handle must not have reached the device either.
    EXPECT_FALSE(sim().IsAway(kCamera));
}

// ---- configuration records ------------------------------------------------

TEST_F(Probe, RecordsRoundTripWithTheDevicesOwnBytesEchoed) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);

    // Each row changes one port inside a whole record. Record 81 has 772 bytes, with the HTTP port
    // at 68 and the TCP port at 72; record 155 has 260 bytes, with the RTSP port in its first two.
    struct Case {
        int command, size, fieldOffset, fieldSize;
        uint32_t newValue;
    } cases[] = {{81, 772, 68, 4, 8090}, {81, 772, 72, 4, 34600}, {155, 260, 0, 2, 8554}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Starting from what the device holds keeps all other bytes as they are. The second row on
        // record 81 thus carries the HTTP port written by the first, and both are in place at the
        // end.
        std::vector<uint8_t> record = GetRecord(handle, c.command, c.size);
        std::vector<uint8_t> written = record;
        // Writes only the bytes of the field, lowest first: for the RTSP port 8554, which is
        // 0x216A, that is 6A 21, and byte 2 is left as read.
        for (int i = 0; i < c.fieldSize; ++i)
            written[c.fieldOffset + i] = uint8_t(c.newValue >> (8 * i));
        // A byte far from the field: the device keeps what it is given.
        written[c.size - 1] ^= 0x5A;
        ASSERT_EQ(ProbeSetConfig(handle, c.command, -1, written.data(), c.size, -1), 1);
        // Compares the whole record, so a device or library that rebuilt it from the known fields
        // would fail on the changed last byte.
        EXPECT_EQ(GetRecord(handle, c.command, c.size), written);
    }

    // The live ports change only with the next boot.
    Device d = DeviceOf(kCamera);
    EXPECT_EQ(d.httpPort, 8080);
    EXPECT_EQ(d.nextHttpPort, 8090);
    EXPECT_EQ(d.nextTcpPort, 34600);
    EXPECT_EQ(d.nextRtspPort, 8554);
    ProbeLogout(handle);
}

TEST_F(Probe, ModelRecordWritesAndReadsBack) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> record(324, 0);
    PutU32(record.data(), 1);
    // Copies the ten letters without a terminator; the zeros the record was filled with end the
    // text.
    std::memcpy(record.data() + 4, "FW-IPC-NEW", 10);
    ASSERT_EQ(ProbeSetConfig(handle, 191, -1, record.data(), 324, -1), 1);
    std::vector<uint8_t> back = GetRecord(handle, 191, 324);
    EXPECT_EQ(U32(back.data()) & 1, 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(back.data() + 4), "FW-IPC-NEW");
    EXPECT_EQ(back, record);
    // Unlike the ports, the model changes at once, without a reboot.
    EXPECT_EQ(DeviceOf(kCamera).model, "FW-IPC-NEW");

    // The device takes no model with the valid bit clear.
    PutU32(record.data(), 0);
    EXPECT_EQ(ProbeSetConfig(handle, 191, -1, record.data(), 324, -1), 0);
    ProbeLogout(handle);
}

TEST_F(Probe, RecordFailuresAreReported) {
    StartDefaultFleet([](Device& d) {
        if (d.mac == kCamera) d.faults.refuseRecords = {155};
        if (d.mac == kRuleCamera) d.faults.otherValues = true;
    });
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    uint8_t record[772] = {};
    int length = -1;
    // Refused record, unknown record, short buffer (the size is still told), wrong size.
    EXPECT_EQ(ProbeGetConfig(handle, 155, -1, record, 260, &length, -1, 0, 0), 0);
    // The fault refuses the record in both directions, so writing fails as reading does.
    EXPECT_EQ(ProbeSetConfig(handle, 155, -1, record, 260, -1), 0);
    EXPECT_EQ(ProbeGetConfig(handle, 999, -1, record, 772, &length, -1, 0, 0), 0);
    EXPECT_EQ(ProbeGetConfig(handle, 81, -1, record, 771, &length, -1, 0, 0), 0);
    EXPECT_EQ(length, 772);
    EXPECT_EQ(ProbeSetConfig(handle, 81, -1, record, 771, -1), 0);
    // Ports the device cannot take.
    ASSERT_EQ(ProbeGetConfig(handle, 81, -1, record, 772, &length, -1, 0, 0), 1);
    // The rest of the record is what the device itself just gave, so the port of 0 is the only
    // reason left for a refusal.
    PutU32(record + 68, 0);
    EXPECT_EQ(ProbeSetConfig(handle, 81, -1, record, 772, -1), 0);
    ProbeLogout(handle);

    // A device that keeps its old values accepts the write and reads back the old model.
    handle = Login(kRuleCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> model(324, 0);
    PutU32(model.data(), 1);
    std::memcpy(model.data() + 4, "OTHER", 5);
    EXPECT_EQ(ProbeSetConfig(handle, 191, -1, model.data(), 324, -1), 1);
    // A write that returns 1 does not prove that the value was kept; only this read shows that the
    // device went on with its old model.
    std::vector<uint8_t> back = GetRecord(handle, 191, 324);
    EXPECT_STREQ(reinterpret_cast<char*>(back.data() + 4), "FW-IPC-D4M-36");
    ProbeLogout(handle);
}

TEST_F(Probe, InfoItem50IsTheVersionWithItsBuild) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    char text[64] = {};
    int length = 0;
    ASSERT_EQ(ProbeGetInfoText(handle, 50, text, sizeof text, &length, 1000), 1);
    EXPECT_STREQ(text, "V5.3.1.2 Build:20240318");
    // The length does not count the terminator: 8 characters of version, a space, "Build:" with 6
    // and a date of 8 make 23.
    EXPECT_EQ(length, 23);
    char small[6];
    ASSERT_EQ(ProbeGetInfoText(handle, 50, small, sizeof small, &length, 1000), 1);
    // Six bytes of room take five characters and the terminator. The cut text still counts as a
    // success.
    EXPECT_STREQ(small, "V5.3.");
    EXPECT_EQ(ProbeGetInfoText(handle, 51, text, sizeof text, &length, 1000), 0);
    ProbeLogout(handle);
}

// A peer on 127.0.0.1 that takes any login and then answers every request
// with success and nothing else: the calls must cope with an empty answer.
class EmptyAnsweringPeer {
public:
    // If any step fails, the port stays 0 and no thread is started; the test checks port() before
    // it uses the peer.
    EmptyAnsweringPeer() {
        listener_.reset(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port in the address is 0, so the system picks a free one at bind, and getsockname
        // then writes it back into the address.
        if (bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_.get(), 1) != 0 ||
            getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EmptyAnsweringPeer() {
        // Serve looks at this flag between reads of at most 100 ms, so the join is short once a
        // client has connected. Before that, Serve waits for a connection until its own deadline.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    void Serve() {
        // One limit of 20 s for the connection and all writes, so a test whose client never comes
        // still ends.
        const wire::Deadline end = wire::DeadlineIn(20000);
        if (!wire::WaitReadable(listener_.get(), end)) return;
        wire::Fd peer(accept(listener_.get(), nullptr, nullptr));
        wire::Frame frame;
        // The peer speaks first: the greeting goes out before it reads any request.
        frame.command = wire::Command::Hello;
        frame.payload = wire::Encode(wire::Hello{});
        if (wire::WriteFrame(peer.get(), frame, end) != wire::IoResult::Ok) return;
        bool loggedIn = false;
        while (!stop_) {
            wire::Frame request;
            // The short limit is there for the loop, not for the client: a timeout only leads back
            // to the check of the stop flag.
            const wire::IoResult io = wire::ReadFrame(peer.get(), request, wire::DeadlineIn(100));
            if (io == wire::IoResult::Timeout) continue;
            if (io != wire::IoResult::Ok) return;
            wire::Frame reply;
            // The command and tag of the request are sent back, so the reply names the request it
            // answers.
            reply.command = request.command;
            reply.tag = request.tag;
            // Only the first reply has a body, a login reply with its default values. Whatever is
            // asked after it gets a frame without payload.
            if (!loggedIn) reply.payload = wire::Encode(wire::LoginReply{});
            loggedIn = true;
            if (wire::WriteFrame(peer.get(), reply, end) != wire::IoResult::Ok) return;
        }
    }

    wire::Fd listener_;
    uint16_t port_ = 0;
    // Atomic, because the destructor sets it on the test's thread while Serve reads it on its own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(Probe, EmptyAnswersLeaveTheCallersBuffersAlone) {
    EmptyAnsweringPeer peer;
    ASSERT_NE(peer.port(), 0);
    int error = 0;
    // No fleet is started here, so the login goes by address and port; there is no device to look
    // up.
    const int handle = LoginAt("127.0.0.1", peer.port(), &error);
    ASSERT_NE(handle, 0) << error;

    // Filled with a value other than zero, so that clearing the buffer would be noticed as well as
    // writing to it.
    std::vector<uint8_t> record(772, 0xAB);
    int length = -1;
    // An empty answer is a success with length 0, so a caller that needs the record has to check
    // the length too.
    EXPECT_EQ(ProbeGetConfig(handle, 81, -1, record.data(), 772, &length, -1, 0, 0), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(record, std::vector<uint8_t>(772, 0xAB));

    char text[64];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ProbeGetInfoText(handle, 50, text, sizeof text, &length, 1000), 1);
    // Here the buffer does change: an empty text still gets its terminator, so the caller never
    // reads the old fill as an answer.
    EXPECT_STREQ(text, "");

    std::vector<uint8_t> users(PROBE_USER_TABLE_SIZE, 0);
    EXPECT_EQ(ProbeGetUsers(handle, users.data(), 1000), 1);
    EXPECT_EQ(users, std::vector<uint8_t>(PROBE_USER_TABLE_SIZE, 0));
    ProbeLogout(handle);
}

// ---- users ------------------------------------------------------------------

TEST_F(Probe, UserTableHoldsNamesAtTheirOffsetsAndNoPasswords) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kTwoUserCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> table(783856, 0);
    ASSERT_EQ(ProbeGetUsers(handle, table.data(), 30000), 1);
    // The entries begin at 114796 and are 3344 bytes each. Within an entry the name is at 8 and
    // the password at 104.
    const uint8_t* first = table.data() + 114796;
    EXPECT_STREQ(reinterpret_cast<const char*>(first + 8), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(first + 3344 + 8), "operator");
    // An entry whose name is empty is unused; this is the third, after the two users.
    EXPECT_EQ(first[2 * 3344 + 8], 0);  // unused entry
    for (int e = 0; e < 2; ++e)
        for (int b = 0; b < 96; ++b) ASSERT_EQ(first[e * 3344 + 104 + b], 0);
    // Nothing outside the entries.
    for (size_t b = 0; b < 114796; ++b) ASSERT_EQ(table[b], 0);
    // The room for 50 entries ends at 114796 + 167200 = 281996, and the rest of the table must
    // stay zero.
    for (size_t b = 114796 + 50 * 3344; b < table.size(); ++b) ASSERT_EQ(table[b], 0);
    ProbeLogout(handle);
}

TEST_F(Probe, TheFiftiethUserIsInTheLastEntry) {
    StartDefaultFleet([](Device& d) {
        if (d.mac != kCamera) return;
        // Adds 49 users behind the one the camera starts with, which makes 50, so user49 lands in
        // the entry with index 49.
        for (int i = 1; i < 50; ++i) {
            devicesim::DeviceUser user{"user" + std::to_string(i), "pw", 1, {}, 0, {}};
            d.users.push_back(user);
        }
        devicesim::CompleteDevice(d);
    });
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> table(783856, 0);
    ASSERT_EQ(ProbeGetUsers(handle, table.data(), 30000), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(table.data() + 114796 + 49 * 3344 + 8), "user49");
    ProbeLogout(handle);
}

TEST_F(Probe, PasswordChangeIsWhatTheNextLoginNeeds) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> table(783856, 0);
    ASSERT_EQ(ProbeGetUsers(handle, table.data(), 30000), 1);
    const uint8_t* entry = table.data() + 114796;
    // Both entries start as copies of the one the device gave, so name and other fields agree;
    // only the passwords, which the device never tells, are filled in.
    std::vector<uint8_t> oldEntry(entry, entry + 3344), newEntry(entry, entry + 3344);
    std::strcpy(reinterpret_cast<char*>(oldEntry.data() + 104), "wrong-old");
    std::strcpy(reinterpret_cast<char*>(newEntry.data() + 104), "N3w-pass");
    // The old password is checked as well: a logged-in session alone is not enough to change it.
    EXPECT_EQ(ProbeModifyUser(handle, 6, newEntry.data(), oldEntry.data(), 1000), 0);

    std::strcpy(reinterpret_cast<char*>(oldEntry.data() + 104), kPassword.c_str());
    // The same two entries are refused with 5 and accepted with 6 in the next call, so it is the
    // second argument that makes the difference.
    EXPECT_EQ(ProbeModifyUser(handle, 5, newEntry.data(), oldEntry.data(), 1000), 0);
    ASSERT_EQ(ProbeModifyUser(handle, 6, newEntry.data(), oldEntry.data(), 1000), 1);

    // The old password must fail now, with the code for a wrong password, before the new one is
    // tried.
    EXPECT_EQ(Login(kCamera, &error), 0);
    EXPECT_EQ(error, 1);
    int again = Login(kCamera, &error, "admin", "N3w-pass");
    EXPECT_NE(again, 0);
    // The session that made the change goes on.
    EXPECT_EQ(ProbeGetUsers(handle, table.data(), 30000), 1);
    ProbeLogout(again);
    ProbeLogout(handle);
}

TEST_F(Probe, PasswordRuleOfTheDeviceRefusesAWeakPassword) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kRuleCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> table(783856, 0);
    ASSERT_EQ(ProbeGetUsers(handle, table.data(), 30000), 1);
    const uint8_t* entry = table.data() + 114796;
    std::vector<uint8_t> oldEntry(entry, entry + 3344), newEntry(entry, entry + 3344);
    std::strcpy(reinterpret_cast<char*>(oldEntry.data() + 104), kPassword.c_str());
    std::strcpy(reinterpret_cast<char*>(newEntry.data() + 104), "abcdefgh");
    // The old password is right in both calls, so only the new one decides. Both have 8
    // characters; "Abcdefg1" differs by a capital and a digit.
    EXPECT_EQ(ProbeModifyUser(handle, 6, newEntry.data(), oldEntry.data(), 1000), 0);
    std::strcpy(reinterpret_cast<char*>(newEntry.data() + 104), "Abcdefg1");
    EXPECT_EQ(ProbeModifyUser(handle, 6, newEntry.data(), oldEntry.data(), 1000), 1);
    ProbeLogout(handle);
}

// ---- reboot, defaults, export and import -------------------------------------

TEST_F(Probe, RebootDropsTheSessionAndBringsTheNewPortsBack) {
    StartDefaultFleet();
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> ports = GetRecord(handle, 81, 772);
    PutU32(&ports[68], 8090);
    PutU32(&ports[72], 34600);
    // The ports are stored for the next boot, so this session and the reboot call below still use
    // the old connection.
    ASSERT_EQ(ProbeSetConfig(handle, 81, -1, ports.data(), 772, -1), 1);
    ASSERT_EQ(ProbeReboot(handle), 1);

    int length = 0;
    EXPECT_EQ(ProbeGetConfig(handle, 81, -1, ports.data(), 772, &length, -1, 0, 0), 0);
    EXPECT_EQ(Login(kCamera, &error), 0);
    // While the device is away nothing listens on its port, hence 9 and not the 3 of a device that
    // is silent.
    EXPECT_EQ(error, 9);
    ASSERT_TRUE(sim().WaitUntilBack(kCamera, 5000));

    const std::string ip = Ip(kCamera);
    // The old port must be closed after the boot, not merely joined by the new one.
    EXPECT_EQ(LoginAt(ip, 34567, &error), 0);
    EXPECT_EQ(error, 9);
    int again = LoginAt(ip, 34600, &error);
    EXPECT_NE(again, 0);
    EXPECT_EQ(DeviceOf(kCamera).httpPort, 8090);
    EXPECT_EQ(ProbeLogout(handle), 1);  // the dead handle is still released
    ProbeLogout(again);
}

TEST_F(Probe, RefusedRebootKeepsTheSession) {
    StartDefaultFleet([](Device& d) { d.faults.refuseCommands = {"reboot"}; });
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(ProbeReboot(handle), 0);
    EXPECT_FALSE(sim().IsAway(kCamera));
    // The checks inside GetRecord are the point here: they pass only if the session still answers.
    GetRecord(handle, 81, 772);
    ProbeLogout(handle);
}

TEST_F(Probe, RestoreDefaultsKeepsOrResetsTheNetworkAsAsked) {
    StartDefaultFleet();
    // The name is changed first, so that the reset has something to undo.
    ASSERT_TRUE(sim().UpdateDevice(kCamera, [](Device& d) { d.settings["DeviceName"] = "Gate"; }));
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    // The call gives 1 when the device has taken the command; the device is still away then, so
    // the settings are checked only after the wait.
    EXPECT_EQ(ProbeRestoreDefaults(handle, 0x80000000u, 5000), 1);
    EXPECT_TRUE(sim().IsAway(kCamera));
    ASSERT_TRUE(sim().WaitUntilBack(kCamera, 5000));
    EXPECT_EQ(DeviceOf(kCamera).settings.at("DeviceName"), "IPC-000A");
    ProbeLogout(handle);
}

TEST_F(Probe, ExportThenImportCarriesTheSettingsAndGarbageIsRefused) {
    StartDefaultFleet();
    // mkdtemp writes the final name over the X's, so this has to be an array that can be changed
    // and not a pointer to a literal.
    char path[] = "/tmp/fw-export-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    const std::string file = std::string(path) + "/camera.coi";

    // Changed before the export, so the file carries a value that the second camera does not have
    // by itself.
    ASSERT_TRUE(sim().UpdateDevice(kCamera, [](Device& d) { d.settings["DeviceName"] = "Gate"; }));
    int error = 0;
    int handle = Login(kCamera, &error);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(ProbeExportConfig(handle, 0, file.c_str(), 0, 0), 1);
    ProbeLogout(handle);

    // Another camera takes it, and reboots when asked to.
    handle = Login(kRuleCamera, &error);
    ASSERT_NE(handle, 0);
    EXPECT_NE(ProbeImportConfig(handle, file.c_str(), 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(DeviceOf(kRuleCamera).settings.at("DeviceName"), "Gate");
    EXPECT_TRUE(sim().IsAway(kRuleCamera));
    ProbeLogout(handle);

    // A recorder does not; nor does anyone take a changed, cut or foreign file.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Returns the name, so the files can be made inside the list below. The stream closes as the
    // function ends, which puts the content on disk before any import reads it.
    auto write = [&](const std::string& name, const std::vector<char>& content) {
        std::ofstream out(name, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return name;
    };
    std::vector<char> flipped = bytes;
    // One flipped bit leaves the size as it was, so only a check of the content can tell this file
    // from the good one.
    flipped[flipped.size() / 2] ^= 1;
    const std::vector<std::string> refused = {
        write(std::string(path) + "/flipped.coi", flipped),
        write(std::string(path) + "/cut.coi", std::vector<char>(bytes.begin(), bytes.end() - 1)),
        write(std::string(path) + "/garbage.coi", std::vector<char>(400, 'x')),
        write(std::string(path) + "/empty.coi", {}),
        std::string(path) + "/missing.coi",
    };
    handle = Login(kRecorder, &error);
    ASSERT_NE(handle, 0);
    // Kept for comparison: a refused import must change no setting, not even those it could have
    // read before it found the error.
    const auto before = DeviceOf(kRecorder).settings;
    EXPECT_EQ(ProbeImportConfig(handle, file.c_str(), 0, 0, 0, 0, 1), 0);
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProbeImportConfig(handle, name.c_str(), 0, 0, 0, 0, 1), 0);
    }
    EXPECT_EQ(DeviceOf(kRecorder).settings, before);
    EXPECT_FALSE(sim().IsAway(kRecorder));
    ProbeLogout(handle);

    // All files must go before rmdir, which removes only an empty folder. The missing file is not
    // listed because it was never made.
    for (const char* name : {"camera.coi", "flipped.coi", "cut.coi", "garbage.coi", "empty.coi"})
        std::remove((std::string(path) + "/" + name).c_str());
    rmdir(path);
}

// Anything but a regular file is refused at once: a FIFO would otherwise hold
// the caller until some writer came, whatever checked the path before.
TEST_F(Probe, ImportOfAPipeOrAFolderIsRefusedAtOnce) {
    StartDefaultFleet();
    char path[] = "/tmp/fw-import-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    const std::string pipe = std::string(path) + "/camera.coi";
    // Nobody opens the pipe for writing, so a plain open for reading would wait for ever.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int error = 0;
    const int handle = Login(kRuleCamera, &error);
    ASSERT_NE(handle, 0);
    const auto before = DeviceOf(kRuleCamera).settings;
    for (const std::string& name : {pipe, std::string(path)}) {
        SCOPED_TRACE(name);
        // The lambda may hold references to the locals because the helper joins its thread before
        // it returns.
        EXPECT_EQ(fwtest::WithinFiveSeconds(
                      name, [&] { return ProbeImportConfig(handle, name.c_str(), 0, 0, 0, 0, 1); }),
                  0);
    }
    EXPECT_EQ(DeviceOf(kRuleCamera).settings, before);
    EXPECT_FALSE(sim().IsAway(kRuleCamera));
    ProbeLogout(handle);
    std::remove(pipe.c_str());
    rmdir(path);
}

// ---- faults and threads ----------------------------------------------------

TEST_F(Probe, SlowDevicesAnswerLateAndDroppingDevicesEndTheSession) {
    StartDefaultFleet([](Device& d) {
        // The 300 ms lie above the first limit of 100 ms below and well under the second of 2000
        // ms, so the second failure cannot come from slowness: the timeout has ended the session.
        if (d.mac == kCamera) d.faults.slowMs = 300;
        if (d.mac == kRecorder) d.faults.dropAfterRequests = 2;
    });
    int error = 0;
    int slow = Login(kCamera, &error);
    ASSERT_NE(slow, 0);
    uint8_t record[772];
    int length = 0;
    EXPECT_EQ(ProbeGetConfig(slow, 81, -1, record, 772, &length, 100, 0, 0), 0);   // too late
    EXPECT_EQ(ProbeGetConfig(slow, 81, -1, record, 772, &length, 2000, 0, 0), 0);  // ended
    ProbeLogout(slow);

    int dropping = Login(kRecorder, &error);
    ASSERT_NE(dropping, 0);
    EXPECT_EQ(ProbeGetConfig(dropping, 81, -1, record, 772, &length, -1, 0, 0), 1);
    // The connection is gone by the second read after the login. The third shows that the session
    // is not set up again behind the caller's back.
    EXPECT_EQ(ProbeGetConfig(dropping, 81, -1, record, 772, &length, -1, 0, 0), 0);
    EXPECT_EQ(ProbeGetConfig(dropping, 81, -1, record, 772, &length, -1, 0, 0), 0);
    ProbeLogout(dropping);
}

TEST_F(Probe, CallsFromManyThreadsAtOnce) {
    StartDefaultFleet();
    int error = 0;
    int shared = Login(kRecorder, &error);
    ASSERT_NE(shared, 0);
    // The threads only count their failures; the check is made once, on the test's own thread,
    // after all have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const std::vector<std::string> macs = {kCamera, kRuleCamera, kTwoUserCamera, kRecorder};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                uint8_t record[772];
                int length = 0;
                // All eight threads use this one handle at the same time, so replies that got
                // mixed up between callers would show here as failures.
                if (ProbeGetConfig(shared, 81, -1, record, 772, &length, -1, 0, 0) != 1) ++failures;
                int own = 0;
                // With four devices and eight threads, two threads log in to each device at a
                // time; the recorder serves the shared session on top of that.
                int handle = Login(macs[t % macs.size()], &own);
                // A failed login is counted without using its handle, and the logout below accepts
                // the 0.
                if (!handle || ProbeGetConfig(handle, 155, -1, record, 260, &length, -1, 0, 0) != 1)
                    ++failures;
                ProbeLogout(handle);
            }
        });
    }
    // All threads must be done before the shared session is logged out, or their last reads would
    // fail on a released handle.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    ProbeLogout(shared);
}

}  // namespace
