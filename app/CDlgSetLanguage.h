// The language page of the settings window: a drop-down list of the
// languages the configuration offers. Each entry carries the row of the
// language table it stands for (26 for an offered language the table lacks).
// Every time the page shows, the list selects the page's language, or
// nothing when that language is not offered.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "AppConfig.h"
#include "CSettingPage.h"

class QComboBox;
class QLabel;
class QShowEvent;

class CDlgSetLanguage final : public CSettingPage {
    Q_OBJECT
public:
    // language: the language-table row in use; offered: the configuration's
    // offered languages, copied.
    CDlgSetLanguage(QWidget* settingWindow, const QRect& page, int language,
                    const std::map<int, LanguageListEntry>& offered);

    void ApplyTexts() override;

    // The item data of the selected entry; nullopt when none is selected.
    std::optional<int> SelectedLanguage() const;

    // The page's language-table row: written by the settings window's OK,
    // selected again every time the page shows.
    int m_nSelLanguage;
    const std::map<int, LanguageListEntry> m_offeredLanguages;
    bool m_bFilled = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();

    QLabel* m_stLanguage;
    QComboBox* m_cmbLanguage;
    std::vector<int> m_itemData;
};
