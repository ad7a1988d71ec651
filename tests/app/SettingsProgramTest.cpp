// The settings and help windows in the running program on the simulated
// fleet: what OK changes in the main window, its pages and Config.ini.
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include "CDlgDevInfo.h"
#include "CDlgSetting.h"
#include "CxSkinButton.h"
#include "DeviceListColumns.h"
#include "Language.h"
#include "ProgramFixture.h"
#include "SettingsPages.h"
#include "SettingsRules.h"

namespace {

// Runs the settings and help windows from the main window's own buttons and checks each effect of
// OK in the live window, its list or its timer as well as in the configuration file. SetUp starts
// the fleet, opens the main window and empties the responder, so a test counts only the dialogs it
// causes itself. OpenSettings and Config serve the settings tests: the first presses the button
// and returns the window, the second reads a value back from the file. TearDown ends by resetting
// the language, which outlives the fixture.
class SettingsProgramTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
        responder.Clear();
    }
    void TearDown() override {
        // The fixture goes first, so the language is reset after its own cleanup has run.
        ProgramFixture::TearDown();
        // Back to no language file, as the other window tests expect.
        CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_BINARY_DIR "/no-such.lang"),
                                                   true);
    }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    CDlgSetting* OpenSettings() {
        Click("btnSetting");
        EXPECT_NE(window->m_dlgSetting, nullptr);
        EXPECT_TRUE(window->m_dlgSetting->isVisible());
        return window->m_dlgSetting;
    }
    // Reads the file anew at each call. The default "<missing>" tells an absent key from an empty
    // or zero value.
    QString Config(const char* section, const char* key) {
        return platform::GetProfileString(section, key, "<missing>", ConfigPath());
    }
};

TEST_F(SettingsProgramTest, PeriodicSearchOfTenMinutesIsArmedAndWritten) {
    ASSERT_EQ(Config("SEARCH_CFG", "Periodic_Search"), "0");  // as delivered
    CDlgSetting* settings = OpenSettings();
    fwtest::ChooseSettingsPage(settings, settings::kPageSearch);
    fwtest::Click(settings, "chkPeriodicSearch");
    auto* period = fwtest::Find<QComboBox>(settings, "cmbPeriod");
    // findText gives -1 for a text that is not offered, which would clear the selection and fail
    // the checks below.
    period->setCurrentIndex(period->findText("10"));
    fwtest::Click(settings, "btnOK");
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(window->IsSearchTimerArmed());
    // Milliseconds: 10 minutes * 60 * 1000 = 600000.
    EXPECT_EQ(window->SearchTimerInterval(), 600000);
    EXPECT_EQ(Config("SEARCH_CFG", "Periodic_Search"), "1");
    EXPECT_EQ(Config("SEARCH_CFG", "Sel_Time"), "10");
}

TEST_F(SettingsProgramTest, AColumnSwitchedOffLeavesTheRowNumbersAndIsWritten) {
    CDlgSetting* settings = OpenSettings();
    fwtest::ChooseSettingsPage(settings, settings::kPageColumns);
    fwtest::ClickCheckBox(fwtest::Find<QCheckBox>(settings, "chkColumn4"));  // type
    fwtest::Click(settings, "btnOK");
    // A column switched off keeps its index and gets width 0, so the numbers of the other columns
    // still hold.
    EXPECT_EQ(List()->GetColumnWidth(kColType), 0);
    EXPECT_GT(List()->GetColumnWidth(kColNumber), 0);
    // Written as a decimal number. An absent key reads as "<missing>", which toInt turns into 0,
    // and the next check then fails.
    const int mask = Config("DEVINFO_CFG", "Dev_Info").toInt();
    // 0x4007 is bits 0, 1, 2 and 14: row number, address, MAC and login state, which stay whatever
    // the boxes say.
    EXPECT_EQ(mask & 0x4007, 0x4007);
    EXPECT_EQ(mask & (1 << kColType), 0);
    EXPECT_EQ(window->m_nColumnMask, mask);
}

TEST_F(SettingsProgramTest, ALanguageChosenInTheWindowReTextsEveryWindowAndIsWritten) {
    Click("btnCapacity");  // another page on screen than the device list
    CDlgSetting* settings = OpenSettings();
    auto* languages = fwtest::Find<QComboBox>(settings, "cmbLanguage");
    EXPECT_EQ(languages->currentText(), "English");
    languages->setCurrentIndex(languages->findText(QStringLiteral("简体中文")));
    fwtest::Click(settings, "btnOK");
    // The windows hear of it by posted messages; the settings window posts it
    // on to its pages.
    QCoreApplication::processEvents();
    // The second pass is for messages that handlers posted during the first one.
    QCoreApplication::processEvents();

    EXPECT_EQ(window->m_nLanguage, 1);
    // The file keeps the name as the list shows it, while the window keeps the row number, here 1.
    EXPECT_EQ(Config("LANGUAGE_CFG", "Default"), QStringLiteral("简体中文"));
    const QString search = CLanguage::GetText("tx.Search");
    ASSERT_NE(search, "Search");  // the Chinese file is loaded
    // The expected texts come from the file now loaded, so a widget still showing its English text
    // fails.
    EXPECT_EQ(Find<CxSkinButton>("btnSearch")->Caption(), search);
    EXPECT_EQ(Find<CxSkinButton>("btnSetting")->ToolTipText(), CLanguage::GetText("tx.Sys_set"));
    EXPECT_EQ(Find<CxSkinButton>("btnAdd")->Caption(), CLanguage::GetText("tx.Add_channel"));
    EXPECT_EQ(settings->TitleStatic()->text(), CLanguage::GetText("tx.Sys_set"));
    EXPECT_EQ(
        fwtest::Find<QTreeWidget>(settings, "treeSetting")->topLevelItem(0)->child(3)->text(0),
        CLanguage::GetText("tx.About"));
    EXPECT_EQ(fwtest::Find<QLabel>(settings, "lblLanguage")->text(),
              CLanguage::GetText("tx.SwitchLang"));
    EXPECT_EQ(fwtest::Find<QLabel>(settings, "lblMinute")->text(), CLanguage::GetText("tx.Minute"));
    EXPECT_EQ(fwtest::Find<QCheckBox>(settings, "chkColumn1")->text(), CLanguage::GetText("ck.IP"));
    // The colon is added by the window and is not part of the language file's text.
    EXPECT_EQ(fwtest::Find<QLabel>(settings, "lblVersionLabel")->text(),
              CLanguage::GetText("ck.Version") + ":");

    OpenSettings();
    // The same combo box as before: OK hid the settings window and did not destroy it, so the
    // pointer still holds.
    EXPECT_EQ(languages->currentText(), QStringLiteral("简体中文"));
}

TEST_F(SettingsProgramTest, HelpButtonRunsTheHelpWindowWithTheHelpPicture) {
    ASSERT_TRUE(Find("btnHelp")->isVisible());  // the delivered configuration asks for it
    QSize picture;
    // The size is taken while the help window is up and kept in a local, so the checks need no
    // dialog afterwards.
    responder.SetHook([&picture](const modal::Request& request) {
        if (request.dialogClass != "CDlgHelp") return;
        picture = fwtest::Find<QLabel>(request.dialog, "picHelp")->pixmap().size();
    });
    Click("btnHelp");
    ASSERT_EQ(responder.Count(), 1);
    EXPECT_EQ(responder.Requests()[0].dialogClass, "CDlgHelp");
    // A default QSize is -1 by -1, so this also fails if the hook never saw the help window.
    EXPECT_EQ(picture, QSize(640, 528));
}

}  // namespace
