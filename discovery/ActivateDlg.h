// Activation of a new device: the user gives its first administrator
// password, which is checked against the password rule, encrypted and sent in
// the activation datagram. On success the device's record is marked activated
// and the device list page is told (UM_DEVICE_ACTIVATED), which then offers
// the security questions or the recovery mail.
//
// Enter and Escape keep their usual meaning (OK and Cancel) and close the
// dialog without sending anything; only the Activate button activates.
#pragma once

#include <QFont>

#include "DeviceRecord.h"
#include "Provisioning.h"
#include "SkinDialog.h"

class CxSkinButton;
class QFrame;
class QLabel;
class QLineEdit;

class ActivateDlg : public SkinDialog {
    Q_OBJECT
public:
    // device: the record in the DeviceMap; it must outlive the run.
    explicit ActivateDlg(DeviceRecord* device, QWidget* parent = nullptr);
    ~ActivateDlg() override;

    int DoModal();
    void OnInitDialog();
    void OnBnClickedActivate();

    // The socket set-up for the device (its localIp): 1, or -1 to -7.
    int OpenSockets(const DeviceRecord* device);
    void CloseSockets();
    // Needs the sockets open. The device's result 1 to 18, -3 no answer in
    // time, -8 not sent.
    int ActivateDevice(const DeviceRecord* device, const QString& password);

    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QLineEdit* ConfirmEdit() const { return m_editConfirm; }
    CxSkinButton* ActivateButton() const { return m_btnActivate; }

    DeviceRecord* m_pDevice;
    // Open only while an activation runs.
    provisioning::SocketPair m_sockets;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Warn(const char* key);

    QLabel* m_lblHeading;
    QLabel* m_lblActivateNow;
    QFrame* m_line;
    QLabel* m_lblPassword;
    QLineEdit* m_editPassword;
    QLabel* m_lblConfirm;
    QLineEdit* m_editConfirm;
    QLabel* m_lblTips;
    CxSkinButton* m_btnActivate;
    QFont m_fontHeading;
    QFont m_fontButton;
};
