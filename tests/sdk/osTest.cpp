// OS stand-in: timer rate, threads created suspended, semaphores, recursive mutexes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "sdk/hostcontrol.h"
#include "sdk/os.h"
#include "tests/support/WaitUntil.h"

namespace {

TEST(OSTime, RunsAtTheConsoleTimerRate) {
    OSTime a = OSGetTime();
    auto start = std::chrono::steady_clock::now();
    // Spins for 20 ms of host time. The ticks are read outside this span on both sides, so b - a
    // covers at least that long; a busy machine only makes it longer, hence no upper bound.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20)) {
    }
    OSTime b = OSGetTime();
    // At least 20 ms worth of ticks at 60.75 MHz.
    EXPECT_GE(b - a, OS_TIMER_CLOCK / 50);
}

std::atomic<int> g_ran{0};
void* Count(void*) {
    g_ran.fetch_add(1);
    return nullptr;
}

TEST(OSThreadStandIn, CreatedSuspendedUntilResumed) {
    g_ran = 0;
    OSThread thread;
    static unsigned char stack[4096];
    // The stack is passed by its top end, since it grows downwards.
    ASSERT_TRUE(OSCreateThread(&thread, Count, nullptr, stack + sizeof stack, sizeof stack, 20, OS_THREAD_ATTR_DETACH));
    EXPECT_EQ(OSGetThreadPriority(&thread), 20);
    // Gives a thread that wrongly started at once plenty of chances to run and be counted.
    for (int i = 0; i < 100; ++i) OSYieldThread();
    EXPECT_EQ(g_ran.load(), 0);
    // Returns the suspend count from before the call; 1 means this resume is the one that starts
    // the thread.
    EXPECT_EQ(OSResumeThread(&thread), 1);
    EXPECT_TRUE(
        fixture::WaitUntil([&] { return host::ThreadFinished(&thread); }, std::chrono::seconds(10), OSYieldThread));
    EXPECT_EQ(g_ran.load(), 1);
}

void* Answer(void* arg) { return arg; }
// Ends the thread from inside the function, so the value reaches the joiner without a return.
void* ExitEarly(void* arg) {
    OSExitThread(arg);
}

TEST(OSThreadStandIn, JoinWaitsForTheEndAndGivesTheResultOnce) {
    static unsigned char stack[4096];
    // Only the addresses matter: two distinct pointers show that each result comes from its own
    // thread.
    int a = 0, b = 0;
    struct Case {
        void* (*entry)(void*);
        void* arg;
    } cases[] = {{Answer, &a}, {ExitEarly, &b}};
    // Both cases share one static stack, which works because the join ends the first thread before
    // the second is created.
    for (const Case& c : cases) {
        OSThread thread;
        ASSERT_TRUE(OSCreateThread(&thread, c.entry, c.arg, stack + sizeof stack, sizeof stack, 20, 0));
        OSResumeThread(&thread);
        void* result = nullptr;
        EXPECT_TRUE(OSJoinThread(&thread, &result));
        EXPECT_TRUE(host::ThreadFinished(&thread));
        EXPECT_EQ(result, c.arg);
        EXPECT_FALSE(OSJoinThread(&thread, &result)) << "joined twice";
    }
}

TEST(OSThreadStandIn, DetachedThreadsCannotBeJoined) {
    g_ran = 0;
    OSThread thread;
    static unsigned char stack[4096];
    ASSERT_TRUE(OSCreateThread(&thread, Count, nullptr, stack + sizeof stack, sizeof stack, 20, OS_THREAD_ATTR_DETACH));
    // Refused while the thread is still suspended, and again below once it has finished. Waiting
    // for the end therefore has to poll ThreadFinished.
    EXPECT_FALSE(OSJoinThread(&thread, nullptr));
    OSResumeThread(&thread);
    EXPECT_TRUE(fixture::WaitUntil([&] { return host::ThreadFinished(&thread); }, std::chrono::seconds(10), OSYieldThread));
    EXPECT_FALSE(OSJoinThread(&thread, nullptr));
    EXPECT_EQ(g_ran.load(), 1);
}

TEST(OSThreadStandIn, RejectsPrioritiesOutsideTheConsoleRange) {
    OSThread thread;
    // 32 is just past the top of the range and -1 just below its bottom, so both edges are
    // covered.
    EXPECT_FALSE(OSCreateThread(&thread, Count, nullptr, nullptr, 0, 32, 0));
    EXPECT_FALSE(OSSetThreadPriority(OSGetCurrentThread(), -1));
}

TEST(OSSemaphoreStandIn, CountsSignals) {
    OSSemaphore sem;
    OSInitSemaphore(&sem, 0);
    // On an empty semaphore the try returns 0 and leaves the count alone instead of blocking.
    EXPECT_EQ(OSTryWaitSemaphore(&sem), 0);
    OSSignalSemaphore(&sem);
    OSSignalSemaphore(&sem);
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 2);
    // Both waits return the count from before they take one: 2 leaves 1, then 1 leaves 0.
    EXPECT_EQ(OSWaitSemaphore(&sem), 2);
    EXPECT_EQ(OSTryWaitSemaphore(&sem), 1);
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 0);
}

TEST(OSMutexStandIn, OwnerMayLockAgain) {
    OSMutex m;
    OSInitMutex(&m);
    OSLockMutex(&m);
    // The second lock by the same thread succeeds and adds a level, so two unlocks must follow.
    EXPECT_TRUE(OSTryLockMutex(&m));
    OSUnlockMutex(&m);
    OSUnlockMutex(&m);
}

TEST(OSReportStandIn, PanicRepeatsTheLastReportOnStandardError) {
    // The block runs in a child process that has to die, and its standard error is matched against
    // the pattern.
    EXPECT_DEATH(
        {
            OSReport("the reason %d", 7);
            OSPanic("unit", 3, "halt");
        },
        "the reason 7.*unit\\(3\\): halt");
}

}  // namespace
