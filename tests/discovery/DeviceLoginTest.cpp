// The device login without windows, against the in-process simulator: the
// password key, the library's error code, and what a login keeps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "DeviceLogin.h"
#include "DeviceRecord.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

namespace {

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const char* const kKeyed = "02:1F:57:00:00:0A";    // gives a password key
const char* const kKeyless = "02:1F:57:00:00:0B";  // gives none

class DeviceLoginTest : public SimulatorFixture {
protected:
    void SetUp() override { StartDefaultFleet(); }

    // The record a search would give (the fields a login reads).
    DeviceRecord Record(const std::string& mac) {
        const devicesim::Device d = DeviceOf(mac);
        DeviceRecord r;
        r.mac = d.mac;
        r.ip = d.ip;
        r.tcpPort = d.tcpPort;
        r.httpPort = d.httpPort;
        return r;
    }
};

TEST_F(DeviceLoginTest, TheRightPasswordLogsInWithOrWithoutTheDevicesKey) {
    // With useKey the keyed device is logged in with its key and the keyless
    // one without; without useKey both are logged in as by older clients.
    struct Case {
        const char* mac;
        bool useKey;
    } cases[] = {{kKeyed, true}, {kKeyless, true}, {kKeyed, false}, {kKeyless, false}};
    for (const Case& c : cases) {
        DeviceRecord record = Record(c.mac);
        int error = -99;
        EXPECT_EQ(DeviceLogin::LogIn(&record, "admin", kPassword, c.useKey, &error), 1)
            << c.mac << " key " << c.useKey << " error " << error;
        EXPECT_EQ(error, 0);
        EXPECT_NE(record.loginHandle, 0);
        EXPECT_EQ(record.loggedIn, 1);
        EXPECT_EQ(record.userName, "admin");
        EXPECT_EQ(record.password, kPassword);
        EXPECT_EQ(ProbeLogout(record.loginHandle), 1);  // a live session
    }
}

TEST_F(DeviceLoginTest, AWrongPasswordGivesTheLibrarysCodeAndKeepsNothing) {
    for (const char* mac : {kKeyed, kKeyless}) {
        DeviceRecord record = Record(mac);
        record.userName = "before";
        int error = 0;
        EXPECT_EQ(DeviceLogin::LogIn(&record, "admin", "wrong", true, &error), -1) << mac;
        EXPECT_EQ(error, PROBE_ERR_PASSWORD) << mac;
        EXPECT_EQ(record.loginHandle, 0);
        EXPECT_EQ(record.loggedIn, 0);
        EXPECT_EQ(record.userName, "before");
    }
}

// User names with a line break and kilobytes behind it, through a login that
// asks the device's web server for its key with the debug log on: every line
// of the debug log and of the device stays one line of bounded length, with
// the name escaped and cut. The 10 kB name is too long for a login frame, so
// only the debug log meets it; the 2 kB one reaches the device.
TEST_F(DeviceLoginTest, AHostileUserNameCannotBreakOrFloodALogLine) {
    char logPath[] = "/tmp/fw-kxlog-XXXXXX";
    const int fd = ::mkstemp(logPath);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv("FW_KXLOG_FILE", logPath, 1);
    const std::string forged = "admin\nforged line\x1b[2J";
    const std::string users[] = {forged + std::string(10 * 1024, 'u'),
                                 forged + std::string(2 * 1024, 'u')};
    for (const std::string& user : users) {
        DeviceRecord record = Record(kKeyed);
        int error = 0;
        EXPECT_EQ(DeviceLogin::LogIn(&record, user, kPassword, true, &error), -1);
    }
    ::unsetenv("FW_KXLOG_FILE");

    std::vector<std::string> kxLines;
    {
        std::ifstream file(logPath);
        for (std::string line; std::getline(file, line);) kxLines.push_back(line);
    }
    ::unlink(logPath);
    // True when some line shows the user name escaped and cut.
    auto check = [](const std::vector<std::string>& lines, const std::string& user) {
        const std::string escaped = "admin\\x0aforged line\\x1b[2J";
        const std::string cut = "...(" + std::to_string(user.size()) + " bytes)";
        bool sawName = false;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line.substr(0, 200));
            EXPECT_LT(line.size(), 400u);
            EXPECT_NE(line.rfind("forged", 0), 0u);
            for (const char c : line)
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
            sawName |=
                line.find(escaped) != std::string::npos && line.find(cut) != std::string::npos;
        }
        return sawName;
    };
    EXPECT_TRUE(check(kxLines, users[0]));
    EXPECT_TRUE(check(kxLines, users[1]));
    EXPECT_FALSE(check(LogLines(), users[0]));
    EXPECT_TRUE(check(LogLines(), users[1]));
}

}  // namespace
