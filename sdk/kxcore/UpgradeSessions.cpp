/*
 * Holds the state that an upgrade's worker shares with the threads that watch or stop it, and
 * opens and reads the firmware file. The worker reports through Update and Fail, and a stop comes
 * in through MarkStopping, all under one mutex. The first of them to set a failed or finished
 * status decides the outcome, since later changes are dropped.
 */
#include "UpgradeSessions.h"

#include "KXPrintf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kxcore {

int OpenFirmwareFile(const char* path, wire::Fd& file, uint64_t& size) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if
    // none comes; a check of the path before the open cannot prevent that,
    // since the path may change between the two.
    wire::Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return KXCORE_ERR_FILE;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return KXCORE_ERR_FILE;
    // Non-blocking mode was needed for the open alone; the other status flags are kept.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return KXCORE_ERR_FILE;
    size = static_cast<uint64_t>(info.st_size);
    file = std::move(fd);
    return KXCORE_OK;
}

bool ReadFirmwareFile(int file, uint64_t offset, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // A read may return less than asked: of 100 bytes at offset 0, 60 may come first, then 40
        // are asked for at offset 60. Zero means the end of the file came too early.
        const ssize_t n = ::pread(file, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool UpgradeEnded(int status) {
    return status == KXUPGRADE_STATUS_FAILED || status == KXUPGRADE_STATUS_FINISHED;
}

int UpgradeSessionBase::Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

int UpgradeSessionBase::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void UpgradeSessionBase::Update(int progress, int status) {
    CKXObject* observer = nullptr;
    KXUpgradeCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (UpgradeEnded(status_) || (progress == progress_ && status == status_)) return;
        progress_ = progress;
        status_ = status;
        observer = observer_;
        callback = callback_;
    }
    // Called with the mutex released, so the callback can itself ask for Progress or Status
    // without deadlock.
    if (callback) callback(observer, progress, status);
}

void UpgradeSessionBase::Fail(const char* why, int error) {
    bool stopping;
    int progress;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping = stopping_;
        progress = progress_;
    }
    // A stop cuts the transfer under the worker: that is no failure to report.
    if (!stopping) KXPrintf("KXUpgrade %s: %s (%d)", where_.c_str(), why, error);
    // After a stop the status has already ended, so this changes nothing and the observer hears
    // nothing.
    Update(progress, KXUPGRADE_STATUS_FAILED);
}

void UpgradeSessionBase::Observe(CKXObject* observer, KXUpgradeCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = observer;
    callback_ = callback;
}

void UpgradeSessionBase::MarkStopping() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Set directly rather than through Update, so a stop makes no callback.
        if (!UpgradeEnded(status_)) status_ = KXUPGRADE_STATUS_FAILED;
    }
    wake_.notify_all();
}

bool UpgradeSessionBase::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

bool UpgradeSessionBase::WaitStopOrEnd(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before sleeping too, so a stop marked earlier is not missed.
    return wake_.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return stopping_ || UpgradeEnded(status_); });
}

}  // namespace kxcore
