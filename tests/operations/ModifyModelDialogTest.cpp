// The model change's dialog: what it accepts, and its pictures.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "CDlgModifyModel.h"
#include "Language.h"
#include "ModalResponder.h"
#include "WindowTest.h"

namespace {

// Runs once per language file, the parameter being the file's name without its extension. The
// dialog is never executed modally: the test calls its handlers directly and reads result().
class ModifyModelDialog : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        CLanguage::GetInstance()->LoadLanguageFile(
            QStringLiteral(FW_SOURCE_DIR "/config/Lang/%1.lang").arg(QLatin1String(GetParam())),
            true);
        // Both are set before OnInitDialog, which fills the edits from them.
        dlg.m_strMac = "02:1F:57:00:00:0A";
        dlg.m_strModel = "FW-IPC-B2M-28";
        dlg.OnInitDialog();
    }
    CDlgModifyModel dlg;
    modal::ScriptedResponder responder;
    // Declared after responder, so it is destroyed first and does not outlast the object it points
    // to.
    modal::ScopedResponder scoped{&responder};
};

TEST_P(ModifyModelDialog, StartsWithTheCurrentModelAndAcceptsOnlyAUsableText) {
    const QString lang = QLatin1String(GetParam());
    // Taken before any edit, so the picture shows the starting state. English gets the plain name,
    // the others a suffix.
    fwtest::SaveScreen(
        dlg, lang == "eng" ? QStringLiteral("CDlgModifyModel") : "CDlgModifyModel_" + lang);
    auto* edit = fwtest::Find<QLineEdit>(&dlg, "editNewModel");
    EXPECT_EQ(edit->text(), "FW-IPC-B2M-28");
    EXPECT_EQ(fwtest::Find<QLineEdit>(&dlg, "editMac")->text(), "02:1F:57:00:00:0A");

    edit->setText("");
    dlg.OnBnClickedModify();
    // The whole list is compared, so exactly one message may have appeared. The list is not
    // cleared afterwards, which is why the next check looks at the last key.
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

// A device's model may be longer than the edit takes: the starting text is
// cut like a typed one, to whole characters.
TEST(ModifyModelDialogLimit, TheStartingAndTypedTextsKeepWithinNineteenBytes) {
    const QString chinese =
        QString::fromUtf8("FW-摄像机") + QString::fromUtf8("摄像机").repeated(32);
    // Each of these characters takes two QChars and four UTF-8 bytes. Four make 16 bytes and a
    // fifth would make 20, hence left(8) below.
    const QString emoji = QString::fromUtf8("😀").repeated(25);
    const struct {
        QString model;
        QString starts;
    } cases[] = {
        {"FW-IPC-" + QString(93, 'X'), "FW-IPC-" + QString(12, 'X')},
        {chinese, QString::fromUtf8("FW-摄像机摄像")},  // 18 bytes: a sixth would need 21
        {emoji, emoji.left(8)},                         // four 4-byte characters
        {QString(19, 'a'), QString(19, 'a')},
        {"FW-IPC-B2M-28", "FW-IPC-B2M-28"},
    };
    for (const auto& c : cases) {
        CDlgModifyModel dlg;
        dlg.m_strModel = c.model;
        dlg.OnInitDialog();
        auto* edit = fwtest::Find<QLineEdit>(&dlg, "editNewModel");
        EXPECT_EQ(edit->text(), c.starts) << c.model.toStdString();
        // The read-only counterpart shows the model uncut; the limit applies to the new model's
        // edit alone.
        EXPECT_EQ(fwtest::Find<QLineEdit>(&dlg, "editModel")->text(), c.model);
        // Typing on at the end changes nothing once the edit is full.
        QTest::keyClicks(edit, "Z");
        // At most 19, not exactly: the 18-byte Chinese text and the 13-byte model still have room
        // for the Z.
        EXPECT_LE(edit->text().toUtf8().size(), 19) << c.model.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ModifyModelDialog, ::testing::Values("eng", "chs", "Ge", "Ru", "Ar", "Hbr", "fa", "Thai"));

}  // namespace
