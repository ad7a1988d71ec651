/*
 * Answers the control codes of a simulated camera or recorder from the state kept in its device
 * slot. CompleteCoreState first fills in the encoder settings and channel table; ServeControlCode
 * then checks each request against them and replies, changing them only when the whole request is
 * acceptable. An encoder change that needs a restart is parked and taken over by
 * ApplyCoreStateAtBoot. A recorder's channel states and bandwidth are worked out on demand from
 * the cameras in the other slots. Nothing here takes core.mutex, which guards those slots, so
 * callers must already hold it.
 */
#include "CoreService.h"

#include "CoreProtocol.h"
#include "Net.h"

#include <algorithm>

namespace devicesim {

namespace {

using wire::ChannelCodec;
using wire::Resolution;
using wire::StreamCodec;

// These ids fill a recorder's protocol list, and a channel with an address can be written only
// with an id from that list.
constexpr int32_t kProtocolPrivate = 1;
constexpr int32_t kProtocolOnvif = 2;
constexpr int32_t kProtocolRtsp = 3;

// The six bit rates are indexed by quality, 0 to 5. The last one also sets the ceiling for a
// written bit rate, which CheckCodec puts at twice its value.
Resolution Size(uint16_t w, uint16_t h, uint8_t group, uint8_t maxFps,
                std::array<uint32_t, 6> bitrates) {
    Resolution r;
    r.width = w;
    r.height = h;
    r.group = group;
    r.maxFps = maxFps;
    r.bitrates = bitrates;
    return r;
}

// The encoder catalogue of the simulated devices. The 4 MP size is a group of
// its own: switching to or from it needs a reboot.
const Resolution k1440 = Size(2560, 1440, 1, 25, {1024, 1536, 2048, 3072, 4096, 6144});
const Resolution k1080 = Size(1920, 1080, 0, 30, {768, 1024, 1536, 2048, 3072, 4096});
const Resolution k720 = Size(1280, 720, 0, 30, {512, 768, 1024, 1536, 2048, 3072});
const Resolution kD1 = Size(704, 576, 0, 25, {256, 384, 512, 768, 1024, 1536});
const Resolution k360 = Size(640, 360, 0, 30, {192, 256, 384, 512, 768, 1024});
const Resolution kCif = Size(352, 288, 0, 30, {64, 128, 192, 256, 384, 512});

// The sizes a stream offers while the main stream has main.
std::vector<Resolution> OtherSizesFor(uint8_t stream, const Resolution& main,
                                      const CodecOptions& o) {
    // For stream 2 the offer depends on the main size, and the width is enough to tell the main
    // sizes apart: 2560, 1920 or 1280. Under 1280x720 the sub stream loses 704x576 and keeps the
    // two smaller sizes. Stream 3 has the same offer under each main size.
    switch (stream) {
        case 2:
            if (main.width == k1440.width) return {kD1, k360};
            if (main.width == k1080.width) return {kD1, k360, kCif};
            return {k360, kCif};
        case 3:
            return {k720, kD1};
        default:  // the alarm stream records at any size of the main stream's
            if (!o.narrowAlarm) return {k1440, k1080, k720};
            // ... or, on a narrow one, at the main stream's size or at 720P
            return main.width == k720.width ? std::vector<Resolution>{k720}
                                            : std::vector<Resolution>{main, k720};
    }
}

// Builds a stream's capabilities and its starting settings together. The quality picks the bit
// rate from the size's table, so it must be 0 to 5: 1920x1080 at quality 3 starts at 2048, 704x576
// at quality 2 at 512.
StreamCodec Stream(uint8_t number, const CodecOptions& o, const Resolution& size, uint8_t fps,
                   uint8_t quality) {
    StreamCodec s;
    s.stream = number;
    // A bit mask, 1 for H.264 and 2 for H.265, while compression below holds a code, 7 or 8. With
    // both codecs the mask is 3 and the stream starts on 7.
    s.compressions = static_cast<uint8_t>((o.h264 ? 1 : 0) | (o.h265 ? 2 : 0));
    s.compression = o.h264 ? 7 : 8;
    s.supportsProfile = 1;
    s.profileVariable = 1;
    s.profile = 1;
    s.videoEnable = 1;
    s.audioEnable = number == 1 ? 1 : 0;
    s.videoVariable = number == 1 ? 0 : 1;
    s.audioVariable = 1;
    s.width = size.width;
    s.height = size.height;
    s.maxFps = number == 1 || number == 4 ? 30 : 25;
    // The lower of the stream's and the size's limit caps the wanted rate, so a start value is one
    // that CheckCodec would accept back.
    s.fps = std::min(fps, std::min(s.maxFps, size.maxFps));
    s.brc = 1;
    s.brcVariable = 1;
    s.quality = quality;
    s.bitrate = size.bitrates[quality];
    // Two seconds of frames: 50 at 25 frames a second, 30 at 15, both inside the range of 10 to
    // 150 set below.
    s.gop = static_cast<uint16_t>(2 * s.fps);
    s.gopMin = 10;
    s.gopMax = 150;
    s.plusSupported = number == 1 && o.plus ? 1 : 0;
    return s;
}

ChannelCodec ChannelOf(int32_t channel, const CodecOptions& o) {
    ChannelCodec c;
    c.channel = channel;
    // Bits 0 to 2 stand for profiles 0 to 2 of H.264 and bit 3 for the single H.265 profile, as
    // ProfileOffered reads them.
    c.profileKinds = static_cast<uint8_t>((o.h264 ? 0x7 : 0) | (o.h265 ? 0x8 : 0));
    c.mainSizes = {k1440, k1080, k720};
    // Three streams under three main sizes give nine lists. They are built for streams 2 to 4
    // regardless of the options and thinned out at the end, when it is known which streams were
    // added; without a third stream, six or fewer remain.
    for (uint8_t stream = 2; stream <= 4; ++stream) {
        for (const Resolution& main : c.mainSizes) {
            wire::OtherResolutions other;
            other.stream = stream;
            other.mainWidth = main.width;
            other.mainHeight = main.height;
            other.sizes = OtherSizesFor(stream, main, o);
            c.otherSizes.push_back(std::move(other));
        }
    }
    c.streams.push_back(Stream(1, o, k1080, 25, 3));
    if (o.subStream) c.streams.push_back(Stream(2, o, kD1, 25, 2));
    if (o.thirdStream) c.streams.push_back(Stream(3, o, k720, 15, 2));
    if (o.alarmStream) c.streams.push_back(Stream(4, o, k1080, 25, 3));
    // Drop the lists of streams the channel does not have.
    c.otherSizes.erase(std::remove_if(c.otherSizes.begin(), c.otherSizes.end(),
                                      [&](const wire::OtherResolutions& other) {
                                          return std::none_of(
                                              c.streams.begin(), c.streams.end(),
                                              [&](const StreamCodec& s) {
                                                  return s.stream == other.stream;
                                              });
                                      }),
                       c.otherSizes.end());
    return c;
}

// The pointer leads into the vector, so it holds only until an element is added or removed.
ChannelCodec* FindCodec(std::vector<ChannelCodec>& codecs, int32_t channel) {
    for (ChannelCodec& c : codecs)
        if (c.channel == channel) return &c;
    return nullptr;
}

const StreamCodec* FindStream(const ChannelCodec& c, uint8_t stream) {
    for (const StreamCodec& s : c.streams)
        if (s.stream == stream) return &s;
    return nullptr;
}

const Resolution* FindSize(const std::vector<Resolution>& sizes, uint16_t w, uint16_t h) {
    for (const Resolution& r : sizes)
        if (r.width == w && r.height == h) return &r;
    return nullptr;
}

// The sizes the device offers a stream while the main stream has mainW x mainH.
const std::vector<Resolution>* OfferedSizes(const ChannelCodec& c, uint8_t stream, uint16_t mainW,
                                            uint16_t mainH) {
    // The main stream's own offer does not depend on the size it has, so mainW and mainH matter
    // only to the other streams.
    if (stream == 1) return &c.mainSizes;
    for (const wire::OtherResolutions& o : c.otherSizes)
        if (o.stream == stream && o.mainWidth == mainW && o.mainHeight == mainH) return &o.sizes;
    return nullptr;
}

// H.265 (8) has profile 1 alone. Every other compression value is judged by the H.264 bits, so
// CheckCodec has to rule out unknown compressions before it asks here.
bool ProfileOffered(const ChannelCodec& c, uint8_t compression, uint8_t profile) {
    if (compression == 8) return profile == 1 && (c.profileKinds & 0x8);
    switch (profile) {
        case 0:
            return c.profileKinds & 0x1;
        case 1:
            return c.profileKinds & 0x2;
        case 2:
            return c.profileKinds & 0x4;
        default:
            return false;
    }
}

// Checks a written channel against what the device offers; on success the
// device's settings take the written values (never its capabilities).
// Returns an empty text or the reason for a refusal.
std::string CheckCodec(const ChannelCodec& current, const ChannelCodec& written,
                       ChannelCodec& result) {
    // Starting from a copy keeps the capabilities and leaves streams that the write omits as they
    // are. After a refusal the copy may hold the streams that passed before the bad one, so the
    // caller must discard it.
    result = current;
    const StreamCodec* writtenMain = FindStream(written, 1);
    if (!writtenMain) return "no main stream";
    // Sizes are judged against the main size being written, not the current one, so one write can
    // change both. Moving the main stream to 2560x1440 with stream 2 at 352x288 is refused, as
    // that size is not offered there. An unknown main size fails too, since no list matches it.
    const uint16_t mainW = writtenMain->width;
    const uint16_t mainH = writtenMain->height;
    for (const StreamCodec& w : written.streams) {
        const StreamCodec* have = FindStream(current, w.stream);
        if (!have) return "stream " + std::to_string(w.stream) + " does not exist";
        // Codes 7, 23 and 24 all need the H.264 bit of the stream's mask. Code 8 needs the H.265
        // bit, and other codes are refused.
        const bool h264 = w.compression == 7 || w.compression == 23 || w.compression == 24;
        if (!(h264 ? (have->compressions & 1) : w.compression == 8 && (have->compressions & 2)))
            return "compression " + std::to_string(w.compression) + " not offered";
        if (have->supportsProfile && !ProfileOffered(current, w.compression, w.profile))
            return "profile " + std::to_string(w.profile) + " not offered";
        const std::vector<Resolution>* sizes = OfferedSizes(current, w.stream, mainW, mainH);
        const Resolution* size = sizes ? FindSize(*sizes, w.width, w.height) : nullptr;
        if (!size)
            return "size " + std::to_string(w.width) + "x" + std::to_string(w.height) +
                   " not offered to stream " + std::to_string(w.stream);
        // A size limit of 0 means the size sets none. Otherwise the lower limit counts: 2560x1440
        // allows 25 even on the main stream, which could do 30.
        const int maxFps = size->maxFps ? std::min(size->maxFps, have->maxFps) : have->maxFps;
        if (w.fps < 1 || w.fps > maxFps) return "frame rate " + std::to_string(w.fps);
        if (w.brc > 1 || w.quality > 5) return "bit-rate control or quality";
        // For 1920x1080 the ceiling is 2 * 4096 = 8192.
        if (w.bitrate < 32 || w.bitrate > 2 * size->bitrates[5]) return "bit rate";
        // A GOP written back unchanged is taken as it is, even one the
        // range would not let a client set.
        if (w.gop != have->gop &&
            (have->gopMin < have->gopMax ? (w.gop < have->gopMin || w.gop > have->gopMax)
                                         : (w.gop < 1 || w.gop > 400)))
            return "GOP " + std::to_string(w.gop);
        if (w.plusEnable && !have->plusSupported) return "H.264+ not offered";

        // The search cannot miss: w.stream was found in current, and result is a copy of it. If a
        // write lists the same stream twice, the later entry wins.
        StreamCodec& r = *std::find_if(result.streams.begin(), result.streams.end(),
                                       [&](const StreamCodec& s) { return s.stream == w.stream; });
        r.compression = w.compression;
        if (have->supportsProfile) r.profile = w.profile;
        // A switch the stream does not let clients change keeps its value without a refusal. The
        // main stream's video, for instance, stays on whatever the write says.
        r.audioEnable = have->audioVariable ? w.audioEnable : have->audioEnable;
        r.videoEnable = have->videoVariable ? w.videoEnable : have->videoEnable;
        r.width = w.width;
        r.height = w.height;
        r.fps = w.fps;
        if (have->brcVariable) r.brc = w.brc;
        r.quality = w.quality;
        r.bitrate = w.bitrate;
        r.gop = w.gop;
        r.plusEnable = w.plusEnable;
    }
    return std::string();
}

// The resolution group of a stream that records at main-stream sizes (the
// main and the alarm stream); -1 without one.
int GroupOf(const ChannelCodec& c, uint8_t stream) {
    const StreamCodec* s = FindStream(c, stream);
    const Resolution* size = s ? FindSize(c.mainSizes, s->width, s->height) : nullptr;
    return size ? size->group : -1;
}

// Either of them in another group needs the encoder restarted.
bool GroupChanged(const ChannelCodec& before, const ChannelCodec& after) {
    // A stream missing on both sides gives -1 twice and counts as unchanged. Going from 1920x1080
    // to 2560x1440 moves from group 0 to 1 and so counts as a change.
    return GroupOf(before, 1) != GroupOf(after, 1) || GroupOf(before, 4) != GroupOf(after, 4);
}

// ---- a recorder's channels ---------------------------------------------------

const DeviceSlot* CameraAt(const Core& core, const std::string& ip, int32_t port) {
    // Matches cameras only, so a channel that points at a recorder's address finds nothing. If two
    // cameras share address and port, the first slot answers.
    for (const DeviceSlot& slot : core.slots) {
        const Device& d = slot.device;
        if (d.deviceClass == DeviceClass::Camera && d.ip == ip && d.tcpPort == port) return &slot;
    }
    return nullptr;
}

// The first test that applies decides: 1 without an address, 2 when disabled, 3 when no camera
// answers there, 4 when the camera is not activated or the login does not match, 5 when it does.
// BandwidthTexts counts a channel as connected only at 5, so the order and values matter there as
// well.
uint8_t StateOf(const Core& core, const wire::ChannelEntry& e) {
    if (e.ip.empty()) return 1;
    if (!e.enabled) return 2;
    const DeviceSlot* camera = CameraAt(core, e.ip, e.port);
    if (!camera || camera->away || camera->device.faults.silent) return 3;
    const Device& d = camera->device;
    if (IsActivationSupported(d) && !IsActivated(d)) return 4;
    for (const DeviceUser& user : d.users)
        if (user.name == e.user) return user.password == e.password ? 5 : 4;
    return 4;
}

std::vector<wire::FoundCamera> FoundCameras(const Core& core) {
    std::vector<wire::FoundCamera> found;
    for (const DeviceSlot& slot : core.slots) {
        const Device& d = slot.device;
        in_addr a{};
        // Only cameras that would answer are listed: rebooting and silent ones are left out, as
        // are those whose address does not parse or is not a loopback one.
        if (d.deviceClass != DeviceClass::Camera || slot.away || d.faults.silent ||
            !wire::ParseIPv4(d.ip, a) || !wire::IsLoopback(a)) {
            continue;
        }
        wire::FoundCamera c;
        auto name = d.settings.find("DeviceName");
        // The DeviceName setting comes before the model, and either is cut to 47 characters.
        c.hostName = (name != d.settings.end() ? name->second : d.model).substr(0, 47);
        c.address = d.ip;
        c.port = d.tcpPort;
        c.protocol = d.onvifPort != 0 ? kProtocolOnvif : kProtocolPrivate;
        c.mac = d.mac;
        found.push_back(std::move(c));
    }
    // A camera seen on two interfaces comes twice, the second time wireless.
    if (!found.empty()) {
        wire::FoundCamera again = found.front();
        again.netInterface = 5;
        found.push_back(std::move(again));
    }
    return found;
}

Reply Ok(std::vector<uint8_t> payload = {}) {
    return Reply{wire::kOk, std::move(payload), After::Continue};
}

Reply BadRequest() {
    return Reply{wire::kBadRequest, {}, After::Continue};
}

}  // namespace

// Fills only what is still empty, so encoder settings or a channel table already present survive a
// second call.
void CompleteCoreState(Device& d) {
    CoreState& s = d.control;
    if (s.codecs.empty())
        for (int ch = 0; ch < d.channels; ++ch) s.codecs.push_back(ChannelOf(ch, s.codecOptions));
    if (d.deviceClass == DeviceClass::Recorder && s.table.channels.empty()) {
        s.table.protocols = {{kProtocolPrivate, "Private"}, {kProtocolOnvif, "ONVIF"},
                             {kProtocolRtsp, "RTSP"}};
        s.table.channels.resize(d.channels);
        // Channels are matched by position. Configured entries beyond the recorder's channel count
        // are ignored, and channels beyond the configured ones keep an entry's defaults.
        for (size_t i = 0; i < s.ipChannels.size() && i < s.table.channels.size(); ++i) {
            wire::ChannelEntry& e = s.table.channels[i];
            const IpChannel& c = s.ipChannels[i];
            e.ip = c.ip;
            e.port = c.port;
            e.user = c.user;
            e.password = c.password;
            e.protocol = c.protocol;
        }
    }
}

// Puts the parked encoder settings into force. One for a channel the device does not have is
// dropped, and clearing the list keeps a later boot from applying old settings over newer ones.
void ApplyCoreStateAtBoot(Device& d) {
    for (ChannelCodec& pending : d.control.codecsAfterReboot)
        if (ChannelCodec* c = FindCodec(d.control.codecs, pending.channel)) *c = pending;
    d.control.codecsAfterReboot.clear();
}

std::array<std::string, 4> BandwidthTexts(const Core& core, size_t index) {
    const Device& d = core.slots[index].device;
    uint32_t inKbps = 0;
    int connected = 0;
    for (const wire::ChannelEntry& e : d.control.table.channels) {
        if (StateOf(core, e) != 5) continue;
        ++connected;
        // State 5 means that StateOf found this camera a moment ago, so the pointer is not null as
        // long as the lock is held throughout.
        const DeviceSlot* camera = CameraAt(core, e.ip, e.port);
        const ChannelCodec* c = camera->device.control.codecs.empty()
                                    ? nullptr
                                    : &camera->device.control.codecs.front();
        const StreamCodec* main = c ? FindStream(*c, 1) : nullptr;
        // A camera without encoder settings or a main stream counts as 2048.
        inKbps += main ? main->bitrate : 2048;
    }
    // With nothing connected the device's configured texts stand. Otherwise only the first two are
    // replaced, and the two limits stay as configured.
    if (connected == 0) return d.bandwidth;
    std::array<std::string, 4> texts = d.bandwidth;
    // Whole megabits, rounded up: a connected channel never shows as 0.
    texts[0] = std::to_string((inKbps + 1023) / 1024) + "Mbps";
    // Outgoing traffic is put at a quarter of the incoming, also rounded up: two cameras at 2048
    // give 4Mbps in and 1Mbps out.
    texts[1] = std::to_string((inKbps / 4 + 1023) / 1024) + "Mbps";
    return texts;
}

Reply ServeControlCode(Core& core, size_t index, const wire::Frame& request) {
    DeviceSlot& slot = core.slots[index];
    Device& d = slot.device;
    CoreState& s = d.control;
    // Codes are offsets from kCoreOpen, so offset 0 is the opening of the connection itself, which
    // has a fault switch of its own.
    const int code = static_cast<uint16_t>(request.command) - wire::kCoreOpen;
    if (code == 0) {
        if (s.faults.refuseOpen) {
            core.Log(Core::Name(d) + ": device connection refused (fault mode)");
            return Refused();
        }
        return Ok();
    }
    // Tested before the payload is looked at, so a code in fault mode is refused even when its
    // request is malformed.
    if (s.faults.refuseCodes.count(code)) {
        core.Log(Core::Name(d) + ": control code " + std::to_string(code) + " refused (fault mode)");
        return Refused();
    }
    const bool recorder = d.deviceClass == DeviceClass::Recorder;
    switch (code) {
        case wire::kCodeDeviceInfo: {
            // Codes that take no argument insist on an empty payload. Here and below, a malformed
            // request gives BadRequest, while a well-formed one that this device cannot serve
            // gives Refused.
            if (!request.payload.empty()) return BadRequest();
            wire::DeviceInfo info;
            info.deviceClass = static_cast<uint8_t>(d.deviceClass);
            (recorder ? info.ipChannels : info.localChannels) = d.channels;
            info.model = d.model.substr(0, wire::kInfoTextSize - 1);
            info.serial = d.serial.substr(0, wire::kInfoTextSize - 1);
            info.version = d.version.substr(0, wire::kInfoTextSize - 1);
            return Ok(wire::Encode(info));
        }
        case wire::kCodeAbility: {
            if (!request.payload.empty()) return BadRequest();
            wire::Ability ability;
            // Option 110 is bit 6 of byte 13, as 110 = 13 * 8 + 6.
            if (d.passwordRule.enabled) ability.options[110 / 8] |= 1u << (110 % 8);
            return Ok(wire::Encode(ability));
        }
        case wire::kCodePasswordRule: {
            if (!request.payload.empty()) return BadRequest();
            wire::PasswordRuleInfo rule;
            rule.valid = d.passwordRule.enabled ? 1 : 0;
            rule.minLength = static_cast<uint8_t>(d.passwordRule.minLength);
            rule.classes = static_cast<uint8_t>(d.passwordRule.classes);
            rule.maxLength = 32;
            return Ok(wire::Encode(rule));
        }
        case wire::kCodeGetChannelTable:
            if (!request.payload.empty()) return BadRequest();
            if (!recorder) return Refused();
            return Ok(wire::Encode(s.table));
        case wire::kCodeSetChannelTable: {
            wire::ChannelTable table;
            if (!wire::Decode(request.payload, table)) return BadRequest();
            // The number of channels is fixed by the device, so a write has to bring the full
            // table, neither longer nor shorter.
            if (!recorder || table.channels.size() != s.table.channels.size()) return Refused();
            for (const wire::ChannelEntry& e : table.channels) {
                in_addr a{};
                const bool knownProtocol =
                    std::any_of(s.table.protocols.begin(), s.table.protocols.end(),
                                [&](const wire::ProtocolName& p) { return p.id == e.protocol; });
                // An entry without an address may carry any protocol, but its port must still be 0
                // to 65535. The table is assigned only after the loop, so one bad entry refuses
                // the whole write.
                if ((!e.ip.empty() && !wire::ParseIPv4(e.ip, a)) || e.port < 0 ||
                    e.port > 65535 || (!e.ip.empty() && !knownProtocol)) {
                    return Refused();
                }
            }
            // The protocol list is the recorder's own; a write changes the channels only.
            s.table.channels = table.channels;
            core.Log(Core::Name(d) + ": IP-channel table written");
            return Ok();
        }
        case wire::kCodeSearchCameras:
            if (!request.payload.empty()) return BadRequest();
            if (!recorder) return Refused();
            return Ok(wire::Encode(FoundCameras(core)));
        case wire::kCodeChannelStates: {
            wire::ChannelRequest asked;
            // The request has to decode, but the channel it names does not narrow the answer,
            // which lists the state of every channel.
            if (!wire::Decode(request.payload, asked)) return BadRequest();
            if (!recorder) return Refused();
            std::vector<wire::ChannelStateEntry> states;
            for (size_t i = 0; i < s.table.channels.size(); ++i)
                states.push_back({static_cast<int32_t>(i), StateOf(core, s.table.channels[i])});
            return Ok(wire::Encode(states));
        }
        case wire::kCodeGetCodec: {
            wire::ChannelRequest asked;
            if (!wire::Decode(request.payload, asked)) return BadRequest();
            ChannelCodec* c = FindCodec(s.codecs, asked.channel);
            if (!c) return Refused();
            return Ok(wire::Encode(*c));
        }
        case wire::kCodeSetCodec: {
            ChannelCodec written;
            if (!wire::Decode(request.payload, written)) return BadRequest();
            ChannelCodec* c = FindCodec(s.codecs, written.channel);
            if (!c) return Refused();
            ChannelCodec result;
            // The check writes into result and not into *c, so a refused write leaves the running
            // settings untouched.
            const std::string why = CheckCodec(*c, written, result);
            if (!why.empty()) {
                core.Log(Core::Name(d) + ": encoder settings of channel " +
                         std::to_string(written.channel) + " refused: " + why);
                return Refused();
            }
            if (GroupChanged(*c, result)) {
                // Another resolution group needs the encoder restarted: the
                // device answers, restarts by itself and comes back with it.
                ChannelCodec* pending = FindCodec(s.codecsAfterReboot, written.channel);
                // A channel has at most one parked entry: a second such write before the restart
                // replaces the first.
                if (pending)
                    *pending = result;
                else
                    s.codecsAfterReboot.push_back(result);
                core.Log(Core::Name(d) + ": encoder settings of channel " +
                         std::to_string(written.channel) + " from the restart it makes now");
                // The running settings still hold the old values here. They change when
                // ApplyCoreStateAtBoot runs, so a read before that returns the old ones.
                return Reply{wire::kOk, {}, After::Reboot};
            }
            *c = result;
            core.Log(Core::Name(d) + ": encoder settings of channel " +
                     std::to_string(written.channel) + " changed");
            return Ok();
        }
        case wire::kCodeFishEye: {
            wire::FishEyeRequest asked;
            if (!wire::Decode(request.payload, asked)) return BadRequest();
            if (asked.channel < 0 || asked.channel >= d.channels) return Refused();
            // Mode 32 gets the device's configured answer; any other mode gets 0.
            return Ok(wire::Encode(wire::FishEyeAnswer{asked.mode == 32 ? s.editAnswer : 0}));
        }
        default:
            return Reply{wire::kUnknownCommand, {}, After::Continue};
    }
}

}  // namespace devicesim
