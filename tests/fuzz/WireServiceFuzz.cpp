// The simulator's device service on its TCP port: any byte stream from a
// client, before the login (as anyone on the network can send it) or after a
// proper login (as a logged-in program can), on a device of the default fleet.
//
// Input: one byte picks the device, one byte whether to log in first, then
// the stream. Live video is left out: a stream that opens it is skipped, as
// encoding frames would swamp the run without reaching any more parsing.
#include "FuzzSimulator.h"
#include "FuzzSupport.h"
#include "LiveProtocol.h"
#include "ProbeProtocol.h"
#include "ProbeService.h"
#include "Wire.h"

namespace {

bool OpensLiveVideo(const std::string& stream) {
    size_t pos = 0;
    while (pos + wire::kHeaderSize <= stream.size()) {
        wire::Header header;
        if (wire::DecodeHeader(reinterpret_cast<const uint8_t*>(stream.data() + pos), header) !=
            wire::HeaderCheck::Ok)
            return false;
        if ((header.command & 0xFF00) == wire::kLiveOpen) return true;
        pos += wire::kHeaderSize + header.length;
    }
    return false;
}

void LogIn(int fd, const std::string& password) {
    wire::Frame hello;
    wire::Hello fields;
    if (wire::ReadFrame(fd, hello, wire::DeadlineIn(5000)) != wire::IoResult::Ok ||
        !wire::Decode(hello.payload, fields))
        return;
    wire::LoginRequest login;
    login.user = "admin";
    login.proof = wire::LoginProof(fields.nonce, std::string(), password);
    wire::Frame frame;
    frame.command = wire::Command::Login;
    frame.tag = 1;
    frame.payload = wire::Encode(login);
    if (wire::WriteFrame(fd, frame, wire::DeadlineIn(5000)) != wire::IoResult::Ok) return;
    wire::Frame reply;
    wire::ReadFrame(fd, reply, wire::DeadlineIn(5000));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzCore core;
    core.Reset();
    fuzz::Input in(data, size);
    const size_t index = in.u8() % core.slots.size();
    const bool login = in.u8() & 1;
    const std::string stream = in.rest();
    if (OpensLiveVideo(stream)) return 0;
    std::string password;
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        silent = core.slots[index].device.faults.silent;
        for (const auto& user : core.slots[index].device.users)
            if (user.name == "admin") password = user.password;
    }
    fuzz::OverSocketPair([&](int fd) { devicesim::ServeProbeSession(core, fd, index); },
                         [&](int fd) {
                             if (login && !silent) LogIn(fd, password);
                             fuzz::WriteAll(fd, stream.data(), stream.size());
                             ::shutdown(fd, SHUT_WR);
                             fuzz::Drain(fd);
                         });
    return 0;
}
