// What a live view costs the viewing machine: decoding (the panel's view
// threads) and painting (the GUI thread) as a share of real time, for one
// 1080p H.264 view and for four 720p H.264 views at once. The simulated
// devices encode in the same process on threads of their own, which are not
// counted. 1.0 would be one core kept busy.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_kxpanel [seconds]

#include "BuildSettings.h"
#include "Fleet.h"
#include "KXPanel.h"
#include "Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// CPU seconds of this process's threads: those named kxpanel-view, and the main thread.
void ThreadSeconds(double& views, double& gui) {
    views = gui = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::string self = std::to_string(getpid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        // A thread that ended since the folder was read has no stat any more.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 2 > stat.size()) continue;
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        std::istringstream rest(stat.substr(nameEnd + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atof(field.c_str());
            if (i == 15) stime = std::atof(field.c_str());
        }
        const double seconds = (utime + stime) / ticks;
        if (name == "kxpanel-view")
            views += seconds;
        else if (e->d_name == self)
            gui += seconds;
    }
    closedir(dir);
}

void SetMainStream(devicesim::Simulator& sim, const std::string& mac, int w, int h) {
    sim.UpdateDevice(mac, [&](devicesim::Device& d) {
        for (auto& s : d.control.codecs.at(0).streams)
            if (s.stream == 1) {
                s.width = static_cast<uint16_t>(w);
                s.height = static_cast<uint16_t>(h);
                s.compression = 7;  // H.264
                s.fps = 25;
                s.bitrate = w >= 1920 ? 4096 : 2048;
            }
    });
}

void Run(devicesim::Simulator& sim, const std::vector<std::string>& macs, int w, int h, int seconds,
         const char* label) {
    std::vector<std::unique_ptr<QWidget>> hosts;
    std::vector<int> panels;
    for (const std::string& mac : macs) {
        SetMainStream(sim, mac, w, h);
        const devicesim::Device d = *sim.FindDevice(mac);
        auto host = std::make_unique<QWidget>();
        host->resize(w / 2, h / 2);  // a window's video area, smaller than the picture
        host->show();
        int panel = 0;
        KXPanelCreate(&panel, host.get(), 1, 1, 1);
        const std::string address =
            "trox://admin:" + std::string(buildsettings::kDefaultDevicePassword) + "@" + d.ip +
            ":" + std::to_string(d.tcpPort) + "/mode=real&idc=1&ids=1";
        if (KXPanelViewOpen(panel, 0, address.c_str()) != KXPANEL_OK ||
            KXPanelViewStart(panel, 0) != KXPANEL_OK) {
            std::fprintf(stderr, "%s: the view on %s did not open\n", label, mac.c_str());
            return;
        }
        hosts.push_back(std::move(host));
        panels.push_back(panel);
    }
    double views0, gui0, views1, gui1;
    ThreadSeconds(views0, gui0);
    QElapsedTimer timer;
    timer.start();
    // A blocking loop: the GUI thread then spends only what painting costs.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    ThreadSeconds(views1, gui1);
    const double wall = timer.elapsed() / 1000.0;
    long frames = 0;
    for (int panel : panels) frames += KXPanelViewFrames(panel, 0);
    std::printf("%-22s decode %.3f  paint %.3f  together %.3f of real time  (%ld pictures)\n",
                label, (views1 - views0) / wall, (gui1 - gui0) / wall,
                (views1 - views0 + gui1 - gui0) / wall, frames);
    for (int panel : panels) KXPanelDelete(panel);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    options.log = [](const std::string&) {};
    devicesim::Simulator sim(devicesim::DefaultFleet(), options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    KXPanelInitialize("FWConfig.xml");
    // Active cameras of the default fleet without a password key.
    Run(sim, {"02:1F:57:00:00:0B"}, 1920, 1080, seconds, "one 1080p view");
    Run(sim, {"02:1F:57:00:00:0B", "02:1F:57:00:00:0E", "02:1F:57:00:00:0F", "02:1F:57:00:00:10"},
        1280, 720, seconds, "four 720p views");
    KXPanelInvalidate();
    sim.Stop();
    return 0;
}
