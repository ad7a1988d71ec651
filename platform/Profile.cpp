#include "Profile.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CodePage.h"

namespace platform {
namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16Le };

// One line of a profile file: its decoded text for parsing, and the bytes it
// had in the file. Lines a write does not touch are written back from their
// bytes, never re-encoded: text the code page cannot decode (a name saved
// under another code page, a stray byte) must survive a write of some other
// key unchanged.
struct ProfileLine {
    QString text;
    QByteArray raw;  // the text's bytes, without the line end
    QByteArray eol;  // the line end as the file has it; empty on a last line without one
};

struct ProfileText {
    Encoding encoding = Encoding::Ansi;
    QByteArray header;  // the byte-order mark
    std::vector<ProfileLine> lines;
    QByteArray newline = QByteArrayLiteral("\r\n");  // in the file's encoding
    QByteArray oddTail;  // a UTF-16 file's last byte when its length is odd
};

}  // namespace

// A file's lines, and the value of each key as a lookup finds it: in the
// first section of a name, the first line of a key. Names are kept case
// folded, as they compare without case.
struct ProfileData {
    ProfileText text;
    QHash<QString, QHash<QString, QString>> values;
};

namespace {

// The batch of this thread's lookups, innermost first (see ProfileBatch).
thread_local ProfileBatch* t_batch = nullptr;

QString Decode(Encoding encoding, const QByteArray& raw) {
    switch (encoding) {
        case Encoding::Utf16Le:
            return QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
        case Encoding::Utf8Bom:
            return QString::fromUtf8(raw);
        case Encoding::Ansi:
            break;
    }
    return FromAnsi(std::string(raw.constData(), static_cast<size_t>(raw.size())));
}

QByteArray Encode(Encoding encoding, const QString& text) {
    switch (encoding) {
        case Encoding::Utf16Le:
            return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        case Encoding::Utf8Bom:
            return text.toUtf8();
        case Encoding::Ansi:
            break;
    }
    const std::string ansi = ToAnsi(text);
    return QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

// Splits body into lines at each line feed: a byte in narrow files (no ANSI
// code page uses 0x0A as a trailing byte), an aligned unit in UTF-16 files.
void SplitLines(ProfileText& text, const QByteArray& body) {
    const qsizetype unit = text.encoding == Encoding::Utf16Le ? 2 : 1;
    const char* data = body.constData();
    // The unit at i is c: one byte, or c and a zero byte in UTF-16 LE. Read
    // in place: the file is read again for every key the program looks up.
    const auto isUnit = [&](qsizetype i, char c) {
        return data[i] == c && (unit == 1 || data[i + 1] == 0);
    };
    bool sawCrLf = false;
    bool sawLf = false;
    const auto addLine = [&](qsizetype begin, qsizetype contentEnd, qsizetype end) {
        ProfileLine line;
        line.raw = body.mid(begin, contentEnd - begin);
        line.eol = body.mid(contentEnd, end - contentEnd);
        line.text = Decode(text.encoding, line.raw);
        text.lines.push_back(std::move(line));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i + unit <= body.size(); i += unit) {
        if (!isUnit(i, '\n')) continue;
        sawLf = true;
        qsizetype contentEnd = i;
        if (contentEnd - start >= unit && isUnit(contentEnd - unit, '\r')) {
            contentEnd -= unit;
            sawCrLf = true;
        }
        addLine(start, contentEnd, i + unit);
        start = i + unit;
    }
    if (start < body.size()) addLine(start, body.size(), body.size());
    const QByteArray lf = unit == 2 ? QByteArray("\n\0", 2) : QByteArray("\n");
    const QByteArray cr = unit == 2 ? QByteArray("\r\0", 2) : QByteArray("\r");
    if (sawLf && !sawCrLf)
        text.newline = lf;
    else
        text.newline = cr + lf;
}

std::optional<QString> SectionName(const QString& line);
std::optional<std::pair<QString, QString>> KeyValue(const QString& line);

std::shared_ptr<const ProfileData> Parse(QByteArray bytes) {
    auto parsed = std::make_shared<ProfileData>();
    ProfileText& text = parsed->text;
    if (bytes.startsWith("\xFF\xFE")) {
        text.encoding = Encoding::Utf16Le;
        text.header = bytes.left(2);
        bytes.remove(0, 2);
        if (bytes.size() % 2 != 0) {
            text.oddTail = bytes.right(1);
            bytes.chop(1);
        }
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.encoding = Encoding::Utf8Bom;
        text.header = bytes.left(3);
        bytes.remove(0, 3);
    }
    SplitLines(text, bytes);
    QHash<QString, QString>* section = nullptr;  // null before the first section and in a repeated one
    for (const ProfileLine& line : text.lines) {
        if (const auto name = SectionName(line.text)) {
            const QString folded = name->toCaseFolded();
            section = parsed->values.contains(folded) ? nullptr : &parsed->values[folded];
            continue;
        }
        if (!section) continue;
        if (const auto kv = KeyValue(line.text)) {
            const QString folded = kv->first.toCaseFolded();
            if (!section->contains(folded)) section->insert(folded, kv->second);
        }
    }
    return parsed;
}

// The file parsed; an empty parse when it does not exist, null when it cannot
// be read. raw, when given, receives the file's bytes as read.
std::shared_ptr<const ProfileData> ReadParsed(const QString& path, bool* exists, QByteArray* raw = nullptr) {
    QFile file(path);
    *exists = file.exists();
    if (!*exists) return std::make_shared<const ProfileData>();
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    if (raw) *raw = bytes;
    // The file last read, parsed: a start reads some forty keys of one file
    // in a row, and the same bytes under the same code page parse the same.
    static std::mutex lastMutex;
    static QString lastPath;
    static QByteArray lastBytes;
    static unsigned lastCodePage = 0;
    static std::shared_ptr<const ProfileData> last;
    std::lock_guard<std::mutex> lock(lastMutex);
    const unsigned codePage = AnsiCodePage();
    if (last && path == lastPath && codePage == lastCodePage && bytes == lastBytes) return last;
    lastPath = path;
    lastBytes = bytes;
    lastCodePage = codePage;
    last = Parse(bytes);
    return last;
}

// A copy of the file's lines for a write to change.
std::optional<ProfileText> ReadProfile(const QString& path, bool* exists, QByteArray* raw = nullptr) {
    const auto parsed = ReadParsed(path, exists, raw);
    if (!parsed) return std::nullopt;
    return parsed->text;
}

// A line a write puts in; it ends with the file's line end.
ProfileLine NewLine(const ProfileText& text, const QString& content) {
    return ProfileLine{content, Encode(text.encoding, content), text.newline};
}

// Inserts line at index; a line put after a last line without a line end
// gives that line one and takes over its missing end.
void InsertLine(ProfileText& text, size_t index, ProfileLine line) {
    if (index == text.lines.size() && index > 0 && text.lines.back().eol.isEmpty()) {
        text.lines.back().eol = text.newline;
        line.eol.clear();
    }
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

bool IsComment(const QString& trimmed) { return trimmed.startsWith(QLatin1Char(';')); }

// The name of a "[section]" line, or nullopt for any other line.
std::optional<QString> SectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
}

// Splits a "key=value" line; nullopt for lines that hold no key.
std::optional<std::pair<QString, QString>> KeyValue(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || IsComment(trimmed) || trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0) return std::make_pair(trimmed, QString());
    return std::make_pair(trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed());
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Line range [begin, end) of the first section of that name (end is the next
// section's line), or nullopt.
std::optional<std::pair<int, int>> FindSection(const std::vector<ProfileLine>& lines,
                                               const QString& section) {
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !SameName(*name, section)) continue;
        int end = i + 1;
        while (end < count && !SectionName(lines[end].text)) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<QString> FindValue(const QString& section, const QString& key, const QString& path) {
    bool exists = false;
    const auto parsed = t_batch ? t_batch->Data(path, &exists) : ReadParsed(path, &exists);
    if (!parsed || !exists) return std::nullopt;
    const auto found = parsed->values.constFind(section.toCaseFolded());
    if (found == parsed->values.constEnd()) return std::nullopt;
    const auto value = found->constFind(key.toCaseFolded());
    if (value == found->constEnd()) return std::nullopt;
    return *value;
}

QString StripQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

QString GetProfileString(const QString& section, const QString& key, const QString& def,
                         const QString& path, int bufferChars) {
    const auto value = FindValue(section, key, path);
    const QString result = value ? StripQuotes(*value) : def;
    return result.left(qMax(0, bufferChars - 1));
}

int GetProfileInt(const QString& section, const QString& key, int def, const QString& path) {
    const auto value = FindValue(section, key, path);
    if (!value || value->isEmpty()) return def;
    const QString v = StripQuotes(*value).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == QLatin1Char('-') || v[i] == QLatin1Char('+'))) negative = v[i++] == QLatin1Char('-');
    int base = 10;
    if (i + 1 < v.size() && v[i] == QLatin1Char('0') && (v[i + 1] == QLatin1Char('x') || v[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    uint32_t result = 0;  // wraps like the 32-bit original
    for (; i < v.size(); ++i) {
        const int digit = QChar(v[i]).digitValue();
        int d = digit;
        if (base == 16 && d < 0) {
            const char16_t c = v[i].toLower().unicode();
            d = (c >= u'a' && c <= u'f') ? c - u'a' + 10 : -1;
        }
        if (d < 0 || d >= base || v[i].unicode() > 0x7F) break;
        result = result * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    if (negative) result = 0u - result;
    return static_cast<int>(result);
}

QStringList GetProfileKeys(const QString& section, const QString& path) {
    bool exists = false;
    const auto text = ReadProfile(path, &exists);
    QStringList keys;
    if (!text || !exists) return keys;
    const auto range = FindSection(text->lines, section);
    if (!range) return keys;
    for (int i = range->first; i < range->second; ++i)
        if (const auto kv = KeyValue(text->lines[i].text)) keys << kv->first;
    return keys;
}

ProfileBatch::ProfileBatch(const QString& path) : m_path(path), m_outer(t_batch) { t_batch = this; }

ProfileBatch::~ProfileBatch() { t_batch = m_outer; }

std::shared_ptr<const ProfileData> ProfileBatch::Data(const QString& path, bool* exists) {
    if (path != m_path) return m_outer ? m_outer->Data(path, exists) : ReadParsed(path, exists);
    if (!m_read) {
        m_data = ReadParsed(path, &m_exists);
        m_read = true;
    }
    *exists = m_exists;
    return m_data;
}

void ProfileBatch::Forget(const QString& path) {
    for (ProfileBatch* batch = t_batch; batch; batch = batch->m_outer)
        if (batch->m_path == path) batch->m_read = false;
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& path) {
    // A lookup after this write reads the file again, batch or not.
    ProfileBatch::Forget(path);
    bool exists = false;
    QByteArray before;
    auto text = ReadProfile(path, &exists, &before);
    if (!text) return false;
    std::vector<ProfileLine>& lines = text->lines;
    const QString entry = key + QLatin1Char('=') + value;

    if (const auto range = FindSection(lines, section)) {
        int lastContent = range->first - 1;
        bool written = false;
        for (int i = range->first; i < range->second && !written; ++i) {
            const auto kv = KeyValue(lines[i].text);
            if (kv && SameName(kv->first, key)) {
                // Keep the spelling of the key as the file has it.
                lines[i].text = kv->first + QLatin1Char('=') + value;
                lines[i].raw = Encode(text->encoding, lines[i].text);
                written = true;
            }
            if (!lines[i].text.trimmed().isEmpty()) lastContent = i;
        }
        if (!written)
            InsertLine(*text, static_cast<size_t>(lastContent + 1), NewLine(*text, entry));
    } else {
        if (!lines.empty()) {
            lines.back().eol = text->newline;
            if (!lines.back().text.trimmed().isEmpty()) lines.push_back(NewLine(*text, QString()));
        }
        lines.push_back(NewLine(*text, QLatin1Char('[') + section + QLatin1Char(']')));
        lines.push_back(NewLine(*text, entry));
    }

    QByteArray bytes = text->header;
    for (const ProfileLine& line : lines) bytes += line.raw + line.eol;
    bytes += text->oddTail;
    // A file that already holds the value is left alone: the start writes
    // the language it has just read, and a replaced file waits for the disk.
    if (exists && bytes == before) return true;
    // Written beside the file and renamed over it: a crash leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace platform
