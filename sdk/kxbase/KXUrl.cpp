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

}  // namespace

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

    // Credentials end at the first "@" that is not part of a doubled "@@".
    size_t start = schemeEnd + 3;
    size_t at = std::string::npos;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] != '@') continue;
        if (i + 1 < text.size() && text[i + 1] == '@') {
            ++i;
            continue;
        }
        at = i;
        break;
    }
    size_t hostStart = start;
    if (at != std::string::npos) {
        std::string credentials = text.substr(start, at - start);
        size_t colon = credentials.find(':');
        user_ = credentials.substr(0, colon);
        if (colon != std::string::npos) {
            hasPassword_ = true;
            const std::string escaped = credentials.substr(colon + 1);
            for (size_t i = 0; i < escaped.size(); ++i) {
                password_ += escaped[i];
                if (escaped[i] == '@' && i + 1 < escaped.size() && escaped[i + 1] == '@') ++i;
            }
        }
        hostStart = at + 1;
    }

    size_t slash = text.find('/', hostStart);
    std::string authority =
        text.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    path_ = slash == std::string::npos ? "/" : text.substr(slash);

    size_t colon = authority.rfind(':');
    host_ = authority.substr(0, colon);
    if (host_.empty() || host_.find('@') != std::string::npos) return false;
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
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
    if (!user_.empty() || hasPassword_) text += user_ + "@";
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
