// What the settings window and its pages decide, without a widget: which
// offered language stands for which row of the language table, which entry a
// list selects, where the column boxes go, the column mask that OK applies,
// the search period read from the page, and the values last applied, which
// decide whether OK has anything to tell the main window.
//
// The window reads its controls, hands the plain values to these functions
// and sends what they return; tests reach every rule here directly.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "AppConfig.h"
#include "SearchPeriod.h"

namespace settings {

// The pages, by the item data of their tree items.
constexpr int kPageLanguage = 5;
constexpr int kPageColumns = 6;
constexpr int kPageAbout = 12;
constexpr int kPageSearch = 13;
bool IsPage(int itemData);

// A rectangle of the settings window's templates, laid out in dialog units
// of their 8-point dialog font, in pixels.
QRect DialogUnits(int x, int y, int width, int height);

// The dark header band by which the settings and help windows are dragged.
constexpr int kHeaderHeight = 50;
// A press drags the window when it lands in the header, above y = 50.
inline bool IsDragPress(int clientY) {
    return clientY < kHeaderHeight;
}

// Where the settings window goes as it opens: centred over the main window's
// frame the first time; afterwards nowhere (nullopt), so that it comes back
// where it was last, a place the user dragged it to included.
std::optional<QPoint> OpeningPlace(bool openedBefore, const QRect& ownerFrame, const QSize& size);

// Item data of an offered language that no row of the language table has.
constexpr int kUnknownLanguage = 26;

// The first row of the language table whose file name, cut before its first
// ".", equals fileBase ignoring case (rows without a "." never match), or
// kUnknownLanguage.
int LanguageRowOfFileBase(const QString& fileBase);

// The item data of each offered language, in position order.
std::vector<int> LanguageItemData(const std::map<int, LanguageListEntry>& offered);

// The first entry whose item data is language, or -1 (no selection).
int EntryOfValue(const std::vector<int>& itemData, int language);

// The entries of the period list for the choices, formatted "%d", and the
// one to select: the last entry equal to minutes (each equal entry is
// selected as it is added), or -1 when none is.
struct PeriodList {
    QStringList texts;
    int selected = -1;
};
PeriodList FillPeriodList(const std::vector<int>& choices, int minutes);

// The minutes of the selected period entry: the text as a decimal number,
// its low 32 bits; no selection (nullopt) gives 0.
int32_t MinutesOfEntry(const std::optional<QString>& selectedText);

// One check box of the column page: the mask bit and device-list column it
// stands for, the key of its caption, its place in dialog units, and whether
// the user may change it (the address, MAC and login-state columns are
// always shown).
struct ColumnBox {
    int bit;
    const char* captionKey;
    QPoint place;
    bool enabled;
};
constexpr int kColumnBoxCount = 14;
extern const ColumnBox kColumnBoxes[kColumnBoxCount];  // in bit order, bits 1 to 14
constexpr int kModelBit = 9;

// Whether the box of bit shows, and where (dialog units): without the model
// column its box is hidden and the boxes of the cloud id, the start time
// and the login state move up into the gap, each into the place of the box
// before it in that chain (model, cloud id, start time).
bool ColumnBoxShown(int bit, bool showModel);
QPoint ColumnBoxPlace(int bit, bool showModel);

// The mask the column page applies: bit i set for each checked box i, and
// always the columns the device list cannot do without (row number,
// address, MAC, login state), whatever their boxes show.
uint32_t ColumnMaskOfBoxes(const std::vector<bool>& checkedByBit);
inline bool BoxChecked(uint32_t mask, int bit) {
    return (mask >> bit) & 1u;
}

// The values the settings window last applied, starting as the main
// window's, and the decisions of OK: each Apply returns what to send to the
// main window, or nothing when the choice equals what is applied or is no
// choice at all.
class AppliedSettings {
public:
    AppliedSettings(int language, uint32_t columnMask, SearchPeriod period)
        : m_nAppliedLanguage(language), m_nAppliedColumnMask(columnMask), m_appliedPeriod(period) {}

    // itemData: the item data of the selected language entry, nullopt when
    // the list shows no selection. Only a row of the table (0 to 25) that
    // differs from the applied one is applied; pageLanguage becomes the
    // applied language either way.
    std::optional<int> ApplyLanguage(std::optional<int> itemData, int* pageLanguage);

    // The mask of the column page's boxes (ColumnMaskOfBoxes).
    std::optional<uint32_t> ApplyColumns(uint32_t mask);

    // The page's choice; on a change, the applied record whose address
    // UM_SEARCH_PERIOD carries.
    const SearchPeriod* ApplyPeriod(const SearchPeriod& chosen);

    int Language() const { return m_nAppliedLanguage; }
    uint32_t ColumnMask() const { return m_nAppliedColumnMask; }
    const SearchPeriod& Period() const { return m_appliedPeriod; }

private:
    int m_nAppliedLanguage;
    uint32_t m_nAppliedColumnMask;
    SearchPeriod m_appliedPeriod;
};

}  // namespace settings
