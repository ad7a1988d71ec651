// The batch page's GUI-thread batches (reboot, default settings, ports,
// passwords) against the simulated fleet, through the request pages as a
// user presses them.
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <map>

#include "CDlgConfiguration.h"
#include "CDlgDevInfo.h"
#include "CDlgModifyPassword.h"
#include "CDlgModifyPort.h"
#include "CDlgReboot.h"
#include "CDlgUpgrade.h"
#include "CMyTreeCtrl.h"
#include "CSweepsmithDlg.h"
#include "DeviceListColumns.h"
#include "DeviceLogin.h"
#include "HandOff.h"
#include "OperateTestSupport.h"

namespace {

using fwtest::WaitFor;

class OperateBatchTest : public fwtest::OperateFixture {};

// A click on an item's check box, as the user makes it.
void ClickCheckBox(CMyTreeCtrl* tree, QTreeWidgetItem* item) {
    const QRect rect = tree->visualItemRect(item);
    for (int x = rect.left(); x < rect.left() + 40; ++x) {
        const QPoint at(x, rect.center().y());
        if (tree->CheckBoxItemAt(at) != item) continue;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        return;
    }
    ADD_FAILURE() << "no check box for " << item->text(0).toStdString();
}

TEST_F(OperateBatchTest, TreeCheckBoxesFindAndAll) {
    Open();
    CMyTreeCtrl* tree = Op()->m_treeDevices;
    QTreeWidgetItem* root = Op()->m_hRootItem;
    ASSERT_EQ(root->childCount(), 3);
    CMyTreeCtrl plain;
    plain.InsertItem(QStringLiteral("127.0.0.1"));
    for (QTreeWidgetItem* item : {root, root->child(0), root->child(2)})
        EXPECT_EQ(tree->visualItemRect(item).height(), plain.sizeHintForRow(0) + 5);
    auto states = [&] {
        std::vector<bool> s{root->checkState(0) == Qt::Checked};
        for (int i = 0; i < root->childCount(); ++i)
            s.push_back(root->child(i)->checkState(0) == Qt::Checked);
        return s;
    };
    ClickCheckBox(tree, root);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));
    ClickCheckBox(tree, Item(kB));
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true}));
    ClickCheckBox(tree, Item(kB));
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));
    ClickCheckBox(tree, root);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false}));

    // A find that leaves one device out lets All bring the list back; one
    // that matches every device leaves All nothing to do.
    Op()->m_editFind->setText(QString::fromStdString(Record(kA)->ip));
    Op()->OnBnClickedFind();
    ASSERT_EQ(Op()->m_hRootItem->childCount(), 1);
    EXPECT_FALSE(Op()->m_bAllShown);
    Op()->OnBnClickedAll();
    EXPECT_EQ(Op()->m_hRootItem->childCount(), 3);
    Op()->m_editFind->setText(QStringLiteral("127."));
    Op()->OnBnClickedFind();
    EXPECT_EQ(Op()->m_hRootItem->childCount(), 3);
    EXPECT_TRUE(Op()->m_bAllShown);
    EXPECT_TRUE(responder.Keys().isEmpty());
}

TEST_F(OperateBatchTest, RebootShowsEachDevicesResultAndOneSummary) {
    Open([](devicesim::Device& d) {
        if (d.mac == kB) d.faults.refuseCommands.insert("reboot");
        if (d.mac == kC) d.faults.loginError = 1;
    });
    Check({kA, kB, kC});
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(ItemText(kC), Result(kC, "info.Login_fail"));
    EXPECT_EQ(Count("msg.Ensure_reboot"), 1);
    EXPECT_EQ(Count("info.operate_completed"), 1);
    EXPECT_EQ(loginDialogs, 1);
    EXPECT_FALSE(Op()->IsBusy());
    // The rebooted device dropped its session; the refusing one kept it.
    EXPECT_EQ(Record(kA)->loggedIn, 0);
    EXPECT_EQ(Record(kA)->loginHandle, 0);
    EXPECT_EQ(Record(kB)->loggedIn, 1);
    EXPECT_EQ(CellOfMac(kA, kColLoginState), CellOfMac(kC, kColLoginState));

    // A language change says each result again in the new language, and
    // English again when the user goes back.
    const QString englishFail = Result(kB, "tx.fail");
    for (const char* language : {"chs", "eng"}) {
        int row = 0;
        while (g_LanguageTable[row].fileName != QLatin1String(language) + QStringLiteral(".lang")) ++row;
        platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, row, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(ItemText(kA), Result(kA, "tx.success")) << language;
        EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail")) << language;
        EXPECT_EQ(ItemText(kC), Result(kC, "info.Login_fail")) << language;
        EXPECT_EQ(ItemText(kB) == englishFail, std::string(language) == "eng") << language;
    }

    // The next batch starts from bare addresses.
    responder.Clear();
    Item(kA)->setCheckState(0, Qt::Unchecked);
    Item(kC)->setCheckState(0, Qt::Unchecked);
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
}

TEST_F(OperateBatchTest, DefaultSettingsUseTheDevicesAnswerAndReleaseTheSession) {
    Open([](devicesim::Device& d) {
        if (d.mac == kB) d.faults.refuseCommands.insert("defaults");
    });
    Check({kA, kB});
    Op()->m_dlgConfiguration->OnBnClickedDefault();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(Count("info.operate_completed"), 1);
    EXPECT_EQ(Record(kA)->loginHandle, 0);
    EXPECT_EQ(Record(kB)->loggedIn, 1);
    EXPECT_EQ(Op()->m_nTotal, 2);
}

TEST_F(OperateBatchTest, DefaultWhileBusyLeavesTheRunningBatchsTotal) {
    Open();
    Check({kA, kB});
    Op()->m_nTotal = 5;
    Op()->m_bUpgrading = true;
    Op()->m_dlgConfiguration->OnBnClickedDefault();
    EXPECT_EQ(responder.Keys(), QStringList{QStringLiteral("info.Configuring_wait")});
    EXPECT_EQ(Op()->m_nTotal, 5);
    Op()->m_bUpgrading = false;
}

TEST_F(OperateBatchTest, CancellingTheLoginEndsTheBatchWithoutSummary) {
    Open();
    // At the first device: nothing changes.
    Check({kA, kB});
    responder.Push(IDOK);      // the question
    responder.Push(IDCANCEL);  // the login dialog
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
    EXPECT_EQ(ItemText(kB), QString::fromStdString(Record(kB)->ip));
    EXPECT_EQ(Count("info.operate_completed"), 0);
    EXPECT_FALSE(Op()->IsBusy());

    // At a later device (the first is logged in already, so the dialog comes
    // at the second): the first keeps its result.
    int error = 0;
    ASSERT_EQ(DeviceLogin::LogIn(Record(kA), "admin", buildsettings::kDefaultDevicePassword, false,
                                 &error),
              1);
    responder.Clear();
    responder.Push(IDOK);
    responder.Push(IDCANCEL);
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), QString::fromStdString(Record(kB)->ip));
    EXPECT_EQ(Count("info.operate_completed"), 0);
    EXPECT_FALSE(Op()->IsBusy());
}

TEST_F(OperateBatchTest, EveryBusyFlagRefusesNewWork) {
    Open();
    Check({kA});
    Op()->m_editFind->setText(QStringLiteral("127.0.0.1"));
    const std::vector<std::atomic<bool>*> flags = {
        &Op()->m_bRebooting,    &Op()->m_bResetting, &Op()->m_bChangingPassword,
        &Op()->m_bChangingPort, &Op()->m_bUpgrading, &Op()->m_bImportingConfig};
    Op()->m_dlgUpgrade->m_editPath->setText(QStringLiteral("/tmp/f.upf"));
    Op()->m_dlgConfiguration->m_editPath->setText(QStringLiteral("/tmp/f.coi"));
    for (std::atomic<bool>* flag : flags) {
        *flag = true;
        responder.Clear();
        Op()->m_bAllShown = false;
        Op()->OnBnClickedFind();
        Op()->OnBnClickedAll();
        Op()->m_dlgReboot->OnBnClickedReboot();
        Op()->m_dlgConfiguration->OnBnClickedDefault();
        Op()->m_dlgConfiguration->OnBnClickedImport();
        Op()->m_dlgUpgrade->OnBnClickedUpgrade();
        Op()->m_dlgModifyPort->OnBnClickedModify();
        Op()->m_dlgModifyPassword->m_editNew->setText(QStringLiteral("abc"));
        Op()->m_dlgModifyPassword->m_editConfirm->setText(QStringLiteral("abc"));
        Op()->m_dlgModifyPassword->OnBnClickedModify();
        Page()->m_bTimerSearch = false;
        Page()->OnBnClickedSearch();
        window->OnBnClickedQuit();
        QCoreApplication::processEvents();
        EXPECT_EQ(Count("info.Configuring_wait"), 10);
        EXPECT_EQ(responder.Count(), 10);
        EXPECT_FALSE(window->m_bSearching);
        EXPECT_TRUE(window->isVisible());
        *flag = false;
    }
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
}

TEST_F(OperateBatchTest, PortsFollowInTheListAndAPartialWriteFails) {
    // B's session ends at its fourth request: records 81 and 155 are read
    // and 81 written, then the write of 155 finds no session, and the
    // restart that would bring the new ports in cannot be asked for.
    Open([](devicesim::Device& d) {
        if (d.mac == kB) d.faults.dropAfterRequests = 4;
    });
    Check({kA, kB});
    const uint16_t onvifBefore = Record(kA)->onvifPort;
    ASSERT_NE(onvifBefore, 0);
    const DeviceRecord bBefore = *Record(kB);
    // The list has its new ports by the time the summary box is up.
    QString portShownAtSummary;
    responder.SetHook([&](const modal::Request& request) {
        if (AnswerLogin(request)) return;
        if (request.key == QLatin1String("info.operate_completed")) {
            QCoreApplication::processEvents();  // as the box's own loop would
            portShownAtSummary = CellOfMac(kA, kColHttpPort);
        }
    });
    Op()->m_dlgModifyPort->m_editHttp->setText(QStringLiteral("8181"));
    Op()->m_dlgModifyPort->m_editTcp->setText(QStringLiteral("34600"));
    Op()->m_dlgModifyPort->m_editRtsp->setText(QStringLiteral("65535"));
    Op()->m_dlgModifyPort->OnBnClickedModify();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.fail"));
    EXPECT_EQ(Count("info.operate_completed"), 1);
    EXPECT_EQ(portShownAtSummary, QStringLiteral("8181"));
    // A restarted with the new ports; B still serves its old ones (the new
    // ones wait for its next start), and its record says so. Both sessions
    // are gone, so both show as logged out.
    EXPECT_EQ(Record(kA)->httpPort, 8181);
    EXPECT_EQ(Record(kA)->tcpPort, 34600);
    EXPECT_EQ(Record(kA)->onvifPort, 8181);
    EXPECT_EQ(Record(kB)->httpPort, bBefore.httpPort);
    EXPECT_EQ(Record(kB)->tcpPort, bBefore.tcpPort);
    EXPECT_EQ(Record(kB)->onvifPort, bBefore.onvifPort);
    EXPECT_EQ(simulator->FindDevice(kB)->tcpPort, bBefore.tcpPort);
    for (const char* mac : {kA, kB}) EXPECT_EQ(Record(mac)->loggedIn, 0) << mac;
    QCoreApplication::processEvents();  // UM_PORTS_CHANGED
    EXPECT_EQ(CellOfMac(kA, kColHttpPort), QStringLiteral("8181"));
    EXPECT_EQ(CellOfMac(kB, kColTcpPort), QString::number(bBefore.tcpPort));

    // The next batch on B logs in again on the ports it serves.
    ASSERT_TRUE(simulator->WaitUntilBack(kA, 5000));
    Op()->RestoreTouchedItems();
    Item(kA)->setCheckState(0, Qt::Unchecked);
    Op()->m_dlgReboot->OnBnClickedReboot();
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
}

TEST_F(OperateBatchTest, PortsChangedBeforeACancelledLoginStillReachTheList) {
    Open();
    int error = 0;
    ASSERT_EQ(DeviceLogin::LogIn(Record(kA), "admin", buildsettings::kDefaultDevicePassword, false,
                                 &error),
              1);
    Check({kA, kB});
    responder.Push(IDOK);
    responder.Push(IDCANCEL);
    Op()->m_dlgModifyPort->m_editHttp->setText(QStringLiteral("8282"));
    Op()->m_dlgModifyPort->OnBnClickedModify();
    EXPECT_EQ(Count("info.operate_completed"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(CellOfMac(kA, kColHttpPort), QStringLiteral("8282"));
}

TEST_F(OperateBatchTest, ANewPasswordIsKeptInTheRecordAndServesTheNextLogin) {
    Open();
    Check({kA, kB});
    auto* page = Op()->m_dlgModifyPassword;
    page->m_editOld->setText(loginPassword);
    page->m_editNew->setText(QStringLiteral("N3w-Pass"));
    page->m_editConfirm->setText(QStringLiteral("N3w-Pass"));
    page->OnBnClickedModify();
    EXPECT_EQ(ItemText(kA), Result(kA, "tx.success"));
    EXPECT_EQ(ItemText(kB), Result(kB, "tx.success"));
    EXPECT_EQ(Record(kA)->password, "N3w-Pass");
    int error = 0;
    DeviceRecord copy = *Record(kA);
    EXPECT_NE(DeviceLogin::Open(copy, "admin", "N3w-Pass", false, &error), 0);
    EXPECT_EQ(
        DeviceLogin::Open(copy, "admin", buildsettings::kDefaultDevicePassword, false, &error), 0);
}

TEST_F(OperateBatchTest, ThePasswordPageRefusesWhatTheDevicesCannotTake) {
    Open();
    Check({kA});
    auto* page = Op()->m_dlgModifyPassword;
    const struct {
        QString newPassword, confirmation;
        const char* key;
    } cases[] = {
        {QString(), QString(), "info.new_password_empty"},
        {QStringLiteral("abc"), QStringLiteral("abd"), "info.two_pas_inconsistent"},
    };
    for (const auto& c : cases) {
        responder.Clear();
        page->m_editNew->setText(c.newPassword);
        page->m_editConfirm->setText(c.confirmation);
        page->OnBnClickedModify();
        EXPECT_EQ(responder.Keys(), QStringList{QString::fromUtf8(c.key)});
    }
    // A blank is not allowed; 65 characters are cut to 64 while typing.
    responder.Clear();
    page->m_editNew->setText(QStringLiteral("ab c"));
    EXPECT_EQ(responder.Keys(), QStringList{QStringLiteral("strContainIllegalChar")});
    EXPECT_TRUE(page->m_editNew->text().isEmpty());
    page->m_editNew->setText(QString(65, QLatin1Char('a')));
    EXPECT_EQ(page->m_editNew->text().size(), 64);
    EXPECT_EQ(ItemText(kA), QString::fromStdString(Record(kA)->ip));
}

struct RuleCase {
    const char* name;
    bool deviceRule;
    const char* password;
    int classes, length;  // in the hint; 0: the password passes
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class OperatePasswordRuleTest : public fwtest::OperateFixture,
                                public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OperatePasswordRuleTest, ARefusedPasswordStopsTheBatchWithTheRulesHint) {
    const RuleCase& c = GetParam();
    SetConfig("PASSWORD_RULE", "ShowPasswordRule", QStringLiteral("1"));
    Open([&c](devicesim::Device& d) {
        d.passwordRule.enabled = c.deviceRule;
        d.passwordRule.minLength = 6;
        d.passwordRule.classes = 2;
    });
    ASSERT_TRUE(Op()->m_bShowPasswordRule);
    Check({kA, kB});
    auto* page = Op()->m_dlgModifyPassword;
    page->m_editOld->setText(loginPassword);
    page->m_editNew->setText(QString::fromUtf8(c.password));
    page->m_editConfirm->setText(QString::fromUtf8(c.password));
    page->OnBnClickedModify();
    EXPECT_FALSE(Op()->IsBusy());
    if (c.classes == 0) {
        EXPECT_EQ(Count("info.operate_completed"), 1) << c.name;
        EXPECT_EQ(ItemText(kB), Result(kB, "tx.success")) << c.name;
        EXPECT_TRUE(page->m_lblRuleHint->text().isEmpty());
        return;
    }
    const QString hint = CLanguage::Text("tx.PassWordRule")
                             .replace(QStringLiteral("PT"), QString::number(c.classes))
                             .replace(QStringLiteral("PL"), QString::number(c.length));
    EXPECT_EQ(page->m_lblRuleHint->text(), hint) << c.name;
    EXPECT_EQ(Count("info.operate_completed"), 0) << c.name;
    EXPECT_EQ(Record(kA)->password, buildsettings::kDefaultDevicePassword) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, OperatePasswordRuleTest,
                         ::testing::Values(RuleCase{"BuiltIn", false, "abcd1234", 4, 8},
                                           RuleCase{"BuiltInPasses", false, "aB3$efgh", 0, 0},
                                           RuleCase{"Device", true, "abcdef", 2, 6},
                                           RuleCase{"DevicePasses", true, "abc123", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(OperateBatchTest, APathTooLongForItsFieldIsRefusedNotCut) {
    Open();
    const QString longPath = QStringLiteral("/tmp/") + QString(260, QLatin1Char('f')) + QStringLiteral(".upf");
    const QString fitting = QStringLiteral("/tmp/firmware.upf");
    responder.Push(modal::Answer{IDOK, longPath});
    Op()->m_dlgUpgrade->OnBnClickedBrowse();
    EXPECT_EQ(responder.Keys().last(), QStringLiteral("info.path_too_long"));
    EXPECT_TRUE(Op()->m_dlgUpgrade->m_editPath->text().isEmpty());
    responder.Push(modal::Answer{IDOK, fitting});
    Op()->m_dlgUpgrade->OnBnClickedBrowse();
    EXPECT_EQ(Op()->m_dlgUpgrade->m_editPath->text(), fitting);
    responder.Push(modal::Answer{IDOK, longPath + QStringLiteral(".coi")});
    Op()->m_dlgConfiguration->OnBnClickedBrowse();
    EXPECT_TRUE(Op()->m_dlgConfiguration->m_strConfigFile.empty());
}

}  // namespace

namespace {

// A reboot of 64 devices of which four have gone silent since the search.
// The moment a silent device takes the login's connection (and so while the
// login waits on it), the simulator's thread posts an event to the GUI
// thread. Each such event must be handled before that device's result is
// known, with the result of every device before it already in the tree. The
// first one also asks for a search, as the period timer does: it waits for
// the batch to let go of its records.
TEST_F(OperateBatchTest, ABatchOverSilentDevicesKeepsTheWindowAliveAndShowsEachResultAsItComes) {
    std::vector<devicesim::Device> fleet = devicesim::GenerateFleet(64);
    for (devicesim::Device& d : fleet) {
        d.rebootMs = 300;
        d.passwordKey.clear();
    }
    // What the tree showed when the GUI thread handled the event posted for
    // a silent device: whether that device still waited for its result, and
    // whether every item above it showed one.
    struct Seen {
        std::string mac;
        bool waiting = false;
        bool earlierShown = false;
    };
    struct Events {
        bool open = true;  // GUI thread only: no handling after the test
        std::vector<Seen> seen;
        bool searchAsked = false;
    };
    auto events = std::make_shared<Events>();
    const auto hasResult = [](const QTreeWidgetItem* item) {
        return item->text(0).contains(QStringLiteral("  "));
    };
    onSimulatorLog = [this, events, hasResult](const std::string& line) {
        if (line.find("session held without an answer") == std::string::npos) return;
        const size_t open = line.find(" (");
        const std::string mac = line.substr(open + 2, line.find(')', open) - open - 2);
        // Queued from the simulator's thread: handed off as the program's
        // own queued calls are, so the thread sanitizer sees the order.
        const platform::Queuing queuing;
        QMetaObject::invokeMethod(
            qApp,
            platform::HandOff([this, events, hasResult, mac] {
                if (!events->open) return;
                QTreeWidgetItem* item = Item(mac.c_str());
                if (!item) return;
                QTreeWidgetItem* root = item->parent();
                Seen s{mac, !hasResult(item), true};
                for (int i = 0; i < root->indexOfChild(item); ++i)
                    s.earlierShown &= hasResult(root->child(i));
                events->seen.push_back(s);
                if (!events->searchAsked) {
                    events->searchAsked = true;
                    window->OnTimer(CSweepsmithDlg::kSearchTimer);
                }
            }),
            Qt::QueuedConnection);
    };
    OpenFleet(fleet);
    QTreeWidgetItem* root = Op()->m_hRootItem;
    ASSERT_EQ(root->childCount(), 64);
    std::vector<std::string> silent;
    for (const int i : {9, 26, 41, 58}) {
        silent.push_back(fleet[static_cast<size_t>(i)].mac);
        simulator->UpdateDevice(silent.back(),
                                [](devicesim::Device& d) { d.faults.silent = true; });
    }
    root->setCheckState(0, Qt::Checked);
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setCheckState(0, Qt::Checked);

    // The tree and the search count as the summary box shows them; the
    // search asked for meanwhile may replace the tree once the box is closed.
    const unsigned searchesBefore = window->m_search.Generation();
    unsigned searchesAtSummary = 0;
    std::map<std::string, std::pair<QString, std::string>> shownAtSummary;  // text, address
    responder.SetHook([&](const modal::Request& request) {
        if (AnswerLogin(request) || request.key != QLatin1String("info.operate_completed")) return;
        searchesAtSummary = window->m_search.Generation();
        for (const devicesim::Device& d : fleet)
            shownAtSummary[d.mac] = {ItemText(d.mac.c_str()), Record(d.mac.c_str())->ip};
    });
    Op()->m_dlgReboot->OnBnClickedReboot();  // returns once the batch has ended
    QCoreApplication::processEvents();       // whatever is still queued
    events->open = false;

    EXPECT_FALSE(Op()->IsBusy());
    EXPECT_TRUE(events->searchAsked);
    EXPECT_EQ(searchesAtSummary, searchesBefore);
    for (const std::string& mac : silent) {
        const bool handledWhileWaiting = std::any_of(
            events->seen.begin(), events->seen.end(),
            [&mac](const Seen& s) { return s.mac == mac && s.waiting && s.earlierShown; });
        EXPECT_TRUE(handledWhileWaiting) << mac;
    }
    int succeeded = 0;
    for (const devicesim::Device& d : fleet) {
        const bool quiet = std::find(silent.begin(), silent.end(), d.mac) != silent.end();
        const QString result = CLanguage::Text(quiet ? "info.Login_fail" : "tx.success");
        const auto& [text, ip] = shownAtSummary[d.mac];
        EXPECT_EQ(text, QString::fromStdString(ip) + QStringLiteral("  ") + result) << d.mac;
        succeeded += !quiet && text.endsWith(result);
    }
    EXPECT_EQ(succeeded, 60);
    EXPECT_EQ(Count("info.operate_completed"), 1);
    // The timer's tick during the batch leaves no mark: no search follows
    // the batch, and the tree keeps its results.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), searchesBefore);
    EXPECT_FALSE(window->Records().SearchDeferred());
    for (const devicesim::Device& d : fleet) EXPECT_EQ(ItemText(d.mac.c_str()), shownAtSummary[d.mac].first);
}

}  // namespace

namespace {

TEST_F(OperateBatchTest, ThePortPageTakesItsPresetsFromTheConfigurationAsTheReaderReadsThem) {
    SetConfig("DEFAULT_CFG", "Http_port", QStringLiteral("abc"));  // no digits: the preset stays
    SetConfig("DEFAULT_CFG", "Tcp_port", QStringLiteral(" 34600x"));
    SetConfig("DEFAULT_CFG", "Rtsp_port", QStringLiteral("65546"));  // its low 16 bits
    Open();
    Op()->OnBnClickedPortPage();
    EXPECT_EQ(Op()->m_dlgModifyPort->m_editHttp->text(), QStringLiteral("80"));
    EXPECT_EQ(Op()->m_dlgModifyPort->m_editTcp->text(), QStringLiteral("34600"));
    EXPECT_EQ(Op()->m_dlgModifyPort->m_editRtsp->text(), QStringLiteral("10"));
}

}  // namespace
