// The live panel's nearest-neighbour resampling of picture rows, on its
// wide path and one pixel at a time alike.

#include "Resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Widths {
    int src;
    int dst;
};

// A row of random bytes with a margin behind it that must stay untouched.
std::vector<uint8_t> RandomRow(int width, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (uint8_t& b : row) b = static_cast<uint8_t>(random());
    return row;
}

class RowSamplerTest : public ::testing::TestWithParam<Widths> {};

TEST_P(RowSamplerTest, EachPixelIsItsNearestSourcePixel) {
    const Widths w = GetParam();
    const std::vector<uint8_t> from = RandomRow(w.src, uint32_t(w.src * 7919 + w.dst));
    std::vector<uint8_t> to(static_cast<size_t>(w.dst) + 32, 0xEE);
    kxpanel::RowSampler sampler;
    sampler.Prepare(w.src, w.dst);
    sampler.Row(from.data(), to.data());
    int wrong = 0;
    for (int x = 0; x < w.dst; ++x) wrong += to[x] != from[int64_t(x) * w.src / w.dst];
    EXPECT_EQ(wrong, 0);
    for (size_t x = size_t(w.dst); x < to.size(); ++x)
        ASSERT_EQ(to[x], 0xEE) << "wrote past the row";
}

INSTANTIATE_TEST_SUITE_P(
    Widths, RowSamplerTest,
    ::testing::Values(Widths{1920, 1152},  // a 1080p picture in a live window
                      Widths{960, 576},    // its colour planes
                      Widths{1920, 1151},  // a width in no whole blocks
                      Widths{704, 1152},   // grown
                      Widths{1920, 960},   // halved: sixteen pixels span 31 bytes
                      Widths{1920, 600},   // more than halved: one at a time
                      Widths{4000, 1999},  // the largest sensor
                      Widths{32, 31},      // one block whose 32 bytes end at the row's end
                      Widths{31, 16},      // one block that would read past the row
                      Widths{15, 7}, Widths{1, 5}, Widths{5, 1}),
    [](const ::testing::TestParamInfo<Widths>& info) {
        return std::to_string(info.param.src) + "to" + std::to_string(info.param.dst);
    });

// The widths a live window shows a 1080p picture at go the wide way where
// the processor has it.
TEST(RowSampler, PanelWidthsGoTheWideWay) {
    kxpanel::RowSampler sampler;
    sampler.Prepare(1920, 1152);
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3")) {
        // All but the last block, whose 32 bytes would end past the row.
        EXPECT_EQ(sampler.WidePixels(), 1152 - 16);
        sampler.Prepare(31, 16);
        EXPECT_EQ(sampler.WidePixels(), 0) << "its 32 bytes would end past the row";
        sampler.Prepare(1920, 600);
        EXPECT_EQ(sampler.WidePixels(), 0) << "sixteen pixels span more than 32 bytes";
    }
#endif
}

}  // namespace
