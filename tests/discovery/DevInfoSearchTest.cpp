// The device list across searches, against the simulated default fleet: a
// late done message of an earlier search, the login state finding its row
// after the rows moved, and devices that answer a search late.
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <vector>

#include "CDlgDevInfo.h"
#include "CDlgMainMenu.h"
#include "CMyColorListCtrlEx.h"
#include "CxSkinButton.h"
#include "DeviceListColumns.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "SearchSession.h"

namespace {

using fwtest::WaitFor;

// Holds back the done messages that reach a page while it is set.
class DoneCatcher : public QObject {
public:
    bool holding = true;
    std::vector<platform::WPARAM> held;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!holding) return false;
        platform::UserMessageEvent* m = platform::UserMessageEvent::Received(event);
        if (!m || m->msg != platform::UM_SEARCH_DONE) return false;
        held.push_back(m->wParam);
        return true;
    }
};

class DevInfoSearchTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
    }
    CDlgDevInfo* Page() { return window->m_dlgDevInfo; }
    CMyColorListCtrlEx* List() { return Page()->m_listDevices; }
    int Rows() { return List()->GetItemCount(); }
    int RowOfMac(const char* mac) {
        for (int row = 0; row < Rows(); ++row)
            if (List()->GetItemText(row, kColMac) == mac) return row;
        return -1;
    }
    bool PageEnabled() {
        return Page()->m_btnSearch->isEnabled() || Page()->m_btnFind->isEnabled() ||
               Page()->m_btnAll->isEnabled();
    }
};

TEST_F(DevInfoSearchTest, ALateDoneOfAnEarlierSearchLeavesTheRunningSearchAlone) {
    // With the batch page on screen the device list's done message is posted,
    // so it can still be queued when the next search is accepted.
    window->SwitchPage(CDlgMainMenu::kPageOperate);
    DoneCatcher catcher;
    Page()->installEventFilter(&catcher);
    window->OnBnClickedSearch();
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(catcher.held.size(), 1u);
    const platform::WPARAM first = catcher.held[0];

    window->OnBnClickedSearch();  // accepted: the first search has finished
    ASSERT_TRUE(window->m_bSearching);
    catcher.holding = false;
    platform::SendUserMessage(Page(), platform::UM_SEARCH_DONE, first);
    EXPECT_FALSE(PageEnabled());
    EXPECT_EQ(Rows(), 0);

    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    ASSERT_TRUE(WaitFor([this] { return Rows() > 0; }));
    EXPECT_TRUE(Page()->m_btnSearch->isEnabled());
    EXPECT_TRUE(Page()->m_btnFind->isEnabled() && Page()->m_btnAll->isEnabled());
    EXPECT_EQ(Rows(), 12);
}

// Notes, as the done message reaches the device list, whether the search is
// still running, and clicks Search as soon as the page is back.
class ClickWhenBack : public QObject {
public:
    explicit ClickWhenBack(CSweepsmithDlg* window) : m_window(window) {}
    int done = 0;
    bool searchingWhenDone = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        platform::UserMessageEvent* m = platform::UserMessageEvent::Received(event);
        if (m && m->msg == platform::UM_SEARCH_DONE && done++ == 0) {
            searchingWhenDone = m_window->IsSearching();
            // Queued, so the click comes right after the page has taken the
            // rows, while the worker is only returning from its message.
            QTimer::singleShot(0, m_window->m_dlgDevInfo->m_btnSearch, &QAbstractButton::click);
        }
        return false;
    }

private:
    CSweepsmithDlg* m_window;
};

TEST_F(DevInfoSearchTest, AClickAsSoonAsTheRowsAreBackStartsTheNextSearch) {
    ClickWhenBack clicker(window.get());
    Page()->installEventFilter(&clicker);
    const unsigned before = window->m_search.Generation();
    Page()->OnBnClickedSearch();
    ASSERT_TRUE(WaitFor([&] { return clicker.done >= 1; }));
    EXPECT_FALSE(clicker.searchingWhenDone);
    // The click right after those rows started a search of its own.
    ASSERT_TRUE(WaitFor([&] { return window->m_search.Generation() == before + 2 && clicker.done >= 2; }));
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching && Rows() == 12; }));
    EXPECT_TRUE(Page()->m_btnSearch->isEnabled());
}

TEST_F(DevInfoSearchTest, LoginStateReachesItsRowAfterASortAndAFind) {
    const char* mac = "02:1F:57:00:00:0B";
    const QString loggedIn = CLanguage::GetText("tx.Logined");
    const QString loggedOut = CLanguage::GetText("tx.unLogin");

    Page()->OnLvnColumnClick(kColMac);
    Page()->OnLvnColumnClick(kColMac);  // descending: every row moved
    ASSERT_NE(RowOfMac(mac), 1);
    Page()->SetDeviceLoginState(mac, 1);
    for (int row = 0; row < Rows(); ++row)
        EXPECT_EQ(List()->GetItemText(row, kColLoginState),
                  row == RowOfMac(mac) ? loggedIn : loggedOut)
            << row;
    EXPECT_EQ(Page()->RowRecord(RowOfMac(mac))->loggedIn, 1);

    // A find that leaves the device on another row, then one that hides it.
    Page()->m_editFind->setText("02:1F:57:00:00:0B");
    Page()->OnBnClickedFind();
    ASSERT_EQ(Rows(), 1);
    Page()->SetDeviceLoginState(mac, 2);
    EXPECT_EQ(List()->GetItemText(0, kColLoginState), "");
    Page()->m_editFind->setText("02:1F:57:00:00:20");
    Page()->OnBnClickedFind();
    ASSERT_EQ(Rows(), 1);
    Page()->SetDeviceLoginState(mac, 0);  // not shown: no row changes
    EXPECT_EQ(List()->GetItemText(0, kColLoginState), loggedOut);
    EXPECT_EQ(Page()->RowRecord(0)->loggedIn, 0);

    // After a search the rows are new and so is the index.
    window->OnBnClickedSearch();
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    QCoreApplication::processEvents();
    Page()->SetDeviceLoginState(mac, 1);
    EXPECT_EQ(List()->GetItemText(RowOfMac(mac), kColLoginState), loggedIn);
}

// Devices that answer a search late but within the time the program gives it
// are listed, however long the others have been quiet by then; one that
// answers after that time is not.
TEST_F(DevInfoSearchTest, DevicesThatAnswerLateButInTimeAreListed) {
    struct Late {
        const char* mac;
        int lateMs;
        bool listed;
    } const late[] = {
        {"02:1F:57:00:00:0A", 900, true},   // a camera
        {"02:1F:57:00:00:21", 2200, true},  // a recorder, near the end of the time
        {"02:1F:57:00:00:22", SearchSession::kSearchTimeoutMs + 1500, false},
    };
    for (const Late& l : late)
        ASSERT_TRUE(simulator->UpdateDevice(
            l.mac, [&](devicesim::Device& d) { d.faults.slowMs = l.lateMs; }));
    // The search as the program runs it, without the fixture's early end.
    ProbeTestSetTiming(2000, 2000, 0);
    SearchAndWait();
    for (const Late& l : late)
        EXPECT_EQ(RowOfMac(l.mac) >= 0, l.listed) << l.mac << " " << l.lateMs << " ms late";
    EXPECT_EQ(Rows(), 11);
}

}  // namespace
