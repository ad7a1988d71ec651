#include "Connection.h"

#include "ProbeProtocol.h"
#include "Session.h"

#include <sys/socket.h>

namespace kxcore {

namespace {

constexpr int kGoodbyeMs = 500;

int ErrorOf(wire::IoResult result) {
    return result == wire::IoResult::Timeout ? KXCORE_ERR_TIMEOUT : KXCORE_ERR_CONNECT;
}

}  // namespace

std::string FirstKey(const char* a, const char* b, const char* c) {
    for (const char* key : {a, b, c})
        if (key && *key) return key;
    return std::string();
}

int Login(const CKXUrl& url, const std::string& key, int timeoutMs, wire::Fd& out) {
    in_addr ip{};
    if (!url.IsValid() || !wire::ParseIPv4(url.GetHost(), ip) || url.GetPort() <= 0 ||
        url.GetPort() > 65535) {
        return KXCORE_ERR_PARAM;
    }
    const wire::Deadline deadline = wire::DeadlineIn(timeoutMs);
    wire::Fd fd;
    const wire::SessionOpening opening = wire::OpenSession(ip, static_cast<uint16_t>(url.GetPort()), url.GetUser(),
                                                           url.GetPassword(), key, deadline, fd);
    switch (opening.step) {
        case wire::OpenStep::Ok:
            break;
        case wire::OpenStep::ConnectTimeout:
            return KXCORE_ERR_TIMEOUT;
        case wire::OpenStep::ConnectFailed:
            return KXCORE_ERR_CONNECT;
        case wire::OpenStep::Io:
            return ErrorOf(opening.io);
        case wire::OpenStep::Malformed:
            return KXCORE_ERR_MALFORMED;
        case wire::OpenStep::Refused:
            return KXCORE_ERR_LOGIN;
    }
    out = std::move(fd);
    return KXCORE_OK;
}

int Connection::Exchange(wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
                         wire::Frame& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return KXCORE_ERR_CONNECT;
    const wire::Deadline deadline = wire::DeadlineIn(timeoutMs > 0 ? timeoutMs : 0);
    wire::Frame request;
    request.command = command;
    request.tag = nextTag_++;
    request.payload = std::move(payload);
    wire::IoResult io = wire::WriteFrame(fd_.get(), request, deadline);
    if (io == wire::IoResult::Ok) io = wire::ReadFrame(fd_.get(), reply, deadline);
    if (io != wire::IoResult::Ok) {
        EndLocked();
        return ErrorOf(io);
    }
    if (reply.command != command || reply.tag != request.tag) {
        EndLocked();
        return KXCORE_ERR_MALFORMED;
    }
    return KXCORE_OK;
}

bool Connection::Ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void Connection::EndLocked() {
    ::shutdown(fd_.get(), SHUT_RDWR);
    ended_ = true;
}

void Connection::Close() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Another thread waits on this connection: wake it with an error, then
        // wait for it to let go.
        ::shutdown(fd_.get(), SHUT_RDWR);
        lock.lock();
    }
    if (ended_) return;
    wire::Frame bye;
    bye.command = wire::Command::Logout;
    bye.tag = nextTag_++;
    const wire::Deadline deadline = wire::DeadlineIn(kGoodbyeMs);
    if (wire::WriteFrame(fd_.get(), bye, deadline) == wire::IoResult::Ok) {
        wire::Frame reply;
        wire::ReadFrame(fd_.get(), reply, deadline);
    }
    EndLocked();
}

}  // namespace kxcore
