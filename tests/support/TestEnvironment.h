// What every test process sets before its first test: provisioning broadcasts
// go to loopback whatever the caller's environment says, windows render
// offscreen unless another platform was chosen, and texts are drawn in the
// project's own font set (tests/fonts/fonts.conf) unless the caller names
// another fontconfig file, so that the host's fonts change no measure.
#pragma once

#include <cstdlib>

inline void SetUpTestEnvironment() {
    setenv("FLEETWARDEN_BROADCAST", "127.255.255.255", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FONTCONFIG_FILE", FW_TEST_FONTS_CONF, 0);
}
