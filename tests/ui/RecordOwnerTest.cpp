// The record owner on its own: who may replace the records, and a search
// asked for while they are held, made once the last holder lets go.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "RecordOwner.h"

namespace {

using Kind = RecordOwner::HolderKind;
using Ask = RecordOwner::SearchAsk;

class RecordOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.SetSearch([this] { ++started; }, [this] { return searching; });
    }

    RecordOwner owner;
    int started = 0;
    bool searching = false;
};

TEST_F(RecordOwnerTest, ASearchWaitsForTheLastHolderAndRunsOnceFromTheEventLoop) {
    EXPECT_EQ(owner.AskSearch(), Ask::Started);
    EXPECT_EQ(started, 1);

    // Two holders of different kinds on different records, released one after the other, so that
    // letting go of the first can be told apart from letting go of the last.
    RecordOwner::Hold batch = owner.Take(Kind::Batch, "reboot", {"A", "B"});
    RecordOwner::Hold command = owner.Take(Kind::Command, "export", {"C"});
    EXPECT_FALSE(owner.MayReplaceRecords());
    EXPECT_EQ(owner.AskSearch(), Ask::Deferred);
    EXPECT_EQ(owner.AskSearch(), Ask::Deferred);  // the timer again: still one search
    EXPECT_EQ(owner.Holders(), (std::vector<std::string>{"reboot", "export"}));

    batch.Release();
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 1);  // the command still holds its record

    command.Release();
    // Never from inside the release: the holder may still be at work.
    EXPECT_EQ(started, 1);
    // The deferred start comes through the event queue. Both deferred asks collapse into it, so
    // started goes from 1 to 2, and a second round of events finds nothing left to run.
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 2);
    EXPECT_FALSE(owner.SearchDeferred());
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 2);
}

TEST_F(RecordOwnerTest, AHolderTakenBeforeTheDeferredStartRunsKeepsItWaiting) {
    {
        // This hold ends with the block, which lets the deferred search be queued; the next hold
        // is taken before any event is processed, so the queued start must check for holders again
        // when it runs.
        const RecordOwner::Hold menu = owner.Take(Kind::Command, "device menu");
        owner.AskSearch();
    }
    RecordOwner::Hold next = owner.Take(Kind::Window, "stream settings");
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(owner.SearchDeferred());
    next = RecordOwner::Hold();  // moved over: the old hold lets go
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 1);
}

TEST_F(RecordOwnerTest, ASearchAskedWhileOneRunsIsServedByIt) {
    // With a search running and no holder, an ask is dropped rather than deferred: nothing remains
    // to be started later.
    searching = true;
    EXPECT_FALSE(owner.MayReplaceRecords());
    EXPECT_EQ(owner.AskSearch(), Ask::Dropped);
    {
        const RecordOwner::Hold hold = owner.Take(Kind::Command, "login");
        // The flag is lowered just for the ask, so that the hold defers it instead of the running
        // search dropping it.
        searching = false;
        owner.AskSearch();
        searching = true;  // someone else's search started meanwhile
    }
    // The start finds a search already running: it forgets the deferred ask without starting
    // another, so started stays 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(owner.SearchDeferred());
}

TEST_F(RecordOwnerTest, ABatchHoldsOnlyItsOwnRecordsAgainstCommands) {
    const RecordOwner::Hold command = owner.Take(Kind::Command, "export", {"C"});
    EXPECT_FALSE(owner.HeldByBatch("C"));
    const RecordOwner::Hold batch = owner.Take(Kind::Batch, "import", {"A", "B"});
    EXPECT_TRUE(owner.HeldByBatch("B"));
    EXPECT_FALSE(owner.HeldByBatch("C"));
    EXPECT_TRUE(owner.AnyHeldByBatch({"C", "A"}));
    EXPECT_FALSE(owner.AnyHeldByBatch({"C", "D"}));
    // A hold taken without a record list covers every record, so "D", which no holder names, now
    // counts as held.
    const RecordOwner::Hold all = owner.Take(Kind::Batch, "every record");
    EXPECT_TRUE(owner.HeldByBatch("D"));
}

TEST_F(RecordOwnerTest, OnlyABatchOfWorkersLetsCommandsOnOtherDevicesStart) {
    struct Case {
        Kind kind;
        std::vector<std::string> held;
        // The answers expected while the hold is in place: a command on B alone, one on B and A
        // together, one over every record, and whether a command counts as running.
        bool onOtherDevice, onItsDevice, overEveryRecord, commandRunning;
    };
    // Only a worker batch with a record list lets a command on B through; asking for B and A fails
    // because one held record is enough to refuse. With an empty list the batch covers B too. A
    // window counts as a running command, like a command itself.
    const std::vector<Case> cases = {
        {Kind::WorkerBatch, {"A"}, true, false, false, false},
        {Kind::WorkerBatch, {}, false, false, false, false},
        {Kind::Batch, {"A"}, false, false, false, false},
        {Kind::Command, {"A"}, false, false, false, true},
        {Kind::Window, {}, false, false, false, true},
    };
    EXPECT_TRUE(owner.MayStartAnyCommand());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The hold ends with each pass, so every case starts without holders; the check after the
        // loop confirms that the last one let go.
        const RecordOwner::Hold hold = owner.Take(c.kind, "holder", c.held);
        EXPECT_EQ(owner.MayStartCommand({"B"}), c.onOtherDevice);
        EXPECT_EQ(owner.MayStartCommand({"B", "A"}), c.onItsDevice);
        EXPECT_EQ(owner.MayStartAnyCommand(), c.overEveryRecord);
        EXPECT_EQ(owner.CommandRunning(), c.commandRunning);
        // The asker's own hold does not count against it.
        EXPECT_TRUE(owner.MayStartAnyCommand(&hold));
    }
    EXPECT_TRUE(owner.MayStartAnyCommand());
}

TEST_F(RecordOwnerTest, AHoldThatOutlivesItsOwnerLetsGoOfNothing) {
    RecordOwner::Hold late;
    {
        RecordOwner gone;
        // The hold is passed to another object and back while its owner lives, then the owner is
        // destroyed at the end of the block with late still holding.
        late = gone.Take(Kind::Batch, "upgrade", {"A"});
        RecordOwner::Hold moved(std::move(late));
        EXPECT_FALSE(late.IsHeld());
        late = std::move(moved);
        EXPECT_TRUE(late.IsHeld());
    }
    late.Release();  // under the sanitizers: no use of the freed owner
    EXPECT_FALSE(late.IsHeld());
}

}  // namespace
