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
        if (event->type() != UserMessageEvent::kType) return;
        auto* m = static_cast<UserMessageEvent*>(event);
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

}  // namespace
