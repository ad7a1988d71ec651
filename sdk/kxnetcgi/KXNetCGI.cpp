#include "KXNetCGI.h"

#include "Crypto.h"
#include "KXNetCGITesting.h"
#include "KXUrl.h"

#include <curl/curl.h>
#include <sys/random.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

// HTTP digest authentication (MD5, with or without qop=auth) is answered
// here rather than by curl, so that a challenge outlives the handle that
// received it: a new handle to the same service answers the last challenge
// seen there at once, with the nonce count going up, instead of sending every
// request twice. A device that no longer takes that nonce (it restarted, or
// the count came late) answers with a new challenge, which the request then
// answers; the credentials are checked by the device every time.
struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;
    bool hasOpaque = false;
    bool qopAuth = false;  // qop=auth offered; without qop, the older form
    bool stale = false;    // the device took the credentials but not the nonce
    uint32_t count = 0;    // the last nonce count answered on it
};

// Services past this many forget their challenges all at once.
constexpr size_t kMaxChallenges = 8192;
std::mutex g_challengeMutex;
std::map<std::string, DigestChallenge> g_challenges;  // by scheme://host:port

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Text that may go into a quoted header value as it is: no control
// characters (a line break would start a header of its own).
bool FitsHeader(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The parameters of one "Digest name=value, name="quoted", ..." value; false
// when it is not a digest challenge or does not parse.
bool ParseDigestParameters(const std::string& value, std::map<std::string, std::string>& out) {
    if (value.size() < 7 || Lower(value.substr(0, 7)) != "digest ") return false;
    size_t pos = 7;
    while (pos < value.size()) {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == ','))
            ++pos;
        if (pos >= value.size()) break;
        const size_t equals = value.find('=', pos);
        if (equals == std::string::npos) return false;
        std::string name = Lower(value.substr(pos, equals - pos));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string text;
        pos = equals + 1;
        while (pos < value.size() && value[pos] == ' ') ++pos;
        if (pos < value.size() && value[pos] == '"') {
            ++pos;
            while (pos < value.size() && value[pos] != '"') {
                if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
                text += value[pos++];
            }
            if (pos >= value.size()) return false;  // unterminated quote
            ++pos;
        } else {
            const size_t end = value.find(',', pos);
            text = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            pos = end == std::string::npos ? value.size() : end;
        }
        out[name] = text;
    }
    return true;
}

// The first digest challenge among a 401's headers that this client can
// answer, or nothing. *otherDigest tells whether one it cannot answer (another
// algorithm, say) was there.
std::optional<DigestChallenge> AnswerableChallenge(const std::vector<std::string>& headers,
                                                   bool* otherDigest) {
    *otherDigest = false;
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || Lower(line.substr(0, colon)) != "www-authenticate")
            continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        std::map<std::string, std::string> p;
        if (start == std::string::npos || !ParseDigestParameters(line.substr(start), p)) continue;
        bool qopAuth = false;
        if (p.count("qop")) {
            size_t from = 0;
            const std::string offered = Lower(p["qop"]);
            while (from <= offered.size()) {
                size_t comma = offered.find(',', from);
                if (comma == std::string::npos) comma = offered.size();
                std::string token = offered.substr(from, comma - from);
                token.erase(0, token.find_first_not_of(' '));
                while (!token.empty() && token.back() == ' ') token.pop_back();
                if (token == "auth") qopAuth = true;
                from = comma + 1;
            }
        }
        const std::string algorithm = Lower(p["algorithm"]);
        if ((!algorithm.empty() && algorithm != "md5") || (p.count("qop") && !qopAuth) ||
            !p.count("realm") || p["nonce"].empty() || !FitsHeader(p["realm"]) ||
            !FitsHeader(p["nonce"]) || !FitsHeader(p["opaque"])) {
            *otherDigest = true;
            continue;
        }
        DigestChallenge challenge;
        challenge.realm = p["realm"];
        challenge.nonce = p["nonce"];
        challenge.hasOpaque = p.count("opaque") != 0;
        challenge.opaque = p["opaque"];
        challenge.qopAuth = qopAuth;
        challenge.stale = Lower(p["stale"]) == "true";
        return challenge;
    }
    return std::nullopt;
}

void KeepChallenge(const std::string& origin, DigestChallenge challenge) {
    challenge.count = 0;
    std::lock_guard<std::mutex> lock(g_challengeMutex);
    if (g_challenges.size() >= kMaxChallenges && !g_challenges.count(origin)) g_challenges.clear();
    g_challenges[origin] = std::move(challenge);
}

// The service's last challenge with the next nonce count taken, or nothing.
std::optional<DigestChallenge> TakeKeptChallenge(const std::string& origin) {
    std::lock_guard<std::mutex> lock(g_challengeMutex);
    const auto it = g_challenges.find(origin);
    if (it == g_challenges.end() || it->second.count == UINT32_MAX) return std::nullopt;
    ++it->second.count;
    return it->second;
}

std::string Md5Hex(const std::string& text) {
    wire::crypto::Digest128 digest{};
    if (!wire::crypto::Md5(text.data(), text.size(), &digest)) return std::string();
    return wire::crypto::LowerHex(digest.data(), digest.size());
}

std::string NewClientNonce() {
    uint8_t bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(device());
    }
    return wire::crypto::LowerHex(bytes, sizeof bytes);
}

// The Authorization header answering challenge (its count taken) for a GET
// of uri; empty when the digest cannot be made.
std::string DigestAuthorization(const DigestChallenge& challenge, const std::string& user,
                                const std::string& password, const std::string& uri) {
    std::string ha1 = Md5Hex(user + ":" + challenge.realm + ":" + password);
    const std::string ha2 = Md5Hex("GET:" + uri);
    if (ha1.empty() || ha2.empty()) return std::string();
    char count[9];
    std::snprintf(count, sizeof count, "%08x", challenge.count);
    const std::string cnonce = NewClientNonce();
    const std::string response =
        challenge.qopAuth
            ? Md5Hex(ha1 + ":" + challenge.nonce + ":" + count + ":" + cnonce + ":auth:" + ha2)
            : Md5Hex(ha1 + ":" + challenge.nonce + ":" + ha2);
    wire::crypto::Cleanse(&ha1[0], ha1.size());
    if (response.empty()) return std::string();
    std::string header = "Authorization: Digest username=" + Quoted(user) +
                         ", realm=" + Quoted(challenge.realm) +
                         ", nonce=" + Quoted(challenge.nonce) + ", uri=" + Quoted(uri) +
                         ", response=\"" + response + "\", algorithm=MD5";
    if (challenge.qopAuth)
        header += std::string(", qop=auth, nc=") + count + ", cnonce=\"" + cnonce + "\"";
    if (challenge.hasOpaque) header += ", opaque=" + Quoted(challenge.opaque);
    return header;
}

// Collects the header lines of the last response curl read.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* lines = static_cast<std::vector<std::string>*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) lines->clear();  // a new response begins
    if (lines->size() < 64) lines->push_back(std::move(line));
    return bytes;
}

bool Aborted(KXCGIConfig& config) {
    std::lock_guard<std::mutex> lock(config.abortMutex);
    return config.aborted;
}

// curl's handles for one request, kept between requests: making them anew
// (a wake-up socket pair, the handle's buffers) costs more than a request to
// a device on the same network, and the steps a caller makes come one after
// another, each on a handle of its own, often from a new thread.
struct Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
};

constexpr size_t kMaxIdleTransfers = 8;
std::mutex g_transferMutex;
// Never freed: the handles stay reachable until the process ends.
std::vector<Transfer>* g_idleTransfers = new std::vector<Transfer>;

void Discard(Transfer transfer) {
    if (transfer.easy) curl_easy_cleanup(transfer.easy);
    if (transfer.multi) curl_multi_cleanup(transfer.multi);
}

// An idle transfer, or a new one; both handles null when curl cannot make them.
Transfer TakeTransfer() {
    {
        std::lock_guard<std::mutex> lock(g_transferMutex);
        if (!g_idleTransfers->empty()) {
            const Transfer transfer = g_idleTransfers->back();
            g_idleTransfers->pop_back();
            return transfer;
        }
    }
    Transfer transfer{curl_multi_init(), curl_easy_init()};
    if (!transfer.multi || !transfer.easy) {
        Discard(transfer);
        return Transfer{};
    }
    return transfer;
}

// Back to the idle ones with its options cleared (its connections stay in the
// shared cache).
void ReturnTransfer(Transfer transfer) {
    curl_easy_reset(transfer.easy);
    {
        std::lock_guard<std::mutex> lock(g_transferMutex);
        if (g_idleTransfers->size() < kMaxIdleTransfers) {
            g_idleTransfers->push_back(transfer);
            return;
        }
    }
    Discard(transfer);
}

// Runs curl's transfer until it ends or an abort wakes it: the transfer's
// result, CURLE_ABORTED_BY_CALLBACK when aborted.
CURLcode Perform(KXCGIConfig& config, const Transfer& transfer) {
    CURLM* multi = transfer.multi;
    CURL* curl = transfer.easy;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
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
    return result;
}

// The request target curl sends for url: its path and query as curl writes
// them, which a digest answer must name.
std::string RequestTarget(const std::string& url) {
    std::string target;
    CURLU* parsed = curl_url();
    if (!parsed) return target;
    char* path = nullptr;
    char* query = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        target = path;
        if (curl_url_get(parsed, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query)
            target += std::string("?") + query;
    }
    curl_free(path);
    curl_free(query);
    curl_url_cleanup(parsed);
    return target;
}

// One GET. Returns 0 with the body for HTTP 200, else the result code.
int Get(KXCGIConfig& config, const std::string& path, std::string& body) {
    std::call_once(g_curlInit, InitCurl);
    const Transfer transfer = TakeTransfer();
    CURL* curl = transfer.easy;
    if (!curl) return kNotServed;
    if (g_share) {
        curl_easy_setopt(curl, CURLOPT_SHARE, g_share);
        curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
    }
    const std::string origin =
        config.scheme + "://" + config.host + ":" + std::to_string(config.port);
    const std::string url = origin + path;
    std::vector<std::string> headers;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(g_timeoutMs.load()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);

    const std::string uri = config.hasCredentials ? RequestTarget(url) : std::string();
    // Answered here when it can be; a user name that cannot go into a header
    // as it is, or a challenge of another kind, is left to curl's own
    // exchange.
    bool answerHere = config.hasCredentials && !uri.empty() && FitsHeader(config.user);
    std::optional<DigestChallenge> answering =
        answerHere ? TakeKeptChallenge(origin) : std::nullopt;
    bool keptAnswer = answering.has_value();
    CURLcode code = CURLE_OK;
    long status = 0;
    for (int attempt = 0;; ++attempt) {
        curl_slist* extra = nullptr;
        if (answering) {
            const std::string authorization =
                DigestAuthorization(*answering, config.user, config.password, uri);
            if (authorization.empty()) {
                answering.reset();
                answerHere = false;
            } else {
                extra = curl_slist_append(nullptr, authorization.c_str());
            }
        }
        if (config.hasCredentials && !answerHere) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
            curl_easy_setopt(curl, CURLOPT_USERNAME, config.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, config.password.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, extra);
        body.clear();
        headers.clear();
        code = Perform(config, transfer);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(extra);
        status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (!answerHere || code != CURLE_OK || status != 401 || attempt >= 2 || Aborted(config))
            break;
        bool otherDigest = false;
        std::optional<DigestChallenge> challenge = AnswerableChallenge(headers, &otherDigest);
        if (!challenge) {
            if (!otherDigest) break;  // refused, and nothing to answer
            answerHere = false;       // curl answers that kind itself
            answering.reset();
            continue;
        }
        // An answer to a fresh challenge that is refused, and not as stale,
        // had the wrong credentials: asking again would not change that.
        const bool retry = !answering || keptAnswer || challenge->stale;
        KeepChallenge(origin, *challenge);
        if (!retry) break;
        answering = TakeKeptChallenge(origin);
        keptAnswer = false;
        if (!answering) break;
    }
    ReturnTransfer(transfer);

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

KXNETCGI_API void KXCGITestForgetChallenges(void) {
    std::lock_guard<std::mutex> lock(g_challengeMutex);
    g_challenges.clear();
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
