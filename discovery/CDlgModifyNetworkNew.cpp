/*
 * Edits the network settings held in m_device, which serves as both input and output. OnInitDialog
 * picks a full or a compact layout from the device's capability bits and loads the record into the
 * fields; typing an address then proposes a gateway and a mask. The Modify button checks every
 * value first and only then writes the record and closes with IDOK, so a refused entry leaves the
 * dialog open and the record unchanged. Sending the settings to the device is not done here.
 */
#include "CDlgModifyNetworkNew.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "CDlgTip.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Provisioning.h"
#include "ProvisioningRules.h"
#include "Skins.h"
#include "Tool.h"

namespace {

constexpr int kLabelX = 30;
constexpr int kLabelWidth = 120;
constexpr int kFieldX = 160;
constexpr int kFieldWidth = 200;
constexpr int kRowHeight = 26;
constexpr int kLineX = 20;
constexpr int kLineWidth = 360;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 32;
constexpr int kButtonY = 420;

// An address field: up to four dotted decimal numbers of 0 to 255, typed one
// by one.
QLineEdit* NewAddressEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Each number may be missing, so that text can pass through states such as "192.168." while it
    // is typed. "256" and "01" are refused, but "10..1" passes, which is why the Modify handler
    // has to check for whole addresses itself. The expression is static, so it is built once and
    // shared by all the address fields.
    static const QRegularExpression kPartialAddress(QStringLiteral(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?$)"));
    // The edit is the validator's parent and frees it. A validator filters typing only: setText
    // from code puts the record's text in unchecked.
    edit->setValidator(new QRegularExpressionValidator(kPartialAddress, edit));
    // Four numbers of three digits and three dots make 15 characters.
    edit->setMaxLength(15);
    return edit;
}

QFrame* NewLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    // A plain QFrame draws no background of its own; with auto fill on, the Window colour set
    // below paints the whole one-pixel-high widget as a line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(220, 220, 220));
    line->setPalette(palette);
    return line;
}

void PlaceRow(QLabel* label, QWidget* field, int y) {
    label->setGeometry(kLabelX, y, kLabelWidth, kRowHeight);
    field->setGeometry(kFieldX, y, kFieldWidth, kRowHeight);
}

}  // namespace

CDlgModifyNetworkNew::CDlgModifyNetworkNew(QWidget* parent) : SkinDialog(parent) {
    SetSwallowEnterEscape(true);
    m_lblSecurity = new QLabel(this);
    m_lineSecurity = NewLine(this);
    m_lblPassword = new QLabel(this);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_lblNetParam = new QLabel(this);
    m_lineNetParam = NewLine(this);
    m_lblDhcp = new QLabel(this);
    m_checkDhcp = new QCheckBox(this);
    m_checkDhcp->setObjectName(QStringLiteral("checkDhcp"));
    m_lblIp = new QLabel(this);
    m_editIp = NewAddressEdit(this);
    m_editIp->setObjectName(QStringLiteral("editAddress"));
    m_lblMac = new QLabel(this);
    m_editMac = new QLineEdit(this);
    m_editMac->setObjectName(QStringLiteral("editMac"));
    m_editMac->setReadOnly(true);
    m_lblMask = new QLabel(this);
    m_editMask = NewAddressEdit(this);
    m_editMask->setObjectName(QStringLiteral("editMask"));
    m_lblGateway = new QLabel(this);
    m_editGateway = NewAddressEdit(this);
    m_editGateway->setObjectName(QStringLiteral("editGateway"));
    m_lblDns1 = new QLabel(this);
    m_editDns1 = NewAddressEdit(this);
    m_editDns1->setObjectName(QStringLiteral("editDns1"));
    m_lblDns2 = new QLabel(this);
    m_editDns2 = NewAddressEdit(this);
    m_editDns2->setObjectName(QStringLiteral("editDns2"));
    m_btnModify = new CxSkinButton(this);
    m_btnModify->setObjectName(QStringLiteral("btnModify"));
    QFont heading = m_lblSecurity->font();
    heading.setBold(true);
    m_lblSecurity->setFont(heading);
    m_lblNetParam->setFont(heading);

    // textChanged also fires when code calls setText, unlike textEdited, so loading the record
    // runs the proposal too and OnInitDialog has to respect that order.
    connect(m_editIp, &QLineEdit::textChanged, this, &CDlgModifyNetworkNew::OnAddressChanged);
    // clicked is sent for the user's clicks but not for setChecked, so OnInitDialog must set the
    // enabled state of the address fields itself.
    connect(m_checkDhcp, &QCheckBox::clicked, this, &CDlgModifyNetworkNew::OnDhcpClicked);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgModifyNetworkNew::OnBnClickedModify);
}

int CDlgModifyNetworkNew::DoModal() {
    OnInitDialog();
    return SkinDialog::DoModal();
}

void CDlgModifyNetworkNew::OnInitDialog() {
    // Bit 0x08 alone decides the layout: a capability of 0x0C gives the full form, 0x07 the
    // compact one without password, DHCP and name servers.
    m_bExtended = (m_device.capability & 0x08) != 0;

    SetTitle(CLanguage::Text(LANGKEY("tx.NetworkModify")));
    m_lblNetParam->setText(CLanguage::Text(LANGKEY("tx.NetParam")));
    m_lblSecurity->setText(CLanguage::Text(LANGKEY("tx.Security")));
    m_lblPassword->setText(CLanguage::Text(LANGKEY("tx.Admin_Pas")));
    m_lblDhcp->setText(CLanguage::Text(LANGKEY("tx.Dhcp")));
    m_lblIp->setText(CLanguage::Text(LANGKEY("tx.Ip")));
    m_lblMask->setText(CLanguage::Text(LANGKEY("tx.Mask")));
    m_lblGateway->setText(CLanguage::Text(LANGKEY("tx.Gateway")));
    m_lblDns1->setText(CLanguage::Text(LANGKEY("tx.PriDns")));
    m_lblDns2->setText(CLanguage::Text(LANGKEY("tx.SndDns")));
    m_lblMac->setText(CLanguage::Text(LANGKEY("ck.MAC")));
    m_btnModify->SetText(CLanguage::Text(LANGKEY("tx.Modify")));
    m_btnModify->setText(m_btnModify->Caption());
    m_btnModify->SetSkin(skins::kStandardSkin);

    SetTitleRect(QRect(10, 10, 100, 20));
    SetCloseOffset(24, 6);

    // The full form, top to bottom: security, then the network parameters.
    m_lblSecurity->setGeometry(kLineX, 50, kLineWidth, 20);
    m_lineSecurity->setGeometry(kLineX, 74, kLineWidth, 1);
    PlaceRow(m_lblPassword, m_editPassword, 85);
    m_lblNetParam->setGeometry(kLineX, 125, kLineWidth, 20);
    m_lineNetParam->setGeometry(kLineX, 149, kLineWidth, 1);
    PlaceRow(m_lblDhcp, m_checkDhcp, 160);
    // In the compact form the address rows move up into the space of the hidden sections. The name
    // server rows below need no shift because they are hidden there.
    const int shift = m_bExtended ? 0 : kCompactShift;
    PlaceRow(m_lblIp, m_editIp, 200 - shift);
    PlaceRow(m_lblMac, m_editMac, 235 - shift);
    PlaceRow(m_lblMask, m_editMask, 270 - shift);
    PlaceRow(m_lblGateway, m_editGateway, 305 - shift);
    PlaceRow(m_lblDns1, m_editDns1, 340);
    PlaceRow(m_lblDns2, m_editDns2, 375);
    const int buttonShift = m_bExtended ? 0 : kCompactButtonShift;
    m_btnModify->setGeometry((kWidth - kButtonWidth) / 2, kButtonY - buttonShift, kButtonWidth,
                             kButtonHeight);
    // The list type is spelled out because the pointers are of different widget classes, from
    // which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_lineSecurity, m_lineNetParam, m_lblSecurity, m_lblNetParam, m_lblPassword,
             m_editPassword, m_lblDhcp, m_checkDhcp, m_lblDns1, m_editDns1, m_lblDns2, m_editDns2})
        w->setVisible(m_bExtended);
    setFixedSize(kWidth, kHeight - (m_bExtended ? 0 : kCompactHeightLoss));

    // Only mode 1 counts as DHCP; any other stored value shows as unchecked and is returned as 2
    // by the Modify handler.
    const bool dhcpOn = m_device.dhcpMode == 1;
    m_checkDhcp->setChecked(dhcpOn);
    SetAddressControlsEnabled(!dhcpOn);

    // The address first: its change proposes a gateway and mask, which the
    // record's own values then replace.
    m_editIp->setText(QString::fromUtf8(m_device.ip.c_str()));
    m_editMac->setText(QString::fromUtf8(m_device.mac.c_str()));
    m_editMask->setText(QString::fromUtf8(m_device.subnetMask.c_str()));
    m_editGateway->setText(QString::fromUtf8(m_device.gateway.c_str()));
    m_editDns1->setText(QString::fromUtf8(m_device.dns1.c_str()));
    m_editDns2->setText(QString::fromUtf8(m_device.dns2.c_str()));
}

// Runs at each change of the address and overwrites both the gateway and the mask, including
// values typed by hand, so those two are to be edited after the address. Blank text returns early
// and keeps what they hold.
void CDlgModifyNetworkNew::OnAddressChanged(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    m_editGateway->setText(provisioning::ProposedGateway(text));
    m_editMask->setText(provisioning::ProposedMask(provisioning::AddressFieldValue(text)));
}

// Covers only the three fields that DHCP replaces; the name servers stay editable and the MAC is
// read-only at all times.
void CDlgModifyNetworkNew::SetAddressControlsEnabled(bool enabled) {
    for (QLineEdit* edit : {m_editIp, m_editMask, m_editGateway}) edit->setEnabled(enabled);
}

void CDlgModifyNetworkNew::OnDhcpClicked() {
    SetAddressControlsEnabled(!m_checkDhcp->isChecked());
}

// Every check comes before the first write to m_device. Keep that order when adding a check, or a
// refused entry would leave the record half changed.
void CDlgModifyNetworkNew::OnBnClickedModify() {
    // Disabled by DHCP or not, the three are validated and returned.
    const uint32_t address = provisioning::AddressFieldValue(m_editIp->text());
    const uint32_t mask = provisioning::AddressFieldValue(m_editMask->text());
    const uint32_t gateway = provisioning::AddressFieldValue(m_editGateway->text());
    if (!provisioning::IsValidAddressSetting(address, mask, gateway)) {
        CDlgTip::Message(QStringLiteral(LANGKEY("info.IP_set_error")), MB_ICONWARNING);
        return;
    }
    // A name server is blank or a whole address; a partial one is refused
    // rather than sent as something the user did not type.
    for (QLineEdit* dns : {m_editDns1, m_editDns2}) {
        // Hidden name server fields in the compact form still hold the record's values, so they
        // pass through this check and the write below as well.
        if (!dns->text().trimmed().isEmpty() && !provisioning::HoldsAddress(dns->text())) {
            CDlgTip::Message(QStringLiteral(LANGKEY("info.IP_set_error")), MB_ICONWARNING);
            return;
        }
    }
    std::string password;
    Tool::WideToUtf8(m_editPassword->text(), password);
    // The limit is tested on the UTF-8 bytes, not on the characters typed: ten letters "é" count
    // as 20.
    if (!provisioning::FitsField(password, provisioning::kCfgTextField)) {
        CDlgTip::Message(QStringLiteral(LANGKEY("tx.PasswordTooLong")), MB_ICONWARNING);
        return;
    }
    // Fields hold what the user left in them; the record gets whole dotted
    // addresses (a blank name server stays empty).
    auto write = [](const QString& text, std::string& out) {
        Tool::WideToUtf8(provisioning::AddressText(provisioning::AddressFieldValue(text)), out);
    };
    write(m_editIp->text(), m_device.ip);
    write(m_editMask->text(), m_device.subnetMask);
    write(m_editGateway->text(), m_device.gateway);
    // The pairs hold pointers to the record's strings, so the copies made by the loop still write
    // into m_device. Blank is handled apart, since write would turn it into an address text.
    for (auto [edit, field] :
         {std::pair{m_editDns1, &m_device.dns1}, std::pair{m_editDns2, &m_device.dns2}}) {
        if (edit->text().trimmed().isEmpty())
            field->clear();
        else
            write(edit->text(), *field);
    }
    m_device.password = password;
    m_device.dhcpMode = m_checkDhcp->isChecked() ? 1 : 2;
    done(IDOK);
}
