// Bit rates offered for a channel group: two built-in tables (PAL and NTSC)
// by resolution id, quality and frame rate, scaled by the codec.
#pragma once

#include "EncodeResolutions.h"

#include <array>
#include <cstdint>

namespace capacity {

constexpr int kResolutionRows = 33;  // resolution ids 0 to 32
constexpr int kQualityLevels = 6;    // 0 lowest to 5 best
constexpr int kPalFrameRates = 25;
constexpr int kNtscFrameRates = 30;
constexpr int kCodecCount = 4;

// Per resolution id: the rate at 1 fps for quality 0 to 5, then the rate at
// the top frame rate (25 PAL, 30 NTSC) for quality 0 to 5, in Kb/s.
using BitrateRow = std::array<uint16_t, 2 * kQualityLevels>;
extern const BitrateRow PalBitrateTable[kResolutionRows];
extern const BitrateRow NtscBitrateTable[kResolutionRows];

// Codec names in list order; their index selects the factor.
extern const char* const kCodecNames[kCodecCount];
// 1.0 for H.264, 0.5 for H.265 and H.264+, 0.375 for H.265+; 1.0 for an
// index outside the list.
float CodecFactor(int codecIndex);

// Rates for every quality at 1 to frameRates fps; entry [q][j] is the rate at
// j + 1 fps. Only the first frameRates columns are filled.
struct RateTable {
    int frameRates = 0;
    uint16_t rates[kQualityLevels][kNtscFrameRates] = {};

    // The rate for quality at fps, with both clamped into the table so a
    // stray value never reads outside it; 0 for an empty table.
    uint16_t At(int quality, int fps) const;
};

// Interpolates a table row linearly from its 1 fps value to its top value,
// rounding half up.
RateTable BuildRates(const BitrateRow& row, int frameRates);
inline RateTable BuildPalRates(int row) {
    return BuildRates(PalBitrateTable[row], kPalFrameRates);
}
inline RateTable BuildNtscRates(int row) {
    return BuildRates(NtscBitrateTable[row], kNtscFrameRates);
}

// The table row for a resolution: the selected id when it names a row (pass
// -1 for no selection), else the smallest listed id that names one, else row
// 0. A file with no usable resolution therefore still gives valid rates.
int ResolveRateRow(int selectedId, const Resolutions& resolutions);

// The bit rate shown for a table rate under a codec: the product as a 32-bit
// float, cut to its whole part.
int32_t CodecBitrate(uint16_t rate, int codecIndex);

// The frame rate to select after the list is refilled with 1..count: the
// previous number, 25 when there was none, at most count.
int FrameRateAfterRefill(int previous, int count);

}  // namespace capacity
