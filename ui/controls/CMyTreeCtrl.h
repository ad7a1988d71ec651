// The device tree of the batch page: a tree whose items carry check boxes,
// without lines or expand buttons. It tells its owner about a click on an
// item's check box before the box changes, so the owner can apply its rules
// to the state the user saw.
#pragma once

#include <QTreeWidget>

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

signals:
    // The user clicked item's check box; before is its state before the click.
    void checkBoxClicked(QTreeWidgetItem* item, Qt::CheckState before);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_nItemHeight = 0;
};
