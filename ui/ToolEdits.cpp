// The Tool helpers that work on controls: edit limiters and the tree count.
#include <QLineEdit>
#include <QTreeWidget>

#include "Tool.h"

namespace {

// Puts a corrected text into the edit with the caret at its end.
void ReplaceEditText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(text.size());
}

// The longest prefix of whole characters whose encoded size fits in limit.
QString PrefixWithin(const QString& text, size_t limit, size_t (*encodedSize)(const QString&)) {
    size_t used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        const size_t size = encodedSize(text.mid(end, width));
        if (used + size > limit) break;
        used += size;
        end += width;
    }
    return text.left(end);
}

size_t Utf8Size(const QString& s) { return static_cast<size_t>(s.toUtf8().size()); }

}  // namespace

void Tool::ClampEditNumber(QLineEdit* edit, uint64_t min, uint64_t max) {
    const QString text = edit->text();
    const QString clamped = ClampedNumberText(text, min, max);
    if (clamped != text) ReplaceEditText(edit, clamped);
}

void Tool::LimitEditUtf8Bytes(QLineEdit* edit) {
    const QString text = edit->text();
    QString limited = text;
    while (!limited.isEmpty() && limited.back().isSpace()) limited.chop(1);
    if (Utf8Size(limited) > 256) limited = PrefixWithin(limited, 256, Utf8Size);
    if (limited != text) ReplaceEditText(edit, limited);
}

void Tool::LimitEditAnsiBytes(QLineEdit* edit) {
    const QString text = edit->text();
    const QString limited = AnsiBytesPrefix(text, kEditAnsiBytes);
    if (limited != text) ReplaceEditText(edit, limited);
}

bool Tool::CountCheckedTreeItems(QTreeWidget* tree, int* count) {
    *count = 0;
    QTreeWidgetItem* root = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
    if (!root || root->childCount() == 0) return false;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->checkState(0) == Qt::Checked) ++*count;
    return *count > 0;
}
