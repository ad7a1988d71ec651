/*
 * Works out from a channel's CKXChnCodeCfg which encoding choices can be offered, which of them is
 * current, and what a typed GOP becomes when saved. The configuration is only read. List builders
 * leave out what it does not support, and the index functions answer -1 when nothing fits. The
 * sub-stream sizes depend on the main and alarm sizes together, so they have to be built again
 * when either changes. NeedsReboot compares resolution groups and not sizes, so a new size within
 * the same group needs no reboot.
 */
#include "CodecRules.h"

#include <QStringList>

#include "Language.h"

namespace codec {

std::vector<Entry> CompressionEntries(const CKXChnCodeCfg& cfg, int stream) {
    std::vector<Entry> entries;
    // The last field is false because the text is a plain name; the entries made from LANGKEY
    // texts further down pass true.
    if (cfg.GetIsSupportCompressionFormat(stream, KX_CAPTURE_COMP_H264))
        entries.push_back({QStringLiteral("H.264"), KX_CAPTURE_COMP_H264, false});
    if (cfg.GetIsSupportCompressionFormat(stream, KX_CAPTURE_COMP_H265))
        entries.push_back({QStringLiteral("H.265"), KX_CAPTURE_COMP_H265, false});
    return entries;
}

// Folds the three H.264 values into the one CompressionEntries offers, so a channel set to
// baseline or high still finds its entry. ProfileEntries tells the three apart. Other formats give
// -1.
int CompressionEntryOf(int compression) {
    switch (compression) {
        case KX_CAPTURE_COMP_H264:
        case KX_CAPTURE_COMP_H264_BASELINE:
        case KX_CAPTURE_COMP_H264_HIGH:
            return KX_CAPTURE_COMP_H264;
        case KX_CAPTURE_COMP_H265:
            return KX_CAPTURE_COMP_H265;
        default:
            return -1;
    }
}

std::vector<Entry> ProfileEntries(const CKXChnCodeCfg& cfg, int kind, int t) {
    std::vector<Entry> entries;
    if (!cfg.GetIsStreamSupportComplexity(t)) return entries;
    if (kind == KX_CAPTURE_COMP_H264) {
        if (cfg.GetIsSupportComplexityType(KX_CAPTURE_COMP_H264_BASELINE))
            entries.push_back({QStringLiteral(LANGKEY("Baseline")), KX_PROFILE_BASELINE, true});
        // The plain H.264 value also stands for the main profile, beside its own baseline and high
        // values.
        if (cfg.GetIsSupportComplexityType(KX_CAPTURE_COMP_H264))
            entries.push_back({QStringLiteral(LANGKEY("MainProfile")), KX_PROFILE_MAIN, true});
        if (cfg.GetIsSupportComplexityType(KX_CAPTURE_COMP_H264_HIGH))
            entries.push_back({QStringLiteral(LANGKEY("HighProfile")), KX_PROFILE_HIGH, true});
    } else if (kind == KX_CAPTURE_COMP_H265 &&
               cfg.GetIsSupportComplexityType(KX_CAPTURE_COMP_H265)) {
        entries.push_back({QStringLiteral(LANGKEY("MainProfile")), KX_PROFILE_MAIN, true});
    }
    return entries;
}

std::vector<Entry> MainStreamEntries(const CKXChnCodeCfg& cfg) {
    // The main stream is listed without asking, so this list is never empty, unlike that of
    // SubStreamEntries.
    std::vector<Entry> entries{{QStringLiteral(LANGKEY("tx.Main_stream")), KX_STREAM_MAIN, true}};
    if (cfg.GetIsSupportOtherStream(KX_STREAM_ALARM))
        entries.push_back({QStringLiteral(LANGKEY("C_Rec_Alarm")), KX_STREAM_ALARM, true});
    return entries;
}

std::vector<Entry> SubStreamEntries(const CKXChnCodeCfg& cfg) {
    std::vector<Entry> entries;
    if (cfg.GetIsSupportOtherStream(KX_STREAM_SUB))
        entries.push_back({QStringLiteral(LANGKEY("SubStream")), KX_STREAM_SUB, true});
    if (cfg.GetIsSupportOtherStream(KX_STREAM_THIRD))
        entries.push_back({QStringLiteral(LANGKEY("strThirdStream")), KX_STREAM_THIRD, true});
    return entries;
}

int IndexOfSize(const std::vector<CKXSize>& sizes, const CKXSize* size) {
    if (!size) return -1;
    // Sizes are matched by resolution id and not by width and height, so two sizes that share an
    // id count as equal. The first match wins.
    const int id = CKXCommon::GetEncodeResolution(size->GetWidth(), size->GetHeight());
    for (size_t i = 0; i < sizes.size(); ++i)
        if (CKXCommon::GetEncodeResolution(sizes[i].GetWidth(), sizes[i].GetHeight()) == id)
            return static_cast<int>(i);
    return -1;
}

std::vector<CKXSize> MainSizes(const CKXChnCodeCfg& cfg) {
    std::vector<CKXSize> sizes;
    // Missing entries are skipped, so a position in the result can be lower than the type index it
    // came from.
    for (int i = 0; i < cfg.GetMainstreamSupportResolutionTypeCount(); ++i)
        if (const CKXResolutionInfo* info = cfg.GetMainstreamSupportResolutionType(i))
            sizes.push_back(info->GetSize());
    return sizes;
}

// Lists the sizes that fit two main-type sizes at once, the main stream's and the alarm stream's.
// leftSize stands in for whichever of the two is being edited, and the other comes from the
// configuration. If a needed size or either lookup is missing, the list is empty.
std::vector<CKXSize> SubSizes(const CKXChnCodeCfg& cfg, int s, int leftStream,
                              const CKXSize* leftSize) {
    std::vector<CKXSize> sizes;
    CKXSize a, b;
    if (leftStream == KX_STREAM_ALARM) {
        const CKXSize* main = cfg.GetCurReType(KX_STREAM_MAIN);
        if (!main || !leftSize) return sizes;
        a = *main;
        b = *leftSize;
    } else {
        if (!leftSize) return sizes;
        a = *leftSize;
        const CKXSize* alarm = cfg.GetCurReType(KX_STREAM_ALARM);
        // Without a valid alarm size both lookups use the same size, and the comparison below
        // removes nothing.
        b = alarm && alarm->isValid() ? *alarm : a;
    }
    const CKXOtherStreamResolutionType* la =
        cfg.GetOtherstreamSupportResolutionTypeByMainReType(s, a);
    const CKXOtherStreamResolutionType* lb =
        cfg.GetOtherstreamSupportResolutionTypeByMainReType(s, b);
    if (!la || !lb) return sizes;
    // Keeps the order of the first list: if it offers 704x576 and 352x288 and the second only
    // 352x288, the result is 352x288.
    for (int i = 0; i < la->GetCount(); ++i) {
        const CKXResolutionInfo* entry = la->GetAt(i);
        if (entry && lb->FindStreamSupportReType(entry->GetSize()))
            sizes.push_back(entry->GetSize());
    }
    return sizes;
}

// The entries are the rates 1 to count, so rate 15 of 25 is at index 14. A rate outside that
// range, such as 30 or 0, selects the last entry, 24. An empty list gives -1.
int FrameRateIndex(int current, int count) {
    if (count < 1) return -1;
    return current >= 1 && current <= count ? current - 1 : count - 1;
}

int FrameRateCount(const CKXChnCodeCfg& cfg, int s, const CKXSize& size) {
    // If GetMaxFPS writes nothing the count stays 0, for which FrameRateIndex answers -1.
    int max = 0;
    cfg.GetMaxFPS(s, cfg.GetStreamCurFPS(KX_STREAM_MAIN), cfg.GetStreamCurFPS(KX_STREAM_SUB),
                  cfg.GetStreamCurFPS(KX_STREAM_THIRD), &size, &size, &size, &max, nullptr,
                  nullptr);
    return max;
}

// QualityOfBitrate reads a position in this list as a quality, so the qualities must start at 0
// and have no gaps.
std::vector<int> Bitrates(const CKXChnCodeCfg& cfg, int s, const CKXSize& size, int fps) {
    std::vector<int> values;
    for (int q = QUALITY_LOWEST; q <= QUALITY_BEST; ++q)
        values.push_back(cfg.GetStreamBitRateValue(s, size, q, fps));
    return values;
}

int QualityOfBitrate(const std::vector<int>& bitrates, int kbps, int fallback) {
    int quality = fallback;
    // The loop does not stop at a match, so the highest quality wins when several share a bitrate:
    // 1024 in {512, 1024, 1024} gives 2.
    for (size_t q = 0; q < bitrates.size(); ++q)
        if (bitrates[q] == kbps) quality = static_cast<int>(q);
    return quality;
}

GopRange ShownGopRange(const CKXChnAbility* ability) {
    GopRange range;
    // With no ability, or with limits that span nothing, the defaults of GopRange stay.
    if (ability && ability->GetMinGOP() < ability->GetMaxGOP()) {
        range.min = ability->GetMinGOP();
        range.max = ability->GetMaxGOP();
    }
    return range;
}

QString GopRangeText(const GopRange& range) {
    return QStringLiteral("%1~%2").arg(range.min).arg(range.max);
}

// Reads back what GopRangeText writes. "1~100" gives 1 and 100, while "100~1" is refused. *range
// is written only on success.
bool ParseGopRange(const QString& text, GopRange* range) {
    const QStringList parts = text.split(QLatin1Char('~'));
    if (parts.size() != 2) return false;
    bool okMin = false, okMax = false;
    const int min = parts[0].trimmed().toInt(&okMin);
    const int max = parts[1].trimmed().toInt(&okMax);
    if (!okMin || !okMax || min > max) return false;
    range->min = min;
    range->max = max;
    return true;
}

QString GopEditText(int gop) {
    return gop >= 0 ? QString::number(gop) : QString();
}

namespace {

// The number at the start of a GOP edit's text: false without one; ok false
// for one too long for any type.
bool LeadingNumber(const QString& editText, qlonglong* value, bool* ok) {
    // Text after the digits is ignored, so "50 x" reads as 50. When ok comes back false *value is
    // 0, so callers have to test ok before using it.
    const QString text = editText.trimmed();
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    if (digits == 0) return false;
    *value = text.left(digits).toLongLong(ok);
    return true;
}

}  // namespace

bool GopKeptOnLeave(const QString& editText, int deviceGop) {
    // An emptied field counts as kept, but text that does not begin with a digit does not.
    if (editText.trimmed().isEmpty()) return true;
    qlonglong value = 0;
    bool ok = false;
    return LeadingNumber(editText, &value, &ok) && ok && value == deviceGop;
}

// The device's own value is accepted before any clamping, so one outside the range survives a
// save. With range 1 to 100 and device value 150, "150" stays 150, "200" gives 100, "0" gives 1,
// and text without a leading number gives 150.
int GopToSave(const QString& editText, const GopRange& range, int deviceGop) {
    qlonglong value = 0;
    bool ok = false;
    if (!LeadingNumber(editText, &value, &ok)) return deviceGop;
    // A number too long for any type is above every range.
    if (ok && value == deviceGop) return deviceGop;
    // !ok has to be tested here, because the value is then 0 and would otherwise fall through to
    // the lower limit.
    if (!ok || value > range.max) return range.max;
    if (value < range.min) return range.min;
    return static_cast<int>(value);
}

// True when a stream that is written moves to a size in another resolution group. A size the
// configuration does not list cannot be compared and counts as no change.
bool NeedsReboot(const CKXChnCodeCfg& cfg, int u, const CKXSize& mainSize, int r,
                 const CKXSize* rightSize) {
    const CKXResolutionInfo* mainEntry = cfg.GetMainstreamSupportResolutionTypeByRetype(mainSize);
    if (!mainEntry) return false;
    // The streams that take mainSize: the left one, and the alarm stream
    // beside the main stream.
    std::vector<int> written{u};
    if (u == KX_STREAM_MAIN && cfg.GetIsSupportOtherStream(KX_STREAM_ALARM))
        written.push_back(KX_STREAM_ALARM);
    // One stream that changes group is enough. A stream whose current size is unknown or unlisted
    // is passed over.
    for (int stream : written)
        if (const CKXSize* current = cfg.GetCurReType(stream))
            if (const CKXResolutionInfo* now =
                    cfg.GetMainstreamSupportResolutionTypeByRetype(*current))
                if (now->getResGroup() != mainEntry->getResGroup()) return true;
    // Without a second size, the streams checked above decide alone.
    if (!rightSize) return false;
    const CKXOtherStreamResolutionType* offered =
        cfg.GetOtherstreamSupportResolutionTypeByMainReType(r, mainSize);
    const CKXResolutionInfo* subEntry =
        offered ? offered->FindStreamSupportReType(*rightSize) : nullptr;
    const CKXSize* current = cfg.GetCurReType(r);
    if (!subEntry || !current) return false;
    // The current size is looked up under the new main size, as the chosen one was, so both groups
    // come from the same list. If it is not offered there, the answer is false.
    const CKXResolutionInfo* now =
        cfg.GetOtherstreamSupportResolutionTypeByMainReType(r, mainSize, *current);
    return now && now->getResGroup() != subEntry->getResGroup();
}

}  // namespace codec
