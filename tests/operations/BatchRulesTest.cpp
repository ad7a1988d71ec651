// The batch page's decisions without widgets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BatchRules.h"

using namespace batch;

namespace {

// One click on the check box tree. The two After fields hold what ApplyCheckBoxClick must leave
// behind, which is the state before the tree's own toggle of the clicked box.
struct ClickCase {
    const char* name;
    bool root;
    std::vector<bool> children;
    // An index into children, or -1 for a click on the root itself.
    int clicked;
    // On a root click this equals the old root state, since the tree toggles that box too: an
    // unchecked root stays false here while its children all become true.
    bool rootAfter;
    std::vector<bool> childrenAfter;  // the clicked child keeps its old state: the tree toggles it
};

TEST(CheckBoxClick, RootAndChildrenFollowTheRules) {
    const ClickCase cases[] = {
        {"root unchecked checks all", false, {false, true, false}, -1, false, {true, true, true}},
        {"root checked unchecks all", true, {true, true}, -1, true, {false, false}},
        {"root without children", false, {}, -1, false, {}},
        {"unchecking a child unchecks the root", true, {true, true}, 1, false, {true, true}},
        {"checking the last unchecked child checks the root",
         false,
         {true, false, true},
         1,
         true,
         {true, false, true}},
        {"checking a child while another is unchecked",
         true,
         {false, false, true},
         0,
         false,
         {false, false, true}},
    };
    for (const ClickCase& c : cases) {
        // The rules write through both pointers, so each case works on copies of the constant
        // table's values.
        bool root = c.root;
        std::vector<bool> children = c.children;
        ApplyCheckBoxClick(&root, &children, c.clicked);
        EXPECT_EQ(root, c.rootAfter) << c.name;
        EXPECT_EQ(children, c.childrenAfter) << c.name;
    }
}

TEST(PasswordChecks, IllegalCharactersAndRequests) {
    // -1 means that no byte is refused; otherwise the result is the zero-based position of the
    // first refused byte.
    EXPECT_EQ(FirstIllegalPasswordByte("Ab1_-!?@#$%^&*+=;<>/:,.|"), -1);
    EXPECT_EQ(FirstIllegalPasswordByte("ab c"), 2);
    // Positions count UTF-8 bytes: "a" is byte 0, and the two-byte letter starts at byte 1.
    EXPECT_EQ(FirstIllegalPasswordByte("a\xC3\xA9"), 1);  // é
    EXPECT_EQ(FirstIllegalPasswordByte("a\"b"), 1);

    // The two sides of the length limit: 95 bytes are accepted and 96 refused. The last case shows
    // that the old password is held to the limit as well.
    const std::string fits(95, 'a'), tooLong(96, 'a');
    const struct {
        std::string oldPw, newPw, confirm;
        PasswordRefusal expected;
    } cases[] = {
        {"old", "new1", "new1", PasswordRefusal::None},
        {"old", "new1", "new2", PasswordRefusal::Mismatch},
        {"old", "", "", PasswordRefusal::Empty},
        {"", "new1", "new1", PasswordRefusal::None},  // a device without a password may get one
        {"old", fits, fits, PasswordRefusal::None},
        {"old", tooLong, tooLong, PasswordRefusal::TooLong},
        {tooLong, "new1", "new1", PasswordRefusal::TooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPasswordRequest(c.oldPw, c.newPw, c.confirm), c.expected) << c.newPw.size();
}

TEST(PasswordRuleCheck, LengthAndClasses) {
    const PasswordRule builtIn;  // 8 characters, 4 kinds
    // In order: whether the rule applies, the least length, and how many kinds of character are
    // needed. So "abc123" passes with six characters of two kinds, and "ab12" fails on length
    // alone.
    const PasswordRule device{true, 6, 2};
    // A rule that is switched off lets even "x" through, whatever its length and kinds say.
    const PasswordRule off{false, 20, 4};
    const struct {
        const char* password;
        const PasswordRule& rule;
        bool passes;
    } cases[] = {
        {"abcd1234", builtIn, false},                               // two kinds of four
        {"aB3$efgh", builtIn, true},  {"aB3$efg", builtIn, false},  // seven characters
        {"abc123", device, true},     {"abcdef", device, false},
        {"ab12", device, false},      {"x", off, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordPassesRule(QString::fromUtf8(c.password), c.rule), c.passes)
            << c.password;
    // Every PL in the text is replaced, not just the first, so 8 appears twice; PT becomes the 4
    // kinds.
    EXPECT_EQ(RuleHint(QStringLiteral("PL to 32, PT kinds; PL"), builtIn),
              QStringLiteral("8 to 32, 4 kinds; 8"));
}

TEST(PageChecks, PortsAndPaths) {
    EXPECT_TRUE(PortsDistinct(80, 34567, 554));
    // The three refusals each repeat a different pair (first and second, first and third, second
    // and third), so a comparison left out would show.
    EXPECT_FALSE(PortsDistinct(80, 80, 554));
    EXPECT_FALSE(PortsDistinct(80, 34567, 80));
    EXPECT_FALSE(PortsDistinct(80, 554, 554));
    // The limit is 256 bytes of UTF-8, not 256 characters, which is why 129 two-byte letters (258
    // bytes) no longer fit below.
    EXPECT_TRUE(PathFitsField(QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(PathFitsField(QString(257, QLatin1Char('a'))));
    EXPECT_TRUE(PathFitsField(QString(128, QChar(0x00E9))));  // two bytes each: 256
    EXPECT_FALSE(PathFitsField(QString(129, QChar(0x00E9))));
    // Far below the limit, but refused for the blank at its end.
    EXPECT_FALSE(PathFitsField(QStringLiteral("/tmp/firmware.bin ")));
}

TEST(UpgradeAddressText, SchemePortAndPassword) {
    // The "@" inside the password is doubled to keep it apart from the one before the host. This
    // scheme takes the first port, 34567.
    EXPECT_EQ(UpgradeAddress("FW-IPC-2M", "admin", "p@ss", "127.0.0.10", 34567, 8080),
              "trox://admin:p@@ss@127.0.0.10:34567/");
    // This model gets http and the second port, 8080. The next case adds one digit to the name and
    // falls back to trox, so matching the start of the name is not enough.
    EXPECT_EQ(UpgradeAddress("IPC5R206", "admin", "pw", "127.0.0.10", 34567, 8080),
              "http://admin:pw@127.0.0.10:8080/");
    EXPECT_EQ(UpgradeAddress("IPC5R2060", "admin", "pw", "127.0.0.10", 34567, 8080),
              "trox://admin:pw@127.0.0.10:34567/");
    // An empty password drops its colon too, leaving just the user before the "@".
    EXPECT_EQ(UpgradeAddress("X", "admin", "", "127.0.0.10", 34567, 8080),
              "trox://admin@127.0.0.10:34567/");
}

TEST(BatchCountersTest, CompletionIsReportedOnce) {
    BatchCounters counters;
    counters.Start(3);
    EXPECT_FALSE(counters.AddFailed());
    EXPECT_FALSE(counters.AddSucceeded());
    // Two of three results are in, so there is nothing to claim yet.
    EXPECT_FALSE(counters.ClaimIfComplete());
    // The third result completes the batch, and the call that adds it gets the one true answer.
    EXPECT_TRUE(counters.AddSucceeded());
    EXPECT_FALSE(counters.ClaimIfComplete());  // the summary is already someone's
    counters.Start(0);
    EXPECT_FALSE(counters.ClaimIfComplete());  // an empty batch never completes
}

TEST(BatchCountersTest, WorkerAndPollsRacingGiveOneSummary) {
    // One round may miss the unlucky interleaving, so the race is repeated.
    for (int round = 0; round < 200; ++round) {
        BatchCounters counters;
        counters.Start(2);
        // One of two results is counted beforehand, so the poll thread's result completes the
        // batch just as the worker tries to claim it. Either may win, but not both.
        counters.AddFailed();
        std::atomic<int> summaries{0};
        std::thread poll([&] { summaries += counters.AddSucceeded(); });
        std::thread worker([&] { summaries += counters.ClaimIfComplete(); });
        // Both threads must end before the sum is read: each adds 1 if it was given the summary
        // and 0 otherwise.
        poll.join();
        worker.join();
        ASSERT_EQ(summaries.load(), 1) << round;
    }
}

}  // namespace
