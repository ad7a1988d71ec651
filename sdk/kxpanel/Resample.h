// Nearest-neighbour resampling of 8-bit picture planes, as a live panel
// shrinks or grows a decoded picture to its own size: cheap, and at a live
// view's sizes as good as filtering.
#pragma once

#include <cstdint>
#include <vector>

namespace kxpanel {

// Samples rows of srcWidth pixels to dstWidth pixels: output pixel x takes
// source pixel x * srcWidth / dstWidth. Where the processor can, sixteen
// output pixels are gathered at once from the 32 source bytes they lie in.
class RowSampler {
public:
    // Sets the widths; cheap when they did not change. Widths stay within
    // 1 .. 65535.
    void Prepare(int srcWidth, int dstWidth);
    // One row: reads srcWidth bytes of from, writes dstWidth bytes of to.
    void Row(const uint8_t* from, uint8_t* to) const;

    // Output pixels that the wide path gathers (the rest go one by one).
    int WidePixels() const { return 16 * static_cast<int>(starts_.size()); }

private:
    int srcWidth_ = 0;
    int dstWidth_ = 0;
    std::vector<uint16_t> columns_;  // source column of each output pixel
    // The wide path: for block b (output pixels 16b .. 16b+15), the source
    // offset of its 32 bytes and the byte picked from each of their halves
    // (0x80: none, from the other half).
    std::vector<int> starts_;
    std::vector<uint8_t> masks_;  // 32 per block: first half's, then second's
};

}  // namespace kxpanel
