/*
 * Computes the choices and layout of the settings pages from plain values. For languages, each
 * offered file is turned into a table row, which serves both to find the entry to select and as
 * the value ApplyLanguage checks; the column boxes likewise become the mask for ApplyColumns. The
 * functions keep no state: only AppliedSettings remembers anything, and it stores a change before
 * returning it, so a result the caller drops is not offered again.
 */
#include "SettingsRules.h"

#include "Language.h"
#include "Tool.h"

namespace settings {

namespace {
// Dialog base units of the 8-point dialog font at 96 dots per inch.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
}  // namespace

QRect DialogUnits(int x, int y, int width, int height) {
    const int left = x * kBaseUnitX / 4;
    const int top = y * kBaseUnitY / 8;
    // The far edges are converted, not the size, so rectangles that touch in dialog units still
    // touch after rounding down: x 1, width 1 gives 1 to 3, 2 pixels wide, where the width alone
    // would give 1.
    const int right = (x + width) * kBaseUnitX / 4;
    const int bottom = (y + height) * kBaseUnitY / 8;
    return QRect(left, top, right - left, bottom - top);
}

bool IsPage(int itemData) {
    return itemData == kPageLanguage || itemData == kPageColumns || itemData == kPageAbout ||
           itemData == kPageSearch;
}

std::optional<QPoint> OpeningPlace(bool openedBefore, const QRect& ownerFrame, const QSize& size) {
    if (openedBefore) return std::nullopt;
    return ownerFrame.center() - QRect(QPoint(0, 0), size).center();
}

int LanguageRowOfFileBase(const QString& fileBase) {
    for (const LanguageEntry& row : g_LanguageTable) {
        const qsizetype dot = row.fileName.indexOf(QLatin1Char('.'));
        if (dot < 0) continue;
        if (row.fileName.left(dot).compare(fileBase, Qt::CaseInsensitive) == 0) return row.index;
    }
    return kUnknownLanguage;
}

std::vector<int> LanguageItemData(const std::map<int, LanguageListEntry>& offered) {
    std::vector<int> data;
    data.reserve(offered.size());
    // An unknown language still gets its slot, so that index i here stays the i-th offered entry.
    for (const auto& entry : offered) data.push_back(LanguageRowOfFileBase(entry.second.fileBase));
    return data;
}

int EntryOfValue(const std::vector<int>& itemData, int language) {
    for (size_t i = 0; i < itemData.size(); ++i)
        if (itemData[i] == language) return static_cast<int>(i);
    return -1;
}

PeriodList FillPeriodList(const std::vector<int>& choices, int minutes) {
    PeriodList list;
    for (const int choice : choices) {
        // Taken before the append, the size is the index of the entry about to be added: choices
        // 5, 10, 10 with minutes 10 select entry 2.
        if (choice == minutes) list.selected = static_cast<int>(list.texts.size());
        list.texts.append(QString::number(choice));
    }
    return list;
}

int32_t MinutesOfEntry(const std::optional<QString>& selectedText) {
    if (!selectedText) return 0;
    int64_t minutes = 0;
    Tool::ParseInt64(*selectedText, &minutes, 10);
    return static_cast<int32_t>(minutes);
}

// ColumnBoxPlace reads the row of a bit at index bit - 1, so the rows must stay in bit order
// without gaps.
const ColumnBox kColumnBoxes[kColumnBoxCount] = {
    {1, LANGKEY("ck.IP"), {37, 20}, false},
    {2, LANGKEY("ck.MAC"), {136, 20}, false},
    {3, LANGKEY("tx.ActivateDevice"), {37, 40}, true},
    {4, LANGKEY("ck.Type"), {136, 40}, true},
    {5, LANGKEY("ck.Version"), {37, 60}, true},
    {6, LANGKEY("ck.HTTP_port"), {136, 60}, true},
    {7, LANGKEY("ck.TCP_port"), {37, 80}, true},
    {8, LANGKEY("ck.Onvif_port"), {136, 80}, true},
    {9, LANGKEY("ck.Model"), {37, 100}, true},
    {10, LANGKEY("ck.Cloud"), {136, 100}, true},
    {11, LANGKEY("ck.Dev_time"), {37, 120}, true},
    {12, LANGKEY("ck.Dev_start_time"), {136, 120}, true},
    {13, LANGKEY("ck.Release_time"), {38, 139}, true},
    {14, LANGKEY("ck.Login_state"), {136, 139}, false},
};

bool ColumnBoxShown(int bit, bool showModel) {
    return showModel || bit != kModelBit;
}

// The bit must be 1 to 14, as it is not checked. Without the model column, box 12 moves from (136,
// 120) to (136, 100), while 11 and 13 stay.
QPoint ColumnBoxPlace(int bit, bool showModel) {
    const auto placeOf = [](int b) { return kColumnBoxes[b - 1].place; };
    if (!showModel) {
        // Each box of the chain takes the place of the one before it.
        switch (bit) {
            case 10:
                return placeOf(9);
            case 12:
                return placeOf(10);
            case 14:
                return placeOf(12);
            default:
                break;
        }
    }
    return placeOf(bit);
}

uint32_t ColumnMaskOfBoxes(const std::vector<bool>& checkedByBit) {
    uint32_t mask = static_cast<uint32_t>(AppConfig::kFixedColumns);
    // Index 0 is not read, and a short vector leaves its missing boxes unchecked. Boxes 3 and 5
    // add 8 + 32 = 40.
    for (int bit = 1; bit <= kColumnBoxCount && bit < static_cast<int>(checkedByBit.size()); ++bit)
        if (checkedByBit[static_cast<size_t>(bit)]) mask |= 1u << bit;
    return mask;
}

std::optional<int> AppliedSettings::ApplyLanguage(std::optional<int> itemData, int* pageLanguage) {
    // No selection means the user chose nothing: the applied language stays.
    if (itemData && *itemData >= 0 && *itemData < kLanguageCount &&
        *itemData != m_nAppliedLanguage) {
        m_nAppliedLanguage = *itemData;
        if (pageLanguage) *pageLanguage = m_nAppliedLanguage;
        return m_nAppliedLanguage;
    }
    if (pageLanguage) *pageLanguage = m_nAppliedLanguage;
    return std::nullopt;
}

std::optional<uint32_t> AppliedSettings::ApplyColumns(uint32_t mask) {
    if (mask == m_nAppliedColumnMask) return std::nullopt;
    m_nAppliedColumnMask = mask;
    return mask;
}

// Both fields count, so new minutes are a change even while periodic is false. The pointer is to
// the member: it lasts as long as this object, and the next change overwrites what it shows.
const SearchPeriod* AppliedSettings::ApplyPeriod(const SearchPeriod& chosen) {
    if (chosen == m_appliedPeriod) return nullptr;
    m_appliedPeriod = chosen;
    return &m_appliedPeriod;
}

}  // namespace settings
