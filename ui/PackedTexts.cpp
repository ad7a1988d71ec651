#include "PackedTexts.h"

#include <algorithm>

int PackedTexts::Count() const {
    return m_block.isEmpty() ? 0 : m_block.at(0).unicode();
}

int PackedTexts::End(int index) const {
    const int at = 1 + 2 * index;
    return static_cast<int>(m_block.at(at).unicode() | (uint(m_block.at(at + 1).unicode()) << 16));
}

QStringView PackedTexts::View(int index) const {
    if (index < 0 || index >= Count()) return {};
    const int start = index == 0 ? 0 : End(index - 1);
    return QStringView(m_block).mid(TextsStart() + start, End(index) - start);
}

QString PackedTexts::At(int index) const {
    return View(index).toString();
}

void PackedTexts::Set(int index, const QString& text) {
    if (index < 0) return;
    if (index < Count()) {
        if (View(index) == text) return;
        Rebuild(Count(), index, -1, text);
    } else {
        Rebuild(index + 1, index, -1, text);
    }
}

void PackedTexts::Insert(int index, const QString& text) {
    if (index < 0) return;
    index = std::min(index, Count());
    Rebuild(Count() + 1, -1, index, text);
}

// Makes the block of a row of count texts, from the present texts, with the
// text at replaced (or a new one at inserted) taken from text. The block is
// built at its exact size: rows live long and are many.
void PackedTexts::Rebuild(int count, int replaced, int inserted, const QString& text) {
    const int old = Count();
    // Views into the present block, which lives until the new one replaces it.
    auto source = [&](int i) -> QStringView {
        if (i == replaced || i == inserted) return text;
        const int from = inserted >= 0 && i > inserted ? i - 1 : i;
        return from < old ? View(from) : QStringView();
    };
    qsizetype total = 0;
    for (int i = 0; i < count; ++i) total += source(i).size();
    QString block;
    block.reserve(1 + 2 * count + total);
    block.append(QChar(static_cast<char16_t>(count)));
    uint end = 0;
    for (int i = 0; i < count; ++i) {
        end += static_cast<uint>(source(i).size());
        block.append(QChar(static_cast<char16_t>(end & 0xFFFF)));
        block.append(QChar(static_cast<char16_t>(end >> 16)));
    }
    for (int i = 0; i < count; ++i) block.append(source(i));
    m_block = std::move(block);
}
