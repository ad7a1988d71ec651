// Running a call on the GUI thread (or another object's thread) from a worker
// and getting its result back: what a worker needs to show a message box or
// touch a control.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "HandOff.h"

namespace platform {

inline bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace detail {

// What a worker waits on while its call runs on another thread.
struct CallState {
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;  // guarded by mutex
};

// Carried by the queued callable, which says so when its call is over. Its
// destruction says so too, for the call that never runs (the receiver gone
// first): Qt destroys a queued callable after running it or in its place. The
// lock also orders the call's writes before the worker's reads for a thread
// sanitizer, which cannot see Qt's own queue.
class CallDone {
public:
    explicit CallDone(std::shared_ptr<CallState> state) : m_state(std::move(state)) {}
    CallDone(CallDone&&) = default;
    CallDone(const CallDone&) = delete;
    CallDone& operator=(const CallDone&) = delete;
    CallDone& operator=(CallDone&&) = delete;
    ~CallDone() { Notify(); }

    void Notify() const {
        if (!m_state) return;  // moved from
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->done = true;
        m_state->over.notify_all();
    }

private:
    std::shared_ptr<CallState> m_state;
};

}  // namespace detail

// Runs f on receiver's thread and returns its result, the calling thread
// blocked meanwhile (on that thread itself f runs directly), so f must not
// wait for the caller. When receiver is gone before the call runs, f does not
// run and the result is R's default.
//
// Not Qt's blocking queued call: that one reads the caller's stack (its
// argument list) after the call has returned, where nothing the call marks
// can order the read before the caller goes on. A queued call keeps its
// arguments in Qt's own event.
template <typename F>
auto CallOnThreadOf(QObject* receiver, F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (receiver->thread() == QThread::currentThread()) return f();
    std::conditional_t<std::is_void_v<R>, char, R> result{};
    auto state = std::make_shared<detail::CallState>();
    Queued([&] {
        return QMetaObject::invokeMethod(receiver, HandOff([&, done = detail::CallDone(state)]() {
                                             if constexpr (std::is_void_v<R>)
                                                 f();
                                             else
                                                 result = f();
                                             done.Notify();
                                         }),
                                         Qt::QueuedConnection);
    });
    // Run or dropped, the callable says when it is over.
    std::unique_lock<std::mutex> lock(state->mutex);
    state->over.wait(lock, [&state] { return state->done; });
    if constexpr (!std::is_void_v<R>) return result;
}

// Runs f on the GUI thread and returns its result; on the GUI thread itself f
// runs directly. The calling worker blocks meanwhile, so f must not wait for
// that worker.
template <typename F>
auto CallOnGuiThread(F&& f) -> std::invoke_result_t<F> {
    if (IsGuiThread() || !QCoreApplication::instance()) return f();
    return CallOnThreadOf(QCoreApplication::instance(), std::forward<F>(f));
}

// Runs f later on receiver's thread, unless receiver is gone by then; what
// the caller wrote before is visible to f. For a worker handing its result
// to a window. False when the call could not be queued.
template <typename F>
bool PostCall(QObject* receiver, F&& f) {
    return Queued([&] {
        return QMetaObject::invokeMethod(receiver, HandOff(std::forward<F>(f)),
                                         Qt::QueuedConnection);
    });
}

// Told on the GUI thread when a nested wait of WaitOffGuiThread begins (true)
// and when it has ended (false); waits nest. The shell shows a wait cursor
// meanwhile. Set once, before any wait.
using NestedWaitObserver = void (*)(bool waiting);
inline std::atomic<NestedWaitObserver>& NestedWaitObserverSlot() {
    static std::atomic<NestedWaitObserver> observer{nullptr};
    return observer;
}

// Runs a slow call (a device's answer, a file) on a thread of its own and
// returns its result. Called on the GUI thread, that thread runs its event
// loop meanwhile, so the windows keep painting and answering; whatever may
// not start during the call is refused by the record owner (RecordOwner.h:
// one command at a time). f must touch nothing that belongs to the GUI
// thread: hand it copies. Off the GUI thread f runs directly.
template <typename F>
auto WaitOffGuiThread(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (!IsGuiThread()) return f();
    std::conditional_t<std::is_void_v<R>, char, R> result{};
    QEventLoop loop;
    // A quit queued before the loop runs is taken by it as soon as it runs.
    std::thread worker([&] {
        if constexpr (std::is_void_v<R>)
            f();
        else
            result = f();
        Queued([&loop] {
            return QMetaObject::invokeMethod(&loop, HandOff([&loop] { loop.quit(); }),
                                             Qt::QueuedConnection);
        });
    });
    const NestedWaitObserver observer = NestedWaitObserverSlot().load();
    if (observer) observer(true);
    loop.exec();
    worker.join();  // orders the worker's writes before the reads below
    if (observer) observer(false);
    if constexpr (!std::is_void_v<R>) return result;
}

}  // namespace platform
