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
    Ends ends = ReadEnds();
    const int count = static_cast<int>(ends.size());
    if (index < count) {
        const uint start = index == 0 ? 0 : ends[index - 1];
        const uint length = ends[index] - start;
        if (QStringView(m_block).mid(start, length) == text) return;
        m_block.replace(start, length, text);
        const uint grown = static_cast<uint>(text.size()) - length;  // wraps when shorter
        for (int i = index; i < count; ++i) ends[i] += grown;
    } else {
        const uint textsEnd = count == 0 ? 0 : ends[count - 1];
        m_block.truncate(textsEnd);
        m_block.append(text);
        for (int i = count; i < index; ++i) ends.append(textsEnd);
        ends.append(textsEnd + static_cast<uint>(text.size()));
    }
    WriteEnds(ends);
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
