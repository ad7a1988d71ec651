// The process's "ANSI" code page: the narrow encoding in which the program's
// legacy texts (configuration flags and lists, device texts shown on screen,
// the model text) are held. UTF-8 by default; a legacy code page such as 936
// or 1252 can be set so tests show what such a system does.
#pragma once

#include <QString>
#include <string>

namespace platform {

constexpr unsigned kCodePageUtf8 = 65001;

// Sets the process-wide ANSI code page by its Windows number (65001, 936,
// 1252, ...). Returns false, leaving the setting alone, for an unknown one.
bool SetAnsiCodePage(unsigned codePage);
unsigned AnsiCodePage();

// Wide text to bytes of a code page; a character the code page cannot hold
// becomes '?'.
std::string ToCodePage(const QString& text, unsigned codePage);
// Bytes of a code page to wide text; an invalid sequence becomes U+FFFD.
QString FromCodePage(const std::string& bytes, unsigned codePage);

inline std::string ToAnsi(const QString& text) { return ToCodePage(text, AnsiCodePage()); }
inline QString FromAnsi(const std::string& bytes) { return FromCodePage(bytes, AnsiCodePage()); }

}  // namespace platform
