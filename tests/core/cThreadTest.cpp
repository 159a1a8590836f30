// Worker threads (one job per start) and locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/cMem.h"
#include "core/cLock.h"
#include "core/cThread.h"
#include "sdk/hostcontrol.h"
#include "tests/support/WaitUntil.h"

namespace {

class CountingThread : public cThread {
public:
    explicit CountingThread(cThreadPriority priority = kNormal) : cThread(0, priority, 0, nullptr, 0) {}
    void Run() override { runs.fetch_add(1, std::memory_order_relaxed); }
    void OnCompleted() override { completions.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> runs{0};
    std::atomic<int> completions{0};
};

TEST(cThread, DefaultsToA64KStackFromTheAuxHeapAndLowPriority) {
#if !ENGINE_HOST_ALLOC
    const unsigned int before = cPlatformHeapFree(true);
#endif
    {
        CountingThread t(cThreadBase::kLow);
        const OSThread* os = t.GetPlatformThread();
        EXPECT_EQ(os->stackSize, 0x10000u);
        EXPECT_EQ(OSGetThreadPriority(const_cast<OSThread*>(os)), 31);
#if !ENGINE_HOST_ALLOC
        EXPECT_LE(cPlatformHeapFree(true), before - 0x10000);
        const char* top = static_cast<const char*>(os->stackBase);
        EXPECT_GT(top, static_cast<const char*>(host::Mem1Begin()));
        EXPECT_LE(top, static_cast<const char*>(host::Mem1End()));
#endif
    }
#if !ENGINE_HOST_ALLOC
    EXPECT_EQ(cPlatformHeapFree(true), before);  // the stack went back
#endif
}

TEST(cThread, PrioritiesMapToThePlatformScale) {
    struct Case {
        int priority;
        int os;
    } cases[] = {{0, 31}, {1, 15}, {2, 1}, {7, 15}, {-1, 15}};
    for (const Case& c : cases) EXPECT_EQ(cThread::MapPriority(c.priority), c.os) << c.priority;
    CountingThread high(cThreadBase::kHigh);
    EXPECT_EQ(OSGetThreadPriority(const_cast<OSThread*>(high.GetPlatformThread())), 1);
}

TEST(cThread, EveryStartRunsTheJobOnce) {
    CountingThread t;
    for (int i = 1; i <= 10000; ++i) {
        t.Start();
        t.WaitForFinish();
        ASSERT_EQ(t.runs.load(), i);
        ASSERT_EQ(t.completions.load(), i);
    }
    EXPECT_FALSE(t.IsRunning());
}

// The first job holds until the second Start is in; the second must run before
// WaitForFinish returns, and the flag must stay set between the two jobs.
class GatedThread : public cThread {
public:
    GatedThread() : cThread(0, kNormal, 0, nullptr, 0) {}
    void Run() override {
        int run = runs.fetch_add(1) + 1;
        runningSeen[run - 1] = IsRunning();
        if (run == 1) {
            entered = true;
            released = fixture::WaitUntil([&] { return gate.load(); });
        }
    }
    void OnCompleted() override { completions.fetch_add(1); }
    std::atomic<int> runs{0};
    std::atomic<int> completions{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> gate{false};
    bool released = false;
    bool runningSeen[2] = {false, false};
};

TEST(cThread, StartDuringTheJobKeepsRunningUntilBothAreDone) {
    GatedThread t;
    t.Start();
    ASSERT_TRUE(fixture::WaitUntil([&] { return t.entered.load(); }));
    t.Start();
    t.gate = true;
    t.WaitForFinish();
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_EQ(t.completions.load(), 2);
    EXPECT_TRUE(t.released);
    EXPECT_TRUE(t.runningSeen[0]);
    EXPECT_TRUE(t.runningSeen[1]);
    EXPECT_FALSE(t.IsRunning());
}

TEST(cThread, WaitForFinishOfANeverStartedThreadReturnsAtOnce) {
    CountingThread t;
    t.WaitForFinish();
    EXPECT_EQ(t.runs.load(), 0);
}

TEST(cThread, CloseEndsAnIdleThreadBeforeItReturns) {
    CountingThread never;
    never.Close();
    EXPECT_TRUE(host::ThreadFinished(never.GetPlatformThread()));
    EXPECT_EQ(never.runs.load(), 0);

    CountingThread used;
    used.Start();
    used.WaitForFinish();
    used.Close();
    EXPECT_TRUE(host::ThreadFinished(used.GetPlatformThread()));
    EXPECT_EQ(used.runs.load(), 1);
}

// Owners free a thread as soon as it is closed: the worker must be done with the
// object by then (ThreadSanitizer sees any later touch of the freed memory).
TEST(cThread, ThreadsFreedRightAfterClosingAreNoLongerTouched) {
    for (int i = 0; i < 300; ++i) {
        CountingThread* t = new CountingThread;
        if (i % 2) {
            t->Start();
            t->WaitForFinish();
        }
        t->Close();
        const bool ended = host::ThreadFinished(t->GetPlatformThread());
        const int runs = t->runs.load();
        delete t;
        ASSERT_TRUE(ended) << "iteration " << i;
        ASSERT_EQ(runs, i % 2);
    }
}

class ExitingThread : public cThread {
public:
    ExitingThread() : cThread(0, kNormal, 0, nullptr, 0) {}
    void Run() override {
        seenSelf = FindThread(GetCurrentThreadId()) == this;
        cThread::Exit();
    }
    std::atomic<bool> seenSelf{false};
};

TEST(cThread, ExitFromTheJobClearsRunningAndEndsTheThread) {
    ExitingThread t;
    t.Start();
    t.WaitForFinish();
    EXPECT_TRUE(t.seenSelf.load());
    t.Close();
    EXPECT_TRUE(host::ThreadFinished(t.GetPlatformThread()));
}

// A job that leaves through Exit the first time it runs and counts every run.
class ExitOnceThread : public cThread {
public:
    ExitOnceThread() : cThread(0, kNormal, 0, nullptr, 0) {}
    void Run() override {
        if (runs.fetch_add(1) == 0) cThread::Exit();
    }
    std::atomic<int> runs{0};
};

// A program run again in one process finds its workers ended by the last run's quit:
// a start on an ended thread does nothing and leaves it idle, and a reopened thread
// runs the next job and can be closed as before.
TEST(cThread, AnEndedThreadStartsNothingUntilReopened) {
    ExitOnceThread t;
    t.Start();
    t.WaitForFinish();
    ASSERT_TRUE(t.HasEnded());
    t.Start();
    EXPECT_FALSE(t.IsRunning());
    t.WaitForFinish();
    EXPECT_EQ(t.runs.load(), 1);

    ASSERT_TRUE(t.Reopen());
    EXPECT_FALSE(t.HasEnded());
    EXPECT_NE(t.GetThreadId(), 0u);
    EXPECT_EQ(cThreadBase::FindThread(t.GetThreadId()), &t);
    t.Start();
    t.WaitForFinish();
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_FALSE(t.HasEnded());
    t.Close();
    EXPECT_TRUE(host::ThreadFinished(t.GetPlatformThread()));
}

TEST(cThread, FindThreadAndPrimary) {
    CountingThread a, b;
    EXPECT_EQ(cThreadBase::FindThread(a.GetThreadId()), &a);
    EXPECT_EQ(cThreadBase::FindThread(b.GetThreadId()), &b);
    EXPECT_NE(a.GetThreadId(), b.GetThreadId());
    EXPECT_TRUE(cThread::InPrimary());
}

TEST(cLockRef, LocksOnlyWhenAsked) {
    cLock lock;
    std::atomic<bool> acquired{false};
    {
        cLockRef untaken(lock, false);
        std::thread other([&] {
            lock.Lock();
            acquired = true;
            lock.Unlock();
        });
        other.join();  // would block forever if the holder had locked
        EXPECT_TRUE(acquired.load());
    }
    acquired = false;
    std::thread other;
    {
        cLockRef taken(lock, true);
        other = std::thread([&] {
            lock.Lock();
            acquired = true;
            lock.Unlock();
        });
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        EXPECT_FALSE(acquired.load());
    }
    other.join();
    EXPECT_TRUE(acquired.load());
}

}  // namespace
