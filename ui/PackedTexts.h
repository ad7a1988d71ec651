// The texts of one list row kept in a single block: a row of fifteen short
// cells costs one allocation instead of fifteen, with no vector beside it.
// A list of a thousand devices keeps its rows' texts for as long as it shows
// them, so the per-text overhead is most of what the rows cost.
//
// Contract: a value type holding texts 0 .. Count()-1; a text never set reads
// empty, and so does any index at or beyond Count(). Set and Insert copy the
// text in, so later changes to the caller's string do not reach the row. Not
// thread-safe beyond what a QString is.
#pragma once

#include <QString>

class PackedTexts {
public:
    int Count() const;
    QString At(int index) const;
    // Grows the row with empty texts up to index when needed. A negative
    // index is refused.
    void Set(int index, const QString& text);
    // Puts a text before index, moving the texts from index on up by one; an
    // index at or beyond Count() appends. A negative index is refused.
    void Insert(int index, const QString& text);

private:
    // Layout, in QChar units: [count] [end of text i, as two units: low and
    // high 16 bits] x count, then the texts one after another. Ends count
    // from the start of the texts. An empty row holds no block at all.
    int End(int index) const;
    QStringView View(int index) const;
    int TextsStart() const { return 1 + 2 * Count(); }
    void Rebuild(int count, int replaced, int inserted, const QString& text);

    QString m_block;
};
