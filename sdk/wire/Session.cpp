#include "Session.h"

#include "ProbeProtocol.h"

namespace wire {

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

    Frame frame;
    IoResult io = ReadFrame(fd.get(), frame, deadline);
    Hello hello;
    if (io == IoResult::Ok && (frame.command != Command::Hello || !Decode(frame.payload, hello))) {
        result.step = OpenStep::Malformed;
        return result;
    }
    if (io == IoResult::Ok) {
        LoginRequest request;
        request.user = user;
        request.keyed = !key.empty();
        request.proof = LoginProof(hello.nonce, key, password);
        Frame login;
        login.command = Command::Login;
        login.tag = 1;
        login.payload = Encode(request);
        io = WriteFrame(fd.get(), login, deadline);
        if (io == IoResult::Ok) io = ReadFrame(fd.get(), frame, deadline);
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
    if (frame.status != kOk) {
        result.step = OpenStep::Refused;
        result.status = frame.status;
        return result;
    }
    result.reply = std::move(frame.payload);
    out = std::move(fd);
    return result;
}

}  // namespace wire
