/*
 * Keeps one channel's encoder settings in four fixed stream slots, next to lists of the sizes on
 * offer, and answers questions about them. Stream accessors go through StreamOf, which turns a
 * 1-based stream number into a slot or null; that single check gives an absent stream its neutral
 * answers. FindSize picks the size entry on which both the frame rate limit and the bit rate
 * calculation rest. Setters store what they are given without comparing it with the offered
 * values. Returned pointers refer to memory inside the object, so they end with it or with a
 * refill.
 */
#include "KXCodeCfg.h"

#include <algorithm>
#include <cstring>

namespace {

struct NamedResolution {
    int width;
    int height;
    int id;
};

// The encoder's named resolutions; the ids are the device's own numbering.
constexpr NamedResolution kNamed[] = {
    {352, 288, 1},   {704, 576, 2},   {720, 576, 3},    {640, 360, 4},    {640, 480, 5},
    {960, 576, 6},   {1280, 720, 7},  {1280, 960, 8},   {1920, 1080, 9},  {2048, 1536, 10},
    {2304, 1296, 11}, {2560, 1440, 12}, {2592, 1944, 13}, {2688, 1520, 14}, {3072, 2048, 15},
    {3840, 2160, 16}, {4000, 3000, 17},
};

// A stream's compressions mask has a single bit for H.264, so the three kinds have to be folded
// into one before that bit is tested. Which profiles exist is a separate question, answered from
// m_nProfileKinds.
bool IsH264(int kind) {
    return kind == KX_CAPTURE_COMP_H264 || kind == KX_CAPTURE_COMP_H264_BASELINE ||
           kind == KX_CAPTURE_COMP_H264_HIGH;
}

}  // namespace

// An exact match in kNamed wins; otherwise the id is built from the size. Bit 30 keeps built ids
// clear of the table's small ones, the width fills bits 15 to 29 and the height bits 0 to 14, so
// the result stays a positive int. 800x600 gives 1073741824 + 800 * 32768 + 600 = 1099956824.
// Built ids are distinct for widths and heights from 0 to 32767, the range the masks keep.
int CKXCommon::GetEncodeResolution(int width, int height) {
    for (const NamedResolution& r : kNamed)
        if (r.width == width && r.height == height) return r.id;
    // Unnamed sizes: an id outside the named range that still tells sizes apart.
    return 0x40000000 | ((width & 0x7FFF) << 15) | (height & 0x7FFF);
}

CKXResolutionInfo::CKXResolutionInfo() : m_nResGroup(0), m_nMaxFPS(0), m_nBitrates{} {}

int CKXResolutionInfo::GetBitrate(int quality) const {
    return quality >= 0 && quality < 6 ? m_nBitrates[quality] : 0;
}

CKXOtherStreamResolutionType::CKXOtherStreamResolutionType() : m_nStream(0) {}

// The entry lives in m_sizes, so the pointer is good only while that vector is unchanged. An empty
// list answers null for every index.
const CKXResolutionInfo* CKXOtherStreamResolutionType::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_sizes[index];
}

const CKXResolutionInfo* CKXOtherStreamResolutionType::FindStreamSupportReType(
    const CKXSize& size) const {
    for (const CKXResolutionInfo& r : m_sizes)
        if (r.GetSize() == size) return &r;
    return nullptr;
}

CKXChnAbility::CKXChnAbility() : m_wMinGOP(0), m_wMaxGOP(0), m_wMaxFPS(0), m_wReserved(0) {}

// The empty braces zero all four slots, exists included, so a new object behaves as a channel
// without any streams until the codec fills it.
CKXChnCodeCfg::CKXChnCodeCfg() : m_nChannel(0), m_nProfileKinds(0), m_streams{} {}

const CKXChnCodeCfg::Stream* CKXChnCodeCfg::StreamOf(int s) const {
    // The range test has to come before the slot is read: stream 0 would index -1 and stream 5
    // would index 4, both outside the array.
    if (s < 1 || s > 4 || !m_streams[s - 1].exists) return nullptr;
    return &m_streams[s - 1];
}

CKXChnCodeCfg::Stream* CKXChnCodeCfg::StreamOf(int s) {
    // Reuses the const lookup so that the rules for a missing stream stand in one place. Casting
    // const away is valid here because this overload runs only on a non-const object.
    return const_cast<Stream*>(static_cast<const CKXChnCodeCfg*>(this)->StreamOf(s));
}

bool CKXChnCodeCfg::GetIsSupportOtherStream(int s) const {
    return StreamOf(s) != nullptr;
}

bool CKXChnCodeCfg::GetIsSupportCompressionFormat(int s, int kind) const {
    const Stream* st = StreamOf(s);
    if (!st) return false;
    if (IsH264(kind)) return (st->compressions & 1) != 0;
    return kind == KX_CAPTURE_COMP_H265 && (st->compressions & 2) != 0;
}

int CKXChnCodeCfg::GetCurCompression(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->compression : 0;
}

void CKXChnCodeCfg::SetCurCompression(int s, int kind) {
    if (Stream* st = StreamOf(s)) st->compression = kind;
}

bool CKXChnCodeCfg::GetIsStreamSupportComplexity(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->supportsProfile;
}

// Asks about the whole channel, not one stream, so no stream has to exist. With a mask of 6, bits
// 1 and 2, H.264 main and high are accepted while baseline and H.265 are refused.
bool CKXChnCodeCfg::GetIsSupportComplexityType(int kind) const {
    switch (kind) {
        case KX_CAPTURE_COMP_H264_BASELINE:
            return m_nProfileKinds & 1;
        case KX_CAPTURE_COMP_H264:
            return m_nProfileKinds & 2;
        case KX_CAPTURE_COMP_H264_HIGH:
            return m_nProfileKinds & 4;
        case KX_CAPTURE_COMP_H265:
            return m_nProfileKinds & 8;
        default:
            return false;
    }
}

bool CKXChnCodeCfg::GetIsStreamComplexityVariable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->profileVariable;
}

int CKXChnCodeCfg::GetCuriEncProfile(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->profile : 0;
}

void CKXChnCodeCfg::SetCuriEncProfile(int s, int profile) {
    if (Stream* st = StreamOf(s)) st->profile = profile;
}

bool CKXChnCodeCfg::GetIsStreamVideoEnable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->videoEnable;
}

void CKXChnCodeCfg::SetIsStreamVideoEnable(int s, bool enable) {
    if (Stream* st = StreamOf(s)) st->videoEnable = enable;
}

bool CKXChnCodeCfg::GetIsStreamAudioEnable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->audioEnable;
}

void CKXChnCodeCfg::SetIsStreamAudioEnable(int s, bool enable) {
    if (Stream* st = StreamOf(s)) st->audioEnable = enable;
}

bool CKXChnCodeCfg::GetIsStreamVideoVariable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->videoVariable;
}

bool CKXChnCodeCfg::GetIsStreamAudioVariable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->audioVariable;
}

int CKXChnCodeCfg::GetMainstreamSupportResolutionTypeCount() const {
    return static_cast<int>(m_mainSizes.size());
}

const CKXResolutionInfo* CKXChnCodeCfg::GetMainstreamSupportResolutionType(int index) const {
    if (index < 0 || index >= GetMainstreamSupportResolutionTypeCount()) return nullptr;
    return &m_mainSizes[index];
}

const CKXResolutionInfo* CKXChnCodeCfg::GetMainstreamSupportResolutionTypeByRetype(
    const CKXSize& size) const {
    for (const CKXResolutionInfo& r : m_mainSizes)
        if (r.GetSize() == size) return &r;
    return nullptr;
}

// Both the stream number and the main size have to match a list exactly. Null therefore has two
// meanings: the channel lacks the stream, or the device sent no list for that main size.
const CKXOtherStreamResolutionType* CKXChnCodeCfg::GetOtherstreamSupportResolutionTypeByMainReType(
    int s, const CKXSize& mainSize) const {
    if (!StreamOf(s)) return nullptr;
    for (const CKXOtherStreamResolutionType& o : m_otherSizes)
        if (o.GetStream() == s && o.GetMainReType() == mainSize) return &o;
    return nullptr;
}

const CKXResolutionInfo* CKXChnCodeCfg::GetOtherstreamSupportResolutionTypeByMainReType(
    int s, const CKXSize& mainSize, const CKXSize& size) const {
    const CKXOtherStreamResolutionType* list =
        GetOtherstreamSupportResolutionTypeByMainReType(s, mainSize);
    return list ? list->FindStreamSupportReType(size) : nullptr;
}

const CKXSize* CKXChnCodeCfg::GetCurReType(int s) const {
    const Stream* st = StreamOf(s);
    return st ? &st->size : nullptr;
}

void CKXChnCodeCfg::SetCurReType(int s, const CKXResolutionInfo* entry) {
    // A null entry leaves the current size alone, so the result of a failed size lookup can be
    // passed straight in.
    if (entry) SetCurReType(s, entry->GetSize());
}

void CKXChnCodeCfg::SetCurReType(int s, const CKXSize& size) {
    if (Stream* st = StreamOf(s)) st->size = size;
}

int CKXChnCodeCfg::GetStreamCurFPS(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->fps : 0;
}

void CKXChnCodeCfg::SetStreamCurFPS(int s, int fps) {
    if (Stream* st = StreamOf(s)) st->fps = fps;
}

// The main and alarm streams share the main size list. For the others, the lists of every main
// size are searched in order and the first entry of the wanted size is returned, whichever main
// size its list belongs to.
const CKXResolutionInfo* CKXChnCodeCfg::FindSize(int s, const CKXSize& size) const {
    if (s == KX_STREAM_MAIN || s == KX_STREAM_ALARM)
        return GetMainstreamSupportResolutionTypeByRetype(size);
    for (const CKXOtherStreamResolutionType& o : m_otherSizes) {
        if (o.GetStream() != s) continue;
        if (const CKXResolutionInfo* r = o.FindStreamSupportReType(size)) return r;
    }
    return nullptr;
}

// The three frame rate arguments are unnamed because they do not affect the result. A stream with
// a maximum of 30 and a size entry of 20 gets 20; if the entry says 0, or the size is not in the
// lists, it keeps 30.
int CKXChnCodeCfg::GetMaxFPS(int s, int, int, int, const CKXSize* size1, const CKXSize* size2,
                             const CKXSize* size3, int* maxFps, int* maxFps2, int* maxFps3) const {
    // Each stream has an encoder budget of its own on these devices: its
    // highest frame rate is its maximum, lowered by what its size allows, and
    // the other streams' frame rates take nothing from it. The alarm stream
    // records at the main stream's size.
    const CKXSize* sizes[4] = {size1, size2, size3, size1};
    // Streams the channel lacks are skipped below and keep this 0, which is then what the out
    // pointers receive for them.
    int result[4] = {0, 0, 0, 0};
    for (int stream = 1; stream <= 4; ++stream) {
        const Stream* st = StreamOf(stream);
        if (!st) continue;
        const CKXSize& size = sizes[stream - 1] ? *sizes[stream - 1] : st->size;
        int max = st->ability.GetMaxFPS();
        const CKXResolutionInfo* r = FindSize(stream, size);
        if (r && r->GetMaxFPS() > 0) max = std::min(max, r->GetMaxFPS());
        result[stream - 1] = max;
    }
    const int answer = s >= 1 && s <= 4 ? result[s - 1] : 0;
    // This is the answer for stream s, not for stream 1. With s = 2, *maxFps and *maxFps2 get the
    // same number.
    if (maxFps) *maxFps = answer;
    if (maxFps2) *maxFps2 = result[1];
    if (maxFps3) *maxFps3 = result[2];
    return answer;
}

int CKXChnCodeCfg::GetStreamCurBRC(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->brc : 0;
}

void CKXChnCodeCfg::SetStreamCurBRC(int s, int brc) {
    if (Stream* st = StreamOf(s)) st->brc = brc;
}

bool CKXChnCodeCfg::GetIsStreamBRCVariable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->brcVariable;
}

int CKXChnCodeCfg::GetStreamQuality(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->quality : 0;
}

void CKXChnCodeCfg::SetStreamQuality(int s, int quality) {
    if (Stream* st = StreamOf(s)) st->quality = quality;
}

int CKXChnCodeCfg::GetStreamBitRateValue(int s, const CKXSize& size, int quality, int fps) const {
    const Stream* st = StreamOf(s);
    const CKXResolutionInfo* r = st ? FindSize(s, size) : nullptr;
    if (!r || quality < 0 || quality > 5 || fps <= 0) return 0;
    // The size's own limit is the base of the scaling, and the stream's limit stands in when the
    // entry has none. If neither is positive there is nothing to divide by, and the table rate is
    // returned unscaled.
    int maxFps = r->GetMaxFPS() > 0 ? r->GetMaxFPS() : st->ability.GetMaxFPS();
    if (maxFps <= 0) return r->GetBitrate(quality);
    // The table holds the rates at the highest frame rate; fewer frames need
    // proportionally fewer bits, rounded to whole Kb/s and never below 32.
    long long value = static_cast<long long>(r->GetBitrate(quality)) * std::min(fps, maxFps) / maxFps;
    // Multiplying in long long before dividing avoids int overflow and keeps precision: 4096 Kb/s
    // at 25 frames becomes 4096 * 12 / 25 = 1966 for 12 frames. A request above the maximum is
    // held to it by std::min, so 60 frames would still give 4096.
    return static_cast<int>(std::max<long long>(value, 32));
}

int CKXChnCodeCfg::GetStreamBitrate(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->bitrate : 0;
}

void CKXChnCodeCfg::SetStreamBitrate(int s, int kbps) {
    if (Stream* st = StreamOf(s)) st->bitrate = kbps;
}

int CKXChnCodeCfg::GetStreamGOP(int s) const {
    const Stream* st = StreamOf(s);
    return st ? st->gop : 0;
}

void CKXChnCodeCfg::SetStreamGOP(int s, int gop) {
    if (Stream* st = StreamOf(s)) st->gop = gop;
}

const CKXChnAbility* CKXChnCodeCfg::GetStreamAbility(int s) const {
    const Stream* st = StreamOf(s);
    return st ? &st->ability : nullptr;
}

bool CKXChnCodeCfg::GetIsStreamSupportH264Plus(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->plusSupported;
}

bool CKXChnCodeCfg::GetIsStreamH246PlusEnable(int s) const {
    const Stream* st = StreamOf(s);
    return st && st->plusEnable;
}

void CKXChnCodeCfg::SetIsStreamH246PlusEnable(int s, bool enable) {
    if (Stream* st = StreamOf(s)) st->plusEnable = enable;
}

CKXCodeCfg::CKXCodeCfg() : m_nValid(0), m_nChannel(0) {}

// Hands out a modifiable pointer into m_channels, which is how the caller reaches the setters.
// Another successful get or RemoveAllChnCodeCfg destroys the element, so the pointer has to be
// fetched again afterwards.
CKXChnCodeCfg* CKXCodeCfg::GetChnCodeCfg(int channel) {
    for (CKXChnCodeCfg& c : m_channels)
        if (c.GetChannel() == channel) return &c;
    return nullptr;
}

// The channel number is kept, so the object can go straight into another get for the same channel.
void CKXCodeCfg::RemoveAllChnCodeCfg() {
    m_channels.clear();
    m_nValid = 0;
}
