// The device side of KXCore's control codes (command block 0x02xx). Internal
// to devicesim.
#pragma once

#include "Core.h"
#include "ServiceReply.h"

namespace devicesim {

// Answers one control-code frame of a logged-in session of device index. The
// caller holds core.mutex; the recorder's view of the fleet reads other
// devices under it.
Reply ServeControlCode(Core& core, size_t index, const wire::Frame& request);

}  // namespace devicesim
