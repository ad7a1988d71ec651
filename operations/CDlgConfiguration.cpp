/*
 * Collects a configuration file or a wish for defaults and passes it to the parent object as a
 * user message. Browsing fills the read-only path field, and the import reads its path back from
 * there. Both requests go through the same gates in order: busy, missing input, confirmation, then
 * the message. A gate that fails ends the handler with nothing sent.
 */
#include "CDlgConfiguration.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "BatchRules.h"
#include "CDlgOperate.h"
#include "CMyTreeCtrl.h"
#include "CodePage.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "ModalResponder.h"
#include "Tool.h"

CDlgConfiguration::CDlgConfiguration(CDlgOperate* operate) : CBatchRequestPage(operate) {
    setObjectName(QStringLiteral("CDlgConfiguration"));
    PlaceOnOperatePage();
    m_lblFile = new QLabel(this);
    m_lblFile->setObjectName(QStringLiteral("lblConfigFile"));
    m_lblFile->setGeometry(10, 10, 110, 28);
    m_editPath = new QLineEdit(this);
    m_editPath->setObjectName(QStringLiteral("editConfigPath"));
    m_editPath->setReadOnly(true);
    m_editPath->setGeometry(130, 10, 180, 28);
    m_btnBrowse = MakeButton("btnBrowseConfig");
    m_btnBrowse->setGeometry(320, 10, 28, 28);
    // The dots need no translation, so they are set once here and ApplyLanguage leaves them alone.
    m_btnBrowse->setText(QStringLiteral("..."));
    m_btnBrowse->SetText(QStringLiteral("..."));
    m_btnImport = MakeButton("btnImport");
    m_btnImport->setGeometry(10, 58, 110, 28);
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setGeometry(0, 106, qMax(1, width() - 30), 1);
    m_btnDefault = MakeButton("btnDefault");
    m_btnDefault->setGeometry(10, 127, 110, 28);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CDlgConfiguration::OnBnClickedBrowse);
    connect(m_btnImport, &QPushButton::clicked, this, &CDlgConfiguration::OnBnClickedImport);
    connect(m_btnDefault, &QPushButton::clicked, this, &CDlgConfiguration::OnBnClickedDefault);
    // Comes last because it writes to the label and buttons, which must exist by then.
    ApplyLanguage();
}

void CDlgConfiguration::resizeEvent(QResizeEvent*) {
    // Repeats the constructor's geometry, so change both together. A page 400 wide gives a line of
    // 370; at 31 or less the width stays 1.
    m_line->setGeometry(0, 106, qMax(1, width() - 30), 1);
}

void CDlgConfiguration::ApplyLanguage() {
    m_lblFile->setText(CLanguage::Text(LANGKEY("tx.Config_file")));
    SetButtonText(m_btnImport, CLanguage::Text(LANGKEY("tx.ImportConfig")));
    SetButtonText(m_btnDefault, CLanguage::Text(LANGKEY("tx.DefaultSetting")));
    update();
}

void CDlgConfiguration::OnBnClickedBrowse() {
    const QString current = m_editPath->text();
    const int slash = current.lastIndexOf(QLatin1Char('/'));
    // "C:/cfg/a.coi" starts the file dialog in "C:/cfg"; an empty field gives -1 and so an empty
    // folder.
    const QString folder = slash > 0 ? current.left(slash) : QString();
    const QString path =
        modal::GetOpenFileName(this, QString(), folder, QStringLiteral("coi Files (*.coi)"));
    // This exit and the length check come before any assignment, so the earlier choice survives
    // both.
    if (path.isEmpty()) return;
    if (!batch::PathFitsField(path)) {
        Notice(LANGKEY("info.path_too_long"), 0x30);
        return;
    }
    m_editPath->setText(path);
    m_strConfigFile = platform::ToAnsi(path);
}

void CDlgConfiguration::OnBnClickedImport() {
    if (RefuseWhileBusy()) return;
    m_strConfigFile = platform::ToAnsi(m_editPath->text());
    if (m_strConfigFile.empty()) {
        Notice(LANGKEY("info.select_updata_config_file"), 0x30);
        return;
    }
    if (!batch::IsReadableRegularFile(m_strConfigFile)) {
        Notice(LANGKEY("info.file_unreadable"), 0x30);
        return;
    }
    if (!Confirm(LANGKEY("msg.Ensure_updata_config"))) return;
    // The message carries the member's address, not a copy: the string must outlive the receiver's
    // use of it, and a later browse or import rewrites it.
    platform::SendUserMessage(parent(), platform::UM_BATCH_IMPORT_CONFIG,
                              reinterpret_cast<platform::WPARAM>(&m_strConfigFile));
}

void CDlgConfiguration::OnBnClickedDefault() {
    if (RefuseWhileBusy()) return;
    // Counted into a local: the batch page's total belongs to the batch that
    // runs, and only an accepted request replaces it.
    int checked = 0;
    // The null test must stay first, as it guards the access to m_treeDevices.
    if (!m_pOperate || !Tool::CountCheckedTreeItems(m_pOperate->m_treeDevices, &checked)) {
        Notice(LANGKEY("msg.Sel_dev_first"));
        return;
    }
    if (!Confirm(LANGKEY("msg.Ensure_default_setting"))) return;
    platform::SendUserMessage(parent(), platform::UM_BATCH_DEFAULT_CONFIG);
}
