// The configuration page of the batch page: a configuration file to import
// into the checked devices, and the button that restores their defaults.
#pragma once

#include <string>

#include "CBatchRequestPage.h"

class QFrame;
class QLabel;
class QLineEdit;

class CDlgConfiguration : public CBatchRequestPage {
    Q_OBJECT
public:
    static constexpr int kPageId = 10;
    explicit CDlgConfiguration(CDlgOperate* operate);
    void ApplyLanguage() override;
    void OnBnClickedBrowse();
    void OnBnClickedImport();
    void OnBnClickedDefault();

    // The chosen configuration file in the ANSI code page.
    std::string m_strConfigFile;

    QLabel* m_lblFile = nullptr;
    QLineEdit* m_editPath = nullptr;
    CxSkinButton* m_btnBrowse = nullptr;
    CxSkinButton* m_btnImport = nullptr;
    QFrame* m_line = nullptr;
    CxSkinButton* m_btnDefault = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
