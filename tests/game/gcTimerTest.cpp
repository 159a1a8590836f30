// Timers: starting and stopping, the per-frame step with its strict completion, the
// fixed running list, and their place in the map's frame.
#include <gtest/gtest.h>

#include <memory>

#include "game/gcTimer.h"
#include "network/netgame/gcNetGame.h"
#include "tests/game/EntityWorldFixture.h"

namespace {

using entityworld::Runs;
using entityworld::Tags;
using entityworld::tProbe;

// Drives gcTimer through its static running list and checks what it reports by way of four tagged
// probes, one on each event. A test makes timers with Timer(), starts them with Activate, steps
// the whole list with UpdateAll and reads the recorded events back through Tags() and Runs(). The
// list and its count are static and so outlive a test: one that leaves a timer running stops it
// and calls RemoveAllInactive before it ends, and TearDown expects the count to be back at zero.
enum { kStarted = 1, kUpdated = 2, kStopped = 3, kCompleted = 4 };

class gcTimerTest : public entityworld::EntityWorldTest {
protected:
    void TearDown() override {
        // Deleting comes before the count is checked, so a timer that stayed listed after its
        // deletion would show up here as a count above zero.
        for (gcTimer* t : timers) delete t;
        EXPECT_EQ(gcTimer::s_nActiveTimers, 0);
        EntityWorldTest::TearDown();
    }
    // Every timer made here is kept in `timers` for TearDown to delete. A test that deletes one
    // itself must first erase it from there, or it would be deleted twice.
    gcTimer* Timer(int duration, unsigned int dataFlags = 0, cMemPool* in = nullptr) {
        auto* t = static_cast<gcTimer*>(gcTimer::New(in ? in : &pool, nullptr));
        t->SetDuration(duration);
        t->SetDataFlags(dataFlags);
        Probe(t->GetStartEvent(), kStarted);
        Probe(t->GetUpdateEvent(), kUpdated);
        Probe(t->GetStopEvent(), kStopped);
        Probe(t->GetCompletionEvent(), kCompleted);
        timers.push_back(t);
        return t;
    }
    std::vector<gcTimer*> timers;
};

TEST_F(gcTimerTest, ADurationOfZeroCompletesOnTheFirstNonZeroStep) {
    gcTimer* t = Timer(0);
    t->Activate(true, true);
    EXPECT_EQ(Tags(), std::vector<int>{kStarted});
    EXPECT_EQ(Runs()[0].p1, t);
    gcTimer::UpdateAll(0);
    EXPECT_EQ(Tags(), std::vector<int>{kStarted}) << "a zero step does nothing";
    gcTimer::UpdateAll(1);
    // A step of 1 is already past a duration of 0, so no update is reported, and the stop comes
    // before the completion.
    EXPECT_EQ(Tags(), (std::vector<int>{kStarted, kStopped, kCompleted}));
    EXPECT_EQ(Runs()[2].params[0], 0.0f);
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(gcTimer::s_nActiveTimers, 0) << "unlisted at the end of the pass";
    EXPECT_FALSE(t->GetFlag(gcTimer::kListed));
}

TEST_F(gcTimerTest, CompletionIsStrictlyPastTheDuration) {
    gcTimer* t = Timer(60);  // 0.1 s
    t->Activate(true, false);
    gcTimer::UpdateAll(30);
    gcTimer::UpdateAll(30);
    EXPECT_EQ(Tags(), (std::vector<int>{kStarted, kUpdated, kUpdated})) << "equal to the duration is an update";
    EXPECT_FLOAT_EQ(Runs()[2].params[0], 60.0f / 600.0f);
    EXPECT_FLOAT_EQ(Runs()[2].params[1], 60.0f / 600.0f);
    gcTimer::UpdateAll(1);
    // The 61st unit passes the duration. The second parameter is then expected to be the duration,
    // 0.1, and not the time reached, 61 / 600 = 0.1017.
    EXPECT_EQ(Tags().back(), kCompleted);
    EXPECT_FLOAT_EQ(Runs().back().params[1], 0.1f);
}

TEST_F(gcTimerTest, ARepeatingTimerCompletesAndRestartsWithoutStopping) {
    gcTimer* t = Timer(20, gcTimer::kRepeats);
    t->Activate(true, false);
    // One step of 35 against a duration of 20 gives a single completion. No stop and no second
    // start is recorded for the restart.
    gcTimer::UpdateAll(35);
    EXPECT_EQ(Tags(), (std::vector<int>{kStarted, kCompleted}));
    EXPECT_TRUE(t->IsActive());
    EXPECT_EQ(static_cast<int>(t->GetElapsed()), 0) << "the time beyond the duration is dropped";
    EXPECT_EQ(gcTimer::s_nActiveTimers, 1);
    gcTimer::UpdateAll(5);
    EXPECT_EQ(Tags().back(), kUpdated);
    t->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, The201stStartIsRefused) {
    for (int i = 0; i < gcTimer::kMaxActiveTimers; ++i) Timer(100)->Activate(true, false);
    EXPECT_EQ(gcTimer::s_nActiveTimers, 200);
    // Forgets the 200 accepted starts, so that an empty log below proves the refused one reported
    // nothing.
    Runs().clear();
    gcTimer* late = Timer(100);
    late->Activate(true, false);
    EXPECT_FALSE(late->IsActive());
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(gcTimer::s_nActiveTimers, 200);
    for (gcTimer* t : timers) t->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, StartingARunningTimerWithResetOnlyZeroesItsTime) {
    gcTimer* t = Timer(100);
    t->Activate(true, false);
    gcTimer::UpdateAll(40);
    // The second argument asks for the reset: the elapsed time goes from 40 back to 0, with no
    // second start event.
    t->Activate(true, true);
    EXPECT_EQ(static_cast<int>(t->GetElapsed()), 0);
    EXPECT_EQ(Tags(), (std::vector<int>{kStarted, kUpdated}));
    EXPECT_EQ(gcTimer::s_nActiveTimers, 1) << "listed once";
    t->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, OnlyAMachineWithServerAuthorityStartsTimers) {
    const unsigned int flags = gcNetGame::s_nFlags;
    // The flags are global, so they are saved above and put back as soon as the start has been
    // tried, before anything is checked.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    gcTimer* t = Timer(100);
    t->Activate(true, true);
    gcNetGame::s_nFlags = flags;
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(gcTimer::s_nActiveTimers, 0);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(gcTimerTest, ATimerDeletedWhileRunningLeavesTheList) {
    gcTimer* a = Timer(100);
    gcTimer* b = Timer(100);
    a->Activate(true, false);
    b->Activate(true, false);
    // `a` was made first and is therefore the first entry.
    timers.erase(timers.begin());
    delete a;
    EXPECT_EQ(gcTimer::s_nActiveTimers, 1);
    // The list closes the gap: `b` moves from slot 1 to slot 0.
    EXPECT_EQ(gcTimer::s_pActiveTimers[0], b);
    gcTimer::UpdateAll(10);
    EXPECT_EQ(Tags().back(), kUpdated);
    b->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, ATimerStoppedByItsOwnEventLeavesAtTheEndOfThatPass) {
    gcTimer* a = Timer(100);
    gcTimer* b = Timer(100);
    a->Activate(true, false);
    b->Activate(true, false);
    // Stops `a` from inside its own update, in the middle of the pass. When the update of `b` runs
    // the same callback, `a` is no longer active, so the stop happens once.
    tProbe::s_onRun = [&](int tag) {
        if (tag == kUpdated && a->IsActive()) a->Activate(false, false);
    };
    gcTimer::UpdateAll(10);
    // The stop of `a` is recorded within its update, and `b` still gets its step in the same pass.
    EXPECT_EQ(Tags(), (std::vector<int>{kStarted, kStarted, kUpdated, kStopped, kUpdated}));
    EXPECT_EQ(gcTimer::s_nActiveTimers, 1);
    EXPECT_EQ(gcTimer::s_pActiveTimers[0], b);
    // The callback refers to locals of this test, so it is taken away before they go.
    tProbe::s_onRun = nullptr;
    b->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, DeactivateAllStopsOnlyThePoolsTimers) {
    cDynamicMemPool other{"OtherTimers", 1u << 16, 0, 1.0f};
    gcTimer* mine = Timer(100, 0, &other);
    gcTimer* kept = Timer(100);
    mine->Activate(true, false);
    kept->Activate(true, false);
    Runs().clear();
    gcTimer::DeactivateAll(&other);
    EXPECT_EQ(Tags(), std::vector<int>{kStopped});
    EXPECT_EQ(Runs()[0].p1, mine);
    EXPECT_EQ(gcTimer::s_nActiveTimers, 1);
    EXPECT_TRUE(kept->IsActive());
    // The pool `other` is a local and is gone before TearDown runs, so its timer has to be deleted
    // here.
    timers.erase(timers.begin());
    delete mine;
    kept->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, ACopyOfARunningTimerIsNeitherRunningNorListed) {
    gcTimer* source = Timer(100, gcTimer::kRepeats);
    source->Activate(true, false);
    gcTimer::UpdateAll(30);
    gcTimer* copy = Timer(0);
    copy->AssignCopy(source);
    // The source is running and listed at this point, yet only its data flag comes over, along
    // with the elapsed time and the duration.
    EXPECT_EQ(copy->GetFlags(), static_cast<unsigned int>(gcTimer::kRepeats));
    EXPECT_EQ(static_cast<int>(copy->GetElapsed()), 30);
    EXPECT_EQ(static_cast<int>(copy->GetDuration()), 100);
    copy->Activate(true, false);
    EXPECT_EQ(gcTimer::s_nActiveTimers, 2) << "the copy is listed when it starts";
    source->Activate(false, false);
    copy->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

TEST_F(gcTimerTest, TheMapsUpdateStepsTimersWithTheScaledFrameTime) {
    gcTimer* t = Timer(1000);
    t->Activate(true, false);
    map->Update(20);
    ASSERT_EQ(Tags(), (std::vector<int>{kStarted, kUpdated}));
    // A frame of 20 arrives as 20 / 600 s, so the time scale in force here is 1.
    EXPECT_FLOAT_EQ(Runs()[1].params[0], 20.0f / 600.0f);
    t->Activate(false, false);
    gcTimer::RemoveAllInactive();
}

}  // namespace
