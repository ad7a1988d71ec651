/*
 * Keeps a row of strings in one byte block that is read from its back: the last two bytes give the
 * count and the width, and the ends before them locate each text. Appending at the row's own width
 * goes through AppendEncoded, which works on the block directly. Other single edits load the ends
 * with ReadEnds, let Encode settle the width, change the text bytes and finish with WriteEnds.
 * Between Encode and WriteEnds the tail can be missing or out of date, so Count, Wide and End must
 * not be called there.
 */
#include "PackedTexts.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kEndBytes = 4;
static_assert(sizeof(uint) == kEndBytes, "an end is stored as it is held");
constexpr int kCountBytes = 2;
// The flag shares the two count bytes, which leaves fifteen bits for the count: a row can describe
// at most 32767 texts. A tail of 0x8003 means three texts in UTF-16.
constexpr quint16 kWideFlag = 0x8000;

// The block must not be empty; Count and Wide check that first. The bytes are copied out because
// the tail can start at an odd offset, unsuited to reading a quint16 in place.
quint16 Tail(const QByteArray& block) {
    quint16 tail = 0;
    std::memcpy(&tail, block.constData() + block.size() - kCountBytes, kCountBytes);
    return tail;
}

bool FitsLatin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

int PackedTexts::Count() const {
    return m_block.isEmpty() ? 0 : Tail(m_block) & ~kWideFlag;
}

bool PackedTexts::Wide() const {
    return !m_block.isEmpty() && (Tail(m_block) & kWideFlag) != 0;
}

// Counts back from the block's end, so the width of the texts does not matter. With three texts,
// End(0, 3) reads at size - 2 - 12 and End(2, 3) at size - 2 - 4. The index must lie in 0 ..
// count-1.
uint PackedTexts::End(int index, int count) const {
    uint end = 0;
    const qsizetype at = m_block.size() - kCountBytes - qsizetype(kEndBytes) * (count - index);
    std::memcpy(&end, m_block.constData() + at, kEndBytes);
    return end;
}

PackedTexts::Ends PackedTexts::ReadEnds() const {
    const int count = Count();
    Ends ends(count);
    for (int i = 0; i < count; ++i) ends[i] = End(i, count);
    return ends;
}

// Replaces whatever follows the texts with the tail for these ends.
void PackedTexts::WriteEnds(const Ends& ends, bool wide) {
    // The block must already hold the texts these ends describe. The truncate cuts off an old tail
    // behind them; it counts in bytes and so needs the new width.
    const int charSize = wide ? 2 : 1;
    QVarLengthArray<char, 32 * kEndBytes + kCountBytes> tail(ends.size() * kEndBytes + kCountBytes);
    if (!ends.isEmpty()) std::memcpy(tail.data(), ends.constData(), ends.size() * kEndBytes);
    const quint16 count = static_cast<quint16>(ends.size()) | (wide ? kWideFlag : 0);
    std::memcpy(tail.data() + ends.size() * kEndBytes, &count, kCountBytes);
    m_block.truncate(ends.isEmpty() ? 0 : qsizetype(ends.back()) * charSize);
    m_block.append(tail.constData(), tail.size());
}

PackedTexts::Encoded PackedTexts::Encode(const QString& text, const Ends& ends, bool* wide) {
    Encoded encoded;
    if (!*wide && !FitsLatin1(text)) {
        // From here on the row is UTF-16: its Latin-1 texts are widened once.
        const qsizetype chars = ends.isEmpty() ? 0 : ends.back();
        const QString texts = QString::fromLatin1(m_block.constData(), chars);
        // Only the characters are carried over, so the block has no tail until WriteEnds runs.
        m_block = QByteArray(reinterpret_cast<const char*>(texts.utf16()), chars * 2);
        *wide = true;
    }
    if (*wide) {
        encoded.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    } else {
        encoded.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            encoded[i] = static_cast<char>(text.at(i).unicode());
    }
    return encoded;
}

QString PackedTexts::At(int index) const {
    const int count = Count();
    if (index < 0 || index >= count) return {};
    const uint start = index == 0 ? 0 : End(index - 1, count);
    const qsizetype length = End(index, count) - start;
    if (Wide())
        return QString(reinterpret_cast<const QChar*>(m_block.constData() + qsizetype(start) * 2),
                       length);
    return QString::fromLatin1(m_block.constData() + start, length);
}

bool PackedTexts::Latin1At(int index, QLatin1StringView* text) const {
    if (Wide()) return false;
    const int count = Count();
    if (index < 0 || index >= count) {
        *text = QLatin1StringView();
        return true;
    }
    const uint start = index == 0 ? 0 : End(index - 1, count);
    *text = QLatin1StringView(m_block.constData() + start, qsizetype(End(index, count) - start));
    return true;
}

bool PackedTexts::SameText(int index, const PackedTexts& other) const {
    if (index < 0) return true;
    const auto slice = [index](const PackedTexts& row, uint* start, uint* length) {
        const int count = row.Count();
        *start = *length = 0;
        if (index >= count) return;
        *start = index == 0 ? 0 : row.End(index - 1, count);
        *length = row.End(index, count) - *start;
    };
    uint start = 0, length = 0, otherStart = 0, otherLength = 0;
    slice(*this, &start, &length);
    slice(other, &otherStart, &otherLength);
    if (length != otherLength) return false;
    if (length == 0) return true;
    const bool wide = Wide();
    // One row may be UTF-16 because of another cell, so equal texts can differ in bytes and are
    // compared as strings.
    if (wide != other.Wide()) return At(index) == other.At(index);
    const qsizetype charSize = wide ? 2 : 1;
    return std::memcmp(m_block.constData() + qsizetype(start) * charSize,
                       other.m_block.constData() + qsizetype(otherStart) * charSize,
                       size_t(length) * size_t(charSize)) == 0;
}

void PackedTexts::Set(int index, const QString& text) {
    if (index < 0) return;
    if (index >= Count()) {
        const bool wide = Wide();
        // A text that a Latin-1 row cannot hold falls through to the general path, as the texts
        // already there must be widened too.
        if (wide || FitsLatin1(text)) {
            Append(index, text, wide);
            return;
        }
    }
    Ends ends = ReadEnds();
    const bool wasWide = Wide();
    bool wide = wasWide;
    const Encoded encoded = Encode(text, ends, &wide);
    const int charSize = wide ? 2 : 1;
    const int count = static_cast<int>(ends.size());
    if (index < count) {
        const uint start = index == 0 ? 0 : ends[index - 1];
        const uint length = ends[index] - start;
        if (length == static_cast<uint>(text.size()) &&
            std::memcmp(m_block.constData() + qsizetype(start) * charSize, encoded.constData(),
                        encoded.size()) == 0) {
            if (wide != wasWide) WriteEnds(ends, wide);  // widened by Encode: the tail must say so
            return;
        }
        m_block.replace(qsizetype(start) * charSize, qsizetype(length) * charSize,
                        encoded.constData(), encoded.size());
        // In a row with ends 2 and 3, replacing the first text by a single character gives 1 - 2 =
        // 0xFFFFFFFF; adding that wraps the ends round to 1 and 2.
        const uint grown = static_cast<uint>(text.size()) - length;  // wraps when shorter
        for (int i = index; i < count; ++i) ends[i] += grown;
    } else {
        const uint textsEnd = count == 0 ? 0 : ends[count - 1];
        m_block.truncate(qsizetype(textsEnd) * charSize);
        m_block.append(encoded.constData(), encoded.size());
        for (int i = count; i < index; ++i) ends.append(textsEnd);
        ends.append(textsEnd + static_cast<uint>(text.size()));
    }
    WriteEnds(ends, wide);
}

// The new text goes in front of the ends, which are counted from the block's
// start and so stay as they are: only the new ends and the count are written,
// and nothing is decoded.
void PackedTexts::Append(int index, QStringView text, bool wide) {
    if (wide) {
        AppendEncoded(index, reinterpret_cast<const char*>(text.utf16()), text.size(), true);
        return;
    }
    Encoded latin1(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        latin1[i] = static_cast<char>(text.at(i).unicode());
    AppendEncoded(index, latin1.constData(), text.size(), false);
}

// One resize and a few copies: the ends move up past the new text, the new
// ends and the count follow. Building the block with an insert and an append
// per part cost more than the copies themselves.
void PackedTexts::AppendEncoded(int index, const char* bytes, qsizetype chars, bool wide) {
    // The source bytes must not point into this row's block, as the resize may move it before they
    // are copied. Example: a Latin-1 row "ab", "c" has ends 2 and 3. Putting "de" at index 3
    // resizes 13 bytes to 23, moves the ends from offset 3 to 5, writes 3 for the empty text 2,
    // then 5, then the count 4.
    const int count = Count();
    const uint textsEnd = count == 0 ? 0 : End(count - 1, count);
    const qsizetype at = qsizetype(textsEnd) * (wide ? 2 : 1);
    const qsizetype textBytes = chars * (wide ? 2 : 1);
    const qsizetype oldEndsBytes = qsizetype(count) * kEndBytes;
    // An empty row's block is written afresh; the room reserved for it stays.
    m_block.resize(at + textBytes + qsizetype(index + 1) * kEndBytes + kCountBytes);
    char* const data = m_block.data();
    // The old and new places of the ends can overlap, hence memmove. It must run before the text
    // is copied, which would otherwise overwrite them.
    std::memmove(data + at + textBytes, data + at, oldEndsBytes);
    if (textBytes > 0) std::memcpy(data + at, bytes, textBytes);
    char* out = data + at + textBytes + oldEndsBytes;
    for (int i = count; i < index; ++i, out += kEndBytes) std::memcpy(out, &textsEnd, kEndBytes);
    const uint end = textsEnd + static_cast<uint>(chars);
    std::memcpy(out, &end, kEndBytes);
    const quint16 tail = static_cast<quint16>(index + 1) | (wide ? kWideFlag : 0);
    std::memcpy(out + kEndBytes, &tail, kCountBytes);
}

void PackedTexts::Set(int index, QLatin1StringView text) {
    if (index < 0) return;
    if (index >= Count() && !Wide()) {
        AppendEncoded(index, text.data(), text.size(), false);
        return;
    }
    // Replacing a text, or a UTF-16 row: the rare case takes the general path.
    Set(index, QString(text));
}

void PackedTexts::Assign(const QLatin1StringView* texts, int count) {
    if (count < 1) {
        m_block = QByteArray();
        return;
    }
    // The new block is filled before it replaces the old one, so the texts may be views into this
    // very row. For "ab", "" and "c" it takes 3 + 12 + 2 = 17 bytes, with ends 2, 2 and 3.
    qsizetype chars = 0;
    for (int i = 0; i < count; ++i) chars += texts[i].size();
    const qsizetype endsAt = chars;
    QByteArray block(endsAt + qsizetype(count) * kEndBytes + kCountBytes, Qt::Uninitialized);
    char* const data = block.data();
    char* text = data;
    char* ends = data + endsAt;
    uint end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype size = texts[i].size();
        if (size > 0) std::memcpy(text, texts[i].data(), size_t(size));
        text += size;
        end += static_cast<uint>(size);
        std::memcpy(ends, &end, kEndBytes);
        ends += kEndBytes;
    }
    const quint16 tail = static_cast<quint16>(count);
    std::memcpy(ends, &tail, kCountBytes);
    m_block = std::move(block);
}

void PackedTexts::Insert(int index, const QString& text) {
    if (index < 0) return;
    Ends ends = ReadEnds();
    bool wide = Wide();
    const Encoded encoded = Encode(text, ends, &wide);
    const int charSize = wide ? 2 : 1;
    index = std::min(index, static_cast<int>(ends.size()));
    // With ends 2 and 3, inserting three characters at index 1 starts at 2: the later end 3
    // becomes 6 and the new end 5 goes before it, giving 2, 5, 6.
    const uint start = index == 0 ? 0 : ends[index - 1];
    m_block.insert(qsizetype(start) * charSize, encoded.constData(), encoded.size());
    const uint length = static_cast<uint>(text.size());
    for (qsizetype i = index; i < ends.size(); ++i) ends[i] += length;
    ends.insert(index, start + length);
    WriteEnds(ends, wide);
}

// Only the capacity changes, so an empty row still counts zero texts. The room is reckoned at the
// present width: 60 characters in 15 texts need 60 + 60 + 2 = 122 bytes in Latin-1.
void PackedTexts::Reserve(int chars, int count) {
    const qsizetype bytes =
        qsizetype(chars) * (Wide() ? 2 : 1) + qsizetype(count) * kEndBytes + kCountBytes;
    if (bytes > m_block.capacity()) m_block.reserve(bytes);
}

void PackedTexts::Shrink() {
    m_block.squeeze();
}
