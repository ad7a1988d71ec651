// The password page of the batch page: the old and the new password of the
// login user, sent to the batch page to change on every checked device. It
// refuses passwords that the devices' user table cannot hold and an empty
// new password; a device's password rule that refuses the new one is shown
// in its hint line.
#pragma once

#include <string>

#include "CBatchRequestPage.h"

class QLabel;
class QLineEdit;

class CDlgModifyPassword : public CBatchRequestPage {
    Q_OBJECT
public:
    static constexpr int kPageId = 7;
    explicit CDlgModifyPassword(CDlgOperate* operate);
    void ApplyLanguage() override;
    void OnEnChangePassword(QLineEdit* edit);
    void OnBnClickedModify();
    void SetRuleHint(const QString& text);

    QLabel* m_lblOld = nullptr;
    QLabel* m_lblNew = nullptr;
    QLabel* m_lblConfirm = nullptr;
    QLineEdit* m_editOld = nullptr;
    QLineEdit* m_editNew = nullptr;
    QLineEdit* m_editConfirm = nullptr;
    CxSkinButton* m_btnModify = nullptr;
    QLabel* m_lblRuleHint = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
};
