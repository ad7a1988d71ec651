// A logged-in TCP connection to a device, shared by device connections and
// upgrade sessions, and the registry that gives them handles. Internal to
// libkxcore.
#pragma once

#include "KXCore.h"
#include "Net.h"
#include "Session.h"
#include "Wire.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxcore {

constexpr int kLoginTimeoutMs = wire::kLoginTimeoutMs;
using wire::FirstKey;

// Connects to url's host and port and logs in with its user and password; the
// proof is made with key when it is not empty. Returns KXCORE_OK with the
// socket in out, or a KXCORE_ERR_*.
int Login(const CKXUrl& url, const std::string& key, int timeoutMs, wire::Fd& out);

// A logged-in connection (wire::DeviceSession) with KXCore's error codes.
class Connection {
public:
    explicit Connection(wire::Fd fd) : session_(std::move(fd)) {}

    // Sends one request and waits for its reply until timeoutMs has passed.
    // KXCORE_OK with the reply (whose status is the caller's to judge),
    // KXCORE_ERR_TIMEOUT, KXCORE_ERR_MALFORMED (a reply to something else)
    // or KXCORE_ERR_CONNECT; any failure ends the connection for good.
    int Exchange(wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
                 wire::Frame& reply);
    // Says goodbye when the stream is free, else cuts it (the waiting call then
    // fails), and closes it.
    void Close() { session_.Close(); }
    bool Ended() { return session_.Ended(); }

private:
    wire::DeviceSession session_;
};

// Handles for connections of one kind: never 0, never one in use.
template <typename T>
class Registry {
public:
    KXHANDLE Add(std::shared_ptr<T> item);
    std::shared_ptr<T> Find(KXHANDLE handle);
    std::shared_ptr<T> Remove(KXHANDLE handle);

private:
    std::mutex mutex_;
    std::vector<std::pair<KXHANDLE, std::shared_ptr<T>>> items_;  // guarded by mutex_
    KXHANDLE next_ = 1;                                           // guarded by mutex_
};

template <typename T>
KXHANDLE Registry<T>::Add(std::shared_ptr<T> item) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (;;) {  // after a wrap-around, skip the handles still in use
        KXHANDLE handle = next_;
        next_ = next_ == 0x7FFFFFFF ? 1 : next_ + 1;
        bool used = false;
        for (auto& entry : items_) used = used || entry.first == handle;
        if (used) continue;
        items_.emplace_back(handle, std::move(item));
        return handle;
    }
}

template <typename T>
std::shared_ptr<T> Registry<T>::Find(KXHANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : items_)
        if (entry.first == handle) return entry.second;
    return nullptr;
}

template <typename T>
std::shared_ptr<T> Registry<T>::Remove(KXHANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->first != handle) continue;
        auto item = std::move(it->second);
        items_.erase(it);
        return item;
    }
    return nullptr;
}

}  // namespace kxcore
