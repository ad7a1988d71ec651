// Settings of libkxcore's upgrade sessions for tests and benchmarks. They
// apply process-wide, to sessions opened afterwards and to the waits of those
// already open.
#pragma once

#include "KXCore.h"

extern "C" {

// How long an upgrade session waits for each answer of the device (its login
// included), and how often it asks a device that writes a file where it
// stands, in milliseconds; a value <= 0 restores the built-in one (10000 for
// answers and 5000 for the login; 250 between questions).
KXCORE_API void KXUpgradeTestSetTiming(int answerTimeoutMs, int pollMs);

}  // extern "C"
