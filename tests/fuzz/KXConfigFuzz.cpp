// KXConfig objects filled from a device's reply to a get, as KXCore hands
// them to the program: any payload for every get code, the object then read
// through the getters the program uses, and the objects the program writes
// back (channel table, encoder settings) encoded again.
//
// Input: one byte picks the control code, then the reply's payload.
#include <cstring>

#include "CoreProtocol.h"
#include "FuzzSupport.h"
#include "KXChannelObjects.h"
#include "KXCodeCfg.h"
#include "KXConfigCodec.h"
#include "KXDeviceObjects.h"

namespace {

// A text getter must give a C string: reading it to its end is the check.
void Text(const char* text) {
    // A null pointer passes as "no text"; what is tested is a non-null pointer whose text has no
    // terminator.
    if (!text) return;
    // The volatile store keeps the compiler from dropping strlen as unused, and with it the read
    // up to the terminator that this function exists for.
    volatile size_t length = std::strlen(text);
    (void)length;
}

void Walk(CKXChannelSetting& setting) {
    // The loop asks for one index below and one above the valid range: with 4 channels it runs
    // from -1 to 4, so -1 and 4 must be survived. A null result is skipped.
    for (int i = -1; i <= setting.GetChannelCount(); ++i) {
        CKXSingleChnSetting* channel = setting.GetSingleChnSetting(i);
        if (!channel) continue;
        Text(channel->GetIP());
        Text(channel->GetDeviceUserName());
        Text(channel->GetDevicePassword());
        Text(channel->GetRTSPMainStream());
        Text(channel->GetRTSPSubStream());
    }
    for (int i = -1; i <= setting.GetProtocolCount(); ++i)
        if (CKXTypeNameMap* protocol = setting.GetProtocol(i)) protocol->GetName();
    std::vector<uint8_t> payload;
    // The encoder may refuse the table, and that is no failure. Once it accepts, its bytes must
    // decode again; the decoded values are not compared with the object.
    if (kxconfig::EncodeRequest(wire::kCodeSetChannelTable, &setting, nullptr, payload)) {
        wire::ChannelTable table;
        FW_FUZZ_CHECK(wire::Decode(payload, table));
    }
}

void Walk(CKXCodeCfg& cfg, int channel) {
    CKXChnCodeCfg* c = cfg.GetChnCodeCfg(channel);
    if (!c) return;
    // Stream numbers run from -1 to 4 whatever the reply held, so the getters must cope with
    // streams the device never described.
    for (int s = -1; s <= 4; ++s) {
        c->GetIsSupportOtherStream(s);
        c->GetCurCompression(s);
        c->GetStreamCurFPS(s);
        c->GetStreamBitrate(s);
        c->GetStreamGOP(s);
        c->GetStreamQuality(s);
        c->GetStreamAbility(s);
        // The size found for a stream is fed back, with the same stream's quality and frame rate,
        // into the lookups that take a size. They therefore meet values taken from the payload and
        // not just well-formed ones.
        if (const CKXSize* size = c->GetCurReType(s)) {
            c->GetStreamBitRateValue(s, *size, c->GetStreamQuality(s), c->GetStreamCurFPS(s));
            c->GetOtherstreamSupportResolutionTypeByMainReType(s, *size);
        }
    }
    for (int i = -1; i <= c->GetMainstreamSupportResolutionTypeCount(); ++i)
        if (const CKXResolutionInfo* info = c->GetMainstreamSupportResolutionType(i))
            for (int q = -1; q <= 6; ++q) info->GetBitrate(q);
    // EncodeRequest gets no channel argument, so the channel is set on the object first. Without
    // this, the encoded request would not follow the channel being walked.
    cfg.SetChannelNo(channel);
    std::vector<uint8_t> payload;
    if (kxconfig::EncodeRequest(wire::kCodeSetCodec, &cfg, nullptr, payload)) {
        wire::ChannelCodec codec;
        FW_FUZZ_CHECK(wire::Decode(payload, codec));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte, and data + 1 would lie beyond data + size, an invalid
    // range for the vector below.
    if (size == 0) return 0;
    const std::vector<uint8_t> payload(data + 1, data + size);
    // The remainder makes any byte a valid choice: 10 picks case 2, 15 falls to default. The seeds
    // made by MakeCorpus.cpp start with these same numbers, so renumbering a case means changing
    // them too.
    switch (data[0] % 8) {
        case 0: {
            CKXDeviceInfo info;
            if (kxconfig::DecodeReply(wire::kCodeDeviceInfo, payload, &info)) {
                Text(info.GetModel());
                Text(info.GetSerial());
                Text(info.GetVersion());
            }
            break;
        }
        case 1: {
            CKXAbilityFunctionOption ability;
            kxconfig::DecodeReply(wire::kCodeAbility, payload, &ability);
            break;
        }
        case 2: {
            CKXChannelSetting setting;
            if (kxconfig::DecodeReply(wire::kCodeGetChannelTable, payload, &setting)) Walk(setting);
            break;
        }
        case 3: {
            CKXSearchIPCInfo found;
            if (kxconfig::DecodeReply(wire::kCodeSearchCameras, payload, &found))
                for (int i = -1; i <= found.GetCount(); ++i)
                    if (CKXIPCInfo* camera = found.GetIPCInfo(i)) {
                        camera->GetAddress();
                        camera->GetHostName();
                        camera->GetMac();
                    }
            break;
        }
        case 4: {
            CKXChannelsState states;
            // The indexes are fixed, -1 to 256, and do not depend on how many states the reply
            // carried.
            if (kxconfig::DecodeReply(wire::kCodeChannelStates, payload, &states))
                for (int i = -1; i <= 256; ++i) states.GetChnstate(i);
            break;
        }
        case 5: {
            CKXCodeCfg cfg;
            if (kxconfig::DecodeReply(wire::kCodeGetCodec, payload, &cfg))
                for (int channel = -1; channel <= 2; ++channel) Walk(cfg, channel);
            break;
        }
        case 6: {
            CKXPasswordRule rule;
            kxconfig::DecodeReply(wire::kCodePasswordRule, payload, &rule);
            break;
        }
        // Seven is the one remainder without a case of its own, so default stands for the fish-eye
        // reply.
        default: {
            CKXFishEyeChnShow fishEye;
            kxconfig::DecodeReply(wire::kCodeFishEye, payload, &fishEye);
            break;
        }
    }
    return 0;
}
