#include "KXPrintf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// "[KX hh:mm:ss.mmm] " for now, local time.
constexpr size_t kStampSize = 18;

void WriteStamp(char* out, const timespec& now) {
    // The local time of the second, worked out once a second: a poll that
    // logs many sessions at once asks it once.
    thread_local time_t cachedSecond = -1;
    thread_local char cachedClock[8];  // "hh:mm:ss"
    if (now.tv_sec != cachedSecond) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        const int parts[] = {local.tm_hour, local.tm_min, local.tm_sec};
        for (int i = 0; i < 3; ++i) {
            cachedClock[i * 3] = static_cast<char>('0' + parts[i] / 10 % 10);
            cachedClock[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
            if (i < 2) cachedClock[i * 3 + 2] = ':';
        }
        cachedSecond = now.tv_sec;
    }
    const long ms = now.tv_nsec / 1000000;
    std::memcpy(out, "[KX ", 4);
    std::memcpy(out + 4, cachedClock, 8);
    out[12] = '.';
    out[13] = static_cast<char>('0' + ms / 100);
    out[14] = static_cast<char>('0' + ms / 10 % 10);
    out[15] = static_cast<char>('0' + ms % 10);
    out[16] = ']';
    out[17] = ' ';
}

}  // namespace

extern "C" KXBASE_API void KXPrintf(const char* format, ...) {
    if (!format) return;
    // The line is made whole in one buffer, its text formatted once, and
    // written with one call.
    char small[512];
    std::vector<char> large;
    char* line = small;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    WriteStamp(line, now);

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int formatted =
        std::vsnprintf(line + kStampSize, sizeof small - kStampSize, format, args);
    va_end(args);
    size_t length = formatted > 0 ? static_cast<size_t>(formatted) : 0;
    // Room for the text, its newline and the formatter's NUL.
    if (kStampSize + length + 2 > sizeof small) {
        large.resize(kStampSize + length + 2);
        std::memcpy(large.data(), small, kStampSize);
        line = large.data();
        std::vsnprintf(line + kStampSize, length + 1, format, again);
    }
    va_end(again);
    if (formatted < 0) line[kStampSize] = '\0';
    // The text ends at its first NUL, without its trailing newlines.
    length = strnlen(line + kStampSize, length);
    while (length > 0 && line[kStampSize + length - 1] == '\n') --length;
    line[kStampSize + length] = '\n';

    std::lock_guard<std::mutex> lock(g_mutex);
    std::FILE* out = Destination();
    std::fwrite(line, 1, kStampSize + length + 1, out);
    std::fflush(out);
}
