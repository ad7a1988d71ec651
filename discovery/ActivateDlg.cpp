/*
 * Takes a password twice, checks it and exchanges one activation request with the device for each
 * click of the button. DoModal sets texts, fonts and layout before it enters the modal loop. A
 * click then runs the input check, OpenSockets, ActivateDevice and CloseSockets in that order,
 * with m_sockets shared between them, and turns the numeric result into a message. A failed
 * attempt leaves the record and the dialog as they were, so the user can try again; success sets a
 * bit in the record and closes the dialog.
 */
#include "ActivateDlg.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "CDlgDevInfo.h"
#include "CDlgTip.h"
#include "IMainWindow.h"
#include "CxSkinButton.h"
#include "FontHeight.h"
#include "Language.h"
#include "Provisioning.h"
#include "ProvisioningRules.h"
#include "Skins.h"
#include "Tool.h"

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 350;
constexpr int kHeadingWidth = 360;
constexpr char kTag[] = "ActivateDlg::ActivateDevice";

}  // namespace

// Creates the widgets without texts or positions, which OnInitDialog supplies. A null device is
// accepted here and reported when the button is clicked.
ActivateDlg::ActivateDlg(DeviceRecord* device, QWidget* parent)
    : SkinDialog(parent), m_pDevice(device) {
    m_lblHeading = new QLabel(this);
    m_lblActivateNow = new QLabel(this);
    m_line = new QFrame(this);
    m_line->setAutoFillBackground(true);
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::Window, QColor(220, 220, 220));
    m_line->setPalette(linePalette);
    m_lblPassword = new QLabel(this);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_lblConfirm = new QLabel(this);
    m_editConfirm = new QLineEdit(this);
    m_editConfirm->setObjectName(QStringLiteral("editConfirm"));
    m_editConfirm->setEchoMode(QLineEdit::Password);
    m_lblTips = new QLabel(this);
    m_lblTips->setWordWrap(true);
    m_btnActivate = new CxSkinButton(this);
    m_btnActivate->setObjectName(QStringLiteral("btnActivate"));
    // Enter is the dialog's OK, not a press of this button.
    m_btnActivate->setAutoDefault(false);
    connect(m_btnActivate, &QPushButton::clicked, this, &ActivateDlg::OnBnClickedActivate);
}

ActivateDlg::~ActivateDlg() = default;

int ActivateDlg::DoModal() {
    OnInitDialog();
    return SkinDialog::DoModal();
}

void ActivateDlg::OnInitDialog() {
    SetTitle(CLanguage::Text(LANGKEY("tx.Caption")));
    m_lblHeading->setText(CLanguage::Text(LANGKEY("tx.DeviceNotActivate")));
    m_lblActivateNow->setText(CLanguage::Text(LANGKEY("tx.ActivateNow")));
    m_lblTips->setText(CLanguage::Text(LANGKEY("tx.ActivateTips")));
    m_lblPassword->setText(CLanguage::Text(LANGKEY("tx.Pwd")));
    m_lblConfirm->setText(CLanguage::Text(LANGKEY("tx.ConfirmPwd")));
    m_btnActivate->SetText(CLanguage::Text(LANGKEY("tx.ActivateDevice")));
    m_btnActivate->setText(m_btnActivate->Caption());

    m_fontHeading = font();
    m_fontHeading.setPointSize(20);
    // A longer translation of the heading gets a smaller font, not a cut.
    m_fontHeading = FontFittingWidth(m_fontHeading, m_lblHeading->text(), kHeadingWidth, 12);
    m_lblHeading->setFont(m_fontHeading);
    m_fontButton = font();
    m_fontButton.setPointSize(12);
    // The button is given the address of the font, so it has to be a member: a local font would be
    // gone once this method returns.
    m_btnActivate->m_pFont = &m_fontButton;
    m_btnActivate->SetSkin(skins::kStandardSkin);

    SetTitleRect(QRect(10, 10, 100, 20));
    SetCloseOffset(24, 6);
    m_lblHeading->setGeometry(30, 55, kHeadingWidth, 40);
    m_lblActivateNow->setGeometry(30, 98, 360, 22);
    m_line->setGeometry(30, 128, 360, 1);
    m_lblPassword->setGeometry(30, 145, 110, 28);
    m_editPassword->setGeometry(145, 145, 245, 28);
    m_lblConfirm->setGeometry(30, 185, 110, 28);
    m_editConfirm->setGeometry(145, 185, 245, 28);
    m_lblTips->setGeometry(30, 222, 360, 48);
    m_btnActivate->setGeometry((kWidth - 200) / 2, 282, 200, 40);
    setFixedSize(kWidth, kHeight);
    m_editPassword->setFocus();
}

// Keypad Enter arrives with KeypadModifier, so that is let through beside the plain key; with
// Shift or Ctrl held the key goes to the base class. The IDOK given here is the same code as after
// a successful activation, so a caller learns the outcome from the record's activation, not from
// the dialog's result.
void ActivateDlg::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            done(IDOK);
            return;
        }
    }
    SkinDialog::keyPressEvent(event);
}

void ActivateDlg::Warn(const char* key) {
    CDlgTip::Message(QString::fromUtf8(key), MB_ICONWARNING);
}

int ActivateDlg::OpenSockets(const DeviceRecord* device) {
    return m_sockets.Open(device->localIp);
}

void ActivateDlg::CloseSockets() {
    m_sockets.Close();
}

// The request names the device by its MAC, while the destination comes from the socket pair and
// not from the record's address.
int ActivateDlg::ActivateDevice(const DeviceRecord* device, const QString& password) {
    std::string utf8;
    Tool::WideToUtf8(password, utf8);
    const std::vector<uint8_t> request = provisioning::BuildActivateRequest(
        device->mac, provisioning::EncryptActivationPassword(utf8));
    return provisioning::ExchangeActiveDevice(m_sockets.SendSocket(), m_sockets.ReceiveSocket(),
                                              m_sockets.Destination(), request,
                                              provisioning::ActiveLogStyle::Activation, kTag);
}

void ActivateDlg::OnBnClickedActivate() {
    if (!m_pDevice) {
        Warn(LANGKEY("info.operate_fail"));
        return;
    }
    const QString password = m_editPassword->text();
    // A null return means the input passed. The check comes before OpenSockets, so refused input
    // never touches the network.
    if (const char* failure = provisioning::CheckActivationInput(password, m_editConfirm->text(),
                                                                 m_pDevice->passwordRule))
        return Warn(failure);
    if (OpenSockets(m_pDevice) != 1) {
        // Closed after a failed open as well, so that the next click starts afresh.
        CloseSockets();
        return Warn(LANGKEY("info.socket_client_cre_fail"));
    }
    const int result = ActivateDevice(m_pDevice, password);
    CloseSockets();

    const provisioning::ExchangeOutcome outcome = provisioning::ActivationOutcome(result);
    // The raw number is added to the translated text: a result of 5 shown this way ends in ", ret
    // = 5".
    if (outcome.showsDeviceResult) {
        CDlgTip tip(this);
        tip.SetKey(QString::fromUtf8(outcome.key));
        tip.SetTip(QStringLiteral("%1, ret = %2").arg(CLanguage::Text(outcome.key)).arg(result),
                   CLanguage::Text(LANGKEY("msg.Msg")), false, true, MB_ICONWARNING);
        tip.DoModal();
        return;
    }
    Warn(outcome.key);
    if (!outcome.success) return;
    // Sets bit 1 and keeps the others: 0 becomes 2, 1 becomes 3. This has to precede the post,
    // since the list page redraws its activation cell from this value.
    m_pDevice->activation |= 2;
    // Posted rather than sent, because the page's handler runs a modal dialog of its own: waiting
    // for it would hold back the close below.
    if (g_pMainDlg)
        platform::PostUserMessage(g_pMainDlg->DeviceListPage(), platform::UM_DEVICE_ACTIVATED);
    done(IDOK);
}
