// The device login without windows, against the in-process simulator: the
// password key, the library's error code, and what a login keeps.
#include <gtest/gtest.h>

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

}  // namespace
