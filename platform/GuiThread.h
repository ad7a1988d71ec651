// Running a call on the GUI thread from a worker and getting its result back:
// what a worker needs to show a message box or touch a control.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <memory>
#include <type_traits>
#include <utility>

#include "HandOff.h"

namespace platform {

inline bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs f on the GUI thread and returns its result; on the GUI thread itself f
// runs directly. The calling worker blocks meanwhile, so f must not wait for
// that worker.
template <typename F>
auto CallOnGuiThread(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (IsGuiThread() || !QCoreApplication::instance()) return f();
    // Both ways, on the address of the call's result: the call sees what the
    // worker wrote before it, the worker sees what the call wrote.
    std::conditional_t<std::is_void_v<R>, char, R> result{};
    HandOffRelease(&result);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&result, &f]() {
            HandOffAcquire(&result);
            if constexpr (std::is_void_v<R>)
                f();
            else
                result = f();
            HandOffRelease(&result);
        },
        Qt::BlockingQueuedConnection);
    HandOffAcquire(&result);
    if constexpr (!std::is_void_v<R>) return result;
}

// Runs f later on receiver's thread, unless receiver is gone by then; what
// the caller wrote before is visible to f. For a worker handing its result
// to a window. False when the call could not be queued.
template <typename F>
bool PostCall(QObject* receiver, F&& f) {
    auto token = std::make_shared<char>();
    HandOffRelease(token.get());
    return QMetaObject::invokeMethod(
        receiver,
        [token = std::move(token), f = std::forward<F>(f)]() mutable {
            HandOffAcquire(token.get());
            f();
        },
        Qt::QueuedConnection);
}

}  // namespace platform
