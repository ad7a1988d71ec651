/*
 * Keeps a set of check boxes in step with a bit mask. The table kColumnBoxes drives creation,
 * texts, places and reading back. A show copies m_nPageMask into the boxes and CheckedMask reads
 * them without storing, so ticks that nobody writes to the mask are lost at the next show.
 */
#include "CDlgSetDevInfo.h"

#include <QCheckBox>
#include <QShowEvent>
#include <vector>

#include "Language.h"

namespace {
constexpr int kBoxWidthUnits = 92;
constexpr int kBoxHeightUnits = 10;
}  // namespace

CDlgSetDevInfo::CDlgSetDevInfo(QWidget* settingWindow, const QRect& page, uint32_t columnMask,
                               bool showModel)
    : CSettingPage(settingWindow, page), m_nPageMask(columnMask), m_bModelColumn(showModel) {
    for (const settings::ColumnBox& c : settings::kColumnBoxes) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("chkColumn%1").arg(c.bit));
        box->setEnabled(c.enabled);
        // Bits count from 1 and slots from 0: bit 14 goes to slot 13, and Box() applies the same
        // shift.
        m_boxes[static_cast<size_t>(c.bit - 1)] = box;
    }
    ApplyTexts();  // places the boxes at their template places
    CheckFromMask();
}

void CDlgSetDevInfo::ApplyTexts() {
    for (const settings::ColumnBox& c : settings::kColumnBoxes)
        Box(c.bit)->setText(CLanguage::Text(c.captionKey));
    // Until the page first shows, every box keeps its template place.
    PlaceBoxes(m_bFirstShow || m_bModelColumn);
}

void CDlgSetDevInfo::PlaceBoxes(bool showModel) {
    for (const settings::ColumnBox& c : settings::kColumnBoxes) {
        const QPoint at = settings::ColumnBoxPlace(c.bit, showModel);
        PlaceFitted(Box(c.bit),
                    settings::DialogUnits(at.x(), at.y(), kBoxWidthUnits, kBoxHeightUnits));
    }
}

void CDlgSetDevInfo::CheckFromMask() {
    for (const settings::ColumnBox& c : settings::kColumnBoxes)
        Box(c.bit)->setChecked(settings::BoxChecked(m_nPageMask, c.bit));
}

void CDlgSetDevInfo::showEvent(QShowEvent* event) {
    CSettingPage::showEvent(event);
    // A window system's own show (a restore) keeps what the user chose.
    if (event->spontaneous()) return;
    if (m_bFirstShow) {
        m_bFirstShow = false;
        // Later calls of ApplyTexts keep the closed gap, because m_bFirstShow is false by then and
        // m_bModelColumn decides.
        if (!m_bModelColumn) {
            Box(settings::kModelBit)->hide();
            PlaceBoxes(false);
        }
    }
    // A hidden model box is set as well, since CheckedMask reads it like the others.
    CheckFromMask();
}

uint32_t CDlgSetDevInfo::CheckedMask() const {
    // One slot more than there are boxes, so that the bit number itself is the index; slot 0 stays
    // false.
    std::vector<bool> checked(settings::kColumnBoxCount + 1, false);
    for (const settings::ColumnBox& c : settings::kColumnBoxes)
        checked[static_cast<size_t>(c.bit)] = Box(c.bit)->isChecked();
    return settings::ColumnMaskOfBoxes(checked);
}
