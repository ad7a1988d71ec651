// What a device keeps for KXCore's control codes: encoder settings per
// channel, a recorder's IP-channel table, the password-rule function, and the
// faults of this half. Part of Device; CoreService reads and changes it.
#pragma once

#include "CoreProtocol.h"

#include <set>
#include <vector>

namespace devicesim {

struct CoreFaults {
    bool refuseOpen = false;    // KXCore connections are refused after the login
    std::set<int> refuseCodes;  // control codes refused, get and set alike
    int slowMs = 0;             // every control-code answer this many milliseconds late
};

struct CoreState {
    // Encoder settings of each channel (its number in ChannelCodec::channel).
    std::vector<wire::ChannelCodec> codecs;
    // Written with a new resolution group: what the channel becomes at the
    // next boot.
    std::vector<wire::ChannelCodec> codecsAfterReboot;
    // The answer to code 185 (nonzero: encoder settings may be edited).
    int32_t editAnswer = 1;
    // Recorders: the IP-channel table with its protocol list.
    wire::ChannelTable table;
    CoreFaults faults;
};

}  // namespace devicesim
