// KXPanel's live views against the in-process simulator's default fleet: the
// devices encode a generated picture, the panel decodes and paints it.

#include "BuildSettings.h"
#include "KXCore.h"
#include "KXPanel.h"
#include "PictureFont.h"
#include "ReplayCamera.h"
#include "SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using devicesim::Device;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kKeyedCamera = "02:1F:57:00:00:0A";  // has a password key
const std::string kRuleCamera = "02:1F:57:00:00:0B";   // main and sub stream, H.264
const std::string kH265Camera = "02:1F:57:00:00:0F";   // H.265 only

class KXPanelTest : public SimulatorFixture {
protected:
    void SetUp() override {
        StartDefaultFleet();
        ASSERT_EQ(KXPanelInitialize("FWConfig.xml"), KXPANEL_OK);
        host_ = std::make_unique<QWidget>();
        host_->resize(480, 270);
        host_->show();
        ASSERT_EQ(KXPanelCreate(&panel_, host_.get(), 1, 1, 1), KXPANEL_OK);
        ASSERT_NE(panel_, 0);
    }

    void TearDown() override {
        KXPanelInvalidate();  // deletes the panel and stops what still runs
        host_.reset();
        SimulatorFixture::TearDown();
    }

    std::string Address(const std::string& mac, const std::string& password, int stream,
                        const std::string& tail = "") {
        const Device d = DeviceOf(mac);
        return "trox://admin:" + password + "@" + d.ip + ":" + std::to_string(d.tcpPort) +
               "/mode=real&idc=1&ids=" + std::to_string(stream) + tail;
    }

    // Runs the GUI loop until done says so. The bound only ends a test that
    // would never pass: under sanitizers on a loaded machine the device's
    // encoder and the panel's decoder share the cores with every other test.
    bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Plays the stream until a few pictures have been painted.
    void Play(const std::string& address) {
        ASSERT_EQ(KXPanelViewOpen(panel_, 0, address.c_str()), KXPANEL_OK);
        ASSERT_EQ(KXPanelViewStart(panel_, 0), KXPANEL_OK);
        ASSERT_TRUE(WaitFor([&] { return KXPanelViewFrames(panel_, 0) >= 3; }));
    }

    QSize PictureSize() {
        int w = 0, h = 0;
        EXPECT_EQ(KXPanelViewPictureSize(panel_, 0, &w, &h), KXPANEL_OK);
        return QSize(w, h);
    }

    static QSize StreamSize(const Device& d, int stream) {
        for (const auto& s : d.control.codecs.at(0).streams)
            if (s.stream == stream) return QSize(s.width, s.height);
        return QSize();
    }

    std::unique_ptr<QWidget> host_;
    int panel_ = 0;
};

// The panel shows the generated picture: the field's colour with the white
// text and the moving bar on it, not one flat colour.
TEST_F(KXPanelTest, MainStreamPaintsTheDevicesPicture) {
    Play(Address(kRuleCamera, kPassword, 1));
    EXPECT_EQ(PictureSize(), StreamSize(DeviceOf(kRuleCamera), 1));

    QCoreApplication::processEvents();
    const QImage shot = host_->grab().toImage();
    std::set<QRgb> colours;
    int bright = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb c = shot.pixel(x, y);
            colours.insert(c);
            if (qGray(c) > 200) ++bright;
        }
    EXPECT_GT(colours.size(), 3u);
    EXPECT_GT(bright, 20) << "no text or bar in the picture";
    const QRgb field = shot.pixel(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(qBlue(field), qRed(field)) << "the field is dark blue";
}

// The picture carries the device's name: where the simulator's font puts
// the first line, the decoded frame shows the name's glyphs, and not those
// of another text of the same length.
TEST_F(KXPanelTest, PictureShowsTheDevicesName) {
    const Device d = DeviceOf(kRuleCamera);
    const std::string name = d.settings.at("DeviceName");
    ASSERT_FALSE(name.empty());
    // The sub stream: the smallest picture, so the text is at its smallest.
    const QSize size = StreamSize(d, 2);
    // The panel at the picture's own size paints it pixel for pixel.
    host_->resize(size);
    ASSERT_EQ(KXPanelSetSize(panel_, size.width(), size.height()), KXPANEL_OK);
    Play(Address(kRuleCamera, kPassword, 2));
    ASSERT_TRUE(WaitFor([&] { return KXPanelViewFrames(panel_, 0) >= 10; }));
    QCoreApplication::processEvents();
    const QImage shot = host_->grab().toImage();
    ASSERT_EQ(shot.size(), size);

    // The share of the text's box in which the frame is light exactly where
    // the font, rendering text at the name's place, lights a pixel.
    const devicesim::picture::TextPlace at = devicesim::picture::TextLine(size.width(), 0);
    auto agreement = [&](const std::string& text) {
        std::vector<uint8_t> plane(size.width() * size.height(), 0);
        devicesim::font::DrawText(plane.data(), size.width(), size.width(), size.height(), at.x,
                                  at.y, at.scale, text, 255);
        const int right = std::min<int>(
            size.width(), at.x + int(text.size()) * devicesim::font::kAdvance * at.scale);
        const int bottom = at.y + devicesim::font::kGlyphHeight * at.scale;
        int same = 0, all = 0;
        for (int y = at.y; y < bottom; ++y)
            for (int x = at.x; x < right; ++x, ++all)
                same += (plane[y * size.width() + x] != 0) == (qGray(shot.pixel(x, y)) > 128);
        return double(same) / all;
    };
    EXPECT_GT(agreement(name), 0.97) << name;
    const std::string other(name.rbegin(), name.rend());
    EXPECT_LT(agreement(other), 0.9) << other;
    EXPECT_LT(agreement(std::string(name.size(), 'W')), 0.9);
}

TEST_F(KXPanelTest, SubStreamAndH265StreamPlayAtTheirOwnSize) {
    Play(Address(kRuleCamera, kPassword, 2));
    EXPECT_EQ(PictureSize(), StreamSize(DeviceOf(kRuleCamera), 2));
    ASSERT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);

    Play(Address(kH265Camera, kPassword, 1));
    EXPECT_EQ(PictureSize(), StreamSize(DeviceOf(kH265Camera), 1));
}

// The device follows its settings while the view runs: a new sub-stream size
// written through KXCore is the size of the pictures that follow.
TEST_F(KXPanelTest, StreamSettingWrittenThroughKXCoreChangesTheLivePicture) {
    Play(Address(kRuleCamera, kPassword, 2));
    const QSize before = PictureSize();
    ASSERT_NE(before, QSize(640, 360));

    KXHANDLE h = 0;
    CKXUrl url(Address(kRuleCamera, kPassword, 1).c_str());
    ASSERT_EQ(KXDeviceOpen(&h, url, nullptr, nullptr), KXCORE_OK);
    CKXCodeCfg cfg;
    cfg.SetChannelNo(0);
    ASSERT_EQ(KXDeviceIoControl(h, 103, nullptr, &cfg, 5000), KXCORE_OK);
    cfg.GetChnCodeCfg(0)->SetCurReType(2, CKXSize(640, 360));
    ASSERT_EQ(KXDeviceIoControl(h, 104, &cfg, nullptr, 5000), KXCORE_OK);
    KXDeviceClose(h);

    EXPECT_TRUE(WaitFor([&] { return PictureSize() == QSize(640, 360); }))
        << "still " << PictureSize().width() << "x" << PictureSize().height();
}

TEST_F(KXPanelTest, ViewIsRefusedWithoutTheRightCredentialsOrKey) {
    const std::string key = DeviceOf(kKeyedCamera).passwordKey;
    struct Case {
        const char* what;
        std::string mac, password, key, tail;
        int result;
    };
    for (const Case& c : {
             Case{"wrong password", kRuleCamera, "wrong", "", "", KXPANEL_ERR_LOGIN},
             Case{"key missing", kKeyedCamera, kPassword, "", "/ap=1", KXPANEL_ERR_REFUSED},
             Case{"wrong key", kKeyedCamera, kPassword, "not-the-key", "", KXPANEL_ERR_LOGIN},
             Case{"right key", kKeyedCamera, kPassword, key, "", KXPANEL_OK},
             Case{"key set, address says none", kKeyedCamera, kPassword, key, "/ap=1",
                  KXPANEL_ERR_REFUSED},
             Case{"no key needed", kRuleCamera, kPassword, "", "/ap=1", KXPANEL_OK},
             Case{"no such stream", kRuleCamera, kPassword, "", "", KXPANEL_ERR_REFUSED},
         }) {
        SCOPED_TRACE(c.what);
        const int stream = std::string(c.what) == "no such stream" ? 9 : 1;
        ASSERT_EQ(KXPanelSetKey(panel_, 0, c.key.c_str(), c.key.c_str(), c.key.c_str()),
                  KXPANEL_OK);
        EXPECT_EQ(KXPanelViewOpen(panel_, 0, Address(c.mac, c.password, stream, c.tail).c_str()),
                  c.result);
        EXPECT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);
    }
}

TEST_F(KXPanelTest, StopEndsTheViewAndCloseAndOpenPlayAgain) {
    Play(Address(kRuleCamera, kPassword, 2));
    ASSERT_EQ(KXPanelViewStop(panel_, 0), KXPANEL_OK);
    QCoreApplication::processEvents();
    const long frames = KXPanelViewFrames(panel_, 0);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(KXPanelViewFrames(panel_, 0), frames);
    EXPECT_EQ(KXPanelViewStart(panel_, 0), KXPANEL_ERR_STATE) << "the connection went with it";

    // Closing ends the device's side too: its encoder stops with the connection.
    ASSERT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);
    EXPECT_TRUE(WaitFor([&] {
        for (const std::string& line : LogLines())
            if (line.find("live stream 2 ended") != std::string::npos) return true;
        return false;
    }));

    // Start before open, and twice, are refused; stop and close always succeed.
    EXPECT_EQ(KXPanelViewStart(panel_, 0), KXPANEL_ERR_STATE);
    EXPECT_EQ(KXPanelViewStop(panel_, 0), KXPANEL_OK);
    Play(Address(kRuleCamera, kPassword, 2));
    EXPECT_EQ(KXPanelViewStart(panel_, 0), KXPANEL_ERR_STATE);
}

TEST_F(KXPanelTest, InitialisationIsCounted) {
    ASSERT_EQ(KXPanelInitialize("FWConfig.xml"), KXPANEL_OK);
    ASSERT_EQ(KXPanelInvalidate(), KXPANEL_OK);
    int other = 0;
    EXPECT_EQ(KXPanelCreate(&other, host_.get(), 1, 1, 1), KXPANEL_OK) << "one count is left";
    EXPECT_NE(other, panel_);

    ASSERT_EQ(KXPanelInvalidate(), KXPANEL_OK);
    EXPECT_EQ(KXPanelCreate(&other, host_.get(), 1, 1, 1), KXPANEL_ERR_INIT);
    EXPECT_EQ(KXPanelViewFrames(panel_, 0), -1) << "the last invalidate deletes the panels";
    EXPECT_EQ(KXPanelInvalidate(), KXPANEL_ERR_INIT);
    ASSERT_EQ(KXPanelInitialize("FWConfig.xml"), KXPANEL_OK);  // for TearDown
}

// Streams no device of the simulator would send, from a camera that plays
// what the test hands it.
class KXPanelHostileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(KXPanelInitialize("FWConfig.xml"), KXPANEL_OK);
        host_ = std::make_unique<QWidget>();
        host_->resize(320, 240);
        host_->show();
        ASSERT_EQ(KXPanelCreate(&panel_, host_.get(), 1, 1, 1), KXPANEL_OK);
    }
    void TearDown() override {
        KXPanelSetDecodeHook(nullptr, nullptr);
        KXPanelInvalidate();
        host_.reset();
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    void Watch(const devicesim::ReplayCamera& camera) {
        ASSERT_TRUE(camera.Listening());
        ASSERT_EQ(KXPanelViewOpen(panel_, 0, camera.Address().c_str()), KXPANEL_OK);
        ASSERT_EQ(KXPanelViewStart(panel_, 0), KXPANEL_OK);
    }
    long Frames() const { return KXPanelViewFrames(panel_, 0); }
    // Mean grey of the panel's middle row as the panel paints it now.
    double MiddleGrey() {
        QCoreApplication::processEvents();
        const QImage shot = host_->grab().toImage();
        double sum = 0;
        for (int x = 0; x < shot.width(); ++x) sum += qGray(shot.pixel(x, shot.height() / 2));
        return sum / shot.width();
    }

    static std::vector<wire::LiveFrameData> Clip(int frames) {
        return devicesim::EncodeClip(320, 240, frames, frames);
    }
    static wire::LiveFrameData Empty() {
        wire::LiveFrameData unit;
        unit.width = 320;
        unit.height = 240;
        return unit;
    }
    static std::vector<wire::LiveFrameData> Join(
        std::initializer_list<std::vector<wire::LiveFrameData>> parts) {
        std::vector<wire::LiveFrameData> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    std::unique_ptr<QWidget> host_;
    int panel_ = 0;
};

// An empty frame is skipped: the pictures after it keep coming, whether it
// opens the stream or comes in the middle of it.
TEST_F(KXPanelHostileStreamTest, EmptyFramesAreSkippedAndThePicturesGoOn) {
    const auto clip = Clip(10);
    ASSERT_EQ(clip.size(), 10u);
    struct Case {
        const char* what;
        std::vector<wire::LiveFrameData> units;
    };
    for (const Case& c : {Case{"first", Join({{Empty()}, clip})},
                          Case{"mid-stream", Join({clip, {Empty()}, clip})}}) {
        SCOPED_TRACE(c.what);
        devicesim::ReplayCamera camera({c.units, 10, devicesim::ReplayScript::AtEnd::Silent});
        Watch(camera);
        EXPECT_TRUE(WaitFor([&] { return Frames() >= long(c.units.size()) - 1; }))
            << Frames() << " pictures of " << c.units.size() - 1;
        int w = 0, h = 0;
        KXPanelViewPictureSize(panel_, 0, &w, &h);
        EXPECT_EQ(QSize(w, h), QSize(320, 240));
        ASSERT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);
    }
}

// A picture larger than any camera sends is not decoded, whether its header
// or only its parameter set announces the size; the stream goes on after it.
TEST_F(KXPanelHostileStreamTest, OversizedPicturesAreNotDecoded) {
    const auto clip = Clip(10);
    const wire::LiveFrameData huge = devicesim::WithAnnouncedSize(clip.front(), 16240, 16240);
    ASSERT_FALSE(huge.data.empty());
    wire::LiveFrameData hidden = huge;  // the header says the usual size
    hidden.width = 320;
    hidden.height = 240;
    for (const wire::LiveFrameData& bad : {huge, hidden}) {
        SCOPED_TRACE(bad.width);
        devicesim::ReplayCamera camera(
            {Join({{bad}, clip}), 10, devicesim::ReplayScript::AtEnd::Silent});
        Watch(camera);
        QSize largest;
        EXPECT_TRUE(WaitFor([&] {
            int w = 0, h = 0;
            KXPanelViewPictureSize(panel_, 0, &w, &h);
            largest = largest.expandedTo(QSize(w, h));
            return Frames() >= 10;
        })) << Frames();
        EXPECT_EQ(largest, QSize(320, 240));
        ASSERT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);
    }
}

// Holds the decoder on the picture of a given width until released (or until
// a watchdog lets it go, so that a stop that waits ends the test instead of
// hanging it), and writes down what happened in order.
class DecodeGate {
public:
    explicit DecodeGate(int width) : width_(width) {
        KXPanelSetDecodeHook(&DecodeGate::Hook, this);
    }
    ~DecodeGate() {
        Release();
        KXPanelSetDecodeHook(nullptr, nullptr);
    }
    void Note(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(events_.begin(), events_.end(), "decode begun") != events_.end();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

private:
    static void Hook(void* context, int width, int, int begin) {
        auto* gate = static_cast<DecodeGate*>(context);
        if (width != gate->width_) return;
        if (!begin) return gate->Note("decode ended");
        gate->Note("decode begun");
        std::unique_lock<std::mutex> lock(gate->mutex_);
        gate->wake_.wait_for(lock, std::chrono::seconds(10), [gate] { return gate->released_; });
    }

    const int width_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<std::string> events_;
};

// Stopping a view returns while its decoder is still busy on a large picture,
// and nothing of that picture reaches the panel afterwards.
TEST_F(KXPanelHostileStreamTest, StopDoesNotWaitForADecodeUnderWay) {
    const auto clip = Clip(10);
    const wire::LiveFrameData large = devicesim::WithAnnouncedSize(clip.front(), 3840, 2160);
    DecodeGate gate(3840);
    devicesim::ReplayCamera camera(
        {Join({clip, {large}, clip}), 10, devicesim::ReplayScript::AtEnd::Silent});
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return gate.Held(); }));
    const long frames = Frames();
    ASSERT_EQ(KXPanelViewStop(panel_, 0), KXPANEL_OK);
    gate.Note("stop returned");
    gate.Release();
    EXPECT_TRUE(WaitFor([&] { return gate.Events().size() == 3; }));
    EXPECT_EQ(gate.Events(),
              (std::vector<std::string>{"decode begun", "stop returned", "decode ended"}));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Frames(), frames);
}

// A GUI thread that stalls finds one picture waiting, not every picture
// decoded meanwhile: hand-overs to it do not pile up.
TEST_F(KXPanelHostileStreamTest, StalledGuiThreadFindsOnlyTheNewestPicture) {
    devicesim::ReplayCamera camera({Clip(25), 5, devicesim::ReplayScript::AtEnd::Repeat});
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return Frames() >= 3; }));
    QCoreApplication::processEvents();
    // The stall: pictures arrive and are decoded while nothing is delivered.
    const long sent = camera.Sent();
    while (camera.Sent() < sent + 40) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    struct CountHandOvers : QObject {
        int calls = 0;
        bool eventFilter(QObject* target, QEvent* event) override {
            if (target == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
                ++calls;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    ASSERT_EQ(KXPanelViewStop(panel_, 0), KXPANEL_OK);  // nothing new from here on
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_LE(counter.calls, 1) << "pictures queued up behind the stalled thread";
}

// A device that stops sending leaves its last picture on the panel, drawn
// dimmed once the silence has lasted, so that it is not taken for live video.
TEST_F(KXPanelHostileStreamTest, SilentDeviceLeavesItsLastPictureDimmed) {
    devicesim::ReplayCamera camera({Clip(10), 10, devicesim::ReplayScript::AtEnd::Silent});
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return Frames() >= 10; }));
    const double live = MiddleGrey();
    EXPECT_GT(live, 40) << "no picture";
    ASSERT_TRUE(WaitFor([&] { return MiddleGrey() < live * 0.6; }))
        << "still drawn as live: " << MiddleGrey() << " against " << live;
    EXPECT_GT(MiddleGrey(), 5) << "the picture is gone, not dimmed";
}

// Threads of this process that receive and decode a view.
int ViewThreads() {
    int n = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "kxpanel-view") ++n;
    }
    return n;
}

// A camera that ends the stream on its side, and does so again each time:
// its last picture is dimmed, and the view opens the stream again and plays
// it as live.
TEST_F(KXPanelHostileStreamTest, StreamThatTheCameraEndsIsOpenedAgain) {
    const auto clip = Clip(25);
    devicesim::ReplayCamera camera({clip, 40, devicesim::ReplayScript::AtEnd::Close});
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return Frames() >= 3; }));
    const double live = MiddleGrey();
    EXPECT_GT(live, 40) << "no picture";
    EXPECT_TRUE(WaitFor([&] { return MiddleGrey() < live * 0.6; }))
        << "the ended stream's picture still looks live";
    EXPECT_TRUE(WaitFor([&] {
        return Frames() > long(clip.size()) + 3 && MiddleGrey() > live * 0.8;
    })) << Frames()
        << " pictures, " << camera.Connections() << " connections";
    EXPECT_GE(camera.Connections(), 2);
}

// A camera that ended the stream and refuses the view since (its password
// changed, say): the last picture stays dimmed, and the view tries it again
// less and less often, never in a loop; a close meanwhile ends the view's
// thread without waiting for the next try.
TEST_F(KXPanelHostileStreamTest, CameraThatRefusesTheViewIsTriedLessAndLessOften) {
    devicesim::ReplayScript script{Clip(25), 40, devicesim::ReplayScript::AtEnd::Close};
    script.viewers = 1;
    devicesim::ReplayCamera camera(script);
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return Frames() >= 3; }));
    const double live = MiddleGrey();
    ASSERT_TRUE(WaitFor([&] { return MiddleGrey() < live * 0.6; }));
    const long frames = Frames();
    const long before = camera.Connections();
    WaitFor([] { return false; }, 6000);
    const long tries = camera.Connections() - before;
    EXPECT_GE(tries, 2) << "not tried again";
    EXPECT_LE(tries, 5) << "tried again without a pause growing between tries";
    EXPECT_EQ(Frames(), frames);
    EXPECT_LT(MiddleGrey(), live * 0.6);
    EXPECT_GT(MiddleGrey(), 5) << "the picture is gone, not dimmed";
    ASSERT_EQ(KXPanelViewClose(panel_, 0), KXPANEL_OK);
    EXPECT_TRUE(WaitFor([] { return ViewThreads() == 0; }, 1000)) << "the view's thread runs on";
}

// The window shows the picture as the panel paints it anywhere else, to its
// last column and row at a size in no whole number of the converter's blocks,
// and a widget laid over the panel stays on top of it.
TEST_F(KXPanelHostileStreamTest, WindowShowsThePictureToItsEdgesUnderWidgetsOnTop) {
    host_->resize(309, 229);
    ASSERT_EQ(KXPanelSetSize(panel_, 309, 229), KXPANEL_OK);
    devicesim::ReplayCamera camera({Clip(10), 10, devicesim::ReplayScript::AtEnd::Silent});
    Watch(camera);
    ASSERT_TRUE(WaitFor([&] { return Frames() >= 10; }));

    // The window's pixels, and the same painted through a painter alone
    // (into an image the panel does not convert into), once the last
    // picture has been painted.
    auto compare = [&](const char* stage) {
        SCOPED_TRACE(stage);
        host_->update();
        WaitFor([] { return false; }, 300);
        const QImage window = host_->screen()
                                  ->grabWindow(host_->winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        QImage painted(host_->size(), QImage::Format_ARGB32);
        painted.fill(Qt::blue);
        host_->render(&painted);
        painted = painted.convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(window.size(), painted.size());
        int differing = 0;
        for (int y = 0; y < std::min(window.height(), painted.height()); ++y)
            for (int x = 0; x < std::min(window.width(), painted.width()); ++x)
                differing += window.pixel(x, y) != painted.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // The right column and the bottom row hold the picture: no black there.
        int darkest = 255;
        for (int y = 0; y < window.height(); ++y)
            darkest = std::min(darkest, qGray(window.pixel(window.width() - 1, y)));
        for (int x = 0; x < window.width(); ++x)
            darkest = std::min(darkest, qGray(window.pixel(x, window.height() - 1)));
        EXPECT_GT(darkest, 20);
        return window;
    };
    compare("the panel alone");

    QWidget cover(host_.get());
    cover.setAutoFillBackground(true);
    cover.setPalette(QPalette(Qt::red));
    cover.setGeometry(100, 80, 40, 30);
    cover.show();
    cover.raise();
    const QImage covered = compare("a widget over the panel");
    EXPECT_EQ(covered.pixel(120, 95), qRgb(255, 0, 0)) << "the widget on top was painted over";
}

// FFmpeg's reports on a damaged stream go to the KX log, a bounded number of
// them, and none to standard error.
TEST_F(KXPanelHostileStreamTest, DecoderReportsGoToTheKXLogInBoundedNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath("kx.log"), errPath = dir.filePath("stderr.txt");
    ::setenv("FW_KXLOG_FILE", logPath.toLocal8Bit().constData(), 1);
    auto units = Clip(25);
    // Every picture after the first damaged in its middle.
    uint32_t noise = 12345;
    for (size_t i = 1; i < units.size(); ++i)
        for (size_t b = units[i].data.size() / 3; b < units[i].data.size(); b += 3)
            units[i].data[b] ^= static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16);

    std::fflush(stderr);
    const int savedErr = ::dup(2);
    const int errFile = ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
    ::dup2(errFile, 2);
    {
        devicesim::ReplayCamera camera({units, 2, devicesim::ReplayScript::AtEnd::Repeat});
        Watch(camera);
        WaitFor([&] { return camera.Sent() >= 200; });
        KXPanelViewClose(panel_, 0);
    }
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    ::close(errFile);
    ::unsetenv("FW_KXLOG_FILE");

    QFile err(errPath), log(logPath);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_FALSE(err.readAll().contains("h264")) << "the decoder wrote to standard error";
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "nothing reached the KX log";
    const int lines = log.readAll().count("KXPanel: decoder:");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 11);
}

}  // namespace
