// One command at a time: while a command waits for a slow device in its
// nested loop (the window painting meanwhile), every control that would start
// another command is refused with the busy box, or does nothing, and no other
// device is touched. Driven once while the device list's channel window opens
// on a slow recorder, and once while a reboot batch waits for a slow camera.
#include <QCursor>
#include <fstream>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <utility>

#include "CDlgConfiguration.h"
#include "CDlgModifyPassword.h"
#include "CDlgModifyPort.h"
#include "CDlgReboot.h"
#include "CDlgUpgrade.h"
#include "DeviceMenuRules.h"
#include "GuiThread.h"
#include "OperateTestSupport.h"
#include "SearchPeriod.h"

namespace {

using fwtest::WaitFor;

// The recorder whose channel window is opened. SetUp keeps it in the fleet beside kA, kB and kC.
const char* const kRecorder = "02:1F:57:00:00:22";

// Runs an action once, inside the next nested wait for a device that begins
// (from that wait's own event loop).
class InsideTheNextWait {
public:
    // The action is stored before the observer is installed, so a wait that begins at once finds
    // it. The state is static because Observe is, which means that only one object of this class
    // may exist at a time.
    explicit InsideTheNextWait(std::function<void()> action) {
        s_action = std::move(action);
        s_next = platform::NestedWaitObserverSlot().exchange(&Observe);
    }
    // Puts back the observer found at construction. An action whose wait never came is dropped
    // without running.
    ~InsideTheNextWait() {
        platform::NestedWaitObserverSlot().store(s_next);
        s_action = nullptr;
    }
    // A copy would restore the observer and clear the shared action a second time.
    InsideTheNextWait(const InsideTheNextWait&) = delete;
    InsideTheNextWait& operator=(const InsideTheNextWait&) = delete;

private:
    // Passes the notice on to the earlier observer first. The action is then emptied as it is
    // handed to the timer, so waits begun later, even by the action itself, do not run it again.
    // The zero timer makes it run from the wait's event loop instead of inside this call.
    static void Observe(bool waiting) {
        if (s_next) s_next(waiting);
        if (waiting && s_action) QTimer::singleShot(0, std::exchange(s_action, nullptr));
    }
    static inline std::function<void()> s_action;
    static inline platform::NestedWaitObserver s_next = nullptr;
};

// What an entry point must do while the other command waits.
enum class Expect { Busy, Nothing, Allowed };

// Each of the slow-device tests arms InsideTheNextWait with DriveEveryEntryPoint and then starts a
// command. The command's nested loop runs every entry point, checks each one and sets driven, and
// the test goes on once the command has returned.
class OneCommandTest : public fwtest::OperateWorkerFixture {
protected:
    void SetUp() override {
        OperateWorkerFixture::SetUp();
        provisioning = true;  // a readdressing let through would take effect
        std::vector<devicesim::Device> fleet;
        for (devicesim::Device d : devicesim::DefaultFleet()) {
            // Only four devices are kept, so a line in the simulator's log about kA or kB points
            // to an entry point that got through.
            if (d.mac != kA && d.mac != kB && d.mac != kC && d.mac != kRecorder) continue;
            d.rebootMs = 300;
            d.passwordKey.clear();
            fleet.push_back(d);
        }
        OpenFleet(std::move(fleet));
        // Stands in for the popup menu: it counts the menu and returns the command that the test
        // or the entry has put into menuAnswer.
        CDlgDevInfo::s_menuResponder = [this](const std::vector<devmenu::MenuEntry>&) {
            ++menusShown;
            return menuAnswer;
        };
    }
    void TearDown() override {
        // The responder is static and captures this fixture, so it must not outlive it.
        CDlgDevInfo::s_menuResponder = nullptr;
        OperateWorkerFixture::TearDown();
    }

    void SlowDown(const char* mac, int ms) {
        simulator->UpdateDevice(mac, [ms](devicesim::Device& d) { d.faults.slowMs = ms; });
    }
    // Simulator lines about kA or kB, the devices no entry point may reach.
    int LinesOfOthers() { return CountLog(std::string(" (") + kA + ")") + CountLog(std::string(" (") + kB + ")"); }

    // An entry point has two expectations because a batch leaves the device list's own view free:
    // Find, All and sorting are allowed then, but not while a command of the list waits.
    struct Entry {
        const char* name;
        std::function<void()> act;
        Expect duringCommand;
        Expect duringBatch;
    };
    // The actions first fill in what their command needs, such as a selected row, a checked device
    // or valid texts. The refusal then comes from the running command and not from missing input.
    std::vector<Entry> Entries() {
        // The row is looked up at the time of the click, by MAC address, since its position
        // depends on the list's present order.
        auto selectRow = [this](const char* mac) {
            const int row = RowOfMac(mac);
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                              List()->visualRect(List()->model()->index(row, kColMac)).center());
        };
        return {
            {"Search", [this] { Click("btnSearch"); }, Expect::Busy, Expect::Busy},
            {"list Find",
             [this] {
                 Page()->m_editFind->setText(QStringLiteral("127"));
                 Click("btnFind");
             },
             Expect::Busy, Expect::Allowed},
            {"list All",
             [this] {
                 Page()->m_bShowingAll = false;
                 Click("btnAll");
             },
             Expect::Busy, Expect::Allowed},
            {"sort by a header click",
             [this] { Page()->OnLvnColumnClick(kColMac); }, Expect::Nothing, Expect::Allowed},
            {"NET",
             [this, selectRow] {
                 selectRow(kA);
                 Click("btnNet");
             },
             Expect::Busy, Expect::Busy},
            {"EXPORT",
             [this, selectRow] {
                 selectRow(kA);
                 Click("btnExport");
             },
             Expect::Busy, Expect::Busy},
            {"Modify IP",
             [this] {
                 // Checks kA and unchecks every other row. If the command got through, kA would
                 // move to the address below, which DriveEveryEntryPoint notices at its end.
                 for (int row = 0; row < Rows(); ++row) List()->SetCheck(row, Cell(row, kColMac) == kA);
                 Page()->m_editBeginIp->setText(QStringLiteral("127.0.0.250"));
                 Page()->m_editMask->setText(QStringLiteral("255.0.0.0"));
                 Page()->m_editGateway->setText(QStringLiteral("127.0.0.1"));
                 Click("btnModifyIp");
             },
             Expect::Busy, Expect::Busy},
            {"Modify codec",
             [this] {
                 for (int row = 0; row < Rows(); ++row) List()->SetCheck(row, Cell(row, kColMac) == kA);
                 Click("btnModifyCodec");
             },
             Expect::Busy, Expect::Busy},
            {"double click", [this] { DoubleClickRow(RowOfMac(kB)); }, Expect::Busy, Expect::Busy},
            {"right click",
             [this] {
                 // Matters during a batch, where the menu does open: choosing the login for kB
                 // must then bring the busy box and leave kB without a line in the log.
                 menuAnswer = devmenu::kLogin;
                 Page()->OnNMRClickList(RowOfMac(kB), kColIp);
             },
             Expect::Busy, Expect::Busy},
            {"batch reboot", [this] { Op()->m_dlgReboot->OnBnClickedReboot(); }, Expect::Busy, Expect::Busy},
            {"batch default settings", [this] { Op()->m_dlgConfiguration->OnBnClickedDefault(); },
             Expect::Busy, Expect::Busy},
            {"batch import", [this] { Op()->m_dlgConfiguration->OnBnClickedImport(); }, Expect::Busy,
             Expect::Busy},
            {"batch upgrade", [this] { Op()->m_dlgUpgrade->OnBnClickedUpgrade(); }, Expect::Busy,
             Expect::Busy},
            {"batch ports", [this] { Op()->m_dlgModifyPort->OnBnClickedModify(); }, Expect::Busy,
             Expect::Busy},
            {"batch password",
             [this] {
                 // The two texts match, so a complaint about the confirmation cannot take the
                 // place of the busy box.
                 Op()->m_dlgModifyPassword->m_editNew->setText(QStringLiteral("abc12345"));
                 Op()->m_dlgModifyPassword->m_editConfirm->setText(QStringLiteral("abc12345"));
                 Op()->m_dlgModifyPassword->OnBnClickedModify();
             },
             Expect::Busy, Expect::Busy},
            {"batch Find",
             [this] {
                 Op()->m_editFind->setText(QStringLiteral("127"));
                 Op()->OnBnClickedFind();
             },
             Expect::Busy, Expect::Busy},
            {"batch All",
             [this] {
                 Op()->m_bAllShown = false;
                 Op()->OnBnClickedAll();
             },
             Expect::Busy, Expect::Busy},
            {"Quit", [this] { window->OnBnClickedQuit(); }, Expect::Busy, Expect::Busy},
        };
    }

    // Drives every entry point from inside the next wait; each is checked
    // on its own. batch: the waiting command is a batch of the batch page.
    void DriveEveryEntryPoint(bool batch) {
        for (const Entry& entry : Entries()) {
            const Expect expect = batch ? entry.duringBatch : entry.duringCommand;
            // Allowed entries are skipped, not tried. For a batch these are the list's Find, All
            // and header click.
            if (expect == Expect::Allowed) continue;
            SCOPED_TRACE(entry.name);
            Click("btnDevInfo");
            responder.Clear();
            // The counters run through the whole test, so each entry is judged by the difference
            // from the values taken here.
            const int menus = menusShown;
            const int others = LinesOfOthers();
            const unsigned searches = window->m_search.Generation();
            std::vector<QString> order;
            for (int row = 0; row < Rows(); ++row) order.push_back(Cell(row, kColMac));
            entry.act();
            // Lets anything the action has posted run now, so that a delayed start is caught under
            // this entry's name and not under the next one's.
            QCoreApplication::processEvents();
            // The full list is compared: one busy box and nothing else, or no box at all where the
            // control does nothing.
            EXPECT_EQ(responder.Keys(), expect == Expect::Busy ? QStringList({"info.Configuring_wait"})
                                                               : QStringList());
            EXPECT_EQ(LinesOfOthers(), others);
            // Starting a search raises the generation, so an equal number means that none began.
            EXPECT_EQ(window->m_search.Generation(), searches);
            EXPECT_TRUE(window->isVisible());
            // No second menu inside a command; a batch's menu opens (its
            // command is refused once chosen).
            EXPECT_EQ(menusShown - menus, batch && std::string(entry.name) == "right click" ? 1 : 0);
            // Catches a sort or a filter that got through without any message, as the header click
            // would.
            for (int row = 0; row < Rows(); ++row) EXPECT_EQ(Cell(row, kColMac), order[size_t(row)]);
        }
        // Compared with the address that PrepareBatchPage stored, so that function has to run
        // before the command starts.
        EXPECT_EQ(simulator->FindDevice(kA)->ip, ipOfA);
        // Null when no override cursor is set. The result is stored here because the cursor is
        // gone again when the command returns and the test looks.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursorShown = cursor && cursor->shape() == Qt::WaitCursor;
        // Set last. Without the test's check of this flag, a command that never waited would pass
        // with nothing driven.
        driven = true;
    }

    // checked: the device the batch page's requests would work on.
    void PrepareBatchPage(const char* checked) {
        // Fills the batch pages before the slow command starts, so their requests have a checked
        // device and a path when they are tried during the wait.
        Check({checked});
        Op()->m_dlgUpgrade->m_editPath->setText(dir.path() + QStringLiteral("/f.bin"));
        Op()->m_dlgConfiguration->m_editPath->setText(dir.path() + QStringLiteral("/f.coi"));
        ipOfA = simulator->FindDevice(kA)->ip;
    }

    int menusShown = 0;
    int menuAnswer = 0;
    bool driven = false;
    bool waitCursorShown = false;
    std::string ipOfA;
};

TEST_F(OneCommandTest, WhileTheChannelWindowOpensOnASlowRecorderNothingElseStarts) {
    PrepareBatchPage(kA);
    SlowDown(kRecorder, 1500);
    // Armed before the command, because the action belongs to the next wait that begins.
    InsideTheNextWait inside([this] { DriveEveryEntryPoint(false); });
    Click("btnDevInfo");
    // Read when the right click below opens its menu. The right click entry changes it later, by
    // which time this choice has been made.
    menuAnswer = devmenu::kChannelSetting;
    Page()->OnNMRClickList(RowOfMac(kRecorder), kColIp);
    EXPECT_TRUE(driven);
    EXPECT_TRUE(waitCursorShown);
    // The command has returned: its cursor must be removed, and it may leave no record held.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->Records().Holders().empty());
}

TEST_F(OneCommandTest, WhileADoubleClickLoginWaitsForASlowCameraNothingElseStarts) {
    PrepareBatchPage(kA);
    SlowDown(kC, 700);  // within the login's time-out
    InsideTheNextWait inside([this] { DriveEveryEntryPoint(false); });
    Click("btnDevInfo");
    DoubleClickRow(RowOfMac(kC));
    EXPECT_TRUE(driven);
    EXPECT_TRUE(waitCursorShown);
    // The refused attempts must not disturb the waiting login, which still completes and shows in
    // the list.
    EXPECT_EQ(CellOfMac(kC, kColLoginState), LoginStateText(true));
    EXPECT_TRUE(window->Records().Holders().empty());
}

TEST_F(OneCommandTest, WhileSequentialAddressesWaitForALateMoveNothingElseStarts) {
    PrepareBatchPage(kA);
    // The camera takes its new address 1.5 seconds late, which keeps the command waiting for the
    // move.
    simulator->UpdateDevice(kC, [](devicesim::Device& d) { d.faults.moveDelayMs = 1500; });
    InsideTheNextWait inside([this] { DriveEveryEntryPoint(false); });
    Click("btnDevInfo");
    // The list has its own check marks, separate from the batch page's that PrepareBatchPage set.
    for (int row = 0; row < Rows(); ++row) List()->SetCheck(row, Cell(row, kColMac) == kC);
    Page()->m_editBeginIp->setText(QStringLiteral("127.0.0.251"));
    Page()->m_editMask->setText(QStringLiteral("255.0.0.0"));
    Page()->m_editGateway->setText(QStringLiteral("127.0.0.1"));
    Click("btnModifyIp");
    EXPECT_TRUE(driven);
    EXPECT_TRUE(waitCursorShown);
    EXPECT_EQ(simulator->FindDevice(kC)->ip, "127.0.0.251");
    EXPECT_EQ(CellOfMac(kC, kColIp), QStringLiteral("127.0.0.251"));
    EXPECT_TRUE(window->Records().Holders().empty());
}

TEST_F(OneCommandTest, WhileARebootBatchWaitsForASlowCameraNothingElseStarts) {
    PrepareBatchPage(kC);
    SlowDown(kC, 700);  // within the login's time-out
    InsideTheNextWait inside([this] { DriveEveryEntryPoint(true); });
    responder.Push(IDOK);  // the reboot's question
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(waitCursorShown);
    // The batch may still be working when the click's handler returns, so its result is read only
    // once the page is idle.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ItemText(kC), Result(kC, "tx.success"));
    EXPECT_TRUE(window->Records().MayStartAnyCommand());
}

TEST_F(OneCommandTest, ATimerTickDuringARebootLeavesNoMarkAndTheNextTickSearches) {
    // Periodic search every minute, as the settings window would set it.
    SearchPeriod period{true, 1};
    platform::SendUserMessage(window.get(), platform::UM_SEARCH_PERIOD,
                              reinterpret_cast<platform::WPARAM>(&period));
    // Long enough for the camera to be still restarting when the batch has ended, in place of the
    // 300 ms that SetUp gives.
    simulator->UpdateDevice(kA, [](devicesim::Device& d) { d.rebootMs = 4000; });
    Check({kA});
    const unsigned searches = window->m_search.Generation();
    // Delivers the periodic tick by hand while the reboot waits, so the test need not wait a
    // minute for it.
    InsideTheNextWait inside([this] { window->OnTimer(CSweepsmithDlg::kSearchTimer); });
    responder.Push(IDOK);  // the reboot's question
    Op()->m_dlgReboot->OnBnClickedReboot();
    ASSERT_TRUE(WaitIdle());
    // A search kept for later would start here and raise the generation checked below.
    QCoreApplication::processEvents();
    // The summary has closed: the device, still restarting, stays listed with
    // its result, and no search was kept for later.
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(window->m_search.Generation(), searches);
    EXPECT_GE(RowOfMac(kA), 0);
    EXPECT_EQ(Count("info.Configuring_wait"), 0);  // the tick said nothing
    EXPECT_EQ(Count("info.operate_completed"), 1);
    EXPECT_TRUE(window->IsSearchTimerArmed());
    // One minute in milliseconds, unchanged: the tick that was passed over neither stops the timer
    // nor alters its period.
    EXPECT_EQ(window->SearchTimerInterval(), 60000);
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    QCoreApplication::processEvents();
    // Exactly one more: the tick during the reboot is not made up for.
    EXPECT_EQ(window->m_search.Generation(), searches + 1);
    // The search is allowed to end before the fixture is taken down.
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
}

TEST_F(OneCommandTest, ARequestWithNoDeviceLeftToWorkOnIsRefusedAndHoldsNothing) {
    // The only checked item's record is gone (as after a map change the
    // tree has not caught up with).
    Check({kA});
    // Removes the record but leaves the tree's item checked, so the request finds a selection with
    // no device behind it.
    window->Devices().erase(kA);
    const std::string firmware = dir.path().toStdString() + "/f.bin";
    // A real file, so the upgrade is not refused for a missing one. The temporary stream closes at
    // the end of the statement, which writes the text out.
    std::ofstream(firmware) << "firmware";
    Op()->m_dlgUpgrade->m_editPath->setText(QString::fromStdString(firmware));
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"reboot", [this] { Op()->m_dlgReboot->OnBnClickedReboot(); }},
        {"upgrade", [this] { Op()->m_dlgUpgrade->OnBnClickedUpgrade(); }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        // Cleared for each request, so the single message expected below belongs to this request
        // alone.
        responder.Clear();
        responder.Push(IDOK);  // the request's question
        request();
        QCoreApplication::processEvents();
        EXPECT_EQ(Count("msg.Sel_dev_first"), 1);
        // The refusal comes after the question was accepted, so the page must be free again and no
        // record may stay held, or later commands would be blocked.
        EXPECT_FALSE(Op()->IsBusy());
        EXPECT_TRUE(window->Records().Holders().empty());
        Op()->JoinWorkers();
    }
}

}  // namespace
