// A library call given a path that may be a FIFO: run so that a call stuck
// on the FIFO fails its test within seconds instead of holding it for ever.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace fwtest {

// Runs call on a thread of its own and gives its result. A call that has not
// returned after five seconds fails the test; it is then let go by a writer
// that opens path (an open of a FIFO for reading waits for one) and closes it
// again, so that the thread can still be joined.
template <class Call>
auto WithinFiveSeconds(const std::string& path, Call call) -> decltype(call()) {
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto result = task.get_future();
    std::thread thread(std::move(task));
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the call on " << path << " still waits after 5 s";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    thread.join();
    return result.get();
}

}  // namespace fwtest
