// What the suite's drivers share: medians, the process's CPU clock, a fleet
// played by a child process (so that the simulator's own CPU and memory never
// count as the program's), and the line format scripts/bench collects.
//
// Every figure is a ratio to a baseline measured in the same run, so the
// machine's speed and load cancel out; a driver prints each one as
//   RATIO <name> <value> <goal>
// with the goal as "<1.0" or "<=0.9", then any detail on its own lines.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Fleet.h"
#include "Simulator.h"

namespace bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of every thread of this process, in milliseconds.
inline double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline void PrintRatio(const char* name, double value, const char* goal) {
    std::printf("RATIO %s %.3f %s\n", name, value, goal);
    std::fflush(stdout);
}

// A generated fleet of count devices served by a child process on loopback,
// on a search port of its own. Made before the process starts any thread
// (fork copies only the calling thread).
class ForkedFleet {
public:
    explicit ForkedFleet(int count) {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) return;
        m_child = fork();
        if (m_child == 0) {
            close(toParent[0]);
            close(toChild[1]);
            // The other fleets' ends: held here, they would keep those fleets
            // waiting for an end of file that never comes.
            for (int fd : KeepAliveEnds()) close(fd);
            devicesim::SimulatorOptions options;
            options.searchPort = 0;
            options.pickFreeAddressBlock = true;
            devicesim::Simulator simulator(devicesim::GenerateFleet(count), options);
            std::string error;
            uint16_t port = simulator.Start(&error) ? simulator.SearchPort() : 0;
            if (!port) std::fprintf(stderr, "bench: fleet of %d: %s\n", count, error.c_str());
            (void)!write(toParent[1], &port, sizeof port);
            char c;
            while (read(toChild[0], &c, 1) > 0) {
            }  // until the parent ends or closes its end
            simulator.Stop();
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        m_keepAlive = toChild[1];
        KeepAliveEnds().push_back(m_keepAlive);
        if (m_child < 0 || read(toParent[0], &m_port, sizeof m_port) != sizeof m_port) m_port = 0;
        close(toParent[0]);
    }
    ~ForkedFleet() {
        if (m_keepAlive >= 0) {
            auto& ends = KeepAliveEnds();
            ends.erase(std::remove(ends.begin(), ends.end(), m_keepAlive), ends.end());
            close(m_keepAlive);
        }
        if (m_child > 0) waitpid(m_child, nullptr, 0);
    }
    ForkedFleet(const ForkedFleet&) = delete;
    ForkedFleet& operator=(const ForkedFleet&) = delete;

    // 0 when the fleet could not be started.
    uint16_t SearchPort() const { return m_port; }

private:
    static std::vector<int>& KeepAliveEnds() {
        static std::vector<int> ends;
        return ends;
    }

    pid_t m_child = -1;
    int m_keepAlive = -1;
    uint16_t m_port = 0;
};

}  // namespace bench
