#include "UpgradeSessions.h"

#include "KXPrintf.h"

#include <chrono>

namespace kxcore {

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
    return wake_.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return stopping_ || UpgradeEnded(status_); });
}

}  // namespace kxcore
