// Device access calls on a login handle.

#include "Payload.h"
#include "ProbeProtocol.h"
#include "Sessions.h"
#include "Settings.h"
#include "Wire.h"
#include "libprobe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace probe {

namespace {

// A request whose reply must carry kOk; reply.payload holds the answer.
bool Call(int handle, wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
          wire::Frame& reply) {
    // ProbeLogin returns 0 when it fails, so a caller that passes such a handle on is turned away
    // before anything is sent.
    if (handle == 0) return false;
    // Both the exchange and the device's own status must be good. The caller gets one false for
    // either failure and cannot tell a time-out from a refusal.
    return Exchange(handle, command, std::move(payload), EffectiveTimeoutMs(timeoutMs), reply) ==
               Session::Result::Ok &&
           reply.status == wire::kOk;
}

bool Call(int handle, wire::Command command, std::vector<uint8_t> payload, int timeoutMs) {
    wire::Frame reply;
    return Call(handle, command, std::move(payload), timeoutMs, reply);
}

// Only a regular file: the check is made on the file opened, and the open
// does not wait (a FIFO's would, for a writer), so a path changed after the
// caller's own check cannot hold the caller.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<size_t>(info.st_size) <= wire::kMaxConfigFileSize;
    if (ok) {
        out.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        // A read may bring less than was asked for, hence the loop. It stops at the size fstat
        // gave, so bytes appended meanwhile are ignored. An empty file succeeds with no data;
        // ProbeImportConfig turns that down itself.
        while (ok && done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                ok = false;  // error, or the file shrank under us
        }
    }
    ::close(fd);
    return ok;
}

// Writes next to the target and renames, so the target is never half written.
bool ReplaceFile(const char* path, const std::vector<uint8_t>& data) {
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // mkstemp writes the final name into this string, which the rename and unlink below rely on.
    std::string temporary = std::string(path) + ".partXXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            ok = false;
    }
    // The data is flushed before the rename; otherwise a crash could leave the target's name on a
    // file whose contents never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; with ok in front, the
    // descriptor would leak on that path.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

}  // namespace probe

extern "C" {

using probe::Call;

// The call has no time-out parameter, so it hands on -1, as the export and import calls do.
PROBE_API int ProbeReboot(int handle) {
    return Call(handle, wire::Command::Reboot, {}, -1) ? 1 : 0;
}

PROBE_API int ProbeRestoreDefaults(int handle, unsigned int flags, int timeoutMs) {
    wire::PayloadWriter w;
    w.u32(flags);
    return Call(handle, wire::Command::RestoreDefaults, w.take(), timeoutMs) ? 1 : 0;
}

PROBE_API int ProbeGetConfig(int handle, int command, int channel, void* buffer, int size,
                             int* length, int timeoutMs, int, int) {
    if (length) *length = 0;
    if (!buffer || size < 0) return 0;
    wire::ConfigRequest request;
    request.command = command;
    request.channel = channel;
    wire::Frame reply;
    if (!Call(handle, wire::Command::GetConfig, wire::Encode(request), timeoutMs, reply)) return 0;
    const int recordSize = static_cast<int>(reply.payload.size());
    if (length) *length = recordSize;
    // The length is set before this check, so a caller can learn the size it needs: a 600-byte
    // record for a 512-byte buffer returns 0 with length 600 and copies nothing. A shorter record
    // succeeds and leaves the rest of the buffer as it was.
    if (recordSize > size) return 0;
    // An empty answer has no data pointer to copy from.
    if (!reply.payload.empty()) std::memcpy(buffer, reply.payload.data(), reply.payload.size());
    return 1;
}

PROBE_API int ProbeSetConfig(int handle, int command, int channel, const void* buffer, int size,
                             int timeoutMs) {
    // The size is checked before the bytes are copied. A size of 0 passes and sends a request
    // without data, but the buffer must still not be null.
    if (!buffer || size < 0 || static_cast<size_t>(size) > wire::kMaxPayload / 2) return 0;
    wire::ConfigRequest request;
    request.command = command;
    request.channel = channel;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    request.data.assign(bytes, bytes + size);
    return Call(handle, wire::Command::SetConfig, wire::Encode(request), timeoutMs) ? 1 : 0;
}

PROBE_API int ProbeGetInfoText(int handle, int item, char* buffer, int size, int* length,
                               int timeoutMs) {
    if (length) *length = 0;
    if (!buffer || size <= 0) return 0;
    wire::PayloadWriter w;
    w.i32(item);
    wire::Frame reply;
    if (!Call(handle, wire::Command::GetInfoText, w.take(), timeoutMs, reply)) return 0;
    // Text is cut to fit, where ProbeGetConfig would fail: a 40-byte answer for a size of 16 gives
    // 15 characters, a terminator and length 15, and the call still returns 1.
    size_t n = std::min(reply.payload.size(), static_cast<size_t>(size - 1));
    if (n > 0) std::memcpy(buffer, reply.payload.data(), n);
    buffer[n] = '\0';
    if (length) *length = static_cast<int>(n);
    return 1;
}

PROBE_API int ProbeExportConfig(int handle, int channel, const char* path, int, int) {
    if (!path || !*path) return 0;
    wire::PayloadWriter w;
    w.i32(channel);
    wire::Frame reply;
    if (!Call(handle, wire::Command::ExportConfig, w.take(), -1, reply)) return 0;
    // An empty answer counts as a failure, so it cannot replace an existing file with an empty
    // one.
    if (reply.payload.empty() || reply.payload.size() > wire::kMaxConfigFileSize) return 0;
    return probe::ReplaceFile(path, reply.payload) ? 1 : 0;
}

PROBE_API int ProbeImportConfig(int handle, const char* path, int, int, int, int, int rebootAfter) {
    wire::ImportRequest request;
    // The file is read before anything is sent: one that is unreadable, too large or empty never
    // reaches the device.
    if (!path || !probe::ReadWholeFile(path, request.data) || request.data.empty()) return 0;
    request.rebootAfter = rebootAfter != 0;
    return Call(handle, wire::Command::ImportConfig, wire::Encode(request), -1) ? 1 : 0;
}

PROBE_API int ProbeGetUsers(int handle, void* table, int timeoutMs) {
    if (!table) return 0;
    wire::Frame reply;
    if (!Call(handle, wire::Command::GetUsers, {}, timeoutMs, reply)) return 0;
    const size_t entries = reply.payload.size() / PROBE_USER_ENTRY_SIZE;
    // Only whole entries, and no more than the table holds, are accepted. The check precedes the
    // memset, so a bad answer leaves the caller's table untouched.
    if (reply.payload.size() % PROBE_USER_ENTRY_SIZE != 0 || entries > PROBE_USER_COUNT) return 0;
    uint8_t* first = static_cast<uint8_t*>(table) + PROBE_USER_TABLE_FIRST;
    // All the slots are cleared first, so entries from an earlier call do not survive behind a
    // shorter list. Bytes of the table before PROBE_USER_TABLE_FIRST are not written.
    std::memset(first, 0, static_cast<size_t>(PROBE_USER_COUNT) * PROBE_USER_ENTRY_SIZE);
    if (!reply.payload.empty()) std::memcpy(first, reply.payload.data(), reply.payload.size());
    return 1;
}

PROBE_API int ProbeModifyUser(int handle, int operation, const void* newEntry, const void* oldEntry,
                              int timeoutMs) {
    if (!newEntry || !oldEntry) return 0;
    wire::ModifyUserRequest request;
    request.operation = operation;
    const uint8_t* n = static_cast<const uint8_t*>(newEntry);
    const uint8_t* o = static_cast<const uint8_t*>(oldEntry);
    // Both entries are read at full size whatever the operation is, so each pointer must have
    // PROBE_USER_ENTRY_SIZE readable bytes behind it.
    request.newEntry.assign(n, n + PROBE_USER_ENTRY_SIZE);
    request.oldEntry.assign(o, o + PROBE_USER_ENTRY_SIZE);
    return Call(handle, wire::Command::ModifyUser, wire::Encode(request), timeoutMs) ? 1 : 0;
}

}  // extern "C"

// The public header and the wire format each have their own constants, while the calls above copy
// entries between the two unconverted; a change on one side alone stops the build.
static_assert(wire::kUserEntrySize == PROBE_USER_ENTRY_SIZE, "entry size of the wire");
static_assert(wire::kUserEntryCount == PROBE_USER_COUNT, "entry count of the wire");
// ProbeGetUsers gets no table size from its caller, so this is what keeps its memset and copy
// within PROBE_USER_TABLE_SIZE bytes.
static_assert(PROBE_USER_TABLE_FIRST + PROBE_USER_COUNT * PROBE_USER_ENTRY_SIZE <=
                  PROBE_USER_TABLE_SIZE,
              "the entries fit the table");
