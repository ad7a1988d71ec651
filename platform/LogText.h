// Text from outside the program as a log line may carry it.
//
// Device names and answers, models and versions, user names, addresses the
// user typed, file paths and web requests all reach log lines and standard
// error. Passed through LogText first, none of them can forge a line, move a
// terminal's cursor or flood the log: every byte outside printable ASCII
// (and the backslash itself, so the escape cannot be forged either) is
// written as \xHH, and at most kMaxLoggedText bytes of the text are kept,
// the cut marked with the full length. Header-only, so the device libraries
// and the simulator use the same rule without linking the platform library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr size_t kMaxLoggedText = 64;

inline std::string LogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t shown = text.size() < kMaxLoggedText ? text.size() : kMaxLoggedText;
    std::string out;
    out.reserve(shown + 16);
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    if (shown < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

// For the C-style callers: a null pointer is logged as an empty text.
inline std::string LogText(const char* text) {
    return LogText(std::string_view(text ? text : ""));
}

}  // namespace platform
