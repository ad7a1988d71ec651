// Pictures of the batch page with each of its request pages, in English,
// Chinese, German, Russian and Arabic, after a batch has written its results
// into the tree.
#include "CDlgModifyPassword.h"
#include "OperateTestSupport.h"

namespace {

class OperateScreensTest : public fwtest::OperateFixture {};

TEST_F(OperateScreensTest, EachRequestPage) {
    Open([](devicesim::Device& d) {
        if (d.mac == kB) d.faults.refuseCommands.insert("reboot");
    });
    Check({kA, kB});
    Op()->OnBatchReboot();
    const struct {
        int page;
        const char* name;
    } pages[] = {{9, "CDlgUpgrade"},
                 {10, "CDlgConfiguration"},
                 {7, "CDlgModifyPassword"},
                 {8, "CDlgModifyPort"},
                 {11, "CDlgReboot"}};
    // English first, as the window opened; then each language as the
    // settings window applies it (the row of the language table).
    for (const char* language : {"eng", "chs", "Ge", "Ru", "Ar"}) {
        const QString file = QLatin1String(language) + QStringLiteral(".lang");
        int row = 0;
        while (g_LanguageTable[row].fileName != file) ++row;
        if (row != 0) {
            platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, row, 0);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        Op()->m_dlgModifyPassword->SetRuleHint(
            batch::RuleHint(CLanguage::Text("tx.PassWordRule"), batch::PasswordRule{}));
        for (const auto& p : pages) {
            Op()->ShowPage(p.page);
            const QString suffix =
                row == 0 ? QString() : QLatin1Char('_') + QLatin1String(language);
            fwtest::SaveScreen(*window,
                               QStringLiteral("CDlgOperate_") + QLatin1String(p.name) + suffix);
        }
    }
}

}  // namespace
