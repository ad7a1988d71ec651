// The batch page against a generated fleet, run by hand:
//  - a reboot batch of 256 devices, as a ratio to the raw libprobe calls
//    (login, reboot, logout) for the same devices, wall and CPU time, medians
//    of rounds measured in the same run so that the machine's speed cancels
//    out, with the web traffic each way makes per device, and the GUI
//    thread's worst stall during one more such batch;
//  - the GUI thread's worst stall during a reboot batch of 16 devices that
//    answer 100 ms late, as a ratio to one such device's raw calls (well
//    under 1: the window never waits for a device);
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "CDlgOperate.h"
#include "CDlgUpgrade.h"
#include "CSweepsmithDlg.h"
#include "DeviceLogin.h"
#include "Fleet.h"
#include "ModalResponder.h"
#include "ProbeTesting.h"
#include "ProgramBench.h"
#include "Simulator.h"
#include "libprobe.h"

namespace {

using bench::Answers;
using bench::CopyTree;
using bench::WaitFor;

struct Program {
    QTemporaryDir dir;
    std::unique_ptr<CSweepsmithDlg> window;
    bool Open() {
        if (!CopyTree(QDir(QStringLiteral(FW_BINARY_DIR "/bin/Config File")),
                      dir.path() + "/Config File"))
            return false;
        window = std::make_unique<CSweepsmithDlg>(dir.path() + QLatin1Char('/'));
        window->show();
        QApplication::processEvents();
        if (!WaitFor([this] { return window->m_search.Generation() > 0 && !window->m_bSearching; },
                     60000))
            return false;
        // The batch page builds its tree when it is first shown.
        window->SwitchPage(CDlgOperate::kPageId);
        QApplication::processEvents();
        return Op()->m_hRootItem != nullptr;
    }
    CDlgOperate* Op() { return window->m_dlgOperate; }
    void CheckAll() {
        QTreeWidgetItem* root = Op()->m_hRootItem;
        for (int i = 0; i < root->childCount(); ++i) root->child(i)->setCheckState(0, Qt::Checked);
    }
};

// A simulated fleet on loopback that the search library is pointed at, or
// null (said on stderr) when it cannot start.
std::unique_ptr<devicesim::Simulator> StartFleet(std::vector<devicesim::Device> fleet,
                                                 int rebootMs) {
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    options.rebootMs = rebootMs;
    auto sim = std::make_unique<devicesim::Simulator>(std::move(fleet), options);
    std::string error;
    if (!sim->Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return nullptr;
    }
    ProbeTestSetSearchTarget("127.255.255.255", sim->SearchPort());
    return sim;
}

// One way of rebooting the whole fleet, timed over several rounds.
struct RebootWay {
    const char* name;
    std::function<void()> run;
    std::vector<double> wallMs, cpuMs;
    devicesim::DeviceTraffic traffic;  // the fleet's, over the way's last round
};

devicesim::DeviceTraffic Minus(const devicesim::DeviceTraffic& a,
                               const devicesim::DeviceTraffic& b) {
    return {a.webConnections - b.webConnections, a.webRequests - b.webRequests,
            a.webChallenges - b.webChallenges, a.probeConnections - b.probeConnections};
}

void PrintSpread(const char* what, const std::vector<double>& values) {
    std::printf("    %-5s median %9.2f ms   min %9.2f   max %9.2f\n", what, bench::Median(values),
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

// The longest time between two turns of the GUI thread's event loop while
// run runs, seen by a timer that asks for every turn.
double WorstStallMs(const std::function<void()>& run) {
    QElapsedTimer sinceTurn;
    double worstMs = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        worstMs = std::max(worstMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    sinceTurn.start();
    turns.start();
    run();
    turns.stop();
    return worstMs;
}

// The reboot of every device, three ways, each from the same start (every
// device back from its last reboot, nothing running) and measured alike: the
// wall time and this process's CPU time (the fleet runs in a child process,
// so its serving is not counted). The ways take turns, in a rotating order,
// after one round that is not counted (libraries loaded on first use, the
// first connections); each figure is the median of its rounds.
void RebootBench(bench::ForkedFleet& fleet, int rounds) {
    if (!fleet.SearchPort()) return;
    ProbeTestSetSearchTarget("127.255.255.255", fleet.SearchPort());
    Program program;
    if (!program.Open()) return;
    const DeviceMap& found = program.window->Devices();
    const std::vector<DeviceRecord> devices = [&found] {
        std::vector<DeviceRecord> copies;
        for (const auto& entry : found) copies.push_back(entry.second);
        return copies;
    }();
    const double n = static_cast<double>(devices.size());
    std::printf("reboot of %zu devices, %d rounds\n", devices.size(), rounds);

    RebootWay ways[] = {
        // The library's bare calls, one device after another.
        {"raw libprobe calls (login, reboot, logout)",
         [&devices] {
             for (const DeviceRecord& d : devices) {
                 int code = 0;
                 const int handle = ProbeLogin(d.ip.c_str(), d.tcpPort, "admin",
                                               buildsettings::kDefaultDevicePassword, nullptr,
                                               &code, 0, 1, nullptr, nullptr);
                 if (handle) {
                     ProbeReboot(handle);
                     ProbeLogout(handle);
                 }
             }
         },
         {},
         {},
         {}},
        // The same with the program's login, which asks the device's
        // password key over HTTP first: what the batch adds of its own
        // shows against this one.
        {"the same calls with the password-key fetch",
         [&devices] {
             for (const DeviceRecord& d : devices) {
                 int code = 0;
                 const int handle = DeviceLogin::Open(
                     d, "admin", buildsettings::kDefaultDevicePassword, true, &code);
                 if (handle) {
                     ProbeReboot(handle);
                     ProbeLogout(handle);
                 }
             }
         },
         {},
         {},
         {}},
        {"the batch page's reboot",
         [&program] {
             program.CheckAll();
             program.Op()->OnBatchReboot();
         },
         {},
         {},
         {}},
    };
    constexpr int kWays = 3;
    for (int round = -1; round < rounds; ++round) {
        for (int k = 0; k < kWays; ++k) {
            RebootWay& way = ways[(std::max(round, 0) + k) % kWays];
            const devicesim::DeviceTraffic before = fleet.Traffic();
            const double wall = bench::WallMs();
            const double cpu = bench::ProcessCpuMs();
            way.run();
            const double cpuMs = bench::ProcessCpuMs() - cpu;
            const double wallMs = bench::WallMs() - wall;
            if (!fleet.WaitAllBack()) {
                std::fprintf(stderr, "reboot bench: a device did not come back\n");
                return;
            }
            way.traffic = Minus(fleet.Traffic(), before);
            if (round < 0) continue;
            way.wallMs.push_back(wallMs);
            way.cpuMs.push_back(cpuMs);
        }
    }
    for (const RebootWay& way : ways) {
        std::printf("  %s\n", way.name);
        PrintSpread("wall", way.wallMs);
        PrintSpread("CPU", way.cpuMs);
        const devicesim::DeviceTraffic& t = way.traffic;
        std::printf(
            "    per device: %.2f web connections, %.2f web requests, %.2f digest "
            "challenges, %.2f probe connections\n",
            t.webConnections / n, t.webRequests / n, t.webChallenges / n, t.probeConnections / n);
    }
    // Each round's ratio too: the spread of the figure itself.
    auto ratio = [&](const char* name, const RebootWay& way, const RebootWay& base, bool cpu) {
        const std::vector<double>& a = cpu ? way.cpuMs : way.wallMs;
        const std::vector<double>& b = cpu ? base.cpuMs : base.wallMs;
        std::vector<double> perRound;
        for (size_t i = 0; i < a.size(); ++i) perRound.push_back(a[i] / b[i]);
        std::printf("  %-40s %.3f (rounds %.3f-%.3f)\n", name, bench::Median(a) / bench::Median(b),
                    *std::min_element(perRound.begin(), perRound.end()),
                    *std::max_element(perRound.begin(), perRound.end()));
        bench::PrintRatio(name, bench::Median(a) / bench::Median(b), "<1.5");
    };
    ratio("batch_reboot_vs_raw_calls.wall", ways[2], ways[0], false);
    ratio("batch_reboot_vs_raw_calls.cpu", ways[2], ways[0], true);
    ratio("batch_reboot_vs_keyed_calls.wall", ways[2], ways[1], false);
    ratio("batch_reboot_vs_keyed_calls.cpu", ways[2], ways[1], true);
    // The GUI thread's worst stall during one more batch of the whole fleet,
    // outside the timed rounds: the timer that watches every turn of the
    // event loop costs CPU of its own.
    const double stallMs = WorstStallMs([&program] {
        program.CheckAll();
        program.Op()->OnBatchReboot();
    });
    if (!fleet.WaitAllBack()) {
        std::fprintf(stderr, "reboot bench: a device did not come back\n");
        return;
    }
    const double batchMs = bench::Median(ways[2].wallMs);
    std::printf("  GUI worst stall during the batch %7.2f ms, of the batch's %7.2f ms\n", stallMs,
                batchMs);
    bench::PrintRatio("batch_gui_worst_stall_256_vs_batch", stallMs / batchMs, "-");
    program.window.reset();
}

void StallBench(std::vector<devicesim::Device> fleet) {
    for (devicesim::Device& d : fleet) d.faults.slowMs = 100;
    const std::unique_ptr<devicesim::Simulator> fleetSim = StartFleet(std::move(fleet), 20);
    if (!fleetSim) return;
    devicesim::Simulator& sim = *fleetSim;
    const std::vector<devicesim::Device> devices = sim.Devices();
    Program program;
    if (!program.Open()) return;

    // One device's raw calls, as slow as the device makes them.
    const devicesim::Device& first = devices.front();
    QElapsedTimer raw;
    raw.start();
    int code = 0;
    const int handle =
        ProbeLogin(first.ip.c_str(), first.tcpPort, "admin", buildsettings::kDefaultDevicePassword,
                   nullptr, &code, 0, 1, nullptr, nullptr);
    if (handle) {
        ProbeReboot(handle);
        ProbeLogout(handle);
    }
    const double deviceMs = raw.nsecsElapsed() / 1e6;
    sim.WaitUntilBack(first.mac, 10000);

    // The longest time between two turns of the GUI thread's event loop
    // while the batch runs, seen by a timer that asks for every turn.
    const double worstStallMs = WorstStallMs([&program] {
        program.CheckAll();
        program.Op()->OnBatchReboot();
    });
    for (const devicesim::Device& d : devices) sim.WaitUntilBack(d.mac, 10000);
    std::printf("reboot batch of %zu devices that answer 100 ms late\n", devices.size());
    std::printf("  one device's raw calls %7.2f ms\n", deviceMs);
    std::printf("  GUI worst stall        %7.2f ms, ratio %.3f\n", worstStallMs,
                worstStallMs / deviceMs);
    std::printf("RATIO batch_gui_worst_stall_vs_one_device %.3f <0.1\n", worstStallMs / deviceMs);
    program.window.reset();
    sim.Stop();
}

// Every device of a tree of n gets its result, as a batch's end gives them:
// the per-device update must not grow faster than n log n.
void TreeBench() {
    Program program;
    if (!program.Open()) return;
    CDlgOperate* page = program.Op();
    const int sizes[] = {1024, 4096, 16384};
    double perNLogN[3] = {};
    std::printf("batch tree, a result for every device\n");
    for (int i = 0; i < 3; ++i) {
        const int n = sizes[i];
        DeviceMap& devices = program.window->Devices();
        devices.clear();
        std::vector<std::string> macs;
        for (int k = 0; k < n; ++k) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:1F:58:%02X:%02X:%02X", (k >> 16) & 0xFF,
                          (k >> 8) & 0xFF, k & 0xFF);
            DeviceRecord& record = devices[mac];
            record.mac = mac;
            record.ip = "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
            macs.push_back(mac);
        }
        page->FilterTree(std::string());
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (const std::string& mac : macs) page->SetItemResult(page->ItemOfMac(mac), "tx.success");
        QApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        perNLogN[i] = ms / (n * std::log2(static_cast<double>(n)));
        std::printf("  %5d devices %8.2f ms\n", n, ms);
    }
    program.window->Devices().clear();
    page->FilterTree(std::string());
    bench::PrintRatio("batch_tree_results.growth16k/1k_per_nlogn", perNLogN[2] / perNLogN[0], "<2");
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FW_KXLOG_FILE", "/dev/null", 0);
    // --devices N: the reboot batch's size; --rounds R: the reboot's
    // measured rounds.
    int count = 256;
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--devices") count = std::max(2, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // The reboot's fleet runs in a child process, forked before any thread.
    bench::ForkedFleet rebootFleet(count, 20);
    QApplication app(argc, argv);
    Answers answers;
    modal::ScopedResponder scoped(&answers);
    RebootBench(rebootFleet, rounds);
    StallBench(devicesim::GenerateFleet(std::min(count, 16)));
    TreeBench();
    return 0;
}
