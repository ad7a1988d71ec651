// Marks where one thread hands work to another through Qt's event queue, for
// ThreadSanitizer builds.
//
// Qt's queues are guarded inside the Qt library, which the distribution does
// not build with ThreadSanitizer, so a sanitizer cannot see that what a
// worker wrote before queuing a message or call is ordered before what the
// receiving thread reads once it is delivered. The queuing side calls
// HandOffRelease and the delivering side HandOffAcquire on the same address
// (the message's or call's object) to make that order visible. In every
// other build both are empty and cost nothing. Only hand-offs that go
// through such a queue are marked; shared state that both threads touch
// still needs its own lock or atomic.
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
template <typename F>
class HandedOff {
public:
    explicit HandedOff(F f) : m_f(std::move(f)) { HandOffRelease(this); }
    HandedOff(HandedOff&& other) : m_f(std::move(other.m_f)) { HandOffRelease(this); }
    HandedOff(const HandedOff& other) : m_f(other.m_f) { HandOffRelease(this); }
    HandedOff& operator=(const HandedOff&) = delete;
    HandedOff& operator=(HandedOff&&) = delete;
    ~HandedOff() { HandOffAcquire(this); }

    decltype(auto) operator()() {
        HandOffAcquire(this);
        // Once the call is over, for whichever thread destroys the callable
        // (Qt may drop its last reference on the queuing side).
        struct ReleaseAfter {
            const void* token;
            ~ReleaseAfter() { HandOffRelease(token); }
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
