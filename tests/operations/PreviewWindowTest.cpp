// The live-video window in the program: opened from the device list's menu
// for a simulated camera, it plays the stream it was asked for, maximises and
// restores, and every way out of it leaves no view running behind it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <set>

#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "CDlgPreview.h"
#include "KXPanel.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "ReplayCamera.h"
#include "UserMessages.h"

namespace {

const std::string kCamera = "02:1F:57:00:00:0B";       // main and sub stream, H.264
const std::string kKeyedCamera = "02:1F:57:00:00:0A";  // gives a password key
// Encoders and decoders of full-size pictures start slowly on a busy machine.
constexpr int kPicturesMs = 30000;

// Threads of this process that decode a view.
int ViewThreads() {
    int n = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "kxpanel-view") ++n;
    }
    return n;
}

// Whether a shared library whose file name starts with name is mapped into
// this process.
bool Mapped(const QString& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash >= 0 && line.mid(slash + 1).startsWith(name.toUtf8())) return true;
    }
    return false;
}

QSize StreamSize(const std::string& mac, int stream) {
    for (const devicesim::Device& d : devicesim::DefaultFleet())
        if (d.mac == mac)
            for (const auto& s : d.control.codecs.at(0).streams)
                if (s.stream == stream) return QSize(s.width & ~1, s.height & ~1);
    return QSize();
}

class PreviewWindowTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
        responder.SetHook([this](const modal::Request& request) {
            if (auto* login = qobject_cast<CDlgLoginLocal*>(request.dialog)) {
                fwtest::Find<QLineEdit>(login, "editUser")->setText("admin");
                fwtest::Find<QLineEdit>(login, "editPassword")
                    ->setText(QString::fromUtf8(buildsettings::kDefaultDevicePassword));
                login->accept();
            } else if (auto* dialog = qobject_cast<CDlgPreview*>(request.dialog)) {
                Run(dialog);
            }
        });
    }
    void TearDown() override {
        CDlgDevInfo::s_menuResponder = nullptr;
        ProgramFixture::TearDown();
    }

    // The window runs modally as in the program; whileOpen acts in its loop.
    // A window that does not end is hidden afterwards, which ends its run
    // and fails the test.
    void Run(CDlgPreview* dialog) {
        opened = dialog;
        QTimer::singleShot(0, dialog, [this, dialog] {
            if (!fwtest::WaitFor([&] { return KXPanelViewFrames(dialog->PanelHandle(), 0) >= 3; },
                                 kPicturesMs))
                ADD_FAILURE() << "no pictures in the window";
            panel = dialog->PanelHandle();
            if (whileOpen) whileOpen(*dialog);
            if (!loopLeft && dialog->isVisible()) {
                ADD_FAILURE() << "the window is still open";
                dialog->hide();
            }
        });
        result = dialog->exec();
        EXPECT_NE(panel, 0) << "the window's run ended before it was looked at";
        if (loopLeft) {
            // The program would end here; the test goes on, so the
            // application's own loop runs and ends once, which lets loops
            // run again.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
            loopLeft = false;
        }
    }

    // Opens the window from the menu of mac's row with command (main or sub
    // stream) and returns when the window has gone.
    void Preview(const std::string& mac, int command) {
        const int row = RowOfMac(mac);
        ASSERT_GE(row, 0);
        CDlgDevInfo::s_menuResponder = [command](const std::vector<devmenu::MenuEntry>&) {
            return command;
        };
        Page()->OnNMRClickList(row, kColIp);
        CDlgDevInfo::s_menuResponder = nullptr;
        ASSERT_NE(opened, nullptr) << "no live-video window";
    }

    // No view is left: no thread decodes, the panel is gone and the device
    // saw its stream end.
    void ExpectViewGone(int stream) {
        EXPECT_EQ(KXPanelViewFrames(panel, 0), -1) << "the panel was not deleted";
        EXPECT_TRUE(fwtest::WaitFor([] { return ViewThreads() == 0; }))
            << "a view's thread runs on";
        EXPECT_TRUE(fwtest::WaitFor([&] {
            return CountLog("live stream " + std::to_string(stream) + " ended") == 1;
        })) << "the device still streams";
    }

    // As ExpectViewGone, for a window whose view opened the stream more than
    // once: the device saw each of its streams end.
    void ExpectEveryStreamEnded(int stream) {
        EXPECT_EQ(KXPanelViewFrames(panel, 0), -1) << "the panel was not deleted";
        EXPECT_TRUE(fwtest::WaitFor([] { return ViewThreads() == 0; }))
            << "a view's thread runs on";
        const std::string live = "live stream " + std::to_string(stream);
        EXPECT_TRUE(fwtest::WaitFor([&] {
            return CountLog(live + " ended") == CountLog(live + " started");
        })) << "the device still streams";
    }

    std::function<void(CDlgPreview&)> whileOpen;
    // The program left its event loops under the window (it quits): the run
    // returns without the window having been ended.
    bool loopLeft = false;
    CDlgPreview* opened = nullptr;
    int panel = 0;
    int result = 0;
};

TEST_F(PreviewWindowTest, NothingDecodesWhileNoWindowIsOpen) {
    EXPECT_EQ(ViewThreads(), 0);
    EXPECT_EQ(CountLog("live stream"), 0);
}

// The video library and the decoders below it are loaded by the first live
// view, not at start: a program that never shows video never maps them. (The
// simulator in this process encodes with FFmpeg itself; the scaler is the
// player's alone.)
TEST_F(PreviewWindowTest, TheVideoLibrariesAreLoadedWhenTheFirstWindowOpens) {
    const QStringList player = {QStringLiteral("libkxpanel.so"), QStringLiteral("libswscale.so")};
    for (const QString& library : player) EXPECT_FALSE(Mapped(library)) << library.toStdString();
    QStringList mappedWhileOpen;
    whileOpen = [&](CDlgPreview& dlg) {
        for (const QString& library : player)
            if (Mapped(library)) mappedWhileOpen << library;
        fwtest::Click(&dlg, "btnClose");
    };
    Preview(kCamera, devmenu::kMainStream);
    EXPECT_EQ(mappedWhileOpen, player);
    ExpectViewGone(1);
}

// The main and the sub stream each play at their own size, and the window
// shows the device's picture, not an empty area.
TEST_F(PreviewWindowTest, PlaysTheStreamChosenInTheMenu) {
    struct Case {
        int command, stream;
        const char* titleKey;
    };
    for (const Case& c : {Case{devmenu::kMainStream, 1, "tx.Main_stream"},
                          Case{devmenu::kSubStream, 2, "tx.Sub_stream"}}) {
        SCOPED_TRACE(c.stream);
        opened = nullptr;
        QSize picture;
        QImage shot;
        QString title;
        whileOpen = [&](CDlgPreview& dlg) {
            int w = 0, h = 0;
            KXPanelViewPictureSize(dlg.PanelHandle(), 0, &w, &h);
            picture = QSize(w, h);
            shot = fwtest::Find<QWidget>(&dlg, "stVideo")->grab().toImage();
            title = fwtest::Find<QLabel>(&dlg, "lblTitle")->text();
            fwtest::Click(&dlg, "btnClose");
        };
        Preview(kCamera, c.command);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(picture, StreamSize(kCamera, c.stream));
        const QString ip = QString::fromStdString(RecordOfMac(kCamera)->ip);
        EXPECT_EQ(title.toStdString(),
                  (CLanguage::Text("tx.Preview") + " - " + ip + " - " + CLanguage::Text(c.titleKey))
                      .toStdString());
        ASSERT_FALSE(shot.isNull());
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 3u) << "no picture in the video area";
        const QRgb field = shot.pixel(shot.width() / 2, shot.height() / 2);
        EXPECT_GT(qBlue(field), qRed(field)) << "not the device's dark blue field";
        ExpectViewGone(c.stream);
    }
}

// A device that gives a password key plays too: the key is fetched and used.
TEST_F(PreviewWindowTest, DeviceWithAPasswordKeyPlays) {
    whileOpen = [](CDlgPreview& dlg) { fwtest::Click(&dlg, "btnClose"); };
    Preview(kKeyedCamera, devmenu::kMainStream);
    EXPECT_GT(panel, 0);
    ExpectViewGone(1);
}

TEST_F(PreviewWindowTest, MaximiseAndRestoreReturnToTheSameRectangleAndResizeThePanel) {
    whileOpen = [&](CDlgPreview& dlg) {
        const QRect start = dlg.geometry();
        EXPECT_EQ(start, preview::LauncherRect(window->geometry()));
        auto* video = fwtest::Find<QWidget>(&dlg, "stVideo");
        auto panelSize = [video] {
            const QList<QWidget*> children =
                video->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            return children.size() == 1 ? children.front()->size() : QSize();
        };
        EXPECT_EQ(panelSize(), video->size());

        fwtest::Click(&dlg, "btnMax");
        EXPECT_TRUE(dlg.IsMaximized());
        EXPECT_EQ(dlg.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        EXPECT_EQ(video->geometry(), QRect(0, 50, dlg.width(), dlg.height() - 50));
        EXPECT_EQ(panelSize(), video->size());

        // The title band's double click is the same toggle.
        QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(dlg.width() / 2, 30));
        EXPECT_FALSE(dlg.IsMaximized());
        EXPECT_EQ(dlg.geometry(), start);
        EXPECT_EQ(panelSize(), video->size());
        EXPECT_EQ(video->size(), QSize(start.width(), start.height() - 50));
        fwtest::Click(&dlg, "btnClose");
    };
    Preview(kCamera, devmenu::kMainStream);
    ExpectViewGone(1);
}

// Each way out ends the window and the view with it; Enter and Escape are
// not ways out and leave it playing.
TEST_F(PreviewWindowTest, EveryWayOutStopsAndClosesTheView) {
    struct Case {
        const char* what;
        int result;
        std::function<void(CDlgPreview&)> leave;
    };
    const std::vector<Case> cases = {
        {"close button", IDOK, [](CDlgPreview& dlg) { fwtest::Click(&dlg, "btnClose"); }},
        {"window manager", IDCANCEL, [](CDlgPreview& dlg) { dlg.windowHandle()->close(); }},
        {"language change", IDCANCEL,
         [this](CDlgPreview& dlg) {
             platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, 1, 0);
             fwtest::WaitFor([&] { return !dlg.isVisible(); }, 5000);
         }},
        {"program closing its windows", IDCANCEL,
         [](CDlgPreview&) { QApplication::closeAllWindows(); }},
        {"program leaving its event loops", 0,
         [this](CDlgPreview&) {
             loopLeft = true;
             QCoreApplication::exit(0);
         }},
    };
    int ended = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!window->isVisible()) window->show();
        opened = nullptr;
        panel = 0;
        whileOpen = [&](CDlgPreview& dlg) {
            // Enter and Escape first: the window stays and keeps playing.
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(&dlg, key);
            const long frames = KXPanelViewFrames(dlg.PanelHandle(), 0);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(fwtest::WaitFor(
                [&] { return KXPanelViewFrames(dlg.PanelHandle(), 0) > frames; }, kPicturesMs));
            EXPECT_EQ(ViewThreads(), 1);
            c.leave(dlg);
            if (loopLeft) return;  // the window goes with its run
            // Down at once, not only when the window object goes later.
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(KXPanelViewFrames(panel, 0), -1) << "the panel was not deleted";
            // The stop does not wait for a decode under way; the thread ends
            // when that decode does.
            EXPECT_TRUE(fwtest::WaitFor([] { return ViewThreads() == 0; }, 5000))
                << "a view's thread runs on";
        };
        Preview(kCamera, devmenu::kSubStream);
        EXPECT_EQ(result, c.result);
        ++ended;
        EXPECT_EQ(KXPanelViewFrames(panel, 0), -1) << "the panel was not deleted";
        EXPECT_TRUE(fwtest::WaitFor([] { return ViewThreads() == 0; }))
            << "a view's thread runs on";
        EXPECT_TRUE(fwtest::WaitFor([&] { return CountLog("live stream 2 ended") == ended; }))
            << "the device still streams";
    }
}

TEST_F(PreviewWindowTest, Screens) {
    struct Case {
        int language;
        const char* name;
    };
    for (const Case& c : {Case{0, "CDlgPreview"}, Case{1, "CDlgPreview_chs"}}) {
        SCOPED_TRACE(c.name);
        if (c.language != window->m_nLanguage)
            platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, c.language, 0);
        opened = nullptr;
        whileOpen = [&](CDlgPreview& dlg) {
            // Enough pictures that the clock and the bar have moved on.
            fwtest::WaitFor([&] { return KXPanelViewFrames(dlg.PanelHandle(), 0) >= 10; },
                            kPicturesMs);
            fwtest::SaveScreen(dlg, QString::fromLatin1(c.name));
            fwtest::Click(&dlg, "btnClose");
        };
        Preview(kCamera, devmenu::kMainStream);
    }
}

// kCamera sends nothing on its live streams while paused is set.
void PauseCamera(devicesim::Simulator& simulator, bool paused) {
    ASSERT_TRUE(simulator.UpdateDevice(
        kCamera, [paused](devicesim::Device& d) { d.faults.livePaused = paused; }));
}

double MiddleGrey(QWidget* video);

// A camera that stops sending for 8 s and then sends again: its last picture
// is dimmed meanwhile, and its new pictures play as live once it sends again,
// on the view's own connection or, where the view gives a silent connection
// up before the 8 s are over (a shorter silence limit), on a new one.
TEST_F(PreviewWindowTest, CameraThatPausesIsPlayedAgainWhenItSendsAgain) {
    struct Case {
        const char* what;
        int silenceLimitMs;  // 0: the panel's own
        bool newConnection;
    };
    for (const Case& c :
         {Case{"on its connection", 0, false}, Case{"on a new connection", 1000, true}}) {
        SCOPED_TRACE(c.what);
        opened = nullptr;
        const int started = CountLog("live stream 2 started");
        double live = 0, paused = 0, playing = 0;
        bool dimmed = false, playsAgain = false;
        whileOpen = [&](CDlgPreview& dlg) {
            KXPanelSetSilenceLimit(c.silenceLimitMs);
            auto* video = fwtest::Find<QWidget>(&dlg, "stVideo");
            live = MiddleGrey(video);
            QElapsedTimer pause;
            pause.start();
            PauseCamera(*simulator, true);
            dimmed = fwtest::WaitFor([&] { return MiddleGrey(video) < live * 0.6; }, 8000);
            fwtest::WaitFor([&] { return pause.elapsed() >= 8000; }, 9000);
            paused = MiddleGrey(video);
            const long frames = KXPanelViewFrames(panel, 0);
            PauseCamera(*simulator, false);
            playsAgain = fwtest::WaitFor(
                [&] {
                    return KXPanelViewFrames(panel, 0) > frames + 3 &&
                           MiddleGrey(video) > live * 0.8;
                },
                kPicturesMs);
            playing = MiddleGrey(video);
            fwtest::Click(&dlg, "btnClose");
        };
        Preview(kCamera, devmenu::kSubStream);
        KXPanelSetSilenceLimit(0);
        EXPECT_GT(live, 20) << "no picture";
        EXPECT_TRUE(dimmed) << "the paused camera's picture still looks live";
        EXPECT_LT(paused, live * 0.6) << "not dimmed at the end of the pause";
        EXPECT_GT(paused, 5) << "the picture is gone, not dimmed";
        EXPECT_TRUE(playsAgain) << "still dimmed after the camera sent again: " << playing
                                << " against " << live;
        const int streams = CountLog("live stream 2 started") - started;
        if (c.newConnection)
            EXPECT_GE(streams, 2);
        else
            EXPECT_EQ(streams, 1);
        ExpectEveryStreamEnded(2);
    }
}

// A camera that is gone keeps its last picture, dimmed, while the view tries
// it again, whether the camera takes each connection and never answers or
// refuses it at once; closing the window meanwhile ends the view at once,
// without waiting for a try under way.
TEST_F(PreviewWindowTest, CameraThatIsGoneStaysDimmedAndTheWindowClosesWhileItIsTried) {
    struct Case {
        const char* what;
        std::function<void(devicesim::Device&)> go;
        // The view is trying the camera again: a try waits on it now, or it
        // has refused tries for a while.
        std::function<bool()> tried;
    };
    const int held = CountLog("session held without an answer");
    QElapsedTimer sinceGone;
    const std::vector<Case> cases = {
        {"silent", [](devicesim::Device& d) { d.faults.silent = true; },
         [&] { return CountLog("session held without an answer") > held; }},
        {"listening elsewhere", [](devicesim::Device& d) { d.tcpPort += 1; },
         [&] { return sinceGone.elapsed() >= 3000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened = nullptr;
        double live = 0, dimmed = 0, stillDimmed = 0;
        long frames = 0, framesLater = 0;
        bool tried = false, threadsEnded = false;
        whileOpen = [&](CDlgPreview& dlg) {
            KXPanelSetSilenceLimit(1000);
            auto* video = fwtest::Find<QWidget>(&dlg, "stVideo");
            live = MiddleGrey(video);
            ASSERT_TRUE(simulator->UpdateDevice(kCamera, c.go));
            sinceGone.start();
            fwtest::WaitFor([&] { return MiddleGrey(video) < live * 0.6; }, 8000);
            dimmed = MiddleGrey(video);
            frames = KXPanelViewFrames(panel, 0);
            tried = fwtest::WaitFor(c.tried, 8000);
            stillDimmed = MiddleGrey(video);
            framesLater = KXPanelViewFrames(panel, 0);
            fwtest::Click(&dlg, "btnClose");
            // Sooner than a try could end by itself (a login waits 5 s).
            threadsEnded = fwtest::WaitFor([] { return ViewThreads() == 0; }, 2000);
        };
        Preview(kCamera, devmenu::kSubStream);
        KXPanelSetSilenceLimit(0);
        EXPECT_EQ(result, IDOK);
        EXPECT_LT(dimmed, live * 0.6) << "the camera's picture still looks live";
        EXPECT_TRUE(tried) << "the camera was not tried again";
        EXPECT_EQ(framesLater, frames);
        EXPECT_LT(stillDimmed, live * 0.6);
        EXPECT_GT(stillDimmed, 5) << "the picture is gone, not dimmed";
        EXPECT_TRUE(threadsEnded) << "the view's thread waited for its try";
        ExpectEveryStreamEnded(2);
        // The next case starts from a camera that answers.
        simulator->UpdateDevice(kCamera, [](devicesim::Device& d) { d.faults.silent = false; });
    }
}

// A TCP port on the loopback that nobody listens on: the device's web
// service of a camera that has none, so the key fetch fails at once.
uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Opens the window on a camera that plays what the test hands it.
void PreviewCamera(const devicesim::ReplayCamera& camera) {
    ASSERT_TRUE(camera.Listening());
    OpenPreviewDialog(0, QStringLiteral("127.0.0.1"), QStringLiteral("admin"),
                      QStringLiteral("any"), camera.Port(), 1, preview::kMainStreamType,
                      ClosedPort());
}

double MiddleGrey(QWidget* video) {
    const QImage shot = video->grab().toImage();
    double sum = 0;
    for (int x = 0; x < shot.width(); ++x) sum += qGray(shot.pixel(x, shot.height() / 2));
    return sum / shot.width();
}

// A camera that opens its stream with an empty frame, sends another in the
// middle, and then stops sending: the pictures go on after each empty frame,
// and once the silence has lasted the window shows the last picture dimmed.
TEST_F(PreviewWindowTest, EmptyFramesAndThenSilenceFromACamera) {
    const auto clip = devicesim::EncodeClip(640, 360, 15, 15);
    wire::LiveFrameData empty;
    empty.width = 640;
    empty.height = 360;
    std::vector<wire::LiveFrameData> units{empty};
    units.insert(units.end(), clip.begin(), clip.end());
    units.push_back(empty);
    units.insert(units.end(), clip.begin(), clip.end());
    devicesim::ReplayCamera camera({units, 20, devicesim::ReplayScript::AtEnd::Silent});
    double live = 0, stale = 0;
    whileOpen = [&](CDlgPreview& dlg) {
        EXPECT_TRUE(fwtest::WaitFor([&] { return KXPanelViewFrames(panel, 0) >= 30; }, kPicturesMs))
            << KXPanelViewFrames(panel, 0) << " pictures of 30";
        auto* video = fwtest::Find<QWidget>(&dlg, "stVideo");
        live = MiddleGrey(video);
        fwtest::WaitFor([&] { return MiddleGrey(video) < live * 0.6; }, kPicturesMs);
        stale = MiddleGrey(video);
        fwtest::SaveScreen(dlg, QStringLiteral("CDlgPreview_stale"));
        fwtest::Click(&dlg, "btnClose");
    };
    PreviewCamera(camera);
    EXPECT_EQ(result, IDOK);
    EXPECT_GT(live, 40) << "no picture";
    EXPECT_LT(stale, live * 0.6) << "the stopped camera's picture still looks live";
    EXPECT_GT(stale, 5) << "the picture is gone, not dimmed";
}

// Closing the window while the decoder is busy on a large picture ends the
// window first; the decode finishes afterwards on its own.
TEST_F(PreviewWindowTest, ClosingDoesNotWaitForADecodeUnderWay) {
    const auto clip = devicesim::EncodeClip(640, 360, 10, 10);
    std::vector<wire::LiveFrameData> units = clip;
    units.push_back(devicesim::WithAnnouncedSize(clip.front(), 3840, 2160));
    ASSERT_FALSE(units.back().data.empty());
    units.insert(units.end(), clip.begin(), clip.end());
    devicesim::ReplayCamera camera({units, 20, devicesim::ReplayScript::AtEnd::Silent});

    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        std::vector<std::string> events;
        void Note(const char* event) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
        }
        size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return events.size();
        }
        void Release() {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            wake.notify_all();
        }
    } gate;
    // Holds the decoder on the large picture until the test lets it go (a
    // watchdog lets it go after a while, so that a close that waits fails
    // the test instead of hanging it).
    KXPanelSetDecodeHook(
        [](void* context, int width, int, int begin) {
            auto* g = static_cast<Gate*>(context);
            if (width != 3840) return;
            if (!begin) return g->Note("decode ended");
            g->Note("decode begun");
            std::unique_lock<std::mutex> lock(g->mutex);
            g->wake.wait_for(lock, std::chrono::seconds(10), [g] { return g->released; });
        },
        &gate);
    whileOpen = [&](CDlgPreview& dlg) {
        ASSERT_TRUE(fwtest::WaitFor([&] { return gate.Count() >= 1; }, kPicturesMs));
        fwtest::Click(&dlg, "btnClose");
    };
    PreviewCamera(camera);
    gate.Note("window closed");
    gate.Release();
    EXPECT_TRUE(fwtest::WaitFor([&] { return gate.Count() >= 3; }, kPicturesMs));
    KXPanelSetDecodeHook(nullptr, nullptr);
    EXPECT_EQ(gate.events,
              (std::vector<std::string>{"decode begun", "window closed", "decode ended"}));
    EXPECT_TRUE(fwtest::WaitFor([] { return ViewThreads() == 0; }));
}

}  // namespace
