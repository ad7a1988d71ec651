// Results of a modal run and the kinds of message box, with the values the
// callers test.
#pragma once

#include <cstdint>

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Icon kinds of a message box.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
