#include "Profile.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

#include "CodePage.h"

namespace platform {
namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16Le };

// A profile file as lines, with what is needed to write it back unchanged
// except for the lines a write touches.
struct ProfileText {
    Encoding encoding = Encoding::Ansi;
    QStringList lines;
    QString newline = QStringLiteral("\r\n");
    bool endsWithNewline = true;
};

std::optional<ProfileText> ReadProfile(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.exists();
    ProfileText text;
    if (!*exists) return text;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString content;
    if (bytes.startsWith("\xFF\xFE")) {
        text.encoding = Encoding::Utf16Le;
        content = QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.encoding = Encoding::Utf8Bom;
        content = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else {
        content = FromAnsi(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    if (!content.contains(QStringLiteral("\r\n")) && content.contains(QLatin1Char('\n')))
        text.newline = QStringLiteral("\n");
    text.endsWithNewline = content.isEmpty() || content.endsWith(QLatin1Char('\n'));
    text.lines = content.split(QLatin1Char('\n'));
    if (text.endsWithNewline) text.lines.removeLast();
    for (QString& line : text.lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return text;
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
std::optional<std::pair<int, int>> FindSection(const QStringList& lines, const QString& section) {
    for (int i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        int end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<QString> FindValue(const QString& section, const QString& key, const QString& path) {
    bool exists = false;
    const auto text = ReadProfile(path, &exists);
    if (!text || !exists) return std::nullopt;
    const auto range = FindSection(text->lines, section);
    if (!range) return std::nullopt;
    for (int i = range->first; i < range->second; ++i) {
        const auto kv = KeyValue(text->lines[i]);
        if (kv && SameName(kv->first, key)) return kv->second;
    }
    return std::nullopt;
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
        if (const auto kv = KeyValue(text->lines[i])) keys << kv->first;
    return keys;
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& path) {
    bool exists = false;
    auto text = ReadProfile(path, &exists);
    if (!text) return false;
    QStringList& lines = text->lines;
    const QString entry = key + QLatin1Char('=') + value;

    if (const auto range = FindSection(lines, section)) {
        int lastContent = range->first - 1;
        bool written = false;
        for (int i = range->first; i < range->second && !written; ++i) {
            const auto kv = KeyValue(lines[i]);
            if (kv && SameName(kv->first, key)) {
                // Keep the spelling of the key as the file has it.
                lines[i] = kv->first + QLatin1Char('=') + value;
                written = true;
            }
            if (!lines[i].trimmed().isEmpty()) lastContent = i;
        }
        if (!written) lines.insert(lastContent + 1, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        text->endsWithNewline = true;
    }

    QString content = lines.join(text->newline);
    if (text->endsWithNewline) content += text->newline;
    QByteArray bytes;
    switch (text->encoding) {
        case Encoding::Utf16Le:
            bytes = QByteArray("\xFF\xFE", 2) +
                    QByteArray(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
            break;
        case Encoding::Utf8Bom:
            bytes = QByteArray("\xEF\xBB\xBF") + content.toUtf8();
            break;
        case Encoding::Ansi: {
            const std::string ansi = ToAnsi(content);
            bytes = QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
            break;
        }
    }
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
