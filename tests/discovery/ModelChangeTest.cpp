// The model change's record and its write and read-back against the
// simulator.
#include <gtest/gtest.h>

#include <vector>

#include "BuildSettings.h"
#include "ModelChange.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

namespace {

using namespace modelchange;

// Lays out a read-back by hand: the flags little-endian in bytes 0 to 3, the text from
// PROBE_CFG_MODEL_TEXT on, zeros behind it. Flags 3 become 03 00 00 00. The copy has no bound of
// its own, so the text must fit behind the offset.
std::vector<uint8_t> Record(uint32_t flags, const std::string& text) {
    std::vector<uint8_t> r(PROBE_CFG_MODEL_SIZE, 0);
    for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(flags >> (8 * i));
    std::copy(text.begin(), text.end(), r.begin() + PROBE_CFG_MODEL_TEXT);
    return r;
}

TEST(ModelRecord, TheWrittenRecordHoldsTheFlagAndAtMost64BytesOfText) {
    // The 0xAA fill proves that BuildModelRecord writes the zeros itself; a byte it left alone
    // would still read 0xAA.
    std::vector<uint8_t> r(PROBE_CFG_MODEL_SIZE, 0xAA);
    BuildModelRecord(std::string(80, 'M'), r.data(), r.size());
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1] | r[2] | r[3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4]), 64), std::string(64, 'M'));
    // The text takes bytes 4 to 67. The 16 surplus characters of the 80 must not spill into what
    // follows.
    for (size_t i = 4 + 64; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST(ModelRecord, OnlyTheFlagAndTheExactTextConfirm) {
    struct {
        uint32_t flags;
        std::string text;
        bool confirms;
    } cases[] = {
        {1, "FW-NEW", true},  {3, "FW-NEW", true},  {0, "FW-NEW", false},  // bit 0 clear
        {2, "FW-NEW", false}, {1, "FW-OLD", false}, {1, "FW-NEW2", false},
        {1, "FW-NE", false},  {1, "", false},
    };
    // "FW-NEW2" and "FW-NE" catch a comparison that stops at the shorter text, from either side;
    // flags 2 catch a test for "not zero" instead of bit 0.
    for (const auto& c : cases) {
        const std::vector<uint8_t> r = Record(c.flags, c.text);
        EXPECT_EQ(ReadBackConfirms(r.data(), r.size(), "FW-NEW"), c.confirms)
            << c.flags << " " << c.text;
    }
    // A text that fills the record without a zero is read to its end only.
    std::vector<uint8_t> full(PROBE_CFG_MODEL_SIZE, 'x');
    // The fill would otherwise give the flag byte 0x78, whose bit 0 is clear, and the record would
    // fail for the wrong reason.
    full[0] = 1;
    full[1] = full[2] = full[3] = 0;
    EXPECT_TRUE(
        ReadBackConfirms(full.data(), full.size(), std::string(PROBE_CFG_MODEL_TEXT_SIZE, 'x')));
}

class ModelChangeTest : public SimulatorFixture {
protected:
    // Address and port come from the running fleet, so StartDefaultFleet goes first. A handle
    // above 0 is a login that the test must end with ProbeLogout.
    int Login(const std::string& mac) {
        const devicesim::Device d = DeviceOf(mac);
        int error = 0;
        return ProbeLogin(d.ip.c_str(), d.tcpPort, "admin", buildsettings::kDefaultDevicePassword,
                          nullptr, &error, 0, 1, nullptr, nullptr);
    }
};

TEST_F(ModelChangeTest, TheDeviceTakesTheNewModel) {
    StartDefaultFleet();
    const int handle = Login("02:1F:57:00:00:0E");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WriteModel(handle, "FW-IPC-NEW-1"), 1);
    EXPECT_EQ(DeviceOf("02:1F:57:00:00:0E").model, "FW-IPC-NEW-1");
    ProbeLogout(handle);
}

TEST_F(ModelChangeTest, ATextBeyondTheRecordIsRefusedNotCut) {
    StartDefaultFleet();
    const int handle = Login("02:1F:57:00:00:0E");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WriteModel(handle, std::string(kMaxModelBytes + 1, 'M')), -1);
    EXPECT_EQ(DeviceOf("02:1F:57:00:00:0E").model, "FW-IPC-F2M-28");
    // The same login then takes a text of exactly the limit, so a refusal does not spoil the
    // handle.
    EXPECT_EQ(WriteModel(handle, std::string(kMaxModelBytes, 'M')), 1);
    EXPECT_EQ(DeviceOf("02:1F:57:00:00:0E").model, std::string(kMaxModelBytes, 'M'));
    ProbeLogout(handle);
}

TEST_F(ModelChangeTest, ADeviceThatKeepsItsOldTextFails) {
    StartDefaultFleet([](devicesim::Device& d) {
        if (d.mac == "02:1F:57:00:00:0E") d.faults.otherValues = true;
    });
    const int handle = Login("02:1F:57:00:00:0E");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WriteModel(handle, "FW-IPC-NEW-1"), -1);
    EXPECT_EQ(DeviceOf("02:1F:57:00:00:0E").model, "FW-IPC-F2M-28");
    ProbeLogout(handle);
}

TEST_F(ModelChangeTest, AReadBackWithoutTheFlagFailsEvenWithTheNewText) {
    StartDefaultFleet([](devicesim::Device& d) {
        if (d.mac == "02:1F:57:00:00:0E") d.faults.modelUnconfirmed = true;
    });
    const int handle = Login("02:1F:57:00:00:0E");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WriteModel(handle, "FW-IPC-NEW-1"), -1);
    // The device did store the new text: -1 means "not confirmed", not "unchanged".
    EXPECT_EQ(DeviceOf("02:1F:57:00:00:0E").model, "FW-IPC-NEW-1");
    ProbeLogout(handle);
}

TEST_F(ModelChangeTest, ADeviceWithoutModelChangeRefuses) {
    StartDefaultFleet();
    const int handle = Login("02:1F:57:00:00:11");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WriteModel(handle, "FW-IPC-NEW-1"), -1);
    ProbeLogout(handle);
}

}  // namespace
