// The program's user messages (WM_USER based numbers), their delivery, and
// the map through which a window hands them to its handlers.
//
// A window that handles user messages keeps a UserMessageMap and passes every
// event of its customEvent (or event) to Dispatch; what Dispatch does not
// take goes on to the base class. Post queues the message on the receiver's thread;
// Send delivers it at once on the receiver's thread, and from another thread
// blocks until the receiver's thread has handled it, then returns its result.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr unsigned WM_USER = 0x0400;

constexpr unsigned UM_LANGUAGE_CHANGED = 0x403;
constexpr unsigned UM_COLUMNS_CHANGED = 0x404;
// wParam: the search's number, so a page can tell a late done message of an
// earlier search from the one it waits for.
constexpr unsigned UM_SEARCH_START = 0x405;
constexpr unsigned UM_SEARCH_DONE = 0x406;
constexpr unsigned UM_BATCH_MODIFY_PASSWORD = 0x407;
constexpr unsigned UM_BATCH_MODIFY_PORT = 0x408;
constexpr unsigned UM_BATCH_UPGRADE = 0x409;
constexpr unsigned UM_BATCH_IMPORT_CONFIG = 0x40A;
constexpr unsigned UM_BATCH_DEFAULT_CONFIG = 0x40B;
constexpr unsigned UM_BATCH_REBOOT = 0x40C;
constexpr unsigned UM_DEVICE_IP_CHANGED = 0x40D;
constexpr unsigned UM_RELAYOUT = 0x40E;
constexpr unsigned UM_SEARCH_PERIOD = 0x410;
constexpr unsigned UM_ADD_CHANNEL = 0x411;
constexpr unsigned UM_MODIFY_CHANNEL = 0x412;
constexpr unsigned UM_PORTS_CHANGED = 0x413;
constexpr unsigned UM_DEVICE_ACTIVATED = 0x415;

class UserMessageEvent : public QEvent {
public:
    static const QEvent::Type kType;

    UserMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam)
        : QEvent(kType), msg(msg), wParam(wParam), lParam(lParam) {}

    // The user message that event carries, or null for any other event. A
    // receiver reads its messages through this, so that what the sender wrote
    // before posting or sending is ordered before the receiver's reads also
    // where a thread sanitizer watches (see HandOff.h).
    static UserMessageEvent* Received(QEvent* event);

    const unsigned msg;
    const WPARAM wParam;
    const LPARAM lParam;
    LRESULT result = 0;
};

// Queues the message for receiver; returns false when receiver is null.
bool PostUserMessage(QObject* receiver, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Delivers the message to receiver on its thread and returns the handler's
// result (0 when receiver is null or the message was not handled).
LRESULT SendUserMessage(QObject* receiver, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// A window's handlers by message number, so every window answers the same
// way: a known message gets its handler's result, an unknown user message
// gets 0 (the sender learns nobody handled it), and any other event is left
// to the window's base class.
class UserMessageMap {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // Sets the handler of msg, replacing an earlier one.
    UserMessageMap& On(unsigned msg, Handler handler);

    // True when event is a user message with a handler here: the handler has
    // run and its value is the event's result. False for an unknown user
    // message (result 0) and for every other event; the caller then passes
    // the event to its base class.
    bool Dispatch(QEvent* event) const;

private:
    std::map<unsigned, Handler> m_handlers;
};

}  // namespace platform
