// Firmware upgrades through a device's web service, for the devices that take
// their firmware over http: the file goes up as the body of one request to
// the upgrade path, and the device's write is then followed by asking the
// same path. Progress and status mean what they mean for the device's own
// protocol: the file's way up makes the first 80 percent, the write the rest,
// and an upgrade is finished only once the whole file is up and the device
// has said it is written. The device's answer to the file counts only when
// it came after the last byte had gone up and says that all of them arrived.
#include "KXPrintf.h"
#include "KXUrl.h"
#include "UpgradeSessions.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace kxcore {

namespace {

constexpr char kUpgradePath[] = "/rmlcgi/upgrade";
constexpr int kSendShare = 80;
// The body goes up in one request: no answer is due until it is all there,
// so only a transfer that stalls this long fails.
constexpr long kStallSeconds = 10;

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    const size_t n = size * count;
    if (body->size() + n > 4096) return 0;  // a report is a few lines
    body->append(data, n);
    return n;
}

// "Phase=<phase>" and "Progress=<percent>" lines of the device's report, and
// the "Received=<bytes>" line of its answer to a file (-1 without one).
bool ParseReport(const std::string& body, std::string* phase, int* progress,
                 int64_t* received = nullptr) {
    bool havePhase = false, haveProgress = false;
    if (received) *received = -1;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Phase=", 0) == 0) {
            *phase = line.substr(6);
            havePhase = true;
        } else if (line.rfind("Progress=", 0) == 0) {
            int value = 0;
            char tail = 0;
            haveProgress = std::sscanf(line.c_str() + 9, "%d%c", &value, &tail) == 1 &&
                           value >= -1 && value <= 100;
            *progress = value;
        } else if (received && line.rfind("Received=", 0) == 0) {
            const std::string digits = line.substr(9);
            if (!digits.empty() && digits.size() <= 18 &&
                digits.find_first_not_of("0123456789") == std::string::npos)
                *received = std::stoll(digits);
        }
        pos = end + 1;
    }
    return havePhase && haveProgress;
}

int StatusOfPhase(const std::string& phase) {
    if (phase == "flashing") return KXUPGRADE_STATUS_FLASHING;
    if (phase == "finished") return KXUPGRADE_STATUS_FINISHED;
    return KXUPGRADE_STATUS_FAILED;  // "failed", "idle" (the device knows of no upgrade), anything
                                     // else
}

// A handle for the requests of one session: the device's address, its
// credentials proven with HTTP digest, no proxy, no redirect.
CurlHandle NewHandle(const CKXUrl& url, int timeoutMs) {
    InitCurlOnce();
    CurlHandle curl(curl_easy_init());
    if (!curl) return curl;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
    curl_easy_setopt(c, CURLOPT_USERNAME, url.GetUser());
    curl_easy_setopt(c, CURLOPT_PASSWORD, url.GetPassword());
    return curl;
}

std::string AddressOf(const CKXUrl& url) {
    return std::string("http://") + url.GetHost() + ":" + std::to_string(url.GetPort()) +
           kUpgradePath;
}

// One GET of the upgrade path: KXCORE_OK with the HTTP status and body, or
// the transfer's failure as a KXCORE_ERR_*.
int Get(CURL* curl, const std::string& address, int timeoutMs, long* status, std::string* body) {
    body->clear();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OPERATION_TIMEDOUT) return KXCORE_ERR_TIMEOUT;
    if (rc != CURLE_OK) return KXCORE_ERR_CONNECT;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    return KXCORE_OK;
}

int ErrorOfStatus(long status) {
    if (status == 200) return KXCORE_OK;
    return status == 401 ? KXCORE_ERR_LOGIN : KXCORE_ERR_REFUSED;
}

class WebUpgradeSession : public UpgradeSessionBase {
public:
    WebUpgradeSession(const CKXUrl& url, std::string where)
        : UpgradeSessionBase(std::move(where)),
          address_(AddressOf(url)),
          curl_(NewHandle(url, UpgradeAnswerMs())) {}
    ~WebUpgradeSession() override {
        Stop();
        // Only reachable against the callback's contract (a callback that
        // closed its own session): the worker ends once the callback returns.
        if (worker_.joinable()) worker_.detach();
    }

    // The first question: the device serves the path and takes the user.
    int Open() {
        if (!curl_) return KXCORE_ERR_CONNECT;
        long status = 0;
        std::string body;
        const int rc = Get(curl_.get(), address_, UpgradeAnswerMs(), &status, &body);
        return rc != KXCORE_OK ? rc : ErrorOfStatus(status);
    }

    int Start(const char* path) override {
        std::lock_guard<std::mutex> control(controlMutex_);
        if (!path || started_ || Stopping()) return KXCORE_ERR_PARAM;
        wire::Fd file;
        uint64_t size = 0;
        if (OpenFirmwareFile(path, file, size) != KXCORE_OK || size == 0 ||
            size > std::numeric_limits<uint32_t>::max())
            return KXCORE_ERR_FILE;
        file_ = std::move(file);
        size_ = size;
        started_ = true;
        Update(0, KXUPGRADE_STATUS_SENDING);
        worker_ = std::thread(&WebUpgradeSession::Run, this);
        return KXCORE_OK;
    }

    int Attach(CKXObject* observer, KXUpgradeCallback callback) override {
        {
            std::lock_guard<std::mutex> control(controlMutex_);
            if (!started_) return KXCORE_ERR_PARAM;
        }
        Observe(observer, callback);
        return KXCORE_OK;
    }

    void Stop() override {
        // The transfer sees the stop at its next progress call and ends.
        MarkStopping();
        std::lock_guard<std::mutex> control(controlMutex_);
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    }

private:
    static size_t ReadFile(char* buffer, size_t size, size_t count, void* self) {
        auto* session = static_cast<WebUpgradeSession*>(self);
        const size_t n = static_cast<size_t>(
            std::min<uint64_t>(size * count, session->size_ - session->offset_));
        // A file that became shorter cannot end the body it promised.
        if (!ReadFirmwareFile(session->file_.get(), session->offset_, buffer, n))
            return CURL_READFUNC_ABORT;
        session->offset_ += n;
        return n;
    }

    // curl asks to go back to the start when it must send the body again.
    static int SeekFile(void* self, curl_off_t offset, int origin) {
        auto* session = static_cast<WebUpgradeSession*>(self);
        if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
        if (offset < 0 || static_cast<uint64_t>(offset) > session->size_) return CURL_SEEKFUNC_FAIL;
        session->offset_ = static_cast<uint64_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    // Notes how much of the body had gone up when an answer began: the
    // device cannot have the whole file before that.
    static size_t AnswerHeader(char* data, size_t size, size_t count, void* self) {
        auto* session = static_cast<WebUpgradeSession*>(self);
        const size_t n = size * count;
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            curl_off_t sent = 0;
            curl_easy_getinfo(session->curl_.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
            session->sentAtAnswer_ = sent;
        }
        return n;
    }

    static int Transferred(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
        auto* session = static_cast<WebUpgradeSession*>(self);
        if (session->Stopping()) return 1;  // ends the transfer
        const uint64_t up = std::min<uint64_t>(static_cast<uint64_t>(sent), session->size_);
        // Below the share until the device has said that the file is whole.
        session->Update(static_cast<int>(up * (kSendShare - 1) / session->size_),
                        KXUPGRADE_STATUS_SENDING);
        return 0;
    }

    bool Send() {
        CURL* c = curl_.get();
        std::string body;
        struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        curl_easy_setopt(c, CURLOPT_URL, address_.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size_));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFile);
        curl_easy_setopt(c, CURLOPT_READDATA, this);
        curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, SeekFile);
        curl_easy_setopt(c, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Transferred);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, AnswerHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
        sentAtAnswer_ = 0;
        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 0L);
        curl_slist_free_all(headers);
        if (rc != CURLE_OK) {
            Fail("the file did not reach the device",
                 rc == CURLE_OPERATION_TIMEDOUT ? KXCORE_ERR_TIMEOUT : KXCORE_ERR_CONNECT);
            return false;
        }
        std::string phase;
        int progress = 0;
        int64_t received = -1;
        if (status != 200 || !ParseReport(body, &phase, &progress, &received)) {
            Fail("the device refused the firmware file",
                 ErrorOfStatus(status == 200 ? 400 : status));
            return false;
        }
        const int reported = StatusOfPhase(phase);
        // As over the device's own protocol: a device that says it is done,
        // or writing, before it has the whole file has not been upgraded.
        if (reported != KXUPGRADE_STATUS_FAILED &&
            (sentAtAnswer_ < static_cast<curl_off_t>(size_) ||
             received != static_cast<int64_t>(size_))) {
            Fail("the device answered before it had the whole file", KXCORE_ERR_MALFORMED);
            return false;
        }
        Update(progress, reported);
        return !UpgradeEnded(Status());
    }

    void Follow() {
        for (;;) {
            if (WaitStopOrEnd(UpgradePollMs())) return;
            long status = 0;
            std::string body, phase;
            int progress = 0;
            const int rc = Get(curl_.get(), address_, UpgradeAnswerMs(), &status, &body);
            if (rc != KXCORE_OK || status != 200 || !ParseReport(body, &phase, &progress)) {
                Fail("the device stopped answering during the write",
                     rc != KXCORE_OK ? rc : KXCORE_ERR_MALFORMED);
                return;
            }
            Update(progress, StatusOfPhase(phase));
        }
    }

    void Run() {
        if (Send()) Follow();
    }

    const std::string address_;  // the upgrade path; no credentials in it
    CurlHandle curl_;            // used by Open, then by the worker alone
    wire::Fd file_;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;          // where the next read of the body starts
    curl_off_t sentAtAnswer_ = 0;  // body bytes sent when the answer began
};

}  // namespace

int OpenWebUpgrade(const CKXUrl& url, std::string where, std::shared_ptr<UpgradeSessionBase>& out) {
    auto session = std::make_shared<WebUpgradeSession>(url, std::move(where));
    const int rc = session->Open();
    if (rc != KXCORE_OK) return rc;
    out = std::move(session);
    return KXCORE_OK;
}

int ProbeWebService(const CKXUrl& url, int timeoutMs) {
    CurlHandle curl = NewHandle(url, timeoutMs);
    if (!curl) return KXCORE_ERR_CONNECT;
    long status = 0;
    std::string body;
    const int rc = Get(curl.get(), AddressOf(url), timeoutMs, &status, &body);
    return rc != KXCORE_OK ? rc : ErrorOfStatus(status);
}

}  // namespace kxcore
