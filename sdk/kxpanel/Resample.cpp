/*
 * Resamples rows of 8-bit pixels, doing the column arithmetic once for each pair of widths instead
 * of once a row. Prepare builds a table of source columns and, on x86 processors with SSSE3, byte
 * masks for leading blocks of sixteen pixels; Row gathers those blocks first and takes the
 * remaining pixels from the table. Prepare has to run before Row, whose buffers must match the
 * widths it was given.
 */
#include "Resample.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KXPANEL_WIDE_ROWS 1
#endif

namespace kxpanel {
namespace {

#ifdef KXPANEL_WIDE_ROWS
bool HasByteShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

__attribute__((target("ssse3"))) void WideRow(const uint8_t* from, uint8_t* to, const int* starts,
                                              const uint8_t* masks, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* p = from + starts[b];
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i lowMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 32 * b));
        const __m128i highMask =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 32 * b + 16));
        const __m128i out =
            _mm_or_si128(_mm_shuffle_epi8(low, lowMask), _mm_shuffle_epi8(high, highMask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * b), out);
    }
}
#endif

}  // namespace

void RowSampler::Prepare(int srcWidth, int dstWidth) {
    if (srcWidth == srcWidth_ && dstWidth == dstWidth_) return;
    srcWidth_ = srcWidth;
    dstWidth_ = dstWidth;
    columns_.resize(static_cast<size_t>(dstWidth));
    // The product is formed in 64 bits because two widths near 65535 overflow an int. For 1920 to
    // 640, pixel 5 takes column 15.
    for (int x = 0; x < dstWidth; ++x)
        columns_[x] = static_cast<uint16_t>(int64_t(x) * srcWidth / dstWidth);
    starts_.clear();
    masks_.clear();
#ifdef KXPANEL_WIDE_ROWS
    if (!HasByteShuffle()) return;
    // Blocks from the left for as long as a block's pixels lie within 32
    // source bytes that end inside the row; the rest goes one by one.
    for (int x = 0; x + 16 <= dstWidth; x += 16) {
        const int start = columns_[x];
        // From 1920 to 960 a block spans 30 columns and fits; from 1920 to 640 it spans 45, so no
        // block is made. The loop stops instead of skipping, since Row takes the blocks as one
        // unbroken run from pixel 0.
        if (columns_[x + 15] - start >= 32 || start + 32 > srcWidth) break;
        starts_.push_back(start);
        uint8_t mask[32];
        for (int i = 0; i < 16; ++i) {
            const int offset = columns_[x + i] - start;
            // Offset 18 gives 0x80 here and 2 in the second mask; a shuffle writes zero for 0x80,
            // so WideRow can join the halves with OR.
            mask[i] = offset < 16 ? uint8_t(offset) : 0x80;
            mask[16 + i] = offset >= 16 ? uint8_t(offset - 16) : 0x80;
        }
        masks_.insert(masks_.end(), mask, mask + 32);
    }
#endif
}

void RowSampler::Row(const uint8_t* from, uint8_t* to) const {
    int x = 0;
#ifdef KXPANEL_WIDE_ROWS
    if (!starts_.empty()) {
        WideRow(from, to, starts_.data(), masks_.data(), starts_.size());
        x = WidePixels();
    }
#endif
    const uint16_t* c = columns_.data();
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four pixels gathered into one store.
    for (; x + 4 <= dstWidth_; x += 4) {
        const uint32_t four = uint32_t(from[c[x]]) | uint32_t(from[c[x + 1]]) << 8 |
                              uint32_t(from[c[x + 2]]) << 16 | uint32_t(from[c[x + 3]]) << 24;
        std::memcpy(to + x, &four, 4);
    }
#endif
    for (; x < dstWidth_; ++x) to[x] = from[c[x]];
}

}  // namespace kxpanel
