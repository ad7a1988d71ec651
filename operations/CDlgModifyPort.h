// The port page of the batch page: new HTTP/ONVIF, TCP and RTSP ports for
// every checked device. Its defaults come from `DEFAULT_CFG` of Config.ini
// once, when it is built, and come back whenever the page is hidden.
#pragma once

#include <QString>
#include <cstdint>

#include "BatchRequests.h"
#include "CBatchRequestPage.h"

class QLabel;
class QLineEdit;

class CDlgModifyPort : public CBatchRequestPage {
    Q_OBJECT
public:
    static constexpr int kPageId = 8;
    CDlgModifyPort(CDlgOperate* operate, const QString& configPath);
    void ApplyLanguage() override;
    void OnBnClickedModify();
    void ShowDefaults();

    uint16_t m_nDefaultHttp = 80;
    uint16_t m_nDefaultTcp = 34567;
    uint16_t m_nDefaultRtsp = 554;
    PortChangeRequest m_request;

    QLabel* m_lblHttp = nullptr;
    QLabel* m_lblTcp = nullptr;
    QLabel* m_lblRtsp = nullptr;
    QLineEdit* m_editHttp = nullptr;
    QLineEdit* m_editTcp = nullptr;
    QLineEdit* m_editRtsp = nullptr;
    CxSkinButton* m_btnModify = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
};
