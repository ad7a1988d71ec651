// The search-parameter page of the settings window: whether the program
// searches periodically, and the period in minutes from the configuration's
// choices. Every time the page shows it refills from its stored values; the
// period controls are usable only while periodic search is checked, and the
// whole setting is off when the configuration offers no period.
#pragma once

#include <cstdint>
#include <vector>

#include "CSettingPage.h"
#include "SearchPeriod.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QShowEvent;

class CDlgSetSearchParam final : public CSettingPage {
    Q_OBJECT
public:
    CDlgSetSearchParam(QWidget* settingWindow, const QRect& page, bool periodic, int32_t minutes,
                       const std::vector<int>& choices);

    void ApplyTexts() override;

    // What the page shows now: the check box, and the selected period (0
    // when no entry is selected).
    SearchPeriod Chosen() const;

    // Written by the settings window's OK, shown again every time the page
    // shows.
    bool m_bPeriodic;
    int32_t m_nMinutes;
    const std::vector<int> m_choices;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnablePeriod();

    QLabel* m_stPeriodic;
    QCheckBox* m_chkPeriodic;
    QLabel* m_stPeriod;
    QComboBox* m_cmbPeriod;
    QLabel* m_stMinute;
};
