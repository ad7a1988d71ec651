// What a live view costs the viewing machine, each figure against a baseline
// measured in the same run:
//
// - CPU per decoded 1080p H.264 picture: the view's thread (receive, decode,
//   convert) and the GUI thread (painting) together, over FFmpeg alone
//   decoding the same stream on one thread;
// - memory per open live window, four open at once on 1080p streams: the
//   growth of the process's resident memory per window, over the process's
//   resident memory before the windows opened.
//
// The stream is encoded once at the start and replayed by a camera in this
// process at 25 pictures a second, so no encoder runs while anything is
// measured. The panels have the video area of a live-video window over a
// main window of its usual size.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_kxpanel [seconds]

#include "BenchSupport.h"
#include "KXPanel.h"
#include "ReplayCamera.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// The video area of a live-video window over a 1211 x 700 main window.
const QSize kVideoArea(1151, 615);
constexpr int kWindows = 4;

// The CPU clock of one of this process's threads by its id: the kernel's
// per-thread scheduler clock (nanoseconds, as CLOCK_THREAD_CPUTIME_ID is for
// the calling thread), the clock id made the way the C library makes it.
bool ThreadCpuSeconds(pid_t tid, double& seconds) {
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return false;
    seconds = t.tv_sec + t.tv_nsec / 1e9;
    return true;
}

// CPU seconds of this process's threads: those named kxpanel-view, and the
// main thread; in nanoseconds, not the clock ticks of a thread's stat, which
// are too coarse for a few seconds' run.
void ThreadSeconds(double& views, double& gui) {
    views = gui = 0;
    const std::string self = std::to_string(getpid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        // A thread that ended since the folder was read has no clock any more.
        double seconds = 0;
        if (!ThreadCpuSeconds(static_cast<pid_t>(std::atol(e->d_name)), seconds)) continue;
        if (name == "kxpanel-view")
            views += seconds;
        else if (e->d_name == self)
            gui += seconds;
    }
    closedir(dir);
}

double ResidentMB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the GUI thread's loop for ms milliseconds.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// FFmpeg alone: milliseconds of CPU per picture, decoding the clip rounds
// times on this thread, as a player with no conversion and no painting would;
// one picture every paceMs as the camera sends them, or back to back for 0.
double BareDecodeMs(const std::vector<wire::LiveFrameData>& clip, int rounds, int paceMs) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    long pictures = 0;
    const double start = ThreadCpuSeconds();
    for (int r = 0; r < rounds; ++r)
        for (const wire::LiveFrameData& unit : clip) {
            packet->data = const_cast<uint8_t*>(unit.data.data());
            packet->size = static_cast<int>(unit.data.size());
            if (paceMs > 0) usleep(paceMs * 1000);
            if (avcodec_send_packet(ctx, packet) != 0) continue;
            while (avcodec_receive_frame(ctx, frame) == 0) ++pictures;
        }
    const double seconds = ThreadCpuSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return pictures ? seconds * 1000 / pictures : 0;
}

struct Window {
    std::unique_ptr<QWidget> host;
    int panel = 0;
};

bool Open(Window& w, const devicesim::ReplayCamera& camera) {
    w.host = std::make_unique<QWidget>();
    w.host->resize(kVideoArea);
    w.host->show();
    return KXPanelCreate(&w.panel, w.host.get(), 1, 1, 1) == KXPANEL_OK &&
           KXPanelViewOpen(w.panel, 0, camera.Address().c_str()) == KXPANEL_OK &&
           KXPanelViewStart(w.panel, 0) == KXPANEL_OK;
}

void Close(Window& w) {
    if (w.panel) KXPanelDelete(w.panel);
    w.host.reset();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    KXPanelInitialize("FWConfig.xml");

    const std::vector<wire::LiveFrameData> clip = devicesim::EncodeClip(kWidth, kHeight, 50);
    if (clip.empty()) {
        std::fprintf(stderr, "no H.264 encoder\n");
        return 1;
    }
    devicesim::ReplayCamera camera({clip, 40, devicesim::ReplayScript::AtEnd::Repeat});
    if (!camera.Listening()) {
        std::fprintf(stderr, "the camera does not listen\n");
        return 1;
    }

    // Memory first, before anything else has grown the heap.
    {
        malloc_trim(0);
        const double before = ResidentMB();
        std::vector<Window> windows(kWindows);
        for (Window& w : windows)
            if (!Open(w, camera)) {
                std::fprintf(stderr, "a view did not open\n");
                return 1;
            }
        RunFor(std::max(1000, seconds * 400));
        const double perWindow = (ResidentMB() - before) / kWindows;
        std::printf(
            "memory per open live window (%d open, 1080p, %dx%d): %.1f MB = %.3f of the "
            "process before they opened (%.1f MB)\n",
            kWindows, kVideoArea.width(), kVideoArea.height(), perWindow, perWindow / before,
            before);
        // The goal is 16 MB per window; as a ratio to this run's baseline
        // that is 16 MB over the process before the windows opened.
        bench::PrintRatio("live.memory_per_window/process_before", perWindow / before,
                          ("<" + std::to_string(16.0 / before).substr(0, 5)).c_str());
        for (Window& w : windows) Close(w);
    }

    // CPU: one window, against FFmpeg alone on the same stream.
    Window w;
    if (!Open(w, camera)) {
        std::fprintf(stderr, "the view did not open\n");
        return 1;
    }
    RunFor(500);  // past the decoder's start
    double views0, gui0, views1, gui1;
    const long frames0 = KXPanelViewFrames(w.panel, 0);
    ThreadSeconds(views0, gui0);
    QElapsedTimer timer;
    timer.start();
    RunFor(seconds * 1000);
    ThreadSeconds(views1, gui1);
    const long pictures = KXPanelViewFrames(w.panel, 0) - frames0;
    const double wall = timer.elapsed() / 1000.0;
    Close(w);
    const double bare = BareDecodeMs(clip, std::max(2, seconds), 0);
    const double paced = BareDecodeMs(clip, std::max(1, seconds * 25 / 50), 40);
    if (pictures <= 0 || bare <= 0) {
        std::fprintf(stderr, "no pictures decoded\n");
        return 1;
    }
    if (views1 <= views0 || gui1 <= gui0) {
        std::fprintf(stderr, "no CPU time of the threads\n");
        return 1;
    }
    const double decodeMs = (views1 - views0) * 1000 / pictures;
    const double paintMs = (gui1 - gui0) * 1000 / pictures;
    std::printf(
        "CPU per decoded 1080p picture: view %.2f ms (decode %.2f + paint %.2f) = %.2fx "
        "FFmpeg alone (%.2f ms); %ld pictures in %.1f s\n",
        decodeMs + paintMs, decodeMs, paintMs, (decodeMs + paintMs) / bare, bare, pictures, wall);
    std::printf("  (FFmpeg alone at the camera's pace: %.2f ms; the view is %.2fx that)\n", paced,
                (decodeMs + paintMs) / paced);
    bench::PrintRatio("live.cpu_per_picture/ffmpeg_alone", (decodeMs + paintMs) / bare, "<1.5");
    bench::PrintRatio("live.cpu_per_picture/ffmpeg_alone_paced",
                      paced > 0 ? (decodeMs + paintMs) / paced : 0, "<1.5");
    KXPanelInvalidate();
    return 0;
}
