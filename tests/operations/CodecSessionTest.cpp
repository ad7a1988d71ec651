// The stream settings' device side against the in-process simulator: reading
// the first camera, the save that copies its settings to every camera of the
// list, its failures and reboot prompts, and connections that are closed
// after use.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "CodecSession.h"
#include "SimulatorFixture.h"

namespace {

// The order matters: the tests read their base settings from the first entry, and the prompt
// test's answers fall to the entries in turn.
const std::vector<std::string> kCameras = {"02:1F:57:00:00:0E", "02:1F:57:00:00:10",
                                           "02:1F:57:00:00:11"};

// The tests share one path: read a camera's configuration as the base, pass it to SaveToDevices
// with a request from Request(), then read the cameras again over new connections. The
// expectations therefore rest on what the simulator holds, not on the configuration in memory.
class CodecSessionTest : public SimulatorFixture {
protected:
    void SetUp() override { StartDefaultFleet(); }

    // Precondition: mac names a device of the running fleet. Its address and port are looked up at
    // each call, so the url follows the simulator's present state.
    CKXUrl Url(const std::string& mac) {
        const auto d = sim().FindDevice(mac);
        EXPECT_TRUE(d.has_value());
        return CKXUrl(("trox://admin:" + std::string(buildsettings::kDefaultDevicePassword) + "@" +
                       d->ip + ":" + std::to_string(d->tcpPort) + "/")
                          .c_str());
    }

    // Channel 0 of a camera as the device holds it now.
    CKXChnCodeCfg Read(const std::string& mac) {
        codec::DeviceConnection c;
        EXPECT_EQ(c.Open(Url(mac)), KXCORE_OK);
        CKXCodeCfg cfg;
        EXPECT_EQ(codec::ReadChannel(c.Handle(), cfg, 0), KXCORE_OK);
        // Returned by value, because cfg ends with this function. A missing channel 0 gives a
        // default configuration, so the caller always has an object to check.
        return cfg.GetChnCodeCfg(0) ? *cfg.GetChnCodeCfg(0) : CKXChnCodeCfg();
    }

    // The first camera's settings with the dialog's choices for a main stream
    // at size and the sub stream at 640x360.
    codec::SaveRequest Request(const CKXSize& size, int fps, int quality, const char* gop) {
        codec::SaveRequest r;
        r.channel = 0;
        r.left.stream = KX_STREAM_MAIN;
        r.left.compression = KX_CAPTURE_COMP_H265;
        r.left.profile = KX_PROFILE_MAIN;
        r.left.audio = 0;
        r.left.hasSize = true;
        r.left.size = size;
        r.left.fps = fps;
        r.left.brc = KX_CAPTURE_BRC_VBR;
        r.left.quality = quality;
        r.left.gopText = QString::fromLatin1(gop);
        // Wide enough that the typed GOPs of these tests, 40 and 50, are written unchanged instead
        // of being moved to a limit.
        r.left.gopRange = {10, 150};
        // The sub stream gets only a size, a frame rate and a GOP range. Its other fields stay as
        // SaveRequest initialises them, and its GOP text is not filled in.
        r.hasRight = true;
        r.right.stream = KX_STREAM_SUB;
        r.right.hasSize = true;
        r.right.size = CKXSize(640, 360);
        r.right.fps = 12;
        r.right.gopRange = {10, 150};
        return r;
    }

    std::vector<CKXUrl> Urls(const std::vector<std::string>& macs) {
        std::vector<CKXUrl> urls;
        for (const std::string& mac : macs) urls.push_back(Url(mac));
        return urls;
    }

    // Unlike Read, this keeps the whole configuration: SaveToDevices takes it as the base for the
    // request's choices.
    CKXCodeCfg ReadFirst(const std::string& mac) {
        codec::DeviceConnection c;
        EXPECT_EQ(c.Open(Url(mac)), KXCORE_OK);
        CKXCodeCfg cfg;
        EXPECT_EQ(codec::ReadChannel(c.Handle(), cfg, 0), KXCORE_OK);
        return cfg;
    }
};

TEST_F(CodecSessionTest, SaveCopiesTheFirstCamerasSettingsToEveryCamera) {
    CKXCodeCfg cfg = ReadFirst(kCameras[0]);
    int prompts = 0;
    // The callback counts each prompt and accepts it, so an unexpected prompt would show in the
    // count without failing any device.
    const codec::SaveResult result =
        codec::SaveToDevices(cfg, Urls(kCameras), Request(CKXSize(1280, 720), 20, 5, "40"),
                             [&] { return ++prompts, true; }, {});
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(prompts, 0);  // 1080P and 720P share a resolution group
    for (const std::string& mac : kCameras) {
        SCOPED_TRACE(mac);
        const CKXChnCodeCfg c = Read(mac);
        // Asserted because the next line dereferences it. These getters take 1 for the main stream
        // and 2 for the sub stream.
        ASSERT_NE(c.GetCurReType(1), nullptr);
        EXPECT_EQ(*c.GetCurReType(1), CKXSize(1280, 720));
        EXPECT_EQ(c.GetCurCompression(1), KX_CAPTURE_COMP_H265);
        EXPECT_EQ(c.GetStreamCurFPS(1), 20);
        EXPECT_EQ(c.GetStreamGOP(1), 40);
        // Choice 5 in the request reads back as QUALITY_BEST.
        EXPECT_EQ(c.GetStreamQuality(1), QUALITY_BEST);
        EXPECT_EQ(c.GetStreamCurFPS(2), 12);
        EXPECT_EQ(*c.GetCurReType(2), CKXSize(640, 360));
    }
}

TEST_F(CodecSessionTest, AnEmptyGopEditKeepsTheDevicesGop) {
    CKXCodeCfg cfg = ReadFirst(kCameras[0]);
    // Taken as a plain number before the save, so the comparison below does not depend on what the
    // save leaves in cfg.
    const int before = cfg.GetChnCodeCfg(0)->GetStreamGOP(1);
    ASSERT_GT(before, 0);
    const codec::SaveResult result = codec::SaveToDevices(
        cfg, Urls({kCameras[0]}), Request(CKXSize(1920, 1080), 25, 3, ""), {}, {});
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(Read(kCameras[0]).GetStreamGOP(1), before);
}

TEST_F(CodecSessionTest, AnUnreachableSecondCameraFailsAloneAndNoChannelStopsTheSave) {
    CKXCodeCfg cfg = ReadFirst(kCameras[0]);
    std::vector<CKXUrl> urls = Urls({kCameras[0], kCameras[1]});
    // Nothing of the fleet is behind this url. It stands between two good cameras, so the second
    // success shows that the loop goes on after a failed open.
    urls.insert(urls.begin() + 1, CKXUrl("trox://admin:x@127.0.0.1:1/"));
    const codec::SaveResult result =
        codec::SaveToDevices(cfg, urls, Request(CKXSize(1920, 1080), 25, 3, "50"), {}, {});
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(result.stopped);

    codec::SaveRequest none = Request(CKXSize(1920, 1080), 25, 3, "50");
    // A request without a channel ends the save at the first camera: one failure is counted, not
    // three, and the remaining cameras are not tried.
    none.channel = -1;
    const codec::SaveResult stopped = codec::SaveToDevices(cfg, Urls(kCameras), none, {}, {});
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.failed, 1);
    EXPECT_EQ(stopped.succeeded, 0);
}

TEST_F(CodecSessionTest, ANewResolutionGroupAsksOncePerDeviceUntilAccepted) {
    CKXCodeCfg cfg = ReadFirst(kCameras[0]);
    // Answers are used up in order. Prompts past the list are accepted but still counted, so
    // asking the third camera would give 3 prompts instead of reading beyond the vector.
    std::vector<bool> answers = {false, true};
    size_t prompts = 0;
    const codec::SaveResult result = codec::SaveToDevices(
        cfg, Urls(kCameras), Request(CKXSize(2560, 1440), 20, 3, "50"),
        [&] { return prompts < answers.size() ? answers[prompts++] : (++prompts, true); }, {});
    // Declined on the first, accepted on the second; the third sees the
    // values already chosen and is not asked.
    EXPECT_EQ(prompts, 2u);
    // Declining counts as that camera's failure and does not end the save: one declined, two
    // written.
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.succeeded, 2);
}

// A window makes each device call through its hook (off its thread) and
// shows the counts after each device; when the hook says the window closed,
// the save ends there: no prompt, no write, no further device.
TEST_F(CodecSessionTest, DeviceCallsGoThroughTheHookWhichCanEndTheSave) {
    CKXCodeCfg cfg = ReadFirst(kCameras[0]);
    std::vector<CKXUrl> urls = Urls({kCameras[0], kCameras[1]});
    urls.insert(urls.begin() + 1, CKXUrl("trox://admin:x@127.0.0.1:1/"));
    int calls = 0;
    std::vector<std::pair<int, int>> counts;
    codec::SaveHooks hooks;
    // The hook has to run the call itself. Returning true lets the save go on with the call's
    // outcome.
    hooks.deviceCall = [&](const std::function<void()>& call) {
        ++calls;
        call();
        return true;
    };
    hooks.counted = [&](const codec::SaveResult& r) { counts.emplace_back(r.succeeded, r.failed); };
    const codec::SaveResult result =
        codec::SaveToDevices(cfg, urls, Request(CKXSize(1280, 720), 25, 3, "50"), hooks);
    EXPECT_EQ(calls, 5);  // open and write, the failed open, open and write
    // The totals are running ones, reported once per camera: first written, then the failed open,
    // then the last written.
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 1}}));
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_FALSE(result.abandoned);

    int prompts = 0;
    calls = 0;
    counts.clear();
    // The second save asks for 2560x1440, a size that brings up the reboot prompt in the test
    // above. A count of 0 therefore means the save ended before asking.
    hooks.confirmReboot = [&] { return ++prompts, true; };
    hooks.deviceCall = [&](const std::function<void()>& call) {
        ++calls;
        call();
        return false;  // the window closed during the first call
    };
    const codec::SaveResult closed =
        codec::SaveToDevices(cfg, Urls(kCameras), Request(CKXSize(2560, 1440), 20, 3, "50"), hooks);
    EXPECT_TRUE(closed.abandoned);
    // Only the first camera's open was made. It did run, but the false answer ends the save before
    // its result leads to anything.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(prompts, 0);
    // A camera whose call was abandoned counts neither as done nor as failed, so nothing is
    // reported.
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(*Read(kCameras[0]).GetCurReType(1), CKXSize(1280, 720));  // as written above
}

TEST_F(CodecSessionTest, ConnectionsAreClosedWhenReplacedOrDone) {
    codec::DeviceConnection c;
    ASSERT_EQ(c.Open(Url(kCameras[0])), KXCORE_OK);
    // Kept so that the old handle can still be tried after the second Open has replaced it.
    const KXHANDLE first = c.Handle();
    ASSERT_EQ(c.Open(Url(kCameras[0])), KXCORE_OK);
    CKXDeviceInfo info;
    EXPECT_EQ(KXDeviceIoControl(first, 1, nullptr, &info, 5000), KXCORE_ERR_PARAM);
    const KXHANDLE second = c.Handle();
    // The same request as above succeeds on the live handle, so the error above comes from the
    // closed handle and not from the request.
    EXPECT_EQ(KXDeviceIoControl(second, 1, nullptr, &info, 5000), KXCORE_OK);
    c.Close();
    EXPECT_EQ(KXDeviceIoControl(second, 1, nullptr, &info, 5000), KXCORE_ERR_PARAM);
    EXPECT_EQ(c.Open(CKXUrl("trox://admin:x@127.0.0.1:1/")) != KXCORE_OK, true);
    // A failed Open leaves no handle behind, neither the earlier one nor a half-open one.
    EXPECT_EQ(c.Handle(), 0);
}

TEST_F(CodecSessionTest, EditingFollowsTheDevicesAnswer) {
    codec::DeviceConnection c;
    ASSERT_EQ(c.Open(Url(kCameras[0])), KXCORE_OK);
    EXPECT_EQ(codec::CanEditCodec(c.Handle(), 0), 1);
    // Changed while the connection stays open: the second answer must come from the device again,
    // not from a value kept since the first call.
    sim().UpdateDevice(kCameras[0], [](devicesim::Device& d) { d.control.editAnswer = 0; });
    EXPECT_EQ(codec::CanEditCodec(c.Handle(), 0), 0);
    // Asserted because the next line indexes the first channel.
    ASSERT_EQ(codec::ReadChannels(c.Handle()).size(), 1u);
    EXPECT_FALSE(codec::ReadChannels(c.Handle())[0].ipChannel);
}

}  // namespace
