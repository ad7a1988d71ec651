// The fleetsim daemon as scripts/run starts it.

#include "ProbeTesting.h"
#include "libprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Start passes it on so that the daemon inherits the
// test's environment.
extern char** environ;

namespace {

const std::string kFleetsim = std::string(FW_BINARY_DIR) + "/bin/fleetsim";

// Owns one child process and the read end of its output pipe. The order is Start, WaitFor as often
// as needed, then Wait; a positive pid marks a child that still has to be reaped.
struct Daemon {
    pid_t pid = -1;
    int out = -1;  // the daemon's standard output
    std::string text;

    bool Start(std::vector<std::string> args) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // The argv array points into the strings of args, so args must not grow or change once the
        // loop below has run.
        args.insert(args.begin(), kFleetsim);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, kFleetsim.c_str(), &actions, nullptr, argv.data(), environ);
        // The parent's copy of the write end is closed next; while it stayed open, read would not
        // report the end of the output after the daemon exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out = pipeFds[0];
        return rc == 0;
    }

    // Reads output until it holds needle or the time is up.
    bool WaitFor(const std::string& needle, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (text.find(needle) == std::string::npos) {
            // The time left is worked out anew on each pass, so output that trickles in cannot
            // stretch the limit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            // Zero means the daemon has closed its output, so the answer rests on the text
            // gathered so far.
            if (n <= 0) return text.find(needle) != std::string::npos;
            text.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Returns the raw wait status for the WIFEXITED macros. Resetting pid keeps the destructor
    // from signalling a process already reaped.
    int Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        ::close(out);
        return status;
    }

    // Runs when an assertion leaves the test early, so that no daemon outlives it.
    ~Daemon() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
    }
};

// A UDP port nobody uses right now.
uint16_t FreeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port left at zero makes the kernel pick one, and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(Fleetsim, PlaysAGeneratedFleetAndStopsCleanlyOnSigterm) {
    const uint16_t port = FreeUdpPort();
    Daemon daemon;
    ASSERT_TRUE(daemon.Start({"--count", "20", "--search-port", std::to_string(port)}));
    ASSERT_TRUE(daemon.WaitFor("fleetsim: ready, search port " + std::to_string(port), 20000))
        << daemon.text;

    ProbeTestSetSearchTarget("127.255.255.255", port);
    ProbeTestSetTiming(0, 0, 150);
    std::vector<uint8_t> buffer(1024 * 532);
    int count = 0;
    SDK_SearchDevices_v1_v3_MultiEth(buffer.data(), static_cast<int>(buffer.size()), &count, 1,
                                     3000);
    // These settings outlast the search, so they are cleared for later tests in the same process.
    ProbeTestSetSearchTarget(nullptr, 0);
    ProbeTestSetTiming(0, 0, 0);
    EXPECT_EQ(count, 20);
    EXPECT_TRUE(daemon.WaitFor("20 devices answer", 5000)) << daemon.text;

    ASSERT_EQ(::kill(daemon.pid, SIGTERM), 0);
    // Has to come before Wait, which closes the pipe.
    EXPECT_TRUE(daemon.WaitFor("SIGTERM, stopping", 5000)) << daemon.text;
    const int status = daemon.Wait();
    // An unhandled SIGTERM would end the process by signal, and WIFEXITED would then be false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Fleetsim, RefusesWhatItCannotPlay) {
    // Mistakes on the command line exit with 2, a fleet file that cannot be loaded with 1.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--bogus"}, 2},
        {{"--count", "0"}, 2},
        {{"--count", "3", "--fleet", "x.json"}, 2},
        {{"--fleet", "/nonexistent/fleet.json"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Daemon daemon;
        ASSERT_TRUE(daemon.Start(c.args));
        const int status = daemon.Wait();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
}

}  // namespace

namespace {

TEST(Fleetsim, HelpListsTheFaultModes) {
    Daemon daemon;
    ASSERT_TRUE(daemon.Start({"--help"}));
    // Nothing more is read after this, so the names checked below must have arrived by the time
    // this word does.
    ASSERT_TRUE(daemon.WaitFor("slowControlMs", 10000)) << daemon.text;
    const int status = daemon.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* fault : {"silent", "refuseOpen", "refuseControlCodes", "dropAfterRequests"})
        EXPECT_NE(daemon.text.find(fault), std::string::npos) << fault;
}

}  // namespace
