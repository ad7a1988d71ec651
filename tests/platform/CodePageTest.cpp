/*
 * Checks conversion between QString and bytes in a given code page, then the process-wide ANSI
 * code page that ToAnsi and FromAnsi use. The last test expects UTF-8 at its start and puts it
 * back at its end.
 */
#include <gtest/gtest.h>

#include "CodePage.h"

using namespace platform;

TEST(CodePage, ConvertsBothWaysInLegacyCodePages) {
    EXPECT_EQ(ToCodePage(QStringLiteral("中"), 936), std::string("\xD6\xD0"));
    EXPECT_EQ(FromCodePage("\xD6\xD0", 936), QStringLiteral("中"));
    EXPECT_EQ(ToCodePage(QStringLiteral("é"), 1252), std::string("\xE9"));
    EXPECT_EQ(ToCodePage(QStringLiteral("é"), kCodePageUtf8), std::string("\xC3\xA9"));
}

TEST(CodePage, UnmappableAndInvalidInputAreReplaced) {
    EXPECT_EQ(ToCodePage(QStringLiteral("a中b"), 1252), "a?b");
    // The emoji is two UTF-16 units in the QString but gives a single question mark.
    EXPECT_EQ(ToCodePage(QStringLiteral("x😀y"), 1252), "x?y");
    // The literal is split because b is a hex digit and would otherwise join the \x81 escape.
    EXPECT_EQ(FromCodePage("a\x81" "b", 1252).size(), 3);
    EXPECT_EQ(FromCodePage("a\xFF", kCodePageUtf8), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(FromCodePage("a\xD6", 936), QStringLiteral("a\uFFFD"));  // cut double-byte character
}

TEST(CodePage, TheProcessSettingFollowsSetAnsiCodePage) {
    EXPECT_EQ(AnsiCodePage(), kCodePageUtf8);
    EXPECT_FALSE(SetAnsiCodePage(99999));
    EXPECT_EQ(AnsiCodePage(), kCodePageUtf8);
    ASSERT_TRUE(SetAnsiCodePage(936));
    EXPECT_EQ(ToAnsi(QStringLiteral("中")), std::string("\xD6\xD0"));
    EXPECT_EQ(FromAnsi("\xD6\xD0"), QStringLiteral("中"));
    SetAnsiCodePage(kCodePageUtf8);
}
