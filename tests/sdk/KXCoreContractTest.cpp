// KXCore's device connections and control codes against the in-process
// simulator's default fleet.

#include "BuildSettings.h"
#include "KXCore.h"
#include "SimulatorFixture.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using devicesim::Device;

const std::string kPassword = buildsettings::kDefaultDevicePassword;
const std::string kKeyedCamera = "02:1F:57:00:00:0A";    // has a password key
const std::string kRuleCamera = "02:1F:57:00:00:0B";     // password rule, third and alarm streams
const std::string kH265Camera = "02:1F:57:00:00:0F";     // H.265 only
const std::string kTableRecorder = "02:1F:57:00:00:22";  // 32 channels, four in use

// Handles opened through Open or OpenOk are recorded in handles_ and closed in TearDown, so a test
// can leave early on a failed ASSERT and its connections are still closed. SetUp starts the fleet,
// so a test can open devices from its first line.
class KXCoreTest : public SimulatorFixture {
protected:
    void SetUp() override { StartDefaultFleet(); }

    void TearDown() override {
        // Handles go before the base class tears down. A handle the test already closed may still
        // be in the list; a second close returns KXCORE_OK, as the close test below checks.
        for (KXHANDLE h : handles_) KXDeviceClose(h);
        SimulatorFixture::TearDown();
    }

    // Builds the address for the user admin. "@" also separates the credentials from the host, so
    // each one inside the password is doubled: "a@b@@c1X" becomes "a@@b@@@@c1X". Callers pass the
    // plain password.
    std::string Address(const std::string& mac, const std::string& password) {
        const Device d = DeviceOf(mac);
        std::string doubled;
        for (char c : password) doubled += c == '@' ? std::string("@@") : std::string(1, c);
        return "trox://admin:" + doubled + "@" + d.ip + ":" + std::to_string(d.tcpPort) +
               "/mode=real&idc=1&ids=1";
    }

    // Passes one key for both key arguments of KXDeviceOpen; null means no key is given. The
    // result goes back unchecked so that tests can expect failures.
    int Open(const std::string& mac, KXHANDLE& handle, const std::string& password = kPassword,
             const char* key = nullptr) {
        CKXUrl url(Address(mac, password).c_str());
        int result = KXDeviceOpen(&handle, url, key, key);
        // This looks at the caller's variable after the call, so it relies on a failed open
        // setting the handle to 0. Otherwise a handle from an earlier open would be recorded a
        // second time.
        if (handle) handles_.push_back(handle);
        return result;
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // open the test goes on with whatever handle came back, and its later calls fail too.
    KXHANDLE OpenOk(const std::string& mac) {
        KXHANDLE handle = 0;
        EXPECT_EQ(Open(mac, handle), KXCORE_OK);
        EXPECT_NE(handle, 0);
        return handle;
    }

    std::vector<KXHANDLE> handles_;
};

TEST_F(KXCoreTest, OpenLogsInWithTheAddressCredentialsAndKey) {
    KXHANDLE handle = 0;
    // The camera has no key, so the password alone decides here. The next two calls use the right
    // password and vary the key instead.
    EXPECT_EQ(Open(kRuleCamera, handle, "wrong"), KXCORE_ERR_LOGIN);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Open(kKeyedCamera, handle, kPassword, "not-the-key"), KXCORE_ERR_LOGIN);
    EXPECT_EQ(Open(kKeyedCamera, handle, kPassword, DeviceOf(kKeyedCamera).passwordKey.c_str()),
              KXCORE_OK);
    EXPECT_NE(handle, 0);

    // A password with "@" travels doubled in the address.
    sim().UpdateDevice(kRuleCamera, [](Device& d) { d.users.front().password = "a@b@@c1X"; });
    // Open doubles the "@" signs itself, so the plain password is given here, just as the device
    // stores it.
    EXPECT_EQ(Open(kRuleCamera, handle, "a@b@@c1X"), KXCORE_OK);

    // Port 1 on loopback has no simulated device behind it, so the failure comes from connecting
    // and must be told apart from a refused login.
    CKXUrl unreachable("trox://admin:x@127.0.0.1:1/");
    EXPECT_EQ(KXDeviceOpen(&handle, unreachable, nullptr, nullptr), KXCORE_ERR_CONNECT);
    // Before the failed call the variable held the handle of the successful open above, so 0 here
    // shows that a failed open overwrites the caller's value.
    EXPECT_EQ(handle, 0);
    // The address is unreachable as well, but the missing handle pointer is what gets reported.
    EXPECT_EQ(KXDeviceOpen(nullptr, unreachable, nullptr, nullptr), KXCORE_ERR_PARAM);
}

TEST_F(KXCoreTest, CloseOfZeroOrAnUnknownHandleIsHarmlessAndAClosedHandleIsDead) {
    EXPECT_EQ(KXDeviceClose(0), KXCORE_OK);
    EXPECT_EQ(KXDeviceClose(987654), KXCORE_OK);
    KXHANDLE handle = OpenOk(kRuleCamera);
    EXPECT_EQ(KXDeviceClose(handle), KXCORE_OK);
    EXPECT_EQ(KXDeviceClose(handle), KXCORE_OK);
    CKXDeviceInfo info;
    // A closed handle counts as a bad argument, not as a lost connection: the result is
    // KXCORE_ERR_PARAM rather than KXCORE_ERR_CONNECT.
    EXPECT_EQ(KXDeviceIoControl(handle, 1, nullptr, &info, 5000), KXCORE_ERR_PARAM);
}

TEST_F(KXCoreTest, DeviceInfoCountsLocalAndIpChannels) {
    CKXDeviceInfo camera, recorder;
    // Code 1 fills the object given as output and takes no input. The last argument is the
    // time-out in milliseconds.
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 1, nullptr, &camera, 5000), KXCORE_OK);
    EXPECT_EQ(camera.GetLocalChannelCount(), 1);
    EXPECT_EQ(camera.GetIPChannelCount(), 0);
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kTableRecorder), 1, nullptr, &recorder, 5000), KXCORE_OK);
    // The count is the length of the recorder's channel table, 32, not the four channels in use.
    EXPECT_EQ(recorder.GetIPChannelCount(), 32);
    EXPECT_TRUE(recorder.IsDigitChannel(0));
    EXPECT_STREQ(recorder.GetModel(), "FW-NVR-32");
    // A code the library does not know, or the wrong direction, is refused at once.
    EXPECT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 2, nullptr, &camera, 5000), KXCORE_ERR_PARAM);
    EXPECT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 1, &camera, nullptr, 5000), KXCORE_ERR_PARAM);
}

TEST_F(KXCoreTest, PasswordRuleIsOfferedOnlyByDevicesThatHaveOne) {
    struct Case {
        std::string mac;
        bool offered;
    };
    // Both codes must succeed on both cameras. A device without a rule says so in the content of
    // its answer, through a clear ability bit and an invalid rule, not through an error code.
    for (const Case& c : {Case{kRuleCamera, true}, Case{kKeyedCamera, false}}) {
        SCOPED_TRACE(c.mac);
        KXHANDLE h = OpenOk(c.mac);
        CKXAbilityFunctionOption ability;
        CKXPasswordRule rule;
        ASSERT_EQ(KXDeviceIoControl(h, 49, nullptr, &ability, 5000), KXCORE_OK);
        ASSERT_EQ(KXDeviceIoControl(h, 180, nullptr, &rule, 5000), KXCORE_OK);
        EXPECT_EQ(ability.IsSupportFunctionOpt(110) != 0, c.offered);
        EXPECT_EQ(rule.IsValid(), c.offered);
        if (c.offered) {
            // The expected numbers come from the simulator's own device record, so a change to the
            // fleet's rule does not break the test.
            EXPECT_EQ(rule.GetMinLength(), DeviceOf(c.mac).passwordRule.minLength);
            EXPECT_EQ(rule.GetClassCount(), DeviceOf(c.mac).passwordRule.classes);
        }
    }
}

TEST_F(KXCoreTest, EncoderSettingsShowWhatEachCameraOffers) {
    CKXCodeCfg cfg;
    // The configuration is passed as output, yet its channel number is read as part of the
    // request. It has to be set before the call.
    cfg.SetChannelNo(0);
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 103, nullptr, &cfg, 5000), KXCORE_OK);
    CKXChnCodeCfg* c = cfg.GetChnCodeCfg(0);
    ASSERT_NE(c, nullptr);
    for (int s : {2, 3, 4}) EXPECT_TRUE(c->GetIsSupportOtherStream(s)) << s;
    EXPECT_TRUE(c->GetIsSupportCompressionFormat(1, 7));
    EXPECT_TRUE(c->GetIsStreamSupportH264Plus(1));

    CKXCodeCfg h265;
    // No channel is chosen here, so the request goes out with the object's initial channel number,
    // and channel 0 is then read from the answer.
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kH265Camera), 103, nullptr, &h265, 5000), KXCORE_OK);
    CKXChnCodeCfg* only = h265.GetChnCodeCfg(0);
    ASSERT_NE(only, nullptr);
    // The same query for format 7 is true on the rule camera above. Together with the refusal for
    // 8 being absent here, it shows that the answer follows the device and is not fixed in the
    // library.
    EXPECT_FALSE(only->GetIsSupportCompressionFormat(1, 7));
    EXPECT_TRUE(only->GetIsSupportCompressionFormat(1, 8));
    EXPECT_EQ(only->GetCurCompression(1), 8);
    EXPECT_FALSE(only->GetIsSupportComplexityType(24));
    EXPECT_FALSE(only->GetIsSupportOtherStream(3));

    cfg.SetChannelNo(3);
    // The rule camera has one local channel, number 0, so channel 3 does not exist. The request is
    // well formed, which is why the result is a refusal and not KXCORE_ERR_PARAM.
    EXPECT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 103, nullptr, &cfg, 5000), KXCORE_ERR_REFUSED);

    CKXFishEyeChnShow edit;
    edit.SetChannel(0);
    edit.SetMode(32);
    KXHANDLE h = OpenOk(kRuleCamera);
    // One object serves as request and reply: the channel and mode go out, and the result is
    // filled in on the way back.
    ASSERT_EQ(KXDeviceIoControl(h, 185, &edit, &edit, 5000), KXCORE_OK);
    EXPECT_NE(edit.GetResult(), 0);
    edit.SetChannel(5);
    EXPECT_EQ(KXDeviceIoControl(h, 185, &edit, &edit, 5000), KXCORE_ERR_REFUSED);
}

// Reads channel 0 of the camera, lets change edit it, writes it, and returns
// the write's result.
int WriteCodec(KXHANDLE h, const std::function<void(CKXChnCodeCfg&)>& change) {
    CKXCodeCfg cfg;
    cfg.SetChannelNo(0);
    // Ends with -100 before anything is written, so a failed read is not taken for a successful
    // write.
    if (KXDeviceIoControl(h, 103, nullptr, &cfg, 5000) != KXCORE_OK) return -100;
    // The edit is made inside cfg, through the pointer, and the whole configuration is then
    // written. Fields that change leaves alone go back with the values just read, which lets a
    // test vary one field at a time.
    change(*cfg.GetChnCodeCfg(0));
    return KXDeviceIoControl(h, 104, &cfg, nullptr, 5000);
}

CKXChnCodeCfg ReadCodec(KXHANDLE h) {
    CKXCodeCfg cfg;
    cfg.SetChannelNo(0);
    EXPECT_EQ(KXDeviceIoControl(h, 103, nullptr, &cfg, 5000), KXCORE_OK);
    // Returns a copy, because cfg ends with this function. When channel 0 is missing a default
    // object is returned, so the caller's comparisons fail instead of a null pointer being
    // followed.
    return cfg.GetChnCodeCfg(0) ? *cfg.GetChnCodeCfg(0) : CKXChnCodeCfg();
}

TEST_F(KXCoreTest, WritesWithinTheStreamsRangesAreKept) {
    KXHANDLE h = OpenOk(kRuleCamera);
    ASSERT_EQ(WriteCodec(h,
                         [](CKXChnCodeCfg& c) {
                             c.SetStreamCurFPS(1, 20);
                             c.SetStreamGOP(1, 40);
                             c.SetStreamQuality(1, QUALITY_BEST);
                             c.SetCurCompression(1, KX_CAPTURE_COMP_H265);
                             c.SetCurReType(2, CKXSize(640, 360));
                             c.SetIsStreamH246PlusEnable(1, true);
                         }),
              KXCORE_OK);
    // The values are read into a fresh object with a new request, so the checks do not look at the
    // copy that was edited for the write.
    CKXChnCodeCfg c = ReadCodec(h);
    EXPECT_EQ(c.GetStreamCurFPS(1), 20);
    EXPECT_EQ(c.GetStreamGOP(1), 40);
    EXPECT_EQ(c.GetStreamQuality(1), QUALITY_BEST);
    EXPECT_EQ(c.GetCurCompression(1), KX_CAPTURE_COMP_H265);
    EXPECT_EQ(*c.GetCurReType(2), CKXSize(640, 360));
    EXPECT_TRUE(c.GetIsStreamH246PlusEnable(1));
}

TEST_F(KXCoreTest, WritesOutsideAStreamsRangeAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::string mac;
        std::function<void(CKXChnCodeCfg&)> change;
    };
    // Each case edits one field of a configuration just read from the same device. The refusal can
    // therefore be put down to that field. Sizes, GOP, frame rate, format and quality are each
    // tried past what the stream offers.
    const std::vector<Case> cases = {
        {"a sub-stream size it does not offer", kRuleCamera,
         [](CKXChnCodeCfg& c) { c.SetCurReType(2, CKXSize(1920, 1080)); }},
        {"a main size it does not offer", kRuleCamera,
         [](CKXChnCodeCfg& c) { c.SetCurReType(1, CKXSize(800, 600)); }},
        {"a GOP above its range", kRuleCamera, [](CKXChnCodeCfg& c) { c.SetStreamGOP(1, 500); }},
        {"a GOP below its range", kRuleCamera, [](CKXChnCodeCfg& c) { c.SetStreamGOP(1, 5); }},
        {"a frame rate above the maximum", kRuleCamera,
         [](CKXChnCodeCfg& c) { c.SetStreamCurFPS(2, 26); }},
        {"H.264 on an H.265-only camera", kH265Camera,
         [](CKXChnCodeCfg& c) { c.SetCurCompression(1, KX_CAPTURE_COMP_H264); }},
        {"a quality beyond the best", kRuleCamera,
         [](CKXChnCodeCfg& c) { c.SetStreamQuality(1, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXHANDLE h = OpenOk(c.mac);
        // Three values are taken before the write and compared afterwards. They are kept as bytes,
        // so the device's own settings must be 255 or less for the comparison to hold.
        const std::vector<uint8_t> before = [&] {
            CKXChnCodeCfg read = ReadCodec(h);
            return std::vector<uint8_t>{static_cast<uint8_t>(read.GetStreamGOP(1)),
                                        static_cast<uint8_t>(read.GetStreamCurFPS(2)),
                                        static_cast<uint8_t>(read.GetCurCompression(1))};
        }();
        EXPECT_EQ(WriteCodec(h, c.change), KXCORE_ERR_REFUSED);
        // Had the GOP of 500 or the frame rate of 26 been taken in spite of the error, the values
        // read now would differ from those in before.
        CKXChnCodeCfg after = ReadCodec(h);
        EXPECT_EQ(after.GetStreamGOP(1), before[0]);
        EXPECT_EQ(after.GetStreamCurFPS(2), before[1]);
        EXPECT_EQ(after.GetCurCompression(1), before[2]);
    }
}

TEST_F(KXCoreTest, AnotherResolutionGroupRestartsTheDeviceWhichComesBackWithIt) {
    KXHANDLE h = OpenOk(kRuleCamera);
    const CKXSize big(2560, 1440);
    // The sizes of all four streams are changed in one write, since they belong to one group.
    // Other tests change a size within the present group, which causes no restart.
    ASSERT_EQ(WriteCodec(h,
                         [&](CKXChnCodeCfg& c) {
                             c.SetCurReType(1, big);
                             c.SetCurReType(2, CKXSize(704, 576));
                             c.SetCurReType(3, CKXSize(1280, 720));
                             c.SetCurReType(4, big);
                         }),
              KXCORE_OK);
    // The device answered, then restarted by itself: the connection is gone.
    CKXDeviceInfo info;
    // Any failure will do, because the moment at which the connection drops decides which error
    // the call returns. The short time-out keeps this step brief.
    EXPECT_NE(KXDeviceIoControl(h, 1, nullptr, &info, 1000), KXCORE_OK);
    ASSERT_TRUE(sim().WaitUntilBack(kRuleCamera, 5000));
    // The old handle's connection ended with the restart, so a new one is opened. The temporary
    // configuration lives until the comparison is finished, so the size can be read through its
    // pointer.
    EXPECT_EQ(*ReadCodec(OpenOk(kRuleCamera)).GetCurReType(1), big);
}

TEST_F(KXCoreTest, RecorderTableIsWrittenAndReadBackAndStatesFollowIt) {
    KXHANDLE h = OpenOk(kTableRecorder);
    CKXChannelSetting table;
    ASSERT_EQ(KXDeviceIoControl(h, 83, nullptr, &table, 5000), KXCORE_OK);
    ASSERT_EQ(table.GetChannelCount(), 32);
    bool rtsp = false;
    // Type and name must match in the same entry. This ties the number 3 to RTSP before it is used
    // in SetProtocol below.
    for (int i = 0; i < table.GetProtocolCount(); ++i)
        rtsp = rtsp || (table.GetProtocol(i)->GetType() == 3 &&
                        table.GetProtocol(i)->GetName() == CKXString("RTSP"));
    EXPECT_TRUE(rtsp);
    EXPECT_EQ(std::string(table.GetSingleChnSetting(0)->GetIP()), Ip(kKeyedCamera));

    // Asks for one channel per request. A failed request or a missing entry gives -1 in place of a
    // state.
    auto stateOf = [&](int channel) {
        CKXChannelsState states;
        states.SetChannel(channel);
        if (KXDeviceIoControl(h, 90, nullptr, &states, 5000) != KXCORE_OK) return -1;
        CKXChannelState* s = states.GetChnstate(channel);
        return s ? s->GetState() : -1;
    };
    EXPECT_EQ(stateOf(0), KX_CHN_STATE_CONNECTED);
    EXPECT_EQ(stateOf(1), KX_CHN_STATE_CONNECTED);  // a camera on another TCP port
    EXPECT_EQ(stateOf(2), KX_CHN_STATE_UNAUTHORIZED);
    EXPECT_EQ(stateOf(10), KX_CHN_STATE_NOT_CONFIGURED);

    // Channel 10 is free at this point, as its state above shows. The pointer leads into table, so
    // these edits are part of what is written.
    CKXSingleChnSetting* free = table.GetSingleChnSetting(10);
    free->SetIP(Ip(kRuleCamera).c_str());
    free->SetPort(34567);
    free->SetDeviceUserName("admin");
    free->SetDevicePassword(kPassword.c_str());
    free->SetProtocol(3);
    free->SetRTSPStream("rtsp://main", "rtsp://sub");
    // An empty address frees a channel. One write thus covers both directions: channel 10 gains a
    // camera and channel 0 loses its own.
    table.GetSingleChnSetting(0)->SetIP("");
    ASSERT_EQ(KXDeviceIoControl(h, 84, &table, nullptr, 5000), KXCORE_OK);

    CKXChannelSetting again;
    // The table is read back over a second connection, so the change must be held by the recorder
    // and not by the connection that wrote it.
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kTableRecorder), 83, nullptr, &again, 5000), KXCORE_OK);
    EXPECT_EQ(std::string(again.GetSingleChnSetting(10)->GetIP()), Ip(kRuleCamera));
    EXPECT_EQ(again.GetSingleChnSetting(10)->GetProtocol(), 3);
    EXPECT_STREQ(again.GetSingleChnSetting(10)->GetRTSPSubStream(), "rtsp://sub");
    EXPECT_STREQ(again.GetSingleChnSetting(0)->GetIP(), "");
    EXPECT_EQ(stateOf(10), KX_CHN_STATE_CONNECTED);
    EXPECT_EQ(stateOf(0), KX_CHN_STATE_NOT_CONFIGURED);

    // A table of another length, or an address that is none, is refused.
    again.GetSingleChnSetting(3)->SetIP("not-an-address");
    // One bad row is enough to have the whole table refused.
    EXPECT_EQ(KXDeviceIoControl(h, 84, &again, nullptr, 5000), KXCORE_ERR_REFUSED);
    // A camera has no table.
    EXPECT_EQ(KXDeviceIoControl(OpenOk(kRuleCamera), 83, nullptr, &table, 5000),
              KXCORE_ERR_REFUSED);
}

TEST_F(KXCoreTest, RecorderFindsTheFleetsCamerasOneOfThemTwice) {
    CKXSearchIPCInfo found;
    ASSERT_EQ(KXDeviceIoControl(OpenOk(kTableRecorder), 85, nullptr, &found, 5000), KXCORE_OK);
    // A multiset keeps the camera that is reported twice. Comparing as a set ignores the repeat,
    // and the size then shows that there is exactly one: cameras A, B, C found as A, B, B, C give
    // equal sets and 4 = 3 + 1 entries.
    std::multiset<std::string> addresses;
    for (int i = 0; i < found.GetCount(); ++i) {
        ASSERT_NE(found.GetIPCInfo(i), nullptr);
        addresses.insert(found.GetIPCInfo(i)->GetAddress().str());
    }
    std::set<std::string> cameras;
    for (const Device& d : sim().Devices())
        if (d.deviceClass == devicesim::DeviceClass::Camera) cameras.insert(d.ip);
    EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()), cameras);
    EXPECT_EQ(addresses.size(), cameras.size() + 1);
    // An index one past the end gives null, so a caller can detect the end of the list without
    // reading beyond it.
    EXPECT_EQ(found.GetIPCInfo(found.GetCount()), nullptr);
}

TEST_F(KXCoreTest, FaultModesRefuseOpenOrACode) {
    sim().UpdateDevice(kRuleCamera, [](Device& d) { d.control.faults.refuseOpen = true; });
    KXHANDLE handle = 0;
    EXPECT_EQ(Open(kRuleCamera, handle), KXCORE_ERR_REFUSED);
    EXPECT_EQ(handle, 0);

    // Another camera is used because the first one still refuses to be opened. Just code 103 is
    // refused here.
    sim().UpdateDevice(kH265Camera, [](Device& d) { d.control.faults.refuseCodes = {103}; });
    KXHANDLE h = OpenOk(kH265Camera);
    CKXCodeCfg cfg;
    EXPECT_EQ(KXDeviceIoControl(h, 103, nullptr, &cfg, 5000), KXCORE_ERR_REFUSED);
    EXPECT_EQ(cfg.GetValid(), 0);
    CKXDeviceInfo info;
    // A refused code does not end the connection: another code on the same handle still succeeds.
    EXPECT_EQ(KXDeviceIoControl(h, 1, nullptr, &info, 5000), KXCORE_OK);
}

TEST_F(KXCoreTest, ASilentDeviceFailsAfterTheCallersTimeOut) {
    // The connection is opened before the device is made slow, so the login is quick and the delay
    // falls on the request being timed.
    KXHANDLE h = OpenOk(kRuleCamera);
    // Far later than the time-out, so a loaded machine cannot blur the two.
    sim().UpdateDevice(kRuleCamera, [](Device& d) { d.control.faults.slowMs = 8000; });
    CKXDeviceInfo info;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KXDeviceIoControl(h, 1, nullptr, &info, 300), KXCORE_ERR_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    // The library's deadline starts a moment after this clock does.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    // The device would answer after 8000 ms, so a call that ends before 6000 cannot have waited
    // for that answer. The gap above the 300 ms asked for allows for a busy machine.
    EXPECT_LT(took, std::chrono::milliseconds(6000));
    // The late answer must not answer a later request: the connection is over.
    EXPECT_EQ(KXDeviceIoControl(h, 1, nullptr, &info, 300), KXCORE_ERR_CONNECT);
}

TEST_F(KXCoreTest, ThreadsShareConnectionsSafely) {
    KXHANDLE shared = OpenOk(kTableRecorder);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        // The index t is copied because the loop changes it. The rest is captured by reference,
        // which holds because the threads are joined before those locals go.
        threads.emplace_back([&, t] {
            KXHANDLE own = 0;
            CKXUrl url(Address(kRuleCamera, kPassword).c_str());
            // Calls KXDeviceOpen directly, since Open would add to handles_ from several threads
            // with no lock. Failures are counted in an atomic and checked once at the end.
            if (KXDeviceOpen(&own, url, nullptr, nullptr) != KXCORE_OK) ++failures;
            for (int i = 0; i < 20; ++i) {
                CKXDeviceInfo info;
                CKXChannelsState states;
                states.SetChannel(t);
                // Six threads with 20 rounds each send 120 requests over the shared recorder
                // connection, while each thread also keeps its own camera connection busy.
                if (KXDeviceIoControl(shared, 90, nullptr, &states, 5000) != KXCORE_OK ||
                    KXDeviceIoControl(own, 1, nullptr, &info, 5000) != KXCORE_OK) {
                    ++failures;
                }
            }
            KXDeviceClose(own);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(KXCoreTest, NoLogLineCarriesAPasswordOrKey) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/kxcore-log-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv("FW_KXLOG_FILE", path, 1);
    KXHANDLE handle = 0;
    const std::string secret = "S3cret@pw";
    // The result is ignored on purpose: this open is there to fail with a secret password and key
    // in hand, because an error path is where they could reach a log.
    Open(kKeyedCamera, handle, secret, "K3y-not-given");
    KXHANDLE h = OpenOk(kTableRecorder);
    CKXChannelSetting table;
    ASSERT_EQ(KXDeviceIoControl(h, 83, nullptr, &table, 5000), KXCORE_OK);
    table.GetSingleChnSetting(5)->SetIP(Ip(kRuleCamera).c_str());
    // A password can also travel inside a table, so the write path is covered as well as the
    // login.
    table.GetSingleChnSetting(5)->SetDevicePassword(secret.c_str());
    table.GetSingleChnSetting(5)->SetProtocol(1);
    EXPECT_EQ(KXDeviceIoControl(h, 84, &table, nullptr, 5000), KXCORE_OK);
    ::unsetenv("FW_KXLOG_FILE");

    // The file is read and removed before the checks, so a failed check leaves nothing behind in
    // /tmp.
    std::ifstream file(path);
    std::stringstream library;
    library << file.rdbuf();
    std::remove(path);
    std::string all = library.str();
    // Lines the fixture collected are searched together with the library's own log file.
    for (const std::string& line : LogLines()) all += line + "\n";
    // Without this check an empty log would pass the search below and prove nothing.
    EXPECT_NE(library.str().find("KXDeviceOpen"), std::string::npos);  // the failure was logged
    for (const std::string& word : {secret, kPassword, std::string("K3y-not-given"),
                                    DeviceOf(kKeyedCamera).passwordKey})
        EXPECT_EQ(all.find(word), std::string::npos) << word;
}

}  // namespace
