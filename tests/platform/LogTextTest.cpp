// What outside text looks like in a log line.
#include <gtest/gtest.h>

#include <string>

#include "LogText.h"

namespace {

TEST(LogText, EscapesEverythingOutsidePrintableAsciiAndBoundsTheLength) {
    const std::string long100(100, 'a');
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"admin", "admin"},
        {"a b~!", "a b~!"},
        {"user\nforged line", "user\\x0aforged line"},
        {"x\r\x1b[2J\t\x7f", "x\\x0d\\x1b[2J\\x09\\x7f"},
        // The escape's own backslash is escaped, so a name cannot fake one.
        {"a\\x0ab", "a\\x5cx0ab"},
        {std::string("a\0b", 3), "a\\x00b"},
        // UTF-8 and code-page bytes are bytes like any other.
        {"\xe6\x91\x84\xff", "\\xe6\\x91\\x84\\xff"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::string(64, 'a') + "...(65 bytes)"},
        {long100 + "\n", std::string(64, 'a') + "...(101 bytes)"},
        // The bound counts bytes taken from the text, not the escaped form.
        {std::string(70, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 64; ++i) s += "\\x0a";
             return s + "...(70 bytes)";
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LogText(c.in), c.out) << c.in;
    EXPECT_EQ(platform::LogText(static_cast<const char*>(nullptr)), "");
}

}  // namespace
