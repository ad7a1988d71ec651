// What every test process sets before its first test: provisioning broadcasts
// go to loopback whatever the caller's environment says, and windows render
// offscreen unless another platform was chosen.
#pragma once

#include <cstdlib>

inline void SetUpTestEnvironment() {
    setenv("FLEETWARDEN_BROADCAST", "127.255.255.255", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}
