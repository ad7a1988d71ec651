// Profile writes over any file: the written value reads back, and every line
// the write did not touch
// keeps its bytes, whatever the file's encoding and however broken its bytes
// are in that encoding. A settings file is the user's: a write must never
// garble what it did not mean to change.
//
// Input: one byte picks the ANSI code page, then the section, key and value
// written (printable ASCII, as the program writes them), then the file's bytes.
#include <QFile>

#include "CodePage.h"
#include "FuzzSupport.h"
#include "Profile.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned kCodePages[] = {65001, 936, 1252};

bool Printable(const std::string& text, const char* refused) {
    for (char c : text)
        if (c < 0x20 || c > 0x7E || std::strchr(refused, c)) return false;
    return true;
}

// What the program could write: a name without the characters that end it
// and without blanks around it (the reader removes them).
bool UsableName(const std::string& name, const char* refused) {
    return !name.empty() && Printable(name, refused) && name.front() != ' ' && name.back() != ' ';
}

std::string StripQuotes(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string Trimmed(const std::string& v) {
    const size_t first = v.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return v.substr(first, v.find_last_not_of(" \t") - first + 1);
}

// The file's lines without their terminators; UTF-16 files are split on
// whole code units.
std::vector<std::string> Lines(const std::string& bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const size_t unit = utf16 ? 2 : 1;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = utf16 ? 2 : 0; i + unit <= bytes.size(); i += unit) {
        if (bytes[i] != '\n' || (utf16 && bytes[i + 1] != '\0')) continue;
        size_t end = i;
        if (end >= start + unit && bytes[end - unit] == '\r' && (!utf16 || bytes[end - 1] == '\0'))
            end -= unit;
        lines.push_back(bytes.substr(start, end - start));
        start = i + unit;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

// Every line before the write is still there, in order, except at most the
// one line that held the key; the write adds at most a blank line, a section
// and the key.
void CheckUntouchedLines(const std::string& before, const std::string& after) {
    const std::vector<std::string> old = Lines(before);
    const std::vector<std::string> now = Lines(after);
    size_t j = 0;
    int dropped = 0;
    for (const std::string& line : old) {
        size_t k = j;
        while (k < now.size() && now[k] != line) ++k;
        if (k == now.size()) {
            ++dropped;
            continue;
        }
        j = k + 1;
    }
    // A changed line is the key's own, replaced in place: nothing else may
    // have been added beside it.
    const long added = static_cast<long>(now.size()) - static_cast<long>(old.size()) + dropped;
    FW_FUZZ_CHECK(dropped <= 1);
    FW_FUZZ_CHECK(dropped == 0 ? added <= 3 : added == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::SetAnsiCodePage(kCodePages[in.u8() % 3]);
    const std::string section = in.text(32);
    const std::string key = in.text(32);
    const std::string value = in.text(64);
    if (!UsableName(section, "[]") || !UsableName(key, "=[;") || !Printable(value, "")) return 0;
    const std::string before = in.rest();
    const QString path =
        fuzz::ScratchFile("write.ini", QByteArray(before.data(), qsizetype(before.size())));

    const QString qSection = QString::fromLatin1(section.c_str());
    const QString qKey = QString::fromLatin1(key.c_str());
    FW_FUZZ_CHECK(platform::WriteProfileString(qSection, qKey, QString::fromLatin1(value.c_str()), path));
    const QString read = platform::GetProfileString(qSection, qKey, QStringLiteral("missing"), path, 1500);
    FW_FUZZ_CHECK(read == QString::fromLatin1(StripQuotes(Trimmed(value)).c_str()));

    QFile file(path);
    FW_FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const std::string after(written.constData(), static_cast<size_t>(written.size()));
    CheckUntouchedLines(before, after);
    return 0;
}
