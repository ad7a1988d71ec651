#include "KXUrl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int ToInt(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || value < 0 || value > 0x7FFFFFFF) return 0;
    return static_cast<int>(value);
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

// Reads "host[:port]" at from, followed by the end of the text or the "/"
// that starts the path. The host is a name or dotted address; the port 1 to
// 5 digits. Outputs may be null.
bool ParseAuthority(const std::string& text, size_t from, std::string* host, std::string* port,
                    size_t* pathStart) {
    size_t i = from;
    while (i < text.size() && IsHostChar(text[i])) ++i;
    if (i == from) return false;
    const size_t hostEnd = i;
    size_t portStart = i;
    if (i < text.size() && text[i] == ':') {
        portStart = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == portStart || i - portStart > 5) return false;
    }
    if (i < text.size() && text[i] != '/') return false;
    if (host) *host = text.substr(from, hostEnd - from);
    if (port) *port = portStart < i ? text.substr(portStart, i - portStart) : std::string();
    if (pathStart) *pathStart = i;
    return true;
}

// "@@" back to "@"; a lone "@" is kept.
std::string UndoubleAts(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '@' && i + 1 < text.size() && text[i + 1] == '@') ++i;
    }
    return out;
}

}  // namespace

std::string CKXUrl::DoubleAts(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

CKXUrl::CKXUrl(const char* text) {
    *this = text;
}

CKXUrl& CKXUrl::operator=(const char* text) {
    text_ = text;
    if (!Parse(text_.str())) Clear();
    return *this;
}

void CKXUrl::Clear() {
    valid_ = false;
    scheme_.clear();
    user_.clear();
    password_.clear();
    hasPassword_ = false;
    host_.clear();
    port_ = 0;
    path_.clear();
    params_.clear();
}

bool CKXUrl::Parse(const std::string& text) {
    Clear();
    size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
    for (size_t i = 0; i < schemeEnd; ++i)
        if (!IsSchemeChar(text[i])) return false;
    scheme_ = text.substr(0, schemeEnd);
    for (char& c : scheme_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // The credentials end at the last "@" that is followed by a host, an
    // optional port and the start of the path (an "@" inside a run of them
    // belongs to the credentials: writers double every "@" of the user and
    // of the password). The host comes last in every address and paths
    // carry no "@", so taking the last such "@" keeps a user name or
    // password that itself looks like "@host:port/" from choosing the host,
    // or from pushing the password into the path, even when a writer forgot
    // to double its "@"s.
    const size_t start = schemeEnd + 3;
    size_t at = std::string::npos;
    for (size_t i = start; i < text.size();) {
        if (text[i] != '@') {
            ++i;
            continue;
        }
        size_t run = i;
        while (run < text.size() && text[run] == '@') ++run;
        if (ParseAuthority(text, run, nullptr, nullptr, nullptr)) at = run - 1;
        i = run;
    }
    size_t hostStart = start;
    if (at != std::string::npos) {
        const std::string credentials = text.substr(start, at - start);
        const size_t colon = credentials.find(':');
        user_ = UndoubleAts(credentials.substr(0, colon));
        if (colon != std::string::npos) {
            hasPassword_ = true;
            password_ = UndoubleAts(credentials.substr(colon + 1));
        }
        hostStart = at + 1;
    }

    size_t pathStart = 0;
    std::string port;
    if (!ParseAuthority(text, hostStart, &host_, &port, &pathStart)) return false;
    path_ = pathStart >= text.size() ? "/" : text.substr(pathStart);
    if (!port.empty()) {
        port_ = std::atoi(port.c_str());
        if (port_ <= 0 || port_ > 65535) return false;
    } else if (scheme_ == "http") {
        port_ = 80;
    } else if (scheme_ == "https") {
        port_ = 443;
    } else {
        return false;
    }

    // Parameters: "name=value" pieces split at "/" and "&".
    size_t pos = 1;
    while (pos <= path_.size()) {
        size_t end = path_.find_first_of("/&", pos);
        if (end == std::string::npos) end = path_.size();
        const std::string piece = path_.substr(pos, end - pos);
        size_t equals = piece.find('=');
        if (equals != std::string::npos && equals > 0)
            params_.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        pos = end + 1;
    }
    valid_ = true;
    return true;
}

CKXString CKXUrl::GetTextWithoutPassword() const {
    if (!valid_) return CKXString();
    std::string text = scheme_ + "://";
    if (!user_.empty() || hasPassword_) text += DoubleAts(user_) + "@";
    text += host_ + ":" + std::to_string(port_) + path_;
    return CKXString(text);
}

const char* CKXUrl::GetParam(const char* name) const {
    if (!name) return nullptr;
    for (const auto& param : params_)
        if (param.first == name) return param.second.c_str();
    return nullptr;
}

bool CKXUrl::IsRealMode() const {
    const char* mode = GetParam("mode");
    return mode && std::strcmp(mode, "real") == 0;
}

int CKXUrl::GetChannel() const {
    return ToInt(GetParam("idc"));
}
int CKXUrl::GetStream() const {
    return ToInt(GetParam("ids"));
}

bool CKXUrl::HasNoPasswordKey() const {
    const char* ap = GetParam("ap");
    return ap && std::strcmp(ap, "1") == 0;
}
