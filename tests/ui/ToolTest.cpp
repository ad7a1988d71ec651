/*
 * Checks the Tool helpers for numbers, edits, text conversion, trees, folders and scrambled ids.
 * The edit helpers change the widget in place, so a test sets a text, calls the helper and reads
 * the text back. Widgets need a QApplication, which has to exist before these tests run. The ANSI
 * code page is shared state: tests that need CP936 hold an AnsiCodePage, and the others count on
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdlib>

#include "CodePage.h"
#include "Sealword.h"
#include "Tool.h"

namespace {

// Runs a test body with a legacy ANSI code page and restores UTF-8 after it.
struct AnsiCodePage {
    // gtest's ASSERT macros cannot be used in a constructor, so a page that cannot be set is
    // reported and the test goes on.
    explicit AnsiCodePage(unsigned cp) { EXPECT_TRUE(platform::SetAnsiCodePage(cp)); }
    // Sets UTF-8 rather than the page that was active before, so a nested guard would end the
    // outer one's page early.
    ~AnsiCodePage() { platform::SetAnsiCodePage(platform::kCodePageUtf8); }
};

TEST(Tool, ExeDirectoryIsTheTestProgramsFolder) {
    const QString dir = GetExeDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    // The name is appended without a separator, which works because the folder ends in a slash.
    EXPECT_TRUE(QFileInfo::exists(dir + "tool_tests"));
}

TEST(Tool, ParseIntFollowsTheStringToIntegerRules) {
    struct Case {
        const char* text;
        int base;
        int expected;
    } cases[] = {{" 42x", 10, 42}, {"", 10, 0}, {"-7", 10, -7}, {"abc", 10, 0},
                 {"ff", 16, 255}, {"4294967297", 10, 1}, {"2147483648", 10, INT32_MIN}};
    for (const Case& c : cases) {
        // 99 is no expected result, so it shows that the value is written even for an empty text
        // or abc, which give 0 and still return true.
        int value = 99;
        EXPECT_TRUE(Tool::ParseInt(QString::fromUtf8(c.text), &value, c.base));
        EXPECT_EQ(value, c.expected) << c.text;
        int64_t wide = 99;
        // The 64-bit variant is held to the same 32-bit results: 4294967297 is 2^32 + 1 and gives
        // 1, and 2^31 gives -2^31.
        Tool::ParseInt64(QString::fromUtf8(c.text), &wide, c.base);
        EXPECT_EQ(wide, c.expected) << c.text;
    }
}

// Empty text and 0 become the lower limit, but -5 becomes the upper one, 1024. Text in range is
// rewritten as a plain number: 007 as 7, 12a as 12.
TEST(Tool, ClampEditNumberKeepsTextAndValueInRange) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"0", "1"},     {"2000", "1024"}, {"007", "7"},   {"12a", "12"}, {"", "1"}, {"-5", "1024"},
        {"512", "512"}, {" 5", "5"},
        // Beyond 32 and 64 bits: out of range, never wrapped back into it.
        {"4294967297", "1024"}, {"99999999999999999999999", "1024"},
    };
    QLineEdit edit;
    for (const Case& c : cases) {
        edit.setText(QString::fromUtf8(c.typed));
        Tool::ClampEditNumber(&edit, 1, 1024);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown)) << c.typed;
        int value = 0;
        Tool::ParseInt(edit.text(), &value, 10);
        EXPECT_EQ(QString::number(value), edit.text()) << "callers read what the user sees";
        EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    }
}

TEST(Tool, LimitEditUtf8BytesTrimsAndCutsOnWholeCharacters) {
    QLineEdit edit;
    edit.setText(QString(100, QChar(0x4E2D)));  // 300 UTF-8 bytes
    Tool::LimitEditUtf8Bytes(&edit);
    // 85 characters take 255 bytes; one more would make 258.
    EXPECT_EQ(edit.text(), QString(85, QChar(0x4E2D)));
    edit.setText("abc   ");
    Tool::LimitEditUtf8Bytes(&edit);
    EXPECT_EQ(edit.text(), "abc");
    // The emoji is two UTF-16 units, so a cut between them would leave half a pair behind the 255
    // letters.
    edit.setText(QString(255, 'a') + QStringLiteral("😀"));  // a 4-byte character would cross 256
    Tool::LimitEditUtf8Bytes(&edit);
    EXPECT_EQ(edit.text(), QString(255, 'a'));
}

TEST(Tool, LimitEditAnsiBytesCountsBytesOfTheAnsiCodePage) {
    QLineEdit edit;
    edit.setText(QString(25, 'x'));
    Tool::LimitEditAnsiBytes(&edit);
    EXPECT_EQ(edit.text(), QString(19, 'x'));

    AnsiCodePage cp936(936);
    edit.setText(QString(12, QChar(0x4E2D)));  // two bytes each in CP936
    Tool::LimitEditAnsiBytes(&edit);
    // Nine characters take 18 of the 19 bytes and a tenth would need 20. Behind the one-byte
    // letter below, nine fill all 19.
    EXPECT_EQ(edit.text(), QString(9, QChar(0x4E2D)));
    edit.setText(QStringLiteral("a") + QString(10, QChar(0x4E2D)));  // 21 bytes: no half character
    Tool::LimitEditAnsiBytes(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("a") + QString(9, QChar(0x4E2D)));
}

TEST(Tool, ConversionsUseTheirCodePages) {
    AnsiCodePage cp936(936);
    std::string out;
    Tool::WideToAnsi(QStringLiteral("中文"), out);
    EXPECT_EQ(out, "\xD6\xD0\xCE\xC4");
    // The same string is used again, so this also shows that a conversion replaces the old content
    // instead of appending.
    Tool::WideToUtf8(QStringLiteral("中"), out);
    EXPECT_EQ(out, "\xE4\xB8\xAD");
    QString wide;
    Tool::Utf8ToWide(wide, "a\xFF");
    EXPECT_EQ(wide, QStringLiteral("a\uFFFD"));
    // The first number is the highest byte: 192 is C0, 168 is A8, 2 is 02 and 113 is 71.
    EXPECT_EQ(Tool::IpTextToHostOrder("192.168.2.113"), 0xC0A80271u);
    // The failure value is also the number of 255.255.255.255.
    EXPECT_EQ(Tool::IpTextToHostOrder("300.1.1.1"), 0xFFFFFFFFu);
    EXPECT_EQ(Tool::IpTextToHostOrder("camera"), 0xFFFFFFFFu);
}

TEST(Tool, CheckIllegalCharsNamesTheFirstRefusedCharacter) {
    std::string bad;
    EXPECT_FALSE(Tool::CheckIllegalChars("ab?c", &bad));
    EXPECT_EQ(bad, "?");
    EXPECT_TRUE(Tool::CheckIllegalChars("a b"));
    EXPECT_TRUE(Tool::CheckIllegalChars("IPC-HX(2.8mm)_v1;[]{}<>|`~"));
    bad = "unchanged";
    // Empty text is refused although it holds no bad character.
    EXPECT_FALSE(Tool::CheckIllegalChars("", &bad));
    for (const char* text : {"a\"b", "it's", "C:\\x", "tab\there"}) EXPECT_FALSE(Tool::CheckIllegalChars(text)) << text;
    EXPECT_FALSE(Tool::CheckIllegalChars("ab\xE4\xB8\xAD", &bad));
    EXPECT_EQ(bad, "\xE4\xB8\xAD");  // the whole character, not its first byte
}

TEST(Tool, CountCheckedTreeItemsCountsTheFirstLevelBelowTheFirstRoot) {
    QTreeWidget tree;
    int count = -1;
    EXPECT_FALSE(Tool::CountCheckedTreeItems(&tree, &count));
    // Items belong to their parent and the tree deletes its roots, so nothing here is freed by
    // hand. A root without children still counts as a failure, like an empty tree.
    auto* root = new QTreeWidgetItem(&tree);
    EXPECT_FALSE(Tool::CountCheckedTreeItems(&tree, &count));
    for (Qt::CheckState state : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        auto* child = new QTreeWidgetItem(root);
        child->setCheckState(0, state);
        (new QTreeWidgetItem(child))->setCheckState(0, Qt::Checked);  // second level is not counted
    }
    (new QTreeWidgetItem(&tree))->setCheckState(0, Qt::Checked);  // second root is not counted
    EXPECT_TRUE(Tool::CountCheckedTreeItems(&tree, &count));
    EXPECT_EQ(count, 2);
}

TEST(Tool, DataFolderPrefersTheLocalLowSibling) {
    QTemporaryDir dir;
    const QString local = dir.filePath("AppData/Local");
    ASSERT_TRUE(QDir().mkpath(local));
    qputenv("XDG_DATA_HOME", local.toUtf8());
    std::string out = "unchanged";
    ASSERT_EQ(Tool::GetDataFolder(out), 1);
    EXPECT_EQ(out, (local + "/Fleetwarden/").toStdString());
    // Only this new folder differs from the first call, so the sibling has to be looked up on each
    // call.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("AppData/LocalLow")));
    ASSERT_EQ(Tool::GetDataFolder(out), 1);
    EXPECT_EQ(out, dir.filePath("AppData/LocalLow/Fleetwarden/").toStdString());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));  // not created here
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(Tool::IsDirectory(nullptr));
}

// Builds input for DecryptText: each 16-byte block, the last one padded with zeros, becomes 32
// characters. 20 characters make blocks of 16 and 4, so 64 characters.
std::string Scramble(const char* plain) {
    std::string out;
    const size_t n = std::strlen(plain);
    for (size_t at = 0; at < n; at += 16) {
        char block[16] = {};
        std::memcpy(block, plain + at, std::min<size_t>(16, n - at));
        // 32 characters and the terminator that the append below relies on.
        char hex[33];
        EncryptString(block, hex);
        out += hex;
    }
    return out;
}

TEST(Tool, DecryptTextUnscramblesCustomerIdsBlockByBlock) {
    std::string text = Scramble("C0000C0001C0002C0003");  // 20 characters: two blocks
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(Tool::DecryptText(text), 1);
    // The comparison includes the length, so the 12 padding zeros of the second block must be
    // gone.
    EXPECT_EQ(text, "C0000C0001C0002C0003");

    // 31 characters are one short of a block, and C000 has 4 characters where ids come in fives. A
    // refused text must stay as it was, hence the copy taken before the call.
    struct Refused {
        std::string text;
    } refused[] = {{std::string(31, 'A')}, {""}, {Scramble("C000")} /* plain length not a multiple of 5 */};
    for (Refused& r : refused) {
        const std::string before = r.text;
        EXPECT_EQ(Tool::DecryptText(r.text), -1) << before;
        EXPECT_EQ(r.text, before);
    }
}

}  // namespace
