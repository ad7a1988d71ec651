// The device side of KXCore's control codes (command block 0x02xx). Internal
// to devicesim.
#pragma once

#include "Core.h"
#include "ServiceReply.h"

#include <array>
#include <string>

namespace devicesim {

// Answers one control-code frame of a logged-in session of device index. The
// caller holds core.mutex; the recorder's view of the fleet reads other
// devices under it.
Reply ServeControlCode(Core& core, size_t index, const wire::Frame& request);

// Builds what the fleet left empty of a device's control-code state: encoder
// settings for each channel from its codec options, a recorder's table from
// its IP channels. Run once when a device is made.
void CompleteCoreState(Device& device);

// What waits for a reboot takes effect; run while the device comes back.
void ApplyCoreStateAtBoot(Device& device);

// A recorder's four bandwidth texts: its configured ones while no channel is
// connected, else the incoming and outgoing rates its connected channels
// make. The caller holds core.mutex.
std::array<std::string, 4> BandwidthTexts(const Core& core, size_t index);

}  // namespace devicesim
