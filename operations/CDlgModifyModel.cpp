/*
 * Runs the modal dialog that takes a new model text for one device. The caller fills m_strMac and
 * m_strModel before DoModal, whose OnInitDialog call sets the texts, lays out the rows and copies
 * both values into the edits. Modify stores the typed text in m_strNewModel before checking it, so
 * that member means something only after the dialog has closed with OK.
 */
#include "CDlgModifyModel.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "CDlgTip.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "Skins.h"
#include "TextFormat.h"
#include "Tool.h"

CDlgModifyModel::CDlgModifyModel(QWidget* parent) : SkinDialog(parent) {
    m_lblMac = new QLabel(this);
    m_lblModel = new QLabel(this);
    m_lblNewModel = new QLabel(this);
    m_editMac = new QLineEdit(this);
    m_editMac->setObjectName(QStringLiteral("editMac"));
    m_editMac->setEnabled(false);
    m_editModel = new QLineEdit(this);
    m_editModel->setObjectName(QStringLiteral("editModel"));
    m_editModel->setEnabled(false);
    m_editNewModel = new QLineEdit(this);
    m_editNewModel->setObjectName(QStringLiteral("editNewModel"));
    m_btnModify = new CxSkinButton(this);
    m_btnModify->setObjectName(QStringLiteral("btnModify"));
    m_btnModify->setAutoDefault(false);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgModifyModel::OnBnClickedModify);
    // Every change, the starting text included: a device's current model may
    // be longer than the limit, and Modify then sends it as the edit shows it.
    connect(m_editNewModel, &QLineEdit::textChanged, this, &CDlgModifyModel::OnEnChangeNewModel);
    SetSwallowEnterEscape(true);
}

int CDlgModifyModel::DoModal() {
    OnInitDialog();
    return SkinDialog::DoModal();
}

void CDlgModifyModel::ApplyLanguage() {
    SetTitle(CLanguage::Text(LANGKEY("tx.Modify_model")));
    m_lblMac->setText(CLanguage::Text(LANGKEY("ck.MAC")));
    m_lblModel->setText(CLanguage::Text(LANGKEY("ck.Model")));
    m_lblNewModel->setText(CLanguage::Text(LANGKEY("tx.Des_model")));
    m_btnModify->SetText(CLanguage::Text(LANGKEY("tx.Modify")));
}

void CDlgModifyModel::OnInitDialog() {
    ApplyLanguage();
    m_btnModify->SetSkin(skins::kStandardSkin);
    SetTitleRect(QRect(10, 10, 200, 20));
    // At least 100 pixels, or the widest translated label plus 2, so that all three edits start at
    // the same x. ApplyLanguage must have set the label texts by now.
    int labelWidth = 100;
    for (const QLabel* label : {m_lblMac, m_lblModel, m_lblNewModel})
        labelWidth =
            std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + 2);
    const int fieldX = 20 + labelWidth + 10;
    int y = HeaderHeight() + 20;
    for (auto row : {std::pair<QLabel*, QLineEdit*>{m_lblMac, m_editMac},
                     {m_lblModel, m_editModel},
                     {m_lblNewModel, m_editNewModel}}) {
        row.first->setGeometry(20, y, labelWidth, 28);
        row.second->setGeometry(fieldX, y, 200, 28);
        y += 40;
    }
    // With 100-pixel labels fieldX is 130 and the width 355, which puts the 120-pixel button at x
    // 117. The three rows have moved y down by 120; the button ends at y + 42 and leaves 20 pixels
    // below it.
    const int width = fieldX + 200 + 25;
    m_btnModify->setGeometry((width - 120) / 2, y + 10, 120, 32);
    setFixedSize(width, y + 62);
    m_editMac->setText(m_strMac);
    m_editModel->setText(m_strModel);
    m_editNewModel->setText(m_strModel);
}

void CDlgModifyModel::OnEnChangeNewModel() {
    Tool::LimitEditAnsiBytes(m_editNewModel);
}

void CDlgModifyModel::OnBnClickedModify() {
    m_strNewModel = m_editNewModel->text();
    // The empty test and the character test both work on the ANSI bytes, not on the Unicode text.
    const std::string ansi = platform::ToAnsi(m_strNewModel);
    if (ansi.empty()) {
        CDlgTip::Message(QStringLiteral(LANGKEY("msg.Err_new_model_empty")), MB_ICONWARNING);
        return;
    }
    std::string illegal;
    // True means that the text passed. Otherwise illegal holds what the tip names, and the dialog
    // stays open for another try.
    if (Tool::CheckIllegalChars(ansi, &illegal)) {
        accept();
        return;
    }
    CDlgTip tip(this);
    tip.SetKey(QStringLiteral("msg.Contain_Illegal_Char"));
    tip.SetTip(FormatText(CLanguage::Text(LANGKEY("msg.Contain_Illegal_Char")),
                          {platform::FromAnsi(illegal)}),
               CLanguage::Text(LANGKEY("msg.Msg")), false, true, MB_ICONERROR);
    tip.DoModal();
}
