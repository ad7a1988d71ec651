#include "PackedTexts.h"

#include <algorithm>

int PackedTexts::Count() const {
    return m_block.isEmpty() ? 0 : m_block.back().unicode();
}

uint PackedTexts::End(int index, int count) const {
    const qsizetype at = m_block.size() - 1 - 2 * (count - index);
    return m_block.at(at).unicode() | (uint(m_block.at(at + 1).unicode()) << 16);
}

PackedTexts::Ends PackedTexts::ReadEnds() const {
    const int count = Count();
    Ends ends(count);
    for (int i = 0; i < count; ++i) ends[i] = End(i, count);
    return ends;
}

// Replaces whatever follows the texts with the tail for these ends.
void PackedTexts::WriteEnds(const Ends& ends) {
    QVarLengthArray<char16_t, 2 * 32 + 1> tail;
    for (const uint end : ends) {
        tail.append(static_cast<char16_t>(end & 0xFFFF));
        tail.append(static_cast<char16_t>(end >> 16));
    }
    tail.append(static_cast<char16_t>(ends.size()));
    m_block.truncate(ends.isEmpty() ? 0 : ends.back());
    m_block.append(QStringView(tail.constData(), tail.size()));
}

QStringView PackedTexts::View(int index) const {
    const int count = Count();
    if (index < 0 || index >= count) return {};
    const uint start = index == 0 ? 0 : End(index - 1, count);
    return QStringView(m_block).mid(start, End(index, count) - start);
}

QString PackedTexts::At(int index) const {
    return View(index).toString();
}

void PackedTexts::Set(int index, const QString& text) {
    if (index < 0) return;
    if (index >= Count()) {
        Append(index, text);
        return;
    }
    Ends ends = ReadEnds();
    const int count = static_cast<int>(ends.size());
    const uint start = index == 0 ? 0 : ends[index - 1];
    const uint length = ends[index] - start;
    if (QStringView(m_block).mid(start, length) == text) return;
    m_block.replace(start, length, text);
    const uint grown = static_cast<uint>(text.size()) - length;  // wraps when shorter
    for (int i = index; i < count; ++i) ends[i] += grown;
    WriteEnds(ends);
}

// A row is filled cell by cell from the left: the new text goes in front of
// the ends, which stay where they are relative to the block's start, and
// only the new ends and the count are written. Nothing is decoded.
void PackedTexts::Append(int index, const QString& text) {
    const int count = Count();
    const uint textsEnd = count == 0 ? 0 : End(count - 1, count);
    // Whatever an empty row holds goes (a lone count of 0); the reserved room
    // stays.
    m_block.truncate(count == 0 ? 0 : m_block.size() - 1);
    m_block.insert(textsEnd, text);
    const uint end = textsEnd + static_cast<uint>(text.size());
    const auto appendEnd = [this](uint value) {
        const char16_t pair[2] = {static_cast<char16_t>(value & 0xFFFF),
                                  static_cast<char16_t>(value >> 16)};
        m_block.append(QStringView(pair, 2));
    };
    for (int i = count; i < index; ++i) appendEnd(textsEnd);
    appendEnd(end);
    m_block.append(QChar(static_cast<char16_t>(index + 1)));
}

void PackedTexts::Insert(int index, const QString& text) {
    if (index < 0) return;
    Ends ends = ReadEnds();
    index = std::min(index, static_cast<int>(ends.size()));
    const uint start = index == 0 ? 0 : ends[index - 1];
    m_block.insert(start, text);
    const uint length = static_cast<uint>(text.size());
    for (qsizetype i = index; i < ends.size(); ++i) ends[i] += length;
    ends.insert(index, start + length);
    WriteEnds(ends);
}

void PackedTexts::Reserve(int chars) {
    if (chars > m_block.capacity()) m_block.reserve(chars);
}

void PackedTexts::Shrink() {
    m_block.squeeze();
}
