// The device side of libprobe's protocol: searches and sessions. Internal to
// devicesim.
#pragma once

#include "Core.h"
#include "ProbeProtocol.h"

#include <optional>

namespace devicesim {

// Serves one accepted connection on a device's TCP port until it ends.
void ServeProbeSession(Core& core, int fd, size_t index);

// The device's answer to a search with this nonce; nothing when it is away,
// silent, or not on a loopback address. The caller holds the lock.
std::optional<wire::SearchAnswer> SearchAnswerOf(const Core& core, const DeviceSlot& slot,
                                                 uint32_t nonce);

// Reads and drains a connection without answering, until the peer gives up or
// the simulator stops: what a hung device does.
void HoldSilently(Core& core, int fd);

}  // namespace devicesim
