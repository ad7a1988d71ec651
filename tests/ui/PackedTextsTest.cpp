// The texts of a list row kept in one block.
#include "PackedTexts.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <iterator>
#include <vector>

namespace {

QStringList All(const PackedTexts& row) {
    QStringList texts;
    for (int i = 0; i < row.Count(); ++i) texts << row.At(i);
    return texts;
}

TEST(PackedTextsTest, SetAndInsertKeepEveryOtherText) {
    struct Step {
        enum { kSet, kInsert } op;
        int index;
        const char16_t* text;
        QStringList expected;
    } steps[] = {
        {Step::kSet, 0, u"1", {"1"}},
        {Step::kSet, 3, u"192.168.1.10", {"1", "", "", "192.168.1.10"}},  // grows with empty texts
        {Step::kSet, 1, u"02:1F:57:00:00:10", {"1", "02:1F:57:00:00:10", "", "192.168.1.10"}},
        {Step::kSet, 1, u"", {"1", "", "", "192.168.1.10"}},          // shrinks a text
        {Step::kSet, 1, u"Café", {"1", "Café", "", "192.168.1.10"}},  // Latin-1 beyond ASCII
        // Beyond Latin-1: the texts already there stay as they were.
        {Step::kSet, 2, u"已登录", {"1", "Café", "已登录", "192.168.1.10"}},
        {Step::kSet, 2, u"已登录", {"1", "Café", "已登录", "192.168.1.10"}},  // the same again
        {Step::kInsert, 0, u"x", {"x", "1", "Café", "已登录", "192.168.1.10"}},
        {Step::kInsert, 3, u"", {"x", "1", "Café", "", "已登录", "192.168.1.10"}},
        // Appends, then two refusals.
        {Step::kInsert, 9, u"end", {"x", "1", "Café", "", "已登录", "192.168.1.10", "end"}},
        {Step::kSet, -1, u"no", {"x", "1", "Café", "", "已登录", "192.168.1.10", "end"}},
        {Step::kInsert, -1, u"no", {"x", "1", "Café", "", "已登录", "192.168.1.10", "end"}},
        // Empty texts appended past the end still count; a Latin-1 text
        // appended to a UTF-16 row is widened.
        {Step::kSet, 8, u"", {"x", "1", "Café", "", "已登录", "192.168.1.10", "end", "", ""}},
        {Step::kSet,
         9,
         u"last",
         {"x", "1", "Café", "", "已登录", "192.168.1.10", "end", "", "", "last"}},
        {Step::kSet,
         8,
         u"8",
         {"x", "1", "Café", "", "已登录", "192.168.1.10", "end", "", "8", "last"}},
    };
    // The same steps again with every Latin-1 text set as Latin-1 bytes.
    for (const bool latin1Sets : {false, true}) {
        PackedTexts row;
        EXPECT_EQ(row.Count(), 0);
        for (const Step& s : steps) {
            const QString text = QString::fromUtf16(s.text);
            const QByteArray latin1 = text.toLatin1();
            if (s.op == Step::kInsert)
                row.Insert(s.index, text);
            else if (latin1Sets && QString::fromLatin1(latin1) == text)
                row.Set(s.index, QLatin1StringView(latin1));
            else
                row.Set(s.index, text);
            EXPECT_EQ(All(row), s.expected)
                << s.index << " " << text.toStdString() << (latin1Sets ? " as Latin-1" : "");
        }
        row.Shrink();
        EXPECT_EQ(All(row), steps[std::size(steps) - 1].expected);
        EXPECT_EQ(row.At(7), QString());
        EXPECT_EQ(row.At(-1), QString());
    }
}

TEST(PackedTextsTest, LongTextsAndCopiesStayApart) {
    // Ends past 65535 characters need all four bytes of their stored end.
    const QString longText(70000, QChar('a'));
    PackedTexts row;
    row.Set(0, longText);
    row.Set(1, QStringLiteral("tail"));
    EXPECT_EQ(row.At(0), longText);
    EXPECT_EQ(row.At(1), QStringLiteral("tail"));

    PackedTexts copy = row;
    copy.Set(1, QStringLiteral("changed"));
    EXPECT_EQ(row.At(1), QStringLiteral("tail"));
    EXPECT_EQ(copy.At(1), QStringLiteral("changed"));
    EXPECT_EQ(copy.At(0), longText);

    // A text beyond Latin-1 inserted into a row of long texts keeps them.
    copy.Insert(1, QStringLiteral("已登录"));
    EXPECT_EQ(copy.At(0), longText);
    EXPECT_EQ(copy.At(1), QStringLiteral("已登录"));
    EXPECT_EQ(copy.At(2), QStringLiteral("changed"));
    EXPECT_EQ(row.At(1), QStringLiteral("tail"));

    // Appending to a copy leaves the original as it was.
    copy.Set(4, QStringLiteral("more"));
    EXPECT_EQ(row.Count(), 2);
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.At(4), QStringLiteral("more"));
    EXPECT_EQ(copy.At(3), QString());
    EXPECT_EQ(copy.At(2), QStringLiteral("changed"));

    // A text beyond Latin-1 appended to a Latin-1 row widens the texts before it.
    row.Set(2, QStringLiteral("已登录"));
    EXPECT_EQ(row.At(0), longText);
    EXPECT_EQ(row.At(1), QStringLiteral("tail"));
    EXPECT_EQ(row.At(2), QStringLiteral("已登录"));
}

// Texts compared where they lie: by what they read, whatever the rows' forms.
TEST(PackedTextsTest, SameTextComparesWhatTheTextsRead) {
    const auto row = [](std::initializer_list<const char16_t*> texts) {
        PackedTexts r;
        int i = 0;
        for (const char16_t* t : texts) r.Set(i++, QString::fromUtf16(t));
        return r;
    };
    const PackedTexts a = row({u"1", u"127.0.0.1", u"", u"Café"});
    struct Case {
        const char* name;
        PackedTexts other;
        std::vector<bool> same;  // for indexes -1 .. 5
    } cases[] = {
        {"itself", a, {true, true, true, true, true, true, true}},
        {"one text longer", row({u"1", u"127.0.0.10", u"", u"Café"}),
         {true, true, false, true, true, true, true}},
        {"same length, other text", row({u"2", u"127.0.0.1", u"", u"Cafe"}),
         {true, false, true, true, false, true, true}},
        {"UTF-16 row", row({u"1", u"127.0.0.1", u"已登录", u"Café"}),
         {true, true, true, false, true, true, true}},
        {"shorter row", row({u"1"}), {true, true, false, true, false, true, true}},
        {"empty row", PackedTexts(), {true, false, false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        for (int index = -1; index <= 5; ++index) {
            EXPECT_EQ(a.SameText(index, c.other), c.same[size_t(index + 1)]) << c.name << " " << index;
            EXPECT_EQ(c.other.SameText(index, a), c.same[size_t(index + 1)]) << c.name << " " << index;
        }
    }
    // Latin-1 texts read where they lie; a UTF-16 row has none.
    QLatin1StringView view;
    ASSERT_TRUE(a.Latin1At(3, &view));
    EXPECT_EQ(QString(view), QStringLiteral("Café"));
    ASSERT_TRUE(a.Latin1At(7, &view));
    EXPECT_TRUE(view.isEmpty());
    EXPECT_FALSE(row({u"1", u"已登录"}).Latin1At(0, &view));

    // A copy shares the block until either changes.
    PackedTexts copy = a;
    EXPECT_TRUE(copy.SharesBlock(a));
    copy.Set(1, QStringLiteral("127.0.0.1"));
    copy.Set(1, QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(copy.SharesBlock(a));
    EXPECT_FALSE(a.SharesBlock(row({u"1", u"127.0.0.1", u"", u"Café"})));
}

// A row built whole reads as the same row filled cell by cell, and edits of
// it afterwards work as on any row.
TEST(PackedTextsTest, ARowBuiltWholeIsTheRowFilledCellByCell) {
    const std::vector<std::vector<const char*>> rows = {
        {"17", "127.0.0.17", "02:1F:57:00:00:11", "--", "IPC", "V5.2.1", "80", "34567", "--"},
        {"", "x", "", ""},  // empty texts, first and last among them
        {"Caf\xe9"},        // Latin-1 beyond ASCII
        {},
    };
    for (const auto& texts : rows) {
        std::vector<QLatin1StringView> views;
        PackedTexts byCell;
        for (const char* t : texts) {
            views.emplace_back(t);
            byCell.Set(static_cast<int>(views.size()) - 1, views.back());
        }
        PackedTexts whole;
        whole.Set(0, QStringLiteral("replaced by the assignment"));
        whole.Assign(views.data(), static_cast<int>(views.size()));
        EXPECT_EQ(All(whole), All(byCell)) << texts.size();
        for (int i = 0; i <= static_cast<int>(texts.size()); ++i)
            EXPECT_TRUE(whole.SameText(i, byCell)) << texts.size() << " " << i;

        whole.Set(1, QStringLiteral("changed"));
        whole.Set(static_cast<int>(texts.size()) + 1, QStringLiteral("已登录"));
        QStringList expected = All(byCell);
        while (expected.size() < static_cast<int>(texts.size()) + 2) expected << QString();
        expected[1] = QStringLiteral("changed");
        expected.back() = QStringLiteral("已登录");
        EXPECT_EQ(All(whole), expected) << texts.size();
    }
}

}  // namespace
