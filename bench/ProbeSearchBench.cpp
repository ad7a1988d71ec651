// How long a search of 1024 simulated devices takes through libprobe, end to
// end: query, 1024 answers over loopback, records written.
//
//   build/bin/bench_probe_search [devices] [runs]

#include "Fleet.h"
#include "ProbeTesting.h"
#include "Simulator.h"
#include "libprobe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Times repeated searches against one simulated fleet in this process and prints the fastest,
// median and slowest. The simulator has to be running before the library is pointed at its port,
// and it stays up until the last run is done, so its start and stop are in no figure.
int main(int argc, char** argv) {
    const int devices = argc > 1 ? std::atoi(argv[1]) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    // atoi gives 0 for text that is not a number, so a mistyped argument ends here too.
    if (devices <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_probe_search [devices] [runs]\n");
        return 2;
    }

    devicesim::SimulatorOptions options;
    options.searchPort = 0;
    options.pickFreeAddressBlock = true;
    devicesim::Simulator simulator(devicesim::GenerateFleet(devices), options);
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "bench_probe_search: %s\n", error.c_str());
        return 1;
    }
    ProbeTestSetSearchTarget("127.255.255.255", simulator.SearchPort());

    // Allocated once, outside the timed span, with room for the most records a search can return.
    std::vector<unsigned char> buffer(PROBE_MAX_RECORDS * PROBE_RECORD_SIZE);
    std::vector<double> times;
    int lastCount = 0;
    for (int run = 0; run < runs; ++run) {
        int count = 0;
        const auto start = std::chrono::steady_clock::now();
        SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()), &count, 2,
                                         3000);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // Only the last run's count is printed; the times cover every run.
        lastCount = count;
    }
    // The sorted order gives all three figures; with 10 runs the median is times[5], the upper of
    // the two middle values.
    std::sort(times.begin(), times.end());
    std::printf("search of %d simulated devices, %d runs: %d records\n", devices, runs, lastCount);
    std::printf("  min %.1f ms  median %.1f ms  max %.1f ms\n", times.front(),
                times[times.size() / 2], times.back());
    std::printf("  (a search ends with the 1024th record, else after its 3000 ms)\n");
    simulator.Stop();
    return 0;
}
