// The web-CGI probe and the password-key fetch.
#include <cstring>
#include <functional>

#include "KXNetCGI.h"
#include "KXPrintf.h"
#include "KXUrl.h"
#include "LogText.h"
#include "Tool.h"

namespace {

constexpr int kNotServed = 400;

struct CgiStep {
    bool https;
    const char* path;
};
constexpr CgiStep kSteps[] = {
    {false, "/rmlcgi"},
    {true, "/rmlcgi"},
    {false, "/rmlcgi/passwordencryption"},
    {true, "/rmlcgi/passwordencryption"},
};

// scheme://user:password@address:port/path, every "@" of the user and the
// password doubled; without a password the user alone. withPassword false gives the
// form for the debug log, which never carries any part of the password, and
// whose user and address (typed by the user, or a device's answer) cannot
// break or flood the line.
std::string CgiAddress(const CgiStep& step, const std::string& address, const std::string& user,
                       const std::string& password, int port, bool withPassword) {
    std::string text = step.https ? "https://" : "http://";
    if (withPassword) {
        text += CKXUrl::DoubleAts(user);
        if (!password.empty()) text += ':' + CKXUrl::DoubleAts(password);
        text += '@' + address;
    } else {
        text += platform::LogText(CKXUrl::DoubleAts(user)) + '@' + platform::LogText(address);
    }
    text += ':' + std::to_string(port) + step.path;
    return text;
}

// Runs the steps in order until stop(step index, result, key) says so.
// Returns whether a step stopped the walk.
bool WalkCgiSteps(const std::string& address, const std::string& user, const std::string& password,
                  int httpPort, int httpsPort,
                  const std::function<bool(int step, int result, const char* key)>& stop) {
    for (int i = 0; i < 4; ++i) {
        const CgiStep& step = kSteps[i];
        const int port = step.https ? httpsPort : httpPort;
        const std::string url = CgiAddress(step, address, user, password, port, true);
        KXCGI_HANDLE handle = nullptr;
        if (KXCGIConfigCreate(&handle, url.c_str()) != 0 || !handle) continue;
        char key[580];
        std::memset(key, 0, sizeof key);
        const int result = KXCGIConfigGetKey(handle, key, 500);
        KXPrintf("---------------------->KXCGIConfigGetKey(%d):%s\n", result,
                 CgiAddress(step, address, user, password, port, false).c_str());
        KXCGIConfigDelete(handle);
        if (stop(i, result, key)) return true;
    }
    return false;
}

}  // namespace

bool Tool::ProbeCgiHttp(const std::string& address, const std::string& user, const std::string& password,
                        int httpPort, int httpsPort) {
    bool http = true;
    WalkCgiSteps(address, user, password, httpPort, httpsPort, [&http](int step, int result, const char*) {
        if (result == kNotServed) return false;
        http = !kSteps[step].https;
        return true;
    });
    return http;
}

std::string Tool::GetCgiPasswordKey(const std::string& address, int httpsPort, const std::string& user,
                                    const std::string& password, int httpPort) {
    std::string found;
    WalkCgiSteps(address, user, password, httpPort, httpsPort, [&found](int, int result, const char* key) {
        if (result != 0) return false;
        found = key;
        return true;
    });
    return found;
}
