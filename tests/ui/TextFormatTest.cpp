/*
 * Fills printf-like templates through FormatText and compares the whole result with the expected
 * text. One parameterised test runs over all the cases: arguments go in from left to right as
 * plain text, and surplus arguments are ignored.
 */
#include <gtest/gtest.h>

#include "TextFormat.h"

namespace {

struct FormatCase {
    const char* format;
    QStringList args;
    const char* expected;
};

class FormatTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTest, FillsPlaceholdersInOrderAndNeverReadsPastTheArguments) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
}

// Conversion details do not shape the inserted text: %-10.3ls with x gives just x, without padding
// to ten, and %08lld with 7 gives 7, not 00000007.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTextTest,
    ::testing::Values(FormatCase{"Login failed: %s", {"timeout"}, "Login failed: timeout"},
                      // A translation that uses another conversion still gets the text.
                      FormatCase{"Login failed (%d)", {"timeout"}, "Login failed (timeout)"},
                      // A placeholder more than the caller has becomes empty text.
                      FormatCase{"%s and %s and %n", {"a"}, "a and  and "},
                      FormatCase{"%-10.3ls|%08lld", {"x", "7"}, "x|7"},
                      FormatCase{"100%% done", {}, "100% done"},
                      FormatCase{"ends with %", {"x"}, "ends with %"},
                      FormatCase{"no placeholder", {"unused"}, "no placeholder"},
                      FormatCase{"中文 %s 字符", {"名称"}, "中文 名称 字符"}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
