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

#include <algorithm>
#include <cstring>
#include <optional>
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

// A file as the profile code reads it: the byte-order mark, the lines
// without their terminators, and a UTF-16 file's odd last byte, which is no
// part of any line (a write keeps it at the very end, behind lines it adds).
// UTF-16 files are split on whole code units.
struct FileLines {
    std::string header;
    std::vector<std::string> lines;
    std::string oddTail;
    // The last line without its carriage return, when it ends in one and
    // has no line feed.
    std::optional<std::string> lastWithoutEnd;
};

FileLines Lines(const std::string& bytes) {
    FileLines file;
    std::string body = bytes;
    const bool utf16 = body.compare(0, 2, "\xFF\xFE") == 0;
    if (utf16 || body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        file.header = body.substr(0, utf16 ? 2 : 3);
        body.erase(0, file.header.size());
    }
    if (utf16 && body.size() % 2 != 0) {
        file.oddTail = body.substr(body.size() - 1);
        body.pop_back();
    }
    const size_t unit = utf16 ? 2 : 1;
    size_t start = 0;
    for (size_t i = 0; i + unit <= body.size(); i += unit) {
        if (body[i] != '\n' || (utf16 && body[i + 1] != '\0')) continue;
        size_t end = i;
        if (end >= start + unit && body[end - unit] == '\r' && (!utf16 || body[end - 1] == '\0'))
            end -= unit;
        file.lines.push_back(body.substr(start, end - start));
        start = i + unit;
    }
    if (start < body.size()) {
        file.lines.push_back(body.substr(start));
        // A carriage return that ends the file may be the start of the last
        // line's terminator: a write that adds a line after it gives that
        // line a line feed, and in a file of plain line feeds the two then
        // end the line together.
        const std::string cr = utf16 ? std::string("\r\0", 2) : std::string("\r");
        const std::string& last = file.lines.back();
        if (last.size() >= cr.size() && last.compare(last.size() - cr.size(), cr.size(), cr) == 0)
            file.lastWithoutEnd = last.substr(0, last.size() - cr.size());
    }
    return file;
}

// The byte-order mark and the odd last byte are kept, and every line before
// the write is still there, in order, except at most the one line that held
// the key; the write adds at most a blank line, a section and the key.
void CheckUntouchedLines(const std::string& before, const std::string& after) {
    const FileLines oldFile = Lines(before);
    const FileLines nowFile = Lines(after);
    FW_FUZZ_CHECK(nowFile.header == oldFile.header);
    FW_FUZZ_CHECK(nowFile.oddTail == oldFile.oddTail);
    const std::vector<std::string>& old = oldFile.lines;
    const std::vector<std::string>& now = nowFile.lines;
    const auto same = [&](size_t i, const std::string& other) {
        return other == old[i] ||
               (i + 1 == old.size() && oldFile.lastWithoutEnd && other == *oldFile.lastWithoutEnd);
    };
    // The most old lines that the new file keeps in their order (a longest
    // common subsequence): a line repeated in the file must not stand in for
    // another that was kept.
    std::vector<size_t> previous(now.size() + 1, 0), current(now.size() + 1, 0);
    for (size_t i = 0; i < old.size(); ++i) {
        for (size_t k = 0; k < now.size(); ++k)
            current[k + 1] =
                same(i, now[k]) ? previous[k] + 1 : std::max(previous[k + 1], current[k]);
        std::swap(previous, current);
    }
    const long dropped = static_cast<long>(old.size() - previous[now.size()]);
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
