// Login and logout: a session is a TCP connection on which the device greeted
// us with a nonce and accepted our proof of the password.

#include "Net.h"
#include "ProbeProtocol.h"
#include "Session.h"
#include "Sessions.h"
#include "Settings.h"
#include "Wire.h"
#include "libprobe.h"

#include <cstring>
#include <string>

namespace probe {

namespace {

// Kept per thread, so that logins running side by side do not overwrite each other's code.
// ProbeLoginFailed therefore has to be called on the thread that tried the login.
thread_local int t_lastLoginError = 0;

int ErrorOf(wire::IoResult result) {
    switch (result) {
        case wire::IoResult::Timeout:
            return PROBE_ERR_TIMEOUT;
        case wire::IoResult::Closed:
        case wire::IoResult::Error:
            return PROBE_ERR_CONNECT;
        default:
            return PROBE_ERR_OTHER;
    }
}

// The device's login answer is one of the documented codes; anything else it
// might send is "other".
int LoginErrorFromStatus(int32_t status) {
    // ProbeLogin takes 0 as accepted, so an unlisted status must not pass through: a refusal
    // carrying 0 would look like a success.
    switch (status) {
        case PROBE_ERR_PASSWORD:
        case PROBE_ERR_NO_USER:
        case PROBE_ERR_TIMEOUT:
        case PROBE_ERR_REPEAT:
        case PROBE_ERR_LOCKED:
        case PROBE_ERR_BLACKLIST:
        case PROBE_ERR_BUSY:
        case PROBE_ERR_CONNECT:
            return status;
        default:
            return PROBE_ERR_OTHER;
    }
}

void WriteLoginInfo(void* out, const wire::LoginReply& reply) {
    uint8_t* info = static_cast<uint8_t*>(out);
    // Bytes that the reply does not fill read as zero, and the serial, cut to one less than its
    // field, stays terminated.
    std::memset(info, 0, PROBE_LOGIN_INFO_SIZE);
    std::memcpy(info + PROBE_LI_SERIAL, reply.serial.data(),
                std::min(reply.serial.size(), static_cast<size_t>(PROBE_LI_SERIAL_SIZE - 1)));
    info[PROBE_LI_CHANNELS] = reply.channels;
    info[PROBE_LI_DEVICE_CLASS] = reply.deviceClass;
    // Ports are stored low byte first whatever the host's byte order: 8000 (0x1F40) becomes 0x40,
    // 0x1F.
    info[PROBE_LI_TCP_PORT] = static_cast<uint8_t>(reply.tcpPort);
    info[PROBE_LI_TCP_PORT + 1] = static_cast<uint8_t>(reply.tcpPort >> 8);
    info[PROBE_LI_HTTP_PORT] = static_cast<uint8_t>(reply.httpPort);
    info[PROBE_LI_HTTP_PORT + 1] = static_cast<uint8_t>(reply.httpPort >> 8);
}

// Returns the connected, greeted and accepted socket, or an error code.
int Authenticate(const char* address, unsigned short tcpPort, const std::string& user,
                 const std::string& password, const std::string& key, wire::Fd& out,
                 wire::LoginReply& reply) {
    in_addr ip{};
    // A bad address or port 0 is reported like a failed connection, without trying one.
    if (!address || !wire::ParseIPv4(address, ip) || tcpPort == 0) return PROBE_ERR_CONNECT;
    // One deadline covers the whole opening, so its steps share the login time-out instead of each
    // getting a fresh one.
    const wire::Deadline deadline = wire::DeadlineIn(LoginTimeoutMs());

    wire::Fd fd;
    const wire::SessionOpening opening = wire::OpenSession(ip, tcpPort, user, password, key, deadline, fd);
    switch (opening.step) {
        case wire::OpenStep::Ok:
            break;
        case wire::OpenStep::ConnectTimeout:
            return PROBE_ERR_TIMEOUT;
        case wire::OpenStep::ConnectFailed:
            return PROBE_ERR_CONNECT;
        case wire::OpenStep::Io:
            return ErrorOf(opening.io);
        case wire::OpenStep::Malformed:
            return PROBE_ERR_OTHER;
        case wire::OpenStep::Refused:
            return LoginErrorFromStatus(opening.status);
    }
    if (!wire::Decode(opening.reply, reply)) return PROBE_ERR_OTHER;
    // The socket is handed over last; on every error path out keeps what it had.
    out = std::move(fd);
    return 0;
}

}  // namespace

}  // namespace probe

extern "C" {

PROBE_API int ProbeInit(void*, void*) {
    return 1;
}

PROBE_API int ProbeLogin(const char* address, unsigned short tcpPort, const char* user,
                         const char* password, void* loginInfo, int* error, int, int noKey,
                         const char* key, const char* keyAgain) {
    using namespace probe;
    std::string keyText;
    if (!noKey) {
        // keyAgain counts only when key is null, and a non-zero noKey discards both.
        const char* given = key ? key : keyAgain;
        if (given) keyText = given;
    }
    wire::Fd fd;
    wire::LoginReply reply;
    int code = Authenticate(address, tcpPort, user ? user : "", password ? password : "", keyText,
                            fd, reply);
    // Stored on success too, so a good login wipes the code of an earlier failure on this thread.
    t_lastLoginError = code;
    if (error) *error = code;
    if (code != 0) return 0;
    // Written only after a successful login; the caller's block must hold PROBE_LOGIN_INFO_SIZE
    // bytes.
    if (loginInfo) WriteLoginInfo(loginInfo, reply);
    return AddSession(std::make_shared<Session>(std::move(fd)));
}

PROBE_API int ProbeLoginFailed(void) {
    int code = probe::t_lastLoginError;
    // Reading clears the code: a second call without a login in between returns 0.
    probe::t_lastLoginError = 0;
    return code;
}

PROBE_API int ProbeLogout(int handle) {
    if (handle == 0) return 0;
    // The handle is withdrawn before the connection is closed, so a later call cannot pick up a
    // session that is going away. An unknown handle returns 0.
    auto session = probe::RemoveSession(handle);
    if (!session) return 0;
    session->Close();
    return 1;
}

}  // extern "C"
