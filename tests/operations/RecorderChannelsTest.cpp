// The recorder session of the IP-channel page against the simulator: the
// connection with a password holding "@", the table's round trips, the
// channel states and the bandwidth.
#include <gtest/gtest.h>

#include "ChannelFleet.h"
#include "RecorderChannels.h"

using channeltest::ChannelFixture;

namespace {

// Each test starts the fleet, takes a logged-in record and opens its own session on it, so no edit
// carries over through the session object. Table work runs in a fixed order: Open, ReadTable to
// fill the session's copy, Entry for a pointer into that copy, then WriteTable to send it.
// DeviceTable gives the device's side for comparison.
class RecorderChannelsTest : public ChannelFixture {
protected:
    void SetUp() override { StartFleet(channeltest::Fleet()); }
};

}  // namespace

TEST_F(RecorderChannelsTest, OpensWithADoubledAtAndReadsEightChannels) {
    const DeviceRecord record = LoggedInRecorder();
    RecorderChannels recorder;
    ASSERT_EQ(recorder.Open(record), KXCORE_OK);
    EXPECT_EQ(recorder.ReadInfo(), KXCORE_OK);
    EXPECT_EQ(recorder.IpChannelCount(), 8);
    ASSERT_EQ(recorder.ReadTable(), KXCORE_OK);
    EXPECT_EQ(std::string(recorder.Entry(0)->GetIP()), Ip(channeltest::kCameraC));
    // Channels are indexed from 0, so with eight of them 7 is the last and 8 must give null, which
    // callers have to check for.
    EXPECT_EQ(recorder.Entry(8), nullptr);
    // RTSP is left out of the list the search uses.
    const auto protocols = recorder.Protocols();
    ASSERT_EQ(protocols.size(), 2u);
    EXPECT_EQ(protocols[0].id, 1);
    EXPECT_EQ(protocols[1].id, 2);

    // The CGI address doubles the "@" too: the bandwidth read logs in with it.
    recorder.EnsureCgi(record);
    QString in, out;
    EXPECT_TRUE(RecorderChannels::ReadBandwidth(recorder.Cgi(), &in, &out));
    EXPECT_TRUE(in.contains(QLatin1Char('/'))) << in.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("Mbps/160Mbps"))) << out.toStdString();

    // Only the password differs from the record that just opened, so the refusal comes from the
    // login itself, and a failed Open must leave the session closed.
    DeviceRecord wrong = record;
    wrong.password = "Rec@rder-2";
    RecorderChannels refused;
    EXPECT_NE(refused.Open(wrong), KXCORE_OK);
    EXPECT_FALSE(refused.IsOpen());
}

TEST_F(RecorderChannelsTest, StatesFollowTheCamerasTheChannelsPointAt) {
    const DeviceRecord record = LoggedInRecorder();
    RecorderChannels recorder;
    ASSERT_EQ(recorder.Open(record), KXCORE_OK);
    EXPECT_EQ(RecorderChannels::ReadChannelState(recorder.Handle(), 0), 4);  // wrong password
    EXPECT_EQ(RecorderChannels::ReadChannelState(recorder.Handle(), 1), 5);  // connected
    EXPECT_EQ(RecorderChannels::ReadChannelState(recorder.Handle(), 2), 1);  // free
    EXPECT_EQ(RecorderChannels::ReadChannelState(recorder.Handle(), 9), 0);  // no such channel
    // A zero handle gives the same 0 as a missing channel, so the result alone does not tell the
    // two apart.
    EXPECT_EQ(RecorderChannels::ReadChannelState(0, 0), 0);
}

TEST_F(RecorderChannelsTest, WritesReachTheRecorderAndAFailedWriteReportsIt) {
    const DeviceRecord record = LoggedInRecorder();
    RecorderChannels recorder;
    ASSERT_EQ(recorder.Open(record), KXCORE_OK);
    ASSERT_EQ(recorder.ReadTable(), KXCORE_OK);
    // Index 3 is the fourth channel. The setters change only the session's copy; the device sees
    // nothing until WriteTable.
    CKXSingleChnSetting* entry = recorder.Entry(3);
    entry->SetIP(Ip(channeltest::kCameraA).c_str());
    entry->SetPort(34567);
    entry->SetDeviceUserName("admin");
    entry->SetDevicePassword("p@ss");
    entry->SetProtocol(2);
    ASSERT_EQ(recorder.WriteTable(), KXCORE_OK);
    EXPECT_EQ(DeviceTable()[3].ip, Ip(channeltest::kCameraA));
    // The "@" arrives single here: doubling belongs to addresses, not to table fields.
    EXPECT_EQ(DeviceTable()[3].password, "p@ss");
    EXPECT_EQ(DeviceTable()[3].protocol, 2);

    // An empty address must be sent like any other value, or the device would keep the previous
    // camera.
    recorder.Entry(3)->SetIP("");
    ASSERT_EQ(recorder.WriteTable(), KXCORE_OK);
    EXPECT_EQ(DeviceTable()[3].ip, "");

    // A text longer than a channel holds makes the write fail.
    recorder.Entry(3)->SetDevicePassword(std::string(300, 'x').c_str());
    EXPECT_NE(recorder.WriteTable(), KXCORE_OK);

    RecorderChannels closed;
    EXPECT_EQ(closed.ReadTable(), KXCORE_ERR_PARAM);
    EXPECT_EQ(closed.WriteTable(), KXCORE_ERR_PARAM);
}

TEST_F(RecorderChannelsTest, CamerasAsTheRecorderReportsThem) {
    const DeviceRecord record = LoggedInRecorder();
    RecorderChannels recorder;
    ASSERT_EQ(recorder.Open(record), KXCORE_OK);
    std::vector<channels::FoundCamera> found;
    ASSERT_EQ(recorder.ReadCameras(&found), KXCORE_OK);
    // The count includes a repeated address: the first and last entries share one and are both
    // kept, not merged.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.front().address.toStdString(), Ip(channeltest::kCameraA));
    EXPECT_EQ(found.back().address, found.front().address);
    EXPECT_EQ(found.back().netInterface, 5);
    EXPECT_EQ(found.front().protocol, 1);
}
