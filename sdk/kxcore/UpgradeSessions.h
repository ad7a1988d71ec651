// What every firmware upgrade session of libkxcore offers, whichever way the
// file reaches the device (the device's own protocol on its TCP port, or its
// web service for an http address), and the registry that gives them
// handles. Internal to libkxcore.
#pragma once

#include "Connection.h"
#include "KXCore.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CKXUrl;

namespace kxcore {

// A session's state, which the KXUpgrade* calls read and its worker writes.
class UpgradeSessionBase {
public:
    explicit UpgradeSessionBase(std::string where) : where_(std::move(where)) {}
    virtual ~UpgradeSessionBase() = default;
    UpgradeSessionBase(const UpgradeSessionBase&) = delete;
    UpgradeSessionBase& operator=(const UpgradeSessionBase&) = delete;

    // The KXUpgrade* calls of the same names.
    virtual int Start(const char* path) = 0;
    virtual int Attach(CKXObject* observer, KXUpgradeCallback callback) = 0;
    virtual void Stop() = 0;
    int Progress();
    int Status();

protected:
    // Records where the upgrade stands and tells the observer of a change. An
    // ended upgrade stays as it ended.
    void Update(int progress, int status);
    void Fail(const char* why, int error);
    void Observe(CKXObject* observer, KXUpgradeCallback callback);
    // Marks the session stopping (failed, unless it ended) and wakes a worker
    // that waits in WaitStopOrEnd.
    void MarkStopping();
    bool Stopping();
    // Waits up to ms; true as soon as the session is stopping or has ended.
    bool WaitStopOrEnd(int ms);

    const std::string where_;  // host:port, for the log; never the credentials

    // Guards worker_ and started_. A stop cuts the transfer before it takes
    // this lock, so it never waits for a start's answer.
    std::mutex controlMutex_;
    std::thread worker_;
    bool started_ = false;

private:
    std::mutex mutex_;  // guards the members below
    std::condition_variable wake_;
    int progress_ = 0;
    int status_ = KXUPGRADE_STATUS_IDLE;
    bool stopping_ = false;
    CKXObject* observer_ = nullptr;
    KXUpgradeCallback callback_ = nullptr;
};

bool UpgradeEnded(int status);

// The time an answer of the device may take, and between two polls of its
// write (KXUpgradeTestSetTiming shortens both).
int UpgradeAnswerMs();
int UpgradePollMs();

// Opens the firmware file at path: KXCORE_OK with the open file and its
// size, or KXCORE_ERR_FILE for anything but a regular file that can be
// read. It never waits: what is checked is the file opened, not the path.
int OpenFirmwareFile(const char* path, wire::Fd& file, uint64_t& size);

// Reads size bytes at offset of an open file; false on an error or when the
// file has become shorter.
bool ReadFirmwareFile(int file, uint64_t offset, void* data, size_t size);

// A session that sends the file to the web service of the device at url
// (scheme http): the user and password are proven with HTTP digest. The
// device is asked once at once: KXCORE_OK with the session in out, or a
// KXCORE_ERR_* (KXCORE_ERR_LOGIN for refused credentials, KXCORE_ERR_REFUSED
// for a device whose web service takes no firmware).
int OpenWebUpgrade(const CKXUrl& url, std::string where, std::shared_ptr<UpgradeSessionBase>& out);

// One authenticated request to the web service at url that a device
// answers when it serves it: what KXDeviceOpen asks of an http address.
int ProbeWebService(const CKXUrl& url, int timeoutMs);

}  // namespace kxcore
