// The search session without windows, against the in-process simulator: what
// a new search does to the devices of the last one, the worker's part, and
// the numbering that tells searches apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "BuildSettings.h"
#include "Fleet.h"
#include "SearchSession.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

namespace {

const char* const kForeign = "02:1F:57:00:00:10";  // customer code C0107

class SearchSessionTest : public SimulatorFixture {
protected:
    void SetUp() override { StartDefaultFleet(); }

    // A search as the main window runs it: the worker's part on a thread,
    // the end where its done message arrives.
    void Search(const std::string& customerId) {
        ASSERT_TRUE(session.Begin(customerId));
        session.ClearDevices();
        std::thread worker([this] { session.Run(); });
        worker.join();
        session.Finish();
    }

    int LogIn(const std::string& mac) {
        const devicesim::Device d = DeviceOf(mac);
        int error = 0;
        return ProbeLogin(d.ip.c_str(), d.tcpPort, "admin", buildsettings::kDefaultDevicePassword,
                          nullptr, &error, 0, 1, nullptr, nullptr);
    }

    SearchSession session;
};

TEST_F(SearchSessionTest, FindsTheFleetAndKeepsTheCustomersDevices) {
    const int fleet = static_cast<int>(sim().Devices().size());
    struct Case {
        const char* customerId;
        int devices;
    } cases[] = {
        {"C0001", fleet - 1},  // the device of customer C0107 is not ours
        {"C0001C0107", fleet},
        {"xC0000x", fleet},  // C0000 admits every device
    };
    for (const Case& c : cases) {
        Search(c.customerId);
        EXPECT_EQ(session.ProbeCount(), fleet) << c.customerId;
        EXPECT_EQ(session.DeviceCount(), c.devices) << c.customerId;
        EXPECT_EQ(static_cast<int>(session.Devices().size()), c.devices) << c.customerId;
        EXPECT_EQ(session.Devices().count(kForeign), c.devices == fleet ? 1u : 0u);
        EXPECT_FALSE(session.IsSearching());
        // The answers live on in the records; the buffer is given back, zero
        // for the next search.
        const platform::ZeroedPages& buffer = session.Results();
        EXPECT_EQ(buffer.Size(), ProbeSearchRecord::kBufferSize);
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + buffer.Size(), [](uint8_t b) {
            return b == 0;
        })) << c.customerId;
    }
    EXPECT_EQ(session.Generation(), 3u);
}

TEST_F(SearchSessionTest, OneSearchAtATimeEachWithItsOwnNumber) {
    EXPECT_EQ(session.Generation(), 0u);
    ASSERT_TRUE(session.Begin("C0001"));
    EXPECT_TRUE(session.IsSearching());
    EXPECT_EQ(session.Generation(), 1u);
    // Refused while the first runs: the number stays.
    EXPECT_FALSE(session.Begin("C0001"));
    EXPECT_EQ(session.Generation(), 1u);
    session.ClearDevices();
    EXPECT_EQ(session.Run(), 1u);
    session.Finish();
    ASSERT_TRUE(session.Begin("C0001"));
    EXPECT_EQ(session.Generation(), 2u);
}

TEST_F(SearchSessionTest, BeginLogsOutEveryLoginButLeavesTheMapToTheCaller) {
    Search("C0001");
    const int fleet = session.DeviceCount();
    const std::string macs[] = {"02:1F:57:00:00:0A", "02:1F:57:00:00:0B"};
    int handles[2];
    for (int i = 0; i < 2; ++i) {
        handles[i] = LogIn(macs[i]);
        ASSERT_NE(handles[i], 0);
    }
    DeviceRecord& loggedIn = session.Devices().at(macs[0]);
    loggedIn.loginHandle = handles[0];
    loggedIn.loggedIn = 1;
    // A handle whose record went away (an address change) waits in the list.
    session.PendingLogouts() = {handles[1]};
    // A handle on a record not marked logged in is not the session's to end.
    const int untouched = LogIn("02:1F:57:00:00:20");
    session.Devices().at("02:1F:57:00:00:20").loginHandle = untouched;

    ASSERT_TRUE(session.Begin("C0001"));
    EXPECT_TRUE(session.PendingLogouts().empty());
    EXPECT_EQ(static_cast<int>(session.Devices().size()), fleet);
    EXPECT_EQ(ProbeLogout(handles[0]), 0);  // already ended
    EXPECT_EQ(ProbeLogout(handles[1]), 0);
    EXPECT_EQ(ProbeLogout(untouched), 1);
    session.ClearDevices();
    EXPECT_TRUE(session.Devices().empty());
    session.Run();
    session.Finish();
    EXPECT_EQ(session.DeviceCount(), fleet);
}

// Each search may find more or fewer devices than the one before it: every
// answer up to the 1024 a buffer holds is kept, and the buffer is zero after.
TEST_F(SearchSessionTest, FleetsThatGrowAndShrinkBetweenSearches) {
    for (const int devices : {1, 300, 1100, 2, 1024}) {
        StartFleet(devicesim::GenerateFleet(devices));
        Search("C0000");
        const int kept = std::min(devices, static_cast<int>(ProbeSearchRecord::kMaxRecords));
        EXPECT_EQ(session.ProbeCount(), kept) << devices;
        EXPECT_EQ(static_cast<int>(session.Devices().size()), kept) << devices;
        const platform::ZeroedPages& buffer = session.Results();
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + buffer.Size(), [](uint8_t b) {
            return b == 0;
        })) << devices;
    }
}

TEST_F(SearchSessionTest, ASilentNetworkLeavesAnEmptyMap) {
    sim().Stop();
    Search("C0001");
    EXPECT_EQ(session.ProbeCount(), 0);
    EXPECT_EQ(session.DeviceCount(), 0);
    EXPECT_TRUE(session.Devices().empty());
}

}  // namespace
