/*
 * Opens TCP connections, waits on descriptors against an absolute deadline and converts IPv4
 * addresses. ConnectTcp holds its new socket in a local Fd, which closes it on a failing return,
 * and moves it to the caller on success. WaitFor asks MillisecondsLeft again before each poll, so
 * a retry does not extend the deadline.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace wire {

Fd& Fd::operator=(Fd&& other) noexcept {
    // release leaves other at -1, so a single object closes the descriptor; reset closes the one
    // held here before.
    if (this != &other) reset(other.release());
    return *this;
}

int Fd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool ParseIPv4(const std::string& text, in_addr& out) {
    // inet_pton takes only the full dotted form, unlike inet_aton.
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

std::string FormatIPv4(in_addr address) {
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, buffer, sizeof buffer);
    return buffer;
}

bool IsLoopback(in_addr address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

sockaddr_in MakeAddress(in_addr address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(port);
    return result;
}

int MillisecondsLeft(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // poll takes a negative time-out as endless, so a passed deadline must become 0.
    if (left.count() <= 0) return 0;
    if (left.count() > INT_MAX) return INT_MAX;
    return static_cast<int>(left.count());
}

static bool WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        // POLLERR and POLLHUP also end up here: the caller's next socket call reports the actual
        // error.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool WaitReadable(int fd, Deadline deadline) {
    return WaitFor(fd, POLLIN, deadline);
}
bool WaitWritable(int fd, Deadline deadline) {
    return WaitFor(fd, POLLOUT, deadline);
}

ConnectResult ConnectTcp(const sockaddr_in& target, Deadline deadline, Fd& out) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return ConnectResult::Error;
    int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (rc != 0) {
        if (errno == ECONNREFUSED) return ConnectResult::Refused;
        if (errno != EINPROGRESS) return ConnectResult::Error;
        // The socket turns writable when the handshake ends, whether it succeeded or not; SO_ERROR
        // then tells which.
        if (!WaitWritable(fd.get(), deadline)) return ConnectResult::Timeout;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return ConnectResult::Error;
        if (error == ECONNREFUSED) return ConnectResult::Refused;
        if (error != 0) return ConnectResult::Error;
    }
    // Clears O_NONBLOCK alone and keeps the other status flags.
    int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    out = std::move(fd);
    return ConnectResult::Ok;
}

}  // namespace wire
