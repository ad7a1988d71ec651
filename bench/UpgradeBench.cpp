// Concurrent firmware upgrades through libkxcore against the simulator, and
// what one poll of a session costs the caller. Every figure is also given as
// a ratio to a baseline measured in the same run, so runs on different
// machines compare:
//
//   - N upgrades at once against one upgrade alone (1.0 would be perfect
//     overlap, N would be one after the other);
//   - a poll (KXUpgradeGetProgress + KXUpgradeGetStatus) against reading the
//     same two numbers under a mutex of our own, with the sessions idle and
//     while N upgrades run.
//
//   build/bin/bench_upgrade [devices] [file KiB]

#include "FirmwareFile.h"
#include "Fleet.h"
#include "KXCore.h"
#include "KXCoreTesting.h"
#include "Simulator.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollRounds = 20000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string AddressOf(const devicesim::Device& d) {
    return "trox://admin:" + d.users.front().password + "@" + d.ip + ":" +
           std::to_string(d.tcpPort) + "/";
}

bool Running(int status) {
    return status == KXUPGRADE_STATUS_SENDING || status == KXUPGRADE_STATUS_FLASHING;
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

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 64;
    const int kib = argc > 2 ? std::atoi(argv[2]) : 1024;
    if (count <= 0 || count > 1000 || kib <= 0 || kib > 65536) {
        std::fprintf(stderr, "usage: bench_upgrade [devices 1-1000] [file KiB 1-65536]\n");
        return 2;
    }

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
        return 1;
    }
    devices = simulator.Devices();  // with the addresses it picked
    KXUpgradeTestSetTiming(0, 10);

    char folder[] = "/tmp/bench-upgrade-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string cameraFile = std::string(folder) + "/camera.upf";
    const std::string recorderFile = std::string(folder) + "/recorder.upf";
    for (const auto& [path, model] : {std::make_pair(cameraFile, std::string("FW-IPC-2M")),
                                      std::make_pair(recorderFile, std::string("FW-NVR-16"))}) {
        const auto bytes =
            wire::MakeFirmwareFile(model, "V9.0.0.0", "", static_cast<uint32_t>(kib) << 10);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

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

    std::printf("firmware upgrade of %d KiB, write time 0, device pace unlimited\n", kib);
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
    return finished == count && oneFinished == 1 ? 0 : 1;
}
