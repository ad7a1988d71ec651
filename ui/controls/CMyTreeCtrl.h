// The device tree of the batch page: a tree whose items carry check boxes,
// without lines or expand buttons. It tells its owner about a click on an
// item's check box before the box changes, so the owner can apply its rules
// to the state the user saw.
#pragma once

#include <QTreeWidget>
#include <utility>
#include <vector>

class CMyTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMyTreeCtrl(QWidget* parent = nullptr);

    // Appends an item with an unchecked check box under parent (at the top
    // level when parent is null).
    QTreeWidgetItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr);

    // Every item, present and to come, this many pixels high (0: the
    // style's own height).
    void SetItemHeight(int height);
    int ItemHeight() const { return m_nItemHeight; }

    // The item whose check box lies under pos (viewport coordinates), or null.
    QTreeWidgetItem* CheckBoxItemAt(const QPoint& pos) const;

    // Gives items new texts (column 0) at once, and repaints the tree once.
    // The view is not told item by item: its notice of a changed item (the
    // item's place and rectangle looked up, a repaint asked for that
    // rectangle) cost several times the new text itself, and this tree's
    // rows need nothing of their texts but to paint them (one height for all
    // rows, a column not sized to its texts). For texts that change often,
    // such as a progress; a screen reader hears of them at its next look.
    void SetItemTexts(const std::vector<std::pair<QTreeWidgetItem*, QString>>& texts);

signals:
    // The user clicked item's check box; before is its state before the click.
    void checkBoxClicked(QTreeWidgetItem* item, Qt::CheckState before);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_nItemHeight = 0;
};
