// Running a call on the GUI thread from a worker and getting its result back:
// what a worker needs to show a message box or touch a control.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>
#include <utility>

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
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f),
                                  Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&result, &f]() { result = f(); },
            Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace platform
