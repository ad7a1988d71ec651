/*
 * Works a shown CMyTreeCtrl the way a user and its owner would, with mouse clicks and with texts
 * set in bulk, then compares the items with what the widget reported or repainted. The click test
 * finds the check box by hit-testing instead of assuming its place, and the text test counts paint
 * events on the viewport. Both wait until the window is exposed before they act.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "CMyTreeCtrl.h"

namespace {

TEST(CMyTreeCtrl, CheckBoxClickIsReportedWithTheStateBeforeTheClick) {
    CMyTreeCtrl tree;
    tree.resize(240, 200);
    QTreeWidgetItem* root = tree.InsertItem(QStringLiteral("Devices"));
    QTreeWidgetItem* device = tree.InsertItem(QStringLiteral("127.0.0.21"), root);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy spy(&tree, &CMyTreeCtrl::checkBoxClicked);

    const QRect row = tree.visualItemRect(device);
    QPoint box;
    // Walks along the middle line of the row until the hit test names the device, then goes 3
    // pixels further in, so the click does not land on the very edge of the box. A null point
    // stands for "not found".
    for (int x = row.left(); x < row.right() && box.isNull(); ++x)
        if (tree.CheckBoxItemAt(QPoint(x, row.center().y())) == device)
            box = QPoint(x + 3, row.center().y());
    ASSERT_FALSE(box.isNull());

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QTreeWidgetItem*>(), device);
    EXPECT_EQ(spy.at(0).at(1).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(device->checkState(0), Qt::Checked);

    // A click on the text is no check-box click.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 5, row.center().y()));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(device->checkState(0), Qt::Checked);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // Only counts: the base class returns false, so the event goes on to the widget and it still
    // paints.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Texts set together are painted (the view is asked for a paint, since it
// was told of no item); an item of another tree is left alone.
TEST(CMyTreeCtrl, ItemTextsSetTogetherArePainted) {
    CMyTreeCtrl tree;
    tree.resize(240, 200);
    QTreeWidgetItem* root = tree.InsertItem(QStringLiteral("Devices"));
    std::vector<QTreeWidgetItem*> devices;
    for (int i = 0; i < 3; ++i)
        devices.push_back(tree.InsertItem(QStringLiteral("127.0.0.%1").arg(i), root));
    CMyTreeCtrl elsewhere;
    QTreeWidgetItem* other = elsewhere.InsertItem(QStringLiteral("Other"));
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    PaintCounter counter(tree.viewport());
    QTest::qWait(50);
    // Showing the window brings paints of its own. They get time to run out before the count
    // starts, or a late one could pass for the paint asked for by SetItemTexts.
    counter.paints = 0;

    tree.SetItemTexts({{devices[2], QStringLiteral("127.0.0.2  40%")},
                       {other, QStringLiteral("not of this tree")}});
    EXPECT_EQ(devices[2]->text(0), "127.0.0.2  40%");
    EXPECT_EQ(devices[1]->text(0), "127.0.0.1");
    EXPECT_EQ(other->text(0), "Other");
    // The paint arrives through the event loop, so the count is polled, not read once.
    QTRY_VERIFY(counter.paints > 0);
}

}  // namespace
