// What a device keeps for KXCore's control codes: encoder settings per
// channel, a recorder's IP-channel table, the password-rule function, and the
// faults of this half. Part of Device; CoreService reads and changes it.
#pragma once

#include "CoreProtocol.h"

#include <set>
#include <string>
#include <vector>

namespace devicesim {

struct CoreFaults {
    bool refuseOpen = false;    // KXCore connections are refused after the login
    std::set<int> refuseCodes;  // control codes refused, get and set alike
    int slowMs = 0;             // every control-code answer this many milliseconds late
};

// What a device's encoders offer; the fleet picks, CompleteCoreState builds
// every channel's settings from it.
struct CodecOptions {
    bool h264 = true;
    bool h265 = true;
    bool subStream = true;
    bool thirdStream = false;
    bool alarmStream = false;
    bool plus = true;  // H.264+ / H.265+ on the main stream
    // The alarm stream records only at the main stream's size or at 720P,
    // rather than at any main-stream size.
    bool narrowAlarm = false;
};

// A channel of a recorder's table as a fleet gives it.
struct IpChannel {
    std::string ip;
    int32_t port = 34567;
    std::string user = "admin";
    std::string password;
    int32_t protocol = 1;
};

struct CoreState {
    CodecOptions codecOptions;
    // A recorder's IP channels at first boot, from channel 0 on.
    std::vector<IpChannel> ipChannels;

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
