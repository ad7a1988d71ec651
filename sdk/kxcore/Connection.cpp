/*
 * Turns the wire layer's outcomes into KXCORE_* codes. Login checks the address, opens a session
 * and hands over its socket, which a Connection then takes; Exchange passes requests on to that
 * connection's session.
 */
#include "Connection.h"

#include "ProbeProtocol.h"
#include "Session.h"

namespace kxcore {

namespace {

int ErrorOf(wire::IoResult result) {
    return result == wire::IoResult::Timeout ? KXCORE_ERR_TIMEOUT : KXCORE_ERR_CONNECT;
}

}  // namespace

int Login(const CKXUrl& url, const std::string& key, int timeoutMs, wire::Fd& out) {
    in_addr ip{};
    uint16_t port = 0;
    if (!url.IsValid() || !wire::ParseEndpoint(url.GetHost(), url.GetPort(), ip, port))
        return KXCORE_ERR_PARAM;
    // One deadline spans connecting and logging in, so a slow connect leaves less time for the
    // rest.
    const wire::Deadline deadline = wire::DeadlineIn(timeoutMs);
    wire::Fd fd;
    const wire::SessionOpening opening =
        wire::OpenSession(ip, port, url.GetUser(), url.GetPassword(), key, deadline, fd);
    // A new OpenStep needs a case here: an unlisted value would fall through to success.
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
    // Reached only on success, so out stays untouched after a failure.
    out = std::move(fd);
    return KXCORE_OK;
}

int Connection::Exchange(wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
                         wire::Frame& reply) {
    switch (session_.Exchange(command, std::move(payload), timeoutMs, reply)) {
        case wire::DeviceSession::Outcome::Ok:
            return KXCORE_OK;
        case wire::DeviceSession::Outcome::Timeout:
            return KXCORE_ERR_TIMEOUT;
        case wire::DeviceSession::Outcome::Mismatch:
            return KXCORE_ERR_MALFORMED;
        // Any outcome not listed above counts as a broken connection.
        default:
            return KXCORE_ERR_CONNECT;
    }
}

}  // namespace kxcore
