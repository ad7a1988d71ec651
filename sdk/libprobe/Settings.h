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
int SearchSettleMs();

// A caller's time-out, or the default one for values <= 0; capped at two minutes.
int EffectiveTimeoutMs(int requested);

void SetCustomerId(const char* text);
std::string CustomerId();

}  // namespace probe
