// The model change's dialog: what it accepts, and its pictures.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "CDlgModifyModel.h"
#include "Language.h"
#include "ModalResponder.h"
#include "WindowTest.h"

namespace {

class ModifyModelDialog : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(GetParam())),
            true);
        dlg.m_strMac = "02:1F:57:00:00:0A";
        dlg.m_strModel = "FW-IPC-B2M-28";
        dlg.OnInitDialog();
    }
    CDlgModifyModel dlg;
    modal::ScriptedResponder responder;
    modal::ScopedResponder scoped{&responder};
};

TEST_P(ModifyModelDialog, StartsWithTheCurrentModelAndAcceptsOnlyAUsableText) {
    const QString lang = QLatin1String(GetParam());
    fwtest::SaveScreen(
        dlg, lang == "eng" ? QStringLiteral("CDlgModifyModel") : "CDlgModifyModel_" + lang);
    auto* edit = fwtest::Find<QLineEdit>(&dlg, "editNewModel");
    EXPECT_EQ(edit->text(), "FW-IPC-B2M-28");
    EXPECT_EQ(fwtest::Find<QLineEdit>(&dlg, "editMac")->text(), "02:1F:57:00:00:0A");

    edit->setText("");
    dlg.OnBnClickedModify();
    EXPECT_EQ(responder.Keys(), QStringList({"msg.Err_new_model_empty"}));
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    edit->setText("FW?1");
    dlg.OnBnClickedModify();
    EXPECT_EQ(responder.Keys().last(), "msg.Contain_Illegal_Char");
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    edit->setText("FW-IPC-NEW");
    dlg.OnBnClickedModify();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strNewModel, "FW-IPC-NEW");
}

INSTANTIATE_TEST_SUITE_P(Languages, ModifyModelDialog, ::testing::Values("eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"));

}  // namespace
