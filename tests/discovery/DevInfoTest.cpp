// The device list page against the simulated default fleet: search, the
// customer filter, cells, sorting, find, and the login by double click.
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "CDlgDevInfo.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "Sealword.h"

namespace {

using fwtest::WaitFor;

std::string Scramble(const char* plain) {
    char block[16] = {};
    std::strncpy(block, plain, sizeof block);
    char hex[33];
    EncryptString(block, hex);
    return hex;
}

class DevInfoTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override { StartFleet(); }
};

TEST_F(DevInfoTest, FirstSearchListsTheAdmittedDevicesInMacOrderWithTheirCells) {
    SetConfig("CUSTOMER_CFG", "Id", QString::fromStdString(Scramble("C0001")));
    OpenMainWindow();
    // The fleet's one device of customer C0107 is not admitted under C0001.
    const auto devices = simulator->Devices();
    ASSERT_EQ(devices.size(), 12u);
    ASSERT_EQ(Rows(), 11);
    EXPECT_EQ(Find<QLabel>("lblCount")->text(), "11");
    for (const auto& d : devices) EXPECT_EQ(RowOfMac(QString::fromStdString(d.mac)) < 0, d.customerCode == "C0107");
    for (int row = 1; row < Rows(); ++row) EXPECT_LT(Cell(row - 1, kColMac), Cell(row, kColMac));
    for (int row = 0; row < Rows(); ++row) EXPECT_EQ(Cell(row, kColNumber), QString::number(row + 1));

    struct Expect {
        const char* mac;
        int column;
        QString text;
    } cells[] = {
        {"02:1F:57:00:00:20", kColOnvifPort, "--"},                 // a recorder has no ONVIF port
        {"02:1F:57:00:00:0E", kColOnvifPort, "8081"},               // ONVIF 0: its HTTP port
        {"02:1F:57:00:00:0F", kColModel, "-- --"},                  // no model text
        {"02:1F:57:00:00:0A", kColActivation, CLanguage::GetText("tx.Activated")},
        {"02:1F:57:00:00:0C", kColActivation, CLanguage::GetText("tx.NotActivated")},
        {"02:1F:57:00:00:11", kColActivation, "--"},                // no activation support
        {"02:1F:57:00:00:0A", kColLoginState, CLanguage::GetText("tx.unLogin")},
        {"02:1F:57:00:00:0E", kColTcpPort, "34599"},
    };
    for (const Expect& e : cells) {
        const int row = RowOfMac(e.mac);
        ASSERT_GE(row, 0) << e.mac;
        EXPECT_EQ(Cell(row, e.column), e.text) << e.mac << " column " << e.column;
    }
}

TEST_F(DevInfoTest, SortsAddressesAsNumbersBothWays) {
    const std::string ip = simulator->FindDevice("02:1F:57:00:00:0A")->ip;
    const std::string prefix = ip.substr(0, ip.rfind('.') + 1);  // "127.b.0."
    simulator->UpdateDevice("02:1F:57:00:00:0A", [&](devicesim::Device& d) { d.ip = prefix + "100"; });
    simulator->UpdateDevice("02:1F:57:00:00:0B", [&](devicesim::Device& d) { d.ip = prefix + "9"; });
    OpenMainWindow();
    ASSERT_EQ(Rows(), 12);
    Page()->OnLvnColumnClick(kColIp);
    EXPECT_EQ(Cell(0, kColIp), QString::fromStdString(prefix + "9"));
    EXPECT_EQ(Cell(11, kColIp), QString::fromStdString(prefix + "100"));
    EXPECT_EQ(Cell(11, kColNumber), "12");
    Page()->OnLvnColumnClick(kColIp);
    EXPECT_EQ(Cell(0, kColIp), QString::fromStdString(prefix + "100"));

    Page()->OnLvnColumnClick(kColTcpPort);  // the TCP port sorts like the other ports
    EXPECT_EQ(Cell(11, kColTcpPort), "34599");

    // Clicking the number header checks every row, a second click unchecks them.
    Page()->OnLvnColumnClick(kColNumber);
    for (int row = 0; row < Rows(); ++row) EXPECT_TRUE(List()->GetCheck(row));
    Page()->OnLvnColumnClick(kColNumber);
    for (int row = 0; row < Rows(); ++row) EXPECT_FALSE(List()->GetCheck(row));
}

TEST_F(DevInfoTest, FindNarrowsAndAllRestores) {
    OpenMainWindow();
    Find<QLineEdit>("editFind")->setText("NVR");
    Click("btnFind");
    EXPECT_EQ(Rows(), 3);
    EXPECT_FALSE(Page()->m_bShowingAll);
    Click("btnAll");
    EXPECT_EQ(Rows(), 12);
    EXPECT_EQ(Find<QLabel>("lblCount")->text(), "12");

    // The cloud id is a hidden column under the default mask: no match there.
    Find<QLineEdit>("editFind")->setText("FWC0A7Q3M9K2L8P1");
    Click("btnFind");
    EXPECT_EQ(Rows(), 0);

    // While a search runs, FIND and ALL leave the map to the worker.
    window->m_bSearching = true;
    Click("btnAll");
    EXPECT_EQ(Rows(), 0);
    window->m_bSearching = false;
}

TEST_F(DevInfoTest, DoubleClickLogsInAndAWrongPasswordShowsItsErrorText) {
    OpenMainWindow();
    const int row = RowOfMac("02:1F:57:00:00:0B");
    DoubleClickRow(row);
    EXPECT_EQ(Cell(row, kColLoginState), CLanguage::GetText("tx.Logined"));
    const DeviceRecord* record = RecordOfRow(row);
    EXPECT_EQ(record->loggedIn, 1);
    EXPECT_NE(record->loginHandle, 0);
    EXPECT_EQ(responder.Count(), 0);

    DoubleClickRow(row);  // already logged in: nothing to say
    EXPECT_EQ(responder.Count(), 0);

    Find<QLineEdit>("editPassword")->setText("wrong");
    const int other = RowOfMac("02:1F:57:00:00:10");
    DoubleClickRow(other);
    ASSERT_EQ(responder.Keys(), QStringList({"info.login_fail_s"}));
    EXPECT_TRUE(responder.Requests()[0].text.contains(CLanguage::GetText("info.login_password_err")))
        << responder.Requests()[0].text.toStdString();
    EXPECT_EQ(Cell(other, kColLoginState), CLanguage::GetText("tx.unLogin"));
}

TEST_F(DevInfoTest, ASecondRequestDuringASearchStartsNoSecondWorker) {
    OpenMainWindow();
    const int oneSearch = CountLog("search from");
    ASSERT_GT(oneSearch, 0);
    window->OnBnClickedSearch();
    window->OnBnClickedSearch();  // dropped: the first is still running
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(CountLog("search from"), 2 * oneSearch);
    EXPECT_EQ(Rows(), 12);
}

TEST_F(DevInfoTest, SearchLogsOutEveryLoggedInDeviceFirst) {
    OpenMainWindow();
    DoubleClickRow(RowOfMac("02:1F:57:00:00:0B"));
    const int handle = RecordOfMac("02:1F:57:00:00:0B")->loginHandle;
    window->m_pendingLogouts.push_back(12345);  // a handle left behind by an address change
    window->OnBnClickedSearch();
    EXPECT_TRUE(window->m_pendingLogouts.empty());
    EXPECT_EQ(Rows(), 0);  // the rows went before the map was emptied
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ProbeLogout(handle), 0);  // already released by the search
}

}  // namespace
