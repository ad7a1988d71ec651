/*
 * Post queues a task under m_mutex and starts or wakes the thread, Run takes tasks from the front,
 * and Join sets m_ending and waits for the queue to drain.
 */
#include "SerialWorker.h"

#include <utility>

SerialWorker::~SerialWorker() {
    Join();
}

void SerialWorker::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    else
        m_wake.notify_one();
}

void SerialWorker::Join() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared for the next thread, which would otherwise return as soon as its queue was empty.
    m_ending = false;
}

void SerialWorker::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
        if (m_tasks.empty()) return;  // ending, and nothing left to run
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocked while the task runs, so Post never waits for a task.
        lock.unlock();
        task();
        task = nullptr;  // what it held goes before the next wait
        lock.lock();
    }
}
