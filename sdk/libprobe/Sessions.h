// Login handles and the sessions behind them.
#pragma once

#include "Net.h"
#include "Wire.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace probe {

// One logged-in TCP connection. Requests on it run one at a time; any failure
// on the stream (time-out, closed, malformed reply) ends the session for good,
// because a late reply would otherwise answer the next request.
class Session {
public:
    explicit Session(wire::Fd fd) : fd_(std::move(fd)) {}

    enum class Result { Ok, Failed };
    // Sends one request and waits for its reply until timeoutMs has passed.
    Result Exchange(wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
                    wire::Frame& reply);
    // Says goodbye when the stream is free, else cuts the stream (the running
    // call then fails), and closes it.
    void Close();

private:
    void EndLocked();

    // The descriptor stays open until the session object goes away, so its
    // number cannot be reused while another thread may still shut it down.
    const wire::Fd fd_;
    std::mutex mutex_;
    bool ended_ = false;    // guarded by mutex_
    uint32_t nextTag_ = 1;  // guarded by mutex_
};

// Registers a session and returns its handle: never 0, never one in use.
int AddSession(std::shared_ptr<Session> session);
std::shared_ptr<Session> FindSession(int handle);
std::shared_ptr<Session> RemoveSession(int handle);

// A request on a handle: Ok with the reply, or Failed (unknown handle or a
// broken session). The reply's status is the caller's to judge.
Session::Result Exchange(int handle, wire::Command command, std::vector<uint8_t> payload,
                         int timeoutMs, wire::Frame& reply);

}  // namespace probe
