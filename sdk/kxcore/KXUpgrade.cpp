// Firmware upgrade sessions: each on a connection of its own, with a worker
// thread that streams the file and then follows the device's write.

#include "Connection.h"
#include "KXCore.h"
#include "KXCoreTesting.h"
#include "KXPrintf.h"
#include "LogText.h"
#include "UpgradeProtocol.h"
#include "UpgradeSessions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxcore {

namespace {

constexpr int kAnswerTimeoutMs = 10000;
constexpr int kPollMs = 250;
// Small enough that a stop waits little for the piece under way, large
// enough that the round trips cost little next to the bytes.
constexpr size_t kChunkSize = 64 * 1024;

std::atomic<int> g_answerMs{0};
std::atomic<int> g_pollMs{0};

}  // namespace

int UpgradeAnswerMs() {
    const int ms = g_answerMs;
    return ms > 0 ? ms : kAnswerTimeoutMs;
}

int UpgradePollMs() {
    const int ms = g_pollMs;
    return ms > 0 ? ms : kPollMs;
}

namespace {

int AnswerMs() {
    return UpgradeAnswerMs();
}
int LoginMs() {
    const int ms = g_answerMs;
    return ms > 0 ? ms : kLoginTimeoutMs;
}
int PollMs() {
    return UpgradePollMs();
}

int StatusOf(wire::UpgradePhase phase) {
    switch (phase) {
        case wire::UpgradePhase::Finished:
            return KXUPGRADE_STATUS_FINISHED;
        case wire::UpgradePhase::Receiving:
            return KXUPGRADE_STATUS_SENDING;
        case wire::UpgradePhase::Flashing:
            return KXUPGRADE_STATUS_FLASHING;
        case wire::UpgradePhase::Failed:
            break;
    }
    return KXUPGRADE_STATUS_FAILED;
}

bool Ended(int status) {
    return UpgradeEnded(status);
}

// A session over the device's own protocol on its TCP port.
class UpgradeSession : public UpgradeSessionBase {
public:
    UpgradeSession(std::shared_ptr<Connection> connection, std::string where)
        : UpgradeSessionBase(std::move(where)), connection_(std::move(connection)) {}
    ~UpgradeSession() override;

    int Start(const char* path) override;
    int Attach(CKXObject* observer, KXUpgradeCallback callback) override;
    void Stop() override;

private:
    // One request of the upgrade and its report; KXCORE_OK only when the
    // device said yes and the report decoded.
    int Ask(wire::UpgradeCommand command, std::vector<uint8_t> payload,
            wire::UpgradeReport& report);
    void Run(wire::Fd file, uint32_t size);
    bool Send(int file, uint32_t size);
    void Follow();

    const std::shared_ptr<Connection> connection_;
};

UpgradeSession::~UpgradeSession() {
    Stop();
    // Only reachable against the callback's contract (a callback that closed
    // its own session): the worker ends as soon as the callback returns.
    if (worker_.joinable()) worker_.detach();
}

int UpgradeSession::Ask(wire::UpgradeCommand command, std::vector<uint8_t> payload,
                        wire::UpgradeReport& report) {
    wire::Frame reply;
    const int rc =
        connection_->Exchange(wire::ToCommand(command), std::move(payload), AnswerMs(), reply);
    if (rc != KXCORE_OK) return rc;
    if (reply.status != wire::kOk) return KXCORE_ERR_REFUSED;
    return wire::Decode(reply.payload, report) ? KXCORE_OK : KXCORE_ERR_MALFORMED;
}

int UpgradeSession::Start(const char* path) {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!path || started_ || Stopping()) return KXCORE_ERR_PARAM;
    wire::Fd file;
    uint64_t size = 0;
    if (OpenFirmwareFile(path, file, size) != KXCORE_OK ||
        size > std::numeric_limits<uint32_t>::max())
        return KXCORE_ERR_FILE;

    started_ = true;
    wire::UpgradeReport report;
    wire::UpgradeBeginRequest begin{static_cast<uint32_t>(size)};
    const int rc = Ask(wire::UpgradeCommand::Begin, wire::Encode(begin), report);
    if (rc != KXCORE_OK) {
        Fail("the device did not take the upgrade on", rc);
        return rc;
    }
    // Nothing is written before the file has been sent: a device that says
    // it is done (or has failed) now has not taken the upgrade on.
    if (report.phase != wire::UpgradePhase::Receiving) {
        Fail("the device did not take the upgrade on", KXCORE_ERR_REFUSED);
        return KXCORE_ERR_REFUSED;
    }
    Update(report.progress, StatusOf(report.phase));
    worker_ = std::thread(&UpgradeSession::Run, this, std::move(file), static_cast<uint32_t>(size));
    return KXCORE_OK;
}

int UpgradeSession::Attach(CKXObject* observer, KXUpgradeCallback callback) {
    {
        std::lock_guard<std::mutex> control(controlMutex_);
        if (!started_) return KXCORE_ERR_PARAM;
    }
    wire::Frame reply;
    const int rc =
        connection_->Exchange(wire::ToCommand(wire::UpgradeCommand::Attach), {}, AnswerMs(), reply);
    if (rc != KXCORE_OK) return rc;
    if (reply.status != wire::kOk) return KXCORE_ERR_REFUSED;
    Observe(observer, callback);
    return KXCORE_OK;
}

bool UpgradeSession::Send(int file, uint32_t size) {
    wire::UpgradeDataRequest piece;
    while (piece.offset < size) {
        if (Stopping()) return false;
        piece.data.resize(std::min<size_t>(kChunkSize, size - piece.offset));
        if (!ReadFirmwareFile(file, piece.offset, piece.data.data(), piece.data.size())) {
            Fail("the firmware file could not be read", KXCORE_ERR_FILE);
            return false;
        }
        wire::UpgradeReport report;
        const int rc = Ask(wire::UpgradeCommand::Data, wire::Encode(piece), report);
        if (rc != KXCORE_OK) {
            Fail("the device did not take a piece of the file", rc);
            return false;
        }
        piece.offset += static_cast<uint32_t>(piece.data.size());
        // Finished only once the whole file is there and written: a device
        // that says so before has not been upgraded.
        if (report.phase == wire::UpgradePhase::Finished) {
            Fail("the device said it was done before it had the whole file", KXCORE_ERR_MALFORMED);
            return false;
        }
        Update(report.progress, StatusOf(report.phase));
        if (Ended(Status())) return false;  // the device gave up on its own
    }
    wire::UpgradeReport report;
    const int rc = Ask(wire::UpgradeCommand::Commit, {}, report);
    if (rc != KXCORE_OK) {
        Fail("the device refused the firmware file", rc);
        return false;
    }
    Update(report.progress, StatusOf(report.phase));
    return true;
}

void UpgradeSession::Follow() {
    for (;;) {
        if (WaitStopOrEnd(PollMs())) return;
        wire::UpgradeReport report;
        const int rc = Ask(wire::UpgradeCommand::Query, {}, report);
        if (rc != KXCORE_OK) {
            Fail("the device stopped answering during the write", rc);
            return;
        }
        Update(report.progress, StatusOf(report.phase));
    }
}

void UpgradeSession::Run(wire::Fd file, uint32_t size) {
    if (Send(file.get(), size)) Follow();
}

void UpgradeSession::Stop() {
    MarkStopping();
    // Wakes a worker that waits on the device, and says goodbye otherwise: the
    // device then drops a transfer (a write under way still completes).
    connection_->Close();
    std::lock_guard<std::mutex> control(controlMutex_);
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

Registry<UpgradeSessionBase>& Sessions() {
    static Registry<UpgradeSessionBase> sessions;
    return sessions;
}

}  // namespace

}  // namespace kxcore

using kxcore::Sessions;

extern "C" {

KXCORE_API void KXUpgradeTestSetTiming(int answerTimeoutMs, int pollMs) {
    kxcore::g_answerMs = answerTimeoutMs;
    kxcore::g_pollMs = pollMs;
}

KXCORE_API int KXUpgradeOpen(KXHANDLE* handle, const char* address, const char* key,
                             const char* key2, const char* key3) {
    if (!handle) return KXCORE_ERR_PARAM;
    *handle = 0;
    if (!address) return KXCORE_ERR_PARAM;
    const CKXUrl url(address);
    if (!url.IsValid()) return KXCORE_ERR_PARAM;
    // Only the host and port go to the log: the address carries the password.
    const std::string where =
        platform::LogText(url.GetHost()) + ":" + std::to_string(url.GetPort());

    if (std::string(url.GetScheme()) == "http") {
        // The device takes this firmware through its web service.
        std::shared_ptr<kxcore::UpgradeSessionBase> web;
        const int rc = kxcore::OpenWebUpgrade(url, where, web);
        if (rc != KXCORE_OK) {
            KXPrintf("KXUpgradeOpen %s: no upgrade over http (%d)", where.c_str(), rc);
            return rc;
        }
        *handle = Sessions().Add(std::move(web));
        return KXCORE_OK;
    }

    wire::Fd fd;
    int rc = kxcore::Login(url, kxcore::FirstKey(key, key2, key3), kxcore::LoginMs(), fd);
    if (rc != KXCORE_OK) {
        KXPrintf("KXUpgradeOpen %s: login failed (%d)", where.c_str(), rc);
        return rc;
    }
    auto connection = std::make_shared<kxcore::Connection>(std::move(fd));
    wire::Frame reply;
    rc = connection->Exchange(wire::ToCommand(wire::UpgradeCommand::Open), {}, kxcore::AnswerMs(),
                              reply);
    if (rc == KXCORE_OK && reply.status != wire::kOk) rc = KXCORE_ERR_REFUSED;
    if (rc != KXCORE_OK) {
        KXPrintf("KXUpgradeOpen %s: no upgrade session (%d)", where.c_str(), rc);
        connection->Close();
        return rc;
    }
    *handle = Sessions().Add(std::make_shared<kxcore::UpgradeSession>(connection, where));
    return KXCORE_OK;
}

KXCORE_API int KXUpgradeStart(KXHANDLE handle, const char* path) {
    auto session = Sessions().Find(handle);
    return session ? session->Start(path) : KXCORE_ERR_PARAM;
}

KXCORE_API int KXUpgradeAttach(KXHANDLE handle, CKXObject* observer, KXUpgradeCallback callback) {
    auto session = Sessions().Find(handle);
    return session ? session->Attach(observer, callback) : KXCORE_ERR_PARAM;
}

KXCORE_API int KXUpgradeGetProgress(KXHANDLE handle) {
    auto session = Sessions().Find(handle);
    return session ? session->Progress() : KXCORE_ERR_PARAM;
}

KXCORE_API int KXUpgradeGetStatus(KXHANDLE handle) {
    auto session = Sessions().Find(handle);
    return session ? session->Status() : KXUPGRADE_STATUS_FAILED;
}

KXCORE_API int KXUpgradeStop(KXHANDLE handle) {
    if (auto session = Sessions().Find(handle)) session->Stop();
    return KXCORE_OK;
}

KXCORE_API int KXUpgradeClose(KXHANDLE handle) {
    if (auto session = Sessions().Remove(handle)) session->Stop();
    return KXCORE_OK;
}

}  // extern "C"
