// One channel group of the capacity calculator: what the channel group dialog
// hands to the calculator page.
#pragma once

#include <cstdint>
#include <string>

struct CapacityChannel {
    int32_t channels = 0;    // 1 to 1024
    int32_t quality = 0;     // 0 (lowest) to 5 (best)
    std::string standard;    // "PAL" or "NTSC"
    std::string codec;       // UTF-8
    std::string resolution;  // UTF-8
    int32_t frameRate = 0;   // frames per second
    int32_t bitRate = 0;     // Kb/s per channel
};
