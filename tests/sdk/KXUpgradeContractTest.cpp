// KXCore's upgrade sessions against the in-process simulator: the calls as
// the batch page makes them, the device's check of the file, its write and
// reboot with the new version, and every fault an upgrade can meet.

#include "BuildSettings.h"
#include "FirmwareFile.h"
#include "Fleet.h"
#include "KXCore.h"
#include "KXCoreTesting.h"
#include "PipeBoundCall.h"
#include "ProbeTesting.h"
#include "Simulator.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using devicesim::Device;
using Clock = std::chrono::steady_clock;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kKeyCamera = "02:1F:57:00:00:0A";  // gives a password key
const std::string kCamera = "02:1F:57:00:00:0B";
const std::string kOtherCamera = "02:1F:57:00:00:0E";
// Short waits keep the failure paths quick.
constexpr int kAnswerMs = 1500;
constexpr int kPollMs = 20;
constexpr uint32_t kBodySize = 256 * 1024;

int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool Running(int status) {
    return status == KXUPGRADE_STATUS_SENDING || status == KXUPGRADE_STATUS_FLASHING;
}

struct Observer : CKXObject {
    std::mutex mutex;
    std::vector<std::pair<int, int>> calls;  // progress, status
    std::vector<Observer*> seen;

    static int Callback(CKXObject* object, int progress, int status) {
        auto* self = static_cast<Observer*>(object);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.emplace_back(progress, status);
        self->seen.push_back(self);
        return 0;
    }
};

// What a poll of the batch page sees.
struct Sample {
    int progress;
    int status;
};

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override {
        KXUpgradeTestSetTiming(kAnswerMs, kPollMs);
        char folder[] = "/tmp/kxupgrade-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        kxLog_ = folder_ + "/kx.log";
        ::setenv("FW_KXLOG_FILE", kxLog_.c_str(), 1);
    }

    void TearDown() override {
        if (sim_) sim_->Stop();
        KXUpgradeTestSetTiming(0, 0);
        ProbeTestSetSearchTarget(nullptr, 0);
        ::unsetenv("FW_KXLOG_FILE");
        for (const std::string& file : files_) std::remove(file.c_str());
        std::remove(kxLog_.c_str());
        ::rmdir(folder_.c_str());
    }

    // The default fleet with quick upgrades (256 KiB take a quarter second,
    // the write 300 ms), each device changed by tweak.
    void Start(const std::function<void(Device&)>& tweak = {}) {
        auto devices = devicesim::DefaultFleet();
        for (Device& d : devices) {
            d.firmware.flashMs = 300;
            d.firmware.bytesPerSecond = 1 << 20;
            if (tweak) tweak(d);
        }
        devicesim::SimulatorOptions options;
        options.searchPort = 0;
        options.pickFreeAddressBlock = true;
        options.rebootMs = 200;
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            simLog_.push_back(line);
        };
        sim_ = std::make_unique<devicesim::Simulator>(std::move(devices), options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        ProbeTestSetSearchTarget("127.255.255.255", sim_->SearchPort());
    }

    Device DeviceOf(const std::string& mac) { return *sim_->FindDevice(mac); }

    // The batch page's address: every "@" of the password doubled.
    std::string Address(const std::string& mac, const std::string& password = kPassword) {
        const Device d = DeviceOf(mac);
        std::string doubled;
        for (char c : password) doubled += c == '@' ? std::string("@@") : std::string(1, c);
        return "trox://admin:" + doubled + "@" + d.ip + ":" + std::to_string(d.tcpPort) + "/";
    }

    std::string WriteFile(const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ + "/fw" + std::to_string(files_.size()) + ".upf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        files_.push_back(path);
        return path;
    }

    std::string Firmware(const std::string& mac, const std::string& version) {
        return WriteFile(
            wire::MakeFirmwareFile(DeviceOf(mac).model, version, "2025-01-09 12:00:00", kBodySize));
    }

    // Open, start and attach as the batch page does; 0 when any fails.
    KXHANDLE Begin(const std::string& mac, const std::string& path, Observer* observer = nullptr) {
        KXHANDLE session = 0;
        EXPECT_EQ(KXUpgradeOpen(&session, Address(mac).c_str(), nullptr, nullptr, nullptr),
                  KXCORE_OK);
        EXPECT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_OK);
        EXPECT_EQ(KXUpgradeAttach(session, observer, observer ? &Observer::Callback : nullptr),
                  KXCORE_OK);
        return session;
    }

    // Polls until the session ends or the time is up; every sample in order.
    std::vector<Sample> Follow(KXHANDLE session, int timeoutMs) {
        std::vector<Sample> samples;
        const auto start = Clock::now();
        for (;;) {
            samples.push_back({KXUpgradeGetProgress(session), KXUpgradeGetStatus(session)});
            if (!Running(samples.back().status) || MillisecondsSince(start) > timeoutMs)
                return samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<std::string> Logs() {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(logMutex_);
            lines = simLog_;
        }
        std::ifstream in(kxLog_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::unique_ptr<devicesim::Simulator> sim_;
    std::string folder_;
    std::string kxLog_;
    std::vector<std::string> files_;
    std::mutex logMutex_;
    std::vector<std::string> simLog_;
};

std::string SearchedVersion(const std::string& mac) {
    std::vector<uint8_t> buffer(PROBE_MAX_RECORDS * PROBE_RECORD_SIZE);
    int count = 0;
    SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()), &count, 2,
                                     3000);
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = buffer.data() + i * PROBE_RECORD_SIZE;
        if (mac == reinterpret_cast<const char*>(record + PROBE_SR_MAC))
            return reinterpret_cast<const char*>(record + PROBE_SR_VERSION);
    }
    return "(not found)";
}

// ---- the whole upgrade -----------------------------------------------------------

TEST_F(Upgrade, TheDeviceTakesTheFileWritesItAndRebootsWithTheNewVersion) {
    // A password with "@" and a password key, as the batch page meets them.
    const std::string password = "ad@min@@7";
    Start([&](Device& d) {
        if (d.mac == kKeyCamera) d.users[0].password = password;
    });
    const Device before = DeviceOf(kKeyCamera);
    const std::string path = Firmware(kKeyCamera, "V5.9.0.1");

    Observer observer;
    KXHANDLE session = 0;
    const std::string key = before.passwordKey;
    ASSERT_EQ(KXUpgradeOpen(&session, Address(kKeyCamera, password).c_str(), key.c_str(),
                            key.c_str(), key.c_str()),
              KXCORE_OK);
    EXPECT_NE(session, 0);
    EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_IDLE);
    ASSERT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_OK);
    ASSERT_EQ(KXUpgradeAttach(session, &observer, &Observer::Callback), KXCORE_OK);

    const std::vector<Sample> samples = Follow(session, 10000);
    ASSERT_EQ(samples.back().status, KXUPGRADE_STATUS_FINISHED);
    EXPECT_EQ(samples.back().progress, 100);

    // Progress never falls; it rises through the transfer (status 2, below
    // 80) and through the write (status 3, 80 and up).
    const auto phase = [](int status) {  // sending, flashing, finished
        return status == KXUPGRADE_STATUS_FINISHED ? 4 : status;
    };
    bool sending = false, flashing = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(samples[i].progress, samples[i - 1].progress) << "sample " << i;
            EXPECT_GE(phase(samples[i].status), phase(samples[i - 1].status)) << "sample " << i;
        }
        const Sample& s = samples[i];
        sending |= s.status == KXUPGRADE_STATUS_SENDING && s.progress > 0 && s.progress < 80;
        flashing |= s.status == KXUPGRADE_STATUS_FLASHING && s.progress > 80 && s.progress < 100;
    }
    EXPECT_TRUE(sending) << "progress rises with the bytes received";
    EXPECT_TRUE(flashing) << "and then through the write";

    {
        std::lock_guard<std::mutex> lock(observer.mutex);
        ASSERT_FALSE(observer.calls.empty());
        EXPECT_EQ(observer.calls.back(), std::make_pair(100, KXUPGRADE_STATUS_FINISHED));
        for (Observer* seen : observer.seen) EXPECT_EQ(seen, &observer);
    }

    // Stopping and closing an ended session leaves it as it ended.
    EXPECT_EQ(KXUpgradeStop(session), KXCORE_OK);
    EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_FINISHED);
    EXPECT_EQ(KXUpgradeClose(session), KXCORE_OK);
    EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_FAILED) << "the handle is gone";

    ASSERT_TRUE(sim_->WaitUntilBack(kKeyCamera, 5000));
    EXPECT_EQ(DeviceOf(kKeyCamera).version, "V5.9.0.1");
    EXPECT_EQ(DeviceOf(kKeyCamera).releaseTime, "2025-01-09 12:00:00");
    EXPECT_EQ(SearchedVersion(kKeyCamera), "V5.9.0.1");

    for (const std::string& line : Logs()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("trox://"), std::string::npos) << line;
    }
}

TEST_F(Upgrade, TwoSessionsAtOnceFollowTheirOwnDevices) {
    // The same file size at two speeds: the fast device is done while the
    // slow one still takes its file.
    Start([](Device& d) {
        if (d.mac == kCamera) d.firmware.bytesPerSecond = 4 << 20;
        if (d.mac == kOtherCamera) d.firmware.bytesPerSecond = 256 << 10;
    });
    const KXHANDLE fast = Begin(kCamera, Firmware(kCamera, "V5.9.0.2"));
    const KXHANDLE slow = Begin(kOtherCamera, Firmware(kOtherCamera, "V5.9.0.3"));
    ASSERT_NE(fast, 0);
    ASSERT_NE(slow, 0);
    ASSERT_NE(fast, slow);

    bool fastDoneWhileSlowRuns = false;
    int slowLowest = 101, slowHighest = -1;
    const auto start = Clock::now();
    while (MillisecondsSince(start) < 10000) {
        const Sample f{KXUpgradeGetProgress(fast), KXUpgradeGetStatus(fast)};
        const Sample s{KXUpgradeGetProgress(slow), KXUpgradeGetStatus(slow)};
        if (Running(s.status)) {
            slowLowest = std::min(slowLowest, s.progress);
            slowHighest = std::max(slowHighest, s.progress);
            fastDoneWhileSlowRuns |= f.status == KXUPGRADE_STATUS_FINISHED && f.progress == 100;
        }
        if (!Running(f.status) && !Running(s.status)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fastDoneWhileSlowRuns);
    EXPECT_LT(slowLowest, 40);
    EXPECT_GT(slowHighest, 80) << "the slow device's progress went on rising meanwhile";
    EXPECT_EQ(KXUpgradeGetStatus(fast), KXUPGRADE_STATUS_FINISHED);
    EXPECT_EQ(KXUpgradeGetStatus(slow), KXUPGRADE_STATUS_FINISHED);
    KXUpgradeClose(fast);
    KXUpgradeClose(slow);

    ASSERT_TRUE(sim_->WaitUntilBack(kCamera, 5000));
    ASSERT_TRUE(sim_->WaitUntilBack(kOtherCamera, 5000));
    EXPECT_EQ(DeviceOf(kCamera).version, "V5.9.0.2");
    EXPECT_EQ(DeviceOf(kOtherCamera).version, "V5.9.0.3");
}

// ---- fault modes -------------------------------------------------------------------

enum class Outcome { OpenFails, StartFails, AttachFails, Fails, ProgressStands };

struct FaultCase {
    const char* name;
    std::function<void(Device&)> fault;
    Outcome outcome;
    int result;  // the failing call's result, or the progress that stands
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class UpgradeFault : public Upgrade, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpgradeFault, EndsInFailureOrAStandingProgress) {
    const FaultCase& c = GetParam();
    Start([&](Device& d) {
        if (d.mac == kCamera) c.fault(d);
    });
    const std::string versionBefore = DeviceOf(kCamera).version;
    const std::string path = Firmware(kCamera, "V5.9.9.9");

    KXHANDLE session = 0;
    const auto start = Clock::now();
    const int open = KXUpgradeOpen(&session, Address(kCamera).c_str(), nullptr, nullptr, nullptr);
    if (c.outcome == Outcome::OpenFails) {
        EXPECT_EQ(open, c.result);
        EXPECT_EQ(session, 0);
        if (c.result == KXCORE_ERR_TIMEOUT) {
            EXPECT_GE(MillisecondsSince(start), kAnswerMs);
        }
    } else {
        ASSERT_EQ(open, KXCORE_OK);
        const int started = KXUpgradeStart(session, path.c_str());
        if (c.outcome == Outcome::StartFails) {
            EXPECT_EQ(started, c.result);
            EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_FAILED);
        } else {
            ASSERT_EQ(started, KXCORE_OK);
            const int attached = KXUpgradeAttach(session, nullptr, nullptr);
            if (c.outcome == Outcome::AttachFails) {
                EXPECT_EQ(attached, c.result);
            } else {
                ASSERT_EQ(attached, KXCORE_OK);
            }
        }
        if (c.outcome == Outcome::Fails) {
            EXPECT_EQ(Follow(session, 10000).back().status, KXUPGRADE_STATUS_FAILED);
        }
        if (c.outcome == Outcome::ProgressStands) {
            // Long past the time a whole upgrade takes, it still runs and its
            // progress no longer moves.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            for (int i = 0; i < 10; ++i) {
                EXPECT_TRUE(Running(KXUpgradeGetStatus(session)));
                EXPECT_EQ(KXUpgradeGetProgress(session), c.result);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        // What the batch page does with a failed or stalled device.
        EXPECT_EQ(KXUpgradeStop(session), KXCORE_OK);
        EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_FAILED);
        EXPECT_EQ(KXUpgradeClose(session), KXCORE_OK);
    }
    EXPECT_FALSE(sim_->IsAway(kCamera)) << "no reboot";
    EXPECT_EQ(DeviceOf(kCamera).version, versionBefore);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, UpgradeFault,
    ::testing::Values(
        FaultCase{"RefusesOpen", [](Device& d) { d.control.faults.refuseOpen = true; },
                  Outcome::OpenFails, KXCORE_ERR_REFUSED},
        FaultCase{"RefusesStart", [](Device& d) { d.firmware.faults.refuseStart = true; },
                  Outcome::StartFails, KXCORE_ERR_REFUSED},
        FaultCase{"RefusesAttach", [](Device& d) { d.firmware.faults.refuseAttach = true; },
                  Outcome::AttachFails, KXCORE_ERR_REFUSED},
        FaultCase{"ProgressStandsStill", [](Device& d) { d.firmware.faults.progressStandsAt = 30; },
                  Outcome::ProgressStands, 30},
        FaultCase{"ProgressUnknown", [](Device& d) { d.firmware.faults.progressUnknown = true; },
                  Outcome::ProgressStands, -1},
        FaultCase{"DropsMidUpgrade", [](Device& d) { d.firmware.faults.dropAtPercent = 50; },
                  Outcome::Fails, 0},
        FaultCase{"SaysFinishedAtItsStart",
                  [](Device& d) { d.firmware.faults.finishedAtPercent = 0; }, Outcome::StartFails,
                  KXCORE_ERR_REFUSED},
        FaultCase{"SaysFinishedAfterTheFirstPiece",
                  [](Device& d) { d.firmware.faults.finishedAtPercent = 1; }, Outcome::Fails, 0},
        FaultCase{"AnswersLate", [](Device& d) { d.firmware.faults.slowMs = kAnswerMs + 500; },
                  Outcome::OpenFails, KXCORE_ERR_TIMEOUT},
        FaultCase{"Silent", [](Device& d) { d.faults.silent = true; }, Outcome::OpenFails,
                  KXCORE_ERR_TIMEOUT}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// ---- the device's check of the file ---------------------------------------------------

TEST_F(Upgrade, AFileThatFailsTheDevicesCheckEndsTheUpgradeWithoutAReboot) {
    Start();
    struct Bad {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        bool refusedAtStart;
    };
    const std::vector<Bad> cases = {
        {"a body byte changed", [](auto& f) { f[f.size() / 2] ^= 0x01; }, false},
        {"cut short", [](auto& f) { f.resize(f.size() - 1000); }, false},
        {"longer than its header says", [](auto& f) { f.push_back(0); }, false},
        {"another magic", [](auto& f) { f[0] = 'X'; }, false},
        {"a header and no body", [](auto& f) { f.resize(wire::kFirmwareHeaderSize); }, true},
    };
    // One device per case: a device ends its failed upgrade on its own time.
    const std::vector<std::string> cameras = {"02:1F:57:00:00:0A", "02:1F:57:00:00:0B",
                                              "02:1F:57:00:00:0E", "02:1F:57:00:00:10",
                                              "02:1F:57:00:00:11"};
    ASSERT_EQ(cases.size(), cameras.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string& mac = cameras[i];
        const std::string versionBefore = DeviceOf(mac).version;
        std::vector<uint8_t> file =
            wire::MakeFirmwareFile(DeviceOf(mac).model, "V6.0.0.0", "", kBodySize);
        cases[i].spoil(file);
        KXHANDLE session = 0;
        ASSERT_EQ(KXUpgradeOpen(&session, Address(mac).c_str(), nullptr, nullptr, nullptr),
                  KXCORE_OK);
        const int started = KXUpgradeStart(session, WriteFile(file).c_str());
        if (cases[i].refusedAtStart) {
            EXPECT_EQ(started, KXCORE_ERR_REFUSED);
        } else {
            ASSERT_EQ(started, KXCORE_OK);
            EXPECT_EQ(Follow(session, 10000).back().status, KXUPGRADE_STATUS_FAILED);
        }
        EXPECT_LT(KXUpgradeGetProgress(session), 100);
        KXUpgradeClose(session);
        EXPECT_FALSE(sim_->IsAway(mac));
        EXPECT_EQ(DeviceOf(mac).version, versionBefore);
    }
}

TEST_F(Upgrade, AFileForAnotherModelIsRefusedBeforeItsBody) {
    Start([](Device& d) { d.firmware.bytesPerSecond = 64 << 10; });  // 4 s for the whole file
    const std::string versionBefore = DeviceOf(kCamera).version;
    const std::string path = Firmware(kOtherCamera, "V6.0.0.1");
    ASSERT_NE(DeviceOf(kOtherCamera).model, DeviceOf(kCamera).model);

    KXHANDLE session = 0;
    ASSERT_EQ(KXUpgradeOpen(&session, Address(kCamera).c_str(), nullptr, nullptr, nullptr),
              KXCORE_OK);
    ASSERT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_OK);
    const auto start = Clock::now();
    EXPECT_EQ(Follow(session, 10000).back().status, KXUPGRADE_STATUS_FAILED);
    EXPECT_LT(MillisecondsSince(start), 2000) << "the header alone tells";
    KXUpgradeClose(session);
    EXPECT_EQ(DeviceOf(kCamera).version, versionBefore);
}

// ---- over http, for the devices that take their firmware through their web service ----

TEST_F(Upgrade, OverHttpTheFileGoesToTheWebServiceWithTheSameChecksProgressAndEnd) {
    const std::string password = "ad@min@@7";
    Start([&](Device& d) {
        if (d.mac == kCamera) d.users[0].password = password;
    });
    const Device before = DeviceOf(kCamera);
    // The address the batch page gives such a device.
    std::string doubled;
    for (char c : password) doubled += c == '@' ? std::string("@@") : std::string(1, c);
    const std::string address =
        "http://admin:" + doubled + "@" + before.ip + ":" + std::to_string(before.httpPort) + "/";
    const std::string wrong =
        "http://admin:wrong@" + before.ip + ":" + std::to_string(before.httpPort) + "/";

    KXHANDLE session = 0;
    EXPECT_EQ(KXUpgradeOpen(&session, wrong.c_str(), nullptr, nullptr, nullptr), KXCORE_ERR_LOGIN);
    KXHANDLE probe = 0;
    EXPECT_EQ(KXDeviceOpen(&probe, CKXUrl(address.c_str()), nullptr, nullptr), KXCORE_OK);
    EXPECT_EQ(KXDeviceClose(probe), KXCORE_OK);

    // A file for another model: refused, and the device stays as it was.
    ASSERT_EQ(KXUpgradeOpen(&session, address.c_str(), nullptr, nullptr, nullptr), KXCORE_OK);
    ASSERT_EQ(KXUpgradeStart(session, Firmware(kOtherCamera, "V6.0.0.1").c_str()), KXCORE_OK);
    EXPECT_EQ(Follow(session, 10000).back().status, KXUPGRADE_STATUS_FAILED);
    KXUpgradeClose(session);
    EXPECT_FALSE(sim_->IsAway(kCamera));
    EXPECT_EQ(DeviceOf(kCamera).version, before.version);

    Observer observer;
    ASSERT_EQ(KXUpgradeOpen(&session, address.c_str(), nullptr, nullptr, nullptr), KXCORE_OK);
    EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_IDLE);
    ASSERT_EQ(KXUpgradeStart(session, Firmware(kCamera, "V5.9.0.4").c_str()), KXCORE_OK);
    ASSERT_EQ(KXUpgradeAttach(session, &observer, &Observer::Callback), KXCORE_OK);
    const std::vector<Sample> samples = Follow(session, 10000);
    ASSERT_EQ(samples.back().status, KXUPGRADE_STATUS_FINISHED);
    EXPECT_EQ(samples.back().progress, 100);
    bool sending = false, flashing = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(samples[i].progress, samples[i - 1].progress) << "sample " << i;
        }
        sending |= samples[i].status == KXUPGRADE_STATUS_SENDING && samples[i].progress < 80;
        flashing |= samples[i].status == KXUPGRADE_STATUS_FLASHING && samples[i].progress >= 80 &&
                    samples[i].progress < 100;
    }
    EXPECT_TRUE(sending);
    EXPECT_TRUE(flashing);
    {
        std::lock_guard<std::mutex> lock(observer.mutex);
        ASSERT_FALSE(observer.calls.empty());
        EXPECT_EQ(observer.calls.back(), std::make_pair(100, KXUPGRADE_STATUS_FINISHED));
    }
    EXPECT_EQ(KXUpgradeClose(session), KXCORE_OK);
    ASSERT_TRUE(sim_->WaitUntilBack(kCamera, 5000));
    EXPECT_EQ(SearchedVersion(kCamera), "V5.9.0.4");
    for (const std::string& line : Logs())
        EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// A web service that answers the upload at once, with a report that claims
// the whole file, and only then reads the body: GETs get an idle report.
class EarlyAnsweringWebService {
public:
    EarlyAnsweringWebService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EarlyAnsweringWebService() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Answer(fd);
            ::close(fd);
        }
    }
    void Answer(int fd) {
        std::string head;
        char buffer[64 * 1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        const size_t bodyStart = head.find("\r\n\r\n") + 4;
        unsigned long long size = 0;
        const size_t field = head.find("Content-Length: ");
        if (field != std::string::npos) size = std::stoull(head.substr(field + 16));
        const std::string report =
            head.rfind("POST", 0) == 0
                ? "Phase=finished\r\nProgress=100\r\nReceived=" + std::to_string(size) + "\r\n"
                : "Phase=idle\r\nProgress=0\r\n";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
            "Content-Length: " +
            std::to_string(report.size()) + "\r\nConnection: close\r\n\r\n" + report;
        if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(answer.size()))
            return;
        // Reads on only once the client has had time to hear the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (unsigned long long left = size - std::min<size_t>(size, head.size() - bodyStart);
             left > 0;) {
            const ssize_t n = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, left), 0);
            if (n <= 0) return;
            left -= static_cast<size_t>(n);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// However the service accounts for the file, an answer that came while the
// file was still going up cannot mean the device has it.
TEST_F(Upgrade, OverHttpAnAnswerThatCameBeforeTheWholeFileWasSentFails) {
    EarlyAnsweringWebService service;
    // More than the two ends' socket buffers hold, so that the file is still
    // going up when the answer comes.
    const std::string path = WriteFile(std::vector<uint8_t>(16 << 20, 0x5A));
    const std::string address =
        "http://admin:secret@127.0.0.1:" + std::to_string(service.port()) + "/";
    KXHANDLE session = 0;
    ASSERT_EQ(KXUpgradeOpen(&session, address.c_str(), nullptr, nullptr, nullptr), KXCORE_OK);
    ASSERT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_OK);
    EXPECT_EQ(Follow(session, 10000).back().status, KXUPGRADE_STATUS_FAILED);
    KXUpgradeClose(session);
}

// ---- calls outside the way the batch page makes them -----------------------------------

TEST_F(Upgrade, CallsOnMissingSessionsAndFilesFailWithoutHarm) {
    Start([](Device& d) { d.firmware.bytesPerSecond = 64 << 10; });  // stopped long before the end
    const std::string versionBefore = DeviceOf(kCamera).version;
    EXPECT_EQ(KXUpgradeOpen(nullptr, Address(kCamera).c_str(), nullptr, nullptr, nullptr),
              KXCORE_ERR_PARAM);
    KXHANDLE session = 7;
    EXPECT_EQ(KXUpgradeOpen(&session, nullptr, nullptr, nullptr, nullptr), KXCORE_ERR_PARAM);
    EXPECT_EQ(session, 0);
    EXPECT_EQ(KXUpgradeOpen(&session, "not an address", nullptr, nullptr, nullptr),
              KXCORE_ERR_PARAM);
    EXPECT_EQ(KXUpgradeOpen(&session, Address(kCamera, "wrong").c_str(), nullptr, nullptr, nullptr),
              KXCORE_ERR_LOGIN);
    EXPECT_EQ(session, 0);

    for (KXHANDLE unknown : {0, 4242}) {
        EXPECT_EQ(KXUpgradeStart(unknown, "/nonexistent"), KXCORE_ERR_PARAM);
        EXPECT_EQ(KXUpgradeAttach(unknown, nullptr, nullptr), KXCORE_ERR_PARAM);
        EXPECT_EQ(KXUpgradeGetStatus(unknown), KXUPGRADE_STATUS_FAILED);
        EXPECT_EQ(KXUpgradeStop(unknown), KXCORE_OK);
        EXPECT_EQ(KXUpgradeClose(unknown), KXCORE_OK);
    }

    ASSERT_EQ(KXUpgradeOpen(&session, Address(kCamera).c_str(), nullptr, nullptr, nullptr),
              KXCORE_OK);
    EXPECT_EQ(KXUpgradeAttach(session, nullptr, nullptr), KXCORE_ERR_PARAM) << "not started";
    EXPECT_EQ(KXUpgradeStart(session, (folder_ + "/missing.upf").c_str()), KXCORE_ERR_FILE);
    const std::string path = Firmware(kCamera, "V6.0.0.2");
    ASSERT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_OK);
    EXPECT_EQ(KXUpgradeStart(session, path.c_str()), KXCORE_ERR_PARAM) << "started already";

    // A second upgrade of a device that upgrades is refused.
    KXHANDLE second = 0;
    ASSERT_EQ(KXUpgradeOpen(&second, Address(kCamera).c_str(), nullptr, nullptr, nullptr),
              KXCORE_OK);
    EXPECT_EQ(KXUpgradeStart(second, path.c_str()), KXCORE_ERR_REFUSED);
    KXUpgradeClose(second);

    // Stopped during the transfer: failed, and the device keeps its firmware.
    EXPECT_EQ(KXUpgradeStop(session), KXCORE_OK);
    EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_FAILED);
    EXPECT_EQ(KXUpgradeStop(session), KXCORE_OK);
    EXPECT_EQ(KXUpgradeClose(session), KXCORE_OK);
    EXPECT_EQ(DeviceOf(kCamera).version, versionBefore);
}

// Anything but a regular file is refused at once on either way to the device:
// a FIFO would otherwise hold the caller until some writer came.
TEST_F(Upgrade, APipeOrAFolderIsRefusedAtOnceOverEitherProtocol) {
    Start();
    const std::string pipe = folder_ + "/firmware.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    files_.push_back(pipe);
    const Device d = DeviceOf(kCamera);
    std::string http = Address(kCamera);  // the same user on the web service
    http.replace(0, 4, "http");
    http.replace(http.rfind(':') + 1, std::string::npos, std::to_string(d.httpPort) + "/");
    for (const std::string& address : {Address(kCamera), http}) {
        for (const std::string& path : {pipe, folder_}) {
            SCOPED_TRACE(address.substr(0, address.find(':')) + " " + path);
            KXHANDLE session = 0;
            ASSERT_EQ(KXUpgradeOpen(&session, address.c_str(), nullptr, nullptr, nullptr),
                      KXCORE_OK);
            EXPECT_EQ(fwtest::WithinFiveSeconds(
                          path, [&] { return KXUpgradeStart(session, path.c_str()); }),
                      KXCORE_ERR_FILE);
            EXPECT_EQ(KXUpgradeGetStatus(session), KXUPGRADE_STATUS_IDLE) << "nothing was sent";
            KXUpgradeClose(session);
        }
    }
    EXPECT_EQ(DeviceOf(kCamera).version, d.version);
}

// ---- the fleet file and the commands around it ---------------------------------------

TEST(UpgradeFleet, AFleetFileSetsTheUpgradeAndItsFaults) {
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(devicesim::ParseFleet(
        R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "upgrade": {
              "flashMs": 100, "bytesPerSecond": 1000, "faults": {
                "refuseStart": true, "refuseAttach": true, "progressStandsAt": 40,
                "progressUnknown": true, "dropAtPercent": 60, "slowMs": 700}}}]})",
        devices, error))
        << error;
    const devicesim::FirmwareState& f = devices[0].firmware;
    EXPECT_EQ(f.flashMs, 100);
    EXPECT_EQ(f.bytesPerSecond, 1000);
    EXPECT_TRUE(f.faults.refuseStart);
    EXPECT_TRUE(f.faults.refuseAttach);
    EXPECT_EQ(f.faults.progressStandsAt, 40);
    EXPECT_TRUE(f.faults.progressUnknown);
    EXPECT_EQ(f.faults.dropAtPercent, 60);
    EXPECT_EQ(f.faults.slowMs, 700);

    ASSERT_TRUE(devicesim::ParseFleet(R"({"devices": [{"mac": "02:00:00:00:00:01",
        "ip": "127.0.0.2"}]})",
                                      devices, error));
    EXPECT_EQ(devices[0].firmware.faults.dropAtPercent, -1) << "faults are off by default";
    EXPECT_EQ(devices[0].firmware.faults.progressStandsAt, -1);

    EXPECT_FALSE(devicesim::ParseFleet(R"({"devices": [{"mac": "02:00:00:00:00:01",
        "ip": "127.0.0.2", "upgrade": {"faults": {"dropAt": 5}}}]})",
                                       devices, error));
    EXPECT_NE(error.find("dropAt"), std::string::npos) << error;
    EXPECT_FALSE(devicesim::ParseFleet(R"({"devices": [{"mac": "02:00:00:00:00:01",
        "ip": "127.0.0.2", "upgrade": {"faults": {"dropAtPercent": 101}}}]})",
                                       devices, error));
    EXPECT_NE(error.find("dropAtPercent"), std::string::npos) << error;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(UpgradeCommands, FleetsimHelpListsTheUpgradeFaults) {
    const std::string help = RunCommand(std::string(FW_BINARY_DIR) + "/bin/fleetsim --help");
    for (const char* key : {"refuseStart", "refuseAttach", "progressStandsAt", "progressUnknown",
                            "dropAtPercent", "slowMs", "flashMs", "bytesPerSecond"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
}

TEST(UpgradeCommands, AFleetFileAndFleetsimHelpKnowTheEarlyFinish) {
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(devicesim::ParseFleet(
        R"({"devices": [{"mac": "02:00:00:00:00:01", "ip": "127.0.0.2", "upgrade": {
              "faults": {"finishedAtPercent": 50, "readsOnAfterFinished": true}}}]})",
        devices, error))
        << error;
    EXPECT_EQ(devices[0].firmware.faults.finishedAtPercent, 50);
    EXPECT_TRUE(devices[0].firmware.faults.readsOnAfterFinished);
    const std::string help = RunCommand(std::string(FW_BINARY_DIR) + "/bin/fleetsim --help");
    for (const char* key : {"finishedAtPercent", "readsOnAfterFinished"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

TEST(UpgradeCommands, MakeFirmwareWritesAFileTheModelsDevicesTake) {
    const std::string path = "/tmp/kxupgrade-tool-" + std::to_string(::getpid()) + ".upf";
    RunCommand(std::string(FW_BINARY_DIR) +
               "/bin/make_firmware --model FW-IPC-2M --version V7.0.0.0 " +
               "--release '2025-02-03 04:05:06' --size 5000 " + path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(file.size(), wire::kFirmwareHeaderSize + 5000);

    wire::FirmwareReceiver device("FW-IPC-2M");
    EXPECT_EQ(device.Feed(file.data(), file.size()), wire::FirmwareCheck::Ok);
    EXPECT_EQ(device.Finish(), wire::FirmwareCheck::Ok);
    EXPECT_EQ(device.header().version, "V7.0.0.0");
    EXPECT_EQ(device.header().releaseTime, "2025-02-03 04:05:06");
    wire::FirmwareReceiver other("FW-NVR-16");
    EXPECT_EQ(other.Feed(file.data(), file.size()), wire::FirmwareCheck::OtherModel);
}

}  // namespace
