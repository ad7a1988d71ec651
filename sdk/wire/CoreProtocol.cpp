/*
 * Translates the core protocol's messages between structs and payload bytes. Each message has an
 * Encode and a Decode that must name the same fields in the same order and widths, because the
 * payload carries no field names or tags. Encode writes what it is given without checking limits;
 * Decode enforces them, through Text for string lengths and Count for list sizes. Decode fills its
 * output as it reads, so after a false result the output may be partly filled and must not be
 * used.
 */
#include "CoreProtocol.h"

#include "Payload.h"

namespace wire {

namespace {

// A text that must fit a fixed field of size bytes with its terminator.
std::string Text(PayloadReader& r, size_t size, bool& fits) {
    // A 16-byte field takes at most 15 characters. An embedded NUL is refused as well, since a C
    // string copy would end there. fits is only ever cleared, so one flag, set to true by the
    // caller, can gather the verdict over many texts; the text is returned even when it does not
    // fit.
    std::string v = r.text();
    if (v.size() >= size || v.find('\0') != std::string::npos) fits = false;
    return v;
}

// A count of items; a count above the limit is refused before anything is
// allocated for it.
bool Count(PayloadReader& r, size_t limit, size_t& count) {
    // count is set even when the result is false, so callers must test the result before using it.
    count = r.u16();
    return r.ok() && count <= limit;
}

// The bitrates go out without a count, so both ends must agree on the array's length. Get reads
// them back in the same way.
void Put(PayloadWriter& w, const Resolution& v) {
    w.u16(v.width).u16(v.height).u8(v.group).u8(v.maxFps);
    for (uint32_t b : v.bitrates) w.u32(b);
}

void Get(PayloadReader& r, Resolution& v) {
    v.width = r.u16();
    v.height = r.u16();
    v.group = r.u8();
    v.maxFps = r.u8();
    for (uint32_t& b : v.bitrates) b = r.u32();
}

bool GetResolutions(PayloadReader& r, std::vector<Resolution>& out) {
    size_t n = 0;
    if (!Count(r, kMaxResolutions, n)) return false;
    // Replaces whatever the list held. n is already within kMaxResolutions, so the loop stays
    // short even if the payload ends early; the ok() check after it reports that.
    out.assign(n, Resolution{});
    for (Resolution& v : out) Get(r, v);
    return r.ok();
}

void PutResolutions(PayloadWriter& w, const std::vector<Resolution>& v) {
    // The count is cut to 16 bits while the loop writes every entry, so the list must hold no more
    // than 65535. Decode accepts only kMaxResolutions.
    w.u16(static_cast<uint16_t>(v.size()));
    for (const Resolution& e : v) Put(w, e);
}

// The field widths add up to 31 bytes per stream. Get below must change in step with this: a swap
// of two fields of equal width would still decode, but with wrong values.
void Put(PayloadWriter& w, const StreamCodec& v) {
    w.u8(v.stream).u8(v.compressions).u8(v.compression).u8(v.supportsProfile);
    w.u8(v.profileVariable).u8(v.profile).u8(v.videoEnable).u8(v.audioEnable);
    w.u8(v.videoVariable).u8(v.audioVariable).u16(v.width).u16(v.height);
    w.u8(v.fps).u8(v.maxFps).u8(v.brc).u8(v.brcVariable).u8(v.quality).u32(v.bitrate);
    w.u16(v.gop).u16(v.gopMin).u16(v.gopMax).u8(v.plusSupported).u8(v.plusEnable);
}

void Get(PayloadReader& r, StreamCodec& v) {
    v.stream = r.u8();
    v.compressions = r.u8();
    v.compression = r.u8();
    v.supportsProfile = r.u8();
    v.profileVariable = r.u8();
    v.profile = r.u8();
    v.videoEnable = r.u8();
    v.audioEnable = r.u8();
    v.videoVariable = r.u8();
    v.audioVariable = r.u8();
    v.width = r.u16();
    v.height = r.u16();
    v.fps = r.u8();
    v.maxFps = r.u8();
    v.brc = r.u8();
    v.brcVariable = r.u8();
    v.quality = r.u8();
    v.bitrate = r.u32();
    v.gop = r.u16();
    v.gopMin = r.u16();
    v.gopMax = r.u16();
    v.plusSupported = r.u8();
    v.plusEnable = r.u8();
}

}  // namespace

std::vector<uint8_t> Encode(const DeviceInfo& v) {
    PayloadWriter w;
    w.u8(v.deviceClass).u16(v.localChannels).u16(v.ipChannels).u8(v.uvr);
    w.text(v.model).text(v.serial).text(v.version);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, DeviceInfo& v) {
    PayloadReader r(payload);
    bool fits = true;
    v.deviceClass = r.u8();
    v.localChannels = r.u16();
    v.ipChannels = r.u16();
    v.uvr = r.u8();
    v.model = Text(r, kInfoTextSize, fits);
    v.serial = Text(r, kInfoTextSize, fits);
    v.version = Text(r, kInfoTextSize, fits);
    // The channel limit applies to the sum, so two counts that are each within it can still be
    // refused together. The single reads above go unchecked; done() and fits settle the result
    // here.
    return r.done() && fits && size_t(v.localChannels) + v.ipChannels <= kMaxCoreChannels;
}

std::vector<uint8_t> Encode(const Ability& v) {
    PayloadWriter w;
    // The options are written as raw bytes with no length in front, so the array's size is part of
    // the message format.
    w.raw(v.options.data(), v.options.size());
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, Ability& v) {
    PayloadReader r(payload);
    r.raw(v.options.data(), v.options.size());
    return r.done();
}

// Two counted lists follow each other, channels first and then protocols. The second count can
// only be found by reading every channel entry, as the texts vary in length.
std::vector<uint8_t> Encode(const ChannelTable& v) {
    PayloadWriter w;
    w.u16(static_cast<uint16_t>(v.channels.size()));
    for (const ChannelEntry& c : v.channels) {
        w.u8(c.enabled).text(c.ip).i32(c.port).text(c.user).text(c.password).i32(c.protocol);
        w.text(c.rtspMain).text(c.rtspSub);
    }
    w.u16(static_cast<uint16_t>(v.protocols.size()));
    for (const ProtocolName& p : v.protocols) w.i32(p.id).text(p.name);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, ChannelTable& v) {
    PayloadReader r(payload);
    bool fits = true;
    size_t n = 0;
    if (!Count(r, kMaxCoreChannels, n)) return false;
    v.channels.assign(n, ChannelEntry{});
    for (ChannelEntry& c : v.channels) {
        c.enabled = r.u8();
        c.ip = Text(r, kIpTextSize, fits);
        c.port = r.i32();
        c.user = Text(r, kCredentialTextSize, fits);
        c.password = Text(r, kCredentialTextSize, fits);
        c.protocol = r.i32();
        c.rtspMain = Text(r, kUrlTextSize, fits);
        c.rtspSub = Text(r, kUrlTextSize, fits);
        // Gives up at the first entry that could not be read, rather than going through the
        // remaining ones of a large count.
        if (!r.ok()) return false;
    }
    if (!Count(r, kMaxProtocols, n)) return false;
    v.protocols.assign(n, ProtocolName{});
    for (ProtocolName& p : v.protocols) {
        p.id = r.i32();
        p.name = Text(r, kNameTextSize, fits);
    }
    // A text that is too long does not stop the loops above; it is refused only here, after both
    // lists have been read.
    return r.done() && fits;
}

std::vector<uint8_t> Encode(const std::vector<FoundCamera>& v) {
    PayloadWriter w;
    w.u16(static_cast<uint16_t>(v.size()));
    for (const FoundCamera& c : v) {
        w.text(c.hostName).text(c.address).u16(c.port).u16(c.protocol).u8(c.netInterface);
        w.u8(c.fishEye).text(c.mac);
    }
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, std::vector<FoundCamera>& v) {
    PayloadReader r(payload);
    bool fits = true;
    size_t n = 0;
    if (!Count(r, kMaxFoundCameras, n)) return false;
    v.clear();
    // Entries are appended as they are read, not allocated up front, and the loop ends once a read
    // has failed. A large count in front of a short payload therefore creates few entries.
    for (size_t i = 0; i < n && r.ok(); ++i) {
        FoundCamera c;
        c.hostName = Text(r, kHostNameTextSize, fits);
        c.address = Text(r, kIpTextSize, fits);
        c.port = r.u16();
        c.protocol = r.u16();
        c.netInterface = r.u8();
        c.fishEye = r.u8();
        c.mac = Text(r, kMacTextSize, fits);
        v.push_back(std::move(c));
    }
    return r.done() && fits;
}

std::vector<uint8_t> Encode(const ChannelRequest& v) {
    PayloadWriter w;
    w.i32(v.channel);
    return w.take();
}

// Accepts any 32-bit channel number, negative ones included; checking the range is left to the
// caller.
bool Decode(const std::vector<uint8_t>& payload, ChannelRequest& v) {
    PayloadReader r(payload);
    v.channel = r.i32();
    return r.done();
}

std::vector<uint8_t> Encode(const std::vector<ChannelStateEntry>& v) {
    PayloadWriter w;
    w.u16(static_cast<uint16_t>(v.size()));
    for (const ChannelStateEntry& e : v) w.i32(e.channel).u8(e.state);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, std::vector<ChannelStateEntry>& v) {
    PayloadReader r(payload);
    size_t n = 0;
    if (!Count(r, kMaxCoreChannels, n)) return false;
    // Starts from fresh entries, so nothing from an earlier decode remains. Channel numbers and
    // repeated channels are not checked, and a count of 0 gives an empty list.
    v.assign(n, ChannelStateEntry{});
    for (ChannelStateEntry& e : v) {
        e.channel = r.i32();
        e.state = r.u8();
    }
    return r.done();
}

std::vector<uint8_t> Encode(const ChannelCodec& v) {
    PayloadWriter w;
    w.i32(v.channel).u8(v.profileKinds);
    PutResolutions(w, v.mainSizes);
    w.u16(static_cast<uint16_t>(v.otherSizes.size()));
    for (const OtherResolutions& o : v.otherSizes) {
        w.u8(o.stream).u16(o.mainWidth).u16(o.mainHeight);
        PutResolutions(w, o.sizes);
    }
    // This count takes one byte, unlike the 16-bit counts of the lists before it; Decode reads it
    // with u8 to match.
    w.u8(static_cast<uint8_t>(v.streams.size()));
    for (const StreamCodec& s : v.streams) Put(w, s);
    return w.take();
}

// Reads three lists in turn: the main sizes, the size lists for other streams, each tied to a main
// width and height, and the stream settings. Every count is checked before its list is allocated,
// including the one nested in each size list.
bool Decode(const std::vector<uint8_t>& payload, ChannelCodec& v) {
    PayloadReader r(payload);
    v.channel = r.i32();
    v.profileKinds = r.u8();
    if (!GetResolutions(r, v.mainSizes)) return false;
    size_t n = 0;
    if (!Count(r, kMaxOtherLists, n)) return false;
    v.otherSizes.assign(n, OtherResolutions{});
    for (OtherResolutions& o : v.otherSizes) {
        o.stream = r.u8();
        o.mainWidth = r.u16();
        o.mainHeight = r.u16();
        // Stream numbers 2 to 4 are accepted here, while the settings below also allow 1. The same
        // stream may appear in several of these lists, as repeats are not refused.
        if (!GetResolutions(r, o.sizes) || o.stream < 2 || o.stream > 4) return false;
    }
    n = r.u8();
    if (n > kMaxStreams) return false;
    v.streams.assign(n, StreamCodec{});
    uint8_t seen = 0;
    for (StreamCodec& s : v.streams) {
        Get(r, s);
        // seen has one bit per stream number already read. After streams 1 and 3 it is 2 + 8 = 10,
        // so a second 3 finds bit 8 set and the message is refused. The range test comes first and
        // keeps the shift at 4 or less, so the highest bit, 16, fits in the uint8_t.
        if (s.stream < 1 || s.stream > 4 || (seen & (1u << s.stream))) return false;
        seen = static_cast<uint8_t>(seen | (1u << s.stream));
    }
    return r.done();
}

std::vector<uint8_t> Encode(const PasswordRuleInfo& v) {
    PayloadWriter w;
    w.u8(v.valid).u8(v.minLength).u8(v.classes).u8(v.maxLength);
    return w.take();
}

// Takes the four bytes as they come; whether minLength and maxLength agree is not checked.
bool Decode(const std::vector<uint8_t>& payload, PasswordRuleInfo& v) {
    PayloadReader r(payload);
    v.valid = r.u8();
    v.minLength = r.u8();
    v.classes = r.u8();
    v.maxLength = r.u8();
    return r.done();
}

std::vector<uint8_t> Encode(const FishEyeRequest& v) {
    PayloadWriter w;
    // Both values are 32 bits wide, so a changed order on one side alone would go unnoticed by
    // done().
    w.i32(v.channel).i32(v.mode);
    return w.take();
}

bool Decode(const std::vector<uint8_t>& payload, FishEyeRequest& v) {
    PayloadReader r(payload);
    v.channel = r.i32();
    v.mode = r.i32();
    return r.done();
}

std::vector<uint8_t> Encode(const FishEyeAnswer& v) {
    PayloadWriter w;
    w.i32(v.answer);
    return w.take();
}

// The payload is a single i32, just like a ChannelRequest. The bytes do not tell the two apart, so
// the caller must pick the right type.
bool Decode(const std::vector<uint8_t>& payload, FishEyeAnswer& v) {
    PayloadReader r(payload);
    v.answer = r.i32();
    return r.done();
}

}  // namespace wire
