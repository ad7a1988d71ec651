// The device list page against the simulated default fleet: search, the
// customer filter, cells, sorting, find, and the login by double click.
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "CDlgDevInfo.h"
#include "DeviceListColumns.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "Sealword.h"
#include "TextFit.h"
#include "UserMessages.h"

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

// A fill puts each cell as the cell's text, whether it went in as Latin-1
// bytes or through UTF-16: device texts beyond ASCII, ports, and the
// language's own texts in English and Chinese.
TEST(DevInfoFill, EveryCellReadsAsTheCellsText) {
    DeviceMap devices;
    const auto add = [&](const char* mac, const char* model, const char* cloud, int32_t activation,
                         uint8_t loggedIn, uint16_t onvifPort) {
        DeviceRecord& r = devices[mac];
        r.valid = 1;
        r.mac = mac;
        r.ip = "127.0.0.5";
        r.deviceType = "IPC";
        r.version = "V5.6.3 build 210412";
        r.httpPort = 80;
        r.tcpPort = 8000;
        r.onvifPort = onvifPort;
        r.model = model;
        r.cloudId = cloud;
        r.deviceTime = "2026-12-17 19:20:00";
        r.activation = activation;
        r.loggedIn = loggedIn;
    };
    add("02:1F:57:00:00:01", "DS-2CD", "", 3, 1, 0);
    add("02:1F:57:00:00:02", "\xE7\x9B\xB8\xE6\x9C\xBA-28", "AB12", 1, 0, 8080);  // UTF-8 Chinese
    add("02:1F:57:00:00:03", "Caf\xC3\xA9", "\xC9\xE3", 0, 2, 65535);  // UTF-8 e acute; not UTF-8
    for (const char* language : {"chs", "eng"}) {
        ASSERT_TRUE(CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(language)),
            true));
        CDlgDevInfo page(nullptr);
        CMyColorListCtrlEx* list = page.m_listDevices;
        page.FillList(list, devices);
        ASSERT_EQ(list->GetItemCount(), 3);
        int row = 0;
        for (const auto& entry : devices) {
            EXPECT_EQ(list->GetItemText(row, kColNumber), QString::number(row + 1));
            for (int column = 1; column < kDevInfoColumnCount; ++column)
                EXPECT_EQ(list->GetItemText(row, column), DeviceCellText(entry.second, column))
                    << language << " row " << row << " column " << column;
            ++row;
        }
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

// The address header orders the rows as a comparison of each two did: equal
// addresses and texts that are no address (as 255.255.255.255) keep their
// order, both ways.
TEST(DevInfoSort, AddressesThatTieOrDoNotReadKeepTheirOrderBothWays) {
    DeviceMap devices;
    const char* addresses[] = {"127.0.0.100", "not an address", "127.0.0.9", "255.255.255.255",
                               "10.0.0.1",    "127.0.0.9",      "",          "010.0.0.1",
                               "1.2.3",       "256.1.1.1",      "127.0.0.9 "};
    char name = 'a';
    for (const char* ip : addresses) {
        DeviceRecord& r = devices[std::string(1, name)];
        r.valid = 1;
        r.mac = std::string(1, name++);
        r.ip = ip;
    }
    CDlgDevInfo page(nullptr);
    page.FillList(page.m_listDevices, devices);
    ResetDevInfoSortStates();
    const auto order = [&page] {
        QString names;
        for (int row = 0; row < page.m_listDevices->GetItemCount(); ++row)
            names += page.m_listDevices->GetItemText(row, kColMac);
        return names;
    };
    page.OnLvnColumnClick(kColIp);
    EXPECT_EQ(order(), "ihecfkabdgj");
    page.OnLvnColumnClick(kColIp);
    EXPECT_EQ(order(), "bdgjacfkehi");
    EXPECT_EQ(page.m_listDevices->GetItemText(10, kColNumber), "11");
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

namespace {

// In every language the list's headings, its state cells and the count of
// devices found fit their places; the count at four digits, as a search
// lists up to 1024 devices.
TEST_F(DevInfoTest, HeadingsStateCellsAndTheCountFitInEveryLanguage) {
    OpenMainWindow();
    ASSERT_GT(Rows(), 0);
    auto* count = Find<QLabel>("lblCount");
    for (int row = 0; row < kLanguageCount; ++row) {
        platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, row, 0);
        QCoreApplication::processEvents();
        count->setText(QStringLiteral("1024"));
        const QString language = g_LanguageTable[row].fileName;
        QStringList clipped = fwtest::ClippedTexts(Page());
        clipped << fwtest::ClippedCells(List());
        EXPECT_TRUE(clipped.isEmpty()) << language.toStdString() << ", texts that do not fit:\n"
                                       << clipped.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
