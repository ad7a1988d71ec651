#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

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

}  // namespace
