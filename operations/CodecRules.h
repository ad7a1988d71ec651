// The rules of the stream settings dialog, without widgets: what each list
// offers and selects for a stream, the sizes the right column may show, the
// GOP range and the GOP a save writes, the frame-rate selection, and whether
// a save needs the device to reboot.
//
// A "column" is one side of the dialog: the left shows stream 1 (main) or 4
// (alarm recording), the right stream 2 (sub) or 3 (third).
#pragma once

#include <QString>
#include <vector>

#include "KXCodeCfg.h"

namespace codec {

// An entry of a list: its text (a language key when isKey) and item data.
struct Entry {
    QString text;
    int data = 0;
    bool isKey = false;
};

// The compressions of the channel's main stream: "H.264" (7) and "H.265" (8),
// each when offered. Literal names, not keys.
std::vector<Entry> CompressionEntries(const CKXChnCodeCfg& cfg, int stream);
// The list entry (7 or 8) a stream's current compression selects, or -1.
int CompressionEntryOf(int compression);

// The profiles of kind (7 or 8) that stream t offers, in list order (keys).
// Empty when the stream has no profile choice.
std::vector<Entry> ProfileEntries(const CKXChnCodeCfg& cfg, int kind, int t);

// The right column's streams: "SubStream" (2), then "strThirdStream" (3),
// each when the channel has it.
std::vector<Entry> SubStreamEntries(const CKXChnCodeCfg& cfg);
// The left column's streams: "tx.Main_stream" (1), "C_Rec_Alarm" (4) when
// the channel has it.
std::vector<Entry> MainStreamEntries(const CKXChnCodeCfg& cfg);

// The index of size in sizes by encoder resolution id, or -1.
int IndexOfSize(const std::vector<CKXSize>& sizes, const CKXSize* size);

// The main stream's sizes, in the device's order.
std::vector<CKXSize> MainSizes(const CKXChnCodeCfg& cfg);

// The right column's sizes for stream s: the sizes s offers with the main
// stream at a, in that order, that it also offers with the main stream at b.
// Empty when either list is missing. leftStream is 1 or 4, leftSize the size
// selected on the left (null: none).
std::vector<CKXSize> SubSizes(const CKXChnCodeCfg& cfg, int s, int leftStream,
                              const CKXSize* leftSize);

// The frame-rate list holds 1..count; the index that shows current, or the
// last entry when current lies outside.
int FrameRateIndex(int current, int count);
// The number of frame rates stream s offers at size, its own stream running
// at the other streams' current rates.
int FrameRateCount(const CKXChnCodeCfg& cfg, int s, const CKXSize& size);

// The six bit rates (Kb/s) of stream s at size and fps, quality 0 to 5.
std::vector<int> Bitrates(const CKXChnCodeCfg& cfg, int s, const CKXSize& size, int fps);
// The quality whose bit rate equals kbps (the last one), or fallback.
int QualityOfBitrate(const std::vector<int>& bitrates, int kbps, int fallback);

// The GOP range a stream shows: its own when the minimum lies below the
// maximum, else 10 to 100.
struct GopRange {
    int min = 10;
    int max = 100;
};
GopRange ShownGopRange(const CKXChnAbility* ability);
QString GopRangeText(const GopRange& range);
// The range back from its text ("min~max"); false when it is none.
bool ParseGopRange(const QString& text, GopRange* range);
// What the GOP edit shows for a stream's GOP: the device's number (0
// included), or nothing when it is below 0.
QString GopEditText(int gop);
// The GOP a save writes from the edit's text: the device's own value when
// the edit holds no number or that same value (written back unchanged, even
// outside the range), else the number at its start kept within range.
int GopToSave(const QString& editText, const GopRange& range, int deviceGop);

// Whether the GOP edit, when it is left, keeps its text as it is: empty, or
// the stream's own value as the device gave it (0 included, which no range
// allows but the device takes back unchanged). Any other number is kept
// within the range shown.
bool GopKeptOnLeave(const QString& editText, int deviceGop);

// Whether writing left size mainSize for stream u (and rightSize for stream
// r, when the right column shows one) moves a stream into another resolution
// group, which the device applies only after a reboot. A save of the main
// stream writes its size to the alarm stream too, so that stream counts as
// well.
bool NeedsReboot(const CKXChnCodeCfg& cfg, int u, const CKXSize& mainSize, int r,
                 const CKXSize* rightSize);

}  // namespace codec
