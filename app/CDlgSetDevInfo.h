// The column page of the settings window: one check box per column of the
// device list (the row-number column has none). The boxes of the address,
// MAC and login-state columns are shown but cannot be changed: the device
// list always shows those columns. Without the model column (the
// configuration's Show_Model) its box is hidden and the boxes after it close
// the gap. Every time the page shows, the boxes show the page's mask.
#pragma once

#include <array>
#include <cstdint>

#include "CSettingPage.h"
#include "SettingsRules.h"

class QCheckBox;
class QShowEvent;

class CDlgSetDevInfo final : public CSettingPage {
    Q_OBJECT
public:
    CDlgSetDevInfo(QWidget* settingWindow, const QRect& page, uint32_t columnMask, bool showModel);

    void ApplyTexts() override;

    // The mask of the boxes as they are checked now, with the columns the
    // list always shows.
    uint32_t CheckedMask() const;

    // The box of mask bit 1 to 14.
    QCheckBox* Box(int bit) const { return m_boxes[static_cast<size_t>(bit - 1)]; }

    // Written by the settings window's OK, shown again every time the page
    // shows.
    uint32_t m_nPageMask;
    const bool m_bModelColumn;
    bool m_bFirstShow = true;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PlaceBoxes(bool showModel);
    void CheckFromMask();

    std::array<QCheckBox*, settings::kColumnBoxCount> m_boxes{};
};
