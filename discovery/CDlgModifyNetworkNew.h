// The network settings of one device: address, mask and gateway, and for a
// device that takes the full configuration (capability bit 3) the name
// servers, DHCP and the device password. The caller fills m_device, runs the
// dialog and after IDOK sends m_device; the dialog itself sends nothing.
// Enter and Escape do not close it.
#pragma once

#include "DeviceRecord.h"
#include "SkinDialog.h"

class CxSkinButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

class CDlgModifyNetworkNew : public SkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 480;
    // Without the full configuration the window loses the security and
    // name-server rows.
    static constexpr int kCompactShift = 140;
    static constexpr int kCompactButtonShift = 210;
    static constexpr int kCompactHeightLoss = 210;

    explicit CDlgModifyNetworkNew(QWidget* parent = nullptr);

    // In: ip, mac, subnetMask, gateway, dns1, dns2, dhcpMode, capability.
    // Out after IDOK: ip, subnetMask, gateway, dns1, dns2, dhcpMode, password.
    DeviceRecord m_device;
    // Capability bit 3, taken when the dialog starts: send the full
    // configuration.
    bool m_bExtended = false;

    // Lays the dialog out from m_device, then runs it.
    int DoModal();
    void OnInitDialog();
    // The Modify button: validates, writes m_device back and closes with IDOK.
    void OnBnClickedModify();

    QLineEdit* AddressEdit() const { return m_editIp; }
    QLineEdit* MaskEdit() const { return m_editMask; }
    QLineEdit* GatewayEdit() const { return m_editGateway; }
    QLineEdit* Dns1Edit() const { return m_editDns1; }
    QLineEdit* Dns2Edit() const { return m_editDns2; }
    QLineEdit* MacEdit() const { return m_editMac; }
    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QCheckBox* DhcpCheck() const { return m_checkDhcp; }
    CxSkinButton* ModifyButton() const { return m_btnModify; }

private:
    void OnAddressChanged(const QString& text);
    void OnDhcpClicked();
    void SetAddressControlsEnabled(bool enabled);

    QLabel* m_lblSecurity;
    QFrame* m_lineSecurity;
    QLabel* m_lblPassword;
    QLineEdit* m_editPassword;
    QLabel* m_lblNetParam;
    QFrame* m_lineNetParam;
    QLabel* m_lblDhcp;
    QCheckBox* m_checkDhcp;
    QLabel* m_lblIp;
    QLineEdit* m_editIp;
    QLabel* m_lblMac;
    QLineEdit* m_editMac;
    QLabel* m_lblMask;
    QLineEdit* m_editMask;
    QLabel* m_lblGateway;
    QLineEdit* m_editGateway;
    QLabel* m_lblDns1;
    QLineEdit* m_editDns1;
    QLabel* m_lblDns2;
    QLineEdit* m_editDns2;
    CxSkinButton* m_btnModify;
};
