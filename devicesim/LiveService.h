// The device side of live video (command block 0x04xx, see LiveProtocol.h).
// Internal to devicesim.
//
// A view costs nothing until it is opened: the encoder exists only while a
// client holds a stream, and it follows the stream's current encoder settings
// (size, frame rate, bit rate, H.264 or H.265), so a change made through the
// control codes shows in the frames that follow.
#pragma once

#include "Core.h"
#include "Wire.h"

#include <cstdint>

namespace devicesim {

// Takes a logged-in session over after its LiveOpen request: answers it, then
// sends encoded frames until the client goes, the device reboots or the
// simulator stops, and nothing while the device is paused or silent. keyed
// tells whether the login proved the password key: a device that has a key
// shows its video only to such a session, while its older services still
// accept unkeyed logins. Runs without core.mutex held.
void ServeLive(Core& core, size_t index, uint64_t generation, int fd, const wire::Frame& request,
               bool keyed);

}  // namespace devicesim
