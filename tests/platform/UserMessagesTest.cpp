#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "GuiThread.h"
#include "Timers.h"
#include "UserMessages.h"

using namespace platform;

namespace {

class Receiver : public QObject {
public:
    struct Seen {
        unsigned msg;
        WPARAM w;
        LPARAM l;
        bool onOwnThread;
    };
    std::vector<Seen> seen;

protected:
    void customEvent(QEvent* event) override {
        UserMessageEvent* m = UserMessageEvent::Received(event);
        if (!m) return;
        seen.push_back({m->msg, m->wParam, m->lParam, QThread::currentThread() == thread()});
        m->result = static_cast<LRESULT>(m->wParam) + m->lParam;
    }
};

void ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(UserMessages, PostIsQueuedAndSendIsImmediate) {
    Receiver r;
    EXPECT_TRUE(PostUserMessage(&r, UM_SEARCH_START, 1, 2));
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(SendUserMessage(&r, UM_SEARCH_DONE, 40, 2), 42);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].msg, UM_SEARCH_DONE);
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[1].msg, UM_SEARCH_START);
    EXPECT_FALSE(PostUserMessage(nullptr, UM_SEARCH_START));
    EXPECT_EQ(SendUserMessage(nullptr, UM_SEARCH_START), 0);
}

TEST(UserMessages, SendFromAWorkerRunsOnTheReceiversThreadAndReturnsItsResult) {
    Receiver r;
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostUserMessage(&r, UM_DEVICE_IP_CHANGED, 1, 0);
        result = SendUserMessage(&r, UM_SEARCH_DONE, 5, 6);  // blocks until handled
        done = true;
    });
    ProcessUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(result.load(), 11);
    ASSERT_EQ(r.seen.size(), 2u);
    // The post was queued before the send, and both ran on the GUI thread.
    EXPECT_EQ(r.seen[0].msg, UM_DEVICE_IP_CHANGED);
    EXPECT_EQ(r.seen[1].msg, UM_SEARCH_DONE);
    EXPECT_TRUE(r.seen[0].onOwnThread && r.seen[1].onOwnThread);
}

TEST(GuiThread, WorkerGetsTheResultOfACallMadeOnTheGuiThread) {
    std::atomic<bool> done{false};
    int value = 0;
    bool ranOnGui = false;
    std::thread worker([&] {
        value = CallOnGuiThread([&] {
            ranOnGui = IsGuiThread();
            return 7;
        });
        done = true;
    });
    ProcessUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(CallOnGuiThread([] { return 3; }), 3);
}

TEST(Timers, FireByIdUntilKilled) {
    std::vector<int> fired;
    TimerSet timers([&](int id) { fired.push_back(id); });
    timers.SetTimer(101, 5);
    EXPECT_TRUE(timers.IsActive(101));
    EXPECT_EQ(timers.Interval(101), 5);
    ProcessUntil([&] { return fired.size() >= 2; });
    timers.KillTimer(101);
    EXPECT_FALSE(timers.IsActive(101));
    ASSERT_GE(fired.size(), 2u);
    EXPECT_EQ(fired[0], 101);
    const size_t count = fired.size();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30) QCoreApplication::processEvents();
    EXPECT_EQ(fired.size(), count);
}

// A window as every window now is: a map of handlers, and what the map does
// not take goes to the base class.
class MappedWindow : public QObject {
public:
    MappedWindow() {
        messages.On(UM_SEARCH_START, [this](WPARAM w, LPARAM l) {
            handled.push_back(UM_SEARCH_START);
            return static_cast<LRESULT>(w) * 10 + l;
        });
        messages.On(UM_SEARCH_DONE, [this](WPARAM, LPARAM) {
            handled.push_back(UM_SEARCH_DONE);
            onGuiThread = IsGuiThread();
            return LRESULT{7};
        });
    }
    UserMessageMap messages;
    std::vector<unsigned> handled;
    // What reached the base class: unknown user messages, other events.
    int unknownPassedOn = 0;
    int othersPassedOn = 0;
    bool onGuiThread = false;

protected:
    bool event(QEvent* e) override {
        if (messages.Dispatch(e)) return true;
        ++(e->type() == UserMessageEvent::kType ? unknownPassedOn : othersPassedOn);
        return QObject::event(e);
    }
};

TEST(UserMessageMap, KnownMessagesReachTheirHandlerAndOthersGoOn) {
    MappedWindow w;
    EXPECT_EQ(SendUserMessage(&w, UM_SEARCH_START, 4, 2), 42);
    EXPECT_EQ(w.handled, std::vector<unsigned>{UM_SEARCH_START});
    EXPECT_EQ(w.unknownPassedOn, 0);

    // Unknown: result 0 whatever the event held, and the base class sees it.
    UserMessageEvent unknown(UM_RELAYOUT, 1, 2);
    unknown.result = 99;
    EXPECT_FALSE(w.messages.Dispatch(&unknown));
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(SendUserMessage(&w, UM_RELAYOUT, 1, 2), 0);
    EXPECT_EQ(w.unknownPassedOn, 1);

    // Not a user message at all: left alone for the base class.
    QEvent other(QEvent::User);
    EXPECT_FALSE(w.messages.Dispatch(&other));
    EXPECT_FALSE(w.messages.Dispatch(nullptr));
    QCoreApplication::sendEvent(&w, &other);
    EXPECT_EQ(w.othersPassedOn, 1);
    EXPECT_EQ(w.unknownPassedOn, 1);
    EXPECT_EQ(w.handled.size(), 1u);

    // A later handler for a number replaces the earlier one.
    w.messages.On(UM_SEARCH_START, [](WPARAM, LPARAM) { return LRESULT{-5}; });
    EXPECT_EQ(SendUserMessage(&w, UM_SEARCH_START, 4, 2), -5);
}

TEST(UserMessageMap, ASendFromAWorkerRunsTheHandlerOnTheGuiThread) {
    MappedWindow w;
    std::atomic<LRESULT> result{-1};
    std::atomic<LRESULT> unknown{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendUserMessage(&w, UM_SEARCH_DONE);
        unknown = SendUserMessage(&w, UM_PORTS_CHANGED);
        done = true;
    });
    ProcessUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(result.load(), 7);
    EXPECT_EQ(unknown.load(), 0);
    EXPECT_TRUE(w.onGuiThread);
    EXPECT_EQ(w.handled, std::vector<unsigned>{UM_SEARCH_DONE});
    EXPECT_EQ(w.unknownPassedOn, 1);
}


// Plain (non-atomic) data that a worker writes before it hands work to the
// GUI thread, and that the GUI thread writes for the worker to read after:
// the hand-offs must order both, which a ThreadSanitizer build checks.
TEST(HandOff, WritesBeforeAPostSendOrCallAreSeenOnTheOtherSide) {
    MappedWindow w;
    // One pair of values per hand-off: a posted message or call may still
    // be queued while the worker goes on.
    int beforePost = 0, beforeSend = 0, beforeCall = 0, beforePostCall = 0;
    int inSend = 0, inCall = 0;
    int seenByGui[3] = {};
    int seenByWorker[2] = {};
    w.messages.On(UM_SEARCH_START, [&](WPARAM, LPARAM) {
        seenByGui[0] = beforePost;
        return LRESULT{1};
    });
    w.messages.On(UM_SEARCH_DONE, [&](WPARAM, LPARAM) {
        seenByGui[1] = beforeSend;
        inSend = 2;
        return LRESULT{1};
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        beforePost = 1;
        PostUserMessage(&w, UM_SEARCH_START);
        beforeSend = 2;
        SendUserMessage(&w, UM_SEARCH_DONE);
        seenByWorker[0] = inSend;
        beforeCall = 3;
        CallOnGuiThread([&] {
            seenByGui[2] = beforeCall;
            inCall = 3;
        });
        seenByWorker[1] = inCall;
        beforePostCall = 4;
        PostCall(&w, [&] { done = beforePostCall == 4; });
    });
    ProcessUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(seenByGui[0], 1);
    EXPECT_EQ(seenByGui[1], 2);
    EXPECT_EQ(seenByGui[2], 3);
    EXPECT_EQ(seenByWorker[0], 2);
    EXPECT_EQ(seenByWorker[1], 3);
}

}  // namespace
