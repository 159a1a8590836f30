// The frame clock's settle: with the clock on retraces, a retrace returns only once
// every other OS thread has done what it can at that time. A low-priority thread
// whose wait ends just before the retrace (its semaphore signalled, its mutex
// freed, it was resumed, the thread it joins ended, or it was just created and
// resumed) must have done its work by the time the retrace returns, however late
// the host schedules it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/dvd.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "sdk/vi.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr int kRetraces = 200;
// The settle waits for a thread it takes to be working until it has had two seconds
// of processor time: a retrace that took that long waited for a thread it should
// have seen settled.
constexpr auto kSettleLimit = std::chrono::seconds(2);
constexpr u32 kStackBytes = 0x4000;

struct Rig {
    std::unique_ptr<OSThread> worker = std::make_unique<OSThread>();
    std::unique_ptr<OSThread> target = std::make_unique<OSThread>();  // the joined thread
    OSSemaphore go;
    OSMutex mutex;
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    // The stand-in runs threads on host stacks: these are only recorded.
    alignas(32) unsigned char stack[kStackBytes];
    alignas(32) unsigned char targetStack[kStackBytes];
};

// One way of ending a low-priority worker's wait just before each retrace.
struct Wake {
    const char* name;
    void (*prepare)(Rig&);
    // Lets the worker do its i-th piece of work.
    void (*release)(Rig&, int i);
    void (*finish)(Rig&);
    bool oneShot;  // the worker ends after its piece: joined, and made anew each round
};

void Work(Rig& r) { r.done.fetch_add(1, std::memory_order_release); }

// Semaphore: the worker waits on it, does one piece, waits again.
void* SemaphoreWorker(void* arg) {
    Rig& r = *static_cast<Rig*>(arg);
    for (;;) {
        OSWaitSemaphore(&r.go);
        if (r.stop.load()) return nullptr;
        Work(r);
    }
}

// Mutex: the main thread holds it between retraces; the worker's lock waits for it.
void* MutexWorker(void* arg) {
    Rig& r = *static_cast<Rig*>(arg);
    for (;;) {
        OSWaitSemaphore(&r.go);
        if (r.stop.load()) return nullptr;
        OSLockMutex(&r.mutex);
        Work(r);
        OSUnlockMutex(&r.mutex);
    }
}

// Resume: the worker suspends itself after each piece.
void* SuspendingWorker(void* arg) {
    Rig& r = *static_cast<Rig*>(arg);
    for (;;) {
        OSSuspendThread(OSGetCurrentThread());
        if (r.stop.load()) return nullptr;
        Work(r);
    }
}

// Join: the worker joins a thread that ends on the semaphore's signal.
void* EndsOnSignal(void* arg) {
    OSWaitSemaphore(&static_cast<Rig*>(arg)->go);
    return nullptr;
}
void* JoiningWorker(void* arg) {
    Rig& r = *static_cast<Rig*>(arg);
    OSJoinThread(r.target.get(), nullptr);
    Work(r);
    return nullptr;
}

// Created and resumed just before the retrace: the host may start it only later.
void* OnePiece(void* arg) {
    Work(*static_cast<Rig*>(arg));
    return nullptr;
}

void StartWorker(Rig& r, void* (*entry)(void*)) {
    ASSERT_TRUE(OSCreateThread(r.worker.get(), entry, &r, r.stack + kStackBytes, kStackBytes, OS_PRIORITY_MIN, 0));
    OSResumeThread(r.worker.get());
}

void StopWorker(Rig& r) {
    r.stop = true;
    OSSignalSemaphore(&r.go);
    OSResumeThread(r.worker.get());
    OSJoinThread(r.worker.get(), nullptr);
}

const Wake kWakes[] = {
    {"semaphore", [](Rig& r) { StartWorker(r, SemaphoreWorker); }, [](Rig& r, int) { OSSignalSemaphore(&r.go); },
     StopWorker, false},
    // The worker is let through the semaphore while the lock is held: one retrace
    // later it waits for the mutex, which is freed just before the next.
    {"mutex", [](Rig& r) { StartWorker(r, MutexWorker); },
     [](Rig& r, int i) {
         OSLockMutex(&r.mutex);
         OSSignalSemaphore(&r.go);
         VIWaitForRetrace();
         EXPECT_EQ(r.done.load(), i - 1) << "the worker got past a mutex still held";
         OSUnlockMutex(&r.mutex);
     },
     StopWorker, false},
    {"resume",
     [](Rig& r) {
         StartWorker(r, SuspendingWorker);
         // Its own first suspension: the count goes from 0 to 1 when it gets there.
         // Yielding, so that the worker, of lower priority, may get there.
         ASSERT_TRUE(fixture::WaitUntil(
             [&] {
                 OSSuspendThread(r.worker.get());
                 return OSResumeThread(r.worker.get()) == 2;
             },
             std::chrono::seconds(20), OSYieldThread));
     },
     [](Rig& r, int) { OSResumeThread(r.worker.get()); }, StopWorker, false},
    {"join",
     [](Rig&) {},
     [](Rig& r, int) {
         // Both created and started, the worker waiting in its join, before the
         // target is let go.
         ASSERT_TRUE(OSCreateThread(r.target.get(), EndsOnSignal, &r, r.targetStack + kStackBytes, kStackBytes,
                                    OS_PRIORITY_MIN, 0));
         OSResumeThread(r.target.get());
         StartWorker(r, JoiningWorker);
         VIWaitForRetrace();
         OSSignalSemaphore(&r.go);
     },
     [](Rig&) {}, true},
    {"creation",
     [](Rig&) {},
     [](Rig& r, int) {
         ASSERT_TRUE(
             OSCreateThread(r.worker.get(), OnePiece, &r, r.stack + kStackBytes, kStackBytes, OS_PRIORITY_MIN, 0));
         OSResumeThread(r.worker.get());
     },
     [](Rig&) {}, true},
};

void PrintTo(const Wake& wake, std::ostream* out) { *out << wake.name; }

class FrameClockSettleBase : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetVI();
        VIInit();
        host::SetRetraceClock(host::RetraceClock::kFrames);
        OSInitSemaphore(&rig.go, 0);
        OSInitMutex(&rig.mutex);
    }
    void TearDown() override {
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::ResetVI();
    }
    Rig rig;
};
using FrameClockSettle = FrameClockSettleBase;
class FrameClockSettleWake : public FrameClockSettleBase, public ::testing::WithParamInterface<Wake> {};

TEST_P(FrameClockSettleWake, AThreadWokenJustBeforeARetraceHasDoneItsWorkWhenItReturns) {
    const Wake& wake = GetParam();
    ASSERT_TRUE(host::ClockOnRetraces());
    wake.prepare(rig);
    for (int i = 1; i <= kRetraces; ++i) {
        wake.release(rig, i);
        const auto start = std::chrono::steady_clock::now();
        VIWaitForRetrace();
        // Two hundred of those would look like a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kSettleLimit) << "retrace " << i;
        const int done = rig.done.load(std::memory_order_acquire);
        if (wake.oneShot) {
            EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
            OSJoinThread(rig.target.get(), nullptr);
            rig.worker = std::make_unique<OSThread>();
            rig.target = std::make_unique<OSThread>();
        }
        if (done != i) {
            ADD_FAILURE() << "retrace " << i << " returned with " << done << " pieces of work done";
            break;
        }
    }
    // The worker is let go whatever happened: it must not outlive the rig.
    wake.finish(rig);
}

INSTANTIATE_TEST_SUITE_P(Wakes, FrameClockSettleWake, ::testing::ValuesIn(kWakes),
                         [](const ::testing::TestParamInfo<Wake>& info) { return std::string(info.param.name); });

// What a thread did while the clock ran on the host still counts once the clock is
// on retraces again: a wait it left then is not taken for the wait it is in now.
TEST_F(FrameClockSettle, WaitsChangedWhileTheClockWasOffAreSeenWhenItIsOnAgain) {
    OSSemaphore other;
    OSInitSemaphore(&other, 0);
    struct Pair {
        Rig* rig;
        OSSemaphore* other;
    } pair{&rig, &other};
    // First on `go`, then for good on `other`.
    auto entry = [](void* arg) -> void* {
        Pair& p = *static_cast<Pair*>(arg);
        OSWaitSemaphore(&p.rig->go);
        Work(*p.rig);
        OSWaitSemaphore(p.other);
        return nullptr;
    };
    ASSERT_TRUE(OSCreateThread(rig.worker.get(), entry, &pair, rig.stack + kStackBytes, kStackBytes, OS_PRIORITY_MIN, 0));
    OSResumeThread(rig.worker.get());
    VIWaitForRetrace();  // it waits on `go`

    host::SetRetraceClock(host::RetraceClock::kUnthrottled);
    OSSignalSemaphore(&rig.go);
    ASSERT_TRUE(fixture::WaitUntil([&] { return rig.done.load() == 1; }));
    // `go` is signalled again with nobody waiting on it; the worker waits on `other`.
    OSSignalSemaphore(&rig.go);
    host::SetRetraceClock(host::RetraceClock::kFrames);

    const auto start = std::chrono::steady_clock::now();
    VIWaitForRetrace();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSettleLimit)
        << "the retrace waited for a thread as if it still waited on the signalled semaphore";
    OSSignalSemaphore(&other);
    EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
}

// A thread that works on without yielding or blocking is waited for until it has
// had two seconds of processor time, then passed over: the retrace returns while it
// still works.
TEST_F(FrameClockSettle, AThreadThatNeverYieldsIsPassedOverAfterTwoSecondsOfWork) {
    auto entry = [](void* arg) -> void* {
        Rig& r = *static_cast<Rig*>(arg);
        Work(r);
        while (!r.stop.load()) {
        }
        return nullptr;
    };
    ASSERT_TRUE(OSCreateThread(rig.worker.get(), entry, &rig, rig.stack + kStackBytes, kStackBytes, OS_PRIORITY_MIN, 0));
    OSResumeThread(rig.worker.get());
    // Yielding: of lower priority, it starts only once this thread lets it.
    ASSERT_TRUE(fixture::WaitUntil([&] { return rig.done.load() == 1; }, std::chrono::seconds(20), OSYieldThread));
    const auto start = std::chrono::steady_clock::now();
    VIWaitForRetrace();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kSettleLimit) << "passed over before it had its two seconds";
    rig.stop = true;
    EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
}

// A loader that reads a file in pieces, each asynchronously, and yields while the
// drive works: a console would have given it the whole period, so when the retrace
// returns it has read every piece, however the host scheduled it and the drive.
constexpr int kPieces = 64;
constexpr s32 kPieceBytes = 32;
struct Reader {
    OSSemaphore go;
    std::atomic<int> pieces{0};
    std::atomic<bool> stop{false};
    // Computing time spent on each piece read, before the next is asked for.
    std::chrono::milliseconds workPerPiece{0};
    // Whether it yields while its read is not done, or looks again at once.
    bool yieldsWhileWaiting = true;
    alignas(32) unsigned char bytes[kPieces * kPieceBytes];
};

// Works (without blocking or yielding) for `span` of wall time.
void Compute(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

void* ReadInPieces(void* arg) {
    Reader& r = *static_cast<Reader*>(arg);
    for (;;) {
        OSWaitSemaphore(&r.go);
        if (r.stop.load()) return nullptr;
        DVDFileInfo file;
        if (!DVDOpen("Pieces.bin", &file)) return nullptr;
        for (int k = 0; k < kPieces; ++k) {
            if (!DVDReadAsyncPrio(&file, r.bytes + k * kPieceBytes, kPieceBytes, k * kPieceBytes, nullptr, 2)) break;
            while (DVDGetCommandBlockStatus(&file.cb) != DVD_STATE_END)
                if (r.yieldsWhileWaiting) OSYieldThread();
            r.pieces.fetch_add(1);
            Compute(r.workPerPiece);
        }
        DVDClose(&file);
    }
}

TEST_F(FrameClockSettle, AThreadPollingItsReadsWithYieldsHasReadThemAllWhenTheRetraceReturns) {
    fixture::DiscFolder disc;
    const std::vector<uint8_t> data = fixture::BinaryBytes(kPieces * kPieceBytes);
    disc.Write("Pieces.bin", data);
    auto reader = std::make_unique<Reader>();
    OSInitSemaphore(&reader->go, 0);
    ASSERT_TRUE(OSCreateThread(rig.worker.get(), ReadInPieces, reader.get(), rig.stack + kStackBytes, kStackBytes,
                               OS_PRIORITY_MIN, 0));
    OSResumeThread(rig.worker.get());
    for (int round = 1; round <= 20; ++round) {
        std::memset(reader->bytes, 0, sizeof reader->bytes);
        OSSignalSemaphore(&reader->go);
        VIWaitForRetrace();
        const int pieces = reader->pieces.load();
        EXPECT_EQ(pieces, round * kPieces) << "round " << round;
        EXPECT_EQ(std::memcmp(reader->bytes, data.data(), data.size()), 0) << "round " << round;
        if (pieces != round * kPieces) break;
    }
    reader->stop = true;
    OSSignalSemaphore(&reader->go);
    EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
    host::ResetDVD();
}

// A loader that looks at its read, works on a while without yielding, and only then
// yields: the drive finishes meanwhile, and the settle's pass after the drive went
// idle begins before the yield. That yield answers the look before it, when the
// read was still waiting, so the loader is let go to look again and has its piece
// when the retrace returns.
struct LateYielder {
    OSSemaphore go;
    std::atomic<bool> workAfterLook{false};
    std::atomic<bool> looked{false};
    std::atomic<int> pieces{0};
    alignas(32) unsigned char bytes[kPieceBytes];
};

void* ReadOnePieceYieldingLate(void* arg) {
    LateYielder& r = *static_cast<LateYielder*>(arg);
    OSWaitSemaphore(&r.go);
    DVDFileInfo file;
    if (!DVDOpen("Pieces.bin", &file)) return nullptr;
    if (DVDReadAsyncPrio(&file, r.bytes, kPieceBytes, 0, nullptr, 2)) {
        while (DVDGetCommandBlockStatus(&file.cb) != DVD_STATE_END) {
            if (r.workAfterLook.exchange(false)) {
                r.looked = true;
                Compute(std::chrono::milliseconds(100));
            }
            OSYieldThread();
        }
        r.pieces.fetch_add(1);
    }
    DVDClose(&file);
    return nullptr;
}

TEST_F(FrameClockSettle, AYieldThatComesLongAfterItsLookIsNotTakenForSettled) {
    fixture::DiscFolder disc;
    disc.Write("Pieces.bin", fixture::BinaryBytes(kPieceBytes));
    auto reader = std::make_unique<LateYielder>();
    OSInitSemaphore(&reader->go, 0);
    host::HoldDVDReads(true);
    ASSERT_TRUE(OSCreateThread(rig.worker.get(), ReadOnePieceYieldingLate, reader.get(), rig.stack + kStackBytes,
                               kStackBytes, OS_PRIORITY_MIN, 0));
    OSResumeThread(rig.worker.get());
    OSSignalSemaphore(&reader->go);
    // Its read is queued and held: it polls with yields, and the frame ends without it.
    VIWaitForRetrace();
    EXPECT_EQ(reader->pieces.load(), 0);
    // Its next look sees the read still held; the work after it outlasts the read.
    reader->workAfterLook = true;
    ASSERT_TRUE(fixture::WaitUntil([&] { return reader->looked.load(); }));
    host::HoldDVDReads(false);
    VIWaitForRetrace();
    EXPECT_EQ(reader->pieces.load(), 1);
    EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
    host::ResetDVD();
}

// The bound on a settle is for a thread that does not come back, not for one that
// keeps going: a loader whose pieces together take longer than the settle waits for
// a thread in one round has still read them all. Also when it never yields: on a
// busy host the drive may have every piece read before the loader first looks.
class FrameClockSettleLoader : public FrameClockSettleBase, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameClockSettleLoader, ALoaderSlowerOverItsPiecesThanTheWaitForOneThreadStillReadsThemAll) {
    fixture::DiscFolder disc;
    const std::vector<uint8_t> data = fixture::BinaryBytes(kPieces * kPieceBytes);
    disc.Write("Pieces.bin", data);
    auto reader = std::make_unique<Reader>();
    reader->workPerPiece = std::chrono::milliseconds(40);  // 64 pieces: 2.56 s
    reader->yieldsWhileWaiting = GetParam();
    OSInitSemaphore(&reader->go, 0);
    ASSERT_TRUE(OSCreateThread(rig.worker.get(), ReadInPieces, reader.get(), rig.stack + kStackBytes, kStackBytes,
                               OS_PRIORITY_MIN, 0));
    OSResumeThread(rig.worker.get());
    OSSignalSemaphore(&reader->go);
    VIWaitForRetrace();
    EXPECT_EQ(reader->pieces.load(), kPieces);
    EXPECT_EQ(std::memcmp(reader->bytes, data.data(), data.size()), 0);
    reader->stop = true;
    OSSignalSemaphore(&reader->go);
    EXPECT_TRUE(OSJoinThread(rig.worker.get(), nullptr));
    host::ResetDVD();
}
INSTANTIATE_TEST_SUITE_P(Polling, FrameClockSettleLoader, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "yielding" : "withoutYielding");
                         });

// The main thread holds the processor as the console's scheduler gives it: a thread
// of lower priority that it wakes goes on only once it yields, waits or passes a
// retrace, so a job it has just started cannot be done already when it looks, however
// the host schedules the two. One of higher priority goes on at once.
struct Holder {
    const char* name;
    void* (*entry)(void*);
    void (*arm)(Rig&);  // brings the worker to its wait
    void (*wake)(Rig&);
};

const Holder kHolders[] = {
    {"semaphore", SemaphoreWorker, [](Rig&) {}, [](Rig& r) { OSSignalSemaphore(&r.go); }},
    {"resume", SuspendingWorker,
     [](Rig& r) {
         // Once it has suspended itself, a resume from here takes the count from 1 to 0.
         // Yielding, so that the worker, of lower priority, may get there.
         ASSERT_TRUE(fixture::WaitUntil(
             [&] {
                 OSSuspendThread(r.worker.get());
                 return OSResumeThread(r.worker.get()) == 2;
             },
             std::chrono::seconds(20), OSYieldThread));
     },
     [](Rig& r) { OSResumeThread(r.worker.get()); }},
};

void PrintTo(const Holder& holder, std::ostream* out) { *out << holder.name; }

class FrameClockSettleHold : public FrameClockSettleBase, public ::testing::WithParamInterface<Holder> {
protected:
    void Start(OSPriority priority) {
        ASSERT_TRUE(OSCreateThread(rig.worker.get(), GetParam().entry, &rig, rig.stack + kStackBytes, kStackBytes,
                                   priority, 0));
        OSResumeThread(rig.worker.get());
        VIWaitForRetrace();  // started and at its wait
        GetParam().arm(rig);
        VIWaitForRetrace();
        ASSERT_EQ(rig.done.load(), 0);
    }
};

TEST_P(FrameClockSettleHold, AThreadOfLowerPriorityGoesOnOnlyOnceTheMainThreadYieldsOrPassesARetrace) {
    Start(OS_PRIORITY_MIN);
    // Let go by a yield, then by a retrace.
    for (int i = 1; i <= 2; ++i) {
        // Back at its wait first: seeing its piece done does not mean it has got there
        // again, and a resume that comes before it suspends itself wakes nothing.
        GetParam().arm(rig);
        GetParam().wake(rig);
        ASSERT_TRUE(fixture::WaitUntil([] { return host::ThreadsWaitingForMain() == 1; })) << "wake " << i;
        EXPECT_EQ(rig.done.load(), i - 1) << "the worker went on while the main thread ran";
        if (i == 1) {
            OSYieldThread();
            EXPECT_TRUE(fixture::WaitUntil([&] { return rig.done.load() == i; }));
        } else {
            VIWaitForRetrace();
            EXPECT_EQ(rig.done.load(), i) << "the retrace returned before the worker's piece";
        }
        EXPECT_EQ(host::ThreadsWaitingForMain(), 0);
    }
    StopWorker(rig);
}

TEST_P(FrameClockSettleHold, AThreadOfHigherPriorityGoesOnAtOnce) {
    Start(OS_PRIORITY_MAX + 1);
    GetParam().wake(rig);
    EXPECT_TRUE(fixture::WaitUntil([&] { return rig.done.load() == 1; }));
    EXPECT_EQ(host::ThreadsWaitingForMain(), 0);
    StopWorker(rig);
}

INSTANTIATE_TEST_SUITE_P(Wakes, FrameClockSettleHold, ::testing::ValuesIn(kHolders),
                         [](const ::testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

}  // namespace
