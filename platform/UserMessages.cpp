#include "UserMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

#include "GuiThread.h"
#include "HandOff.h"

namespace platform {

const QEvent::Type UserMessageEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

UserMessageEvent* UserMessageEvent::Received(QEvent* event) {
    // Before the event is read at all: it may be a call queued from a worker,
    // which Qt built on that thread.
    HandOffDelivered();
    if (!event || event->type() != kType) return nullptr;
    HandOffAcquire(event);
    return static_cast<UserMessageEvent*>(event);
}

bool PostUserMessage(QObject* receiver, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!receiver) return false;
    auto* event = new UserMessageEvent(msg, wParam, lParam);
    HandOffRelease(event);
    Queued([&] { QCoreApplication::postEvent(receiver, event); });
    return true;
}

LRESULT SendUserMessage(QObject* receiver, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!receiver) return 0;
    UserMessageEvent event(msg, wParam, lParam);
    if (receiver->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(receiver, &event);
    } else {
        // The handler sees what the sender wrote, the sender what the
        // handler wrote (its result and whatever the message asked).
        CallOnThreadOf(receiver,
                       [receiver, &event] { QCoreApplication::sendEvent(receiver, &event); });
    }
    return event.result;
}

UserMessageMap& UserMessageMap::On(unsigned msg, Handler handler) {
    m_handlers[msg] = std::move(handler);
    return *this;
}

bool UserMessageMap::Dispatch(QEvent* event) const {
    UserMessageEvent* message = UserMessageEvent::Received(event);
    if (!message) return false;
    const auto it = m_handlers.find(message->msg);
    if (it == m_handlers.end() || !it->second) {
        message->result = 0;
        return false;
    }
    message->result = it->second(message->wParam, message->lParam);
    return true;
}

}  // namespace platform
