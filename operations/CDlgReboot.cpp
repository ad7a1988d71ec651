/*
 * Shows one button and, when it is clicked, sends UM_BATCH_REBOOT to the parent once the page is
 * not busy and the user has agreed.
 */
#include "CDlgReboot.h"

#include "CxSkinButton.h"
#include "Language.h"

CDlgReboot::CDlgReboot(CDlgOperate* operate) : CBatchRequestPage(operate) {
    setObjectName(QStringLiteral("CDlgReboot"));
    PlaceOnOperatePage();
    m_btnReboot = MakeButton("btnReboot");
    m_btnReboot->setGeometry(10, 10, 110, 28);
    connect(m_btnReboot, &QPushButton::clicked, this, &CDlgReboot::OnBnClickedReboot);
    ApplyLanguage();
}

void CDlgReboot::ApplyLanguage() {
    SetButtonText(m_btnReboot, CLanguage::Text(LANGKEY("tx.RebootDev")));
    update();
}

void CDlgReboot::OnBnClickedReboot() {
    // Tested before the question, so a busy page does not ask it.
    if (RefuseWhileBusy()) return;
    if (!Confirm(LANGKEY("msg.Ensure_reboot"))) return;
    platform::SendUserMessage(parent(), platform::UM_BATCH_REBOOT);
}
