// The IP-channel window on its own for a recorder of the simulator: the
// channel list, Save, ClearAll and Delete round trips, the status and the
// bandwidth rows, the camera search with Add and QuickSet, the keys, and a
// picture in English and Chinese.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "CDlgChannelSetting.h"
#include "CDlgDevsOperation.h"
#include "CMyColorListCtrlEx.h"
#include "ChannelFleet.h"
#include "Language.h"
#include "ModalResponder.h"
#include "SingleFlight.h"
#include "WindowTest.h"

// Failures show a message box's key as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using channeltest::ChannelFixture;
using fwtest::Click;
using fwtest::Find;

namespace {

const std::string kCameraPassword = buildsettings::kDefaultDevicePassword;

// A table entry as one text, so that whole tables compare and print.
std::string Row(const wire::ChannelEntry& e) {
    return std::to_string(e.enabled) + " " + e.ip + ":" + std::to_string(e.port) + " " + e.user +
           "/" + e.password + " p" + std::to_string(e.protocol) + " " + e.rtspMain + " " +
           e.rtspSub;
}

std::vector<std::string> Rows(const std::vector<wire::ChannelEntry>& table) {
    std::vector<std::string> rows;
    for (const wire::ChannelEntry& e : table) rows.push_back(Row(e));
    return rows;
}

class ChannelWindowTest : public ChannelFixture {
protected:
    void SetUp() override {
        LoadLanguage("eng");
        StartFleet(channeltest::Fleet());
        record_ = LoggedInRecorder();
    }
    void TearDown() override {
        host_.reset();
        ChannelFixture::TearDown();
    }
    static void LoadLanguage(const char* name) {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(name)), true);
    }
    void OpenHost() {
        host_ = std::make_unique<CDlgDevsOperation>(&record_);
        ASSERT_TRUE(host_->OnInitDialog());
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }
    CDlgChannelSetting* Page() { return host_->Page(); }
    template <typename T = QWidget>
    T* Control(const char* name) {
        return Find<T>(host_.get(), QString::fromLatin1(name));
    }
    QString Text(const char* edit) { return Control<QLineEdit>(edit)->text(); }
    void Type(const char* edit, const QString& text) { Control<QLineEdit>(edit)->setText(text); }
    void Type(const char* edit, const std::string& text) {
        Type(edit, QString::fromStdString(text));
    }
    // Chooses channel index in the list as the user does.
    void Choose(int index) {
        auto* combo = Control<QComboBox>("comboChannel");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Runs a timer's read and waits for its result.
    void Tick(int timer) {
        Page()->OnTimer(timer);
        const bool state = timer == CDlgChannelSetting::kStateTimer;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return state ? !Page()->IsStateReadRunning() : !Page()->IsBandwidthReadRunning();
        }));
    }
    QString Status() {
        Tick(CDlgChannelSetting::kStateTimer);
        return Control<QLabel>("textStatus")->text();
    }
    std::vector<std::string> DeviceRows() { return Rows(DeviceTable()); }
    QStringList Boxes() {
        const QStringList keys = responder_.Keys();
        responder_.Clear();
        return keys;
    }

    DeviceRecord record_;
    modal::ScriptedResponder responder_;
    modal::ScopedResponder scoped_{&responder_};
    std::unique_ptr<CDlgDevsOperation> host_;
};

}  // namespace

TEST_F(ChannelWindowTest, ListsTheChannelsAndSavesWhatIsReadBack) {
    OpenHost();
    auto* combo = Control<QComboBox>("comboChannel");
    ASSERT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("1-Network"));
    EXPECT_EQ(combo->itemText(7), QStringLiteral("8-Network"));
    EXPECT_EQ(host_->TitleStatic()->text(), QStringLiteral("Channel Settings"));
    EXPECT_EQ(Text("editIp").toStdString(), Ip(channeltest::kCameraC));
    EXPECT_EQ(Text("editPassword"), QStringLiteral("not-the-password"));

    Choose(2);
    EXPECT_EQ(Text("editIp"), QString());
    EXPECT_EQ(Status(), QStringLiteral("Not configured"));
    Choose(1);
    EXPECT_EQ(Status(), QStringLiteral("Connected"));
    Type("editIp", Ip(channeltest::kCameraA));
    Type("editPort", QStringLiteral("34567"));
    Type("editUser", QStringLiteral("admin"));
    Type("editPassword", kCameraPassword);
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveSuccess")});
    const wire::ChannelEntry saved = DeviceTable()[1];
    EXPECT_EQ(saved.ip, Ip(channeltest::kCameraA));
    EXPECT_EQ(saved.port, 34567);
    EXPECT_EQ(saved.user, "admin");
    EXPECT_EQ(saved.password, kCameraPassword);
    EXPECT_EQ(Status(), QStringLiteral("Connected"));

    // A wrong password shows as such; a blank address frees the channel.
    Type("editPassword", QStringLiteral("wrong"));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Status(), QStringLiteral("Wrong user name or password"));
    Type("editIp", QString());
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(DeviceTable()[1].ip, "");
    EXPECT_EQ(Status(), QStringLiteral("Not configured"));
}

TEST_F(ChannelWindowTest, PortTextsLettersGiveZeroAndTooLargeIsRefused) {
    OpenHost();
    Choose(1);
    const int before = DeviceTable()[1].port;
    Type("editPort", QStringLiteral("70000"));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("PortOutOfRange")});
    EXPECT_EQ(DeviceTable()[1].port, before);

    Type("editPort", QStringLiteral("abc"));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveSuccess")});
    EXPECT_EQ(DeviceTable()[1].port, 0);
}

TEST_F(ChannelWindowTest, AFailedSaveIsNotCarriedByTheNextWrite) {
    OpenHost();
    Choose(1);
    std::vector<wire::ChannelEntry> expected = DeviceTable();
    const QString tooLong(300, QLatin1Char('x'));
    Type("editIp", Ip(channeltest::kCameraA));
    Type("editPassword", tooLong);
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveFail")});
    EXPECT_EQ(DeviceRows(), Rows(expected));
    // What the user typed stays in the fields.
    EXPECT_EQ(Text("editPassword"), tooLong);
    EXPECT_EQ(Text("editIp").toStdString(), Ip(channeltest::kCameraA));

    // Delete writes the table as last read, not with the refused password.
    Click(host_.get(), QStringLiteral("buttonDelete"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("DeleteSuccess")});
    expected[1].ip.clear();
    EXPECT_EQ(DeviceRows(), Rows(expected));
}

TEST_F(ChannelWindowTest, ClearAllFreesEveryChannel) {
    OpenHost();
    Click(host_.get(), QStringLiteral("buttonClearAll"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("ClearSuccess")});
    for (const wire::ChannelEntry& e : DeviceTable()) EXPECT_EQ(e.ip, "");
    EXPECT_EQ(Text("editIp"), QString());
}

TEST_F(ChannelWindowTest, BandwidthRowsShowAfterAReadAndHideAfterAFailedOne) {
    OpenHost();
    auto* rowIn = Control<QLabel>("textBandwidthIn");
    EXPECT_FALSE(rowIn->isVisible());
    Tick(CDlgChannelSetting::kBandwidthTimer);
    EXPECT_TRUE(rowIn->isVisible());
    EXPECT_TRUE(Control<QLabel>("labelBandwidthOut")->isVisible());
    // In use follows the connected channel; the limits are the recorder's.
    EXPECT_TRUE(rowIn->text().endsWith(QStringLiteral("Mbps/160Mbps")))
        << rowIn->text().toStdString();
    EXPECT_TRUE(
        Control<QLabel>("textBandwidthOut")->text().endsWith(QStringLiteral("Mbps/160Mbps")));
    EXPECT_EQ(Status(), QStringLiteral("Wrong user name or password"));

    sim().Stop();
    Tick(CDlgChannelSetting::kBandwidthTimer);
    EXPECT_FALSE(rowIn->isVisible());
    EXPECT_FALSE(Control<QLabel>("labelBandwidthIn")->isVisible());
    EXPECT_EQ(Status(), QStringLiteral("Unknown"));
}

TEST_F(ChannelWindowTest, SearchListsTheFilterProtocolsCamerasAsOftenAsReported) {
    OpenHost();
    Click(host_.get(), QStringLiteral("buttonSearch"));
    auto* list = Control<CMyColorListCtrlEx>("listSearch");
    // Every camera of the fleet is of the filter protocol; the first twice.
    ASSERT_EQ(list->GetItemCount(), 5);
    EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(list->GetItemText(0, 3).toStdString(), Ip(channeltest::kCameraA));
    EXPECT_EQ(list->GetItemText(4, 3).toStdString(), Ip(channeltest::kCameraA));
    EXPECT_EQ(list->GetItemText(0, 2), QStringLiteral("Private"));
    EXPECT_EQ(list->GetItemText(0, 5), QStringLiteral("LAN1"));
    EXPECT_EQ(list->GetItemText(4, 5), QStringLiteral("WLAN1"));
    EXPECT_EQ(list->GetColumnText(2), QStringLiteral("Protocol"));

    // The first column's header checks every row, then clears them all.
    Page()->OnLvnColumnclickSearchList(0);
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(list->GetCheck(r));
    Page()->OnLvnColumnclickSearchList(0);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(list->GetCheck(r));
    list->SetCheck(3, true);
    Page()->OnLvnColumnclickSearchList(0);
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(list->GetCheck(r));
    Page()->OnLvnColumnclickSearchList(1);
    EXPECT_TRUE(list->GetCheck(0));
}

TEST_F(ChannelWindowTest, AddFillsTheFieldsOnce) {
    OpenHost();
    Choose(3);
    Click(host_.get(), QStringLiteral("buttonAdd"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("msg.Sel_one_dev_first")});
    Click(host_.get(), QStringLiteral("buttonSearch"));
    auto* list = Control<CMyColorListCtrlEx>("listSearch");
    list->SetCheck(1, true);
    Click(host_.get(), QStringLiteral("buttonAdd"));
    EXPECT_EQ(Text("editIp").toStdString(), Ip(channeltest::kCameraB));
    EXPECT_EQ(Text("editPort"), QStringLiteral("34567"));
    Click(host_.get(), QStringLiteral("buttonAdd"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("msg.theIPAddressHaveBeenAdded")});
    Type("editPassword", kCameraPassword);
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(DeviceTable()[3].ip, Ip(channeltest::kCameraB));
    EXPECT_EQ(DeviceTable()[3].protocol, 1);
}

TEST_F(ChannelWindowTest, QuickSetPlacesByAddressTextAndSkipsChannelsInUse) {
    OpenHost();
    Click(host_.get(), QStringLiteral("buttonQuickSet"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("msg.Sel_one_dev_first")});
    Click(host_.get(), QStringLiteral("buttonSearch"));
    Page()->OnLvnColumnclickSearchList(0);
    Click(host_.get(), QStringLiteral("buttonQuickSet"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("QuickSetSuccess")});
    const auto table = DeviceTable();
    // ".10" sorts before ".9"; C and D are on channels already; the camera
    // reported twice fills one channel.
    EXPECT_EQ(table[2].ip, Ip(channeltest::kCameraA));
    EXPECT_EQ(table[3].ip, Ip(channeltest::kCameraB));
    EXPECT_EQ(table[4].ip, "");
    EXPECT_EQ(table[2].port, 34567);
    EXPECT_EQ(table[2].protocol, 1);
    // The user and password come from the fields (channel 1's).
    EXPECT_EQ(table[2].password, "not-the-password");
    EXPECT_EQ(table[0].ip, Ip(channeltest::kCameraC));

    // Everything checked is on a channel now: nothing is written.
    Click(host_.get(), QStringLiteral("buttonQuickSet"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("QuickSetFail")});
}

TEST_F(ChannelWindowTest, EnterDoesNothingAndEscapeClosesTheWindow) {
    OpenHost();
    auto* ip = Control<QLineEdit>("editIp");
    ip->setFocus();
    QTest::keyClick(ip, Qt::Key_Return);
    Control<QWidget>("buttonSave")->setFocus();
    QTest::keyClick(Control<QWidget>("buttonSave"), Qt::Key_Return);
    EXPECT_TRUE(host_->isVisible());
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_TRUE(Boxes().isEmpty());
    QTest::keyClick(ip, Qt::Key_Escape);
    EXPECT_FALSE(host_->isVisible());
    EXPECT_EQ(host_->result(), IDCANCEL);
}

TEST_F(ChannelWindowTest, ReopeningOpensANewConnectionAndClient) {
    OpenHost();
    const KXHANDLE first = Page()->Channels().Handle();
    ASSERT_NE(first, 0);
    ASSERT_NE(Page()->Channels().Cgi(), nullptr);
    host_.reset();
    CKXChannelSetting table;
    EXPECT_NE(KXDeviceIoControl(first, 83, nullptr, &table, 1000), KXCORE_OK);

    OpenHost();
    EXPECT_NE(Page()->Channels().Handle(), 0);
    EXPECT_EQ(Page()->Channels().ReadTable(), KXCORE_OK);
    Tick(CDlgChannelSetting::kBandwidthTimer);
    EXPECT_TRUE(Control<QLabel>("textBandwidthIn")->isVisible());
}

TEST_F(ChannelWindowTest, ARecorderNotLoggedInIsNotOpened) {
    DeviceRecord notLoggedIn = record_;
    notLoggedIn.loggedIn = 0;
    CDlgDevsOperation host(&notLoggedIn);
    EXPECT_EQ(host.DoModal(), IDCANCEL);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.Login_fail")});
}

TEST(SingleFlight, NoSecondRunWhileOneIsOn) {
    QObject receiver;
    SingleFlight flight;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int delivered = 0;
    ASSERT_TRUE(flight.Run(&receiver, [&, released]() -> std::function<void()> {
        released.wait();
        return [&] { ++delivered; };
    }));
    EXPECT_TRUE(flight.Busy());
    EXPECT_FALSE(flight.Run(&receiver, [] { return std::function<void()>(); }));
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == 1; }));
    EXPECT_FALSE(flight.Busy());
    EXPECT_TRUE(flight.Run(&receiver, [] { return std::function<void()>(); }));
    flight.Join();
}

class ChannelScreens : public ChannelWindowTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ChannelScreens, WindowWithASearchList) {
    LoadLanguage(GetParam());
    OpenHost();
    Page()->ApplyLanguage();
    Click(host_.get(), QStringLiteral("buttonSearch"));
    Page()->OnLvnColumnclickSearchList(0);
    Tick(CDlgChannelSetting::kBandwidthTimer);
    Status();
    const QString lang = QLatin1String(GetParam());
    fwtest::SaveScreen(*host_, lang == QLatin1String("eng")
                                   ? QStringLiteral("CDlgDevsOperation")
                                   : QStringLiteral("CDlgDevsOperation_") + lang);
}

INSTANTIATE_TEST_SUITE_P(Languages, ChannelScreens, ::testing::Values("eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"));

namespace {

// Every failure path below ends by reading the recorder's table back: it is
// what it was before the failed step, but for the steps the user saw succeed.
class ChannelFaultTest : public ChannelWindowTest {
protected:
    void Fault(const std::function<void(devicesim::CoreFaults&)>& change) {
        ASSERT_TRUE(sim_->UpdateDevice(channeltest::kRecorderMac,
                                       [&](devicesim::Device& d) { change(d.control.faults); }));
    }
    // The simulator's lines from index from on that are requests to the
    // recorder (KXCore control codes, web requests).
    std::vector<std::string> RequestsFrom(size_t from) {
        const std::string recorder =
            Ip(channeltest::kRecorderMac) + " (" + channeltest::kRecorderMac + "): ";
        const std::vector<std::string> lines = LogLines();
        std::vector<std::string> requests;
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(recorder + "control code ") != std::string::npos ||
                lines[i].find(recorder + "web ") != std::string::npos)
                requests.push_back(lines[i]);
        }
        return requests;
    }
};

// A table that holds fewer entries than the recorder has channels: ClearAll
// cannot clear them all, so it clears none, says so, and the next Delete
// writes only its own channel.
TEST_F(ChannelFaultTest, AClearAllThatCannotFinishChangesNothing) {
    const std::string cameraB = Ip(channeltest::kCameraB);
    ASSERT_TRUE(sim_->UpdateDevice(channeltest::kRecorderMac, [&](devicesim::Device& d) {
        std::vector<wire::ChannelEntry>& entries = d.control.table.channels;
        entries.resize(4);
        entries[3] = entries[1];
        entries[3].ip = cameraB;
    }));
    OpenHost();
    Choose(3);
    std::vector<wire::ChannelEntry> expected = DeviceTable();
    Click(host_.get(), QStringLiteral("buttonClearAll"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("ClearFail")});
    EXPECT_EQ(DeviceRows(), Rows(expected));

    Click(host_.get(), QStringLiteral("buttonDelete"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("DeleteSuccess")});
    expected[3].ip.clear();
    EXPECT_EQ(DeviceRows(), Rows(expected));
}

// A refused Save whose re-read fails too: nothing more is written until the
// table was read again, so the refused password never reaches the recorder.
TEST_F(ChannelFaultTest, AfterARefusedWriteNothingIsWrittenUntilTheTableIsReadAgain) {
    OpenHost();
    Choose(1);
    std::vector<wire::ChannelEntry> expected = DeviceTable();
    Fault([](devicesim::CoreFaults& f) { f.refuseCodes = {83, 84}; });
    Type("editPassword", QStringLiteral("typed-but-refused"));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveFail")});
    EXPECT_EQ(DeviceRows(), Rows(expected));

    Choose(0);  // its read is refused too
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.channel_table_unreadable")});
    Click(host_.get(), QStringLiteral("buttonDelete"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.channel_table_unreadable")});
    EXPECT_EQ(DeviceRows(), Rows(expected));

    Fault([](devicesim::CoreFaults& f) { f.refuseCodes.clear(); });
    Click(host_.get(), QStringLiteral("buttonDelete"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("DeleteSuccess")});
    expected[0].ip.clear();
    EXPECT_EQ(DeviceRows(), Rows(expected));
}

// A read that times out ends KXCore's connection; the next action opens a
// new one with the same login instead of failing for good, and says so when
// the recorder cannot be reached again.
TEST_F(ChannelFaultTest, ATimedOutReadIsFollowedByANewConnection) {
    OpenHost();
    std::vector<wire::ChannelEntry> expected = DeviceTable();
    Fault([](devicesim::CoreFaults& f) { f.slowMs = RecorderChannels::kTimeoutMs + 500; });
    Click(host_.get(), QStringLiteral("buttonRefresh"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.channel_table_unreadable")});
    EXPECT_EQ(DeviceRows(), Rows(expected));

    Fault([](devicesim::CoreFaults& f) {
        f.slowMs = 0;
        f.refuseOpen = true;
    });
    Choose(1);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.login_con_host")});
    Type("editIp", Ip(channeltest::kCameraB));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.login_con_host")});
    Click(host_.get(), QStringLiteral("buttonSearch"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("info.login_con_host")});
    EXPECT_EQ(DeviceRows(), Rows(expected));

    Fault([](devicesim::CoreFaults& f) { f.refuseOpen = false; });
    Choose(1);
    EXPECT_EQ(Boxes(), QStringList());
    Click(host_.get(), QStringLiteral("buttonSearch"));
    EXPECT_EQ(Control<CMyColorListCtrlEx>("listSearch")->GetItemCount(), 5);
    Type("editIp", Ip(channeltest::kCameraB));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveSuccess")});
    expected[1].ip = Ip(channeltest::kCameraB);
    EXPECT_EQ(DeviceRows(), Rows(expected));
}

// The state timer's read times out first on a recorder that stopped
// answering in time: the connection it ended is opened anew by the next
// action, which does not fail for it.
TEST_F(ChannelFaultTest, AStateReadThatTimedOutDoesNotFailTheNextAction) {
    OpenHost();
    Choose(1);
    std::vector<wire::ChannelEntry> expected = DeviceTable();
    Fault([](devicesim::CoreFaults& f) { f.slowMs = RecorderChannels::kTimeoutMs + 500; });
    Page()->OnTimer(CDlgChannelSetting::kStateTimer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Page()->IsStateReadRunning(); },
                                3 * RecorderChannels::kTimeoutMs));
    EXPECT_EQ(Control<QLabel>("textStatus")->text(), QStringLiteral("Unknown"));
    Fault([](devicesim::CoreFaults& f) { f.slowMs = 0; });

    Type("editIp", Ip(channeltest::kCameraB));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveSuccess")});
    expected[1].ip = Ip(channeltest::kCameraB);
    EXPECT_EQ(DeviceRows(), Rows(expected));
}

// Closing the window while a bandwidth read waits on a slow web service ends
// that read at once: the window is gone before the recorder has answered.
TEST_F(ChannelFaultTest, ClosingEndsABandwidthReadAtOnce) {
    OpenHost();
    Tick(CDlgChannelSetting::kBandwidthTimer);  // the client is made and answers
    ASSERT_TRUE(sim_->UpdateDevice(channeltest::kRecorderMac,
                                   [](devicesim::Device& d) { d.faults.slowMs = 2500; }));
    auto answered = [this] {
        int n = 0;
        for (const std::string& line : LogLines())
            n += line.find("web GET /rmlcgi/bandwidth") != std::string::npos;
        return n;
    };
    const int before = answered();
    Page()->OnTimer(CDlgChannelSetting::kBandwidthTimer);
    ASSERT_TRUE(Page()->IsBandwidthReadRunning());
    host_.reset();
    EXPECT_EQ(answered(), before);
}

// A window closed while a timer's read waits on a slow recorder, and kept a
// while after its run: that read ends, and no timer starts another.
TEST_F(ChannelFaultTest, AClosedWindowsTimersReadNothingMore) {
    OpenHost();
    Fault([](devicesim::CoreFaults& f) { f.slowMs = 1500; });
    const size_t slowFrom = LogLines().size();
    // A state read on the wire, and no bandwidth read whose lines could come
    // after the close.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> requests = RequestsFrom(slowFrom);
            return std::any_of(requests.begin(), requests.end(),
                               [](const std::string& l) {
                                   return l.find(": control code 90 ->") != std::string::npos;
                               }) &&
                   !Page()->IsBandwidthReadRunning();
        },
        5000));
    const size_t closedAt = LogLines().size();
    QTest::keyClick(host_.get(), Qt::Key_Escape);
    ASSERT_FALSE(host_->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Page()->IsStateReadRunning(); }, 5000));
    QTest::qWait(2 * CDlgChannelSetting::kTimerMs);
    EXPECT_EQ(RequestsFrom(closedAt), std::vector<std::string>());
}

// A recorder that answers late: the GUI thread keeps handling its events
// while the window opens and while a Save waits, and the Save still ends as
// the recorder says.
TEST_F(ChannelFaultTest, TheWindowStaysAliveWhileASlowRecorderAnswers) {
    Fault([](devicesim::CoreFaults& f) { f.slowMs = 400; });
    QObject context;
    bool handled = false;
    QTimer::singleShot(50, &context, [&] { handled = true; });
    host_ = std::make_unique<CDlgDevsOperation>(&record_);
    ASSERT_TRUE(host_->OnInitDialog());
    EXPECT_TRUE(handled);  // before the window had finished opening
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    Choose(1);

    std::vector<wire::ChannelEntry> expected = DeviceTable();
    handled = false;
    bool handledBeforeTheAnswer = false;
    responder_.SetHook([&](const modal::Request& request) {
        if (request.key == QLatin1String("SaveSuccess")) handledBeforeTheAnswer = handled;
    });
    QTimer::singleShot(50, &context, [&] { handled = true; });
    Type("editIp", Ip(channeltest::kCameraB));
    Click(host_.get(), QStringLiteral("buttonSave"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("SaveSuccess")});
    EXPECT_TRUE(handledBeforeTheAnswer);
    expected[1].ip = Ip(channeltest::kCameraB);
    EXPECT_EQ(DeviceRows(), Rows(expected));
    EXPECT_TRUE(Page()->isEnabled());
}

// What the window says when the recorder lets the login in but not the rest;
// nothing reaches the recorder's table meanwhile.
TEST_F(ChannelFaultTest, ARecorderThatRefusesAfterTheLoginIsSaidSoAndNoEmptyWindowOpens) {
    const struct {
        std::function<void(devicesim::CoreFaults&)> fault;
        const char* key;
    } cases[] = {
        {[](devicesim::CoreFaults& f) { f.refuseOpen = true; }, "tx.fail"},
        {[](devicesim::CoreFaults& f) { f.slowMs = RecorderChannels::kTimeoutMs + 500; },
         "tx.fail"},
        {[](devicesim::CoreFaults& f) { f.refuseCodes = {1}; }, "info.channel_table_unreadable"},
        {[](devicesim::CoreFaults& f) { f.refuseCodes = {83}; }, "info.channel_table_unreadable"},
    };
    const std::vector<std::string> before = DeviceRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Fault(c.fault);
        host_ = std::make_unique<CDlgDevsOperation>(&record_);
        const bool opened = host_->OnInitDialog();
        EXPECT_EQ(Boxes(), QStringList{QString::fromLatin1(c.key)});
        if (opened) {
            // The table is read when the window opens: Save writes nothing.
            host_->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
            Type("editIp", Ip(channeltest::kCameraB));
            Click(host_.get(), QStringLiteral("buttonSave"));
            EXPECT_EQ(Boxes(), QStringList{QString::fromLatin1(c.key)});
        }
        host_.reset();
        EXPECT_EQ(DeviceRows(), before);
        Fault([](devicesim::CoreFaults& f) { f = devicesim::CoreFaults{}; });
    }
}

}  // namespace

namespace {

// The window closed while one of its calls waits on a recorder that answers
// late. The call ends, then nothing: no box, no further request to the
// recorder, the modal run returns, and the window's connection is closed
// when the window goes right after its run.
enum class CloseBy { CloseBox, Escape, Reject };

struct CloseCase {
    const char* name;
    // Pressed once the window shows (QuickSet after the camera search, with
    // every camera checked); null: the window closes while it opens.
    const char* button;
    std::set<int> refused;  // control codes the slow recorder refuses
    int code;               // the control code on the wire when the window closes
    CloseBy close;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

// What each case would go on to without the close.
const CloseCase kCloseCases[] = {
    // "SaveSuccess", then the table read again.
    {"Save", "buttonSave", {}, 84, CloseBy::CloseBox},
    // "SaveFail", then the table read again to drop the refused edit.
    {"RefusedSave", "buttonSave", {84}, 84, CloseBy::Escape},
    // The write of the cleared table, its box and the read after it.
    {"ClearAllsRead", "buttonClearAll", {}, 83, CloseBy::Reject},
    // The write of the cameras' channels, its box and the read after it.
    {"QuickSetsRead", "buttonQuickSet", {}, 83, CloseBy::CloseBox},
    // The table read, then the window's run over an empty window.
    {"Opening", nullptr, {}, 1, CloseBy::Reject},
};

// Runs the channel window's modal run for real; every other box goes to the
// test's responder. A run asked for after the window closed is counted and
// not run.
class WindowRun : public modal::Responder {
public:
    explicit WindowRun(modal::Responder& boxes) : m_boxes(boxes) {}
    modal::Answer Respond(const modal::Request& request) override {
        if (!qobject_cast<CDlgDevsOperation*>(request.dialog)) return m_boxes.Respond(request);
        if (closed) {
            ++runsAfterClose;
            return {IDCANCEL, {}};
        }
        return {request.dialog->exec(), {}};
    }
    bool closed = false;
    int runsAfterClose = 0;

private:
    modal::Responder& m_boxes;
};

class ChannelCloseTest : public ChannelFaultTest,
                         public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ChannelCloseTest, NothingFollowsTheCallUnderWay) {
    const CloseCase& c = GetParam();
    const auto slow = [&] {
        Fault([&](devicesim::CoreFaults& f) {
            f.slowMs = 1500;
            f.refuseCodes = c.refused;
        });
    };
    // Log lines from when the recorder became slow, and when the window closed.
    std::optional<size_t> slowFrom;
    std::optional<size_t> closedAt;
    if (!c.button) {
        slow();
        slowFrom = LogLines().size();
    }

    WindowRun run(responder_);
    modal::ScopedResponder runs(&run);
    host_ = std::make_unique<CDlgDevsOperation>(&record_);

    // Presses the button once the window shows and no timer's read is under
    // way (none starts during a call), so that the call is alone on the wire.
    // The call waits in a nested loop, where the closer goes on running.
    bool pressed = false;
    QTimer starter;
    starter.setInterval(5);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (!c.button || pressed || !host_->isVisible() || Page()->IsStateReadRunning() ||
            Page()->IsBandwidthReadRunning())
            return;
        pressed = true;
        if (std::string(c.button) == "buttonQuickSet") {
            Click(host_.get(), QStringLiteral("buttonSearch"));
            Page()->OnLvnColumnclickSearchList(0);
        }
        slow();
        slowFrom = LogLines().size();
        Click(host_.get(), QString::fromLatin1(c.button));
    });
    // Closes the window as soon as the recorder has taken the case's request.
    const std::string onTheWire = ": control code " + std::to_string(c.code) + " ->";
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!slowFrom || closedAt) return;
        const std::vector<std::string> lines = LogLines();
        if (std::none_of(
                lines.begin() + static_cast<std::ptrdiff_t>(*slowFrom), lines.end(),
                [&](const std::string& l) { return l.find(onTheWire) != std::string::npos; }))
            return;
        closedAt = lines.size();
        run.closed = true;
        switch (c.close) {
            case CloseBy::CloseBox:
                Click(host_.get(), QStringLiteral("btnClose"));
                break;
            case CloseBy::Escape:
                QTest::keyClick(host_.get(), Qt::Key_Escape);
                break;
            case CloseBy::Reject:
                host_->reject();
                break;
        }
    });
    starter.start();
    closer.start();
    // A case whose request never comes still ends, and fails below.
    QTimer::singleShot(30000, &closer, [&] {
        if (!closedAt) host_->reject();
    });

    EXPECT_EQ(host_->DoModal(), IDCANCEL);
    starter.stop();
    closer.stop();
    ASSERT_TRUE(closedAt) << "the window never closed";
    EXPECT_EQ(Boxes(), QStringList());
    EXPECT_EQ(run.runsAfterClose, 0);
    EXPECT_EQ(RequestsFrom(*closedAt), std::vector<std::string>());

    // The window goes right after its run, and its connection with it.
    const KXHANDLE connection = Page()->Channels().Handle();
    ASSERT_NE(connection, 0);
    host_.reset();
    CKXChannelSetting table;
    EXPECT_EQ(KXDeviceIoControl(connection, 83, nullptr, &table, 1000), KXCORE_ERR_PARAM);
}

INSTANTIATE_TEST_SUITE_P(Calls, ChannelCloseTest, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
