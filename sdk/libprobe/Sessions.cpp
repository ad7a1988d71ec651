#include "Sessions.h"

#include <sys/socket.h>

#include <climits>
#include <unordered_map>

namespace probe {

namespace {

constexpr int kGoodbyeMs = 500;

std::mutex g_registryMutex;
std::unordered_map<int, std::shared_ptr<Session>> g_sessions;  // guarded by g_registryMutex
int g_nextHandle = 1;                                          // guarded by g_registryMutex

}  // namespace

Session::Result Session::Exchange(wire::Command command, std::vector<uint8_t> payload,
                                  int timeoutMs, wire::Frame& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return Result::Failed;
    wire::Deadline deadline = wire::DeadlineIn(timeoutMs);
    wire::Frame request;
    request.command = command;
    request.tag = nextTag_++;
    request.payload = std::move(payload);
    if (wire::WriteFrame(fd_.get(), request, deadline) != wire::IoResult::Ok ||
        wire::ReadFrame(fd_.get(), reply, deadline) != wire::IoResult::Ok ||
        reply.command != command || reply.tag != request.tag) {
        EndLocked();
        return Result::Failed;
    }
    return Result::Ok;
}

void Session::EndLocked() {
    ::shutdown(fd_.get(), SHUT_RDWR);
    ended_ = true;
}

void Session::Close() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Another thread waits on this session: wake it with an error, then wait
        // for it to let go.
        ::shutdown(fd_.get(), SHUT_RDWR);
        lock.lock();
    }
    if (ended_) return;
    wire::Frame bye;
    bye.command = wire::Command::Logout;
    bye.tag = nextTag_++;
    wire::Deadline deadline = wire::DeadlineIn(kGoodbyeMs);
    if (wire::WriteFrame(fd_.get(), bye, deadline) == wire::IoResult::Ok) {
        wire::Frame reply;
        wire::ReadFrame(fd_.get(), reply, deadline);
    }
    EndLocked();
}

int AddSession(std::shared_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    int handle;
    do {  // after a wrap-around, skip the handles still in use
        handle = g_nextHandle;
        g_nextHandle = g_nextHandle == INT_MAX ? 1 : g_nextHandle + 1;
    } while (g_sessions.count(handle));
    g_sessions[handle] = std::move(session);
    return handle;
}

std::shared_ptr<Session> FindSession(int handle) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_sessions.find(handle);
    return it == g_sessions.end() ? nullptr : it->second;
}

std::shared_ptr<Session> RemoveSession(int handle) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_sessions.find(handle);
    if (it == g_sessions.end()) return nullptr;
    auto session = std::move(it->second);
    g_sessions.erase(it);
    return session;
}

Session::Result Exchange(int handle, wire::Command command, std::vector<uint8_t> payload,
                         int timeoutMs, wire::Frame& reply) {
    auto session = FindSession(handle);
    if (!session) return Session::Result::Failed;
    return session->Exchange(command, std::move(payload), timeoutMs, reply);
}

}  // namespace probe
