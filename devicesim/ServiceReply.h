// What a service answers to one request of a session, and what the session
// does after sending it. Internal to devicesim.
#pragma once

#include "Wire.h"

#include <cstdint>
#include <vector>

namespace devicesim {

enum class After { Continue, Close, Reboot };

struct Reply {
    int32_t status = wire::kOk;
    std::vector<uint8_t> payload;
    After after = After::Continue;
};

inline Reply Refused() {
    return Reply{wire::kRefused, {}, After::Continue};
}

}  // namespace devicesim
