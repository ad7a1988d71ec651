// The one thread that stops ended upgrade sessions: its tasks run in the
// order they came, off the caller's thread, and none is left behind by a
// join or by the worker's end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "SerialWorker.h"

namespace {

TEST(SerialWorker, RunsTasksInTheirOrderOnOneThreadOfItsOwn) {
    SerialWorker worker;
    std::vector<int> order;  // written by the worker alone until Join
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        worker.Post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    worker.Join();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    for (const std::thread::id& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SerialWorker, JoinAndTheEndRunEveryTaskPostedAndAPostAfterAJoinStillRuns) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        SerialWorker worker;
        // The first task holds the thread while the others queue behind it.
        worker.Post([&, released] {
            released.wait();
            ++ran;
        });
        for (int i = 0; i < 3; ++i) worker.Post([&] { ++ran; });
        std::thread releaser([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release.set_value();
        });
        worker.Join();
        EXPECT_EQ(ran.load(), 4);
        releaser.join();

        worker.Post([&] { ++ran; });
        worker.Post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ran;
        });
    }  // the worker's end
    EXPECT_EQ(ran.load(), 6);
}

}  // namespace
