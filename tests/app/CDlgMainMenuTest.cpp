// The page strip beside a stand-in main window: which button is marked after
// each switch, its place below the header, the settings window it opens, and
// its tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "AppConfig.h"
#include "CDlgMainMenu.h"
#include "CDlgSetting.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "UserMessages.h"
#include "WindowTest.h"

namespace {

// Each test builds its own window and strip, so marks and geometry never carry over from another
// test. The strip gets the window as its parent, and the struct does not delete it itself.
struct MainWindowWithStrip {
    MainWindowWithStrip() {
        // The geometry test depends on this size: its expected strip height of 642 is 700 - 58.
        window.resize(1211, 700);
        strip = new CDlgMainMenu(&window);
        window.show();
    }
    CxSkinButton* Button(const char* name) const { return fwtest::Find<CxSkinButton>(strip, name); }
    // Marks in the order device info, operate, capacity. The settings button is left out because
    // its mark follows the settings window, not the page.
    std::vector<int> Marks() const {
        return {Button("btnDevInfo")->m_nForcedState, Button("btnOperate")->m_nForcedState,
                Button("btnCapacity")->m_nForcedState};
    }
    QWidget window;
    CDlgMainMenu* strip;
};

TEST(CDlgMainMenu, ExactlyThePageShownIsMarkedAfterEverySwitch) {
    MainWindowWithStrip m;
    QSignalSpy asked(m.strip, &CDlgMainMenu::pageRequested);
    EXPECT_EQ(m.Marks(), (std::vector<int>{1, 0, 0}));

    struct Case {
        const char* button;
        int page;
        std::vector<int> marks;
    } cases[] = {
        {"btnOperate", CDlgMainMenu::kPageOperate, {0, 1, 0}},
        {"btnCapacity", CDlgMainMenu::kPageCapacity, {0, 0, 1}},
        {"btnCapacity", CDlgMainMenu::kPageCapacity, {0, 0, 1}},
        {"btnDevInfo", CDlgMainMenu::kPageDevInfo, {1, 0, 0}},
    };
    // The capacity button comes twice in a row: the second click must request the page again and
    // leave the mark on, not toggle it off. takeLast removes the signal it reads and needs a
    // non-empty list, so every click has to emit one.
    for (const Case& c : cases) {
        fwtest::Click(m.strip, c.button);
        EXPECT_EQ(asked.takeLast().at(0).toInt(), c.page);
        EXPECT_EQ(m.Marks(), c.marks) << c.page;
    }
    EXPECT_EQ(m.Button("btnSetting")->m_nForcedState, 0);
    EXPECT_FALSE(m.Button("btnNetwork")->isVisible());
}

TEST(CDlgMainMenu, FitsBelowTheHeaderAndRefitsAfterRelayout) {
    MainWindowWithStrip m;
    EXPECT_EQ(m.strip->geometry(), QRect(0, 59, 60, 642));
    EXPECT_EQ(m.Button("btnDevInfo")->geometry(), QRect(0, 120, 60, 60));
    EXPECT_EQ(m.Button("btnCapacity")->geometry(), QRect(0, 240, 60, 60));
    // The settings button hangs from the strip's lower end: 642 - 60 = 582.
    EXPECT_EQ(m.Button("btnSetting")->geometry(), QRect(0, 582, 60, 60));

    m.window.resize(1600, 900);
    // After the resize to 900 the message must refit the strip to 900 - 58 = 842, which moves the
    // settings button to 842 - 60 = 782.
    EXPECT_EQ(platform::SendUserMessage(m.strip, platform::UM_RELAYOUT), 1);
    EXPECT_EQ(m.strip->height(), 842);
    EXPECT_EQ(m.Button("btnSetting")->geometry(), QRect(0, 782, 60, 60));
}

TEST(CDlgMainMenu, SettingsWindowIsMadeOnceBlocksTheMainWindowAndKeepsItsButtonMarkedUntilClosed) {
    MainWindowWithStrip m;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.window));
    const AppConfig config;
    int made = 0;
    // A lambda connected without a context object runs directly inside the emit, so the new window
    // is already handed to the strip when the click returns.
    QObject::connect(m.strip, &CDlgMainMenu::settingsWindowWanted, [&] {
        ++made;
        m.strip->SetSettingsWindow(new CDlgSetting(&m.window, config, QPixmap(), nullptr));
    });
    fwtest::Click(m.strip, "btnSetting");
    QWidget* settings = m.strip->SettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), settings);
    EXPECT_EQ(m.Button("btnSetting")->m_nForcedState, 1);
    // The settings mark comes in addition to the page mark; the page shown stays marked under the
    // modal window.
    EXPECT_EQ(m.Marks(), (std::vector<int>{1, 0, 0}));

    QTest::keyClick(settings, Qt::Key_Escape);  // the settings window ignores Escape
    EXPECT_TRUE(settings->isVisible());
    fwtest::Click(settings, "btnClose");
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m.Button("btnSetting")->m_nForcedState, 0);

    fwtest::Click(m.strip, "btnSetting");  // the same window again
    // Closing only hid the window, so the pointer taken earlier is still valid and no second one
    // is requested.
    EXPECT_EQ(m.strip->SettingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(made, 1);
}

TEST(CDlgMainMenu, NamesShowAsTooltipsOnlyAndFollowTheLanguage) {
    MainWindowWithStrip m;
    EXPECT_EQ(m.Button("btnSetting")->ToolTipText(), QStringLiteral("tx.Sys_set"));
    EXPECT_TRUE(m.Button("btnDevInfo")->Caption().isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.lang"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[String]\nmenu.Batch_Operate=Batch\ntx.Sys_set=Settings\n");
    // Closing flushes the buffered text, so the loader finds the complete file.
    file.close();
    CLanguage* language = CLanguage::GetInstance();
    ASSERT_TRUE(language->LoadLanguageFile(path, true));
    // The language object is shared by the whole process and must be loaded before this message,
    // which makes the strip fetch its texts again. The checks from here on are EXPECT, so a
    // failure still reaches the reset at the end.
    EXPECT_EQ(platform::SendUserMessage(m.strip, platform::UM_LANGUAGE_CHANGED, 1), 1);
    EXPECT_EQ(m.Button("btnOperate")->ToolTipText(), QStringLiteral("Batch"));
    EXPECT_EQ(m.Button("btnSetting")->ToolTipText(), QStringLiteral("Settings"));
    EXPECT_TRUE(m.Button("btnOperate")->Caption().isEmpty());
    // Back to no language for the other tests: keys show as themselves.
    language->LoadLanguageFile(dir.filePath(QStringLiteral("none.lang")), true);
}

}  // namespace
