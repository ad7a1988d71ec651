#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a steady clock; the 32-bit form wraps as GetTickCount does.
uint64_t GetTickCount64();
inline uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

}  // namespace platform
