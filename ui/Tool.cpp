// The Tool helpers that need no window.
#include "Tool.h"

#include "QrEncoder.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "Sealword.h"

QString GetExeDirectory() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    const size_t slash = exe.rfind('/');
    exe = slash == std::string::npos ? std::string() : exe.substr(0, slash);
    return platform::FromAnsi(exe) + QLatin1Char('/');
}

bool Tool::WideToAnsi(const QString& in, std::string& out) {
    out = platform::ToAnsi(in);
    return true;
}

bool Tool::WideToUtf8(const QString& in, std::string& out) {
    return WideToMultiByte(in, out, platform::kCodePageUtf8);
}

bool Tool::WideToMultiByte(const QString& in, std::string& out, unsigned codePage) {
    out = platform::ToCodePage(in, codePage);
    return true;
}

bool Tool::Utf8ToWide(QString& out, const std::string& in) {
    out = QString::fromUtf8(in.data(), static_cast<qsizetype>(in.size()));
    return true;
}

bool Tool::WideToAnsiBounded(const QString& in, std::string& out) {
    out = platform::ToAnsi(in.left(kBoundedChars - 1));
    return true;
}

QString Tool::AnsiBytesPrefix(const QString& text, int limit) {
    std::string ansi;
    WideToAnsiBounded(text, ansi);
    if (ansi.size() <= size_t(std::max(limit, 0))) return text;
    // Character by character: a character's ANSI form may take one byte or
    // several, depending on the code page.
    size_t used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        const size_t size = platform::ToAnsi(text.mid(end, width)).size();
        if (used + size > size_t(limit)) break;
        used += size;
        end += width;
    }
    return text.left(end);
}

QString Tool::WithFileSuffix(const QString& path, const QString& suffix) {
    if (path.isEmpty() || suffix.isEmpty()) return path;
    const QString ending = QLatin1Char('.') + suffix;
    return path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

uint32_t Tool::IpTextToHostOrder(const QString& text) {
    std::string narrow;
    WideToUtf8(text.trimmed(), narrow);
    in_addr address{};
    if (inet_pton(AF_INET, narrow.c_str(), &address) != 1) return 0xFFFFFFFFu;
    return ntohl(address.s_addr);
}

bool Tool::ParseInt(const QString& text, int* out, int base) {
    std::string narrow;
    WideToUtf8(text, narrow);
    const long long value = std::strtoll(narrow.c_str(), nullptr, base);
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
    return true;
}

bool Tool::ParseInt64(const QString& text, int64_t* out, int base) {
    int value = 0;
    ParseInt(text, &value, base);
    *out = value;
    return true;
}

QString Tool::ClampedNumberText(const QString& text, uint64_t min, uint64_t max) {
    // Parsed in full: a number too long for 32 or even 64 bits is above the
    // range, never wrapped into it. A negative number counts as above it too.
    std::string narrow;
    WideToUtf8(text, narrow);
    const char* p = narrow.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    const bool above = overflow || (negative && value != 0) || value > max;
    if (above) return QString::number(max);
    if (value < min) return QString::number(min);
    const bool canonical = !text.isEmpty() && !(text.size() > 1 && text.startsWith(QLatin1Char('0'))) &&
                           text.front().isDigit() && text.back().isDigit() && !negative;
    return canonical ? text : QString::number(value);
}

int Tool::GetDataFolder(std::string& out) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || !base.contains(QLatin1Char('/'))) return -1;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QString folder = base;
    QString low = base;
    low.replace(QStringLiteral("Local"), QStringLiteral("LocalLow"));
    std::string lowUtf8;
    WideToUtf8(low, lowUtf8);
    if (IsDirectory(lowUtf8.c_str())) folder = low;
    WideToUtf8(folder + QStringLiteral("Fleetwarden/"), out);
    return 1;
}

bool Tool::IsDirectory(const char* utf8Path) {
    if (!utf8Path) return false;
    return QFileInfo(QString::fromUtf8(utf8Path)).isDir();
}

bool Tool::CheckIllegalChars(const std::string& text, std::string* firstIllegal) {
    if (text.empty()) return false;
    static const char kAllowedPunctuation[] = " `~!@#$%^&*-_/():,.+=;|<>[]{}";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != 0 && (std::isalnum(c) && c < 0x80)) continue;
        if (c != 0 && std::strchr(kAllowedPunctuation, c)) continue;
        if (firstIllegal) {
            // The whole character in the ANSI code page, so that a message
            // naming it shows the character rather than half of it.
            const QString rest = platform::FromAnsi(text.substr(i));
            const QString first = rest.isEmpty() ? QString() : rest.left(rest.at(0).isHighSurrogate() ? 2 : 1);
            *firstIllegal = (first.isEmpty() || first == QChar(0xFFFD)) ? text.substr(i, 1) : platform::ToAnsi(first);
        }
        return false;
    }
    return true;
}

int Tool::DecryptText(std::string& text) {
    if (text.empty()) return -1;
    QString wide;
    Utf8ToWide(wide, text);
    if (wide.size() % 32 != 0) return -1;
    QString plain;
    for (qsizetype at = 0; at < wide.size(); at += 32) {
        std::string group;
        WideToUtf8(wide.mid(at, 32), group);
        group.resize(std::max<size_t>(group.size(), 32), '\0');
        char block[17] = {};
        DecryptString(group.c_str(), block);
        plain += platform::FromAnsi(std::string(block));
    }
    if (plain.size() % 5 != 0) return -1;
    WideToUtf8(plain, text);
    return 1;
}

bool Tool::MakeQrBitmap(const std::string& text, const std::string& folder, std::string& path) {
    path = MakeQrTempPath(folder);
    if (text.size() > 127 || text.find('\0') != std::string::npos) return false;
    int width = 33, height = 33;
    return WriteQrBitmap(text.c_str(), path.c_str(), 4, &width, &height) == 0;
}
