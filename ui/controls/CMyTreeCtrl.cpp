/*
 * Puts check boxes on a tree's items and reports clicks on them, with painting and hit testing
 * both going through the tree's style. The constructor installs the shared check-box style and a
 * delegate that asks the tree for its height at each size request, so a new height needs only a
 * new layout. On a left release the tree finds the check box under the pointer and signals its
 * state, then hands the event to the base class. Bulk text changes silence the model and end in
 * one repaint.
 */
#include "CMyTreeCtrl.h"

#include "CheckBoxStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace {
// The style's own size of an item, at the tree's height.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    explicit ItemHeightDelegate(CMyTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_tree->ItemHeight() > 0) size.setHeight(m_tree->ItemHeight());
        return size;
    }

private:
    const CMyTreeCtrl* m_tree;
};
}  // namespace

CMyTreeCtrl::CMyTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(SingleSelection);
    setStyle(CheckBoxStyle::Instance());
    // The view does not own its delegate; the tree deletes it as its parent.
    setItemDelegate(new ItemHeightDelegate(this));
}

QTreeWidgetItem* CMyTreeCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Set while the item is in no tree yet, so no itemChanged signal goes out.
    item->setCheckState(0, Qt::Unchecked);
    if (parent) {
        parent->addChild(item);
        // The user cannot expand items here, so the parent is opened in code. It must be in a tree
        // already, because setExpanded does nothing on a loose item.
        parent->setExpanded(true);
    } else {
        addTopLevelItem(item);
    }
    return item;
}

void CMyTreeCtrl::SetItemHeight(int height) {
    m_nItemHeight = height;
    // The rows are laid out again at the new height.
    doItemsLayout();
}

QTreeWidgetItem* CMyTreeCtrl::CheckBoxItemAt(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable)) return nullptr;
    const QModelIndex index = indexFromItem(item, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // Without this feature the style leaves no room for a check box, and the rectangle would not
    // match the painted one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(pos) ? item : nullptr;
}

void CMyTreeCtrl::SetItemTexts(const std::vector<std::pair<QTreeWidgetItem*, QString>>& texts) {
    if (texts.empty()) return;
    {
        // The blocked model also keeps itemChanged from being emitted for these texts. Only texts
        // may change in this block: the view would miss added or removed rows.
        const QSignalBlocker quiet(model());
        for (const auto& [item, text] : texts)
            if (item && item->treeWidget() == this) item->setText(0, text);
    }
    viewport()->update();
}

void CMyTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (QTreeWidgetItem* item = CheckBoxItemAt(event->position().toPoint()))
            emit checkBoxClicked(item, item->checkState(0));
    }
    // The base class toggles the box on this release, so the signal has to come first to carry the
    // old state.
    QTreeWidget::mouseReleaseEvent(event);
}
