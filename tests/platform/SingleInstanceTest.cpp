/*
 * Checks a lock identified by a name and a folder: one holder at a time, free again when the
 * holder object or its process ends, and a separate result when it cannot be made at all.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "SingleInstance.h"

using platform::SingleInstanceLock;

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    // On the heap so that reset() can end the first holder mid-test.
    auto first = std::make_unique<SingleInstanceLock>("FW_TOOL", dir.path());
    ASSERT_EQ(first->Acquire(), SingleInstanceLock::Result::Acquired);
    SingleInstanceLock second("FW_TOOL", dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstanceLock::Result::HeldElsewhere);
    first.reset();
    EXPECT_EQ(second.Acquire(), SingleInstanceLock::Result::Acquired);
}

TEST(SingleInstance, LockOfADeadProcessDoesNotBlock) {
    QTemporaryDir dir;
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceLock lock("FW_TOOL", dir.path());
        // _exit skips destructors, so the lock is never released by its own code.
        _exit(lock.Acquire() == SingleInstanceLock::Result::Acquired ? 0 : 1);  // dies holding it
    }
    int status = 0;
    // Waits for the child's death; before that the lock could still be held.
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstanceLock lock("FW_TOOL", dir.path());
    EXPECT_EQ(lock.Acquire(), SingleInstanceLock::Result::Acquired);
}

// Not even root can create a folder in /proc.
TEST(SingleInstance, UnwritableFolderIsUnavailableNotHeld) {
    SingleInstanceLock lock("FW_TOOL", "/proc/no-such-folder");
    EXPECT_EQ(lock.Acquire(), SingleInstanceLock::Result::Unavailable);
}
