// The opening of a device session, shared by libprobe and KXCore: connect to
// the device's TCP port, take its Hello, answer with a Login whose proof is
// made from the nonce, the key and the password (the password itself never
// crosses the wire), and read the device's verdict. Each library turns the
// outcome into its own error codes.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Net.h"
#include "Wire.h"

namespace wire {

enum class OpenStep {
    Ok,              // logged in: out holds the session's socket
    ConnectTimeout,  // no connection within the deadline
    ConnectFailed,   // the connection was refused or failed
    Io,              // reading or writing a frame failed: see io
    Malformed,       // the device's Hello or Login reply was not what it must be
    Refused,         // the device refused the login: see status
};

struct SessionOpening {
    OpenStep step = OpenStep::Ok;
    IoResult io = IoResult::Ok;  // for Io
    int32_t status = kOk;        // for Refused: the device's login code
    std::vector<uint8_t> reply;  // for Ok: the Login reply's payload
};

// key: the device's password key, or empty. Everything happens before deadline.
SessionOpening OpenSession(const in_addr& ip, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& key, Deadline deadline, Fd& out);

}  // namespace wire
