// The upgrade page of the batch page: a firmware file and the button that
// asks the batch page to upgrade the checked devices with it.
#pragma once

#include <string>

#include "CBatchRequestPage.h"

class QLabel;
class QLineEdit;

class CDlgUpgrade : public CBatchRequestPage {
    Q_OBJECT
public:
    static constexpr int kPageId = 9;
    explicit CDlgUpgrade(CDlgOperate* operate);
    void ApplyLanguage() override;
    void OnBnClickedBrowse();
    void OnBnClickedUpgrade();

    // The chosen firmware file in the ANSI code page; read by the batch page
    // when it accepts the upgrade.
    std::string m_strUpgradeFile;

    QLabel* m_lblFile = nullptr;
    QLineEdit* m_editPath = nullptr;
    CxSkinButton* m_btnBrowse = nullptr;
    CxSkinButton* m_btnUpgrade = nullptr;
};
