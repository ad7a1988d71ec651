// The stream settings dialog over cameras that answer late, run by hand.
// The dialog runs as the device list runs it (DoModal: the read of the
// first camera, the modal run, the end of the run) and is saved with its
// Save button, while a 10 ms timer ticks on the GUI thread. Every control
// code of the cameras is answered D ms late and every other answer (the
// login, the goodbye) up to 400 ms late (more would outlast the login's and
// the goodbye's own time-outs), so any call left on the GUI thread shows.
// The figure is the GUI thread's worst stall (the largest gap between two
// ticks) as a ratio to one raw control code call on such a camera, measured
// in the same run: well under 1 when the dialog never waits for a camera on
// the GUI thread. The idle GUI thread's worst gap over as long as one call
// is printed beside it: what the machine's load alone makes of the timer.
//
//   bench_codec_dialog [--delay-ms D] [--cameras N]
//
// D: how late every control code is answered (default 3000); N: the
// cameras saved to (default 4). The goal, a stall under 100 ms, is printed
// as its ratio to the raw call.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The gaps between the ticks of a 10 ms timer on the GUI thread, taken a
// stretch at a time: the largest gap of the stretch and its length.
class Ticker {
public:
    struct Stretch {
        double worstMs = 0;
        double lengthMs = 0;
    };
    Ticker() {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(10);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { Tick(); });
        m_sinceTick.start();
        m_stretch.start();
        m_ticks.start();
    }
    // The stretch since the last one; the gap running now counts in it.
    Stretch Take() {
        Tick();
        Stretch taken{m_worstMs, m_stretch.nsecsElapsed() / 1e6};
        m_worstMs = 0;
        m_stretch.restart();
        return taken;
    }

private:
    void Tick() {
        m_worstMs = std::max(m_worstMs, m_sinceTick.nsecsElapsed() / 1e6);
        m_sinceTick.restart();
    }
    QTimer m_ticks;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_stretch;
    double m_worstMs = 0;
};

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

    // Cameras only: a generated fleet alternates cameras and recorders. The
    // simulator adds the two delays up for a control code.
    const int anyAnswerMs = std::min(400, delayMs / 2);
    std::vector<devicesim::Device> fleet;
    for (devicesim::Device& d : devicesim::GenerateFleet(2 * cameraCount))
        if (d.deviceClass == devicesim::DeviceClass::Camera) {
            d.faults.slowMs = anyAnswerMs;
            d.control.faults.slowMs = delayMs - anyAnswerMs;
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

    // What the machine alone makes of the timer: an idle GUI thread over as
    // long as one call takes.
    Ticker ticker;
    QEventLoop wait;
    QTimer::singleShot(static_cast<int>(rawMs), &wait, &QEventLoop::quit);
    wait.exec();
    const Ticker::Stretch idle = ticker.Take();

    // The run: the read of the first camera up to the modal run, in which
    // the dialog shows and its Save button is pressed (the save ends the
    // run), and the end of the run. Building the dialog and its first paint
    // wait for no camera: they are timed apart, and left out of the figure.
    auto dlg = std::make_unique<CDlgCodecSetting>(nullptr, &devices);
    const Ticker::Stretch building = ticker.Take();
    Ticker::Stretch opening;
    Ticker::Stretch showing;
    Ticker::Stretch saving;
    answers.SetHook([&](const modal::Request& request) {
        if (request.dialog != dlg.get()) return;
        opening = ticker.Take();
        dlg->show();
        QApplication::processEvents();
        showing = ticker.Take();
        dlg->m_btnSave->click();
        saving = ticker.Take();
    });
    const int result = dlg->DoModal();
    const Ticker::Stretch ending = ticker.Take();
    if (result != IDOK || dlg->m_nSucceeded != static_cast<int>(devices.size())) {
        std::fprintf(stderr, "bench: the run ended with %d, %d of %zu cameras saved\n", result,
                     dlg->m_nSucceeded, devices.size());
        return 1;
    }
    sim.Stop();

    const double worstMs = std::max({opening.worstMs, saving.worstMs, ending.worstMs});
    std::printf(
        "stream settings dialog over %zu cameras that answer control codes %d ms late, "
        "anything else %d ms late\n",
        devices.size(), delayMs, anyAnswerMs);
    std::printf("  machine load (1, 5, 15 min)  %s\n", LoadAverage().c_str());
    std::printf("  one raw control code         %9.2f ms\n", rawMs);
    std::printf("  idle:  %9.2f ms, GUI worst stall %7.2f ms (the machine's own)\n", idle.lengthMs,
                idle.worstMs);
    std::printf("  build: %9.2f ms, GUI worst stall %7.2f ms (no camera)\n", building.lengthMs,
                building.worstMs);
    std::printf("  open:  %9.2f ms, GUI worst stall %7.2f ms\n", opening.lengthMs, opening.worstMs);
    std::printf("  show:  %9.2f ms, GUI worst stall %7.2f ms (no camera)\n", showing.lengthMs,
                showing.worstMs);
    std::printf("  save:  %9.2f ms, GUI worst stall %7.2f ms\n", saving.lengthMs, saving.worstMs);
    std::printf("  end:   %9.2f ms, GUI worst stall %7.2f ms\n", ending.lengthMs, ending.worstMs);
    std::printf("  GUI worst stall %.2f ms, ratio to the raw call %.4f\n", worstMs,
                worstMs / rawMs);
    // Goal: a stall under 100 ms, as a ratio to the raw call.
    const std::string goal = "<" + std::to_string(100.0 / rawMs).substr(0, 6);
    bench::PrintRatio("codec_dialog_gui_worst_stall_vs_one_call", worstMs / rawMs, goal.c_str());
    return 0;
}
