// KXConfig objects on the wire, without a device: what a reply fills, what a
// write sends, the byte offsets the program reads, and the answers refused.

#include "CoreProtocol.h"
#include "CoreService.h"
#include "KXConfig.h"
#include "KXConfigCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment for T. The
// offset plus the size of T must stay inside the object. Tests use it to pin the layout: moving a
// field in one of these classes breaks them even when its getter still works.
template <typename T>
T At(const void* object, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(object) + offset, sizeof v);
    return v;
}

// Lets the device simulator make the encoder settings of a one-channel device. The channel count
// and options must be set before CompleteCoreState, which has to leave at least one codec for
// front() to be valid.
wire::ChannelCodec CodecOf(const devicesim::CodecOptions& options) {
    devicesim::Device d;
    d.channels = 1;
    d.control.codecOptions = options;
    devicesim::CompleteCoreState(d);
    return d.control.codecs.front();
}

// Only the first channel is filled in; the second keeps its defaults, so that an empty entry is
// tested too. The protocol numbers, 1 and 3, differ from their positions, 0 and 1, which shows up
// a lookup that mixes the two.
wire::ChannelTable TableOfTwo() {
    wire::ChannelTable t;
    t.channels.resize(2);
    t.channels[0].ip = "127.0.0.10";
    t.channels[0].port = 34567;
    t.channels[0].user = "admin";
    t.channels[0].password = "pw@1";
    t.protocols = {{1, "Private"}, {3, "RTSP"}};
    return t;
}

TEST(KXConfigTest, RepliesFillTheFieldsTheProgramReadsAtTheirOffsets) {
    wire::DeviceInfo info;
    info.localChannels = 4;
    info.ipChannels = 12;
    CKXDeviceInfo device;
    ASSERT_TRUE(kxconfig::DecodeReply(1, wire::Encode(info), &device));
    EXPECT_EQ(At<uint16_t>(&device, 10), 12);
    // 4 local and 12 IP channels make 16. Channels count from 0 with the local ones first, so 3 is
    // the last local channel and 4 the first digital one.
    EXPECT_EQ(device.GetChannelCount(), 16);
    EXPECT_FALSE(device.IsDigitChannel(3));
    EXPECT_TRUE(device.IsDigitChannel(4));

    CKXPasswordRule rule;
    ASSERT_TRUE(kxconfig::DecodeReply(180, wire::Encode(wire::PasswordRuleInfo{1, 10, 3, 32}), &rule));
    EXPECT_EQ(At<uint8_t>(&rule, 4) & 1, 1);
    EXPECT_EQ(At<uint8_t>(&rule, 6), 10);
    EXPECT_EQ(At<uint8_t>(&rule, 7), 3);

    CKXChannelSetting table;
    ASSERT_TRUE(kxconfig::DecodeReply(83, wire::Encode(TableOfTwo()), &table));
    EXPECT_EQ(At<int32_t>(&table, 32), 2);
    // Protocols are found by position: position 1 is the entry numbered 3, "RTSP". Position 2 is
    // past the end and gives null.
    ASSERT_NE(table.GetProtocol(1), nullptr);
    EXPECT_EQ(At<int32_t>(table.GetProtocol(1), 4), 3);
    EXPECT_EQ(table.GetProtocol(1)->GetName(), CKXString("RTSP"));
    EXPECT_EQ(table.GetProtocol(2), nullptr);
    ASSERT_NE(table.GetSingleChnSetting(0), nullptr);
    EXPECT_STREQ(table.GetSingleChnSetting(0)->GetDevicePassword(), "pw@1");
    EXPECT_STREQ(table.GetSingleChnSetting(1)->GetIP(), "");
    EXPECT_EQ(table.GetSingleChnSetting(2), nullptr);

    // Protocol, interface and fish-eye value all differ, so two fields swapped in decoding can't
    // pass.
    wire::FoundCamera camera;
    camera.hostName = "cam";
    camera.address = "127.0.0.10";
    camera.port = 34567;
    camera.protocol = 2;
    camera.netInterface = 5;
    camera.fishEye = 3;
    CKXSearchIPCInfo found;
    ASSERT_TRUE(kxconfig::DecodeReply(85, wire::Encode(std::vector<wire::FoundCamera>{camera, camera}),
                                      &found));
    EXPECT_EQ(At<int32_t>(&found, 28), 2);
    const CKXIPCInfo* first = found.GetIPCInfo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(At<uint16_t>(first, 64), 34567);
    EXPECT_EQ(At<uint16_t>(first, 66), 2);
    EXPECT_EQ(At<uint8_t>(first, 68), 5);
    EXPECT_EQ(At<uint8_t>(first, 69), 3);
    EXPECT_EQ(first->GetAddress(), CKXString("127.0.0.10"));

    CKXChannelsState states;
    // The caller sets the channel number before the request; it is not taken from the reply.
    states.SetChannel(7);
    EXPECT_EQ(At<int32_t>(&states, 4), 7);
    ASSERT_TRUE(kxconfig::DecodeReply(
        90, wire::Encode(std::vector<wire::ChannelStateEntry>{{0, 5}, {1, 4}}), &states));
    ASSERT_NE(states.GetChnstate(1), nullptr);
    EXPECT_EQ(At<uint8_t>(states.GetChnstate(1), 6), 4);
    EXPECT_EQ(states.GetChnstate(2), nullptr);
}

TEST(KXConfigTest, AFreshObjectOffersNothing) {
    CKXAbilityFunctionOption ability;
    EXPECT_EQ(ability.IsSupportFunctionOpt(KXFUNCTION_OPT_PASSWORD_RULE), 0);
    CKXPasswordRule rule;
    EXPECT_FALSE(rule.IsValid());
    CKXCodeCfg codec;
    EXPECT_EQ(codec.GetValid(), 0);
    EXPECT_EQ(codec.GetChnCodeCfg(0), nullptr);

    wire::Ability offered;
    // Option n is bit n % 8 of byte n / 8, so 110 is bit 6 of byte 13. Option 111 is the next bit
    // of the same byte, and asking for it shows that the whole byte isn't taken for the answer.
    offered.options[110 / 8] = 1u << (110 % 8);
    ASSERT_TRUE(kxconfig::DecodeReply(49, wire::Encode(offered), &ability));
    EXPECT_NE(ability.IsSupportFunctionOpt(110), 0);
    EXPECT_EQ(ability.IsSupportFunctionOpt(111), 0);
}

TEST(KXConfigTest, EncoderSettingsAnswerEveryStreamAndGoBackUnchanged) {
    devicesim::CodecOptions options;
    options.thirdStream = true;
    options.alarmStream = true;
    const wire::ChannelCodec sent = CodecOf(options);
    CKXCodeCfg cfg;
    cfg.SetChannelNo(0);
    ASSERT_TRUE(kxconfig::DecodeReply(103, wire::Encode(sent), &cfg));
    ASSERT_EQ(cfg.GetValid(), 1);
    CKXChnCodeCfg* c = cfg.GetChnCodeCfg(0);
    ASSERT_NE(c, nullptr);

    // Stream 1 is the main stream. The others can be expected here because the options above
    // turned on the third and the alarm stream.
    for (int s : {2, 3, 4}) EXPECT_TRUE(c->GetIsSupportOtherStream(s)) << s;
    EXPECT_TRUE(c->GetIsSupportCompressionFormat(1, KX_CAPTURE_COMP_H264_HIGH));
    EXPECT_TRUE(c->GetIsSupportComplexityType(KX_CAPTURE_COMP_H264_BASELINE));
    ASSERT_NE(c->GetCurReType(1), nullptr);
    const CKXSize main = *c->GetCurReType(1);
    EXPECT_EQ(main, CKXSize(1920, 1080));
    ASSERT_NE(c->GetMainstreamSupportResolutionTypeByRetype(main), nullptr);
    // The sizes offered to stream 2 depend on the main stream's size: beside 1920x1080 it may have
    // 704x576 but not 1920x1080.
    const CKXOtherStreamResolutionType* sub =
        c->GetOtherstreamSupportResolutionTypeByMainReType(2, main);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->FindStreamSupportReType(CKXSize(704, 576)), nullptr);
    EXPECT_EQ(sub->FindStreamSupportReType(CKXSize(1920, 1080)), nullptr);
    ASSERT_NE(c->GetStreamAbility(1), nullptr);
    EXPECT_LT(c->GetStreamAbility(1)->GetMinGOP(), c->GetStreamAbility(1)->GetMaxGOP());
    int max = 0;
    // The maximum comes back both as the result and through the one output pointer given; the
    // outputs not wanted may be null.
    EXPECT_EQ(c->GetMaxFPS(1, 25, 25, 15, &main, nullptr, nullptr, &max, nullptr, nullptr), 30);
    EXPECT_EQ(max, 30);
    // Bit rates scale with the frame rate from the table's values at the maximum.
    const int atMax = c->GetStreamBitRateValue(1, main, QUALITY_BEST, 30);
    EXPECT_EQ(atMax, 4096);
    // 4096 at 30 frames becomes 4096 * 15 / 30 = 2048 at 15. A size that the table doesn't list
    // gives 0.
    EXPECT_EQ(c->GetStreamBitRateValue(1, main, QUALITY_BEST, 15), 2048);
    EXPECT_EQ(c->GetStreamBitRateValue(1, CKXSize(1, 1), QUALITY_BEST, 15), 0);
    EXPECT_EQ(CKXCommon::GetEncodeResolution(1920, 1080),
              CKXCommon::GetEncodeResolution(1920, 1080));
    // Both sizes add up to 3001, so a code made by merely adding width and height would fail here.
    EXPECT_NE(CKXCommon::GetEncodeResolution(1921, 1080),
              CKXCommon::GetEncodeResolution(1920, 1081));

    std::vector<uint8_t> written;
    ASSERT_TRUE(kxconfig::EncodeRequest(104, &cfg, nullptr, written));
    // Nothing was changed since the reply, so the write must repeat it byte for byte. This also
    // catches a field that is lost on the way and has no getter to show it.
    EXPECT_EQ(written, wire::Encode(sent));

    // A stream the channel lacks answers nothing and takes nothing.
    const wire::ChannelCodec mainOnly = CodecOf({true, true, false, false, false, false});
    CKXCodeCfg plain;
    ASSERT_TRUE(kxconfig::DecodeReply(103, wire::Encode(mainOnly), &plain));
    CKXChnCodeCfg* p = plain.GetChnCodeCfg(0);
    ASSERT_NE(p, nullptr);
    p->SetStreamGOP(2, 99);
    EXPECT_EQ(p->GetStreamGOP(2), 0);
    EXPECT_EQ(p->GetCurReType(3), nullptr);
    EXPECT_FALSE(p->GetIsStreamSupportH264Plus(1));
}

TEST(KXConfigTest, ASetWritesTheChannelItIsNumberedFor) {
    CKXCodeCfg cfg;
    ASSERT_TRUE(kxconfig::DecodeReply(103, wire::Encode(CodecOf({})), &cfg));
    // Set after the reply was decoded, so the number in the request must come from the object and
    // not from the settings it received.
    cfg.SetChannelNo(5);
    std::vector<uint8_t> written;
    ASSERT_TRUE(kxconfig::EncodeRequest(104, &cfg, nullptr, written));
    wire::ChannelCodec decoded;
    ASSERT_TRUE(wire::Decode(written, decoded));
    EXPECT_EQ(decoded.channel, 5);

    CKXCodeCfg empty;
    // An object that no reply has filled has no settings to send, and is refused rather than
    // written out as defaults.
    EXPECT_FALSE(kxconfig::EncodeRequest(104, &empty, nullptr, written));
}

TEST(KXConfigTest, ATableWithATextLongerThanTheDeviceHoldsIsNotSent) {
    CKXChannelSetting table;
    ASSERT_TRUE(kxconfig::DecodeReply(83, wire::Encode(TableOfTwo()), &table));
    std::vector<uint8_t> written;
    // The untouched table encodes, so the refusal below can only come from the password.
    ASSERT_TRUE(kxconfig::EncodeRequest(84, &table, nullptr, written));
    // The setter takes all 64 characters without complaint; the length is checked when the request
    // is encoded, which refuses the whole table instead of cutting the text short.
    table.GetSingleChnSetting(1)->SetDevicePassword(std::string(64, 'p').c_str());
    EXPECT_FALSE(kxconfig::EncodeRequest(84, &table, nullptr, written));
}

// A reply that must be refused. The code decides which object it is decoded into, and name, a
// string literal, says in a failure message what is wrong with the payload.
struct Malformed {
    const char* name;
    int code;
    std::vector<uint8_t> payload;
};

std::vector<Malformed> MalformedReplies() {
    std::vector<Malformed> cases;
    const std::vector<std::pair<int, std::vector<uint8_t>>> valid = {
        {1, wire::Encode(wire::DeviceInfo{})},
        {49, wire::Encode(wire::Ability{})},
        {83, wire::Encode(TableOfTwo())},
        {90, wire::Encode(std::vector<wire::ChannelStateEntry>{{0, 5}})},
        {103, wire::Encode(CodecOf({}))},
        {180, wire::Encode(wire::PasswordRuleInfo{1, 8, 3, 32})},
        {185, wire::Encode(wire::FishEyeAnswer{1})},
    };
    // Each valid reply is made one byte shorter and one byte longer, so a decoder has to use up
    // its payload exactly. The shorter copy needs a payload that isn't empty.
    for (const auto& [code, payload] : valid) {
        std::vector<uint8_t> shorter(payload.begin(), payload.end() - 1);
        std::vector<uint8_t> longer = payload;
        longer.push_back(0);
        cases.push_back({"truncated", code, shorter});
        cases.push_back({"trailing byte", code, longer});
    }
    wire::FoundCamera longName;
    longName.hostName = std::string(48, 'h');  // no room for its terminator
    cases.push_back({"host name too long", 85, wire::Encode(std::vector<wire::FoundCamera>{longName})});
    cases.push_back({"too many cameras", 85,
                     wire::Encode(std::vector<wire::FoundCamera>(wire::kMaxFoundCameras + 1))});
    wire::DeviceInfo info;
    info.model = std::string(64, 'm');
    cases.push_back({"model too long", 1, wire::Encode(info)});
    wire::ChannelCodec codec = CodecOf({});
    codec.streams.push_back(codec.streams.front());
    cases.push_back({"a stream twice", 103, wire::Encode(codec)});
    // Built afresh so that the doubled stream is gone and the number of sizes is the only thing
    // wrong with this reply.
    codec = CodecOf({});
    // One more than the limit, the smallest count that has to be refused.
    codec.mainSizes.resize(wire::kMaxResolutions + 1);
    cases.push_back({"too many sizes", 103, wire::Encode(codec)});
    return cases;
}

TEST(KXConfigTest, MalformedOrOversizedRepliesAreRefusedAndLeaveTheObject) {
    for (const Malformed& m : MalformedReplies()) {
        SCOPED_TRACE(std::string(m.name) + " of code " + std::to_string(m.code));
        // Fresh objects: a refused answer leaves them as constructed.
        CKXDeviceInfo info;
        CKXAbilityFunctionOption ability;
        CKXChannelSetting table;
        CKXSearchIPCInfo found;
        CKXChannelsState states;
        CKXCodeCfg codec;
        CKXPasswordRule rule;
        CKXFishEyeChnShow fish;
        // Objects and codes are paired by position. DecodeReply gets a bare void pointer and can't
        // tell a wrong type, so a new code needs its entry at the same place in both arrays and a
        // higher bound in the loop below.
        void* objects[] = {&info, &ability, &table, &found, &states, &codec, &rule, &fish};
        const int codes[] = {1, 49, 83, 85, 90, 103, 180, 185};
        void* out = nullptr;
        for (size_t i = 0; i < 8; ++i)
            if (codes[i] == m.code) out = objects[i];
        ASSERT_NE(out, nullptr);
        EXPECT_FALSE(kxconfig::DecodeReply(m.code, m.payload, out));
        EXPECT_FALSE(table.IsValid());
        EXPECT_EQ(codec.GetValid(), 0);
        // A list with one camera too many must be refused as a whole; a count above 0 would mean
        // that part of it had been stored before the refusal.
        EXPECT_EQ(found.GetCount(), 0);
    }
}

}  // namespace
