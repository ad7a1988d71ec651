// The texts of one list row kept in a single block: a row of fifteen short
// cells costs one allocation instead of fifteen, with no vector beside it.
// A list of a thousand devices keeps its rows' texts for as long as it shows
// them, so the per-text overhead is most of what the rows cost.
//
// Contract: a value type holding texts 0 .. Count()-1; a text never set reads
// empty, and so does any index at or beyond Count(). Set and Insert copy the
// text in, so later changes to the caller's string do not reach the row.
// Edits work in place and may leave spare room behind, as a growing string
// does: Shrink() gives it back once a row is complete. Not thread-safe beyond
// what a QByteArray is.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

class PackedTexts {
public:
    int Count() const;
    QString At(int index) const;
    // Grows the row with empty texts up to index when needed. A negative
    // index is refused.
    void Set(int index, const QString& text);
    // The same for a text already in Latin-1 (addresses, MACs, versions):
    // appended to a Latin-1 row, its bytes go in as they are, without a
    // UTF-16 copy on the way.
    void Set(int index, QLatin1StringView text);
    // Makes the row these count texts, all Latin-1, at once: one block of
    // exact size, the texts and their ends written in a single pass (a row
    // filled cell by cell moves its ends at every cell). count < 1 empties
    // the row.
    void Assign(const QLatin1StringView* texts, int count);
    // Puts a text before index, moving the texts from index on up by one; an
    // index at or beyond Count() appends. A negative index is refused.
    void Insert(int index, const QString& text);
    // Makes room for about chars characters of texts and count ends at once,
    // so that a row filled cell by cell does not grow its block step by step.
    void Reserve(int chars, int count);
    // Drops the spare room that edits left.
    void Shrink();

    // True when text index reads the same in both (a text beyond either's
    // Count() reads empty); compared where it lies, without a copy.
    bool SameText(int index, const PackedTexts& other) const;
    // Text index as Latin-1 bytes where it lies; false for a UTF-16 row.
    // The view lasts until the row changes.
    bool Latin1At(int index, QLatin1StringView* text) const;
    // True when both share one block: a copy of a row still shares the
    // row's block until either changes (each edit of a shared block makes a
    // block of its own), so this tells at once that a copy is unchanged.
    bool SharesBlock(const PackedTexts& other) const {
        return m_block.constData() == other.m_block.constData() &&
               m_block.size() == other.m_block.size();
    }

private:
    // Layout, in bytes: the texts one after another, one byte a character
    // while every text of the row is Latin-1 (device texts are), else the
    // whole row in UTF-16; then the end of each text in characters (counted
    // from the block's start), four bytes each; then the count in two bytes,
    // its top bit set for a UTF-16 row. The texts come first so that filling
    // a row cell by cell appends in place and only the short tail moves.
    // A row never set holds no block at all.
    using Ends = QVarLengthArray<uint, 32>;
    using Encoded = QVarLengthArray<char, 256>;
    bool Wide() const;
    Ends ReadEnds() const;
    void WriteEnds(const Ends& ends, bool wide);
    uint End(int index, int count) const;
    // Set for an index at or beyond Count() when the text fits the row's
    // width: the common case of a row filled cell by cell from the left.
    void Append(int index, QStringView text, bool wide);
    // Append with the text already in the row's width: chars characters in
    // bytes (one or two a character).
    void AppendEncoded(int index, const char* bytes, qsizetype chars, bool wide);
    // text in the row's width; a Latin-1 row that text does not fit is made
    // UTF-16 first (*wide then turns true).
    Encoded Encode(const QString& text, const Ends& ends, bool* wide);

    QByteArray m_block;
};
