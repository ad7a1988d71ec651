#include "CgiService.h"

#include "CoreService.h"

#include "LogText.h"
#include "Net.h"
#include "ProbeService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/socket.h>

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

struct Request {
    std::string method;
    std::string target;
    std::string authorization;
};

struct Response {
    int status = 200;
    std::string body;
    bool challenge = false;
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
        }
        pos = end + 2;
    }
    return true;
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
        default:
            return "Error";
    }
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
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

bool Authorized(Core& core, const Device& device, const Request& request) {
    std::map<std::string, std::string> f;
    if (!ParseDigest(request.authorization, f)) return false;
    if (f["realm"] != kRealm || f["uri"] != request.target || f["qop"] != "auth" ||
        f["nc"].empty() || f["cnonce"].empty() ||
        (!f["algorithm"].empty() && f["algorithm"] != "MD5") || !core.IsWebNonce(f["nonce"])) {
        return false;
    }
    if (IsActivationSupported(device) && !IsActivated(device)) return false;
    for (const DeviceUser& user : device.users) {
        if (user.name != f["username"]) continue;
        const std::string ha1 = Md5Hex(user.name + ":" + kRealm + ":" + user.password);
        const std::string ha2 = Md5Hex(request.method + ":" + request.target);
        const std::string expected =
            Md5Hex(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
        const std::string& given = f["response"];
        return given.size() == expected.size() &&
               CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
    }
    return false;
}

Response Answer(Core& core, const Device& device, const Request& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    const bool recorder = device.deviceClass == DeviceClass::Recorder;
    const bool served = path == "/rmlcgi" ||
                        (path == "/rmlcgi/passwordencryption" && device.keyPath == path) ||
                        (path == "/rmlcgi/bandwidth" && recorder);
    if (!served) return Response{404, "", false};
    if (request.method != "GET") return Response{405, "", false};
    if (!Authorized(core, device, request)) return Response{401, "", true};
    if (path == "/rmlcgi/bandwidth") {
        const auto& b = device.bandwidth;
        return Response{200,
                        "In=" + b[0] + "\r\nOut=" + b[1] + "\r\nInLimit=" + b[2] +
                            "\r\nOutLimit=" + b[3] + "\r\n",
                        false};
    }
    if (device.keyPath == path && !device.passwordKey.empty())
        return Response{200, "PasswordKey=" + device.passwordKey + "\r\n", false};
    return Response{204, "", false};
}

}  // namespace

void ServeCgi(Core& core, int fd, size_t index) {
    Device device;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (core.slots[index].away) return;
        device = core.slots[index].device;
        if (device.deviceClass == DeviceClass::Recorder) device.bandwidth = BandwidthTexts(core, index);
    }
    if (device.faults.silent) return HoldSilently(core, fd);

    Request request;
    Response response;
    if (!ReadRequest(fd, request)) {
        response.status = 400;
    } else {
        if (!core.Pause(device.faults.slowMs)) return;
        response = Answer(core, device, request);
        // The path only: a query string is the client's and may carry anything.
        const std::string path = request.target.substr(0, request.target.find('?'));
        core.Log(Core::Name(device) + ": web " + platform::LogText(request.method) + " " +
                 platform::LogText(path) + " -> " + std::to_string(response.status));
    }

    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    if (response.challenge) {
        text += "WWW-Authenticate: Digest realm=\"" + std::string(kRealm) +
                "\", qop=\"auth\", nonce=\"" + core.NewWebNonce() + "\", algorithm=MD5\r\n";
    }
    if (response.status != 204) {
        text +=
            "Content-Type: text/plain\r\nContent-Length: " + std::to_string(response.body.size()) +
            "\r\n";
    }
    text += "Connection: close\r\n\r\n" + response.body;
    SendAll(fd, text);
}

}  // namespace devicesim
