// An in-process simulator for one test: a free address block and search port
// of its own, a fixed device clock, short reboots, and libprobe pointed at it.
#pragma once

#include "Fleet.h"
#include "ProbeTesting.h"
#include "Simulator.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimulatorFixture : public ::testing::Test {
protected:
    // 2024-05-01 08:30:00 UTC: device and start times are known.
    static constexpr std::time_t kDeviceClock = 1714552200;

    void TearDown() override {
        if (sim_) sim_->Stop();
        ProbeTestSetSearchTarget(nullptr, 0);
        ProbeTestSetTiming(0, 0, 0);
    }

    void StartFleet(std::vector<devicesim::Device> devices, int rebootMs = 200) {
        devicesim::SimulatorOptions options;
        options.searchPort = 0;
        options.pickFreeAddressBlock = true;
        options.rebootMs = rebootMs;
        options.clock = [] { return kDeviceClock; };
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            logLines_.push_back(line);
            if (logHook_) logHook_(line);
        };
        sim_ = std::make_unique<devicesim::Simulator>(std::move(devices), options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        ProbeTestSetSearchTarget("127.255.255.255", sim_->SearchPort());
        // Short time-outs keep the failure paths quick.
        ProbeTestSetTiming(1500, 2000, 300);
    }

    // The default fleet, each device changed by tweak before it starts.
    void StartDefaultFleet(const std::function<void(devicesim::Device&)>& tweak = {},
                           int rebootMs = 200) {
        auto devices = devicesim::DefaultFleet();
        if (tweak)
            for (auto& d : devices) tweak(d);
        StartFleet(std::move(devices), rebootMs);
    }

    devicesim::Simulator& sim() { return *sim_; }
    // Every line the simulator logged so far.
    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return logLines_;
    }
    // Adds a line of the test's own to the log, where it takes its place
    // among the simulator's lines in the order things happened.
    void Note(const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        logLines_.push_back(line);
    }
    // Runs hook with every line the simulator logs from now on, on the thread
    // that logs it and under the log's lock (so it must not read the log);
    // none runs any more once it is replaced or cleared.
    void OnLogLine(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(logMutex_);
        logHook_ = std::move(hook);
    }
    devicesim::Device DeviceOf(const std::string& mac) { return *sim_->FindDevice(mac); }
    std::string Ip(const std::string& mac) { return DeviceOf(mac).ip; }

    std::unique_ptr<devicesim::Simulator> sim_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;                // guarded by logMutex_
    std::function<void(const std::string&)> logHook_;  // guarded by logMutex_
};
