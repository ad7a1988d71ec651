// The KX libraries' debug log, printf-style. Each call writes one line: to the
// file named by the environment variable FW_KXLOG_FILE (appended), or to
// standard error when it is not set. Thread-safe. Callers never pass a
// password, key, answer or mail address.
#pragma once

#include "KXBaseExport.h"

extern "C" KXBASE_API void KXPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
