// Marks where one thread hands work to another through Qt's event queue, for
// ThreadSanitizer builds.
//
// Qt's queues are guarded inside the Qt library, which the distribution does
// not build with ThreadSanitizer, so a sanitizer cannot see that what a
// worker wrote before queuing a message or call is ordered before what the
// receiving thread reads once it is delivered. Nor can it see that the
// objects Qt itself allocates for the queue (the event that carries a call,
// the queue's own list) pass from one thread to the other: the sanitizer
// sees their allocation, copies and release, but not the lock around them.
// So a queuing call runs inside Queued (or under a Queuing), which holds a
// gate while Qt queues and marks a release on it once Qt is done; the
// receiving side passes the gate (HandOffDelivered) before it reads what was
// delivered, which waits for a queuing call still inside Qt and marks the
// acquire. In the program and the window tests every event passes the gate
// before Qt hands it to a filter or receiver (ThreadSanitizerSetup.h).
// HandOffRelease and HandOffAcquire mark a hand-off on one address (a
// message or call object). In every other build all of them are empty and
// cost nothing. Only hand-offs that go through such a queue are marked;
// shared state that both threads touch still needs its own lock or atomic.
#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define FW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FW_THREAD_SANITIZER 1
#endif
#endif

#ifdef FW_THREAD_SANITIZER
#include <pthread.h>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

// Everything this thread wrote so far happens before a later HandOffAcquire
// of the same address on another thread.
inline void HandOffRelease(const void* token) {
#ifdef FW_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void HandOffAcquire(const void* token) {
#ifdef FW_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

#ifdef FW_THREAD_SANITIZER
namespace detail {
// Held while Qt queues a call or message. One for the whole process: the
// program and the libraries it loads queue to the same threads, through the
// same lists inside Qt. The program exports it (FW_TSAN in CMakeLists.txt),
// so a library binds to the program's; a lock set up at compile time, so no
// library can set it up a second time. Recursive: Qt destroys a call it
// cannot queue inside the queuing call, and the call's destructor passes
// the gate.
inline pthread_mutex_t g_queueGate __attribute__((visibility("default"))) =
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

class GateLock {
public:
    GateLock() { pthread_mutex_lock(&g_queueGate); }
    ~GateLock() { pthread_mutex_unlock(&g_queueGate); }
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;
};
}  // namespace detail
#endif

// While it lives, this thread hands a message or call to Qt's queue
// (QCoreApplication::postEvent, QMetaObject::invokeMethod): everything Qt
// allocates or writes for the queue on this thread meanwhile is ordered
// before a HandOffDelivered that follows the delivery. Keep it around the
// queuing call only.
class Queuing {
public:
    Queuing() {}
    ~Queuing() {
#ifdef FW_THREAD_SANITIZER
        HandOffRelease(&detail::g_queueGate);
#endif
    }
    Queuing(const Queuing&) = delete;
    Queuing& operator=(const Queuing&) = delete;

#ifdef FW_THREAD_SANITIZER
private:
    detail::GateLock m_lock;
#endif
};

// Runs queue, the queuing call, under a Queuing and returns its result.
template <typename Queue>
decltype(auto) Queued(Queue&& queue) {
    const Queuing queuing;
    return std::forward<Queue>(queue)();
}

// On the receiving thread, before it reads a delivered event or call, and
// once a delivered call has run: everything a Queued call wrote that queued
// it is ordered before what follows, and what this thread (and Qt on it)
// wrote so far before the next Queued call. Waits for a queuing call that
// is still inside Qt.
inline void HandOffDelivered() {
#ifdef FW_THREAD_SANITIZER
    detail::GateLock lock;
    HandOffAcquire(&detail::g_queueGate);
    HandOffRelease(&detail::g_queueGate);
#endif
}

// A callable for a call that Qt queues to another thread (QMetaObject::
// invokeMethod with a functor, QTimer::singleShot with a context on another
// thread). Qt moves the callable into a slot object of its own on the
// queuing thread, runs it on the receiving thread, and destroys it on
// whichever thread lets go of it last; the slot object's code is compiled into our program, so the
// sanitizer sees both sides but not the queue between them. A marker taken before the call is
// queued does not cover the callable's own construction, which happens inside the queuing call. So
// the callable marks itself: a release on its own address each time it is built in a new place (the
// last of them is its place in Qt's slot object, built last), an acquire on that address before it
// runs and before it is destroyed, whichever thread that is, and a release again once it has run.
// Before that acquire it waits at the gate (HandOffDelivered), which covers what Qt built for the
// call; the queuing call itself runs inside Queued.
template <typename F>
class HandedOff {
public:
    explicit HandedOff(F f) : m_f(std::move(f)) { HandOffRelease(this); }
    HandedOff(HandedOff&& other) : m_f(std::move(other.m_f)) { HandOffRelease(this); }
    HandedOff(const HandedOff& other) : m_f(other.m_f) { HandOffRelease(this); }
    HandedOff& operator=(const HandedOff&) = delete;
    HandedOff& operator=(HandedOff&&) = delete;
    ~HandedOff() {
        HandOffDelivered();
        HandOffAcquire(this);
    }

    decltype(auto) operator()() {
        HandOffDelivered();
        HandOffAcquire(this);
        // Once the call is over, for whichever thread destroys the callable
        // (Qt may drop its last reference on the queuing side).
        struct ReleaseAfter {
            const void* token;
            ~ReleaseAfter() {
                HandOffRelease(token);
                HandOffDelivered();
            }
        } releaseAfter{this};
        return m_f();
    }

private:
    F m_f;
};

template <typename F>
HandedOff<std::decay_t<F>> HandOff(F&& f) {
    return HandedOff<std::decay_t<F>>(std::forward<F>(f));
}

}  // namespace platform
