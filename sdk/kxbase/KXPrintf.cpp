#include "KXPrintf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::FILE* g_file = nullptr;  // guarded by g_mutex
std::string g_filePath;       // guarded by g_mutex

// The destination follows the environment at each call, so a test can point
// the log at its own file.
std::FILE* Destination() {
    const char* path = std::getenv("FW_KXLOG_FILE");
    if (!path || !*path) return stderr;
    if (!g_file || g_filePath != path) {
        if (g_file) std::fclose(g_file);
        g_file = std::fopen(path, "ae");
        g_filePath = g_file ? path : "";
    }
    return g_file ? g_file : stderr;
}

}  // namespace

extern "C" KXBASE_API void KXPrintf(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    std::string line(text.data());
    while (!line.empty() && line.back() == '\n') line.pop_back();

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, now.tv_nsec / 1000000);

    std::lock_guard<std::mutex> lock(g_mutex);
    std::FILE* out = Destination();
    std::fprintf(out, "[KX %s] %s\n", stamp, line.c_str());
    std::fflush(out);
}
