// Asks for the credentials of one device: user, password and a verification
// code, optionally showing the device's address. Enter confirms, Escape
// cancels.
#pragma once

#include <string>

#include "SkinDialog.h"

class CxSkinButton;
class QLabel;
class QLineEdit;

class CDlgLoginLocal : public SkinDialog {
    Q_OBJECT
public:
    explicit CDlgLoginLocal(QWidget* parent = nullptr);

    // Set before DoModal.
    QString m_strTitle;
    bool m_bShowIp = false;
    QString m_strIp;
    QString m_strUser = QStringLiteral("admin");
    QString m_strPassword;
    QString m_strVerifyCode;

    // Filled by OK.
    std::string m_utf8Ip;
    std::string m_utf8User;
    std::string m_utf8Password;
    std::string m_utf8VerifyCode;

    QLineEdit* IpEdit() const { return m_editIp; }
    QLineEdit* UserEdit() const { return m_editUser; }
    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QLineEdit* VerifyCodeEdit() const { return m_editVerifyCode; }
    CxSkinButton* OkButton() const { return m_btnOk; }
    CxSkinButton* CancelButton() const { return m_btnCancel; }

    // Lays the dialog out from the members above and runs it (GUI thread;
    // a worker builds and runs the dialog through platform::CallOnGuiThread).
    int DoModal();
    // Lays the dialog out from the members above (DoModal does it first).
    void OnInitDialog();
    void accept() override;

private:

    QLabel* m_lblIp;
    QLineEdit* m_editIp;
    QLabel* m_lblUser;
    QLineEdit* m_editUser;
    QLabel* m_lblPassword;
    QLineEdit* m_editPassword;
    QLabel* m_lblVerifyCode;
    QLineEdit* m_editVerifyCode;
    CxSkinButton* m_btnOk;
    CxSkinButton* m_btnCancel;
};
