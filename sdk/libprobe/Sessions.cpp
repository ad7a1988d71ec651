/*
 * Keeps the table from login handles to shared sessions. One mutex guards the table and the handle
 * counter, but not the sessions: a lookup copies the shared_ptr out, and network traffic runs
 * after the lock is released, so a slow device does not block calls on other handles.
 */
#include "Sessions.h"

#include <climits>
#include <unordered_map>

namespace probe {

namespace {

std::mutex g_registryMutex;
std::unordered_map<int, std::shared_ptr<Session>> g_sessions;  // guarded by g_registryMutex
int g_nextHandle = 1;                                          // guarded by g_registryMutex

}  // namespace

int AddSession(std::shared_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    int handle;
    do {  // after a wrap-around, skip the handles still in use
        handle = g_nextHandle;
        // Going back to 1 at INT_MAX avoids signed overflow and keeps 0 free as the failure value.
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
    // Moved out before erase, which destroys the map's entry. The session is not closed here; that
    // is left to the caller.
    auto session = std::move(it->second);
    g_sessions.erase(it);
    return session;
}

Session::Result Exchange(int handle, wire::Command command, std::vector<uint8_t> payload,
                         int timeoutMs, wire::Frame& reply) {
    // This copy keeps the session alive through the exchange even if another thread removes the
    // handle meanwhile.
    auto session = FindSession(handle);
    if (!session) return Session::Result::Failed;
    return session->Exchange(command, std::move(payload), timeoutMs, reply);
}

}  // namespace probe
