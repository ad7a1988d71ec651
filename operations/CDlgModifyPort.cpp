/*
 * Takes three port numbers and sends them to the batch page as one request. Each edit is held to 1
 * to 65535 whenever its text changes; Modify refuses the set unless PortsDistinct accepts it, then
 * asks for confirmation. The constructor reads the defaults once and ShowDefaults only repeats
 * them, so a later change of the configuration does not reach a page already built.
 */
#include "CDlgModifyPort.h"

#include <QLabel>
#include <QLineEdit>

#include "AppConfig.h"
#include "BatchRules.h"
#include "CxSkinButton.h"
#include "Language.h"
#include "Tool.h"

CDlgModifyPort::CDlgModifyPort(CDlgOperate* operate, const QString& configPath)
    : CBatchRequestPage(operate) {
    setObjectName(QStringLiteral("CDlgModifyPort"));
    PlaceOnOperatePage();
    auto makeRow = [this](int row, const char* label, const char* edit, QLabel** l, QLineEdit** e) {
        *l = new QLabel(this);
        (*l)->setObjectName(QString::fromUtf8(label));
        (*l)->setGeometry(10, 10 + 38 * row, 100, 28);
        *e = new QLineEdit(this);
        (*e)->setObjectName(QString::fromUtf8(edit));
        (*e)->setGeometry(120, 10 + 38 * row, 180, 28);
        QLineEdit* target = *e;
        connect(target, &QLineEdit::textChanged, this,
                [target] { Tool::ClampEditNumber(target, 1, 65535); });
    };
    makeRow(0, "lblHttpPort", "editHttpPort", &m_lblHttp, &m_editHttp);
    makeRow(1, "lblTcpPort", "editTcpPort", &m_lblTcp, &m_editTcp);
    makeRow(2, "lblRtspPort", "editRtspPort", &m_lblRtsp, &m_editRtsp);
    m_btnModify = MakeButton("btnModifyPort");
    m_btnModify->setGeometry(10, 134, 110, 28);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgModifyPort::OnBnClickedModify);
    ApplyLanguage();
    // Without a path the defaults of the class stand: 80, 34567 and 554. ShowDefaults must come
    // after this block, or the edits would start with those instead of the configured ports.
    if (!configPath.isEmpty()) {
        const DefaultPorts ports = ReadDefaultPorts(configPath);
        m_nDefaultHttp = ports.http;
        m_nDefaultTcp = ports.tcp;
        m_nDefaultRtsp = ports.rtsp;
    }
    ShowDefaults();
}

void CDlgModifyPort::ApplyLanguage() {
    m_lblHttp->setText(CLanguage::Text(LANGKEY("tx.Http_Onvif_port")));
    m_lblTcp->setText(CLanguage::Text(LANGKEY("tx.Tcp_port")));
    m_lblRtsp->setText(CLanguage::Text(LANGKEY("tx.Rtsp_port")));
    SetButtonText(m_btnModify, CLanguage::Text(LANGKEY("tx.Modify")));
    update();
}

void CDlgModifyPort::ShowDefaults() {
    m_editHttp->setText(QString::number(m_nDefaultHttp));
    m_editTcp->setText(QString::number(m_nDefaultTcp));
    m_editRtsp->setText(QString::number(m_nDefaultRtsp));
}

void CDlgModifyPort::OnBnClickedModify() {
    if (!m_pOperate || RefuseWhileBusy()) return;
    // Zero is what a port keeps if ParseInt writes nothing for its text.
    int http = 0, tcp = 0, rtsp = 0;
    Tool::ParseInt(m_editHttp->text(), &http, 10);
    Tool::ParseInt(m_editTcp->text(), &tcp, 10);
    Tool::ParseInt(m_editRtsp->text(), &rtsp, 10);
    m_request.httpPort = http;
    m_request.tcpPort = tcp;
    m_request.rtspPort = static_cast<uint16_t>(rtsp);
    if (!batch::PortsDistinct(http, tcp, m_request.rtspPort)) {
        Notice(LANGKEY("info.Port_set_error_same"), 0x30);
        return;
    }
    if (!Confirm(LANGKEY("msg.Ensure_modify_port"))) return;
    // m_request is a member, so the pointer stays good as long as the page does; ModifyPorts
    // copies the three ports before its first device.
    platform::SendUserMessage(parent(), platform::UM_BATCH_MODIFY_PORT,
                              reinterpret_cast<platform::WPARAM>(&m_request));
}

void CDlgModifyPort::hideEvent(QHideEvent* event) {
    ShowDefaults();
    CBatchRequestPage::hideEvent(event);
}
