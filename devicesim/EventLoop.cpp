/*
 * Runs posted tasks, timed tasks and descriptor callbacks on the thread that calls Run. Post, At
 * and Quit change shared state under mutex_ and then write to an eventfd, so a sleeping epoll_wait
 * returns and notices. Watch, Unwatch and Run use watched_ without that lock, so watches must not
 * be changed from another thread while Run is active. Each round serves ready descriptors, then
 * due tasks, and looks at quit_ only when the next round starts.
 */
#include "EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace devicesim {

namespace {
constexpr uint64_t kWakeId = 0;
constexpr int kMaxEvents = 256;
}  // namespace

EventLoop::EventLoop()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (valid()) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeId;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event);
    }
}

void EventLoop::Wake() {
    uint64_t one = 1;
    ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    (void)ignored;
}

void EventLoop::Quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    Wake();
}

void EventLoop::Post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(task));
    }
    Wake();
}

void EventLoop::At(Time when, Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timed_.push(Timed{when, order_++, std::move(task)});
    }
    Wake();
}

uint64_t EventLoop::Watch(int fd, Task onReadable) {
    uint64_t id = nextId_++;
    epoll_event event{};
    // Level-triggered: a callback that leaves data unread is called again in the next round.
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return 0;
    watched_[id] = {fd, std::move(onReadable)};
    return id;
}

void EventLoop::Unwatch(uint64_t id) {
    auto it = watched_.find(id);
    if (it == watched_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.first, nullptr);
    watched_.erase(it);
}

int EventLoop::NextTimeoutMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) return 0;
    if (timed_.empty()) return -1;
    // The cast truncates toward zero: 2.4 ms left becomes 2 and waits 3, while 5 ms overdue
    // becomes -4 and waits 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        timed_.top().when - std::chrono::steady_clock::now());
    // Round up so a task is never woken for a millisecond too early.
    long long ms = left.count() + 1;
    if (ms <= 0) return 0;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void EventLoop::RunDueTasks() {
    std::vector<Task> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(posted_);
        const Time now = std::chrono::steady_clock::now();
        while (!timed_.empty() && timed_.top().when <= now) {
            // top() is const, so the cast is needed to move the task out; the time stays untouched
            // for pop().
            ready.push_back(std::move(const_cast<Timed&>(timed_.top()).task));
            timed_.pop();
        }
    }
    // Run without the lock, so a task may call Post or At; what it posts waits for the next round.
    for (auto& task : ready) task();
}

void EventLoop::Run() {
    epoll_event events[kMaxEvents];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_) return;
        }
        int n = ::epoll_wait(epoll_.get(), events, kMaxEvents, NextTimeoutMs());
        if (n < 0 && errno != EINTR) return;
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == kWakeId) {
                // Reading resets the counter; otherwise epoll_wait would keep returning at once.
                uint64_t count;
                ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
                (void)ignored;
                continue;
            }
            // An earlier callback in this batch may have unwatched this id, and its event is then
            // dropped.
            auto it = watched_.find(id);
            if (it != watched_.end()) {
                Task task = it->second.second;  // a copy: the callback may unwatch itself
                task();
            }
        }
        RunDueTasks();
    }
}

}  // namespace devicesim
