// The device side of KXCore's upgrade sessions (command block 0x03xx; the
// conversation is described in UpgradeProtocol.h). Internal to devicesim.
#pragma once

#include "Core.h"
#include "ServiceReply.h"

namespace devicesim {

// Answers one upgrade frame of a logged-in session of device index, started
// under generation. Runs without core.mutex held, so a transfer may read more
// from fd and take its time; it takes the lock itself for the device's state.
//
// An accepted UpgradeBegin takes the session over: the upgrade reads the
// client's requests from fd and answers them itself until it ends, then shuts
// the connection down, so the reply returned for it reaches no one. That
// reply's After::Reboot asks the caller to reboot the device with the new
// firmware (the version is already the device's); After::Close ends the
// session.
Reply ServeUpgradeFrame(Core& core, size_t index, uint64_t generation, int fd,
                        const wire::Frame& request);

}  // namespace devicesim
