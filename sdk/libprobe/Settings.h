// libprobe's process-wide settings: test overrides, then the environment, then
// built-in defaults.
#pragma once

#include <netinet/in.h>

#include <string>

namespace probe {

struct SearchTarget {
    in_addr address{};
    uint16_t port = 0;
};

// False when the configured address is not a dotted IPv4 address.
bool CurrentSearchTarget(SearchTarget& out);
int LoginTimeoutMs();
int DefaultTimeoutMs();
// How long a search that has had its answers may stay quiet before it ends;
// 0 (unless a test set one): it listens for all of its time.
int SearchQuietMs();

// A caller's time-out, or the default one for values <= 0; capped at two minutes.
int EffectiveTimeoutMs(int requested);

void SetCustomerId(const char* text);
std::string CustomerId();

}  // namespace probe
