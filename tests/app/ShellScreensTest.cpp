// Pictures of the shell's pieces for people to look at: the page strip beside
// a list. The tests only check that each picture was written.
#include <gtest/gtest.h>

#include <QLabel>

#include "CDlgMainMenu.h"
#include "CMyColorListCtrlEx.h"
#include "Language.h"
#include "WindowTest.h"

namespace {

// The language is loaded once for the whole suite, before a test body runs, because the column
// heads are looked up while the list is being built.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CLanguage::GetInstance()->LoadLanguageFile(QStringLiteral(FW_SOURCE_DIR "/config/Lang/eng.lang"), true);
    }
};

TEST_F(Screens, PageStripBesideAList) {
    QWidget window;
    window.resize(700, 460);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    window.setAutoFillBackground(true);
    auto* header = new QLabel(&window);
    // A child widget paints no background of its own unless this is on, so without it the dark
    // palette would not show.
    header->setAutoFillBackground(true);
    QPalette dark = header->palette();
    dark.setColor(QPalette::Window, QColor(49, 49, 49));
    header->setPalette(dark);
    header->setGeometry(0, 0, 700, 60);
    // The strip, the list and the header are children of the window on the stack, which deletes
    // them when the test ends.
    auto* strip = new CDlgMainMenu(&window);
    strip->SwitchToPage(CDlgMainMenu::kPageOperate);
    auto* list = new CMyColorListCtrlEx(&window);
    list->setGeometry(70, 70, 620, 380);
    const char* heads[] = {"ck.NO", "ck.IP", "ck.MAC", "ck.Type", "ck.Version"};
    const int widths[] = {60, 130, 140, 80, 120};
    for (int i = 0; i < 5; ++i)
        list->InsertColumn(i, CLanguage::GetText(QString::fromLatin1(heads[i])), Qt::AlignCenter,
                           widths[i]);
    for (int row = 0; row < 12; ++row) {
        list->InsertItem(row, QString::number(row + 1));
        list->SetItemText(row, 1, QStringLiteral("127.0.0.%1").arg(20 + row));
        // The last byte is the row as two hex digits padded with 0: row 11 gives 0b.
        list->SetItemText(row, 2, QStringLiteral("00:1f:54:00:00:%1").arg(row, 2, 16, QChar('0')));
        // Rows 0, 3, 6 and 9 read NVR, the others IPC.
        list->SetItemText(row, 3, row % 3 ? QStringLiteral("IPC") : QStringLiteral("NVR"));
        list->SetItemText(row, 4, QStringLiteral("V5.2.%1").arg(row));
        // Checks rows 1, 5 and 9, so the row selected below, 2, is not a checked one.
        list->SetCheck(row, row % 4 == 1);
    }
    list->SelectItem(2);
    fwtest::SaveScreen(window, QStringLiteral("CDlgMainMenu_list"));
}

}  // namespace
