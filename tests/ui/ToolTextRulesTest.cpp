// The Tool rules on plain texts that windows apply to what the user typed:
// the ANSI byte limit of an edit and the suffix of a file name to save.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "Tool.h"

namespace {

TEST(ToolTextRules, AnsiBytesPrefixKeepsWholeCharactersWithinTheLimit) {
    const QString chinese = QString::fromUtf8("摄像机");
    const struct {
        QString text;
        int limit;
        QString expected;
    } cases[] = {
        {QString(100, 'M'), 19, QString(19, 'M')},
        {QString(19, 'M'), 19, QString(19, 'M')},
        {QString(), 19, QString()},
        // UTF-8: 3 bytes a character, so 17 of 19 bytes; never a half one
        {"FW-" + chinese.repeated(10), 19, "FW-" + chinese + chinese.left(2)},
        {chinese.repeated(10), 19, chinese + chinese.left(3)},
        // a 4-byte character is one pair of UTF-16 units, kept or dropped whole
        {QString::fromUtf8("ab😀😀😀😀😀"), 19, QString::fromUtf8("ab😀😀😀😀")},
        {QString::fromUtf8("😀"), 3, QString()},
    };
    for (const auto& c : cases) {
        const QString prefix = Tool::AnsiBytesPrefix(c.text, c.limit);
        EXPECT_EQ(prefix, c.expected) << c.text.toStdString();
        EXPECT_LE(prefix.toUtf8().size(), c.limit);
    }

    ASSERT_TRUE(platform::SetAnsiCodePage(936));  // two bytes a Chinese character
    EXPECT_EQ(Tool::AnsiBytesPrefix("a" + chinese.repeated(4), 19), "a" + chinese.repeated(3));
    ASSERT_TRUE(platform::SetAnsiCodePage(platform::kCodePageUtf8));
}

TEST(ToolTextRules, ASavedNameAlwaysEndsInTheSuffix) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/tmp/cam", "/tmp/cam.coi"},
        {"/tmp/cam.coi", "/tmp/cam.coi"},
        {"/tmp/cam.COI", "/tmp/cam.COI"},
        {"/tmp/cam.Coi", "/tmp/cam.Coi"},
        {"/tmp/V5.3.1.20261218035700", "/tmp/V5.3.1.20261218035700.coi"},
        {"/tmp/cam.coi.bak", "/tmp/cam.coi.bak.coi"},
        {"/tmp/camcoi", "/tmp/camcoi.coi"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tool::WithFileSuffix(QString::fromUtf8(c.path), "coi"),
                  QString::fromUtf8(c.expected))
            << c.path;
}

}  // namespace
