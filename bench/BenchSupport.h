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
#include <utility>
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

// CPU time of the calling thread alone, in milliseconds: on a loaded machine
// the wall clock mostly measures the other processes.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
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

// A generated fleet of count devices, or the given devices, served by a
// child process on loopback, on a search port of its own. Made before the
// process starts any thread (fork copies only the calling thread). rebootMs,
// when given, is every device's reboot time.
class ForkedFleet {
public:
    explicit ForkedFleet(int count, int rebootMs = -1)
        : ForkedFleet(devicesim::GenerateFleet(count), rebootMs) {}
    explicit ForkedFleet(std::vector<devicesim::Device> fleet, int rebootMs = -1) {
        const int count = static_cast<int>(fleet.size());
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
            if (rebootMs >= 0) options.rebootMs = rebootMs;
            devicesim::Simulator simulator(std::move(fleet), options);
            std::string error;
            uint16_t port = simulator.Start(&error) ? simulator.SearchPort() : 0;
            if (!port) std::fprintf(stderr, "bench: fleet of %d: %s\n", count, error.c_str());
            (void)!write(toParent[1], &port, sizeof port);
            // The parent's requests, one byte each, until it ends or closes
            // its end.
            char request;
            while (read(toChild[0], &request, 1) > 0) {
                const std::vector<devicesim::Device> devices = simulator.Devices();
                if (request == kWaitBack) {
                    char back = 1;
                    for (const devicesim::Device& d : devices)
                        if (!simulator.WaitUntilBack(d.mac, 30000)) back = 0;
                    (void)!write(toParent[1], &back, 1);
                } else if (request == kTraffic) {
                    devicesim::DeviceTraffic total;
                    for (const devicesim::Device& d : devices) {
                        const auto t =
                            simulator.TrafficOf(d.mac).value_or(devicesim::DeviceTraffic{});
                        total.webConnections += t.webConnections;
                        total.webRequests += t.webRequests;
                        total.webChallenges += t.webChallenges;
                        total.probeConnections += t.probeConnections;
                    }
                    (void)!write(toParent[1], &total, sizeof total);
                }
            }
            simulator.Stop();
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        m_keepAlive = toChild[1];
        m_answers = toParent[0];
        KeepAliveEnds().push_back(m_keepAlive);
        if (m_child < 0 || !ReadAll(&m_port, sizeof m_port)) m_port = 0;
    }
    ~ForkedFleet() {
        if (m_keepAlive >= 0) {
            auto& ends = KeepAliveEnds();
            ends.erase(std::remove(ends.begin(), ends.end(), m_keepAlive), ends.end());
            close(m_keepAlive);
        }
        if (m_answers >= 0) close(m_answers);
        if (m_child > 0) waitpid(m_child, nullptr, 0);
    }
    ForkedFleet(const ForkedFleet&) = delete;
    ForkedFleet& operator=(const ForkedFleet&) = delete;

    // Waits until every device is back from its reboot; false when one is
    // not within 30 s or the fleet is gone.
    bool WaitAllBack() {
        char back = 0;
        return Ask(kWaitBack) && ReadAll(&back, 1) && back == 1;
    }
    // The whole fleet's traffic so far; zeros when the fleet is gone.
    devicesim::DeviceTraffic Traffic() {
        devicesim::DeviceTraffic total;
        if (!Ask(kTraffic) || !ReadAll(&total, sizeof total)) return devicesim::DeviceTraffic{};
        return total;
    }

    // 0 when the fleet could not be started.
    uint16_t SearchPort() const { return m_port; }

private:
    static std::vector<int>& KeepAliveEnds() {
        static std::vector<int> ends;
        return ends;
    }

    static constexpr char kWaitBack = 'b';
    static constexpr char kTraffic = 't';

    bool Ask(char request) { return m_keepAlive >= 0 && write(m_keepAlive, &request, 1) == 1; }
    bool ReadAll(void* data, size_t size) {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = m_answers >= 0 ? read(m_answers, bytes, size) : -1;
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    pid_t m_child = -1;
    int m_keepAlive = -1;
    int m_answers = -1;
    uint16_t m_port = 0;
};

}  // namespace bench
