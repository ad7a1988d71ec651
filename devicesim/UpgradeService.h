// The device side of KXCore's upgrade sessions (command block 0x03xx).
// Internal to devicesim.
#pragma once

#include "Core.h"
#include "ServiceReply.h"

namespace devicesim {

// Answers one upgrade frame of a logged-in session of device index, started
// under generation. Runs without core.mutex held, so a transfer may read more
// from fd and take its time; it takes the lock itself for the device's state.
Reply ServeUpgradeFrame(Core& core, size_t index, uint64_t generation, int fd,
                        const wire::Frame& request);

}  // namespace devicesim
