// The web-CGI probe and the password-key fetch against simulated devices.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "BuildSettings.h"
#include "KXNetCGITesting.h"
#include "Fleet.h"
#include "Simulator.h"
#include "Tool.h"

namespace {

constexpr const char* kKeyed = "02:1F:57:00:00:0A";    // gives a key at /rmlcgi
constexpr const char* kKeyless = "02:1F:57:00:00:0B";  // gives none
constexpr int kHttpsPort = 443;                        // nothing listens there on loopback

// Gives each test its own running simulator, so a password, key path or fault set through
// UpdateDevice ends with that test.
class ToolCgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        devicesim::SimulatorOptions options;
        options.searchPort = 0;
        options.pickFreeAddressBlock = true;
        simulator = std::make_unique<devicesim::Simulator>(devicesim::DefaultFleet(), options);
        // A failed start returns from SetUp here and gtest skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(simulator->Start());
        // The variable holds for the whole process, so TearDown removes it again. Log() reads this
        // same path.
        setenv("FW_KXLOG_FILE", log.filePath("kx.log").toUtf8().constData(), 1);
    }
    void TearDown() override {
        unsetenv("FW_KXLOG_FILE");
        simulator->Stop();
    }

    // Returns a copy: a later UpdateDevice does not show in it, which is why the tests call Dev
    // again after a change. The address has to belong to the fleet, as the lookup result is
    // dereferenced at once.
    devicesim::Device Dev(const char* mac) { return *simulator->FindDevice(mac); }
    void SetAdminPassword(const char* mac, const std::string& password) {
        simulator->UpdateDevice(mac, [&](devicesim::Device& d) { devicesim::FindUser(d, "admin")->password = password; });
    }
    // The two Tool calls take the ports in different places: here https comes second and http
    // last, while ProbeCgiHttp ends with http and then https.
    std::string Key(const devicesim::Device& d, const std::string& password) {
        return Tool::GetCgiPasswordKey(d.ip, kHttpsPort, "admin", password, d.httpPort);
    }
    bool Http(const devicesim::Device& d, const std::string& password) {
        return Tool::ProbeCgiHttp(d.ip, "admin", password, d.httpPort, kHttpsPort);
    }
    QByteArray Log() {
        QFile file(log.filePath("kx.log"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir log;
    std::unique_ptr<devicesim::Simulator> simulator;
    const std::string password = buildsettings::kDefaultDevicePassword;
};

TEST_F(ToolCgiTest, KeyOfADeviceThatGivesOneAndNoneOfOneThatDoesNot) {
    EXPECT_EQ(Key(Dev(kKeyed), password), Dev(kKeyed).passwordKey);
    EXPECT_TRUE(Http(Dev(kKeyed), password));
    // An empty string means no key. The probe still reports http for the same device, so the two
    // answers are independent.
    EXPECT_EQ(Key(Dev(kKeyless), password), "");
    EXPECT_TRUE(Http(Dev(kKeyless), password));
}

TEST_F(ToolCgiTest, RefusedCredentialsEndTheProbeButNotTheKeySearch) {
    // 401 at the first address: the probe stops there (http); no address gives a key.
    EXPECT_TRUE(Http(Dev(kKeyed), "wrong"));
    EXPECT_EQ(Key(Dev(kKeyed), "wrong"), "");
}

TEST_F(ToolCgiTest, KeyOnTheLongPathIsFoundAfterTheShortOnesAreNotServed) {
    simulator->UpdateDevice(kKeyed, [](devicesim::Device& d) { d.keyPath = "/rmlcgi/passwordencryption"; });
    EXPECT_EQ(Key(Dev(kKeyed), password), Dev(kKeyed).passwordKey);
    // This local hides the fixture's directory of the same name; Log() still reads through the
    // member.
    const QByteArray log = Log();
    // The short path answers without a key, https is not served, the long path has it.
    EXPECT_TRUE(log.contains("KXCGIConfigGetKey(400):https://admin@")) << log.constData();
    EXPECT_TRUE(log.contains("/rmlcgi/passwordencryption")) << log.constData();
    EXPECT_TRUE(Http(Dev(kKeyed), password));  // step 3 answers: http
}

TEST_F(ToolCgiTest, SilentDeviceGivesHttpAndNoKey) {
    KXCGITestSetTimeout(300);  // every attempt runs into the client's time-out
    simulator->UpdateDevice(kKeyed, [](devicesim::Device& d) { d.faults.silent = true; });
    EXPECT_TRUE(Http(Dev(kKeyed), password));
    EXPECT_EQ(Key(Dev(kKeyed), password), "");
    // TearDown does not touch the time-out, so it is reset here. The checks above are EXPECTs, so
    // this line is reached even when one of them fails.
    KXCGITestSetTimeout(0);
}

TEST_F(ToolCgiTest, PasswordsWithAddressCharactersWorkAndNeverReachTheLog) {
    // Each password holds characters that have a meaning in an address. If %41 were decoded on the
    // way it would arrive as A, and the device would refuse the login.
    for (const std::string secret : {"a@b", "x:y/z#1%41", "@lead", "trail@", "p@@q"}) {
        SetAdminPassword(kKeyed, secret);
        EXPECT_EQ(Key(Dev(kKeyed), secret), Dev(kKeyed).passwordKey) << secret;
        const QByteArray log = Log();
        EXPECT_FALSE(log.contains(QByteArray::fromStdString(secret))) << secret;
        for (const char* part : {"b@", "@b", "y/z", "#1%", "lead", "trail", "q@"}) {
            // Only pieces of the current password are looked for, so that a partial leak counts
            // too: @b for a@b, y/z and #1% for x:y/z#1%41.
            if (secret.find(part) != std::string::npos) {
                EXPECT_FALSE(log.contains(part)) << part;
            }
        }
    }
}

TEST_F(ToolCgiTest, EmptyPasswordUsesTheAddressWithoutOne) {
    // The device needs the empty password as well, or it would refuse the login and Key would
    // return an empty string.
    SetAdminPassword(kKeyed, "");
    EXPECT_EQ(Key(Dev(kKeyed), ""), Dev(kKeyed).passwordKey);
    EXPECT_TRUE(Log().contains("http://admin@"));
}

}  // namespace
