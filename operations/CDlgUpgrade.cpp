/*
 * Lets the user pick a firmware file and asks the parent to upgrade with it. Browsing fills a
 * read-only path field; the upgrade click reads that field, tests the file, asks for confirmation
 * and only then sends UM_BATCH_UPGRADE. The path travels in m_strUpgradeFile and not in the
 * message, so it must be set first.
 */
#include "CDlgUpgrade.h"

#include <QLabel>
#include <QLineEdit>

#include "BatchRules.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "ModalResponder.h"

CDlgUpgrade::CDlgUpgrade(CDlgOperate* operate) : CBatchRequestPage(operate) {
    setObjectName(QStringLiteral("CDlgUpgrade"));
    PlaceOnOperatePage();
    m_lblFile = new QLabel(this);
    m_lblFile->setObjectName(QStringLiteral("lblUpgradeFile"));
    m_lblFile->setGeometry(10, 10, 110, 28);
    m_editPath = new QLineEdit(this);
    m_editPath->setObjectName(QStringLiteral("editUpgradePath"));
    m_editPath->setReadOnly(true);
    m_editPath->setGeometry(130, 10, 180, 28);
    m_btnBrowse = MakeButton("btnBrowseFirmware");
    m_btnBrowse->setGeometry(320, 10, 28, 28);
    m_btnBrowse->setText(QStringLiteral("..."));
    m_btnBrowse->SetText(QStringLiteral("..."));
    m_btnUpgrade = MakeButton("btnUpgrade");
    m_btnUpgrade->setGeometry(10, 58, 110, 28);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CDlgUpgrade::OnBnClickedBrowse);
    connect(m_btnUpgrade, &QPushButton::clicked, this, &CDlgUpgrade::OnBnClickedUpgrade);
    ApplyLanguage();
}

void CDlgUpgrade::ApplyLanguage() {
    m_lblFile->setText(CLanguage::Text(LANGKEY("tx.Upgrade_file")));
    SetButtonText(m_btnUpgrade, CLanguage::Text(LANGKEY("tx.Upgrade")));
    update();
}

void CDlgUpgrade::OnBnClickedBrowse() {
    const QString current = m_editPath->text();
    const int slash = current.lastIndexOf(QLatin1Char('/'));
    // For "/home/fw/a.upf" the last slash is at 8 and the dialog gets "/home/fw". An empty field,
    // or a file directly under the root, gives an empty folder.
    const QString folder = slash > 0 ? current.left(slash) : QString();
    const QString path = modal::GetOpenFileName(
        this, QString(), folder,
        QStringLiteral("upf Files (*.upf);;bin Files (*.bin);;All Files (*)"));
    // No choice was made, so the earlier path stays.
    if (path.isEmpty()) return;
    if (!batch::PathFitsField(path)) {
        Notice(LANGKEY("info.path_too_long"), 0x30);
        return;
    }
    m_editPath->setText(path);
}

void CDlgUpgrade::OnBnClickedUpgrade() {
    if (RefuseWhileBusy()) return;
    // Overwritten on every attempt that is not refused as busy, even when a later step stops the
    // upgrade.
    m_strUpgradeFile = platform::ToAnsi(m_editPath->text());
    if (m_strUpgradeFile.empty()) {
        Notice(LANGKEY("info.select_upgrade_file"));
        return;
    }
    // Tested at the click, since the file may have been removed after it was picked.
    if (!batch::IsReadableRegularFile(m_strUpgradeFile)) {
        Notice(LANGKEY("info.file_unreadable"), 0x30);
        return;
    }
    if (!Confirm(LANGKEY("msg.Ensure_upgrade"))) return;
    platform::SendUserMessage(parent(), platform::UM_BATCH_UPGRADE);
}
