// Start-up and footprint of the program, each against the least Qt Widgets
// program that shows one empty QDialog (bench_minimal_dialog), the two run
// alternately from this driver:
//  - start to first paint: the program under FLEETWARDEN_BENCH_EXIT=paint,
//    from its start to its end right after the main window's first paint;
//  - peak memory (the child's maximum resident set) with 1024 devices listed:
//    the program under FLEETWARDEN_BENCH_EXIT=listed, searching a fleet of
//    1024 devices that a child of this driver plays.
// Both the program and the baseline print the number of shared libraries
// they mapped. For reference, a third program runs alongside: the baseline
// at the main window's size with one label, the least any window of that
// size with a text costs; its ratios to the empty dialog are printed without
// a goal. Start-up is given in wall time and in CPU time (user and
// system), the latter being steadier on a loaded machine.
//
//   bench_startup [--rounds n]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "BenchSupport.h"

extern char** environ;

namespace {

constexpr double kDeadlineMs = 10000;

struct RunResult {
    bool ok = false;
    bool timedOut = false;
    double wallMs = 0;
    double cpuMs = 0;  // user and system time of the child
    long peakKb = 0;
    int libraries = 0;
};

std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

// Runs program with the environment plus extra; its standard output goes to
// outputFile, from which "libraries N" is read.
RunResult Run(const std::string& program, const std::vector<std::string>& extra, const std::string& outputFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    RunResult result;
    const double start = bench::WallMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    // A run that has not ended itself in time is ended here: its peak is
    // still its peak, but it counts as failed.
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && bench::WallMs() - start < kDeadlineMs)
        usleep(1000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        ended = wait4(pid, &status, 0, &usage);
        result.timedOut = true;
    }
    if (ended != pid) return result;
    result.wallMs = bench::WallMs() - start;
    result.peakKb = usage.ru_maxrss;
    result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::ifstream out(outputFile);
    for (std::string line; std::getline(out, line);)
        if (line.rfind("libraries ", 0) == 0) result.libraries = std::atoi(line.c_str() + 10);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.libraries > 0;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    bench::ForkedFleet fleet(1024);
    if (!fleet.SearchPort()) return 1;

    const std::string folder = ProgramFolder();
    const std::string program = folder + "fleetwarden";
    const std::string baseline = folder + "bench_minimal_dialog";
    char runtime[] = "/tmp/fw-bench-XXXXXX";
    if (!mkdtemp(runtime)) return 1;
    const std::string output = std::string(runtime) + "/out";
    const std::vector<std::string> common = {
        "QT_QPA_PLATFORM=" + std::string(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM")
                                                                           : "offscreen"),
        // The single-instance lock of every run lives in a folder of the
        // bench's own, so no other copy of the program is in the way.
        std::string("XDG_RUNTIME_DIR=") + runtime,
        "FLEETWARDEN_BROADCAST=127.255.255.255",
        "FW_PROBE_SEARCH_ADDR=127.255.255.255",
        "FW_PROBE_SEARCH_PORT=" + std::to_string(fleet.SearchPort()),
    };
    auto with = [&](const char* point) {
        std::vector<std::string> env = common;
        env.push_back(std::string("FLEETWARDEN_BENCH_EXIT=") + point);
        return env;
    };

    std::vector<double> programStart, baselineStart, programCpu, baselineCpu, programPeak, baselinePeak;
    std::vector<double> textStart, textCpu, textPeak;
    std::vector<std::string> withText = common;
    withText.push_back("BENCH_MINIMAL_TEXT=1");
    int programLibraries = 0, baselineLibraries = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        const RunResult p = Run(program, with("paint"), output);
        const RunResult b = Run(baseline, common, output);
        const RunResult m = Run(program, with("listed"), output);
        const RunResult t = Run(baseline, withText, output);
        if (m.timedOut && !m.ok) {
            // Its peak counts: the list was long filled when it was ended.
            std::fprintf(stderr, "bench_startup: the program did not end itself after the list; ended after %.0f s\n",
                         kDeadlineMs / 1000);
        } else if (!m.ok) {
            std::fprintf(stderr, "bench_startup: a run failed (listed)\n");
            return 1;
        }
        if (!p.ok || !b.ok || !t.ok) {
            std::fprintf(stderr, "bench_startup: a run failed (%s)\n",
                         !p.ok ? "paint" : !b.ok ? "baseline" : "baseline with a text");
            return 1;
        }
        programLibraries = p.libraries;
        baselineLibraries = b.libraries;
        if (round == 0) continue;  // warm-up: the files come into the page cache
        programStart.push_back(p.wallMs);
        baselineStart.push_back(b.wallMs);
        programCpu.push_back(p.cpuMs);
        baselineCpu.push_back(b.cpuMs);
        programPeak.push_back(static_cast<double>(m.peakKb));
        baselinePeak.push_back(static_cast<double>(b.peakKb));
        textStart.push_back(t.wallMs);
        textCpu.push_back(t.cpuMs);
        textPeak.push_back(static_cast<double>(t.peakKb));
    }
    std::remove(output.c_str());
    rmdir(runtime);

    const double ps = bench::Median(programStart), bs = bench::Median(baselineStart);
    const double pm = bench::Median(programPeak), bm = bench::Median(baselinePeak);
    const double pc = bench::Median(programCpu), bc = bench::Median(baselineCpu);
    std::printf("start to first paint, median of %d: program %.1f ms (%.1f ms CPU), %d libraries; one empty QDialog "
                "%.1f ms (%.1f ms CPU), %d libraries\n",
                rounds, ps, pc, programLibraries, bs, bc, baselineLibraries);
    std::printf("peak memory: program with 1024 devices listed %.0f KiB; one empty QDialog %.0f KiB\n", pm, bm);
    bench::PrintRatio("startup.first_paint/minimal", bs > 0 ? ps / bs : 0, "<1.5");
    // The same in CPU time, which a loaded machine disturbs less than the
    // wall clock.
    bench::PrintRatio("startup.first_paint_cpu/minimal", bc > 0 ? pc / bc : 0, "<1.5");
    bench::PrintRatio("startup.libraries/minimal",
                      baselineLibraries > 0 ? static_cast<double>(programLibraries) / baselineLibraries : 0, "-");
    bench::PrintRatio("memory.peak_1024_listed/minimal", bm > 0 ? pm / bm : 0, "<1.3");
    const double ts = bench::Median(textStart), tc = bench::Median(textCpu), tm = bench::Median(textPeak);
    std::printf("for reference, one label in a dialog of the main window's size: %.1f ms (%.1f ms CPU), peak %.0f KiB\n",
                ts, tc, tm);
    bench::PrintRatio("ref.label_window.first_paint/minimal", bs > 0 ? ts / bs : 0, "-");
    bench::PrintRatio("ref.label_window.first_paint_cpu/minimal", bc > 0 ? tc / bc : 0, "-");
    bench::PrintRatio("ref.label_window.peak/minimal", bm > 0 ? tm / bm : 0, "-");
    return 0;
}
