#include "KXNetCGI.h"

#include "KXNetCGITesting.h"
#include "KXUrl.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

struct KXCGIConfig {
    std::mutex mutex;  // one request at a time on a handle
    // An abort from another thread: it wakes the running request, which then
    // ends, and refuses every later request.
    std::mutex abortMutex;
    bool aborted = false;      // guarded by abortMutex
    CURLM* running = nullptr;  // guarded by abortMutex: the running request's
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    std::string user;
    std::string password;
    bool hasCredentials = false;
};

namespace {

constexpr int kDefaultTimeoutMs = 3000;
constexpr size_t kMaxBody = 64 * 1024;
constexpr int kNotServed = 400;
constexpr int kTimedOut = 408;
constexpr int kKeyTooLong = 413;

std::atomic<int> g_timeoutMs{kDefaultTimeoutMs};
std::once_flag g_curlInit;

// Every handle's requests share one cache of open connections: the steps a
// caller makes to one device, each on a handle of its own, reuse the
// device's connection instead of opening one per request.
constexpr long kMaxIdleConnections = 256;
CURLSH* g_share = nullptr;
std::mutex g_shareMutexes[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_shareMutexes[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    g_shareMutexes[data].unlock();
}

void InitCurl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_share = curl_share_init();
    if (!g_share) return;
    curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    if (curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t bytes = size * count;
    if (body->size() + bytes > kMaxBody) return 0;  // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

// The value of "name=" at the start of a line of the body, or nothing.
bool FindValue(const std::string& body, const std::string& name, std::string& value) {
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, name.size() + 1, name + "=") == 0) {
            value = line.substr(name.size() + 1);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool Aborted(KXCGIConfig& config) {
    std::lock_guard<std::mutex> lock(config.abortMutex);
    return config.aborted;
}

// Runs curl's transfer until it ends or an abort wakes it: the transfer's
// result, CURLE_ABORTED_BY_CALLBACK when aborted.
CURLcode Perform(KXCGIConfig& config, CURL* curl) {
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, curl);
    {
        std::lock_guard<std::mutex> lock(config.abortMutex);
        config.running = config.aborted ? nullptr : multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!Aborted(config)) {
        int active = 0;
        if (curl_multi_perform(multi, &active) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        if (CURLMsg* message = curl_multi_info_read(multi, &queued);
            message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        // The transfer's own time-out ends it; an abort wakes the wait.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(config.abortMutex);
        config.running = nullptr;
    }
    // A transfer cut short closes its connection; a finished one leaves it in
    // the shared cache for the next request.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// One GET. Returns 0 with the body for HTTP 200, else the result code.
int Get(KXCGIConfig& config, const std::string& path, std::string& body) {
    std::call_once(g_curlInit, InitCurl);
    CURL* curl = curl_easy_init();
    if (!curl) return kNotServed;
    if (g_share) {
        curl_easy_setopt(curl, CURLOPT_SHARE, g_share);
        curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
    }
    const std::string url =
        config.scheme + "://" + config.host + ":" + std::to_string(config.port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(g_timeoutMs.load()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (config.hasCredentials) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
        curl_easy_setopt(curl, CURLOPT_USERNAME, config.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config.password.c_str());
    }
    const CURLcode code = Perform(config, curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (code == CURLE_OPERATION_TIMEDOUT) return kTimedOut;
    if (code != CURLE_OK) return kNotServed;
    if (status == 200) return 0;
    if (status == 404 || status == 400) return kNotServed;
    return static_cast<int>(status);
}

}  // namespace

extern "C" {

KXNETCGI_API void KXCGITestSetTimeout(int milliseconds) {
    g_timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

KXNETCGI_API int KXCGIConfigCreate(KXCGI_HANDLE* handle, const char* address) {
    if (!handle) return -1;
    *handle = nullptr;
    if (!address) return -1;
    CKXUrl url(address);
    if (!url.IsValid()) return -1;
    const std::string scheme = url.GetScheme();
    if (scheme != "http" && scheme != "https" && scheme != "trox") return -1;
    auto* config = new KXCGIConfig;
    config->scheme = scheme == "https" ? "https" : "http";
    config->host = url.GetHost();
    config->port = url.GetPort();
    config->path = url.GetPath();
    config->user = url.GetUser();
    config->password = url.GetPassword();
    config->hasCredentials = !config->user.empty();
    *handle = config;
    return 0;
}

KXNETCGI_API int KXCGIConfigGetKey(KXCGI_HANDLE handle, char* buffer, int size) {
    if (!handle || !buffer || size <= 0 || Aborted(*handle)) return kNotServed;
    std::lock_guard<std::mutex> lock(handle->mutex);
    std::string body;
    int result = Get(*handle, handle->path, body);
    if (result != 0) return result;
    std::string key;
    if (!FindValue(body, "PasswordKey", key) || key.empty()) return KXCGI_RESULT_NO_CONTENT;
    if (key.size() > static_cast<size_t>(size - 1)) return kKeyTooLong;
    std::memcpy(buffer, key.c_str(), key.size() + 1);
    return 0;
}

KXNETCGI_API int KXCGIConfigGetBandwidth(KXCGI_HANDLE handle, char* texts) {
    if (!handle || !texts || Aborted(*handle)) return kNotServed;
    std::lock_guard<std::mutex> lock(handle->mutex);
    std::string body;
    int result = Get(*handle, "/rmlcgi/bandwidth", body);
    if (result != 0) return result;
    static const char* const kNames[4] = {"In", "Out", "InLimit", "OutLimit"};
    std::string values[4];
    for (int i = 0; i < 4; ++i)
        if (!FindValue(body, kNames[i], values[i])) return KXCGI_RESULT_NO_CONTENT;
    for (int i = 0; i < 4; ++i) {
        char* text = texts + i * KXCGI_BANDWIDTH_TEXT_SIZE;
        std::memset(text, 0, KXCGI_BANDWIDTH_TEXT_SIZE);
        std::memcpy(text, values[i].data(),
                    std::min(values[i].size(), static_cast<size_t>(KXCGI_BANDWIDTH_TEXT_SIZE - 1)));
    }
    return 0;
}

KXNETCGI_API int KXCGIConfigAbort(KXCGI_HANDLE handle) {
    if (!handle) return 0;
    std::lock_guard<std::mutex> lock(handle->abortMutex);
    handle->aborted = true;
    if (handle->running) curl_multi_wakeup(handle->running);
    return 0;
}

KXNETCGI_API int KXCGIConfigDelete(KXCGI_HANDLE handle) {
    delete handle;
    return 0;
}

}  // extern "C"
