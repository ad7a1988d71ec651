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

}  // namespace platform
