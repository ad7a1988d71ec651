// What the settings window decides without a widget: the rows behind the
// offered languages, the period list, where the column boxes go, the column
// mask OK applies, and when OK has anything to send.
#include "SettingsRules.h"

#include <gtest/gtest.h>

namespace {

using settings::AppliedSettings;

TEST(SettingsRules, OfferedLanguagesMapToTheirTableRowsOrToTheUnknownRow) {
    const std::map<int, LanguageListEntry> offered = {
        {0, {QStringLiteral("English"), QStringLiteral("eng")}},
        {1, {QStringLiteral("Other"), QStringLiteral("xx")}},
        {2, {QStringLiteral("Chinese"), QStringLiteral("CHS")}},  // case does not matter
        {3, {QStringLiteral("Türkçe"), QStringLiteral("Tr")}},    // the file, not the code
        {4,
         {QStringLiteral("Bare"), QStringLiteral("eng.lang")}},  // the whole file name is no base
    };
    EXPECT_EQ(settings::LanguageItemData(offered), (std::vector<int>{0, 26, 1, 10, 26}));
}

TEST(SettingsRules, TheListSelectsTheFirstEntryOfTheLanguageOrNone) {
    const std::vector<int> data = {0, 26, 1, 1};
    EXPECT_EQ(settings::EntryOfValue(data, 1), 2);
    EXPECT_EQ(settings::EntryOfValue(data, 0), 0);
    EXPECT_EQ(settings::EntryOfValue(data, 5), -1);  // not offered: no selection
}

TEST(SettingsRules, PeriodListSelectsTheLastEqualChoice) {
    struct Case {
        std::vector<int> choices;
        int minutes;
        QStringList texts;
        int selected;
    } cases[] = {
        {{5, 10, 30}, 10, {"5", "10", "30"}, 1},
        {{10, 5, 10}, 10, {"10", "5", "10"}, 2},
        {{5, 10, 30}, 7, {"5", "10", "30"}, -1},
        {{-1, 0}, 0, {"-1", "0"}, 1},
        {{}, 5, {}, -1},
    };
    for (const Case& c : cases) {
        const settings::PeriodList list = settings::FillPeriodList(c.choices, c.minutes);
        EXPECT_EQ(list.texts, c.texts) << c.minutes;
        EXPECT_EQ(list.selected, c.selected) << c.minutes;
    }
}

TEST(SettingsRules, MinutesOfTheSelectedEntry) {
    EXPECT_EQ(settings::MinutesOfEntry(QStringLiteral("10")), 10);
    EXPECT_EQ(settings::MinutesOfEntry(std::nullopt), 0);                   // no selection
    EXPECT_EQ(settings::MinutesOfEntry(QStringLiteral("4294967306")), 10);  // the low 32 bits
}

TEST(SettingsRules, WithoutTheModelColumnThreeBoxesCloseTheGap) {
    struct Case {
        int bit;
        QPoint withModel;
        QPoint withoutModel;
    } cases[] = {
        {9, {37, 100}, {37, 100}},     // hidden
        {10, {136, 100}, {37, 100}},   // into the model box's place
        {12, {136, 120}, {136, 100}},  // into the cloud box's place
        {14, {136, 139}, {136, 120}},  // into the start-time box's place
        {11, {37, 120}, {37, 120}},   {13, {38, 139}, {38, 139}}, {1, {37, 20}, {37, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::ColumnBoxPlace(c.bit, true), c.withModel) << c.bit;
        EXPECT_EQ(settings::ColumnBoxPlace(c.bit, false), c.withoutModel) << c.bit;
        EXPECT_TRUE(settings::ColumnBoxShown(c.bit, true));
        EXPECT_EQ(settings::ColumnBoxShown(c.bit, false), c.bit != 9) << c.bit;
    }
}

TEST(SettingsRules, TheColumnMaskAlwaysKeepsTheColumnsTheListNeeds) {
    std::vector<bool> checked(15, false);
    // Nothing checked, not even the fixed boxes: row number, address, MAC and
    // login state stay.
    EXPECT_EQ(settings::ColumnMaskOfBoxes(checked), 0x4007u);
    checked[4] = checked[9] = true;
    EXPECT_EQ(settings::ColumnMaskOfBoxes(checked), 0x4007u | (1u << 4) | (1u << 9));
    // Only the enabled boxes are the user's; the table says which.
    for (const settings::ColumnBox& c : settings::kColumnBoxes)
        EXPECT_EQ(c.enabled, c.bit != 1 && c.bit != 2 && c.bit != 14) << c.bit;
}

TEST(SettingsRules, LanguageIsAppliedOnlyWhenARowOfTheTableIsChosenAnew) {
    struct Case {
        const char* what;
        int applied;
        std::optional<int> selected;
        std::optional<int> sent;
    } cases[] = {
        {"a new row", 0, 1, 1},
        {"the applied row", 1, 1, std::nullopt},
        {"a language the table lacks", 0, 26, std::nullopt},
        {"no selection while another language is applied", 5, std::nullopt, std::nullopt},
        {"no selection while the first language is applied", 0, std::nullopt, std::nullopt},
        {"the last row", 0, 25, 25},
    };
    for (const Case& c : cases) {
        AppliedSettings applied(c.applied, 0x4007, {});
        int page = -7;
        EXPECT_EQ(applied.ApplyLanguage(c.selected, &page), c.sent) << c.what;
        const int now = c.sent ? *c.sent : c.applied;
        EXPECT_EQ(applied.Language(), now) << c.what;
        EXPECT_EQ(page, now) << c.what;  // the page shows the applied language next time
    }
}

TEST(SettingsRules, ColumnsAndPeriodAreSentOnlyWhenTheyChange) {
    AppliedSettings applied(0, 0x47FF, SearchPeriod{false, 5});
    EXPECT_EQ(applied.ApplyColumns(0x47FF), std::nullopt);
    EXPECT_EQ(applied.ApplyColumns(0x47EF), std::optional<uint32_t>(0x47EF));
    EXPECT_EQ(applied.ApplyColumns(0x47EF), std::nullopt);

    EXPECT_EQ(applied.ApplyPeriod({false, 5}), nullptr);
    const SearchPeriod* sent = applied.ApplyPeriod({true, 10});
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent, &applied.Period());  // the record the message points to outlives the send
    EXPECT_EQ(*sent, (SearchPeriod{true, 10}));
    EXPECT_EQ(applied.ApplyPeriod({true, 10}), nullptr);
    EXPECT_NE(applied.ApplyPeriod({false, 10}), nullptr);  // either value counts
}

}  // namespace

TEST(SettingsRules, TheSettingsWindowIsCentredOnlyAtItsFirstOpening) {
    const QRect owner(100, 50, 1211, 700);
    const std::optional<QPoint> first = settings::OpeningPlace(false, owner, QSize(534, 354));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(QRect(*first, QSize(534, 354)).center(), owner.center());
    EXPECT_EQ(settings::OpeningPlace(true, owner, QSize(534, 354)), std::nullopt);
}
