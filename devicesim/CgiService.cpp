#include "CgiService.h"

#include "CoreService.h"
#include "Crypto.h"
#include "FirmwareFile.h"

#include "LogText.h"
#include "Net.h"
#include "ProbeService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

namespace devicesim {

namespace {

constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr int kRequestMs = 5000;
constexpr char kRealm[] = "FleetDevice";
// Where a firmware file goes over http, and where its progress is asked.
constexpr char kUpgradePath[] = "/rmlcgi/upgrade";
// The share of the progress that the file's arrival makes; the write makes
// the rest, as in the device's own upgrade sessions.
constexpr int kWebReceiveShare = 80;

struct Request {
    std::string method;
    std::string target;
    std::string authorization;
    long long contentLength = -1;  // -1: none given
    std::string bodyStart;         // body bytes read with the head
    bool close = false;            // the client asked for "Connection: close"
};

struct Response {
    int status = 200;
    std::string body;
    bool challenge = false;
    bool stale = false;  // the challenge says the answer's nonce was stale
    // Body bytes still to be read once the answer is out (a web service that
    // answered before the end of the body and reads on).
    uint64_t readOn = 0;
};

// Reads the request head; false when it is not a plausible HTTP request.
bool ReadRequest(int fd, Request& request) {
    std::string head;
    char buffer[1024];
    const wire::Deadline deadline = wire::DeadlineIn(kRequestMs);
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead || !wire::WaitReadable(fd, deadline)) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    size_t s1 = line.find(' ');
    size_t s2 = line.find(' ', s1 == std::string::npos ? s1 : s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) return false;
    request.method = line.substr(0, s1);
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    if (request.target.empty() || request.target[0] != '/') return false;

    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        std::string header = head.substr(pos, end - pos);
        size_t colon = header.find(':');
        if (colon != std::string::npos) {
            std::string name = header.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t value = header.find_first_not_of(' ', colon + 1);
            if (name == "authorization" && value != std::string::npos)
                request.authorization = header.substr(value);
            if (name == "connection" && value != std::string::npos) {
                std::string option = header.substr(value);
                for (char& c : option)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                request.close = option.find("close") != std::string::npos;
            }
            if (name == "content-length" && value != std::string::npos) {
                const std::string digits = header.substr(value);
                if (digits.empty() || digits.size() > 12 ||
                    digits.find_first_not_of("0123456789") != std::string::npos)
                    return false;
                request.contentLength = std::stoll(digits);
            }
        }
        pos = end + 2;
    }
    request.bodyStart = head.substr(head.find("\r\n\r\n") + 4);
    return true;
}

// Reads count bytes and drops them; ends early when the client stops
// sending or closes.
void Discard(int fd, uint64_t count) {
    char buffer[64 * 1024];
    while (count > 0) {
        if (!wire::WaitReadable(fd, wire::DeadlineIn(kRequestMs))) return;
        const ssize_t n =
            ::recv(fd, buffer, std::min<uint64_t>(sizeof buffer, count), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        if (n > 0) count -= static_cast<uint64_t>(n);
    }
}

bool SendAll(int fd, const std::string& data) {
    const wire::Deadline deadline = wire::DeadlineIn(kRequestMs);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!wire::WaitWritable(fd, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
    }
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return wire::crypto::LowerHex(digest, size);
}

// The fields of "Digest name=value, name="quoted value", ...".
bool ParseDigest(const std::string& header, std::map<std::string, std::string>& fields) {
    if (header.compare(0, 7, "Digest ") != 0) return false;
    size_t pos = 7;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ',')) ++pos;
        size_t equals = header.find('=', pos);
        if (equals == std::string::npos) break;
        std::string name = header.substr(pos, equals - pos);
        std::string value;
        pos = equals + 1;
        if (pos < header.size() && header[pos] == '"') {
            ++pos;
            while (pos < header.size() && header[pos] != '"') {
                if (header[pos] == '\\' && pos + 1 < header.size()) ++pos;
                value += header[pos++];
            }
            if (pos >= header.size()) return false;  // unterminated quote
            ++pos;
        } else {
            size_t end = header.find(',', pos);
            value = header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            pos = end == std::string::npos ? header.size() : end;
        }
        fields[name] = value;
    }
    return true;
}

// What a request's digest answer is worth.
enum class Authorization {
    Granted,
    Refused,  // no answer, a malformed one, or the wrong credentials
    // The right credentials on a nonce this device did not hand out (or no
    // longer keeps), or a nonce count it took already: answered with a new
    // challenge marked stale, so that the client answers that one at once.
    Stale,
};

// A nonce count: exactly eight hex digits.
bool ParseNonceCount(const std::string& text, uint32_t* count) {
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *count = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

Authorization Authorize(Core& core, size_t index, const Device& device, const Request& request) {
    std::map<std::string, std::string> f;
    uint32_t count = 0;
    if (!ParseDigest(request.authorization, f) || f["realm"] != kRealm ||
        f["uri"] != request.target || f["qop"] != "auth" || !ParseNonceCount(f["nc"], &count) ||
        f["cnonce"].empty() || f["nonce"].empty() ||
        (!f["algorithm"].empty() && f["algorithm"] != "MD5"))
        return Authorization::Refused;
    if (IsActivationSupported(device) && !IsActivated(device)) return Authorization::Refused;
    for (const DeviceUser& user : device.users) {
        if (user.name != f["username"]) continue;
        const std::string ha1 = Md5Hex(user.name + ":" + kRealm + ":" + user.password);
        const std::string ha2 = Md5Hex(request.method + ":" + request.target);
        const std::string expected =
            Md5Hex(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
        const std::string& given = f["response"];
        if (given.size() != expected.size() ||
            CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0)
            return Authorization::Refused;
        return core.UseWebNonce(index, f["nonce"], count) ? Authorization::Granted
                                                          : Authorization::Stale;
    }
    return Authorization::Refused;
}

// The 401 that a request without a granted answer gets.
Response Challenge(Authorization authorization) {
    Response response{401, "", true};
    response.stale = authorization == Authorization::Stale;
    return response;
}

Response Answer(Core& core, size_t index, const Device& device, const Request& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    const bool recorder = device.deviceClass == DeviceClass::Recorder;
    const bool served = path == "/rmlcgi" ||
                        (path == "/rmlcgi/passwordencryption" && device.keyPath == path) ||
                        (path == "/rmlcgi/bandwidth" && recorder) || path == kUpgradePath;
    if (!served) return Response{404, "", false};
    if (request.method != "GET") return Response{405, "", false};
    if (const Authorization a = Authorize(core, index, device, request);
        a != Authorization::Granted)
        return Challenge(a);
    if (path == "/rmlcgi/bandwidth") {
        const auto& b = device.bandwidth;
        return Response{200,
                        "In=" + b[0] + "\r\nOut=" + b[1] + "\r\nInLimit=" + b[2] +
                            "\r\nOutLimit=" + b[3] + "\r\n",
                        false};
    }
    if (path == kUpgradePath) return Response{200, "", false};  // its status: WebUpgradeStatus
    if (device.keyPath == path && !device.passwordKey.empty())
        return Response{200, "PasswordKey=" + device.passwordKey + "\r\n", false};
    return Response{204, "", false};
}

// Where the web service reports an upgrade: "Phase=" idle, flashing,
// finished or failed, and "Progress=" its percent.
std::string UpgradeReport(const char* phase, int progress) {
    return std::string("Phase=") + phase + "\r\nProgress=" + std::to_string(progress) + "\r\n";
}

// The answer to a file sent up also says how many bytes of it arrived, so
// that the client knows the device has the whole file before it believes
// the rest of the report.
std::string ReceiveReport(const char* phase, int progress, uint64_t received) {
    return UpgradeReport(phase, progress) + "Received=" + std::to_string(received) + "\r\n";
}

// GET of the upgrade path: where a file sent to the web service stands. The
// write ends flashMs after the file arrived; the first report after that
// takes the file as the device's firmware, and the device restarts.
Response WebUpgradeStatus(Core& core, size_t index, bool* reboot) {
    std::lock_guard<std::mutex> lock(core.mutex);
    DeviceSlot& slot = core.slots[index];
    DeviceSlot::WebUpgrade& upgrade = slot.webUpgrade;
    if (!upgrade.writing || upgrade.generation != slot.generation)
        return Response{200, UpgradeReport("idle", 0), false};
    const int flashMs = slot.device.firmware.flashMs;
    const auto written = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - upgrade.writeStarted)
                             .count();
    if (written < flashMs) {
        const int share = static_cast<int>(written * (100 - kWebReceiveShare - 1) / flashMs);
        return Response{200, UpgradeReport("flashing", kWebReceiveShare + share), false};
    }
    slot.device.version = upgrade.version;
    if (!upgrade.releaseTime.empty()) slot.device.releaseTime = upgrade.releaseTime;
    core.Log(Core::Name(slot.device) + ": firmware " + platform::LogText(upgrade.version) +
             " written");
    upgrade = DeviceSlot::WebUpgrade{};
    MarkAway(slot);
    *reboot = true;
    return Response{200, UpgradeReport("finished", 100), false};
}

// POST of the upgrade path: the firmware file as the body, checked as the
// device's own upgrade checks it; the write starts once the whole file is in.
Response WebUpgradeReceive(Core& core, int fd, size_t index, const Device& device,
                           const Request& request) {
    const FirmwareFaults& faults = device.firmware.faults;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        const DeviceSlot& slot = core.slots[index];
        const bool busy =
            slot.device.firmware.upgrading ||
            (slot.webUpgrade.writing && slot.webUpgrade.generation == slot.generation);
        if (busy || faults.refuseStart) return Response{409, UpgradeReport("failed", 0), false};
    }
    if (request.contentLength <= 0) return Response{400, UpgradeReport("failed", 0), false};
    if (static_cast<uint64_t>(request.contentLength) >
        uint64_t(wire::kMaxFirmwareBody) + wire::kFirmwareHeaderSize)
        return Response{413, UpgradeReport("failed", 0), false};
    const auto size = static_cast<uint64_t>(request.contentLength);
    const auto started = std::chrono::steady_clock::now();
    wire::FirmwareReceiver receiver(device.model);
    std::string piece = request.bodyStart.substr(0, size);
    uint64_t received = 0;
    char buffer[64 * 1024];
    for (;;) {
        if (faults.finishedAtPercent >= 0 &&
            received * 100 >= uint64_t(faults.finishedAtPercent) * size) {
            core.Log(Core::Name(device) + ": upgrade said finished after " +
                     std::to_string(received) + " of " + std::to_string(size) +
                     " bytes (fault mode)");
            Response early{200, ReceiveReport("finished", 100, received), false};
            // The piece read with the request's head is in already.
            if (faults.readsOnAfterFinished) early.readOn = size - received - piece.size();
            return early;
        }
        if (!piece.empty()) {
            const wire::FirmwareCheck check =
                receiver.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
            received += piece.size();
            piece.clear();
            if (check != wire::FirmwareCheck::Ok) {
                // As soon as it tells (a header for another model, say), not
                // after the whole body.
                core.Log(Core::Name(device) + ": upgrade failed: firmware file refused: " +
                         wire::FirmwareCheckText(check));
                return Response{400, UpgradeReport("failed", 0), false};
            }
            if (faults.dropAtPercent >= 0 &&
                received * 100 >= uint64_t(faults.dropAtPercent) * size) {
                core.Log(Core::Name(device) + ": upgrade connection dropped (fault mode)");
                return Response{0, "", false};
            }
            if (device.firmware.bytesPerSecond > 0) {
                // Takes the file no faster than the device's rate.
                const auto due =
                    std::chrono::milliseconds(received * 1000 / device.firmware.bytesPerSecond);
                const auto spent = std::chrono::steady_clock::now() - started;
                if (due > spent &&
                    !core.Pause(static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(due - spent)
                            .count())))
                    return Response{0, "", false};
            }
        }
        if (received >= size) break;
        if (!wire::WaitReadable(fd, wire::DeadlineIn(kRequestMs))) return Response{0, "", false};
        const ssize_t n =
            ::recv(fd, buffer, std::min<uint64_t>(sizeof buffer, size - received), MSG_DONTWAIT);
        if (n == 0) return Response{0, "", false};
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return Response{0, "", false};
        }
        piece.assign(buffer, static_cast<size_t>(n));
    }
    const wire::FirmwareCheck check = receiver.Finish();
    if (check != wire::FirmwareCheck::Ok) {
        core.Log(Core::Name(device) +
                 ": upgrade failed: firmware file refused: " + wire::FirmwareCheckText(check));
        return Response{400, UpgradeReport("failed", 0), false};
    }
    std::lock_guard<std::mutex> lock(core.mutex);
    DeviceSlot& slot = core.slots[index];
    if (slot.away) return Response{0, "", false};
    slot.webUpgrade.writing = true;
    slot.webUpgrade.generation = slot.generation;
    slot.webUpgrade.writeStarted = std::chrono::steady_clock::now();
    slot.webUpgrade.version = receiver.header().version;
    slot.webUpgrade.releaseTime = receiver.header().releaseTime;
    core.Log(Core::Name(device) + ": writing firmware " +
             platform::LogText(receiver.header().version) + " sent to the web service");
    return Response{200, ReceiveReport("flashing", kWebReceiveShare, received), false};
}

}  // namespace

namespace {

// How long a connection may wait idle for its next request.
constexpr int kKeepAliveMs = 2000;

// Serves one request of the connection. True when the connection stays open
// for another: a plain request without a body, answered in full, from a
// client that did not ask to close.
bool ServeOneRequest(Core& core, int fd, size_t index, bool first) {
    Device device;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (core.slots[index].away) return false;
        device = core.slots[index].device;
        if (device.deviceClass == DeviceClass::Recorder) device.bandwidth = BandwidthTexts(core, index);
    }
    if (device.faults.silent) {
        HoldSilently(core, fd);
        return false;
    }

    Request request;
    Response response;
    bool reboot = false;
    bool keep = false;
    if (!ReadRequest(fd, request)) {
        // A kept connection that the client closed or left idle ends quietly.
        if (!first) return false;
        response.status = 400;
    } else {
        if (!core.Pause(device.faults.slowMs)) return false;
        response = Answer(core, index, device, request);
        const bool upgrade = request.target.substr(0, request.target.find('?')) == kUpgradePath;
        if (upgrade && response.status == 405 && request.method == "POST") {
            const Authorization a = Authorize(core, index, device, request);
            response = a == Authorization::Granted
                           ? WebUpgradeReceive(core, fd, index, device, request)
                           : Challenge(a);
        } else if (upgrade && response.status == 200)
            response = WebUpgradeStatus(core, index, &reboot);
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            DeviceTraffic& traffic = core.slots[index].traffic;
            ++traffic.webRequests;
            if (response.challenge) ++traffic.webChallenges;
        }
        if (response.status == 0) return false;  // the connection was dropped
        // The path only: a query string is the client's and may carry anything.
        const std::string path = request.target.substr(0, request.target.find('?'));
        core.Log(Core::Name(device) + ": web " + platform::LogText(request.method) + " " +
                 platform::LogText(path) + " -> " + std::to_string(response.status));
        keep = !upgrade && !request.close && request.method == "GET" &&
               request.contentLength <= 0 && request.bodyStart.empty();
    }

    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    if (response.challenge) {
        text += "WWW-Authenticate: Digest realm=\"" + std::string(kRealm) +
                "\", qop=\"auth\", nonce=\"" + core.NewWebNonce(index) + "\", algorithm=MD5" +
                (response.stale ? ", stale=true" : "") + "\r\n";
    }
    if (response.status != 204) {
        text +=
            "Content-Type: text/plain\r\nContent-Length: " + std::to_string(response.body.size()) +
            "\r\n";
    }
    text += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    text += response.body;
    const bool sent = SendAll(fd, text);
    if (sent && response.readOn > 0) Discard(fd, response.readOn);
    // Marked away above: it comes back whether the answer got out or not.
    if (reboot) core.Reboot(index);
    return keep && sent;
}

}  // namespace

void ServeCgi(Core& core, int fd, size_t index) {
    for (bool first = true;; first = false) {
        if (!ServeOneRequest(core, fd, index, first)) return;
        if (!wire::WaitReadable(fd, wire::DeadlineIn(kKeepAliveMs))) return;
    }
}

}  // namespace devicesim
