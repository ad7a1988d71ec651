// The main window on the simulated fleet: its size and keys, the header's
// buttons, Quit and its refusals, the maximise toggle, the page strip, the
// search period and a language change.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include "CDlgCapacityCalculator.h"
#include "CDlgDevInfo.h"
#include "CDlgMainMenu.h"
#include "CDlgOperate.h"
#include "CDlgReboot.h"
#include "CDlgUpgrade.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "UserMessages.h"

namespace {

using fwtest::WaitFor;

class MainWindowTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
    }
};

TEST_F(MainWindowTest, OpensCentredAtItsSizeAndIgnoresEnterAndEscape) {
    EXPECT_EQ(window->size(), QSize(1211, 700));
    EXPECT_EQ(window->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        QTest::keyClick(Find("editPassword"), static_cast<Qt::Key>(key));
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(responder.Count(), 0);
}

TEST_F(MainWindowTest, HelpButtonOnlyWhenConfigured) {
    window.reset();
    SetConfig("HELP_CFG", "Show_Help", "yes");
    OpenMainWindow();
    EXPECT_FALSE(Find("btnHelp")->isVisibleTo(window.get()));
    const QRect minimise = Find("btnMin")->geometry();
    window.reset();
    SetConfig("HELP_CFG", "Show_Help", "1");
    OpenMainWindow();
    EXPECT_TRUE(Find("btnHelp")->isVisibleTo(window.get()));
    EXPECT_EQ(Find("btnMin")->geometry(), minimise);  // HELP takes its own slot
    EXPECT_EQ(Find("btnHelp")->geometry().right() + 1 + 4, minimise.left());
}

TEST_F(MainWindowTest, QuitRefusesWhileSearchingAndClosesWhenConfirmed) {
    window->m_bSearching = true;  // as while a search worker runs
    Click("btnQuit");
    window->close();  // a close from the window manager takes the same checks
    EXPECT_EQ(responder.Keys(), QStringList({"info.Searching_wait", "info.Searching_wait"}));
    EXPECT_TRUE(window->isVisible());
    window->m_bSearching = false;

    responder.Clear();
    responder.Push(IDCANCEL);
    Click("btnQuit");
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Exit"}));
    EXPECT_TRUE(window->isVisible());

    responder.Push(IDOK);
    Click("btnQuit");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ACloseFromCodeOrTheWindowManagerEndsTheRunOnceConfirmed) {
    responder.Push(IDOK);
    window->close();
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Exit"}));
    EXPECT_FALSE(window->isVisible());

    window.reset();
    OpenMainWindow();
    responder.Clear();
    // QWindow::close goes through the platform window, as a close button of
    // the window manager does.
    ASSERT_NE(window->windowHandle(), nullptr);
    responder.Push(IDCANCEL);
    window->windowHandle()->close();
    EXPECT_TRUE(window->isVisible());
    responder.Push(IDOK);
    window->windowHandle()->close();
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Exit", "msg.Exit"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, TitleHeightFollowsTheFontHeightConvention) {
    struct Case {
        const char* value;
        int pixels;  // the title's character height; 0: the static's own size
    } cases[] = {{"0", 0}, {"abc", 0}, {"-18", 18}};
    for (const Case& c : cases) {
        window.reset();
        SetConfig("SETTING", "App_Name_Height", c.value);
        OpenMainWindow();
        const QFont title = window->m_stTitle->font();
        if (c.pixels)
            EXPECT_EQ(title.pixelSize(), c.pixels) << c.value;
        else
            EXPECT_GT(QFontMetrics(title).height(), 8) << c.value;  // not a 1-pixel title
    }
    window.reset();
    SetConfig("SETTING", "App_Name_Height", "24");  // the cell height
    OpenMainWindow();
    EXPECT_NEAR(QFontMetrics(window->m_stTitle->font()).height(), 24, 1);
}

TEST_F(MainWindowTest, QuitRefusesWhileTheNetworkDialogRuns) {
    window->m_dlgDevInfo->m_bModifyingNetwork = true;
    Click("btnQuit");
    EXPECT_EQ(responder.Keys(), QStringList({"info.Configuring_wait"}));
    EXPECT_TRUE(window->isVisible());
    window->m_dlgDevInfo->m_bModifyingNetwork = false;
}

TEST_F(MainWindowTest, MaximiseThenRestoreGivesBackTheExactRectangle) {
    const QRect before = window->geometry();
    Click("btnMax");
    EXPECT_TRUE(window->m_bMaximized);
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(window->geometry(), screen->availableGeometry());
    // The header follows the new width.
    EXPECT_EQ(Find("btnQuit")->geometry().right(), window->width() - 4 - 1);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(600, 30));  // a double click on the header
    EXPECT_FALSE(window->m_bMaximized);
    EXPECT_EQ(window->geometry(), before);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(600, 200));  // below the header: nothing
    EXPECT_FALSE(window->m_bMaximized);
}

TEST_F(MainWindowTest, PageStripMarksExactlyOneButtonAfterEachSwitch) {
    const struct {
        const char* button;
        int page;
    } pages[] = {{"btnOperate", 3}, {"btnCapacity", 14}, {"btnCapacity", 14}, {"btnDevInfo", 0}};
    for (const auto& p : pages) {
        Click(p.button);
        EXPECT_EQ(window->m_nCurPage, p.page);
        EXPECT_TRUE(window->m_pCurPage->isVisible());
        int marked = 0;
        for (const char* b : {"btnDevInfo", "btnOperate", "btnCapacity"})
            marked += Find<CxSkinButton>(b)->m_nForcedState == 1;
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(Find<CxSkinButton>(p.button)->m_nForcedState, 1);
    }
    EXPECT_TRUE(window->m_dlgDevInfo->isVisible());
    EXPECT_FALSE(window->m_dlgCapacity->isVisible());
}

TEST_F(MainWindowTest, SearchPeriodChangeRearmsTheTimerAndIsWritten) {
    SearchPeriod period{true, 5};
    EXPECT_EQ(platform::SendUserMessage(window.get(), platform::UM_SEARCH_PERIOD,
                                        reinterpret_cast<platform::WPARAM>(&period)),
              1);
    EXPECT_TRUE(window->IsSearchTimerArmed());
    EXPECT_EQ(window->SearchTimerInterval(), 300000);
    EXPECT_EQ(platform::GetProfileString("SEARCH_CFG", "Periodic_Search", "", ConfigPath()), "1");
    EXPECT_EQ(platform::GetProfileString("SEARCH_CFG", "Sel_Time", "", ConfigPath()), "5");

    period = {true, 0};  // a period of 0 minutes would search without pause
    platform::SendUserMessage(window.get(), platform::UM_SEARCH_PERIOD, reinterpret_cast<platform::WPARAM>(&period));
    EXPECT_FALSE(window->IsSearchTimerArmed());
    period = {false, 10};
    platform::SendUserMessage(window.get(), platform::UM_SEARCH_PERIOD, reinterpret_cast<platform::WPARAM>(&period));
    EXPECT_FALSE(window->IsSearchTimerArmed());
    EXPECT_EQ(platform::GetProfileString("SEARCH_CFG", "Periodic_Search", "", ConfigPath()), "0");
}

// The first search, and the search timer after it, wait for the window's
// first frame and then start by themselves.
TEST_F(MainWindowTest, FirstSearchAndTimerStartRightAfterTheFirstPaint) {
    window.reset();
    SetConfig("SEARCH_CFG", "Periodic_Search", QStringLiteral("1"));
    SetConfig("SEARCH_CFG", "Sel_Time", QStringLiteral("5"));
    window = std::make_unique<CSweepsmithDlg>(ExeDir());
    struct AtFirstPaint : QObject {
        CSweepsmithDlg* window = nullptr;
        int generation = -1;
        bool timerArmed = true;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched == window && generation < 0) {
                generation = static_cast<int>(window->m_search.Generation());
                timerArmed = window->IsSearchTimerArmed();
            }
            return false;
        }
    } atFirstPaint;
    atFirstPaint.window = window.get();
    window->installEventFilter(&atFirstPaint);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), 0u);  // not shown, nothing painted

    window->show();
    ASSERT_TRUE(
        WaitFor([this] { return window->m_search.Generation() > 0 && !window->m_bSearching; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(atFirstPaint.generation, 0);
    EXPECT_FALSE(atFirstPaint.timerArmed);
    EXPECT_EQ(window->m_search.Generation(), 1u);
    EXPECT_GT(Rows(), 0);
    EXPECT_TRUE(window->IsSearchTimerArmed());
    EXPECT_EQ(window->SearchTimerInterval(), 300000);
    window->removeEventFilter(&atFirstPaint);

    // The latest moment for the first search passes without a second one.
    QTest::qWait(CSweepsmithDlg::kFirstSearchLatestMs + 200);
    EXPECT_EQ(window->m_search.Generation(), 1u);
}

// A window that is never painted (started minimised, say) still makes its
// first search and arms its timer, only later.
TEST_F(MainWindowTest, FirstSearchStartsEvenIfTheWindowIsNeverPainted) {
    window.reset();
    SetConfig("SEARCH_CFG", "Periodic_Search", QStringLiteral("1"));
    window = std::make_unique<CSweepsmithDlg>(ExeDir());
    ASSERT_TRUE(
        WaitFor([this] { return window->m_search.Generation() > 0 && !window->m_bSearching; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->m_search.Generation(), 1u);
    EXPECT_TRUE(window->IsSearchTimerArmed());
}

TEST_F(MainWindowTest, ATimerTickSearchesAtOnceOrIsDroppedWithoutAMarkWhileTheRecordsAreHeld) {
    window.reset();
    SetConfig("SEARCH_CFG", "Periodic_Search", QStringLiteral("1"));
    OpenMainWindow();
    const unsigned first = window->m_search.Generation();
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), first + 1);
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
    QCoreApplication::processEvents();
    {
        // As the network dialog holds its device's record while it is open.
        const RecordOwner::Hold hold =
            window->Records().Take(RecordOwner::HolderKind::Command, "network settings");
        window->m_dlgDevInfo->m_bModifyingNetwork = true;
        window->OnTimer(CSweepsmithDlg::kSearchTimer);
        window->OnTimer(CSweepsmithDlg::kSearchTimer);
        QCoreApplication::processEvents();
        EXPECT_EQ(responder.Count(), 0);
        EXPECT_FALSE(window->m_bSearching);
        Click("btnSearch");  // a click right after it is told
        EXPECT_EQ(responder.Keys(), QStringList({"info.Configuring_wait"}));
        window->m_dlgDevInfo->m_bModifyingNetwork = false;
    }
    // Nothing was kept for later: no search when the hold lets go.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), first + 1);
    EXPECT_FALSE(window->m_bSearching);
    // The timer keeps its period, and its next tick searches.
    EXPECT_TRUE(window->IsSearchTimerArmed());
    window->OnTimer(CSweepsmithDlg::kSearchTimer);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_search.Generation(), first + 2);
    ASSERT_TRUE(WaitFor([this] { return !window->m_bSearching; }));
}

TEST_F(MainWindowTest, LanguageChangeReachesThePagesAndTheConfiguration) {
    const int chinese = 1;  // the table's second row
    platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, chinese, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->m_nLanguage, chinese);
    EXPECT_EQ(platform::GetProfileString("LANGUAGE_CFG", "Default", "", ConfigPath()),
              g_LanguageTable[chinese].displayName);
    EXPECT_EQ(Find<CxSkinButton>("btnSearch")->Caption(), CLanguage::GetText("tx.Search"));
    EXPECT_NE(CLanguage::GetText("tx.Search"), "Search");
}

TEST_F(MainWindowTest, BatchPageBuiltOnFirstShowTakesTheLanguageAndTheSearchOfBefore) {
    // Nobody has opened the batch page yet: it exists, without controls.
    CDlgOperate* page = window->m_dlgOperate;
    EXPECT_EQ(page->m_treeDevices, nullptr);
    EXPECT_EQ(page->m_dlgReboot, nullptr);
    SearchAndWait();
    ASSERT_GT(Rows(), 0);
    const int chinese = 1;  // the table's second row
    platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, chinese, 0);
    QCoreApplication::processEvents();
    Click("btnOperate");
    ASSERT_NE(page->m_treeDevices, nullptr);
    EXPECT_TRUE(Find<QWidget>("treeDevices")->isVisible());
    EXPECT_TRUE(Find<QWidget>("editOperateFind")->isVisible());
    ASSERT_NE(page->m_hRootItem, nullptr);
    EXPECT_EQ(page->m_hRootItem->text(0), CLanguage::GetText("tx.Device_list"));
    EXPECT_EQ(page->m_hRootItem->childCount(), static_cast<int>(window->Devices().size()));
    EXPECT_EQ(Find<CxSkinButton>("btnUpgradePage")->text(), CLanguage::GetText("tx.Upgrade"));
    ASSERT_NE(page->m_dlgReboot, nullptr);
    EXPECT_TRUE(page->m_dlgUpgrade->isVisible());
    window->m_dlgOperate->ShowPage(CDlgReboot::kPageId);
    const auto* reboot = Find<CxSkinButton>("btnReboot");
    ASSERT_TRUE(reboot && reboot->isVisible());
    EXPECT_EQ(reboot->text(), CLanguage::GetText("tx.RebootDev"));
    EXPECT_NE(CLanguage::GetText("tx.RebootDev"), "Reboot Device");
}

TEST_F(MainWindowTest, CalculatorBuiltOnFirstShowTakesTheLanguageChosenBefore) {
    // The page exists from the start; its controls come with its first show.
    ASSERT_NE(g_pDlgCapacityCalculator, nullptr);
    EXPECT_EQ(window->m_dlgCapacity->findChild<QWidget*>("listChannels"), nullptr);
    const int chinese = 1;  // the table's second row
    platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, chinese, 0);
    QCoreApplication::processEvents();
    Click("btnCapacity");
    const auto* add = Find<CxSkinButton>("btnAdd");
    ASSERT_TRUE(add && add->isVisible());
    EXPECT_TRUE(Find<QWidget>("listChannels")->isVisible());
    EXPECT_EQ(add->Caption(), CLanguage::GetText("tx.Add_channel"));
    EXPECT_NE(CLanguage::GetText("tx.Add_channel"), "Add Channels");
}

TEST_F(MainWindowTest, Screenshot) {
    fwtest::SaveScreen(*window, "MainWindow");
    // Chinese, Japanese and Korean, then languages with long words,
    // right-to-left scripts and Thai,
    // each chosen as the settings window does (the row of the language table).
    for (const char* file : {"chs", "Jp", "Ko", "Fr", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"}) {
        int row = 0;
        while (g_LanguageTable[row].fileName != QLatin1String(file) + QStringLiteral(".lang")) ++row;
        platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, row, 0);
        QCoreApplication::processEvents();
        fwtest::SaveScreen(*window, QStringLiteral("MainWindow_") + QLatin1String(file));
    }
}

// A logo put in the place of the one the build wrote is read from its file,
// whether a PNG or a picture of another format under the PNG's name.
class ReplacedLogoTest : public fwtest::ProgramFixture {};

TEST_F(ReplacedLogoTest, TheWindowShowsTheLogoOfTheFile) {
    QImage logo(32, 24, QImage::Format_RGB32);
    logo.fill(QColor(200, 40, 90));
    logo.setPixel(3, 5, qRgb(10, 220, 30));
    const QString path = ExeDir() + QStringLiteral("Config File/Skin/Pagelogo.png");
    StartFleet();
    for (const char* format : {"PNG", "BMP"}) {
        ASSERT_TRUE(logo.save(path, format)) << format;
        window.reset();
        OpenMainWindow();
        const QImage shown = window->m_hLogoBitmap.toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, logo) << format;
    }
}

// The tests see the fonts scripts/setup installs and no other, whatever else
// the machine has (tests/fonts/fonts.conf).
TEST(TestFontSet, HoldsOnlyTheFontsSetupInstalls) {
    QStringList families = QFontDatabase::families();
    families.removeIf([](const QString& f) {
        return f.startsWith(QStringLiteral("Noto ")) && f.endsWith(QStringLiteral(" UI"));
    });
    families.sort();
    // Qt names the generic families besides the faces.
    EXPECT_EQ(families, QStringList({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Monospace",
                                     "Sans Serif", "Serif", "WenQuanYi Micro Hei",
                                     "WenQuanYi Micro Hei Mono"}));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans Thai UI")));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tahoma"))).family(), QStringLiteral("DejaVu Sans"));
}

}  // namespace
