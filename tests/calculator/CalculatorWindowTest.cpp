// The calculator page and its channel group dialog, driven as a user would:
// groups entered in the dialog, rows checked, inputs typed, results read off
// the page.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CDlgCapacityCalculator.h"
#include "CDlgCapacityChannelInfo.h"
#include "CMyColorListCtrlEx.h"
#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "ModalResponder.h"
#include "UserMessages.h"

namespace {

void LoadLanguage(const char* file) {
    CLanguage::GetInstance()->LoadLanguageFile(
        QStringLiteral(FW_SOURCE_DIR "/config/Lang/") + QString::fromLatin1(file), true);
}

class CalculatorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLanguage("eng.lang");
        ASSERT_TRUE(m_dir.isValid());
        m_encodePath = m_dir.filePath(QStringLiteral("Encode.ini"));
        QFile file(m_encodePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[ENCODE]\nResolution=0,D1|9,720P|10,1080P|\n");
        file.close();
        MakePage(m_encodePath);
    }

    void MakePage(const QString& encodePath) {
        m_page.reset();
        m_page = std::make_unique<CDlgCapacityCalculator>(encodePath);
        m_page->resize(1151, 640);
        m_page->show();
        m_dialog = m_page->ChannelDialog();
    }

    // Enters one group in the open dialog and presses its OK button.
    void EnterGroup(int channels, int resolutionId, int codec, int bitrateEntry) {
        m_dialog->ChannelEdit()->setText(QString::number(channels));
        QComboBox* resolutions = m_dialog->ResolutionList();
        resolutions->setCurrentIndex(resolutions->findData(resolutionId));
        m_dialog->CodecList()->setCurrentIndex(codec);
        m_dialog->BitrateList()->setCurrentIndex(bitrateEntry);
        m_dialog->OkButton()->click();
    }

    void AddGroup(int channels, int bitRate) {
        CapacityChannel group;
        group.channels = channels;
        group.quality = 5;
        group.standard = "PAL";
        group.codec = "H.264";
        group.resolution = "D1";
        group.frameRate = 25;
        group.bitRate = bitRate;
        platform::SendUserMessage(m_page.get(), platform::UM_ADD_CHANNEL, 0,
                                  reinterpret_cast<platform::LPARAM>(&group));
    }

    QStringList Results() const {
        return {m_page->DaysResult()->text(), m_page->DiskResult()->text(),
                m_page->BandwidthResult()->text(), m_page->ChannelsResult()->text(),
                m_page->TotalBitrateResult()->text()};
    }

    void TypeInputs(const char* disk, const char* diskHours, const char* days,
                    const char* daysHours) {
        m_page->DiskSizeEdit()->setText(QString::fromLatin1(disk));
        m_page->DiskHoursEdit()->setText(QString::fromLatin1(diskHours));
        m_page->DaysEdit()->setText(QString::fromLatin1(days));
        m_page->DaysHoursEdit()->setText(QString::fromLatin1(daysHours));
    }

    QTemporaryDir m_dir;
    QString m_encodePath;
    modal::ScriptedResponder m_responder{modal::Answer{IDOK, {}}};
    modal::ScopedResponder m_scope{&m_responder};
    std::unique_ptr<CDlgCapacityCalculator> m_page;
    CDlgCapacityChannelInfo* m_dialog = nullptr;
};

TEST_F(CalculatorWindow, ShowsTheTotalsOfTheCheckedGroupsOnly) {
    m_page->AddButton()->click();
    ASSERT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Add Channels"));
    // D1 at 25 fps: "Better" under H.264 is 2048, "Best" under H.265+ 2560 x 0.375.
    EnterGroup(16, 0, 0, 4);
    EnterGroup(4, 0, 3, 5);
    EXPECT_TRUE(m_dialog->isVisible());  // several groups in a row
    m_dialog->CloseButton()->click();
    EXPECT_FALSE(m_dialog->isVisible());

    CMyColorListCtrlEx* list = m_page->List();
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
    EXPECT_EQ(Results(), (QStringList{"0 Days", "0 GB", "0 Mbps", "0", "0 Kb/s"}));

    list->SetCheck(0, true);
    EXPECT_EQ(Results(), (QStringList{"2.759474 Days", "10872 GB", "32 Mbps", "16", "2048 Kb/s"}));

    // 4 x 960 = 3840 Kb/s adds 3 whole Mb; the rates add without their counts.
    list->SetCheck(1, true);
    EXPECT_EQ(Results().mid(2), (QStringList{"35 Mbps", "20", "3008 Kb/s"}));
}

TEST_F(CalculatorWindow, DeleteRemovesExactlyTheCheckedRows) {
    AddGroup(16, 2048);
    AddGroup(8, 1024);
    m_page->List()->columnClicked(0);  // check all
    ASSERT_TRUE(m_page->List()->GetCheck(0) && m_page->List()->GetCheck(1));
    AddGroup(2, 512);  // added after everything was checked: not checked

    m_page->DeleteButton()->click();

    CMyColorListCtrlEx* list = m_page->List();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), QStringLiteral("2"));
    EXPECT_FALSE(list->GetCheck(0));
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
    m_page->ModifyButton()->click();
    m_page->DeleteButton()->click();
    EXPECT_EQ(m_responder.Keys(), (QStringList{"msg.sel_channel_first", "msg.sel_channel_first"}));
    ASSERT_EQ(m_responder.Requests().size(), 2u);
    EXPECT_EQ(m_responder.Requests()[0].iconKind, MB_ICONINFORMATION);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_page->List()->GetItemCount(), 1);
}

TEST_F(CalculatorWindow, ModifyRewritesEveryCheckedRow) {
    m_page->AddButton()->click();
    EnterGroup(16, 0, 0, 4);
    EnterGroup(4, 0, 0, 4);
    EnterGroup(2, 0, 0, 4);
    m_dialog->CloseButton()->click();
    CMyColorListCtrlEx* list = m_page->List();
    list->SetCheck(0, true);
    list->SetCheck(2, true);

    m_page->ModifyButton()->click();
    ASSERT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Modify Channels"));
    EXPECT_EQ(m_dialog->ChannelEdit()->text(), QStringLiteral("2"));  // the last group entered
    m_dialog->NtscRadio()->click();
    m_dialog->FrameRateList()->setCurrentIndex(29);
    EnterGroup(8, 9, 1, 5);  // 720P, H.265, best at 30 fps NTSC: 4096 x 0.5
    EXPECT_FALSE(m_dialog->isVisible());

    const QStringList channels = {list->GetItemText(0, 1), list->GetItemText(1, 1),
                                  list->GetItemText(2, 1)};
    EXPECT_EQ(channels, (QStringList{"8", "4", "8"}));
    EXPECT_EQ(list->GetItemText(2, 2), QStringLiteral("NTSC"));
    EXPECT_EQ(list->GetItemText(2, 5), QStringLiteral("720P"));
    EXPECT_EQ(list->GetItemText(2, 6), QStringLiteral("30"));
    EXPECT_EQ(list->GetItemText(2, 7), QStringLiteral("2048"));
    EXPECT_EQ(Results().mid(3), (QStringList{"16", "4096 Kb/s"}));
}

TEST_F(CalculatorWindow, EditsStayWithinTheirBounds) {
    m_page->AddButton()->click();
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* kept;
    } cases[] = {
        {m_page->DiskSizeEdit(), "1000000000", "999999999"},
        {m_page->DiskHoursEdit(), "25", "24"},
        {m_page->DaysEdit(), "367", "366"},
        {m_page->DaysHoursEdit(), "0", "0"},
        {m_dialog->ChannelEdit(), "0", "1"},
        {m_dialog->ChannelEdit(), "2000", "1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.edit->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept));
    }
}

TEST_F(CalculatorWindow, DialogKeepsFrameRateAndQualityInStep) {
    m_page->AddButton()->click();
    // The highest listed id is selected first: 1080P.
    EXPECT_EQ(m_dialog->ResolutionList()->currentText(), QStringLiteral("1080P"));
    EXPECT_TRUE(m_dialog->PalRadio()->isChecked());
    EXPECT_EQ(m_dialog->FrameRateList()->count(), 25);

    m_dialog->NtscRadio()->click();
    EXPECT_EQ(m_dialog->FrameRateList()->count(), 30);
    EXPECT_EQ(m_dialog->FrameRateList()->currentText(), QStringLiteral("25"));
    m_dialog->FrameRateList()->setCurrentIndex(29);
    m_dialog->PalRadio()->click();
    EXPECT_EQ(m_dialog->FrameRateList()->currentText(), QStringLiteral("25"));

    // Choosing the lowest rate selects the lowest quality, and a new frame
    // rate keeps the lowest entry.
    QComboBox* rates = m_dialog->BitrateList();
    rates->setCurrentIndex(0);
    EXPECT_EQ(m_dialog->QualityList()->currentText(), QStringLiteral("Lowest"));
    m_dialog->FrameRateList()->setCurrentIndex(0);
    EXPECT_EQ(rates->currentIndex(), 0);
    EXPECT_EQ(rates->currentText(), QStringLiteral("192"));  // 1080P, 1 fps, lowest

    // The next Add starts from the best quality, and the rate offered is the
    // best one too, so a row never pairs one quality with another's rate.
    m_dialog->CloseButton()->click();
    m_page->AddButton()->click();
    EXPECT_EQ(m_dialog->QualityList()->currentText(), QStringLiteral("Best"));
    EXPECT_EQ(rates->currentIndex(), 5);
    EXPECT_EQ(rates->currentText(), QStringLiteral("1527"));  // 1080P, 1 fps, best
}

TEST_F(CalculatorWindow, WithoutResolutionsTheRatesOfTheFirstRowAreOffered) {
    MakePage(m_dir.filePath(QStringLiteral("missing/Encode.ini")));
    m_page->AddButton()->click();
    EXPECT_EQ(m_dialog->ResolutionList()->count(), 0);
    QStringList offered;
    for (int i = 0; i < m_dialog->BitrateList()->count(); ++i)
        offered << m_dialog->BitrateList()->itemText(i);
    EXPECT_EQ(offered, (QStringList{"512", "768", "1024", "1536", "2048", "2560"}));
    m_dialog->OkButton()->click();
    EXPECT_EQ(m_page->List()->GetItemText(0, 7), QStringLiteral("2560"));
}

TEST_F(CalculatorWindow, LanguageChangeRelabelsPageAndDialog) {
    AddGroup(16, 2048);
    m_page->List()->SetCheck(0, true);
    LoadLanguage("chs.lang");
    platform::SendUserMessage(m_page.get(), platform::UM_LANGUAGE_CHANGED);
    QCoreApplication::processEvents();  // the dialog's copy is posted

    EXPECT_EQ(m_page->List()->GetColumnText(1), QString::fromUtf8("通道数"));
    EXPECT_EQ(m_page->List()->GetItemText(0, 4), QString::fromUtf8("最好"));
    EXPECT_EQ(m_page->DaysResult()->text(), QString::fromUtf8("0 天"));
    EXPECT_EQ(m_dialog->windowTitle(), QString::fromUtf8("添加通道"));
    LoadLanguage("eng.lang");
}

TEST_F(CalculatorWindow, Screenshot) {
    m_page->AddButton()->click();
    EnterGroup(16, 0, 0, 4);
    EnterGroup(4, 10, 3, 5);
    const QString screens = QStringLiteral(FW_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(screens));
    const QString dialogShot = screens + QStringLiteral("/calculator_channel_group.png");
    ASSERT_TRUE(m_dialog->grab().save(dialogShot));
    m_dialog->CloseButton()->click();
    m_page->List()->SetCheck(0, true);
    TypeInputs("4000", "24", "30", "24");
    const QString pageShot = screens + QStringLiteral("/calculator.png");
    ASSERT_TRUE(m_page->grab().save(pageShot));
    EXPECT_TRUE(QFileInfo::exists(pageShot));
    EXPECT_TRUE(QFileInfo::exists(dialogShot));
}

}  // namespace
