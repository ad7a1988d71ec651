// Login handles and the sessions behind them.
#pragma once

#include "Net.h"
#include "Session.h"
#include "Wire.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace probe {

// One logged-in TCP connection (wire::DeviceSession): any failure on the
// stream ends it for good.
class Session {
public:
    explicit Session(wire::Fd fd) : session_(std::move(fd)) {}

    enum class Result { Ok, Failed };
    // Sends one request and waits for its reply until timeoutMs has passed.
    Result Exchange(wire::Command command, std::vector<uint8_t> payload, int timeoutMs,
                    wire::Frame& reply) {
        return session_.Exchange(command, std::move(payload), timeoutMs, reply) ==
                       wire::DeviceSession::Outcome::Ok
                   ? Result::Ok
                   : Result::Failed;
    }
    // Says goodbye when the stream is free, else cuts the stream (the running
    // call then fails), and closes it.
    void Close() { session_.Close(); }

private:
    wire::DeviceSession session_;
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
