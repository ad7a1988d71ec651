// One long-lived thread that runs the tasks handed to it one after another,
// in the order they came. A caller on the GUI thread that hands off calls
// which wait (an upgrade session's stop waits for its worker) pays a lock and
// a wake-up per call; a thread of its own per call cost the thread's creation
// and, at its join, the unmapping of its stack, which makes every processor
// flush its address translations.
//
// The thread starts with the first task and ends at Join (or destruction),
// after it has run every task handed to it before. Post and Join are called
// from one thread, the owner's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
public:
    SerialWorker() = default;
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void Post(std::function<void()> task);
    // Waits until every task posted so far has run and the thread has
    // ended; a later Post starts it again.
    void Join();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;  // guarded by m_mutex
    bool m_ending = false;                      // guarded by m_mutex
    std::thread m_thread;
};
