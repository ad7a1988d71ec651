// One background read at a time. A timer that fires every second must not
// stack up reads of a device that takes seconds to answer, nor hold the
// window while it waits: Run starts the work on a worker thread only when
// the previous run has finished, and hands its result to the receiver's
// thread, where the run then counts as finished.
//
// The owner destroys the SingleFlight before the receiver goes (a member of
// the receiver does that): the destructor waits for a running worker, so
// whatever the work reads must still be valid then or the work must be told
// to end (KXCore ends a wait on a closed handle). A result that arrives after
// the receiver is gone is dropped.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class SingleFlight {
public:
    SingleFlight() = default;
    ~SingleFlight();
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Runs work on a worker and then the function it returns on receiver's
    // thread. False, and nothing started, while a run is still on.
    bool Run(QObject* receiver, std::function<std::function<void()>()> work);
    bool Busy() const { return m_busy.load(); }
    // Waits for a running worker (not for its result's delivery).
    void Join();

private:
    std::thread m_worker;
    std::atomic<bool> m_busy{false};
};
