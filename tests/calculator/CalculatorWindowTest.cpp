// The calculator page and its channel group dialog, driven as a user would:
// groups entered in the dialog, rows checked, inputs typed, results read off
// the page.
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CDlgCapacityCalculator.h"
#include "CDlgCapacityChannelInfo.h"
#include "CMyColorListCtrlEx.h"
#include "DialogResults.h"
#include "Language.h"
#include "ModalResponder.h"
#include "UserMessages.h"
#include "WindowTest.h"

namespace {

using fwtest::Click;
using fwtest::Find;

// The language object is shared by the whole process, so a test that loads another language puts
// English back at its end.
void LoadLanguage(const char* file) {
    CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/") + QString::fromLatin1(file), true);
}

class CalculatorWindow : public ::testing::Test {
protected:
    // The file has to be written and closed before MakePage, since the page is given its path when
    // it is built.
    void SetUp() override {
        LoadLanguage("eng.lang");
        ASSERT_TRUE(m_dir.isValid());
        m_encodePath = m_dir.filePath(QStringLiteral("Encode.ini"));
        QFile file(m_encodePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each entry is an id and a name, closed by a bar. The ids 0, 9 and 10 are what EnterGroup
        // looks up; the names are what the combo box and the list show.
        file.write("[ENCODE]\nResolution=0,D1|9,720P|10,1080P|\n");
        file.close();
        MakePage(m_encodePath);
    }

    // Can be called again within a test to swap the page. The old page is destroyed before the new
    // one is built, and m_dialog must be looked up again because it was found inside the old page.
    void MakePage(const QString& encodePath) {
        m_page.reset();
        m_page = std::make_unique<CDlgCapacityCalculator>(encodePath);
        m_page->resize(1151, 640);
        m_page->show();
        m_dialog = Find<CDlgCapacityChannelInfo>(m_page.get(), "dlgChannelInfo");
    }

    // Enters one group in the open dialog and presses its OK button.
    void EnterGroup(int channels, int resolutionId, int codec, int bitrateEntry) {
        InDialog<QLineEdit>("editChannels")->setText(QString::number(channels));
        QComboBox* resolutions = InDialog<QComboBox>("comboResolution");
        // Finds the entry by id and not by position; an id that is not listed gives -1, which
        // clears the selection.
        resolutions->setCurrentIndex(resolutions->findData(resolutionId));
        InDialog<QComboBox>("comboCodec")->setCurrentIndex(codec);
        // Set last because the rates on offer depend on resolution and codec. The entry is a
        // position from 0, lowest, to 5, best. Standard and frame rate are left as the dialog has
        // them.
        InDialog<QComboBox>("comboBitrate")->setCurrentIndex(bitrateEntry);
        Click(m_dialog, "btnOk");
    }

    template <typename T>
    T* OnPage(const char* name) const {
        return Find<T>(m_page.get(), name);
    }
    template <typename T>
    T* InDialog(const char* name) const {
        return Find<T>(m_dialog, name);
    }
    CMyColorListCtrlEx* List() const { return OnPage<CMyColorListCtrlEx>("listChannels"); }

    // Adds a row without the dialog, by sending the page the message directly. The group lives on
    // this stack frame, so the page must be finished with the pointer when the send returns.
    void AddGroup(int channels, int bitRate) {
        CapacityChannel group;
        group.channels = channels;
        // Quality travels as a number while the other choices are texts, so the page can show it
        // again in another language.
        group.quality = 5;
        group.standard = "PAL";
        group.codec = "H.264";
        group.resolution = "D1";
        group.frameRate = 25;
        group.bitRate = bitRate;
        platform::SendUserMessage(m_page.get(), platform::UM_ADD_CHANNEL, 0,
                                  reinterpret_cast<platform::LPARAM>(&group));
    }

    // The order matters to callers: mid(2) leaves out days and disk space, which depend on the
    // typed inputs, and mid(3) leaves out bandwidth as well.
    QStringList Results() const {
        return {OnPage<QLabel>("lblDaysResult")->text(), OnPage<QLabel>("lblDiskResult")->text(),
                OnPage<QLabel>("lblBandwidthResult")->text(),
                OnPage<QLabel>("lblChannelsResult")->text(),
                OnPage<QLabel>("lblTotalBitrateResult")->text()};
    }

    void TypeInputs(const char* disk, const char* diskHours, const char* days,
                    const char* daysHours) {
        OnPage<QLineEdit>("editDiskSize")->setText(QString::fromLatin1(disk));
        OnPage<QLineEdit>("editDiskHours")->setText(QString::fromLatin1(diskHours));
        OnPage<QLineEdit>("editDays")->setText(QString::fromLatin1(days));
        OnPage<QLineEdit>("editDaysHours")->setText(QString::fromLatin1(daysHours));
    }

    QTemporaryDir m_dir;
    QString m_encodePath;
    // Answers message boxes with OK, so no test waits for a user, and records them for checking.
    // Members are destroyed in reverse order: the page goes first, then the scope that points at
    // the responder, then the responder.
    modal::ScriptedResponder m_responder{modal::Answer{IDOK, {}}};
    modal::ScopedResponder m_scope{&m_responder};
    std::unique_ptr<CDlgCapacityCalculator> m_page;
    // Not owned; valid only as long as the page it was found in.
    CDlgCapacityChannelInfo* m_dialog = nullptr;
};

TEST_F(CalculatorWindow, ShowsTheTotalsOfTheCheckedGroupsOnly) {
    Click(m_page.get(), "btnAdd");
    ASSERT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Add Channels"));
    // D1 at 25 fps: "Better" under H.264 is 2048, "Best" under H.265+ 2560 x 0.375.
    EnterGroup(16, 0, 0, 4);
    // Codec entry 3 is H.265+ and rate entry 5 the best one, which gives 960 in the second row.
    EnterGroup(4, 0, 3, 5);
    EXPECT_TRUE(m_dialog->isVisible());  // several groups in a row
    Click(m_dialog, "btnClose");
    EXPECT_FALSE(m_dialog->isVisible());

    CMyColorListCtrlEx* list = List();
    ASSERT_EQ(list->GetItemCount(), 2);
    const QStringList firstRow = {list->GetItemText(0, 1), list->GetItemText(0, 2),
                                  list->GetItemText(0, 3), list->GetItemText(0, 4),
                                  list->GetItemText(0, 5), list->GetItemText(0, 6),
                                  list->GetItemText(0, 7)};
    EXPECT_EQ(firstRow, (QStringList{"16", "PAL", "H.264", "Better", "D1", "25", "2048"}));
    EXPECT_EQ(list->GetItemText(1, 7), QStringLiteral("960"));
    EXPECT_FALSE(list->GetCheck(0));
    EXPECT_FALSE(list->GetCheck(1));

    TypeInputs("1000", "24", "30", "24");
    // All inputs are filled in, yet the results stay at zero because no row is checked.
    EXPECT_EQ(Results(), (QStringList{"0 Days", "0 GB", "0 Mbps", "0", "0 Kb/s"}));

    list->SetCheck(0, true);
    // Bandwidth multiplies by the channel count, 16 x 2048 / 1024 = 32, while the total bitrate is
    // the plain sum of the rate column, 2048.
    EXPECT_EQ(Results(), (QStringList{"2.759474 Days", "10872 GB", "32 Mbps", "16", "2048 Kb/s"}));

    // 4 x 960 = 3840 Kb/s adds 3 whole Mb; the rates add without their counts.
    list->SetCheck(1, true);
    // 32 + 3 = 35 Mbps, 16 + 4 = 20 channels and 2048 + 960 = 3008 Kb/s.
    EXPECT_EQ(Results().mid(2), (QStringList{"35 Mbps", "20", "3008 Kb/s"}));
}

TEST_F(CalculatorWindow, DeleteRemovesExactlyTheCheckedRows) {
    AddGroup(16, 2048);
    AddGroup(8, 1024);
    List()->columnClicked(0);  // check all
    ASSERT_TRUE(List()->GetCheck(0) && List()->GetCheck(1));
    AddGroup(2, 512);  // added after everything was checked: not checked

    // The two checked rows are neighbours on purpose: after row 0 is removed the other one moves
    // up to 0, so a deletion that simply counted upwards would miss it.
    Click(m_page.get(), "btnDelete");

    CMyColorListCtrlEx* list = List();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), QStringLiteral("2"));
    EXPECT_FALSE(list->GetCheck(0));
    // The totals have to be worked out again after a deletion, or they would still count the
    // removed groups.
    EXPECT_EQ(Results().mid(2), (QStringList{"0 Mbps", "0", "0 Kb/s"}));

    // The header now checks the row that is left, then unchecks it.
    list->columnClicked(0);
    EXPECT_TRUE(list->GetCheck(0));
    EXPECT_EQ(Results().mid(3), (QStringList{"2", "512 Kb/s"}));
    list->columnClicked(0);
    EXPECT_FALSE(list->GetCheck(0));
}

TEST_F(CalculatorWindow, ModifyAndDeleteWithoutACheckedRowOnlyTellTheUser) {
    AddGroup(16, 2048);
    Click(m_page.get(), "btnModify");
    Click(m_page.get(), "btnDelete");
    // One box for each click, identified by message key, so the check does not depend on the
    // loaded language.
    EXPECT_EQ(m_responder.Keys(), (QStringList{"msg.sel_channel_first", "msg.sel_channel_first"}));
    ASSERT_EQ(m_responder.Requests().size(), 2u);
    EXPECT_EQ(m_responder.Requests()[0].iconKind, MB_ICONINFORMATION);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(List()->GetItemCount(), 1);
}

TEST_F(CalculatorWindow, ModifyRewritesEveryCheckedRow) {
    Click(m_page.get(), "btnAdd");
    EnterGroup(16, 0, 0, 4);
    EnterGroup(4, 0, 0, 4);
    EnterGroup(2, 0, 0, 4);
    Click(m_dialog, "btnClose");
    CMyColorListCtrlEx* list = List();
    // Rows 0 and 2 are checked and row 1 is left out between them, to show that a change does not
    // spill onto an unchecked row.
    list->SetCheck(0, true);
    list->SetCheck(2, true);

    Click(m_page.get(), "btnModify");
    ASSERT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Modify Channels"));
    // The dialog opens on the last group entered.
    EXPECT_EQ(InDialog<QLineEdit>("editChannels")->text(), QStringLiteral("2"));
    // NTSC has to be chosen first: the PAL list has 25 frame rates, so entry 29, which is 30 fps,
    // exists only after the switch.
    Click(m_dialog, "radioNtsc");
    InDialog<QComboBox>("comboFrameRate")->setCurrentIndex(29);
    EnterGroup(8, 9, 1, 5);  // 720P, H.265, best at 30 fps NTSC: 4096 x 0.5
    // After a modification OK closes the dialog, whereas when adding it stays open for the next
    // group.
    EXPECT_FALSE(m_dialog->isVisible());

    const QStringList channels = {list->GetItemText(0, 1), list->GetItemText(1, 1),
                                  list->GetItemText(2, 1)};
    EXPECT_EQ(channels, (QStringList{"8", "4", "8"}));
    EXPECT_EQ(list->GetItemText(2, 2), QStringLiteral("NTSC"));
    EXPECT_EQ(list->GetItemText(2, 5), QStringLiteral("720P"));
    EXPECT_EQ(list->GetItemText(2, 6), QStringLiteral("30"));
    EXPECT_EQ(list->GetItemText(2, 7), QStringLiteral("2048"));
    // Rows 0 and 2 count with 8 channels and 2048 Kb/s each, giving 16 and 4096; the unchecked row
    // 1 adds nothing.
    EXPECT_EQ(Results().mid(3), (QStringList{"16", "4096 Kb/s"}));
}

TEST_F(CalculatorWindow, EditsStayWithinTheirBounds) {
    Click(m_page.get(), "btnAdd");
    // Values above a limit drop to that limit. Hours may be 0, but a group needs at least one
    // channel, so 0 becomes 1 there.
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* kept;
    } cases[] = {
        {OnPage<QLineEdit>("editDiskSize"), "1000000000", "999999999"},
        {OnPage<QLineEdit>("editDiskHours"), "25", "24"},
        {OnPage<QLineEdit>("editDays"), "367", "366"},
        {OnPage<QLineEdit>("editDaysHours"), "0", "0"},
        {InDialog<QLineEdit>("editChannels"), "0", "1"},
        {InDialog<QLineEdit>("editChannels"), "2000", "1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // setText does not emit textEdited, so the limits have to hold for text set by code as
        // well as for typed text.
        c.edit->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept));
    }
}

TEST_F(CalculatorWindow, DialogKeepsFrameRateAndQualityInStep) {
    Click(m_page.get(), "btnAdd");
    // The highest listed id is selected first: 1080P.
    EXPECT_EQ(InDialog<QComboBox>("comboResolution")->currentText(), QStringLiteral("1080P"));
    EXPECT_TRUE(InDialog<QRadioButton>("radioPal")->isChecked());
    EXPECT_EQ(InDialog<QComboBox>("comboFrameRate")->count(), 25);

    Click(m_dialog, "radioNtsc");
    EXPECT_EQ(InDialog<QComboBox>("comboFrameRate")->count(), 30);
    // 25 exists under both standards, so the switch to NTSC keeps it. On the way back 30 has no
    // PAL entry and falls to 25.
    EXPECT_EQ(InDialog<QComboBox>("comboFrameRate")->currentText(), QStringLiteral("25"));
    InDialog<QComboBox>("comboFrameRate")->setCurrentIndex(29);
    Click(m_dialog, "radioPal");
    EXPECT_EQ(InDialog<QComboBox>("comboFrameRate")->currentText(), QStringLiteral("25"));

    // Choosing the lowest rate selects the lowest quality, and a new frame
    // rate keeps the lowest entry.
    QComboBox* rates = InDialog<QComboBox>("comboBitrate");
    rates->setCurrentIndex(0);
    EXPECT_EQ(InDialog<QComboBox>("comboQuality")->currentText(), QStringLiteral("Lowest"));
    // Entry 0 is 1 fps. The rates are refilled for it, and the selection has to stay on the lowest
    // one.
    InDialog<QComboBox>("comboFrameRate")->setCurrentIndex(0);
    EXPECT_EQ(rates->currentIndex(), 0);
    EXPECT_EQ(rates->currentText(), QStringLiteral("192"));  // 1080P, 1 fps, lowest

    // The next Add starts from the best quality, and the rate offered is the
    // best one too, so a row never pairs one quality with another's rate.
    Click(m_dialog, "btnClose");
    Click(m_page.get(), "btnAdd");
    // Reopening resets the quality but not the frame rate: the 1527 expected below is still a rate
    // for 1 fps.
    EXPECT_EQ(InDialog<QComboBox>("comboQuality")->currentText(), QStringLiteral("Best"));
    EXPECT_EQ(rates->currentIndex(), 5);
    EXPECT_EQ(rates->currentText(), QStringLiteral("1527"));  // 1080P, 1 fps, best
}

TEST_F(CalculatorWindow, WithoutResolutionsTheRatesOfTheFirstRowAreOffered) {
    // The folder does not exist, so there is no file to read and the resolution list stays empty.
    MakePage(m_dir.filePath(QStringLiteral("missing/Encode.ini")));
    Click(m_page.get(), "btnAdd");
    EXPECT_EQ(InDialog<QComboBox>("comboResolution")->count(), 0);
    QStringList offered;
    for (int i = 0; i < InDialog<QComboBox>("comboBitrate")->count(); ++i)
        offered << InDialog<QComboBox>("comboBitrate")->itemText(i);
    // These are the rates of row 0 under PAL at 25 fps in H.264, the same 2560 at the top as for
    // D1.
    EXPECT_EQ(offered, (QStringList{"512", "768", "1024", "1536", "2048", "2560"}));
    Click(m_dialog, "btnOk");
    // OK still adds a row without a resolution, using the best rate, which is selected by default.
    EXPECT_EQ(List()->GetItemText(0, 7), QStringLiteral("2560"));
}

TEST_F(CalculatorWindow, LanguageChangeRelabelsPageAndDialog) {
    AddGroup(16, 2048);
    List()->SetCheck(0, true);
    LoadLanguage("chs.lang");
    // Loading a language does not by itself relabel the page in this test; the message tells it to
    // read its texts again.
    platform::SendUserMessage(m_page.get(), platform::UM_LANGUAGE_CHANGED);
    QCoreApplication::processEvents();  // the dialog's copy is posted

    EXPECT_EQ(List()->GetColumnText(1), QString::fromUtf8("通道数"));
    // The row was added while English was loaded, so its quality text must be rebuilt from the
    // stored number 5.
    EXPECT_EQ(List()->GetItemText(0, 4), QString::fromUtf8("最好"));
    // The row is checked, but no disk size or hours were typed, so the result is still 0 and only
    // the unit changes.
    EXPECT_EQ(OnPage<QLabel>("lblDaysResult")->text(), QString::fromUtf8("0 天"));
    EXPECT_EQ(m_dialog->windowTitle(), QString::fromUtf8("添加通道"));
    LoadLanguage("eng.lang");
}

TEST_F(CalculatorWindow, Screenshot) {
    Click(m_page.get(), "btnAdd");
    EnterGroup(16, 0, 0, 4);
    EnterGroup(4, 10, 3, 5);
    fwtest::SaveScreen(*m_dialog, QStringLiteral("calculator_channel_group"));
    Click(m_dialog, "btnClose");
    // Only the first group is checked, so the picture shows both states and results that are not
    // zero.
    List()->SetCheck(0, true);
    TypeInputs("4000", "24", "30", "24");
    fwtest::SaveScreen(*m_page, QStringLiteral("calculator"));

    for (const char* lang : {"chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"}) {
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // for the whole call.
        LoadLanguage((std::string(lang) + ".lang").c_str());
        platform::SendUserMessage(m_page.get(), platform::UM_LANGUAGE_CHANGED);
        QCoreApplication::processEvents();  // the dialog's copy is posted
        fwtest::SaveScreen(*m_page, QStringLiteral("calculator_") + QLatin1String(lang));
        // The dialog is opened again for each language and closed after its picture, so the next
        // page picture is taken without it.
        Click(m_page.get(), "btnAdd");
        fwtest::SaveScreen(*m_dialog, QStringLiteral("calculator_channel_group_") + QLatin1String(lang));
        Click(m_dialog, "btnClose");
    }
    LoadLanguage("eng.lang");
}

}  // namespace
