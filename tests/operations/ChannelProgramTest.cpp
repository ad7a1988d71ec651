// The IP-channel window opened from the running program: the page logs in
// through the device list (its login dialog at most once) and the record
// keeps the login; a cancelled dialog ends the window without a message,
// and so does a window closed while that login waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "BuildSettings.h"
#include "CDlgChannelSetting.h"
#include "CDlgDevsOperation.h"
#include "CDlgLoginLocal.h"
#include "ProgramFixture.h"

namespace {

const char* const kRecorder = "02:1F:57:00:00:22";  // 32 channels
const char* const kCamera = "02:1F:57:00:00:0A";    // no IP channels

class ChannelProgramTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
        responder.SetHook([this](const modal::Request& request) {
            auto* dialog = qobject_cast<CDlgLoginLocal*>(request.dialog);
            if (!dialog) return;
            ++loginDialogs;
            fwtest::Find<QLineEdit>(dialog, "editUser")->setText("admin");
            fwtest::Find<QLineEdit>(dialog, "editPassword")
                ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
            dialog->accept();
            if (onLogin) onLogin();
        });
    }
    int loginDialogs = 0;
    // Runs once the login dialog was answered, before the login itself.
    std::function<void()> onLogin;
};

}  // namespace

TEST_F(ChannelProgramTest, LogsInThroughTheDeviceListOnce) {
    DeviceRecord* record = RecordOfMac(kRecorder);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->loggedIn, 0);
    {
        CDlgDevsOperation host(record);
        ASSERT_TRUE(host.OnInitDialog());
        EXPECT_EQ(fwtest::Find<QComboBox>(&host, "comboChannel")->count(), 32);
    }
    EXPECT_EQ(loginDialogs, 1);
    EXPECT_EQ(record->loggedIn, 1);
    EXPECT_EQ(record->userName, "admin");

    // Logged in now: the next window asks nothing.
    const int asked = responder.Count();
    CDlgDevsOperation again(record);
    ASSERT_TRUE(again.OnInitDialog());
    EXPECT_EQ(responder.Count(), asked);
}

TEST_F(ChannelProgramTest, ACancelledLoginEndsTheWindowSilently) {
    responder.Push(IDCANCEL);
    CDlgDevsOperation host(RecordOfMac(kRecorder));
    EXPECT_EQ(host.DoModal(), IDCANCEL);
    EXPECT_EQ(responder.Count(), 1);  // the login dialog only
}

TEST_F(ChannelProgramTest, ADeviceWithoutIpChannelsListsNone) {
    CDlgDevsOperation host(RecordOfMac(kCamera));
    ASSERT_TRUE(host.OnInitDialog());
    EXPECT_EQ(fwtest::Find<QComboBox>(&host, "comboChannel")->count(), 0);
    EXPECT_TRUE(fwtest::Find<QLineEdit>(&host, "editIp")->text().isEmpty());
    host.Page()->OnTimer(CDlgChannelSetting::kStateTimer);
    ASSERT_TRUE(fwtest::WaitFor([&] { return !host.Page()->IsStateReadRunning(); }));
    EXPECT_EQ(fwtest::Find<QLabel>(&host, "textStatus")->text(), QStringLiteral("Unknown"));
}

TEST_F(ChannelProgramTest, AWindowClosedWhileItsLoginWaitsOpensNothing) {
    ASSERT_TRUE(
        simulator->UpdateDevice(kRecorder, [](devicesim::Device& d) { d.faults.slowMs = 600; }));
    // The first event the login's wait handles closes the window.
    onLogin = [] {
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* host = qobject_cast<CDlgDevsOperation*>(w)) host->reject();
        });
    };
    DeviceRecord* record = RecordOfMac(kRecorder);
    ASSERT_NE(record, nullptr);
    window->RunChannelSetting(Page(), record);
    // The login dialog only: no box, and the window's own run never began.
    EXPECT_EQ(responder.Count(), 1);
    EXPECT_EQ(loginDialogs, 1);
    // No device connection of the window's own.
    EXPECT_EQ(CountLog(simulator->FindDevice(kRecorder)->ip + " (" + kRecorder + "): control code"),
              0);
    // The login was the device list's, which keeps it.
    EXPECT_EQ(RecordOfMac(kRecorder)->loggedIn, 1);
}
