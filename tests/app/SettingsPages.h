// Touching the settings window as a user does: a page chosen by clicking its
// tree item, a check box ticked on its square.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>

#include "CDlgSetting.h"
#include "WindowTest.h"

namespace fwtest {

inline void ChooseSettingsPage(CDlgSetting* dialog, int page) {
    auto* tree = Find<QTreeWidget>(dialog, "treeSetting");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toInt() != page) continue;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(root->child(i)).center());
        ASSERT_EQ(dialog->m_nShownPage, page);
        return;
    }
    FAIL() << "no tree item for page " << page;
}

// A check box is ticked on its square: a click beside a short caption
// misses it.
inline void ClickCheckBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

}  // namespace fwtest
