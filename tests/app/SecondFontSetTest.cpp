// The main window in the tests' second font set.
#include <QCoreApplication>
#include <QFontDatabase>
#include <QRegularExpression>

#include "Language.h"
#include "ProgramFixture.h"
#include "UserMessages.h"

namespace {

class SecondFontSetTest : public fwtest::ProgramFixture {
protected:
    void SetUp() override {
        StartFleet();
        OpenMainWindow();
    }
};

// The main window with its device list and batch panel in a second font set
// (tests/fonts/fonts-second.conf.in: Noto Sans Mono and the URW faces added):
// every text still fits, and none is drawn in a font the window did not ask
// for. Only the CTest entry main_window.second_font_set runs it, with
// FONTCONFIG_FILE on that set: it is an executable of its own, which the
// discovery of the other tests never lists.
TEST_F(SecondFontSetTest, TextsFitInASecondFontSet) {
    // Qt tells a family of two foundries apart as "Nimbus Sans [URW ]".
    const QStringList families = QFontDatabase::families();
    ASSERT_TRUE(!families.filter(QRegularExpression(QStringLiteral("^Nimbus Sans( \\[.*\\])?$")))
                     .isEmpty() &&
                families.contains(QStringLiteral("Noto Sans Mono")))
        << "FONTCONFIG_FILE does not name the second font set";
    for (const char* file : {"eng", "Ar", "fa", "chs"}) {
        int row = 0;
        while (g_LanguageTable[row].fileName != QLatin1String(file) + QStringLiteral(".lang"))
            ++row;
        platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, row, 0);
        QCoreApplication::processEvents();
        fwtest::SaveScreen(*window,
                           QStringLiteral("SecondFonts_MainWindow_") + QLatin1String(file));
    }
}

}  // namespace
