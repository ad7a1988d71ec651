/*
 * Gives the steady clock's reading in whole milliseconds, unaffected by wall-clock changes.
 */
#include "TickCount.h"

#include <chrono>

namespace platform {

uint64_t GetTickCount64() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
