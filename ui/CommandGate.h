// Where the windows' entry points ask whether their command may start now:
// the main window's record owner decides (RecordOwner::MayStartCommand, one
// command at a time), and a refused command says "info.Configuring_wait".
// Without a main window nothing is refused.
#pragma once

#include <string>
#include <vector>

#include "RecordOwner.h"

namespace commandgate {

// True when a command on macs (every record when empty) may not start now;
// the busy box has then been shown. A command over every record is also
// refused while one of the batch page's busy flags is set. mine: the asker's
// own hold, not counted.
bool Refuse(const std::vector<std::string>& macs, const RecordOwner::Hold* mine = nullptr);
inline bool RefuseAny(const RecordOwner::Hold* mine = nullptr) { return Refuse({}, mine); }
// The same question without a box, for entry points that do nothing when
// refused.
bool MayStart(const std::vector<std::string>& macs, const RecordOwner::Hold* mine = nullptr);
// A command of the device list or a window runs (see RecordOwner).
bool CommandRunning();

// Shows the wait cursor over the program while a device call waits in a
// nested loop (platform::WaitOffGuiThread); for the life of the program.
void ShowWaitCursorDuringWaits();

}  // namespace commandgate
