// A small epoll loop: readable descriptors, tasks posted from any thread, and
// tasks due at a time. Internal to devicesim.
#pragma once

#include "Net.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <vector>

namespace devicesim {

class EventLoop {
public:
    using Task = std::function<void()>;
    using Time = std::chrono::steady_clock::time_point;

    EventLoop();
    bool valid() const { return epoll_.valid() && wake_.valid(); }

    // Runs until Quit; on the loop's own thread.
    void Run();
    // Any thread.
    void Quit();
    void Post(Task task);
    void At(Time when, Task task);

    // Loop thread (or before Run). The id stays unique for the loop's life,
    // so a descriptor number reused after Unwatch cannot reach an old callback.
    uint64_t Watch(int fd, Task onReadable);
    void Unwatch(uint64_t id);

private:
    struct Timed {
        Time when;
        uint64_t order;
        Task task;
        bool operator>(const Timed& other) const {
            return when != other.when ? when > other.when : order > other.order;
        }
    };

    void Wake();
    int NextTimeoutMs();
    void RunDueTasks();

    wire::Fd epoll_;
    wire::Fd wake_;
    std::mutex mutex_;
    std::vector<Task> posted_;  // guarded by mutex_
    std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> timed_;  // guarded
    uint64_t order_ = 0;                                // guarded by mutex_
    bool quit_ = false;                                 // guarded by mutex_
    std::map<uint64_t, std::pair<int, Task>> watched_;  // loop thread
    uint64_t nextId_ = 1;                               // loop thread
};

}  // namespace devicesim
