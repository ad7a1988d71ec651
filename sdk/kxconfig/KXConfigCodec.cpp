/*
 * Translates between the program's configuration objects and payload bytes, with the wire structs
 * as the step between. EncodeRequest picks by control code what to read from the caller's object
 * and lets wire::Encode produce the bytes. DecodeReply goes the other way: wire::Decode fills a
 * wire struct, then KXWireAccess::From copies it into the object. The objects arrive as void
 * pointers, so the code alone decides the type they are cast to, and the caller has to pass the
 * object that belongs to that code.
 */
#include "KXConfigCodec.h"

#include "KXConfig.h"

#include "CoreProtocol.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

// The offsets the program reads are part of the library's interface.
struct KXLayoutCheck {
    // These checks cost nothing at run time; a field that moves stops the build instead of letting
    // the program read the wrong bytes. The standard-layout test accompanies the offsets because
    // offsetof is only guaranteed to work for such types. The struct is a friend of the classes so
    // that it can name their private fields.
    static_assert(std::is_standard_layout_v<CKXDeviceInfo>);
    static_assert(offsetof(CKXDeviceInfo, m_wLocalChannels) == 8);
    static_assert(offsetof(CKXDeviceInfo, m_wIPChannels) == 10);
    static_assert(std::is_standard_layout_v<CKXPasswordRule>);
    static_assert(offsetof(CKXPasswordRule, m_byFlags) == 4);
    static_assert(offsetof(CKXPasswordRule, m_byMinLength) == 6);
    static_assert(offsetof(CKXPasswordRule, m_byClasses) == 7);
    static_assert(std::is_standard_layout_v<CKXChannelsState>);
    static_assert(offsetof(CKXChannelsState, m_nChannel) == 4);
    static_assert(std::is_standard_layout_v<CKXChannelState>);
    static_assert(offsetof(CKXChannelState, m_byState) == 6);
    static_assert(std::is_standard_layout_v<CKXSearchIPCInfo>);
    static_assert(offsetof(CKXSearchIPCInfo, m_nCount) == 28);
    static_assert(std::is_standard_layout_v<CKXIPCInfo>);
    static_assert(offsetof(CKXIPCInfo, m_wPort) == 64);
    static_assert(offsetof(CKXIPCInfo, m_wProtocol) == 66);
    static_assert(offsetof(CKXIPCInfo, m_byNetInterface) == 68);
    static_assert(offsetof(CKXIPCInfo, m_byFishEye) == 69);
    static_assert(std::is_standard_layout_v<CKXTypeNameMap>);
    static_assert(offsetof(CKXTypeNameMap, m_nType) == 4);
    static_assert(std::is_standard_layout_v<CKXChannelSetting>);
    static_assert(offsetof(CKXChannelSetting, m_nProtocolCount) == 32);
    static_assert(std::is_standard_layout_v<CKXSingleChnSetting>);
    // For this class only the order of the fields is pinned, not their exact offsets, so a new
    // field between two of them would still compile while swapping two would not.
    static_assert(offsetof(CKXSingleChnSetting, m_pszIP) < offsetof(CKXSingleChnSetting, m_nPort));
    static_assert(offsetof(CKXSingleChnSetting, m_nPort) <
                  offsetof(CKXSingleChnSetting, m_pszUserName));
    static_assert(offsetof(CKXSingleChnSetting, m_pszUserName) <
                  offsetof(CKXSingleChnSetting, m_pszPassword));
    static_assert(offsetof(CKXSingleChnSetting, m_pszPassword) <
                  offsetof(CKXSingleChnSetting, m_nProtocol));
    static_assert(std::is_standard_layout_v<CKXAbilityFunctionOption>);
    static_assert(std::is_standard_layout_v<CKXFishEyeChnShow>);
    static_assert(std::is_standard_layout_v<CKXCodeCfg>);
    static_assert(std::is_standard_layout_v<CKXChnCodeCfg>);
};

// Moves objects to and from the wire structs; a friend of every object.
struct KXWireAccess {
    // Copies text into a fixed field; false when it does not fit.
    template <size_t N>
    static bool Put(char (&field)[N], const std::string& text) {
        // One byte is reserved for the terminator: a 16-byte field takes 15 characters and refuses
        // 16. Text that is too long is reported instead of being cut short.
        if (text.size() >= N) return false;
        // Clearing the whole field supplies the terminator and leaves no remains of a longer
        // earlier text behind the new one.
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), text.size());
        return true;
    }

    static bool From(const wire::DeviceInfo& w, CKXDeviceInfo& o) {
        // Everything is built in a local object and assigned at the end, so a text that does not
        // fit leaves the caller's object as it was.
        CKXDeviceInfo v;
        v.m_byDeviceClass = w.deviceClass;
        v.m_bIsUvr = w.uvr ? 1 : 0;
        v.m_wLocalChannels = w.localChannels;
        v.m_wIPChannels = w.ipChannels;
        if (!Put(v.m_szModel, w.model) || !Put(v.m_szSerial, w.serial) ||
            !Put(v.m_szVersion, w.version)) {
            return false;
        }
        o = v;
        return true;
    }

    static void From(const wire::Ability& w, CKXAbilityFunctionOption& o) {
        // Stops the build if the object's option bytes and the protocol's size ever differ, since
        // the copy below does no check of its own.
        static_assert(sizeof o.m_byOptions == wire::kAbilityBytes);
        std::memcpy(o.m_byOptions, w.options.data(), w.options.size());
    }

    static void From(const wire::PasswordRuleInfo& w, CKXPasswordRule& o) {
        o.m_byFlags = w.valid ? 1 : 0;
        o.m_byMinLength = w.minLength;
        o.m_byClasses = w.classes;
        o.m_byMaxLength = w.maxLength;
    }

    static bool From(const wire::ChannelTable& w, CKXChannelSetting& o) {
        // Channels and protocols are collected in local vectors and moved over only after every
        // protocol name has fitted. A failure halfway leaves the caller's table, its counts and
        // its valid mark untouched.
        std::vector<CKXSingleChnSetting> channels(w.channels.size());
        for (size_t i = 0; i < w.channels.size(); ++i) {
            const wire::ChannelEntry& e = w.channels[i];
            CKXSingleChnSetting& c = channels[i];
            // The channel number is the entry's position in the table, counted from 0; the wire
            // entry is not asked for one. The order of the channels therefore carries meaning in
            // both directions.
            c.m_nChannel = static_cast<int32_t>(i);
            c.m_bEnable = e.enabled;
            c.SetIP(e.ip.c_str());
            c.m_nPort = e.port;
            c.SetDeviceUserName(e.user.c_str());
            c.SetDevicePassword(e.password.c_str());
            c.m_nProtocol = e.protocol;
            c.SetRTSPStream(e.rtspMain.c_str(), e.rtspSub.c_str());
        }
        std::vector<CKXTypeNameMap> protocols;
        for (const wire::ProtocolName& p : w.protocols) {
            CKXTypeNameMap m;
            m.m_nIndex = static_cast<int32_t>(protocols.size());
            m.m_nType = p.id;
            if (!Put(m.m_szName, p.name)) return false;
            protocols.push_back(m);
        }
        o.m_channels = std::move(channels);
        o.m_protocols = std::move(protocols);
        // The counts repeat the vector sizes as plain integers because the program reads fields
        // such as m_nProtocolCount by offset. They have to be updated whenever the vectors are.
        o.m_nChannelCount = static_cast<int32_t>(o.m_channels.size());
        o.m_nProtocolCount = static_cast<int32_t>(o.m_protocols.size());
        o.m_nValid = 1;
        return true;
    }

    // Strictly less, so that the terminator still fits in a wire field of the given size.
    static bool Fits(const char* text, size_t size) { return std::strlen(text) < size; }

    // Checks each text before copying it and stops at the first one that is too long. By then w
    // may already hold some channels, so a caller has to drop it when the result is false. Channel
    // numbers are not written; the position in the list stands for them.
    static bool To(const CKXChannelSetting& o, wire::ChannelTable& w) {
        for (const CKXSingleChnSetting& c : o.m_channels) {
            if (!Fits(c.m_pszIP, wire::kIpTextSize) ||
                !Fits(c.m_pszUserName, wire::kCredentialTextSize) ||
                !Fits(c.m_pszPassword, wire::kCredentialTextSize) ||
                !Fits(c.m_pszRTSPMain, wire::kUrlTextSize) ||
                !Fits(c.m_pszRTSPSub, wire::kUrlTextSize)) {
                return false;
            }
            wire::ChannelEntry e;
            e.enabled = c.m_bEnable ? 1 : 0;
            e.ip = c.m_pszIP;
            e.port = c.m_nPort;
            e.user = c.m_pszUserName;
            e.password = c.m_pszPassword;
            e.protocol = c.m_nProtocol;
            e.rtspMain = c.m_pszRTSPMain;
            e.rtspSub = c.m_pszRTSPSub;
            w.channels.push_back(std::move(e));
        }
        for (const CKXTypeNameMap& m : o.m_protocols) w.protocols.push_back({m.m_nType, m.m_szName});
        // The limits are tested once the lists are complete. An object without channels is refused
        // too, so a table that was not filled first cannot go out as an empty one.
        return !w.channels.empty() && w.channels.size() <= wire::kMaxCoreChannels &&
               w.protocols.size() <= wire::kMaxProtocols;
    }

    static bool From(const std::vector<wire::FoundCamera>& w, CKXSearchIPCInfo& o) {
        // Filled apart from the caller's object for the same reason as the channel table: one
        // camera with an oversized text rejects the whole answer and keeps the earlier search
        // result. An empty list is a valid result with a count of 0.
        std::vector<CKXIPCInfo> cameras(w.size());
        for (size_t i = 0; i < w.size(); ++i) {
            CKXIPCInfo& c = cameras[i];
            if (!Put(c.m_szAddress, w[i].address) || !Put(c.m_szHostName, w[i].hostName) ||
                !Put(c.m_szMac, w[i].mac)) {
                return false;
            }
            c.m_wPort = w[i].port;
            c.m_wProtocol = w[i].protocol;
            c.m_byNetInterface = w[i].netInterface;
            c.m_byFishEye = w[i].fishEye;
        }
        o.m_cameras = std::move(cameras);
        o.m_nCount = static_cast<int32_t>(o.m_cameras.size());
        o.m_nValid = 1;
        return true;
    }

    static void From(const std::vector<wire::ChannelStateEntry>& w, CKXChannelsState& o) {
        // Replaces all earlier states with default ones before filling them, so nothing from a
        // previous reply survives when the new one is shorter. There is no text to overflow here,
        // hence no failure to report.
        o.m_states.assign(w.size(), CKXChannelState());
        for (size_t i = 0; i < w.size(); ++i) {
            o.m_states[i].m_nChannel = w[i].channel;
            o.m_states[i].m_byState = w[i].state;
        }
        o.m_nCount = static_cast<int32_t>(w.size());
        o.m_nValid = 1;
    }

    static CKXResolutionInfo From(const wire::Resolution& w) {
        CKXResolutionInfo r;
        r.m_size = CKXSize(w.width, w.height);
        r.m_nResGroup = w.group;
        r.m_nMaxFPS = w.maxFps;
        for (int q = 0; q < 6; ++q) r.m_nBitrates[q] = static_cast<int32_t>(w.bitrates[q]);
        return r;
    }

    // Plain casts are enough for size entries: CKXResolutionInfo has no setters, so its numbers
    // are those an earlier reply put there. Values the program can change go through Clamp
    // instead.
    static wire::Resolution To(const CKXResolutionInfo& r) {
        wire::Resolution w;
        w.width = static_cast<uint16_t>(r.m_size.GetWidth());
        w.height = static_cast<uint16_t>(r.m_size.GetHeight());
        w.group = static_cast<uint8_t>(r.m_nResGroup);
        w.maxFps = static_cast<uint8_t>(r.m_nMaxFPS);
        for (int q = 0; q < 6; ++q) w.bitrates[q] = static_cast<uint32_t>(r.m_nBitrates[q]);
        return w;
    }

    // Appends to the size lists without clearing them, so the target has to be a newly built
    // object; a used one would end up with the old sizes followed by the new. Slots of streams the
    // reply does not mention keep their zeroed exists mark.
    static void From(const wire::ChannelCodec& w, CKXChnCodeCfg& o) {
        o.m_nChannel = w.channel;
        o.m_nProfileKinds = w.profileKinds;
        for (const wire::Resolution& r : w.mainSizes) o.m_mainSizes.push_back(From(r));
        for (const wire::OtherResolutions& other : w.otherSizes) {
            CKXOtherStreamResolutionType t;
            t.m_nStream = other.stream;
            t.m_mainSize = CKXSize(other.mainWidth, other.mainHeight);
            for (const wire::Resolution& r : other.sizes) t.m_sizes.push_back(From(r));
            o.m_otherSizes.push_back(std::move(t));
        }
        for (const wire::StreamCodec& s : w.streams) {
            CKXChnCodeCfg::Stream& st = o.m_streams[s.stream - 1];
            // Only this mark makes the slot visible to StreamOf; without it the copied values
            // below could not be read or changed through the public methods.
            st.exists = 1;
            st.compressions = s.compressions;
            st.compression = s.compression;
            st.supportsProfile = s.supportsProfile;
            st.profileVariable = s.profileVariable;
            st.profile = s.profile;
            st.videoEnable = s.videoEnable;
            st.audioEnable = s.audioEnable;
            st.videoVariable = s.videoVariable;
            st.audioVariable = s.audioVariable;
            st.size = CKXSize(s.width, s.height);
            st.fps = s.fps;
            st.brc = s.brc;
            st.brcVariable = s.brcVariable;
            st.quality = s.quality;
            st.bitrate = static_cast<int32_t>(s.bitrate);
            st.gop = s.gop;
            st.ability.m_wMinGOP = s.gopMin;
            st.ability.m_wMaxGOP = s.gopMax;
            st.ability.m_wMaxFPS = s.maxFps;
            st.plusSupported = s.plusSupported;
            st.plusEnable = s.plusEnable;
        }
    }

    // Values a setter put outside what a field carries do not wrap around into
    // valid ones: they go out as the field's largest value, which the device refuses.
    template <typename T>
    static T Clamp(int v) {
        // For uint8_t, both 300 and -1 become 255, where a plain cast would turn 300 into 44. The
        // limit is compared as an int, so T has to be an unsigned type whose largest value fits in
        // one.
        if (v < 0) return std::numeric_limits<T>::max();
        return v > static_cast<int>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                   : static_cast<T>(v);
    }

    // The channel number comes in separately and replaces the one stored in o, which lets settings
    // read from one channel be written to another. The lists are appended, so w has to start out
    // empty.
    static void To(const CKXChnCodeCfg& o, int channel, wire::ChannelCodec& w) {
        w.channel = channel;
        w.profileKinds = static_cast<uint8_t>(o.m_nProfileKinds);
        for (const CKXResolutionInfo& r : o.m_mainSizes) w.mainSizes.push_back(To(r));
        for (const CKXOtherStreamResolutionType& t : o.m_otherSizes) {
            wire::OtherResolutions other;
            other.stream = static_cast<uint8_t>(t.m_nStream);
            other.mainWidth = static_cast<uint16_t>(t.m_mainSize.GetWidth());
            other.mainHeight = static_cast<uint16_t>(t.m_mainSize.GetHeight());
            for (const CKXResolutionInfo& r : t.m_sizes) other.sizes.push_back(To(r));
            w.otherSizes.push_back(std::move(other));
        }
        for (int i = 0; i < 4; ++i) {
            const CKXChnCodeCfg::Stream& st = o.m_streams[i];
            // Absent streams are left out of the message entirely. The stream number sent with
            // each of the others is its slot index plus one, the reverse of the step made when
            // reading.
            if (!st.exists) continue;
            wire::StreamCodec s;
            s.stream = static_cast<uint8_t>(i + 1);
            s.compressions = Clamp<uint8_t>(st.compressions);
            s.compression = Clamp<uint8_t>(st.compression);
            s.supportsProfile = st.supportsProfile ? 1 : 0;
            s.profileVariable = st.profileVariable ? 1 : 0;
            s.profile = Clamp<uint8_t>(st.profile);
            s.videoEnable = st.videoEnable ? 1 : 0;
            s.audioEnable = st.audioEnable ? 1 : 0;
            s.videoVariable = st.videoVariable ? 1 : 0;
            s.audioVariable = st.audioVariable ? 1 : 0;
            s.width = Clamp<uint16_t>(st.size.GetWidth());
            s.height = Clamp<uint16_t>(st.size.GetHeight());
            s.fps = Clamp<uint8_t>(st.fps);
            s.maxFps = static_cast<uint8_t>(st.ability.m_wMaxFPS);
            s.brc = Clamp<uint8_t>(st.brc);
            s.brcVariable = st.brcVariable ? 1 : 0;
            s.quality = Clamp<uint8_t>(st.quality);
            // Clamp cannot serve a 32-bit field, because its largest value does not fit in an int.
            // Negative rates are mapped to the maximum by hand, and every non-negative int fits as
            // it is.
            s.bitrate = st.bitrate < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(st.bitrate);
            s.gop = Clamp<uint16_t>(st.gop);
            s.gopMin = st.ability.m_wMinGOP;
            s.gopMax = st.ability.m_wMaxGOP;
            s.plusSupported = st.plusSupported ? 1 : 0;
            s.plusEnable = st.plusEnable ? 1 : 0;
            w.streams.push_back(s);
        }
    }

    // The configuration of the channel number; an object read from one
    // channel and numbered for another writes what it holds to that channel.
    static bool To(const CKXCodeCfg& o, wire::ChannelCodec& w) {
        const CKXChnCodeCfg* channel = nullptr;
        for (const CKXChnCodeCfg& c : o.m_channels)
            if (c.m_nChannel == o.m_nChannel) channel = &c;
        // Used when the number was changed after the get. An object read from channel 3 and then
        // set to 5 has no entry for 5, so the entry of 3 is taken and sent under number 5. With
        // nothing held, before a first get or after RemoveAllChnCodeCfg, there is nothing to write
        // and the result is false.
        if (!channel && !o.m_channels.empty()) channel = &o.m_channels.front();
        if (!channel) return false;
        To(*channel, o.m_nChannel, w);
        return true;
    }

    static void From(const wire::ChannelCodec& w, CKXCodeCfg& o) {
        // Decoding into a new channel object meets the need of the other overload for empty size
        // lists. Clearing before the push leaves exactly one channel held, while the requested
        // channel number in o stays as the program set it.
        CKXChnCodeCfg channel;
        From(w, channel);
        o.m_channels.clear();
        o.m_channels.push_back(std::move(channel));
        o.m_nValid = 1;
    }

    static void From(const wire::FishEyeAnswer& w, CKXFishEyeChnShow& o) { o.m_nResult = w.answer; }
};

namespace kxconfig {

namespace {

// For objects whose From can itself fail, as when a text does not fit, so its result is passed on.
// The cast from void is unchecked: Object has to be the real type behind out.
template <typename Wire, typename Object>
bool DecodeInto(const std::vector<uint8_t>& payload, void* out) {
    Wire w;
    if (!wire::Decode(payload, w)) return false;
    return KXWireAccess::From(w, *static_cast<Object*>(out));
}

// The counterpart for objects whose From returns nothing: once the payload has been decoded,
// success is certain. A payload that cannot be decoded leaves the object alone.
template <typename Wire, typename Object>
bool DecodeVoid(const std::vector<uint8_t>& payload, void* out) {
    Wire w;
    if (!wire::Decode(payload, w)) return false;
    KXWireAccess::From(w, *static_cast<Object*>(out));
    return true;
}

}  // namespace

// A code added here also needs a case in EncodeRequest and in DecodeReply, since those switches
// are separate and refuse codes they do not list.
CodeKind KindOf(int code) {
    switch (code) {
        case wire::kCodeDeviceInfo:
        case wire::kCodeAbility:
        case wire::kCodeGetChannelTable:
        case wire::kCodeSearchCameras:
        case wire::kCodeChannelStates:
        case wire::kCodeGetCodec:
        case wire::kCodePasswordRule:
        case wire::kCodeFishEye:
            return CodeKind::Get;
        case wire::kCodeSetChannelTable:
        case wire::kCodeSetCodec:
            return CodeKind::Set;
        default:
            return CodeKind::Unknown;
    }
}

// The result, not the payload, tells whether the request may be sent: an empty payload is normal
// for gets without parameters, and a refused codec write can leave bytes behind.
bool EncodeRequest(int code, const void* in, const void* out, std::vector<uint8_t>& payload) {
    payload.clear();
    switch (code) {
        case wire::kCodeDeviceInfo:
        case wire::kCodeAbility:
        case wire::kCodeGetChannelTable:
        case wire::kCodeSearchCameras:
        case wire::kCodePasswordRule:
            // These gets send no parameters, so the payload stays empty. The object is only tested
            // for presence, because the reply will need somewhere to go.
            return out != nullptr;
        case wire::kCodeChannelStates: {
            if (!out) return false;
            // For a get by channel, the output object doubles as the input: its channel number has
            // to be set before the call, since this is the only place the request takes it from.
            payload = wire::Encode(
                wire::ChannelRequest{static_cast<const CKXChannelsState*>(out)->GetChannel()});
            return true;
        }
        case wire::kCodeGetCodec: {
            if (!out) return false;
            payload = wire::Encode(
                wire::ChannelRequest{static_cast<const CKXCodeCfg*>(out)->GetChannelNo()});
            return true;
        }
        case wire::kCodeFishEye: {
            // The request travels in whichever object the caller passed.
            const auto* o = static_cast<const CKXFishEyeChnShow*>(in ? in : out);
            // Even when the parameters come from in, out is still required, because the answer is
            // stored there.
            if (!o || !out) return false;
            payload = wire::Encode(wire::FishEyeRequest{o->GetChannel(), o->GetMode()});
            return true;
        }
        case wire::kCodeSetChannelTable: {
            wire::ChannelTable table;
            if (!in || !KXWireAccess::To(*static_cast<const CKXChannelSetting*>(in), table))
                return false;
            payload = wire::Encode(table);
            return true;
        }
        case wire::kCodeSetCodec: {
            if (!in) return false;
            wire::ChannelCodec codec;
            if (!KXWireAccess::To(*static_cast<const CKXCodeCfg*>(in), codec)) return false;
            payload = wire::Encode(codec);
            // The size is only known after encoding, as it grows with the number of size lists and
            // entries, so the limit is checked last.
            return payload.size() <= wire::kMaxPayload;
        }
        default:
            return false;
    }
}

// Undoes nothing and keeps no state: each reply is decoded by its code alone, so the code has to
// be the one the request was made with.
bool DecodeReply(int code, const std::vector<uint8_t>& payload, void* out) {
    if (!out) return false;
    switch (code) {
        case wire::kCodeDeviceInfo:
            return DecodeInto<wire::DeviceInfo, CKXDeviceInfo>(payload, out);
        case wire::kCodeAbility:
            return DecodeVoid<wire::Ability, CKXAbilityFunctionOption>(payload, out);
        case wire::kCodeGetChannelTable:
            return DecodeInto<wire::ChannelTable, CKXChannelSetting>(payload, out);
        case wire::kCodeSearchCameras:
            return DecodeInto<std::vector<wire::FoundCamera>, CKXSearchIPCInfo>(payload, out);
        case wire::kCodeChannelStates:
            return DecodeVoid<std::vector<wire::ChannelStateEntry>, CKXChannelsState>(payload, out);
        case wire::kCodeGetCodec:
            return DecodeVoid<wire::ChannelCodec, CKXCodeCfg>(payload, out);
        case wire::kCodePasswordRule:
            return DecodeVoid<wire::PasswordRuleInfo, CKXPasswordRule>(payload, out);
        case wire::kCodeFishEye:
            return DecodeVoid<wire::FishEyeAnswer, CKXFishEyeChnShow>(payload, out);
        case wire::kCodeSetChannelTable:
        case wire::kCodeSetCodec:
            // A set is answered without data, so any bytes in the reply count as a failure. The
            // object is not touched.
            return payload.empty();
        default:
            return false;
    }
}

}  // namespace kxconfig
