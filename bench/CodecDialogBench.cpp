// The stream settings dialog over cameras that answer late, run by hand: the
// dialog is opened (the read of the first camera that its modal run starts
// with) and saved with its Save button, as the device list runs it, while a
// 10 ms timer ticks on the GUI thread. The figure is the GUI thread's worst
// stall (the largest gap between two ticks) as a ratio to one raw control
// code call on such a camera, measured in the same run: well under 1 when
// the dialog never waits for a camera on the GUI thread.
//
//   bench_codec_dialog [--delay-ms D] [--cameras N]
//
// D: how late every control-code answer is (default 3000); N: the cameras
// saved to (default 4). The goal, a stall under 100 ms, is printed as its
// ratio to the raw call.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "CDlgCodecSetting.h"
#include "CxSkinButton.h"
#include "Fleet.h"
#include "KXCore.h"
#include "ModalResponder.h"
#include "Simulator.h"

namespace {

CKXUrl UrlOf(const devicesim::Device& d) {
    return CKXUrl(("trox://admin:" + std::string(buildsettings::kDefaultDevicePassword) + "@" +
                   d.ip + ":" + std::to_string(d.tcpPort) + "/")
                      .c_str());
}

// The largest gap between two ticks of a 10 ms timer on the GUI thread while
// run runs, and run's own time.
struct Stall {
    double worstMs = 0;
    double runMs = 0;
};
Stall MeasureStall(const std::function<void()>& run) {
    Stall stall;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        stall.worstMs = std::max(stall.worstMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer all;
    all.start();
    sinceTick.start();
    ticks.start();
    run();
    // The gap that ends with the run counts too.
    stall.worstMs = std::max(stall.worstMs, sinceTick.nsecsElapsed() / 1e6);
    ticks.stop();
    stall.runMs = all.nsecsElapsed() / 1e6;
    return stall;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FW_KXLOG_FILE", "/dev/null", 0);
    int delayMs = 3000;
    int cameraCount = 4;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--delay-ms") delayMs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--cameras") cameraCount = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    modal::ScriptedResponder answers;  // any box: OK
    modal::ScopedResponder scoped(&answers);

    // Cameras only: a generated fleet alternates cameras and recorders.
    std::vector<devicesim::Device> fleet;
    for (devicesim::Device& d : devicesim::GenerateFleet(2 * cameraCount))
        if (d.deviceClass == devicesim::DeviceClass::Camera) {
            d.control.faults.slowMs = delayMs;
            fleet.push_back(std::move(d));
        }
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    devicesim::Simulator sim(std::move(fleet), options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    std::vector<CKXUrl> devices;
    for (const devicesim::Device& d : sim.Devices()) devices.push_back(UrlOf(d));

    // The baseline: one control code on a connection to such a camera.
    KXHANDLE handle = 0;
    if (KXDeviceOpen(&handle, devices.front(), nullptr, nullptr) != KXCORE_OK) {
        std::fprintf(stderr, "bench: the first camera cannot be opened\n");
        return 1;
    }
    QElapsedTimer raw;
    raw.start();
    CKXDeviceInfo info;
    const int asked = KXDeviceIoControl(handle, 1, nullptr, &info, 5000);
    const double rawMs = raw.nsecsElapsed() / 1e6;
    KXDeviceClose(handle);
    if (asked != KXCORE_OK) {
        std::fprintf(stderr, "bench: the first camera did not answer (%d)\n", asked);
        return 1;
    }

    CDlgCodecSetting dlg(nullptr, &devices);
    const Stall opening = MeasureStall([&dlg] { dlg.OnInitDialog(); });
    if (dlg.m_bEnded) {
        std::fprintf(stderr, "bench: the dialog ended while it opened\n");
        return 1;
    }
    dlg.show();
    QApplication::processEvents();
    const Stall saving = MeasureStall([&dlg] { dlg.m_btnSave->click(); });
    if (dlg.m_nSucceeded != static_cast<int>(devices.size())) {
        std::fprintf(stderr, "bench: %d of %zu cameras saved\n", dlg.m_nSucceeded, devices.size());
        return 1;
    }
    sim.Stop();

    const double worstMs = std::max(opening.worstMs, saving.worstMs);
    std::printf("stream settings dialog over %zu cameras whose control codes answer %d ms late\n",
                devices.size(), delayMs);
    std::printf("  machine load (1, 5, 15 min)  %s\n", LoadAverage().c_str());
    std::printf("  one raw control code         %9.2f ms\n", rawMs);
    std::printf("  open:  %9.2f ms, GUI worst stall %7.2f ms\n", opening.runMs, opening.worstMs);
    std::printf("  save:  %9.2f ms, GUI worst stall %7.2f ms\n", saving.runMs, saving.worstMs);
    std::printf("  GUI worst stall %.2f ms, ratio to the raw call %.4f\n", worstMs,
                worstMs / rawMs);
    // Goal: a stall under 100 ms, as a ratio to the raw call.
    const std::string goal = "<" + std::to_string(100.0 / rawMs).substr(0, 6);
    bench::PrintRatio("codec_dialog_gui_worst_stall_vs_one_call", worstMs / rawMs, goal.c_str());
    return 0;
}
