// Pictures of the batch page with each of its request pages, in English and
// Chinese, after a batch has written its results into the tree.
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
    for (const char* language : {"eng", "chs"}) {
        if (QLatin1String(language) == QLatin1String("chs")) {
            platform::SendUserMessage(window.get(), platform::UM_LANGUAGE_CHANGED, 1, 0);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        Op()->m_dlgModifyPassword->SetRuleHint(
            batch::RuleHint(CLanguage::Text("tx.PassWordRule"), batch::PasswordRule{}));
        for (const auto& p : pages) {
            Op()->ShowPage(p.page);
            const QString suffix = QLatin1String(language) == QLatin1String("eng")
                                       ? QString()
                                       : QStringLiteral("_chs");
            fwtest::SaveScreen(*window,
                               QStringLiteral("CDlgOperate_") + QLatin1String(p.name) + suffix);
        }
    }
}

}  // namespace
