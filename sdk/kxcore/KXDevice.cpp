// Device connections and control codes: a login on the device's TCP port,
// then CoreOpen, then one control code after the other.

#include "Connection.h"
#include "CoreProtocol.h"
#include "KXConfigCodec.h"
#include "KXCore.h"
#include "LogText.h"
#include "UpgradeSessions.h"

namespace kxcore {

namespace {

// The open request is part of opening, so it shares the login's time.
constexpr int kOpenTimeoutMs = kLoginTimeoutMs;

Registry<Connection>& Devices() {
    static Registry<Connection> registry;
    return registry;
}

int ErrorOfStatus(int32_t status) {
    return status == wire::kOk ? KXCORE_OK : KXCORE_ERR_REFUSED;
}

}  // namespace

}  // namespace kxcore

extern "C" {

KXCORE_API int KXDeviceOpen(KXHANDLE* handle, const CKXUrl& url, const char* key,
                            const char* keyAgain) {
    using namespace kxcore;
    if (!handle) return KXCORE_ERR_PARAM;
    *handle = 0;
    if (std::string(url.GetScheme()) == "http") {
        // A device that takes its firmware over http: the open proves that
        // its web service answers and takes the user. The handle carries no
        // control codes (they fail as on a closed connection).
        const int result = ProbeWebService(url, kLoginTimeoutMs);
        if (result != KXCORE_OK) {
            KXPrintf("KXDeviceOpen %s:%d: web service refused (%d)",
                     platform::LogText(url.GetHost()).c_str(), url.GetPort(), result);
            return result;
        }
        *handle = Devices().Add(std::make_shared<Connection>(wire::Fd()));
        return KXCORE_OK;
    }
    wire::Fd fd;
    int result = Login(url, FirstKey(key, keyAgain), kLoginTimeoutMs, fd);
    if (result != KXCORE_OK) {
        // Host and port only: the address's user and password stay out of the log.
        KXPrintf("KXDeviceOpen %s:%d: login failed (%d)", platform::LogText(url.GetHost()).c_str(),
                 url.GetPort(), result);
        return result;
    }
    auto connection = std::make_shared<Connection>(std::move(fd));
    wire::Frame reply;
    result = connection->Exchange(static_cast<wire::Command>(wire::kCoreOpen), {},
                                  kOpenTimeoutMs, reply);
    if (result == KXCORE_OK) result = ErrorOfStatus(reply.status);
    if (result != KXCORE_OK) {
        KXPrintf("KXDeviceOpen %s:%d: refused (%d)", platform::LogText(url.GetHost()).c_str(),
                 url.GetPort(), result);
        connection->Close();
        return result;
    }
    *handle = Devices().Add(std::move(connection));
    return KXCORE_OK;
}

KXCORE_API int KXDeviceClose(KXHANDLE handle) {
    if (handle == 0) return KXCORE_OK;
    if (auto connection = kxcore::Devices().Remove(handle)) connection->Close();
    return KXCORE_OK;
}

KXCORE_API int KXDeviceIoControl(KXHANDLE handle, int code, void* in, void* out, int timeoutMs) {
    using namespace kxcore;
    const kxconfig::CodeKind kind = kxconfig::KindOf(code);
    if (kind == kxconfig::CodeKind::Unknown) return KXCORE_ERR_PARAM;
    if (kind == kxconfig::CodeKind::Get ? !out : !in) return KXCORE_ERR_PARAM;
    auto connection = Devices().Find(handle);
    if (!connection) return KXCORE_ERR_PARAM;
    std::vector<uint8_t> request;
    if (!kxconfig::EncodeRequest(code, in, out, request)) return KXCORE_ERR_PARAM;

    wire::Frame reply;
    int result = connection->Exchange(wire::ControlCodeCommand(code), std::move(request),
                                      timeoutMs, reply);
    if (result != KXCORE_OK) {
        KXPrintf("KXDeviceIoControl %d: no answer (%d)", code, result);
        return result;
    }
    if (reply.status != wire::kOk) return ErrorOfStatus(reply.status);
    if (!kxconfig::DecodeReply(code, reply.payload, kind == kxconfig::CodeKind::Get ? out : in)) {
        KXPrintf("KXDeviceIoControl %d: malformed answer of %zu bytes", code,
                 reply.payload.size());
        return KXCORE_ERR_MALFORMED;
    }
    return KXCORE_OK;
}

}  // extern "C"
