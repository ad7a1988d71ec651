// What a ThreadSanitizer build sets up before the program (or a window test)
// starts its work; in every other build it does nothing.
#pragma once

#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "HandOff.h"

#ifdef FW_THREAD_SANITIZER
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace platform {

// Every event Qt delivers on any thread passes the queue's gate first
// (HandOffDelivered in HandOff.h): an event filter or an event() of ours
// reads the type of each event it is shown, and an event that carries a call
// queued by a worker was built by Qt on that worker.
//
// Qt's global thread pool runs Qt's own work only (a large picture converted
// or scaled in strips); our code never queues anything to it. Qt waits for
// the strips behind its own locks, which the sanitizer cannot see, so every
// copy a strip makes would look like a race with the thread that waits. The
// pool's threads are started here, kept for the whole run, and leave their
// memory accesses unchecked, as the sanitizer leaves Qt's own code
// unchecked; their locks are still seen, and every other thread, ours and
// Qt's, is checked as before. Call it once, before any work starts.
inline void SetUpThreadSanitizer() {
#ifdef FW_THREAD_SANITIZER
    QInternal::registerCallback(QInternal::EventNotifyCallback, [](void**) {
        HandOffDelivered();
        return false;  // the event goes on to its receiver
    });

    QThreadPool* pool = QThreadPool::globalInstance();
    // A thread that ended and a new one in its place would be checked again.
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    struct Start {
        std::mutex mutex;
        std::condition_variable allStarted;
        int started = 0;  // guarded by mutex
    };
    // Shared: the last tasks leave after this function has returned.
    const auto start = std::make_shared<Start>();
    // Each task holds its thread until all have started, so every thread of
    // the pool takes exactly one.
    for (int i = 0; i < threads; ++i) {
        pool->start([start, threads] {
            // Until the thread ends: the sanitizer stops a run whose thread
            // ends with its accesses still ignored.
            struct IgnoredUntilExit {
                IgnoredUntilExit() { __tsan_ignore_thread_begin(); }
                ~IgnoredUntilExit() { __tsan_ignore_thread_end(); }
            };
            static thread_local IgnoredUntilExit ignored;
            (void)ignored;
            std::unique_lock<std::mutex> lock(start->mutex);
            ++start->started;
            start->allStarted.notify_all();
            start->allStarted.wait(lock, [&] { return start->started == threads; });
        });
    }
    std::unique_lock<std::mutex> lock(start->mutex);
    start->allStarted.wait(lock, [&] { return start->started == threads; });
#endif
}

}  // namespace platform
