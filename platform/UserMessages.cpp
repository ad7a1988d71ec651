#include "UserMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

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

UserMessageMap& UserMessageMap::On(unsigned msg, Handler handler) {
    m_handlers[msg] = std::move(handler);
    return *this;
}

bool UserMessageMap::Dispatch(QEvent* event) const {
    if (!event || event->type() != UserMessageEvent::kType) return false;
    auto* message = static_cast<UserMessageEvent*>(event);
    const auto it = m_handlers.find(message->msg);
    if (it == m_handlers.end() || !it->second) {
        message->result = 0;
        return false;
    }
    message->result = it->second(message->wParam, message->lParam);
    return true;
}

}  // namespace platform
