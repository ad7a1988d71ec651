// The opening of a device session, shared by libprobe and KXCore: connect to
// the device's TCP port, take its Hello, answer with a Login whose proof is
// made from the nonce, the key and the password (the password itself never
// crosses the wire), and read the device's verdict. Each library turns the
// outcome into its own error codes.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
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

// How long a login may take: connect, greeting, proof and answer.
constexpr int kLoginTimeoutMs = 5000;

// The first of the keys a caller passes that is given and not empty, or "".
std::string FirstKey(const char* a, const char* b, const char* c = nullptr);

// The device an address names: its host as a dotted IPv4 text and its TCP
// port. False (ip and tcpPort unchanged) when either is not one.
bool ParseEndpoint(const std::string& host, int port, in_addr& ip, uint16_t& tcpPort);

// key: the device's password key, or empty. Everything happens before deadline.
SessionOpening OpenSession(const in_addr& ip, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& key, Deadline deadline, Fd& out);
// The same opening on a socket already connected to the device, which stays
// the caller's: a caller that may have to cut the login short (a shutdown
// from another thread) holds the socket from its connection on.
SessionOpening LogIn(int fd, const std::string& user, const std::string& password,
                     const std::string& key, Deadline deadline);

// A logged-in connection, as libprobe and KXCore keep one. Requests run one at
// a time; any failure on the stream (time-out, closed, malformed or
// mismatched reply) ends it for good, because a late reply would otherwise
// answer the next request.
class DeviceSession {
public:
    explicit DeviceSession(Fd fd) : fd_(std::move(fd)) {}

    enum class Outcome {
        Ok,        // the reply is in reply; its status is the caller's to judge
        Ended,     // the session had already ended
        Timeout,   // no reply within the time
        Broken,    // the stream closed or failed
        Mismatch,  // a reply to another command or tag
    };
    // Sends one request and waits for its reply until timeoutMs has passed.
    Outcome Exchange(Command command, std::vector<uint8_t> payload, int timeoutMs, Frame& reply);
    // Says goodbye when the stream is free, else cuts it (the waiting call
    // then fails), and ends the session.
    void Close();
    bool Ended();

private:
    void EndLocked();

    // Open until the object goes away, so the number cannot be reused while
    // another thread may still shut it down.
    const Fd fd_;
    std::mutex mutex_;
    bool ended_ = false;    // guarded by mutex_
    uint32_t nextTag_ = 1;  // guarded by mutex_
};

}  // namespace wire
