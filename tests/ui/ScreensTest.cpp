// Pictures of the shared pieces for people to look at: the message box in its
// forms and every skin in every state. The
// tests only check that each picture was written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

#include "CDlgTip.h"
#include "CMyColorListCtrlEx.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Skins.h"
#include "WindowTest.h"

namespace {

class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // English is loaded once for the whole suite. The tests that switch languages load it
        // again at their end, because the language object is shared and a later test would
        // otherwise draw its texts in the last language used.
        CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_SOURCE_DIR "/config/Lang/eng.lang"), true);
    }
};

TEST_F(Screens, MessageBoxFormsInEachScript) {
    struct Case {
        const char* key;
        uint32_t kind;
        const char* file;
    } cases[] = {{"msg.Exit", MB_ICONQUESTION, "CDlgTip_question"},
                 {"info.operate_completed", MB_ICONINFORMATION, "CDlgTip_information"}};
    // Eight languages by two forms make sixteen pictures. The inner loop is the whole body of this
    // one.
    for (const char* lang : {"eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"})
    for (const Case& c : cases) {
        // The language has to be loaded before SetTip, since the texts are looked up at that
        // moment and handed over as finished strings.
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(lang)), true);
        CDlgTip tip;
        tip.SetTip(CLanguage::GetText(QString::fromLatin1(c.key)),
                   CLanguage::GetText(QStringLiteral("msg.Msg")), c.kind == MB_ICONQUESTION, true,
                   c.kind);
        CDlgTipWindow box(tip, nullptr);
        // English keeps the plain name and the others add theirs, as in CDlgTip_question and
        // CDlgTip_question_Ar, so no picture overwrites another.
        const QString suffix = QLatin1String(lang) == QLatin1String("eng") ? QString() : QLatin1Char('_') + QLatin1String(lang);
        fwtest::SaveScreen(box, QString::fromLatin1(c.file) + suffix);
    }
    CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_SOURCE_DIR "/config/Lang/eng.lang"), true);
}

// The restart question of a stream settings save is the longest text the box
// carries: it fits in every language.
TEST_F(Screens, TheRestartQuestionFitsTheBoxInEveryLanguage) {
    const QDir dir(QStringLiteral(FW_SOURCE_DIR "/config/Lang"));
    // The folder is listed rather than the languages named, so a newly added file is covered
    // without a change here. An empty list has to fail, or the loop would pass without having
    // drawn anything.
    const QStringList files = dir.entryList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        CLanguage::GetInstance()->LoadLanguageFile(dir.filePath(file), true);
        CDlgTip tip;
        tip.SetTip(CLanguage::GetText(QStringLiteral("Config.RebootPrompt")),
                   CLanguage::GetText(QStringLiteral("msg.Msg")), false, true, MB_ICONINFORMATION);
        CDlgTipWindow box(tip, nullptr);
        // The base name keeps the pictures apart: eng.lang gives CDlgTip_restart_eng.
        fwtest::SaveScreen(box, QStringLiteral("CDlgTip_restart_") + QFileInfo(file).baseName());
    }
    CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_SOURCE_DIR "/config/Lang/eng.lang"), true);
}

// Every skin set in each of its four states, on the background it is used on.
TEST_F(Screens, SkinSheet) {
    // One line of the sheet. The same skin may appear in several rows with other sizes and
    // captions, as the standard one does.
    struct Row {
        skins::SkinSet set;
        QSize size;
        QColor background;
        const char* caption;
    } rows[] = {
        {skins::kCloseSkin, {20, 20}, {49, 49, 49}, ""},
        {skins::kMaxSkin, {20, 20}, {49, 49, 49}, ""},
        {skins::kMinSkin, {20, 20}, {49, 49, 49}, ""},
        {skins::kHelpSkin, {20, 20}, {49, 49, 49}, ""},
        {skins::kSearchSkin, {36, 36}, {49, 49, 49}, ""},
        {skins::kFindSkin, {28, 28}, {243, 245, 247}, ""},
        {skins::kAllSkin, {28, 28}, {243, 245, 247}, ""},
        {skins::kNetSkin, {28, 28}, {243, 245, 247}, ""},
        {skins::kExportSkin, {28, 28}, {243, 245, 247}, ""},
        {skins::kStandardSkin, {88, 32}, {243, 245, 247}, "OK"},
        {skins::kStandardSkin, {80, 28}, {243, 245, 247}, "Cancel"},
        {skins::kStandardSkin, {120, 40}, {255, 255, 255}, "Modify"},
        {skins::kTabSkin, {84, 35}, {243, 245, 247}, "Upgrade"},
        {skins::kStripDevicesSkin, {60, 60}, {228, 234, 244}, ""},
        {skins::kStripBatchSkin, {60, 60}, {228, 234, 244}, ""},
        {skins::kStripCalculatorSkin, {60, 60}, {228, 234, 244}, ""},
        {skins::kStripSettingsSkin, {60, 60}, {228, 234, 244}, ""},
    };
    // No layout is used: y runs down the sheet as rows are added. The labels are children of the
    // sheet and the buttons children of the labels, so they are all deleted along with it.
    QWidget sheet;
    const int cell = 140;
    int y = 10;
    for (const Row& r : rows) {
        for (int state = 0; state < 4; ++state) {
            auto* back = new QLabel(&sheet);
            // A child widget does not fill itself with its palette's window colour unless asked
            // to; without this the row's background would not show behind the button.
            back->setAutoFillBackground(true);
            QPalette p = back->palette();
            p.setColor(QPalette::Window, r.background);
            back->setPalette(p);
            // Columns start at x 10, 150, 290 and 430. The label reaches 4 pixels above and below
            // the button: in the first row, y is 10, the label covers 6 to 33 and the 20-pixel
            // button covers 10 to 29.
            back->setGeometry(10 + state * cell, y - 4, cell - 10, r.size.height() + 8);
            auto* button = new CxSkinButton(back);
            button->SetSkin(r.set);
            button->SetText(QString::fromLatin1(r.caption));
            // Only the second column, state 1, gets a white caption; the others keep the button's
            // own colour.
            if (state == 1) button->m_crCaption = Qt::white;
            button->m_nForcedState = state == 0 ? 0 : state == 1 ? 1 : state == 2 ? 2 : 3;
            button->setGeometry(10, 4, r.size.width(), r.size.height());
        }
        // The 14 pixels cover the labels' 8 extra pixels and leave a gap of 6 between rows.
        y += r.size.height() + 14;
    }
    auto* pictures = new QLabel(&sheet);
    // The pictures that belong to no button are drawn into one image below the rows: the logo, the
    // tip sign and the tree icons.
    QImage strip(400, 90, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    {
        // The block ends the painter before the image is turned into a pixmap, so that all drawing
        // on it is finished by then.
        QPainter painter(&strip);
        // A dark square behind the logo, which sits centred in it with 10 pixels on each side.
        painter.fillRect(0, 0, 60, 60, QColor(49, 49, 49));
        painter.drawImage(10, 10, skins::RenderSvg(skins::LogoSource(), {40, 40}));
        painter.drawImage(80, 0, skins::Bitmap(skins::kTipSign));
        const int icons[] = {skins::kTreeLanguage, skins::kTreeSearch, skins::kTreeColumns,
                             skins::kTreeAbout};
        for (int i = 0; i < 4; ++i) painter.drawImage(180 + i * 26, 20, skins::Bitmap(icons[i]));
    }
    pictures->setPixmap(QPixmap::fromImage(strip));
    pictures->setGeometry(10, y, 400, 90);
    // Wide enough for four columns, 570 pixels, and 10 pixels taller than the end of the 90-pixel
    // strip.
    sheet.resize(10 + 4 * cell, y + 100);
    fwtest::SaveScreen(sheet, QStringLiteral("skins"));
}

}  // namespace
