// The simulator's accepted connections, each served on its own thread.
// Internal to devicesim.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace devicesim {

class Connections {
public:
    using Serve = std::function<void(int fd)>;

    // A flood of connections must not turn into a flood of threads: beyond
    // this many at once, new ones are closed on arrival.
    static constexpr size_t kMaxOpen = 2048;

    ~Connections();

    // Takes fd and runs serve(fd) on a new thread; the descriptor is closed
    // after serve returns, when the connection is reaped (or at once when
    // kMaxOpen connections are being served).
    void Start(int fd, size_t device, Serve serve);
    // Cuts the connections of one device (it reboots or moves), or all of them:
    // their serving threads see the stream end and return.
    void ShutdownDevice(size_t device);
    void ShutdownAll();
    // Waits for every serving thread and closes every descriptor.
    void JoinAll();

private:
    struct Entry {
        // Closed only when the entry is reaped, under the lock, so a shutdown
        // never reaches a number that was reused meanwhile.
        int fd = -1;
        size_t device = 0;
        std::atomic<bool> finished{false};
        std::thread thread;
    };
    void ReapFinishedLocked();

    std::mutex mutex_;
    std::list<std::unique_ptr<Entry>> entries_;  // guarded by mutex_
};

}  // namespace devicesim
