// The provisioning socket pair as an owner holds it: whatever way the owner
// leaves, the fixed ports are let go. Descriptors are counted in
// /proc/self/fd; nothing is sent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>

#include <type_traits>
#include <utility>

#include "Provisioning.h"

namespace {

using provisioning::SocketPair;

int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

static_assert(!std::is_copy_constructible_v<SocketPair> && !std::is_copy_assignable_v<SocketPair>);
static_assert(std::is_nothrow_move_constructible_v<SocketPair> &&
              std::is_nothrow_move_assignable_v<SocketPair>);

TEST(SocketPair, ClosesBothSocketsWhenItsOwnerGoes) {
    const int before = OpenDescriptors();
    {
        SocketPair pair;
        ASSERT_EQ(pair.Open("127.0.0.1"), 1);
        EXPECT_TRUE(pair.IsOpen());
        EXPECT_EQ(OpenDescriptors(), before + 2);
        EXPECT_EQ(pair.Destination().sin_port, htons(provisioning::kDevicePort));
        // Opening again replaces the sockets instead of adding two more.
        ASSERT_EQ(pair.Open("127.0.0.1"), 1);
        EXPECT_EQ(OpenDescriptors(), before + 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // The ports are free again.
    SocketPair again;
    EXPECT_EQ(again.Open("127.0.0.1"), 1);
}

TEST(SocketPair, AFailedOpenLeavesNothingOpen) {
    const int before = OpenDescriptors();
    SocketPair pair;
    // No interface of this machine has that address: binding the sending
    // socket fails.
    EXPECT_EQ(pair.Open("192.0.2.1"), -4);
    EXPECT_FALSE(pair.IsOpen());
    EXPECT_EQ(pair.SendSocket(), -1);
    EXPECT_EQ(OpenDescriptors(), before);

    // The reply port held by another pair: the second socket fails after
    // the first was made.
    SocketPair holder;
    ASSERT_EQ(holder.Open("127.0.0.1"), 1);
    const int withHolder = OpenDescriptors();
    EXPECT_EQ(pair.Open("127.0.0.2"), -6);
    EXPECT_FALSE(pair.IsOpen());
    EXPECT_EQ(OpenDescriptors(), withHolder);
}

TEST(SocketPair, AMoveHandsTheSocketsOverOnce) {
    const int before = OpenDescriptors();
    {
        SocketPair first;
        ASSERT_EQ(first.Open("127.0.0.1"), 1);
        const int send = first.SendSocket();
        SocketPair second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.SendSocket(), send);
        SocketPair third;
        third = std::move(second);
        EXPECT_EQ(third.SendSocket(), send);
        EXPECT_EQ(OpenDescriptors(), before + 2);
        first.Close();  // closing an emptied pair touches nothing
        EXPECT_EQ(OpenDescriptors(), before + 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
