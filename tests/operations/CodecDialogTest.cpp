// The stream settings dialog on simulated cameras: what its columns show for
// the streams a channel has, the GOP edit and its range, H.264+, a channel
// that may not be edited, and the connection it keeps; the GUI thread running
// on while a camera answers late, and a dialog closed meanwhile; with
// pictures in English and Chinese.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "BuildSettings.h"
#include "CDlgCodecSetting.h"
#include "CxSkinButton.h"
#include "GuiThread.h"
#include "Language.h"
#include "ModalResponder.h"
#include "SimulatorFixture.h"
#include "WindowTest.h"

namespace {

const std::string kThreeStreams = "02:1F:57:00:00:0B";  // sub, third and alarm streams
const std::string kH265Only = "02:1F:57:00:00:0F";
const std::string kPlain = "02:1F:57:00:00:0E";  // main and sub stream

class CodecDialogTest : public SimulatorFixture {
protected:
    void SetUp() override {
        LoadLanguage("eng");
        StartDefaultFleet();
    }
    void TearDown() override {
        LoadLanguage("eng");
        SimulatorFixture::TearDown();
    }
    static void LoadLanguage(const char* lang) {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(lang)), true);
    }

    CKXUrl Url(const std::string& mac) {
        const auto d = sim().FindDevice(mac);
        return CKXUrl(("trox://admin:" + std::string(buildsettings::kDefaultDevicePassword) + "@" +
                       d->ip + ":" + std::to_string(d->tcpPort) + "/")
                          .c_str());
    }

    // A dialog over mac that has read its first channel.
    std::unique_ptr<CDlgCodecSetting> Open(const std::string& mac) {
        devices = {Url(mac)};
        auto dlg = std::make_unique<CDlgCodecSetting>(nullptr, &devices);
        dlg->OnInitDialog();
        EXPECT_FALSE(dlg->m_bEnded);
        return dlg;
    }

    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }

    void ChangeMainStream(const std::string& mac,
                          const std::function<void(wire::StreamCodec&)>& change) {
        ASSERT_TRUE(sim().UpdateDevice(mac, [&](devicesim::Device& d) {
            for (wire::StreamCodec& s : d.control.codecs[0].streams)
                if (s.stream == 1) change(s);
        }));
    }

    void ChangeStream(const std::string& mac, int stream,
                      const std::function<void(wire::StreamCodec&)>& change) {
        ASSERT_TRUE(sim().UpdateDevice(mac, [&](devicesim::Device& d) {
            for (wire::StreamCodec& s : d.control.codecs[0].streams)
                if (s.stream == stream) change(s);
        }));
    }

    // A stream as the simulated camera holds it.
    wire::StreamCodec StreamOf(const std::string& mac, int stream) {
        const devicesim::Device device = *sim().FindDevice(mac);
        for (const wire::StreamCodec& s : device.control.codecs[0].streams)
            if (s.stream == stream) return s;
        ADD_FAILURE() << mac << " has no stream " << stream;
        return {};
    }
    static QString SizeOf(const wire::StreamCodec& s) {
        return QStringLiteral("%1x%2").arg(s.width).arg(s.height);
    }

    // The main stream's GOP as the simulated camera holds it.
    int MainGop(const std::string& mac) {
        const devicesim::Device device = *sim().FindDevice(mac);
        for (const wire::StreamCodec& s : device.control.codecs[0].streams)
            if (s.stream == 1) return s.gop;
        return -1;
    }

    // Picks text in list as a user does, with the signal a user's pick sends.
    static void Choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // How many restarts for a new resolution group the cameras made so far.
    int Restarts() {
        int n = 0;
        for (const std::string& line : LogLines())
            n += line.find("from the restart it makes now") != std::string::npos;
        return n;
    }

    // Every control-code answer of mac's camera ms late from now on.
    void SlowControl(const std::string& mac, int ms) {
        ASSERT_TRUE(
            sim().UpdateDevice(mac, [ms](devicesim::Device& d) { d.control.faults.slowMs = ms; }));
    }

    // Runs action once on the GUI thread, from its event queue, as soon as
    // mac's camera holds a late answer: posted then, it runs before that
    // answer goes out only if the GUI thread runs on while the program
    // waits for it.
    void WhenAnswerHeld(const std::string& mac, std::function<void()> action) {
        const std::string held = "(" + mac + "): answer to request";
        auto fired = std::make_shared<bool>(false);  // under the log's lock
        OnLogLine([this, held, fired, action = std::move(action)](const std::string& line) {
            if (*fired || line.find(held) == std::string::npos) return;
            *fired = true;
            platform::PostCall(&events_, action);
        });
    }

    // No more hook; an event it posted that has not run yet (a GUI thread
    // that waited for the camera) runs now, while what it refers to is there.
    void StopWatchingLog() {
        OnLogLine({});
        QCoreApplication::sendPostedEvents(&events_);
    }

    // The index of the first line from `from` on that contains text, or -1.
    int LineOf(const std::string& text, size_t from) {
        const std::vector<std::string> lines = LogLines();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    std::vector<CKXUrl> devices;
    modal::ScriptedResponder responder;
    modal::ScopedResponder scoped{&responder};
    // Receives the events the tests post from the simulator's log.
    QObject events_;
};

TEST_F(CodecDialogTest, TheThirdStreamShowsItsOwnFrameRateAndBitRates) {
    auto dlg = Open(kThreeStreams);
    EXPECT_EQ(Items(dlg->m_cmbMainStream), (QStringList{"Main Stream", "Alarm stream"}));
    EXPECT_EQ(Items(dlg->m_cmbSubStream), (QStringList{"Sub stream", "Third stream"}));
    dlg->m_cmbSubStream->setCurrentIndex(1);
    dlg->ShowSubColumn();
    const CKXChnCodeCfg& cfg = *dlg->m_pChnCodeCfg;
    ASSERT_NE(cfg.GetStreamCurFPS(3), cfg.GetStreamCurFPS(1));  // the fleet makes them differ
    EXPECT_EQ(dlg->m_cmbSubFps->currentData().toInt(), cfg.GetStreamCurFPS(3));
    const int sizeIndex = dlg->m_cmbSubRes->currentIndex();
    ASSERT_GE(sizeIndex, 0);
    const CKXSize size = dlg->m_subSizes[static_cast<size_t>(sizeIndex)];
    const std::vector<int> third =
        codec::Bitrates(cfg, 3, size, dlg->m_cmbSubFps->currentData().toInt());
    ASSERT_EQ(dlg->m_cmbSubBitrate->count(), 6);
    for (int q = 0; q < 6; ++q)
        EXPECT_EQ(dlg->m_cmbSubBitrate->itemData(q).toInt(), third[static_cast<size_t>(q)]);
    // A change of the right frame rate keeps to the shown stream too.
    dlg->m_cmbSubFps->setCurrentIndex(4);
    dlg->FillSubBitrates();
    const std::vector<int> atFive = codec::Bitrates(cfg, 3, size, 5);
    for (int q = 0; q < 6; ++q)
        EXPECT_EQ(dlg->m_cmbSubBitrate->itemData(q).toInt(), atFive[static_cast<size_t>(q)]);
}

TEST_F(CodecDialogTest, AnH265OnlyCameraOffersOneCompression) {
    auto dlg = Open(kH265Only);
    EXPECT_EQ(Items(dlg->m_cmbMainComp), QStringList{"H.265"});
    EXPECT_EQ(dlg->m_cmbMainComp->currentText(), QStringLiteral("H.265"));
    EXPECT_EQ(Items(dlg->m_cmbMainProfile), QStringList{"Main profile"});
}

TEST_F(CodecDialogTest, AChannelWithoutSubAndThirdStreamLeavesTheRightColumnEmpty) {
    ASSERT_TRUE(sim().UpdateDevice(kPlain, [](devicesim::Device& d) {
        auto& streams = d.control.codecs[0].streams;
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [](const wire::StreamCodec& s) { return s.stream != 1; }),
                      streams.end());
    }));
    auto dlg = Open(kPlain);
    EXPECT_EQ(dlg->m_cmbSubStream->count(), 0);
    EXPECT_FALSE(dlg->m_cmbSubBrc->isEnabled());
    EXPECT_EQ(dlg->m_cmbSubRes->count(), 0);
}

TEST_F(CodecDialogTest, AnEmptyGopRangeShows10To100AndTheEditStaysInside) {
    ChangeMainStream(kPlain, [](wire::StreamCodec& s) { s.gopMin = s.gopMax = 25; });
    auto dlg = Open(kPlain);
    EXPECT_EQ(dlg->m_lblMainGopRange->text(), QStringLiteral("10~100"));
    dlg->m_editMainGop->setText(QStringLiteral("500"));
    dlg->OnMainGopKillFocus();
    EXPECT_EQ(dlg->m_editMainGop->text(), QStringLiteral("100"));
}

TEST_F(CodecDialogTest, AGopOf0ShowsAsTheDevicesValueAndIsWrittenBackUnchanged) {
    ChangeMainStream(kPlain, [](wire::StreamCodec& s) { s.gop = 0; });
    auto dlg = Open(kPlain);
    EXPECT_EQ(dlg->m_editMainGop->text(), QStringLiteral("0"));
    dlg->OnBnClickedSave();
    EXPECT_EQ(dlg->m_nSucceeded, 1);
    EXPECT_EQ(dlg->m_nFailed, 0);
    EXPECT_EQ(MainGop(kPlain), 0);
}

// Through the edit's own signals: leaving an emptied edit keeps it empty and
// the save keeps the device's value; a typed value outside the range is
// brought inside it when the edit is left.
TEST_F(CodecDialogTest, AnEmptiedGopKeepsTheDevicesValueAndATypedOneStaysInRange) {
    const int before = MainGop(kPlain);
    auto dlg = Open(kPlain);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto leave = [&](const QString& typed) {
        dlg->m_editMainGop->setFocus();
        dlg->m_editMainGop->selectAll();
        QTest::keyClick(dlg->m_editMainGop, Qt::Key_Backspace);
        QTest::keyClicks(dlg->m_editMainGop, typed);
        dlg->m_cmbMainRes->setFocus();  // the edit loses the focus
        QCoreApplication::processEvents();
    };
    leave(QString());
    EXPECT_EQ(dlg->m_editMainGop->text(), QString());
    dlg->OnBnClickedSave();
    EXPECT_EQ(dlg->m_nSucceeded, 1);
    EXPECT_EQ(MainGop(kPlain), before);

    auto again = Open(kPlain);
    dlg = std::move(again);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    leave(QStringLiteral("500"));
    const QString max = dlg->m_lblMainGopRange->text().section(QLatin1Char('~'), 1);
    EXPECT_EQ(dlg->m_editMainGop->text(), max);
    dlg->OnBnClickedSave();
    EXPECT_EQ(MainGop(kPlain), max.toInt());
}

// Tabbing through a GOP edit that shows the device's own 0 leaves it, and
// Save writes that 0 back, in either column.
TEST_F(CodecDialogTest, TabbingThroughAGopOf0KeepsIt) {
    for (const int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        ChangeStream(kPlain, stream, [](wire::StreamCodec& s) { s.gop = 0; });
        auto dlg = Open(kPlain);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        QLineEdit* edit = stream == 1 ? dlg->m_editMainGop : dlg->m_editSubGop;
        ASSERT_EQ(edit->text(), QStringLiteral("0"));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_FALSE(edit->hasFocus());
        EXPECT_EQ(edit->text(), QStringLiteral("0"));
        fwtest::Click(dlg.get(), QStringLiteral("btnSave"));
        EXPECT_EQ(dlg->m_nSucceeded, 1);
        EXPECT_EQ(StreamOf(kPlain, stream).gop, 0);
    }
}

// The left column shows the main stream and the alarm stream is in another
// resolution group: a new main size goes to the alarm stream too and moves it
// out of its group, so the camera asks first. OK restarts the camera with both
// streams at the new size; closing the box leaves the camera as it was.
TEST_F(CodecDialogTest, AMainSizeThatMovesTheAlarmStreamsGroupAsksFirst) {
    struct Case {
        const char* what;
        int answer;
        bool taken;
    };
    const Case cases[] = {{"OK", IDOK, true}, {"closed", IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeMainStream(kThreeStreams, [](wire::StreamCodec& s) {
            s.width = 1920;
            s.height = 1080;
        });
        ChangeStream(kThreeStreams, 4, [](wire::StreamCodec& s) {
            s.width = 2560;
            s.height = 1440;
        });
        responder.Clear();
        responder.Push(c.answer);
        const int restartsBefore = Restarts();
        auto dlg = Open(kThreeStreams);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        ASSERT_EQ(dlg->MainStream(), 1);
        Choose(dlg->m_cmbMainRes, QStringLiteral("1280x720"));
        fwtest::Click(dlg.get(), QStringLiteral("btnSave"));
        EXPECT_EQ(responder.Keys(), QStringList{"Config.RebootPrompt"});
        EXPECT_EQ(dlg->m_nSucceeded, c.taken ? 1 : 0);
        EXPECT_EQ(dlg->m_nFailed, c.taken ? 0 : 1);
        EXPECT_EQ(Restarts() - restartsBefore, c.taken ? 1 : 0);
        if (c.taken) {
            ASSERT_TRUE(sim().WaitUntilBack(kThreeStreams, 10000));
        }
        EXPECT_EQ(SizeOf(StreamOf(kThreeStreams, 1)), c.taken ? "1280x720" : "1920x1080");
        EXPECT_EQ(SizeOf(StreamOf(kThreeStreams, 4)), c.taken ? "1280x720" : "2560x1440");
    }
}

// A camera whose alarm stream records only at the main stream's size or at
// 720P: an alarm size it does not offer beside the main stream's is not
// sent, so no restart is asked for and the camera counts as failed, as it is;
// one it offers is taken, and a main size in a new group asks once and takes
// the alarm stream along.
TEST_F(CodecDialogTest, ANarrowAlarmStreamGetsOnlyTheSizesItOffers) {
    struct Case {
        const char* what;
        bool alarm;        // the left column shows the alarm stream
        const char* size;  // chosen on the left
        bool asked;
        bool taken;
        const char* mainAfter;
        const char* alarmAfter;
    };
    const Case cases[] = {
        {"alarm at 4 MP beside a 1080P main stream", true, "2560x1440", false, false, "1920x1080",
         "1920x1080"},
        {"alarm at 720P", true, "1280x720", false, true, "1920x1080", "1280x720"},
        {"main at 4 MP", false, "2560x1440", true, true, "2560x1440", "2560x1440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_->Stop();
        std::vector<devicesim::Device> fleet = devicesim::DefaultFleet();
        const auto camera = std::find_if(fleet.begin(), fleet.end(),
                                         [](const auto& d) { return d.mac == kThreeStreams; });
        ASSERT_NE(camera, fleet.end());
        camera->control.codecOptions.narrowAlarm = true;
        camera->control.codecs.clear();
        devicesim::CompleteDevice(*camera);  // its encoders built anew
        StartFleet(std::move(fleet));
        responder.Clear();
        const int restartsBefore = Restarts();
        auto dlg = Open(kThreeStreams);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        if (c.alarm) Choose(dlg->m_cmbMainStream, dlg->m_cmbMainStream->itemText(1));
        Choose(dlg->m_cmbMainRes, QLatin1String(c.size));
        fwtest::Click(dlg.get(), QStringLiteral("btnSave"));
        EXPECT_EQ(responder.Keys(), c.asked ? QStringList{"Config.RebootPrompt"} : QStringList());
        EXPECT_EQ(dlg->m_nSucceeded, c.taken ? 1 : 0);
        EXPECT_EQ(dlg->m_nFailed, c.taken ? 0 : 1);
        EXPECT_EQ(Restarts() - restartsBefore, c.asked ? 1 : 0);
        if (c.asked) {
            ASSERT_TRUE(sim().WaitUntilBack(kThreeStreams, 10000));
        }
        EXPECT_EQ(SizeOf(StreamOf(kThreeStreams, 1)), QLatin1String(c.mainAfter));
        EXPECT_EQ(SizeOf(StreamOf(kThreeStreams, 4)), QLatin1String(c.alarmAfter));
    }
}

TEST_F(CodecDialogTest, H264PlusTakesOverBitRateControlAndTheGop) {
    auto dlg = Open(kPlain);
    ASSERT_FALSE(dlg->m_chkPlus->isHidden());
    dlg->m_chkPlus->setChecked(true);
    dlg->OnH264PlusClicked();
    EXPECT_EQ(dlg->m_cmbMainBrc->currentData().toInt(), KX_CAPTURE_BRC_VBR);
    EXPECT_FALSE(dlg->m_editMainGop->isEnabled());
    EXPECT_FALSE(dlg->m_cmbMainBrc->isEnabled());
    EXPECT_TRUE(dlg->m_cmbMainQuality->isEnabled());
    dlg->m_chkPlus->setChecked(false);
    dlg->OnH264PlusClicked();
    EXPECT_TRUE(dlg->m_editMainGop->isEnabled());
}

TEST_F(CodecDialogTest, AChannelThatMayNotBeEditedDisablesSaveAndRefresh) {
    ASSERT_TRUE(sim().UpdateDevice(kPlain, [](devicesim::Device& d) { d.control.editAnswer = 0; }));
    auto dlg = Open(kPlain);
    EXPECT_FALSE(dlg->m_btnSave->isEnabled());
    EXPECT_FALSE(dlg->m_btnRefresh->isEnabled());
}

TEST_F(CodecDialogTest, RefreshReplacesTheConnectionAndClosesTheOldOne) {
    auto dlg = Open(kPlain);
    const KXHANDLE first = dlg->m_hDevice.Handle();
    dlg->OnBnClickedRefresh();
    CKXDeviceInfo info;
    EXPECT_EQ(KXDeviceIoControl(first, 1, nullptr, &info, 5000), KXCORE_ERR_PARAM);
    EXPECT_EQ(KXDeviceIoControl(dlg->m_hDevice.Handle(), 1, nullptr, &info, 5000), KXCORE_OK);
}

TEST_F(CodecDialogTest, AnEmptyListOrAnUnreachableFirstDeviceEndsWithCancel) {
    devices.clear();
    CDlgCodecSetting empty(nullptr, &devices);
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    EXPECT_EQ(responder.Count(), 0);

    devices = {CKXUrl("trox://admin:x@127.0.0.1:1/")};
    CDlgCodecSetting unreachable(nullptr, &devices);
    EXPECT_EQ(unreachable.DoModal(), IDCANCEL);
    EXPECT_EQ(responder.Keys(), QStringList{"info.Login_fail"});
}

TEST_F(CodecDialogTest, SaveAsksForTheRebootPerDeviceAndCountsEveryDevice) {
    auto dlg = Open(kPlain);
    devices = {Url(kPlain), CKXUrl("trox://admin:x@127.0.0.1:1/"), Url("02:1F:57:00:00:10")};
    const int size4mp = dlg->m_cmbMainRes->findText(QStringLiteral("2560x1440"));
    ASSERT_GE(size4mp, 0);
    dlg->m_cmbMainRes->setCurrentIndex(size4mp);
    responder.Push(IDCANCEL);  // the first camera stays as it is
    responder.Push(IDOK);
    dlg->OnBnClickedSave();
    EXPECT_EQ(responder.Keys(), (QStringList{"Config.RebootPrompt", "Config.RebootPrompt"}));
    EXPECT_EQ(dlg->m_nSucceeded, 1);
    EXPECT_EQ(dlg->m_nFailed, 2);
    EXPECT_TRUE(dlg->m_bEnded);
    EXPECT_EQ(dlg->m_nEndResult, IDOK);
}

// A camera of this kind restarts by itself after taking a change of
// resolution group, and comes back running the new size.
TEST_F(CodecDialogTest, AChangeOfResolutionGroupRestartsTheCameraWithTheNewSize) {
    const std::string camera = "02:1F:57:00:00:10";
    auto dlg = Open(camera);
    const int size4mp = dlg->m_cmbMainRes->findText(QStringLiteral("2560x1440"));
    ASSERT_GE(size4mp, 0);
    dlg->m_cmbMainRes->setCurrentIndex(size4mp);
    dlg->OnBnClickedSave();
    EXPECT_EQ(responder.Keys(), QStringList{"Config.RebootPrompt"});
    EXPECT_EQ(dlg->m_nSucceeded, 1);
    ASSERT_TRUE(sim().WaitUntilBack(camera, 10000));
    const devicesim::Device device = *sim().FindDevice(camera);
    for (const wire::StreamCodec& s : device.control.codecs[0].streams) {
        if (s.stream != 1) continue;
        EXPECT_EQ(s.width, 2560);
        EXPECT_EQ(s.height, 1440);
    }
    EXPECT_TRUE(device.control.codecsAfterReboot.empty());
}

// Changes on three cameras: the lists that depend on the changed one follow
// what the cameras offer under it, so every camera takes the save, and the
// values read back from each camera are the ones shown.
TEST_F(CodecDialogTest, EveryCameraTakesASizeOrFrameRateChange) {
    struct Case {
        const char* what;
        bool alarm;        // the left column shows the alarm stream
        const char* fps;   // chosen first on the left, or none
        const char* size;  // then this size on the left
        bool newGroup;     // the cameras restart to take it
    };
    const Case cases[] = {
        {"a new main size", false, nullptr, "1280x720", false},
        {"30 fps, then the 4 MP size", false, "30", "2560x1440", true},
        {"the alarm stream at the 720P size", true, nullptr, "1280x720", false},
        {"the alarm stream at the 4 MP size", true, nullptr, "2560x1440", true},
        {"30 fps on the alarm stream, then the 4 MP size", true, "30", "2560x1440", true},
    };
    const std::vector<std::string> cameras = {kPlain, "02:1F:57:00:00:10", "02:1F:57:00:00:11"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fleet whose three cameras have the encoders of the camera
        // with third and alarm streams.
        sim_->Stop();
        std::vector<devicesim::Device> fleet = devicesim::DefaultFleet();
        const auto withAlarm = std::find_if(fleet.begin(), fleet.end(),
                                            [](const auto& d) { return d.mac == kThreeStreams; });
        ASSERT_NE(withAlarm, fleet.end());
        const devicesim::CoreState encoders = withAlarm->control;
        for (devicesim::Device& d : fleet)
            if (std::find(cameras.begin(), cameras.end(), d.mac) != cameras.end())
                d.control = encoders;
        StartFleet(std::move(fleet));
        responder.Clear();
        const int restartsBefore = Restarts();
        auto dlg = Open(cameras[0]);
        devices.clear();
        for (const std::string& mac : cameras) devices.push_back(Url(mac));
        auto choose = [](QComboBox* list, const QString& text) {
            const int index = list->findText(text);
            ASSERT_GE(index, 0) << text.toStdString();
            list->setCurrentIndex(index);
            emit list->activated(index);
        };
        if (c.alarm) choose(dlg->m_cmbMainStream, dlg->m_cmbMainStream->itemText(1));
        if (c.fps) choose(dlg->m_cmbMainFps, QLatin1String(c.fps));
        choose(dlg->m_cmbMainRes, QLatin1String(c.size));
        const uint8_t leftStream = c.alarm ? 4 : 1;
        const QString leftFps = dlg->m_cmbMainFps->currentText();
        const QString rightSize = dlg->m_cmbSubRes->currentText();
        const QString rightFps = dlg->m_cmbSubFps->currentText();
        ASSERT_FALSE(rightSize.isEmpty());
        dlg->OnBnClickedSave();
        EXPECT_EQ(dlg->m_nSucceeded, 3);
        EXPECT_EQ(dlg->m_nFailed, 0);
        // Asked once: after the first camera the object holds the new group.
        EXPECT_EQ(responder.Keys().count(QStringLiteral("Config.RebootPrompt")),
                  c.newGroup ? 1 : 0);
        EXPECT_EQ(Restarts() - restartsBefore, c.newGroup ? 3 : 0);
        for (const std::string& mac : cameras) {
            SCOPED_TRACE(mac);
            if (c.newGroup) ASSERT_TRUE(sim().WaitUntilBack(mac, 10000));
            const devicesim::Device device = *sim().FindDevice(mac);
            EXPECT_TRUE(device.control.codecsAfterReboot.empty());
            for (const wire::StreamCodec& s : device.control.codecs[0].streams) {
                const QString size = QStringLiteral("%1x%2").arg(s.width).arg(s.height);
                if (s.stream == leftStream) {
                    EXPECT_EQ(size, QLatin1String(c.size));
                    EXPECT_EQ(QString::number(s.fps), leftFps);
                } else if (s.stream == 2) {
                    EXPECT_EQ(size, rightSize);
                    EXPECT_EQ(QString::number(s.fps), rightFps);
                }
            }
        }
    }
}

// A camera 3 s late with its answers holds neither the dialog's opening nor
// its save on the GUI thread: an event posted once the camera holds its
// answer runs before that answer goes out. Meanwhile the dialog takes no
// input of its own: Save and the lists are disabled, Enter ends nothing.
TEST_F(CodecDialogTest, TheGuiThreadRunsOnWhileACameraAnswersLate) {
    std::unique_ptr<CDlgCodecSetting> dlg;
    auto whileLate = [&](const char* what, const std::function<void()>& run,
                         const std::function<void()>& meanwhile) {
        SCOPED_TRACE(what);
        SlowControl(kPlain, 3000);
        const size_t from = LogLines().size();
        WhenAnswerHeld(kPlain, [&, what] {
            Note(std::string("test: an event ran while ") + what);
            if (meanwhile) meanwhile();
            SlowControl(kPlain, 0);  // the rest of the calls in good time
        });
        run();
        StopWatchingLog();
        const int held = LineOf("(" + kPlain + "): answer to request", from);
        const int ran = LineOf("test: an event ran", from);
        const int out = LineOf("(" + kPlain + "): held answer to request", from);
        ASSERT_GE(held, 0);
        EXPECT_LT(held, ran);
        EXPECT_LT(ran, out);
    };
    whileLate("the dialog opens", [&] { dlg = Open(kPlain); }, {});
    ASSERT_TRUE(dlg);
    EXPECT_GT(dlg->m_cmbMainRes->count(), 0);
    EXPECT_TRUE(dlg->m_btnSave->isEnabled());

    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    whileLate(
        "the dialog saves", [&] { fwtest::Click(dlg.get(), QStringLiteral("btnSave")); },
        [&] {
            EXPECT_TRUE(dlg->IsCallRunning());
            EXPECT_FALSE(dlg->m_btnSave->isEnabled());
            EXPECT_FALSE(dlg->m_btnRefresh->isEnabled());
            EXPECT_FALSE(dlg->m_cmbChannel->isEnabled());
            EXPECT_FALSE(dlg->m_cmbMainRes->isEnabled());
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : dlg.get(), Qt::Key_Return);
            EXPECT_FALSE(dlg->m_bEnded);
        });
    EXPECT_EQ(dlg->m_nSucceeded, 1);
    EXPECT_EQ(dlg->m_nFailed, 0);
    EXPECT_TRUE(dlg->m_bEnded);
    EXPECT_EQ(dlg->m_nEndResult, IDOK);
}

// Two cameras 3 s late, and a new resolution group that asks before each
// camera is written: the dialog, closed while the first camera's connection
// is made, shows no box after it, never reaches the second camera, and its
// modal run ends.
TEST_F(CodecDialogTest, ADialogClosedDuringASaveGetsNothingAfterTheCall) {
    const std::string second = "02:1F:57:00:00:10";
    struct Way {
        const char* what;
        std::function<void(CDlgCodecSetting&)> close;
    };
    const Way ways[] = {
        {"Escape",
         [](CDlgCodecSetting& dlg) {
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : &dlg, Qt::Key_Escape);
         }},
        {"the close box",
         [](CDlgCodecSetting& dlg) { fwtest::Click(&dlg, QStringLiteral("btnClose")); }},
        {"reject", [](CDlgCodecSetting& dlg) { dlg.reject(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        SlowControl(kPlain, 0);
        SlowControl(second, 0);
        auto dlg = Open(kPlain);
        devices = {Url(kPlain), Url(second)};
        const int size4mp = dlg->m_cmbMainRes->findText(QStringLiteral("2560x1440"));
        ASSERT_GE(size4mp, 0);
        dlg->m_cmbMainRes->setCurrentIndex(size4mp);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        responder.Clear();
        SlowControl(kPlain, 3000);
        SlowControl(second, 3000);
        const size_t from = LogLines().size();
        WhenAnswerHeld(kPlain, [&] {
            Note("test: closed");
            way.close(*dlg);
        });
        QTimer::singleShot(0, dlg.get(),
                           [&] { fwtest::Click(dlg.get(), QStringLiteral("btnSave")); });
        EXPECT_EQ(dlg->exec(), IDCANCEL);
        StopWatchingLog();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_GE(LineOf("test: closed", from), 0);
        EXPECT_TRUE(responder.Keys().isEmpty());
        EXPECT_EQ(LineOf("(" + second + ")", from), -1);  // not even a login
        EXPECT_EQ(LineOf("encoder settings", from), -1);
    }
}

// A Refresh whose read fails says so and ends the dialog; closed while the
// camera holds its answer, the dialog shows nothing after it and keeps no
// connection (the one the read opened goes with it).
TEST_F(CodecDialogTest, ARefreshThatFailsShowsNoBoxOnceTheDialogClosed) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed meanwhile" : "left open");
        ASSERT_TRUE(sim().UpdateDevice(kPlain, [](devicesim::Device& d) {
            d.control.faults.refuseCodes.clear();
            d.control.faults.slowMs = 0;
        }));
        auto dlg = Open(kPlain);
        responder.Clear();
        ASSERT_TRUE(sim().UpdateDevice(kPlain, [](devicesim::Device& d) {
            d.control.faults.refuseCodes = {103};
            d.control.faults.slowMs = 3000;
        }));
        CDlgCodecSetting* shown = dlg.get();
        WhenAnswerHeld(kPlain, [&, shown, closed] {
            if (closed) shown->reject();
            SlowControl(kPlain, 0);
        });
        dlg->OnBnClickedRefresh();
        StopWatchingLog();
        EXPECT_TRUE(dlg->m_bEnded);
        EXPECT_EQ(dlg->m_nEndResult, IDCANCEL);
        EXPECT_EQ(responder.Keys(), closed ? QStringList() : QStringList{"info.Login_fail"});
        if (closed) EXPECT_EQ(dlg->m_hDevice.Handle(), 0);
    }
}

TEST_F(CodecDialogTest, EnterEndsTheDialogWithOkAndNoCounts) {
    auto dlg = Open(kPlain);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->m_editMainGop->setFocus();
    QTest::keyClick(dlg->m_editMainGop, Qt::Key_Return);
    EXPECT_TRUE(dlg->m_bEnded);
    EXPECT_EQ(dlg->m_nEndResult, IDOK);
    EXPECT_EQ(dlg->m_nSucceeded, 0);
    EXPECT_EQ(dlg->m_nFailed, 0);
    EXPECT_TRUE(responder.Keys().isEmpty());  // nothing was saved
}

TEST_F(CodecDialogTest, Screens) {
    for (const char* lang : {"eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"}) {
        LoadLanguage(lang);
        auto dlg = Open(kThreeStreams);
        fwtest::SaveScreen(*dlg, lang == std::string("eng")
                                     ? QStringLiteral("CDlgCodecSetting")
                                     : QStringLiteral("CDlgCodecSetting_") + QLatin1String(lang));
    }
    // After a main-size change, the right column refilled.
    for (const char* lang : {"eng", "Ar"}) {
        LoadLanguage(lang);
        auto dlg = Open(kPlain);
        const int size720 = dlg->m_cmbMainRes->findText(QStringLiteral("1280x720"));
        ASSERT_GE(size720, 0);
        dlg->m_cmbMainRes->setCurrentIndex(size720);
        emit dlg->m_cmbMainRes->activated(size720);
        fwtest::SaveScreen(*dlg, QStringLiteral("CDlgCodecSetting_MainSizeChanged_") + QLatin1String(lang));
    }
}

}  // namespace
