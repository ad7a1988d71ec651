// The three ways the device list logs a device in, the login dialog, and the
// login-state bookkeeping, against the simulated default fleet.
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <atomic>
#include <thread>

#include "BuildSettings.h"
#include "CDlgDevInfo.h"
#include "CDlgLoginLocal.h"
#include "DeviceListColumns.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "libprobe.h"

namespace {

using fwtest::Find;
using fwtest::WaitFor;

class DevInfoLoginTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
        // Every login dialog is answered with these credentials unless a
        // test pushes a Cancel first.
        responder.SetHook([this](const modal::Request& request) {
            auto* dialog = qobject_cast<CDlgLoginLocal*>(request.dialog);
            if (!dialog) return;
            dialogsAsked++;
            dialogTitles << fwtest::Find<QLabel>(dialog, "lblTitle")->text();
            fwtest::Find<QLineEdit>(dialog, "editUser")->setText("admin");
            fwtest::Find<QLineEdit>(dialog, "editPassword")
                ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
            dialog->accept();
        });
    }

    QString LoginCell(const char* mac) { return CellOfMac(mac, kColLoginState); }

    int dialogsAsked = 0;
    QStringList dialogTitles;
};

TEST_F(DevInfoLoginTest, ABatchAsksOnceAndLogsEveryDeviceInWithThoseCredentials) {
    const char* macs[] = {"02:1F:57:00:00:0A", "02:1F:57:00:00:0B", "02:1F:57:00:00:10"};
    int error = 0;
    DeviceRecord* first = RecordOfMac(macs[0]);
    ASSERT_EQ(Page()->LoginItem(RowOfMac(macs[0]), &first, &error), 1);  // already logged in
    bool ask = true;
    std::string user, password, code;
    for (const char* mac : macs) {
        DeviceRecord* record = RecordOfMac(mac);
        EXPECT_EQ(Page()->LoginDevice(&ask, &record, &error, &user, &password, &code), 1) << mac;
        EXPECT_EQ(record->loggedIn, 1);
        EXPECT_EQ(LoginCell(mac), CLanguage::GetText("tx.Logined"));
    }
    EXPECT_EQ(dialogsAsked, 1);  // for the second device only
    EXPECT_EQ(dialogTitles, QStringList({CLanguage::GetText("msg.Login_first")}));
    EXPECT_FALSE(ask);
    EXPECT_EQ(user, "admin");
}

TEST_F(DevInfoLoginTest, AnAlreadyLoggedInDeviceNeitherAsksNorClearsAsk) {
    int error = 0;
    DeviceRecord* record = RecordOfMac("02:1F:57:00:00:0B");
    ASSERT_EQ(Page()->LoginItem(RowOfMac("02:1F:57:00:00:0B"), &record, &error), 1);
    error = 77;
    bool ask = true;
    std::string user, password, code;
    EXPECT_EQ(Page()->LoginDevice(&ask, &record, &error, &user, &password, &code), 1);
    EXPECT_TRUE(ask);
    EXPECT_EQ(error, 77);
    EXPECT_EQ(Page()->LoginItem(RowOfMac("02:1F:57:00:00:0B"), &record, &error), 1);
    EXPECT_EQ(error, -10);
}

TEST_F(DevInfoLoginTest, ACancelledDialogChangesNothingAndIsNotAskedAgain) {
    responder.SetHook(nullptr);
    responder.Push(IDCANCEL);
    bool ask = true;
    int error = 0;
    std::string user, password, code;
    DeviceRecord* record = RecordOfMac("02:1F:57:00:00:0B");
    EXPECT_EQ(Page()->LoginDevice(&ask, &record, &error, &user, &password, &code), -2);
    EXPECT_FALSE(ask);
    EXPECT_EQ(record->loggedIn, 0);
    EXPECT_EQ(LoginCell("02:1F:57:00:00:0B"), CLanguage::GetText("tx.unLogin"));

    responder.Push(IDCANCEL);
    const int row = RowOfMac("02:1F:57:00:00:0C");
    EXPECT_EQ(Page()->LoginItemWithDialog(row, &record, &error), -2);
    EXPECT_EQ(record, RecordOfRow(row));
}

TEST_F(DevInfoLoginTest, LoginWithTheDialogUsesTheDevicesPasswordKey) {
    int error = 0;
    DeviceRecord* record = nullptr;
    // The first device hands out a password key, the second none.
    for (const char* mac : {"02:1F:57:00:00:0A", "02:1F:57:00:00:0B"}) {
        EXPECT_EQ(Page()->LoginItemWithDialog(RowOfMac(mac), &record, &error), 1) << mac << " error " << error;
        EXPECT_EQ(record->userName, "admin");
        EXPECT_EQ(LoginCell(mac), CLanguage::GetText("tx.Logined"));
    }
    EXPECT_EQ(dialogsAsked, 2);
}

TEST_F(DevInfoLoginTest, AWorkersLoginShowsTheDialogAndWritesTheRowOnTheGuiThread) {
    DeviceRecord* record = RecordOfMac("02:1F:57:00:00:10");
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bool ask = true;
        int error = 0;
        std::string user, password, code;
        result = Page()->LoginDevice(&ask, &record, &error, &user, &password, &code);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialogsAsked, 1);
    EXPECT_EQ(LoginCell("02:1F:57:00:00:10"), CLanguage::GetText("tx.Logined"));
}

TEST_F(DevInfoLoginTest, LoginStateAndAddressChangeBookkeeping) {
    Page()->SetDeviceLoginState("no:such:mac", 1);
    Page()->SetDeviceLoginState("02:1F:57:00:00:0B", 2);
    EXPECT_EQ(LoginCell("02:1F:57:00:00:0B"), "");
    EXPECT_EQ(RecordOfMac("02:1F:57:00:00:0B")->loggedIn, 0);
    Page()->SetDeviceLoginState("02:1F:57:00:00:0B", 1);
    EXPECT_EQ(RecordOfMac("02:1F:57:00:00:0B")->loggedIn, 1);

    // A device that was never logged in leaves handle 0 for the next search.
    DeviceRecord* record = RecordOfMac("02:1F:57:00:00:0C");
    record->ip = "127.9.9.9";
    const int row = RowOfMac("02:1F:57:00:00:0C");
    EXPECT_EQ(Page()->OnDeviceIpChanged(&record, row), 1);
    EXPECT_EQ(window->m_pendingLogouts, std::vector<int>({0}));
    EXPECT_EQ(Cell(row, kColIp), "127.9.9.9");
}

TEST(CDlgLoginLocal, WithoutTheAddressRowItIsFortyPixelsShorter) {
    modal::ScriptedResponder responder(modal::Answer{IDCANCEL, {}});
    modal::ScopedResponder scoped(&responder);
    CDlgLoginLocal withIp, withoutIp;
    withIp.m_bShowIp = true;
    withIp.m_strIp = "127.0.0.10";
    withIp.DoModal();
    withoutIp.DoModal();
    EXPECT_EQ(withIp.height() - withoutIp.height(), 40);
    for (const char* button : {"btnOk", "btnCancel"})
        EXPECT_EQ(Find(&withIp, button)->y() - Find(&withoutIp, button)->y(), 40) << button;
    EXPECT_EQ(Find<QLineEdit>(&withoutIp, "editUser")->text(), "admin");
    EXPECT_TRUE(Find<QLineEdit>(&withoutIp, "editPassword")->text().isEmpty());
    EXPECT_EQ(Find<QLineEdit>(&withIp, "editIp")->text(), "127.0.0.10");
}

}  // namespace
