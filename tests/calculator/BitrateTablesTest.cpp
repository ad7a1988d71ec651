/*
 * Checks how a bitrate is found for a channel group: a table is built for one resolution row under
 * PAL or NTSC, read by quality and frame rate, then scaled by codec. The other tests cover the
 * choices made before that lookup, namely which row a resolution id leads to and which frame rate
 * stays selected when the standard changes. Stray input has to end in a usable value at each of
 * these steps.
 */
#include "BitrateTables.h"

#include <gtest/gtest.h>

using namespace capacity;

namespace {

struct RateCase {
    const char* name;
    bool pal;
    int row;
    int quality;
    int fps;
    int codec;
    int32_t shown;
};

// Worked by hand: rate(f) = floor(low + (f - 1) x (high - low) / (top - 1) + 0.5),
// then x codec factor, cut to the whole part.
TEST(BitrateTables, RatesByFrameRateAndCodec) {
    const RateCase cases[] = {
        {"pal_q5_1fps", true, 0, 5, 1, 0, 477},
        {"pal_q5_13fps", true, 0, 5, 13, 0, 1519},  // 477 + 12 x 2083 / 24 = 1518.5
        {"pal_q5_25fps", true, 0, 5, 25, 0, 2560},
        {"ntsc_q0_1fps", false, 0, 0, 1, 0, 81},
        {"ntsc_q0_30fps", false, 0, 0, 30, 0, 512},
        {"ntsc_q0_15fps", false, 0, 0, 15, 0, 289},  // 81 + 14 x 431 / 29 = 289.07
        {"pal_h265plus", true, 0, 5, 25, 3, 960},    // 2560 x 0.375
        {"pal_h265_cuts", true, 0, 5, 1, 1, 238},    // 477 x 0.5 = 238.5
        {"pal_h264plus", true, 0, 5, 25, 2, 1280},
        {"pal_row32_q5_1fps", true, 32, 5, 1, 0, 7680},
        {"pal_zero_row", true, 30, 5, 25, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RateTable table = c.pal ? BuildPalRates(c.row) : BuildNtscRates(c.row);
        EXPECT_EQ(CodecBitrate(table.At(c.quality, c.fps), c.codec), c.shown);
    }
}

TEST(BitrateTables, StrayInputsStayInsideTheTable) {
    const RateTable pal = BuildPalRates(0);
    EXPECT_EQ(pal.At(5, 30), 2560);  // a 30 fps pick under PAL reads its top rate
    // Both inputs are out of range: quality 9 falls back to 5 and 0 fps to 1, the pal_q5_1fps
    // value.
    EXPECT_EQ(pal.At(9, 0), 477);
    EXPECT_EQ(RateTable().At(0, 1), 0);
    // A codec index outside the list leaves the rate unscaled.
    EXPECT_EQ(CodecBitrate(1000, -1), 1000);
}

struct RowCase {
    const char* name;
    int selected;
    Resolutions listed;
    int row;
};

// A selected id that has a row wins; otherwise the smallest listed id that has one is taken, and
// row 0 if none has. With 40 selected and 40 and 12 listed, 40 is beyond the table, so 12 is used.
TEST(BitrateTables, ResolutionPicksAValidRow) {
    const RowCase cases[] = {
        {"selected_in_table", 7, {{3, "a"}, {7, "b"}}, 7},
        {"no_selection_smallest_listed", -1, {{9, "a"}, {4, "b"}}, 4},
        {"selected_beyond_table", 40, {{40, "x"}, {12, "y"}}, 12},
        {"nothing_listed", -1, {}, 0},  // empty or unreadable file
        {"only_ids_beyond_table", 33, {{-2, "a"}, {33, "b"}}, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveRateRow(c.selected, c.listed), c.row);
    }
}

TEST(BitrateTables, FrameRateAfterSwitchingStandard) {
    EXPECT_EQ(FrameRateAfterRefill(30, kPalFrameRates), 25);   // NTSC 30 -> PAL
    EXPECT_EQ(FrameRateAfterRefill(25, kNtscFrameRates), 25);  // PAL 25 stays
    EXPECT_EQ(FrameRateAfterRefill(12, kNtscFrameRates), 12);
    EXPECT_EQ(FrameRateAfterRefill(0, kNtscFrameRates), 25);  // empty list
}

}  // namespace
