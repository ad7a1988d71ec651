/*
 * Builds the login form's controls once in the constructor, then fills and sizes them from the
 * public members at each run. The caller sets those members first; DoModal applies them through
 * OnInitDialog before it starts the dialog. Answers come back the same way: accept copies the
 * fields into the members and makes UTF-8 versions of them before it closes with IDOK, while a
 * cancel leaves the members as they were.
 */
#include "CDlgLoginLocal.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "CxSkinButton.h"
#include "DialogResults.h"
#include "Language.h"
#include "Skins.h"
#include "Tool.h"

namespace {
constexpr int kLabelX = 20;
constexpr int kLabelWidth = 100;  // at least; longer labels widen it
constexpr int kLabelGap = 10;
constexpr int kFieldWidth = 190;
constexpr int kHeightWithIp = 270;
constexpr int kIpRowHeight = 40;
}  // namespace

CDlgLoginLocal::CDlgLoginLocal(QWidget* parent) : SkinDialog(parent) {
    m_strTitle = CLanguage::GetText(QStringLiteral("msg.Login"));
    // The pointers are taken by reference, so the new widgets land in the members. Creation order
    // is also Qt's default tab order, so rows are made from top to bottom.
    auto makeRow = [this](QLabel*& label, QLineEdit*& edit) {
        label = new QLabel(this);
        edit = new QLineEdit(this);
    };
    makeRow(m_lblIp, m_editIp);
    makeRow(m_lblUser, m_editUser);
    makeRow(m_lblPassword, m_editPassword);
    makeRow(m_lblVerifyCode, m_editVerifyCode);
    m_editIp->setObjectName(QStringLiteral("editIp"));
    m_editUser->setObjectName(QStringLiteral("editUser"));
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editVerifyCode->setObjectName(QStringLiteral("editVerifyCode"));
    m_editIp->setReadOnly(true);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_btnOk = new CxSkinButton(this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnCancel = new CxSkinButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &CDlgLoginLocal::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &CDlgLoginLocal::reject);
}

int CDlgLoginLocal::DoModal() {
    OnInitDialog();
    return SkinDialog::DoModal();
}

void CDlgLoginLocal::OnInitDialog() {
    for (CxSkinButton* b : {m_btnOk, m_btnCancel})
        b->SetSkin(skins::kStandardSkin);
    m_lblIp->setText(CLanguage::GetText(QStringLiteral("tx.Ip")));
    m_lblUser->setText(CLanguage::GetText(QStringLiteral("tx.Username")));
    m_lblPassword->setText(CLanguage::GetText(QStringLiteral("tx.Password")));
    m_lblVerifyCode->setText(CLanguage::GetText(QStringLiteral("tx.verifyCode")));
    m_btnOk->SetText(CLanguage::GetText(QStringLiteral("tx.OK")));
    m_btnCancel->SetText(CLanguage::GetText(QStringLiteral("tx.Cancel")));

    SetTitleRect(QRect(10, 10, 200, 20));
    // The label column is as wide as its longest text in this language, with
    // a clear gap before the fields; the dialog grows with it.
    int labelWidth = kLabelWidth;
    // A longest text of 138 pixels gives a label column of 140, fields at x 170 and a dialog 385
    // wide; short labels keep the minimum of 100, fields at 130 and a width of 345.
    for (const QLabel* label : {m_lblIp, m_lblUser, m_lblPassword, m_lblVerifyCode})
        labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + 2);
    const int fieldX = kLabelX + labelWidth + kLabelGap;
    const int width = fieldX + kFieldWidth + kLabelX + 5;
    // Without the address row the later rows move up by themselves, because y was not advanced;
    // the buttons and the height must lose the same 40 pixels, giving 180 and 230.
    const int shift = m_bShowIp ? 0 : kIpRowHeight;
    int y = HeaderHeight() + 20;
    auto placeRow = [&](QLabel* label, QLineEdit* edit) {
        label->setGeometry(kLabelX, y, labelWidth, 28);
        edit->setGeometry(fieldX, y, kFieldWidth, 28);
        y += kIpRowHeight;
    };
    if (m_bShowIp) placeRow(m_lblIp, m_editIp);
    m_lblIp->setVisible(m_bShowIp);
    m_editIp->setVisible(m_bShowIp);
    placeRow(m_lblUser, m_editUser);
    placeRow(m_lblPassword, m_editPassword);
    placeRow(m_lblVerifyCode, m_editVerifyCode);
    const int buttonsTop = kHeightWithIp - 50 - shift;
    m_btnOk->setGeometry(width / 2 - 98, buttonsTop, 88, 32);
    m_btnCancel->setGeometry(width / 2 + 10, buttonsTop, 88, 32);
    setFixedSize(width, kHeightWithIp - shift);

    SetTitle(m_strTitle);
    m_editUser->setText(m_strUser);
    if (m_bShowIp) m_editIp->setText(m_strIp);
    m_editPassword->setFocus();
}

// All members are written before done, since the caller reads them as soon as DoModal returns. The
// address is converted from m_strIp, not from its read-only field, so it is returned even when the
// row is hidden.
void CDlgLoginLocal::accept() {
    m_strUser = m_editUser->text();
    m_strPassword = m_editPassword->text();
    m_strVerifyCode = m_editVerifyCode->text();
    Tool::WideToUtf8(m_strIp, m_utf8Ip);
    Tool::WideToUtf8(m_strUser, m_utf8User);
    Tool::WideToUtf8(m_strPassword, m_utf8Password);
    Tool::WideToUtf8(m_strVerifyCode, m_utf8VerifyCode);
    done(IDOK);
}
