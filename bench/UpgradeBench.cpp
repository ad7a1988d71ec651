// Concurrent firmware upgrades against the simulator, run by scripts/bench.
// Every figure is also given as a ratio to a baseline measured in the same
// run, so runs on different machines compare:
//
//   - the batch page's upgrade as the user meets it: the program's window
//     with the page shown, the upgrade started by its button, N devices
//     played by a child process, sessions that move (a device pace and a
//     write time, so that the progress changes from one tick to the next)
//     and the page's own poll timer at its own interval. Each tick's
//     GUI-thread CPU time is taken around the timer's event. The baseline
//     is the library polls a tick makes (the progress and the status of each
//     of its sessions), timed on their own just before every other tick, as
//     the tick meets them: a second after the last, with the sessions' own
//     threads at work on them meanwhile. The median tick of those not so
//     preceded (they would find the polls' data in the caches) as a ratio
//     to the median polls, and the tick in which all N sessions end (the
//     bench holds the event loop until every device has finished, so that
//     the next tick meets them all) in milliseconds and as a ratio to the
//     median tick. Beside them, a timer of the bench's own at the same
//     interval that does nothing: what a tick costs on this machine at its
//     load before it does anything;
//   - N upgrades at once through libkxcore alone against one upgrade alone
//     (1.0 would be perfect overlap, N would be one after the other);
//   - a library poll (KXUpgradeGetProgress + KXUpgradeGetStatus) against
//     reading the same two numbers under a mutex of our own, with the
//     sessions idle and while N upgrades run.
//
//   build/bin/bench_upgrade [devices] [file KiB] [--rounds n] [--ticks] [--interval ms]
//
// --ticks prints every tick of the page's part; --interval ms sets the
// poll's interval in place of the page's own (for a profile: ticks that
// follow each other closely find more in the caches).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "CDlgLoginLocal.h"
#include "CDlgOperate.h"
#include "CDlgUpgrade.h"
#include "CSweepsmithDlg.h"
#include "FirmwareFile.h"
#include "Fleet.h"
#include "KXCore.h"
#include "KXCoreTesting.h"
#include "ModalResponder.h"
#include "ProbeTesting.h"
#include "ProgramBench.h"
#include "Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollRounds = 20000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Running(int status) {
    return status == KXUPGRADE_STATUS_SENDING || status == KXUPGRADE_STATUS_FLASHING;
}

std::string WriteFirmware(const std::string& path, const std::string& model, int kib) {
    const auto bytes = wire::MakeFirmwareFile(model, "V9.0.0.0", "2025-01-09 12:00:00",
                                              static_cast<uint32_t>(kib) << 10);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// ---------------------------------------------------------------------------
// The page's upgrade

// Times every tick of the batch page's poll timer: the GUI thread's CPU time
// and the wall time of the timer's event, and just before it the library
// polls of the sessions that tick will poll.
class TickTimingApp : public QApplication {
public:
    struct Tick {
        double cpuMs = 0;
        double wallMs = 0;
        // The library polls of the same sessions just before; -1: not timed.
        double pollsCpuMs = -1;
        int sessions = 0;  // polled by the tick
        int ended = 0;     // ended by the tick
    };

    TickTimingApp(int& argc, char** argv) : QApplication(argc, argv) {}

    // The records whose sessions the page polls; null: nothing is timed.
    DeviceMap* devices = nullptr;
    std::vector<Tick> ticks;
    std::set<QObject*> timersSeen;
    // A timer of the bench's own at the poll's interval that does nothing,
    // and the GUI-thread CPU time of each of its ticks: what any tick costs
    // on this machine at its load, a second after the last.
    QTimer* emptyTimer = nullptr;
    std::vector<double> emptyTicks;

    bool notify(QObject* receiver, QEvent* event) override {
        if (receiver == emptyTimer && devices && event->type() == QEvent::Timer) {
            const double cpu = bench::ThreadCpuMs();
            const bool handled = QApplication::notify(receiver, event);
            emptyTicks.push_back(bench::ThreadCpuMs() - cpu);
            return handled;
        }
        auto* timer =
            devices && event->type() == QEvent::Timer ? qobject_cast<QTimer*>(receiver) : nullptr;
        // The poll timer: the page's only timer at its interval (the stall
        // check's is 30 times longer; the periodic search's is off).
        if (!timer || timer->interval() != CDlgOperate::s_nPollIntervalMs)
            return QApplication::notify(receiver, event);
        timersSeen.insert(timer);
        std::vector<KXHANDLE> handles;
        for (const auto& entry : *devices)
            if (entry.second.upgradeHandle) handles.push_back(entry.second.upgradeHandle);
        Tick tick;
        tick.sessions = static_cast<int>(handles.size());
        if (++m_seen % 2 == 0) {
            volatile int sink = 0;
            const double start = bench::ThreadCpuMs();
            for (KXHANDLE h : handles)
                sink = sink + KXUpgradeGetProgress(h) + KXUpgradeGetStatus(h);
            tick.pollsCpuMs = bench::ThreadCpuMs() - start;
        }
        const double wall = bench::WallMs();
        const double cpu = bench::ThreadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        tick.cpuMs = bench::ThreadCpuMs() - cpu;
        tick.wallMs = bench::WallMs() - wall;
        int left = 0;
        for (const auto& entry : *devices) left += entry.second.upgradeHandle ? 1 : 0;
        tick.ended = tick.sessions - left;
        if (tick.sessions > 0) ticks.push_back(tick);
        return handled;
    }

private:
    int m_seen = 0;
};

using bench::Answers;
using bench::CopyTree;
using bench::WaitFor;

int LogLines(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.find("============>") != std::string::npos;
    return lines;
}

// The page's fleet: count cameras that take the file at a quarter of its
// size a second and write it in 4 s, so that the progress moves at every
// tick and the polls meet both phases.
std::vector<devicesim::Device> PageFleet(int count, int kib) {
    std::vector<devicesim::Device> fleet;
    for (devicesim::Device& d : devicesim::GenerateFleet(2 * count + 8)) {
        if (d.deviceClass != devicesim::DeviceClass::Camera ||
            static_cast<int>(fleet.size()) == count)
            continue;
        d.model = "FW-IPC-B2M-28";
        d.firmware.bytesPerSecond = (kib << 10) / 4;
        d.firmware.flashMs = 4000;
        fleet.push_back(d);
    }
    return fleet;
}

// One upgrade of every device of the fleet through the page per round.
// False when the program could not start or an upgrade did not end as it
// should.
bool PageUpgradeBench(TickTimingApp& app, Answers& answers, bench::ForkedFleet& fleet, int count,
                      int kib, int rounds, bool printTicks) {
    if (!fleet.SearchPort()) return false;
    ProbeTestSetSearchTarget("127.255.255.255", fleet.SearchPort());

    QTemporaryDir dir;
    if (!CopyTree(QDir(QStringLiteral(FW_BINARY_DIR "/bin/Config File")),
                  dir.path() + "/Config File"))
        return false;
    const std::string log = dir.path().toStdString() + "/kx.log";
    // The debug log goes to a file, as it would for a desktop session that
    // keeps the program's output; unless the caller named one.
    setenv("FW_KXLOG_FILE", log.c_str(), 0);
    const std::string logPath = std::getenv("FW_KXLOG_FILE");
    auto window = std::make_unique<CSweepsmithDlg>(dir.path() + QLatin1Char('/'));
    window->show();
    if (!WaitFor([&] { return window->m_search.Generation() > 0 && !window->m_bSearching; },
                 60000) ||
        static_cast<int>(window->Devices().size()) != count) {
        std::fprintf(stderr, "bench_upgrade: the search found %zu of %d devices\n",
                     window->Devices().size(), count);
        return false;
    }
    window->SwitchPage(CDlgOperate::kPageId);
    QApplication::processEvents();
    CDlgOperate* page = window->m_dlgOperate;
    QTreeWidgetItem* root = page->m_hRootItem;
    if (!root) return false;
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setCheckState(0, Qt::Checked);
    const std::string firmware =
        WriteFirmware(dir.path().toStdString() + "/firmware.bin", "FW-IPC-B2M-28", kib);
    page->m_dlgUpgrade->m_editPath->setText(QString::fromStdString(firmware));

    DeviceMap& devices = window->Devices();
    auto sessions = [&devices] {
        std::vector<KXHANDLE> handles;
        for (const auto& entry : devices)
            if (entry.second.upgradeHandle) handles.push_back(entry.second.upgradeHandle);
        return handles;
    };
    auto highestPercent = [&devices] {
        int highest = 0;
        for (const auto& entry : devices)
            if (entry.second.upgradeHandle)
                highest = std::max(highest, entry.second.upgradePercent);
        return highest;
    };
    std::vector<TickTimingApp::Tick> moving, ending;
    int logLines = LogLines(logPath);
    int linesPerRound = 0;
    QTimer empty;
    QObject::connect(&empty, &QTimer::timeout, [] {});
    empty.start(CDlgOperate::s_nPollIntervalMs);
    app.emptyTimer = &empty;
    app.devices = &devices;
    for (int round = 0; round < rounds; ++round) {
        if (!fleet.WaitAllBack()) return false;
        app.ticks.clear();
        page->m_dlgUpgrade->OnBnClickedUpgrade();  // as its button does
        // Every session running, and the first of them in its write's second
        // half: all of them still run.
        if (!WaitFor(
                [&] {
                    return static_cast<int>(sessions().size()) == count && highestPercent() >= 90;
                },
                120000)) {
            std::fprintf(
                stderr,
                "bench_upgrade: %zu of %d sessions started, the highest at %d%%, batch %s\n",
                sessions().size(), count, highestPercent(), page->m_bUpgrading ? "on" : "over");
            for (int i = 0; i < root->childCount() && i < 4; ++i)
                std::fprintf(stderr, "  %s\n", root->child(i)->text(0).toUtf8().constData());
            for (const QString& key : answers.Keys())
                std::fprintf(stderr, "  box %s\n", key.toUtf8().constData());
            return false;
        }
        const std::vector<KXHANDLE> handles = sessions();
        for (KXHANDLE h : handles)
            if (!Running(KXUpgradeGetStatus(h))) {
                std::fprintf(
                    stderr, "bench_upgrade: a session ended before the others reached their end\n");
                return false;
            }
        // The event loop held until every device has finished: the page's
        // next tick meets all of them ended.
        const auto held = Clock::now();
        for (;;) {
            int running = 0;
            for (KXHANDLE h : handles) running += Running(KXUpgradeGetStatus(h)) ? 1 : 0;
            if (running == 0 || MillisecondsSince(held) > 60000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!WaitFor([&] { return !page->m_bUpgrading; }, 60000)) {
            std::fprintf(stderr, "bench_upgrade: the batch did not end\n");
            return false;
        }
        for (const TickTimingApp::Tick& t : app.ticks) {
            (t.ended ? ending : moving).push_back(t);
            if (printTicks)
                std::printf(
                    "  round %d tick: %2d sessions, %2d ended, GUI CPU %.4f ms, wall %.4f ms, "
                    "polls %.4f ms\n",
                    round, t.sessions, t.ended, t.cpuMs, t.wallMs, t.pollsCpuMs);
        }
        const int lines = LogLines(logPath);
        linesPerRound = lines - logLines;
        logLines = lines;
    }
    app.devices = nullptr;
    app.emptyTimer = nullptr;
    empty.stop();
    page->JoinWorkers();
    window.reset();

    if (moving.empty() || ending.empty()) return false;
    std::vector<double> tickCpu, pollCpu, tickWall;
    for (const auto& t : moving) {
        if (t.pollsCpuMs >= 0) {
            pollCpu.push_back(t.pollsCpuMs);
            continue;
        }
        tickCpu.push_back(t.cpuMs);
        tickWall.push_back(t.wallMs);
    }
    if (tickCpu.empty() || pollCpu.empty()) return false;
    const TickTimingApp::Tick worst =
        *std::max_element(ending.begin(), ending.end(),
                          [](const auto& a, const auto& b) { return a.cpuMs < b.cpuMs; });
    int fewestEnded = count;
    for (const auto& t : ending) fewestEnded = std::min(fewestEnded, t.ended);
    const double medianTick = bench::Median(tickCpu), medianPolls = bench::Median(pollCpu);
    std::printf(
        "upgrade of %d devices through the batch page, %d KiB at %d KiB/s, a 4 s write, "
        "%d rounds\n",
        count, kib, kib / 4, rounds);
    std::printf("  poll timer every %d ms (%zu timer%s at that interval seen)\n",
                CDlgOperate::s_nPollIntervalMs, app.timersSeen.size(),
                app.timersSeen.size() == 1 ? "" : "s: the figures are not the poll's alone");
    std::printf("  %zu ticks with sessions that move, %zu of them timed alone:\n", moving.size(),
                tickCpu.size());
    std::printf("    GUI CPU median %.4f ms (min %.4f, max %.4f), wall median %.4f ms\n",
                medianTick, *std::min_element(tickCpu.begin(), tickCpu.end()),
                *std::max_element(tickCpu.begin(), tickCpu.end()), bench::Median(tickWall));
    std::printf("    the library polls of such a tick, before %zu others: median %.4f ms\n",
                pollCpu.size(), medianPolls);
    const double medianEmpty = bench::Median(app.emptyTicks);
    std::printf("    an empty tick at the same interval (this machine's floor): median %.4f ms\n",
                medianEmpty);
    std::printf("  %zu ticks in which sessions ended (fewest ended in one: %d of %d)\n",
                ending.size(), fewestEnded, count);
    std::printf("    the worst: %d ended, GUI CPU %.3f ms, wall %.3f ms\n", worst.ended,
                worst.cpuMs, worst.wallMs);
    std::printf("  debug log lines of the poll in the last round: %d\n", linesPerRound);
    bench::PrintRatio("upgrade_tick.cpu_vs_its_library_polls",
                      medianPolls > 0 ? medianTick / medianPolls : 0, "<3");
    bench::PrintRatio("upgrade_tick.cpu_ms_vs_0.1ms", medianTick / 0.1, "<1");
    bench::PrintRatio("upgrade_tick.all_end_cpu_ms_vs_3ms", worst.cpuMs / 3.0, "<1");
    bench::PrintRatio("upgrade_tick.all_end_vs_median_tick",
                      medianTick > 0 ? worst.cpuMs / medianTick : 0, "-");
    bench::PrintRatio("upgrade_tick.cpu_vs_an_empty_tick",
                      medianEmpty > 0 ? medianTick / medianEmpty : 0, "-");
    return fewestEnded == count;
}

// ---------------------------------------------------------------------------
// The library alone

std::string AddressOf(const devicesim::Device& d) {
    return "trox://admin:" + d.users.front().password + "@" + d.ip + ":" +
           std::to_string(d.tcpPort) + "/";
}

// Opens and starts one session per device; the handles, 0 where a call failed.
std::vector<KXHANDLE> StartAll(const std::vector<devicesim::Device>& devices,
                               const std::string& cameraFile, const std::string& recorderFile) {
    std::vector<KXHANDLE> sessions;
    for (const auto& d : devices) {
        KXHANDLE session = 0;
        const std::string& file =
            d.deviceClass == devicesim::DeviceClass::Camera ? cameraFile : recorderFile;
        if (KXUpgradeOpen(&session, AddressOf(d).c_str(), nullptr, nullptr, nullptr) != 0 ||
            KXUpgradeStart(session, file.c_str()) != 0 ||
            KXUpgradeAttach(session, nullptr, nullptr) != 0) {
            KXUpgradeClose(session);
            session = 0;
        }
        sessions.push_back(session);
    }
    return sessions;
}

// Waits for every session to end; how many finished.
int WaitAll(const std::vector<KXHANDLE>& sessions) {
    for (;;) {
        int running = 0, finished = 0;
        for (KXHANDLE s : sessions) {
            const int status = KXUpgradeGetStatus(s);
            running += Running(status) ? 1 : 0;
            finished += status == KXUPGRADE_STATUS_FINISHED ? 1 : 0;
        }
        if (running == 0) return finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Nanoseconds per poll of one session, round robin over the handles.
double LibraryPollNs(const std::vector<KXHANDLE>& sessions) {
    volatile int sink = 0;
    const auto start = Clock::now();
    for (int round = 0; round < kPollRounds; ++round) {
        const KXHANDLE s = sessions[round % sessions.size()];
        sink = sink + KXUpgradeGetProgress(s) + KXUpgradeGetStatus(s);
    }
    return MillisecondsSince(start) * 1e6 / kPollRounds;
}

// The least a poll could cost: two numbers read under a mutex.
double BaselinePollNs(size_t count) {
    struct State {
        std::mutex mutex;
        int progress = 50;
        int status = 2;
    };
    std::vector<State> states(count);
    volatile int sink = 0;
    const auto start = Clock::now();
    for (int round = 0; round < kPollRounds; ++round) {
        State& s = states[round % count];
        int progress, status;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            progress = s.progress;
        }
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            status = s.status;
        }
        sink = sink + progress + status;
    }
    return MillisecondsSince(start) * 1e6 / kPollRounds;
}

bool LibraryBench(int count, int kib) {
    // One more device than upgraded at once: the baseline's, upgraded alone.
    std::vector<devicesim::Device> devices = devicesim::GenerateFleet(count + 1);
    for (auto& d : devices) {
        d.firmware.flashMs = 0;         // the write itself is no part of the library's cost
        d.firmware.bytesPerSecond = 0;  // nor is a device's pace
    }
    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    devicesim::Simulator simulator(devices, options);
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "bench_upgrade: %s\n", error.c_str());
        return false;
    }
    devices = simulator.Devices();  // with the addresses it picked
    KXUpgradeTestSetTiming(0, 10);

    char folder[] = "/tmp/bench-upgrade-XXXXXX";
    if (!::mkdtemp(folder)) return false;
    const std::string cameraFile =
        WriteFirmware(std::string(folder) + "/camera.upf", "FW-IPC-2M", kib);
    const std::string recorderFile =
        WriteFirmware(std::string(folder) + "/recorder.upf", "FW-NVR-16", kib);

    const std::vector<devicesim::Device> alone(devices.end() - 1, devices.end());
    const std::vector<devicesim::Device> batch(devices.begin(), devices.end() - 1);

    auto start = Clock::now();
    std::vector<KXHANDLE> one = StartAll(alone, cameraFile, recorderFile);
    const int oneFinished = WaitAll(one);
    const double oneMs = MillisecondsSince(start);

    start = Clock::now();
    std::vector<KXHANDLE> sessions = StartAll(batch, cameraFile, recorderFile);
    const double startedMs = MillisecondsSince(start);
    // Polls while the batch runs, as the batch page's timer does meanwhile.
    std::atomic<bool> done{false};
    double busyPollNs = 0, busyBaselineNs = 0;
    std::thread poller([&] {
        busyPollNs = LibraryPollNs(sessions);
        busyBaselineNs = BaselinePollNs(sessions.size());
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const int finished = WaitAll(sessions);
    const double batchMs = MillisecondsSince(start);
    done = true;
    poller.join();

    const double idlePollNs = LibraryPollNs(sessions);
    const double idleBaselineNs = BaselinePollNs(sessions.size());

    std::printf(
        "libkxcore alone: firmware upgrade of %d KiB, write time 0, device pace unlimited\n", kib);
    std::printf("  one device alone:      %8.1f ms  (%d finished)\n", oneMs, oneFinished);
    std::printf("  %d devices at once:    %8.1f ms  (%d finished; all started after %.1f ms)\n",
                count, batchMs, finished, startedMs);
    std::printf("  ratio to one alone:    %8.2f  (1.0 full overlap, %d one after the other)\n",
                batchMs / oneMs, count);
    std::printf("poll of one session (progress and status), %d polls over %zu sessions\n",
                kPollRounds, sessions.size());
    std::printf("  idle sessions:         %8.1f ns  baseline %6.1f ns  ratio %6.2f\n", idlePollNs,
                idleBaselineNs, idlePollNs / idleBaselineNs);
    std::printf("  while the batch runs:  %8.1f ns  baseline %6.1f ns  ratio %6.2f\n", busyPollNs,
                busyBaselineNs, busyPollNs / busyBaselineNs);

    for (KXHANDLE s : one) KXUpgradeClose(s);
    for (KXHANDLE s : sessions) KXUpgradeClose(s);
    simulator.Stop();
    std::remove(cameraFile.c_str());
    std::remove(recorderFile.c_str());
    ::rmdir(folder);
    return finished == count && oneFinished == 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> numbers;
    int rounds = 3;
    bool printTicks = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--ticks")
            printTicks = true;
        else if (std::string(argv[i]) == "--interval" && i + 1 < argc)
            CDlgOperate::s_nPollIntervalMs = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int count = numbers.size() > 0 ? numbers[0] : 64;
    const int kib = numbers.size() > 1 ? numbers[1] : 1024;
    if (count <= 0 || count > 1000 || kib < 4 || kib > 65536 || rounds < 1 ||
        CDlgOperate::s_nPollIntervalMs <= 0) {
        std::fprintf(stderr,
                     "usage: bench_upgrade [devices 1-1000] [file KiB 4-65536] [--rounds n] "
                     "[--ticks] [--interval ms]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The page's fleet runs in a child process, forked before any thread:
    // its serving (and the stacks and buffers it maps and unmaps, whose
    // unmapping interrupts every processor the program runs on) is no part
    // of the program's figures.
    bench::ForkedFleet fleet(PageFleet(count, kib), 50);
    TickTimingApp app(argc, argv);
    Answers answers;
    modal::ScopedResponder scoped(&answers);
    // The page first: the library's part shortens the library's waits for
    // the whole process.
    const bool pageOk = PageUpgradeBench(app, answers, fleet, count, kib, rounds, printTicks);
    const bool libraryOk = LibraryBench(count, kib);
    return pageOk && libraryOk ? 0 : 1;
}
