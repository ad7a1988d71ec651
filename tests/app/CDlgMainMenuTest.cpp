#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "CDlgMainMenu.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "SkinDialog.h"
#include "UserMessages.h"

namespace {

struct MainWindowWithStrip {
    MainWindowWithStrip() {
        window.resize(1211, 700);
        strip = new CDlgMainMenu(&window);
        window.show();
    }
    std::vector<int> Marks() const {
        return {strip->DevInfoButton()->m_nForcedState, strip->OperateButton()->m_nForcedState,
                strip->CapacityButton()->m_nForcedState};
    }
    QWidget window;
    CDlgMainMenu* strip;
};

TEST(CDlgMainMenu, ExactlyThePageShownIsMarkedAfterEverySwitch) {
    MainWindowWithStrip m;
    QSignalSpy asked(m.strip, &CDlgMainMenu::pageRequested);
    EXPECT_EQ(m.Marks(), (std::vector<int>{1, 0, 0}));

    struct Case {
        CxSkinButton* button;
        int page;
        std::vector<int> marks;
    } cases[] = {
        {m.strip->OperateButton(), CDlgMainMenu::kPageOperate, {0, 1, 0}},
        {m.strip->CapacityButton(), CDlgMainMenu::kPageCapacity, {0, 0, 1}},
        {m.strip->CapacityButton(), CDlgMainMenu::kPageCapacity, {0, 0, 1}},
        {m.strip->DevInfoButton(), CDlgMainMenu::kPageDevInfo, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(asked.takeLast().at(0).toInt(), c.page);
        EXPECT_EQ(m.Marks(), c.marks) << c.page;
    }
    EXPECT_EQ(m.strip->SettingButton()->m_nForcedState, 0);
    EXPECT_FALSE(m.strip->NetworkButton()->isVisible());
}

TEST(CDlgMainMenu, FitsBelowTheHeaderAndRefitsAfterRelayout) {
    MainWindowWithStrip m;
    EXPECT_EQ(m.strip->geometry(), QRect(0, 59, 60, 642));
    EXPECT_EQ(m.strip->DevInfoButton()->geometry(), QRect(0, 120, 60, 60));
    EXPECT_EQ(m.strip->CapacityButton()->geometry(), QRect(0, 240, 60, 60));
    EXPECT_EQ(m.strip->SettingButton()->geometry(), QRect(0, 582, 60, 60));

    m.window.resize(1600, 900);
    EXPECT_EQ(platform::SendUserMessage(m.strip, platform::UM_RELAYOUT), 1);
    EXPECT_EQ(m.strip->height(), 842);
    EXPECT_EQ(m.strip->SettingButton()->geometry(), QRect(0, 782, 60, 60));
}

TEST(CDlgMainMenu, SettingsWindowBlocksTheMainWindowAndKeepsItsButtonMarkedUntilClosed) {
    MainWindowWithStrip m;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.window));
    QTest::mouseClick(m.strip->SettingButton(), Qt::LeftButton);
    QWidget* settings = m.strip->SettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), settings);
    EXPECT_EQ(m.strip->SettingButton()->m_nForcedState, 1);
    EXPECT_EQ(m.Marks(), (std::vector<int>{1, 0, 0}));

    QTest::keyClick(settings, Qt::Key_Escape);  // the settings window ignores Escape
    EXPECT_TRUE(settings->isVisible());
    QTest::mouseClick(qobject_cast<SkinDialog*>(settings)->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m.strip->SettingButton()->m_nForcedState, 0);
}

TEST(CDlgMainMenu, NamesShowAsTooltipsOnlyAndFollowTheLanguage) {
    MainWindowWithStrip m;
    EXPECT_EQ(m.strip->SettingButton()->ToolTipText(), QStringLiteral("tx.Sys_set"));
    EXPECT_TRUE(m.strip->DevInfoButton()->Caption().isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.lang"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[String]\nmenu.Batch_Operate=Batch\ntx.Sys_set=Settings\n");
    file.close();
    CLanguage* language = CLanguage::GetInstance();
    ASSERT_TRUE(language->LoadLanguageFile(path, true));
    EXPECT_EQ(platform::SendUserMessage(m.strip, platform::UM_LANGUAGE_CHANGED, 1), 1);
    EXPECT_EQ(m.strip->OperateButton()->ToolTipText(), QStringLiteral("Batch"));
    EXPECT_EQ(m.strip->SettingButton()->ToolTipText(), QStringLiteral("Settings"));
    EXPECT_TRUE(m.strip->OperateButton()->Caption().isEmpty());
    // Back to no language for the other tests: keys show as themselves.
    language->LoadLanguageFile(dir.filePath(QStringLiteral("none.lang")), true);
}

}  // namespace
