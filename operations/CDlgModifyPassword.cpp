/*
 * Collects an old, a new and a repeated password and hands them to the batch page as one request.
 * Each edit is checked whenever its text changes; Modify checks the three together, asks for
 * confirmation and then sends the request with a pointer to this page. ChangePasswords uses that
 * pointer to write a rule the new password fails into the hint line. Hiding the page empties the
 * three edits.
 */
#include "CDlgModifyPassword.h"

#include <QLabel>
#include <QLineEdit>

#include "BatchRequests.h"
#include "BatchRules.h"
#include "CDlgTip.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "TextFormat.h"

namespace {
constexpr int kMaxPasswordBytes = 64;
}

CDlgModifyPassword::CDlgModifyPassword(CDlgOperate* operate) : CBatchRequestPage(operate) {
    setObjectName(QStringLiteral("CDlgModifyPassword"));
    PlaceOnOperatePage();
    auto makeRow = [this](int row, const char* label, const char* edit, QLabel** l, QLineEdit** e) {
        *l = new QLabel(this);
        (*l)->setObjectName(QString::fromUtf8(label));
        (*l)->setGeometry(10, 10 + 38 * row, 100, 28);
        *e = new QLineEdit(this);
        (*e)->setObjectName(QString::fromUtf8(edit));
        (*e)->setEchoMode(QLineEdit::Password);
        (*e)->setGeometry(120, 10 + 38 * row, 180, 28);
        // Copied out of e, because the lambda outlives makeRow's parameters and must hold the
        // widget itself.
        QLineEdit* target = *e;
        connect(target, &QLineEdit::textChanged, this,
                [this, target] { OnEnChangePassword(target); });
    };
    makeRow(0, "lblOldPassword", "editOldPassword", &m_lblOld, &m_editOld);
    makeRow(1, "lblNewPassword", "editNewPassword", &m_lblNew, &m_editNew);
    makeRow(2, "lblConfirmPassword", "editConfirmPassword", &m_lblConfirm, &m_editConfirm);
    m_btnModify = MakeButton("btnModifyPassword");
    m_btnModify->setGeometry(10, 134, 110, 28);
    m_lblRuleHint = new QLabel(this);
    m_lblRuleHint->setObjectName(QStringLiteral("lblRuleHint"));
    m_lblRuleHint->setWordWrap(true);
    m_lblRuleHint->setGeometry(10, 172, 360, 84);
    m_lblRuleHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgModifyPassword::OnBnClickedModify);
    ApplyLanguage();
}

void CDlgModifyPassword::ApplyLanguage() {
    m_lblOld->setText(CLanguage::Text(LANGKEY("tx.Old_pas")));
    m_lblNew->setText(CLanguage::Text(LANGKEY("tx.New_pas")));
    m_lblConfirm->setText(CLanguage::Text(LANGKEY("tx.Confirm")));
    SetButtonText(m_btnModify, CLanguage::Text(LANGKEY("tx.Modify")));
    update();
}

void CDlgModifyPassword::SetRuleHint(const QString& text) {
    m_lblRuleHint->setText(text);
}

void CDlgModifyPassword::OnEnChangePassword(QLineEdit* edit) {
    const QString text = edit->text();
    const std::string utf8 = text.toStdString();
    const int bad = batch::FirstIllegalPasswordByte(utf8);
    if (bad >= 0) {
        // The whole character the byte starts (or belongs to), as the user typed it.
        int start = bad;
        while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        // Continuation bytes in UTF-8 have the form 10xxxxxx. In "ab€" the sign takes bytes 2 to
        // 4: with bad at 3, start has moved back to 2 and end goes on to 5, so the tip shows the
        // whole sign.
        int end = start + 1;
        while (end < static_cast<int>(utf8.size()) &&
               (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
        const QString shown = QString::fromUtf8(utf8.data() + start, end - start);
        CDlgTip tip;
        tip.SetKey(QStringLiteral("strContainIllegalChar"));
        tip.SetTip(
            FormatText(CLanguage::Text(LANGKEY("strContainIllegalChar")), {shown}),
            CLanguage::Text(LANGKEY("msg.Msg")), false, true, 0x10);
        tip.DoModal();
        // text still holds the refused input, so the return matters: going on to the length check
        // could write it back into the cleared edit.
        edit->clear();
        return;
    }
    // setText emits textChanged and so runs this method again: 65 ASCII characters are cut to 64,
    // and the second run finds nothing to cut.
    if (utf8.size() > kMaxPasswordBytes) {
        edit->setText(text.left(kMaxPasswordBytes));
        edit->setCursorPosition(edit->text().size());
    }
}

void CDlgModifyPassword::OnBnClickedModify() {
    if (!m_pOperate || RefuseWhileBusy()) return;
    // A local passed by address. That works because OnBatchModifyPassword goes through its devices
    // and is done with the request before it returns.
    PasswordChangeRequest request;
    request.oldPassword = m_editOld->text().toStdString();
    request.newPassword = m_editNew->text().toStdString();
    request.page = this;
    switch (batch::CheckPasswordRequest(request.oldPassword, request.newPassword,
                                        m_editConfirm->text().toStdString())) {
        case batch::PasswordRefusal::Mismatch:
            Notice(LANGKEY("info.two_pas_inconsistent"), 0x30);
            return;
        case batch::PasswordRefusal::Empty:
            Notice(LANGKEY("info.new_password_empty"), 0x30);
            return;
        case batch::PasswordRefusal::TooLong:
            Notice(LANGKEY("info.password_too_long"), 0x30);
            return;
        case batch::PasswordRefusal::None:
            break;
    }
    if (!Confirm(LANGKEY("msg.Ensure_modify_password"))) return;
    platform::SendUserMessage(parent(), platform::UM_BATCH_MODIFY_PASSWORD,
                              reinterpret_cast<platform::WPARAM>(&request));
}

// ShowPage hides the page it leaves, so no typed password waits here for the next visit. The hint
// line keeps its text until SetRuleHint is called again.
void CDlgModifyPassword::hideEvent(QHideEvent* event) {
    m_editOld->clear();
    m_editNew->clear();
    m_editConfirm->clear();
    CBatchRequestPage::hideEvent(event);
}
