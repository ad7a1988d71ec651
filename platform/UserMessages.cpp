#include "UserMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

const QEvent::Type UserMessageEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

bool PostUserMessage(QObject* receiver, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!receiver) return false;
    QCoreApplication::postEvent(receiver, new UserMessageEvent(msg, wParam, lParam));
    return true;
}

LRESULT SendUserMessage(QObject* receiver, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!receiver) return 0;
    UserMessageEvent event(msg, wParam, lParam);
    if (receiver->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(receiver, &event);
    } else {
        QMetaObject::invokeMethod(
            receiver, [receiver, &event]() { QCoreApplication::sendEvent(receiver, &event); },
            Qt::BlockingQueuedConnection);
    }
    return event.result;
}

}  // namespace platform
