// The settings window and the help window beside a main window that records
// what it is told: which page OK applies and what it sends (and to whom),
// what each page shows for the configuration's values, the boxes the user
// cannot change, every way of closing, dragging by the header, and pictures
// of each page and of the help window in English and Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <map>
#include <vector>

#include "AppConfig.h"
#include "CDlgHelp.h"
#include "CDlgMainMenu.h"
#include "CDlgSetDevInfo.h"
#include "CDlgSetting.h"
#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "ModalResponder.h"
#include "SettingsPages.h"
#include "SettingsRules.h"
#include "UserMessages.h"
#include "WindowTest.h"

namespace {

using fwtest::Find;

// Opens the settings and help windows without the full program and checks what they show, how they
// close and what they send. Two Recorder widgets stand in for the main window and the device list;
// both append Message entries to one log, so the order between the two receivers can be checked as
// well. SettingsWindowTest builds the settings window from a fixed configuration when the strip's
// button is first pressed and then reuses it, while Reopen builds it anew for another
// configuration. The language is shared by the whole process, so both fixtures reset it in
// TearDown.
struct Message {
    // The receiver's name as given to its Recorder. Just the pointer is kept, so the name must
    // outlive the log; the tests pass literals and compare with EXPECT_STREQ.
    const char* to;
    unsigned msg;
    platform::WPARAM wParam;
    SearchPeriod period;  // UM_SEARCH_PERIOD: the record as read while it was sent
};

// Answers the settings window's messages as the main window and the device
// list page do, and keeps them in the order they came.
class Recorder : public QWidget {
public:
    // One handler is registered for each of the three messages. Capturing msg by value lets the
    // same body record which one arrived.
    Recorder(const char* name, std::vector<Message>* log) : m_name(name), m_log(log) {
        for (unsigned msg : {platform::UM_LANGUAGE_CHANGED, platform::UM_COLUMNS_CHANGED,
                             platform::UM_SEARCH_PERIOD})
            m_messages.On(msg, [this, msg](platform::WPARAM w, platform::LPARAM) {
                SearchPeriod period;
                // For this message alone wParam is the address of a SearchPeriod, so the record is
                // copied while the sender's object is at hand. For the others period keeps its
                // default value.
                if (msg == platform::UM_SEARCH_PERIOD)
                    period = *reinterpret_cast<const SearchPeriod*>(w);
                m_log->push_back({m_name, msg, w, period});
                return 1;
            });
    }

protected:
    // The message map gets each event first; what it does not take goes on to QWidget, which still
    // has to paint and show the widget.
    bool event(QEvent* e) override { return m_messages.Dispatch(e) || QWidget::event(e); }

private:
    const char* m_name;
    std::vector<Message>* m_log;
    platform::UserMessageMap m_messages;
};

// Takes the file's name without ".lang", for example "chs" for chs.lang. Widgets already made do
// not change by this alone; they need UM_LANGUAGE_CHANGED afterwards.
void LoadLanguage(const char* base) {
    CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(base)), true);
}

// Back to no language file, as the other window tests expect: keys show as
// themselves.
void NoLanguage() {
    CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_BINARY_DIR "/no-such.lang"), true);
}

// The delivered configuration's values, as the main window holds them.
AppConfig DeliveredConfig() {
    AppConfig config;
    config.LoadConfig(QStringLiteral(FW_BINARY_DIR "/bin/"));
    return config;
}

class SettingsWindowTest : public ::testing::Test {
protected:
    // Overwrites the values the tests depend on, so that an edit of the delivered file does not
    // change what they expect.
    void SetUp() override {
        LoadLanguage("eng");
        config = DeliveredConfig();
        config.m_nLanguage = 0;
        // The key is the place in the list. The third entry names a file the language table lacks,
        // for the tests of an unknown language.
        config.m_languageList = {
            {0, {"English", "eng"}}, {1, {"简体中文", "chs"}}, {2, {"Other", "xx"}}};
        config.m_periodChoices = {5, 10, 30};
        config.m_bPeriodicSearch = false;
        config.m_nSearchPeriod = 10;
        // Bits 0 to 10 and bit 14 are set (0x07FF + 0x4000); columns 11 to 13 start switched off.
        config.m_nColumnMask = 0x47FF;
        config.m_bShowModel = true;
        mainWindow.resize(1211, 700);
        mainWindow.show();
        // Tests send mouse clicks and compare positions, which needs a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    }
    void TearDown() override { NoLanguage(); }

    // Opens the settings window from the page strip, as the user does; it is
    // made on the first press.
    CDlgSetting* Open() {
        // Strip and dialog are made once. Later calls just press the button again, so a change to
        // config after the first Open has no effect without Reopen.
        if (!strip) {
            strip = new CDlgMainMenu(&mainWindow);
            strip->show();
            // Runs inside the button's click, so dialog is set by the time Click returns. Handing
            // it to the strip lets the next press show the same window.
            QObject::connect(strip, &CDlgMainMenu::settingsWindowWanted, [this] {
                dialog = new CDlgSetting(&mainWindow, config, logo, &deviceList);
                strip->SetSettingsWindow(dialog);
            });
        }
        fwtest::Click(strip, "btnSetting");
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    // A main window made anew after change() altered its configuration.
    void Reopen(const std::function<void()>& change) {
        // On a first call both pointers are null, which delete accepts. They must be null again
        // before Open, which would otherwise press a button of the deleted strip.
        delete dialog;
        delete strip;
        dialog = nullptr;
        strip = nullptr;
        // Has to run before Open, since the new window takes its values from config.
        change();
        Open();
    }

    void Choose(int page) { fwtest::ChooseSettingsPage(dialog, page); }
    void Ok() { fwtest::Click(dialog, "btnOK"); }
    static void ClickBox(QCheckBox* box) { fwtest::ClickCheckBox(box); }
    QComboBox* Combo(const char* name) { return Find<QComboBox>(dialog, name); }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(dialog, name); }
    int IndexOf(QComboBox* combo, const QString& text) { return combo->findText(text); }

    // Declared before the two recorders because they hold its address: it exists before them and
    // is destroyed after them.
    std::vector<Message> log;
    Recorder mainWindow{"main", &log};
    Recorder deviceList{"list", &log};
    AppConfig config;
    QPixmap logo{QStringLiteral(FW_BINARY_DIR "/bin/Config File/Skin/Pagelogo.png")};
    // Null until the first Open. Pointers to widgets inside the dialog go stale when Reopen
    // replaces it.
    CDlgMainMenu* strip = nullptr;
    CDlgSetting* dialog = nullptr;
};

TEST_F(SettingsWindowTest, OkAppliesOnlyThePageShownAndTheOtherPagesForgetTheirChanges) {
    Open();
    Combo("cmbLanguage")->setCurrentIndex(1);  // Chinese, not applied
    Choose(settings::kPageColumns);
    ClickBox(Box("chkColumn4"));  // type off
    Ok();
    ASSERT_EQ(log.size(), 2u);
    // 0x47FF without bit 4 (0x10) is 0x47EF. Two messages in the log mean the columns went to both
    // receivers and the language selection to neither.
    const uint32_t mask = 0x47FF & ~(1u << 4);
    EXPECT_STREQ(log[0].to, "main");  // first the main window, then the list
    EXPECT_EQ(log[0].msg, platform::UM_COLUMNS_CHANGED);
    EXPECT_EQ(log[0].wParam, mask);
    EXPECT_STREQ(log[1].to, "list");
    EXPECT_EQ(log[1].wParam, mask);
    EXPECT_FALSE(dialog->isVisible());

    Open();
    EXPECT_EQ(dialog->m_nShownPage, settings::kPageColumns);  // the page it was left on
    Choose(settings::kPageLanguage);
    EXPECT_EQ(Combo("cmbLanguage")->currentText(), "English");  // the applied language again
}

TEST_F(SettingsWindowTest, OkWithoutAChangeSendsNothingOnAnyPage) {
    // The log is checked once, after the last page, so a message sent by any of the four would
    // show.
    for (int page : {settings::kPageLanguage, settings::kPageColumns, settings::kPageSearch,
                     settings::kPageAbout}) {
        Open();
        // The window reopens on the page it was left on, so the tree is clicked only when another
        // page is wanted.
        if (page != dialog->m_nShownPage) Choose(page);
        Ok();
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(SettingsWindowTest, ALanguageOutsideTheTableOrNoSelectionAppliesNothing) {
    Open();
    QComboBox* list = Combo("cmbLanguage");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemData(2).toInt(), settings::kUnknownLanguage);
    list->setCurrentIndex(2);  // "Other": no file of the table
    Ok();
    EXPECT_TRUE(log.empty());
    // OK hid the window without destroying it, so list is still valid here. After the Reopen below
    // it is not, and the combo box is looked up again.
    Open();
    EXPECT_EQ(list->currentText(), "English");  // restored

    // The language in use is not offered: the list shows no selection, and
    // OK does not fall back to the first language.
    Reopen([this] { config.m_nLanguage = 5; });
    EXPECT_EQ(Combo("cmbLanguage")->currentIndex(), -1);
    Ok();
    EXPECT_TRUE(log.empty());
}

TEST_F(SettingsWindowTest, ANewLanguageIsSentOnce) {
    Open();
    Combo("cmbLanguage")->setCurrentIndex(1);
    Ok();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_STREQ(log[0].to, "main");
    EXPECT_EQ(log[0].msg, platform::UM_LANGUAGE_CHANGED);
    // The message carries the row in the language table. For Chinese that row is 1, the same as
    // its place in this list.
    EXPECT_EQ(log[0].wParam, 1u);
    Open();
    EXPECT_EQ(Combo("cmbLanguage")->currentIndex(), 1);
    // Row 1 counts as applied since the first OK, so choosing nothing new adds no second message.
    Ok();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SettingsWindowTest, SearchPageShowsTheChoicesAndSendsAChangedPeriod) {
    Open();
    Choose(settings::kPageSearch);
    QComboBox* period = Combo("cmbPeriod");
    QStringList shown;
    for (int i = 0; i < period->count(); ++i) shown << period->itemText(i);
    EXPECT_EQ(shown, QStringList({"5", "10", "30"}));
    EXPECT_EQ(period->currentText(), "10");
    EXPECT_FALSE(Box("chkPeriodicSearch")->isChecked());
    EXPECT_FALSE(period->isEnabled());  // usable only with periodic search on

    // Only the box changes. The period was already 10, so the message below shows that the switch
    // alone is enough to send it.
    fwtest::Click(dialog, "chkPeriodicSearch");
    EXPECT_TRUE(period->isEnabled());
    Ok();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, platform::UM_SEARCH_PERIOD);
    // Compares the copy the recorder made during the send, not the sender's own record.
    EXPECT_EQ(log[0].period, (SearchPeriod{true, 10}));
    Open();
    // The window now holds {true, 10} as applied, so this OK finds no difference.
    Ok();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SettingsWindowTest, WithoutPeriodChoicesPeriodicSearchCannotBeSwitchedOn) {
    // Changed before the first Open, when the window is built, so no Reopen is needed.
    config.m_periodChoices.clear();
    config.m_bPeriodicSearch = true;  // what a hand-edited file might say
    Open();
    Choose(settings::kPageSearch);
    EXPECT_FALSE(Box("chkPeriodicSearch")->isChecked());
    EXPECT_FALSE(Box("chkPeriodicSearch")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(dialog, "lblPeriodicSearch")->isEnabled());
    // With no entry there is no period to choose, which is why the box above stays off although
    // the configuration asks for it.
    EXPECT_EQ(Combo("cmbPeriod")->count(), 0);
    EXPECT_FALSE(Combo("cmbPeriod")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(dialog, "lblMinute")->isEnabled());
}

TEST_F(SettingsWindowTest, WithoutTheModelColumnItsBoxIsGoneAndTheNextBoxesMoveUp) {
    std::map<int, QPoint> templatePlace;
    // The run with the model column has to come first: it records the places the second run is
    // compared with.
    for (bool showModel : {true, false}) {
        Reopen([&] { config.m_bShowModel = showModel; });
        Choose(settings::kPageColumns);
        EXPECT_EQ(Box("chkColumn9")->isVisible(), showModel);
        for (int bit = 1; bit <= 14; ++bit) {
            const QPoint at = Box(qPrintable(QStringLiteral("chkColumn%1").arg(bit)))->pos();
            if (showModel) templatePlace[bit] = at;
        }
        if (showModel) continue;
        // Each of the three takes the place of the box before it in the chain.
        const auto at = [this](int bit) {
            return Box(qPrintable(QStringLiteral("chkColumn%1").arg(bit)))->pos();
        };
        // The chain runs 9, 10, 12, 14, each box moving to where the previous one stood. By the
        // rule tested in SettingsRulesTest.cpp, box 10 goes from (136, 100) to (37, 100) and box
        // 12 from (136, 120) to (136, 100).
        EXPECT_EQ(at(10), templatePlace[9]);
        EXPECT_EQ(at(12), templatePlace[10]);
        EXPECT_EQ(at(14), templatePlace[12]);
        // The boxes outside the chain. Box 9 is left out because it is hidden in this run.
        for (int bit : {1, 2, 3, 4, 5, 6, 7, 8, 11, 13})
            EXPECT_EQ(at(bit), templatePlace[bit]) << bit;
    }
}

TEST_F(SettingsWindowTest, TheAlwaysShownColumnsCannotBeUnchecked) {
    config.m_nColumnMask = 0x4007;
    Open();
    Choose(settings::kPageColumns);
    // Together with the row number these make up 0x4007. The row number is bit 0, which has no
    // box.
    for (const char* name : {"chkColumn1", "chkColumn2", "chkColumn14"}) {
        QCheckBox* box = Box(name);
        EXPECT_TRUE(box->isChecked()) << name;
        EXPECT_FALSE(box->isEnabled()) << name;
        // Both ways a user could toggle a box are tried, the mouse here and the space bar next.
        ClickBox(box);
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(box->isChecked()) << name;
    }
    // A box the user may change, pressed the same way, shows that the clicks really arrive. It
    // adds 0x20, so the mask sent is 0x4027.
    ClickBox(Box("chkColumn5"));
    EXPECT_TRUE(Box("chkColumn5")->isChecked());
    Ok();
    ASSERT_EQ(log.size(), 2u);
    // The row-number column stays: the list would lose it until the next start.
    EXPECT_EQ(log[0].wParam, 0x4007u | (1u << 5));
}

TEST_F(SettingsWindowTest, EveryWayOfClosingIsACancelThatFreesTheMainWindow) {
    // The closures read the dialog member when they are called. It is still null while this array
    // is being made.
    const std::function<void()> closes[] = {
        [this] { fwtest::Click(dialog, "btnCancel"); },
        [this] { fwtest::Click(dialog, "btnClose"); },
        [this] { dialog->windowHandle()->close(); },  // the window manager's close
    };
    for (const auto& close : closes) {
        Open();
        // While the settings window is open it blocks the main window; after closing, the same
        // call must give null.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        EXPECT_EQ(Find<CxSkinButton>(strip, "btnSetting")->m_nForcedState, 1);
        // Leaves a change pending, so the empty log at the end shows that closing discards it
        // rather than that there was nothing to send.
        Combo("cmbLanguage")->setCurrentIndex(1);
        for (int key : {Qt::Key_Escape, Qt::Key_Return})
            QTest::keyClick(dialog, static_cast<Qt::Key>(key));
        EXPECT_TRUE(dialog->isVisible());  // Enter and Escape do nothing
        close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Find<CxSkinButton>(strip, "btnSetting")->m_nForcedState, 0);
    }
    EXPECT_TRUE(log.empty());
}

// The header drags a window; a press from y = 50 on does not.
void ExpectDraggedByHeaderOnly(QWidget* window) {
    // Tests both sides of the limit and the top edge: y = 49 and y = 0 must move the window, y =
    // 50 must not.
    for (const auto& [y, moves] : {std::pair{49, true}, std::pair{50, false}, std::pair{0, true}}) {
        // Read again in each round, because the round before may have moved the window.
        const QPoint start = window->pos();
        const QPoint press(150, y);
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseMove(window, press + QPoint(30, 15));
        QTest::mouseRelease(window, Qt::LeftButton, {}, press + QPoint(30, 15));
        // A window at (100, 100) has to end at (130, 115) after a header drag and stay at (100,
        // 100) otherwise.
        EXPECT_EQ(window->pos(), moves ? start + QPoint(30, 15) : start) << y;
    }
}

TEST_F(SettingsWindowTest, DraggedByItsHeaderOnly) {
    ExpectDraggedByHeaderOnly(Open());
}

TEST_F(SettingsWindowTest, CentredAtTheFirstOpeningThenReopensWhereTheUserLeftIt) {
    CDlgSetting* window = Open();
    EXPECT_EQ(window->geometry().center(), mainWindow.geometry().center());
    // Two rounds, so that the second reopening is also checked after a new drag. From the centre
    // the window is off by (-120, -60), then by (-75, -30).
    for (const QPoint& drag : {QPoint(-120, -60), QPoint(45, 30)}) {
        const QPoint press(150, 20);  // in the header
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseMove(window, press + drag);
        QTest::mouseRelease(window, Qt::LeftButton, {}, press + drag);
        const QPoint left = window->pos();
        // If the window were still centred, a reopening that centred it again could not be told
        // from one that kept its place.
        ASSERT_NE(window->geometry().center(), mainWindow.geometry().center());
        fwtest::Click(window, "btnCancel");
        ASSERT_FALSE(window->isVisible());
        Open();
        EXPECT_EQ(window->pos(), left);
    }
}

TEST_F(SettingsWindowTest, ALanguageChangeReTextsTheWindowAndEveryPage) {
    Open();
    // The file must be loaded before the message goes out, since the windows fetch their new texts
    // while handling it.
    LoadLanguage("chs");
    platform::SendUserMessage(dialog, platform::UM_LANGUAGE_CHANGED, 1);
    QCoreApplication::processEvents();  // the pages hear of it by posted messages
    EXPECT_EQ(dialog->TitleStatic()->text(), CLanguage::GetText("tx.Sys_set"));
    EXPECT_EQ(Find<CxSkinButton>(dialog, "btnCancel")->Caption(), CLanguage::GetText("tx.Cancel"));
    EXPECT_EQ(Find<QTreeWidget>(dialog, "treeSetting")->topLevelItem(0)->child(0)->text(0),
              CLanguage::GetText("tx.Set_lang"));
    EXPECT_EQ(Find<QLabel>(dialog, "lblLanguage")->text(), CLanguage::GetText("tx.SwitchLang"));
    EXPECT_EQ(Find<QLabel>(dialog, "lblPeriod")->text(), CLanguage::GetText("tx.Period"));
    EXPECT_EQ(Box("chkColumn3")->text(), CLanguage::GetText("tx.ActivateDevice"));
    EXPECT_EQ(Find<QLabel>(dialog, "lblReleaseLabel")->text(),
              CLanguage::GetText("ck.Release_time") + ":");
    // Guards the comparisons above: if the Chinese file had not loaded, old and new texts could be
    // equal and the checks would pass for nothing.
    EXPECT_NE(CLanguage::GetText("tx.Period"), "Period");  // really another language
}

// The tree shortens a name that does not fit with an ellipsis, which the
// pictures' own check does not see.
void ExpectTreeTextsFit(QTreeWidget* tree) {
    const QFontMetrics fm(tree->font());
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // The root is measured with its children, as it is a tree item with a text of its own.
    std::vector<QTreeWidgetItem*> items{root};
    for (int i = 0; i < root->childCount(); ++i) items.push_back(root->child(i));
    for (QTreeWidgetItem* item : items) {
        const QRect cell = tree->visualItemRect(item);
        const int icon = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
        // The width needed from the viewport's left edge: indent, icon, text and 6 more. With a
        // left edge of 20, a 16 wide icon and a text of 90 this gives 20 + 20 + 90 + 6 = 136.
        const int need = cell.left() + icon + fm.horizontalAdvance(item->text(0)) + 6;
        EXPECT_LE(need, tree->viewport()->width()) << item->text(0).toStdString();
    }
}

TEST_F(SettingsWindowTest, PicturesOfEachPage) {
    // Goes back to the delivered values before the first Open, so the pictures show these and not
    // the fixed values of SetUp.
    config = DeliveredConfig();
    const struct {
        int page;
        const char* name;
    } pages[] = {{settings::kPageLanguage, "CDlgSetting_language"},
                 {settings::kPageSearch, "CDlgSetting_search"},
                 {settings::kPageColumns, "CDlgSetting_columns"},
                 {settings::kPageAbout, "CDlgSetting_about"}};
    for (const char* language : {"eng", "chs", "Ge", "Ru", "Ar"}) {
        LoadLanguage(language);
        // On the first pass there is no window yet; Open then builds it with the language already
        // loaded. Later passes re-text the existing window while it is hidden.
        if (dialog) platform::SendUserMessage(dialog, platform::UM_LANGUAGE_CHANGED, 1);
        QCoreApplication::processEvents();
        Open();
        for (const auto& p : pages) {
            if (p.page != dialog->m_nShownPage) Choose(p.page);
            // English pictures keep the plain name; the others get the language added, as in
            // CDlgSetting_about_Ru.
            const QString suffix = QLatin1String(language) == QLatin1String("eng")
                                       ? QString()
                                       : QLatin1Char('_') + QLatin1String(language);
            fwtest::SaveScreen(*dialog, QString::fromLatin1(p.name) + suffix);
        }
        ExpectTreeTextsFit(Find<QTreeWidget>(dialog, "treeSetting"));
        fwtest::Click(dialog, "btnCancel");
    }
    EXPECT_EQ(Find<QLabel>(dialog, "lblAppName")->text(), "Fleetwarden");
    // The adjacent literals join at compile time, so the expected text follows the project's
    // version without an edit here.
    EXPECT_EQ(Find<QLabel>(dialog, "lblVersion")->text(), "V" FW_PROJECT_VERSION);
}

// The help window, on its own.
class HelpWindowTest : public ::testing::Test {
protected:
    // The picture test loads languages; the reset keeps them from reaching the tests that run
    // after it.
    void TearDown() override { NoLanguage(); }
    QPixmap logo{QStringLiteral(FW_BINARY_DIR "/bin/Config File/Skin/Pagelogo.png")};
    QPixmap help{QStringLiteral(FW_BINARY_DIR "/bin/Config File/Skin/Help.bmp")};
};

TEST_F(HelpWindowTest, HeaderOverThePictureAndTheTitleBesideTheLogoPlace) {
    ASSERT_EQ(help.size(), QSize(640, 528));
    // The second, null picture covers a missing logo file.
    for (const QPixmap& withLogo : {logo, QPixmap()}) {
        CDlgHelp dialog(nullptr, QColor(49, 49, 49), Qt::white, withLogo, help);
        // The header's 50 plus the picture's 528 give the height of 578.
        EXPECT_EQ(dialog.size(), QSize(640, 578));
        const int logoWidth = withLogo.isNull() ? 32 : withLogo.width();
        // Without a logo 32 is reserved for it, so the title starts at 10 + 32 + 10 = 52.
        EXPECT_EQ(dialog.TitleStatic()->x(), 10 + logoWidth + 10);
        EXPECT_EQ(Find<QLabel>(&dialog, "picHelp")->geometry(), QRect(0, 50, 640, 528));
    }
    // Without the picture the body stays dark.
    CDlgHelp dark(nullptr, QColor(49, 49, 49), Qt::white, logo, QPixmap());
    dark.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dark));
    // A point well inside the area the picture would cover, below the header; it has to show the
    // background colour given to the constructor.
    EXPECT_EQ(dark.grab().toImage().pixelColor(320, 300), QColor(49, 49, 49));
}

TEST_F(HelpWindowTest, CloseButtonAndEnterEndWithOkEscapeWithCancel) {
    const struct {
        std::function<void(CDlgHelp&)> act;
        int result;
    } cases[] = {
        {[](CDlgHelp& d) { fwtest::Click(&d, "btnClose"); }, IDOK},
        {[](CDlgHelp& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {[](CDlgHelp& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        // A new window for each case, so that no result from an earlier closing remains.
        CDlgHelp dialog(nullptr, QColor(49, 49, 49), Qt::white, logo, help);
        // Shown without a modal loop, so the action can be sent from here and the result read
        // right after it.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        c.act(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST_F(HelpWindowTest, DraggedByItsHeaderOnly) {
    CDlgHelp dialog(nullptr, QColor(49, 49, 49), Qt::white, logo, help);
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ExpectDraggedByHeaderOnly(&dialog);
}

TEST_F(HelpWindowTest, Pictures) {
    for (const char* language : {"eng", "chs"}) {
        LoadLanguage(language);
        // Made after LoadLanguage, so it takes its texts from the new file at construction and
        // needs no language message.
        CDlgHelp dialog(nullptr, QColor(49, 49, 49), Qt::white, logo, help);
        fwtest::SaveScreen(
            dialog, QLatin1String(language) == QLatin1String("eng") ? "CDlgHelp" : "CDlgHelp_chs");
    }
}

}  // namespace
