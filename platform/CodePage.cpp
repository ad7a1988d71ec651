/*
 * Converts between QString and the bytes of a code page, UTF-8 through Qt and other pages through
 * iconv. Input that cannot be converted costs a replacement character, while a page iconv cannot
 * open gives an empty result. The only shared state is the atomic g_ansiCodePage, which
 * SetAnsiCodePage changes after a successful probe.
 */
#include "CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform {
namespace {

std::atomic<unsigned> g_ansiCodePage{kCodePageUtf8};

std::string IconvName(unsigned codePage) {
    if (codePage == kCodePageUtf8) return "UTF-8";
    // 936 becomes "CP936".
    return "CP" + std::to_string(codePage);
}

// An iconv descriptor for one conversion; descriptors are not shared between
// threads, so each call opens its own.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts everything; at an input unit that cannot be converted, appends
    // replacement and skips skipBytes of input.
    std::string Run(const char* data, size_t length, const std::string& replacement, size_t skipBytes) {
        std::string out;
        char buffer[1024];
        char* in = const_cast<char*>(data);
        size_t inLeft = length;
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (rc != static_cast<size_t>(-1)) break;
            // E2BIG only means the buffer is full: iconv has already moved in past what it
            // converted, so the loop goes on with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: one unit that cannot be converted.
            out += replacement;
            // in[1] is the high byte of a little-endian unit, and D8 to DB there mark a high
            // surrogate. Skipping all four bytes gives one replacement for the character, not two.
            size_t skip = skipBytes;
            // In UTF-16 input a character outside the BMP is one unit pair.
            if (skipBytes == 2 && inLeft >= 4 && (static_cast<unsigned char>(in[1]) & 0xFC) == 0xD8) skip = 4;
            // Input cut off in the middle of a unit can be shorter than the skip, and the unsigned
            // inLeft would wrap round.
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // A call without input writes whatever closing sequence a stateful encoding still needs.
        iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t m_cd;
};

}  // namespace

bool SetAnsiCodePage(unsigned codePage) {
    if (codePage != kCodePageUtf8) {
        Converter probe(IconvName(codePage), "UTF-16LE");
        if (!probe.Ok()) return false;
    }
    g_ansiCodePage.store(codePage);
    return true;
}

unsigned AnsiCodePage() { return g_ansiCodePage.load(); }

std::string ToCodePage(const QString& text, unsigned codePage) {
    if (text.isEmpty()) return std::string();
    if (codePage == kCodePageUtf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    Converter converter(IconvName(codePage), "UTF-16LE");
    if (!converter.Ok()) return std::string();
    // Unmappable characters become '?', one per UTF-16 unit pair or unit.
    std::string out;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Lone surrogates cut the text into runs that are converted separately, and i == n converts
    // the last run. For "a", a lone surrogate and "b", i = 1 gives "a" and "?", and i = 3 adds
    // "b": "a?b".
    for (qsizetype i = 0; i <= n; ++i) {
        const bool lone = i < n && QChar::isSurrogate(units[i]) &&
                          !(QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]));
        if (i == n || lone) {
            out += converter.Run(reinterpret_cast<const char*>(units + start),
                                 static_cast<size_t>(i - start) * 2, "?", 2);
            if (lone) out += '?';
            start = i + 1;
        } else if (QChar::isHighSurrogate(units[i])) {
            // Without this step the low half would be examined next by itself and taken for a lone
            // surrogate.
            ++i;  // a valid pair
        }
    }
    return out;
}

QString FromCodePage(const std::string& bytes, unsigned codePage) {
    if (bytes.empty()) return QString();
    if (codePage == kCodePageUtf8) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    Converter converter("UTF-16LE", IconvName(codePage));
    if (!converter.Ok()) return QString();
    const std::string replacement("\xFD\xFF", 2);  // U+FFFD in UTF-16LE
    // Skips one byte per error, so the byte after a bad one is tried as the start of a new
    // character.
    const std::string utf16 = converter.Run(bytes.data(), bytes.size(), replacement, 1);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size() / 2));
}

}  // namespace platform
