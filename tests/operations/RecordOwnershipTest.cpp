// The device records against everything that would pull them from under a
// command or a batch: a periodic search queued before a command's dialog, a
// check box changed while a batch asks for its login, a search asked while an
// upgrade's summary is open, and the device list's commands during an import.
#include <QTest>
#include <fstream>
#include <iterator>

#include "CDlgConfiguration.h"
#include "CDlgUpgrade.h"
#include "DeviceLogin.h"
#include "FirmwareFile.h"
#include "OperateTestSupport.h"
#include "libprobe.h"

namespace {

using fwtest::WaitFor;

class RecordOwnershipTest : public fwtest::OperateWorkerFixture {
protected:
    // The fleet of the batch tests, each device named after its MAC's last
    // pair, so that an exported file tells whose it is.
    void OpenNamed() {
        Open([](devicesim::Device& d) {
            d.settings["DeviceName"] = "Named-" + d.mac.substr(15);
            d.model = "FW-IPC-B2M-28";
            d.firmware.flashMs = 100;
        });
    }
    // Answers every login dialog as the fixture does, after before() has run
    // inside it, as a user's clicks would while the dialog is open.
    void OnLoginDialog(std::function<void()> before) {
        responder.SetHook([this, before](const modal::Request& request) {
            if (!qobject_cast<CDlgLoginLocal*>(request.dialog)) return;
            if (before) before();
            AnswerLogin(request);
        });
    }
    std::string Firmware(const std::string& version) {
        return Write("firmware.bin", wire::MakeFirmwareFile("FW-IPC-B2M-28", version,
                                                            "2025-01-09 12:00:00", 64 << 10));
    }
    void Upgrade(const std::string& path) {
        Op()->m_dlgUpgrade->m_editPath->setText(QString::fromStdString(path));
        Op()->m_dlgUpgrade->OnBnClickedUpgrade();
    }
    // Starts an import of a configuration of kA into the checked devices.
    void Import() {
        int error = 0;
        const int handle = DeviceLogin::Open(*Record(kA), "admin",
                                             buildsettings::kDefaultDevicePassword, false, &error);
        ASSERT_NE(handle, 0);
        const std::string path = dir.path().toStdString() + "/a.coi";
        ASSERT_EQ(ProbeExportConfig(handle, 0, path.c_str(), 0, 0), 1);
        ProbeLogout(handle);
        Op()->m_dlgConfiguration->m_editPath->setText(QString::fromStdString(path));
        Op()->m_dlgConfiguration->OnBnClickedImport();
    }
    bool SearchDone(unsigned generation) {
        return window->m_search.Generation() == generation && !window->m_bSearching;
    }
};

TEST_F(RecordOwnershipTest,
       APeriodicSearchQueuedBeforeExportRunsAfterItAndTheRightDeviceIsExported) {
    OpenNamed();
    Click("btnDevInfo");
    const int row = RowOfMac(kB);
    ASSERT_GE(row, 0);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualRect(List()->model()->index(row, kColMac)).center());
    ASSERT_EQ(List()->GetFirstSelectedItem(), row);
    const unsigned before = window->m_search.Generation();
    // The timer's search is on its way to the main window when the user
    // clicks EXPORT; the login dialog's loop delivers it.
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    unsigned duringDialog = 0;
    OnLoginDialog([&] {
        RunDialogLoopOverASilentFleet();
        duringDialog = window->m_search.Generation();
    });
    const std::string path = dir.path().toStdString() + "/export.coi";
    responder.Push(IDOK);                                               // the login dialog
    responder.Push(modal::Answer{IDOK, QString::fromStdString(path)});  // the file to save
    Click("btnExport");

    EXPECT_EQ(loginDialogs, 1);
    EXPECT_EQ(duringDialog, before);
    EXPECT_TRUE(responder.Keys().contains(QStringLiteral("info.operate_success")));
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("Named-0B"), std::string::npos);
    // The periodic search is not lost: it runs once the command is over.
    ASSERT_TRUE(WaitFor([&] { return SearchDone(before + 1); }));
}

TEST_F(RecordOwnershipTest,
       ACheckBoxChangedWhileTheUpgradeAsksForItsLoginChangesNeitherItsDevicesNorItsEnd) {
    OpenNamed();
    Check({kA, kB});
    OnLoginDialog([this] { Item(kB)->setCheckState(0, Qt::Unchecked); });
    Upgrade(Firmware("V5.9.0.2"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Op()->m_nTotal, 2);
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(Count("info.operate_completed"), 1);
    EXPECT_TRUE(window->Records().MayReplaceRecords());
}

TEST_F(RecordOwnershipTest, ASearchAskedWhileTheUpgradeSummaryIsOpenRunsAfterItCloses) {
    OpenNamed();
    Check({kA, kB});
    const unsigned before = window->m_search.Generation();
    unsigned duringSummary = 0;
    bool busyDuringSummary = false, resultsDuringSummary = false;
    responder.SetHook([&](const modal::Request& request) {
        if (AnswerLogin(request)) return;
        if (request.key == QLatin1String("info.operate_completed")) {
            // A tick of the timer finds the records held and is dropped; a
            // search asked by a message waits for the batch to let go.
            window->OnTimer(CSweepsmithDlg::kSearchTimer);
            platform::PostUserMessage(window.get(), platform::UM_SEARCH_START);
            RunDialogLoopOverASilentFleet();
            duringSummary = window->m_search.Generation();
            busyDuringSummary = Op()->m_bUpgrading;
            // A search let in here would have taken the records and items.
            resultsDuringSummary = Record(kA) && Record(kB) &&
                                   ItemText(kA) == Result(kA, "tx.success") &&
                                   ItemText(kB) == Result(kB, "tx.success");
        }
    });
    Upgrade(Firmware("V5.9.0.3"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(duringSummary, before);
    EXPECT_TRUE(busyDuringSummary);
    EXPECT_TRUE(resultsDuringSummary);
    ASSERT_TRUE(WaitFor([&] { return SearchDone(before + 1); }));
    EXPECT_EQ(Count("info.operate_completed"), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), before + 1);  // one search, the message's
}

TEST_F(RecordOwnershipTest, DuringAnImportTheListRefusesToReaddressOrLogInItsDevicesButNotOthers) {
    provisioning = true;  // a readdressing let through would take effect
    OpenNamed();
    Check({kB, kC});
    const std::string ipBefore = Record(kB)->ip;
    int loginsOfB = -1, aLoggedIn = -1;
    std::string ipOfB;
    OnLoginDialog([&] {
        // The import is accepted and waits for this dialog; the user goes
        // to the device list meanwhile.
        Click("btnDevInfo");
        const int b = RowOfMac(kB);
        ASSERT_GE(b, 0);
        List()->SetCheck(b, true);
        Page()->m_editBeginIp->setText(QStringLiteral("127.0.0.250"));
        Page()->m_editMask->setText(QStringLiteral("255.0.0.0"));
        Page()->m_editGateway->setText(QStringLiteral("127.0.0.1"));
        Click("btnModifyIp");
        ipOfB = Record(kB)->ip;
        Click("btnModifyCodec");
        const int before = CountLog(simulator->FindDevice(kB)->ip + " (" + kB + "): login");
        DoubleClickRow(b);
        loginsOfB = CountLog(simulator->FindDevice(kB)->ip + " (" + kB + "): login") - before;
        DoubleClickRow(RowOfMac(kA));  // not the import's: logged in as usual
        aLoggedIn = Record(kA)->loggedIn;
    });
    Import();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(responder.Keys().count(QStringLiteral("info.Configuring_wait")), 3);
    EXPECT_EQ(ipOfB, ipBefore);
    EXPECT_EQ(simulator->FindDevice(kB)->ip, ipBefore);
    EXPECT_EQ(loginsOfB, 0);
    EXPECT_EQ(aLoggedIn, 1);
    EXPECT_EQ(Page()->m_lblTotal->text(), QStringLiteral("0"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(ItemText(kC), Result(kC, "tx.success"));
    EXPECT_EQ(Record(kB)->loginHandle, 0);  // the import's own login, logged out
}

}  // namespace
