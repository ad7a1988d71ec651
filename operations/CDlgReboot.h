// The reboot page of the batch page: one button that asks the batch page to
// reboot the checked devices.
#pragma once

#include "CBatchRequestPage.h"

class CDlgReboot : public CBatchRequestPage {
    Q_OBJECT
public:
    static constexpr int kPageId = 11;
    explicit CDlgReboot(CDlgOperate* operate);
    void ApplyLanguage() override;
    void OnBnClickedReboot();

    CxSkinButton* m_btnReboot = nullptr;
};
