// Small POSIX socket helpers shared by the stand-ins and the simulator.
#pragma once

#include "Wire.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace wire {

// Owns one file descriptor; closes it on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Dotted IPv4 text to an address in network order; false for anything else
// (no host names, no shortened forms).
bool ParseIPv4(const std::string& text, in_addr& out);
std::string FormatIPv4(in_addr address);
bool IsLoopback(in_addr address);

sockaddr_in MakeAddress(in_addr address, uint16_t port);

enum class ConnectResult { Ok, Refused, Timeout, Error };

// Connects a TCP socket within the deadline; the socket is returned blocking.
ConnectResult ConnectTcp(const sockaddr_in& target, Deadline deadline, Fd& out);

// Waits until fd is readable (or writable); false on time-out or error.
bool WaitReadable(int fd, Deadline deadline);
bool WaitWritable(int fd, Deadline deadline);

// Milliseconds left until the deadline, at least 0, for poll.
int MillisecondsLeft(Deadline deadline);

}  // namespace wire
