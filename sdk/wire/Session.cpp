/*
 * Opens a logged-in connection to a device and then runs requests over it one at a time.
 * OpenSession connects and passes the socket to LogIn, which reads the Hello, sends the proof and
 * takes the verdict, all against the same deadline. A DeviceSession then owns the socket; its
 * mutex is held for a whole request and reply, and tags tie the two together. Once ended_ is set,
 * no more requests are sent.
 */
#include "Session.h"

#include "ProbeProtocol.h"

#include <sys/socket.h>

namespace wire {

namespace {

constexpr int kGoodbyeMs = 500;

}  // namespace

std::string FirstKey(const char* a, const char* b, const char* c) {
    for (const char* key : {a, b, c})
        if (key && *key) return key;
    return std::string();
}

bool ParseEndpoint(const std::string& host, int port, in_addr& ip, uint16_t& tcpPort) {
    // Parsing into a local keeps ip unchanged when the text or the port is rejected; ports 1 to
    // 65535 pass.
    in_addr parsed{};
    if (!ParseIPv4(host, parsed) || port <= 0 || port > 65535) return false;
    ip = parsed;
    tcpPort = static_cast<uint16_t>(port);
    return true;
}

SessionOpening OpenSession(const in_addr& ip, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& key, Deadline deadline, Fd& out) {
    SessionOpening result;
    Fd fd;
    switch (ConnectTcp(MakeAddress(ip, port), deadline, fd)) {
        case ConnectResult::Ok:
            break;
        case ConnectResult::Timeout:
            result.step = OpenStep::ConnectTimeout;
            return result;
        default:
            result.step = OpenStep::ConnectFailed;
            return result;
    }
    result = LogIn(fd.get(), user, password, key, deadline);
    // On a failed login out keeps what it had, and the local Fd closes the new socket on return.
    if (result.step == OpenStep::Ok) out = std::move(fd);
    return result;
}

SessionOpening LogIn(int fd, const std::string& user, const std::string& password,
                     const std::string& key, Deadline deadline) {
    SessionOpening result;
    Frame frame;
    IoResult io = ReadFrame(fd, frame, deadline, kMaxLoginPayload);
    Hello hello;
    if (io == IoResult::Ok && (frame.command != Command::Hello || !Decode(frame.payload, hello))) {
        result.step = OpenStep::Malformed;
        return result;
    }
    // From here io carries the first failure: each later step runs only while it is Ok, and one
    // check below reports them all.
    if (io == IoResult::Ok) {
        LoginRequest request;
        request.user = user;
        request.keyed = !key.empty();
        request.proof = LoginProof(hello.nonce, key, password);
        Frame login;
        login.command = Command::Login;
        login.tag = 1;
        login.payload = Encode(request);
        io = WriteFrame(fd, login, deadline);
        if (io == IoResult::Ok) io = ReadFrame(fd, frame, deadline, kMaxLoginPayload);
        if (io == IoResult::Ok && (frame.command != Command::Login || frame.tag != login.tag)) {
            result.step = OpenStep::Malformed;
            return result;
        }
    }
    if (io != IoResult::Ok) {
        result.step = OpenStep::Io;
        result.io = io;
        return result;
    }
    // The frame now holds the Login reply, as a failed read or a wrong command or tag has already
    // returned.
    if (frame.status != kOk) {
        result.step = OpenStep::Refused;
        result.status = frame.status;
        return result;
    }
    result.reply = std::move(frame.payload);
    return result;
}

DeviceSession::Outcome DeviceSession::Exchange(Command command, std::vector<uint8_t> payload, int timeoutMs,
                                               Frame& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return Outcome::Ended;
    // A timeoutMs of zero or less gives a deadline of now, so the exchange succeeds only if no
    // step has to wait.
    const Deadline deadline = DeadlineIn(timeoutMs > 0 ? timeoutMs : 0);
    Frame request;
    request.command = command;
    request.tag = nextTag_++;
    request.payload = std::move(payload);
    IoResult io = WriteFrame(fd_.get(), request, deadline);
    if (io == IoResult::Ok) io = ReadFrame(fd_.get(), reply, deadline);
    if (io != IoResult::Ok) {
        // A reply may still arrive after a time-out, and part of a frame may have been moved;
        // either would put the next request out of step.
        EndLocked();
        return io == IoResult::Timeout ? Outcome::Timeout : Outcome::Broken;
    }
    if (reply.command != command || reply.tag != request.tag) {
        EndLocked();
        return Outcome::Mismatch;
    }
    return Outcome::Ok;
}

bool DeviceSession::Ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void DeviceSession::EndLocked() {
    ::shutdown(fd_.get(), SHUT_RDWR);
    // shutdown leaves the descriptor open; fd_ closes it when the object is destroyed.
    ended_ = true;
}

void DeviceSession::Close() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Another thread waits on this session: wake it with an error, then
        // wait for it to let go.
        ::shutdown(fd_.get(), SHUT_RDWR);
        lock.lock();
    }
    // An Exchange woken by the shutdown has ended the session itself before releasing the mutex,
    // so no Logout is sent.
    if (ended_) return;
    Frame bye;
    bye.command = Command::Logout;
    bye.tag = nextTag_++;
    const Deadline deadline = DeadlineIn(kGoodbyeMs);
    if (WriteFrame(fd_.get(), bye, deadline) == IoResult::Ok) {
        Frame reply;
        // The result is ignored because the session ends either way; writing and reading share the
        // 500 ms.
        ReadFrame(fd_.get(), reply, deadline);
    }
    EndLocked();
}

}  // namespace wire
