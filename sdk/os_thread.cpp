// OS thread stand-in: each OSThread runs on a host thread that honours the
// console's suspend count. Suspension of another thread takes effect when that
// thread next enters the OS (yield or suspend), which is all the engine needs.
#include "sdk/hostcontrol.h"
#include "sdk/os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_time.h"

// Host state of one thread. Shared between the OSThread record and the running
// host thread, so that either may go first.
struct OSHostThread {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<int> refs{2};
    std::atomic<bool> finished{false};
    // Waits this thread has come out of, counted as it takes what it waited for (the
    // semaphore's count, the mutex) and before it notes itself working again: the
    // retrace clock must not take it for settled in between.
    std::atomic<u64> wakes{0};
    // The host's id of the thread once it runs (0 before): the settle reads the
    // processor time it has had.
    std::atomic<int> tid{0};
    bool joined = false;      // under lock
    void* result = nullptr;   // what the entry returned or OSExitThread was given
    OSThread* record = nullptr;  // cleared when the record is destroyed
    void* (*func)(void*) = nullptr;
    void* param = nullptr;
};

namespace {

// Host code (printf, sanitizers) needs more stack than console code.
constexpr size_t kHostStackHeadroom = 512 * 1024;

thread_local OSThread* t_current = nullptr;
// The host state of the calling thread; OSExitThread must not touch the record,
// which its owner may destroy as soon as it sees the thread ending.
thread_local OSHostThread* t_host = nullptr;
std::atomic<u32> g_nextThreadId{2};
OSThread g_mainThread;

// What each OS thread is doing, for the clock on retraces: time moves only at a
// retrace, and the thread that moves it waits until every other thread has done
// what it can at that time (blocked, ended, or back in a yield after looking at
// the new time) and the disc drive is idle, so what they do at a given time always
// lands in the same frame. A blocked thread whose wait is already over (its
// semaphore signalled, its mutex free, it was resumed) has not settled: it is about
// to run, however long the host takes to schedule it.
enum class Doing { kWorking, kBlocked, kYielding };
// Whether the wait a thread is blocked in is over; called under the table's lock.
using WaitOver = bool (*)(const void* on);
struct Activity {
    OSHostThread* thread = nullptr;
    Doing doing = Doing::kWorking;
    bool ignored = false;  // it did not settle in time and has not been seen since
    WaitOver over = nullptr;  // while blocked: null, or whether the wait has ended
    const void* on = nullptr;
    u64 wakesAtBlock = 0;  // the thread's wakes when it blocked
    u64 yieldPass = 0;     // the settle pass of its last yield: it has settled in that pass
    // The pass in which it last went back to work. What it saw since, and what its
    // next yield answers, is of that pass: a yield noted later than its look must
    // not count as settled in a pass the look came before.
    u64 lookPass = 0;
};
// A fixed table: nothing here may allocate, since the heap's own lock reports to it.
constexpr int kMaxActivity = 64;
struct ActivityTable {
    Activity entries[kMaxActivity]{};
    int count = 0;
    Activity* begin() { return entries; }
    Activity* end() { return entries + count; }
    Activity* Find(const OSHostThread* h) {
        for (Activity& a : *this)
            if (a.thread == h) return &a;
        return nullptr;
    }
};
// Static objects of other units start threads before this unit's dynamic
// initialisers run: the lock and the table are constant-initialised, the condition
// made on first use and never destroyed (those objects' threads end during exit,
// after a static made on first use would be gone).
constinit std::mutex g_activityLock;
std::condition_variable& ActivityChanged() {
    static std::condition_variable* changed = new std::condition_variable;
    return *changed;
}
constinit ActivityTable g_activity;
void ActivityChangedWait(std::unique_lock<std::mutex>& guard) {
    ActivityChanged().wait_for(guard, std::chrono::milliseconds(1));
}
// A settle goes in passes: each lets the threads parked in a yield go round once
// more, and waits until every thread has blocked or yielded again. Passes go on
// while the threads keep the drive busy, so a loader that polls its reads with
// yields has read and worked through all it can before the retrace, as on a
// console, where it would have had the whole period, and not as far as the host
// happened to let it. Under g_activityLock.
constinit bool g_settling = false;
constinit u64 g_pass = 0;

// With the clock on retraces the main thread holds the processor the way the
// console's scheduler gives it: a thread of lower priority that it wakes (a
// semaphore signal, a resume) does not go on until the main thread waits, yields or
// passes a retrace. On the host both would run at once, and whether a job the main
// thread just started is already done when it looks would depend on how busy the
// host is. Under g_activityLock.
constinit bool g_mainHolds = false;
constinit OSPriority g_mainPriority = 0;
constinit int g_held = 0;  // threads waiting for the main thread to let go

// Called by the waking side.
void MainHolds() {
    if (t_host || !host::ClockOnRetraces()) return;
    std::lock_guard<std::mutex> guard(g_activityLock);
    g_mainHolds = true;
    g_mainPriority = OSGetCurrentThread()->priority;
}


// The main thread waits, yields or passes a retrace: what it woke may run.
void MainLetsGo() {
    // Off retraces nothing is held (a held thread sees the clock change by itself).
    if (t_host || !host::ClockOnRetraces()) return;
    std::lock_guard<std::mutex> guard(g_activityLock);
    if (!g_mainHolds) return;
    g_mainHolds = false;
    ActivityChanged().notify_all();
}

// The woken side, after it has taken what it waited for: still counted as woken but
// not settled, so a retrace lets it go on and waits for it. Bounded like the settle,
// for a main thread that spins in a way the stand-in does not see; looked at every
// millisecond too, since the clock may be taken off retraces meanwhile.
void WaitForMain(OSHostThread* h) {
    // A paced run holds nothing: no lock on its every wake.
    if (!h || !host::ClockOnRetraces()) return;
    const OSThread* self = OSGetCurrentThread();
    std::unique_lock<std::mutex> guard(g_activityLock);
    auto free = [&] { return !g_mainHolds || self->priority <= g_mainPriority || !host::ClockOnRetraces(); };
    if (free()) return;
    ++g_held;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!free() && std::chrono::steady_clock::now() < end)
        ActivityChangedWait(guard);
    --g_held;
}

// Kept whether or not the clock is on retraces, so that the table is true when it
// is turned on: an entry left from before could name a wait long over, or a
// semaphore since destroyed.
void Note(OSHostThread* h, Doing doing, WaitOver over = nullptr, const void* on = nullptr) {
    if (!h) return;
    std::lock_guard<std::mutex> guard(g_activityLock);
    Activity* at = g_activity.Find(h);
    if (!at) {
        // More threads than the table holds are not waited for.
        if (g_activity.count == kMaxActivity) return;
        at = &g_activity.entries[g_activity.count++];
        *at = Activity{h, doing, false, nullptr, nullptr, 0, 0, 0};
    }
    at->doing = doing;
    at->wakesAtBlock = h->wakes.load();
    at->over = over;
    at->on = on;
    at->ignored = false;
    if (doing == Doing::kWorking) at->lookPass = g_pass;
    if (doing == Doing::kYielding) at->yieldPass = at->lookPass;
    ActivityChanged().notify_all();
}

// A thread back from a yield during a settle waits for the settle's next pass (or
// its end) before going on: it has done what it could in this one. Bounded, like
// the settle itself.
void ParkWhileSettling(OSHostThread* h) {
    if (!h) return;
    std::unique_lock<std::mutex> guard(g_activityLock);
    const Activity* at = g_activity.Find(h);
    if (!at) return;
    const u64 pass = at->yieldPass;
    ActivityChanged().wait_for(guard, std::chrono::seconds(3), [&] { return !g_settling || g_pass != pass; });
}

void NoteEnded(OSHostThread* h) {
    std::lock_guard<std::mutex> guard(g_activityLock);
    Activity* at = g_activity.Find(h);
    if (!at) return;
    *at = g_activity.entries[--g_activity.count];
    ActivityChanged().notify_all();
}

// Marks the calling OS thread blocked for the scope's length; `over` tells whether
// the wait on `on` has ended. Constructed before the wait's own lock is taken.
struct Blocked {
    Blocked(OSHostThread* h, WaitOver over, const void* on) : h(h) {
        MainLetsGo();
        Note(h, Doing::kBlocked, over, on);
    }
    ~Blocked() { Note(h, Doing::kWorking); }
    OSHostThread* h;
};

void Release(OSHostThread* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h;
}

// Whether the thread of host state `on` may run; a record destroyed before its
// thread was resumed never will.
bool Resumed(const void* on) {
    OSHostThread* h = static_cast<OSHostThread*>(const_cast<void*>(on));
    std::lock_guard<std::mutex> guard(h->lock);
    return h->record && h->record->suspend <= 0;
}

// Blocks the calling thread while its suspend count is positive. `suspended` is
// whether the count was, read under the thread's lock; but not held into Blocked:
// the settle takes the table's lock, then this one (Resumed). A resume in between
// is seen by Resumed, and the thread is still one that resume woke.
void WaitUntilResumed(OSThread* t, bool suspended) {
    OSHostThread* h = t->host;
    if (!h) return;
    Blocked blocked(suspended ? h : nullptr, Resumed, h);
    {
        std::unique_lock<std::mutex> guard(h->lock);
        h->wake.wait(guard, [t] { return t->suspend <= 0; });
    }
    if (suspended) WaitForMain(h);
}

void WaitWhileSuspended(OSThread* t) {
    OSHostThread* h = t->host;
    if (!h) return;
    bool suspended;
    {
        std::lock_guard<std::mutex> peek(h->lock);
        suspended = t->suspend > 0;
    }
    WaitUntilResumed(t, suspended);
}

// The calling thread's last act: wakes its joiners. Nothing of the record or the
// thread's owner is touched after this.
void Finish(OSHostThread* h, void* result) {
    t_current = nullptr;
    t_host = nullptr;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        h->result = result;
        h->finished.store(true, std::memory_order_release);
    }
    h->wake.notify_all();
    // Only now out of the retrace clock's table: until a joiner's wait is seen to be
    // over, this thread still counts as working, so no retrace slips between the two.
    NoteEnded(h);
    Release(h);
}

void* Trampoline(void* arg) {
    OSHostThread* h = static_cast<OSHostThread*>(arg);
    h->tid.store(static_cast<int>(syscall(SYS_gettid)), std::memory_order_release);
    OSThread* t = h->record;
    t_current = t;
    t_host = h;
    // Created suspended: waits for the first resume, and is held like any thread the
    // main thread woke, whether or not the host had started this one before the
    // resume came. Noted working once through, even then: the table still has it
    // blocked from its creation, and once it suspends itself again that entry would
    // look settled while it is still on its way there.
    WaitUntilResumed(t, true);
    Finish(h, h->func(h->param));
    return nullptr;
}

}  // namespace

OSThread::~OSThread() {
    if (host) {
        {
            std::lock_guard<std::mutex> guard(host->lock);
            host->record = nullptr;
        }
        Release(host);
        host = nullptr;
    }
}

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack,
                    u32 stackSize, OSPriority priority, u16 attr) {
    if (!thread || !func || priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN) return FALSE;
    OSHostThread* h = new OSHostThread;
    h->record = thread;
    h->func = func;
    h->param = param;
    thread->priority = thread->basePriority = priority;
    thread->attr = attr;
    thread->suspend = 1;
    thread->stackBase = stack;
    thread->stackSize = stackSize;
    thread->id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    thread->host = h;
    // Known to the retrace clock from here, as a thread waiting for its first resume:
    // once resumed it has not settled, even before the host has started it.
    Note(h, Doing::kBlocked, Resumed, h);

    pthread_attr_t pa;
    pthread_attr_init(&pa);
    pthread_attr_setdetachstate(&pa, PTHREAD_CREATE_DETACHED);
    size_t hostStack = static_cast<size_t>(stackSize) + kHostStackHeadroom;
    pthread_attr_setstacksize(&pa, hostStack);
    pthread_t id;
    int rc = pthread_create(&id, &pa, Trampoline, h);
    pthread_attr_destroy(&pa);
    if (rc != 0) {
        NoteEnded(h);
        thread->host = nullptr;
        delete h;
        return FALSE;
    }
    return TRUE;
}

s32 OSResumeThread(OSThread* thread) {
    if (!thread || !thread->host) return 0;
    OSHostThread* h = thread->host;
    // Before the thread's lock: the settle takes the table's lock, then that one.
    MainHolds();
    std::lock_guard<std::mutex> guard(h->lock);
    s32 previous = thread->suspend;
    if (thread->suspend > 0 && --thread->suspend == 0) h->wake.notify_all();
    return previous;
}

s32 OSSuspendThread(OSThread* thread) {
    if (!thread) return 0;
    s32 previous;
    if (thread->host) {
        std::lock_guard<std::mutex> guard(thread->host->lock);
        previous = thread->suspend++;
    } else {
        previous = thread->suspend++;
    }
    // Suspended by its own count, even if the main thread's resume has already come:
    // looking again would take that resume for no wake at all and skip the hold.
    if (thread == OSGetCurrentThread()) WaitUntilResumed(thread, true);
    return previous;
}

void OSExitThread(void* value) {
    OSHostThread* h = t_host;
    if (!h) {  // the main thread (or a thread the OS did not create)
        fflush(stdout);
        exit(0);
    }
    Finish(h, value);
    pthread_exit(nullptr);
}

BOOL OSJoinThread(OSThread* thread, void** value) {
    // As on the console: a detached thread cannot be joined, nor a thread joined
    // twice; a thread joining itself would wait for ever.
    if (!thread || !thread->host || (thread->attr & OS_THREAD_ATTR_DETACH) || thread == OSGetCurrentThread())
        return FALSE;
    OSHostThread* h = thread->host;
    auto ended = [](const void* on) {
        return static_cast<const OSHostThread*>(on)->finished.load(std::memory_order_acquire);
    };
    Blocked blocked(t_host, ended, h);
    std::unique_lock<std::mutex> guard(h->lock);
    h->wake.wait(guard, [h] { return h->finished.load(std::memory_order_relaxed); });
    if (h->joined) return FALSE;
    h->joined = true;
    if (value) *value = h->result;
    return TRUE;
}

void OSYieldThread() {
    MainLetsGo();
    WaitWhileSuspended(OSGetCurrentThread());
    Note(t_host, Doing::kYielding);
    sched_yield();
    ParkWhileSettling(t_host);
    Note(t_host, Doing::kWorking);
}

namespace {

// The processor time thread `tid` has had, in nanoseconds; -1 where the host does
// not say.
long long RunNanos(int tid) {
    if (tid <= 0) return -1;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[96];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    // "<on a processor> <waiting for one> <time slices>"
    unsigned long long running = 0;
    if (sscanf(text, "%llu", &running) != 1) return -1;
    return static_cast<long long>(running);
}

// The work a thread has done since a point: its processor time, so that how busy
// the host is does not change it (the clock's time where the host does not say).
struct OwnTime {
    int tid = 0;
    std::chrono::steady_clock::time_point since{};
    long long ranAtSince = -1;
    void Start(const OSHostThread* h) {
        tid = h->tid.load(std::memory_order_acquire);
        since = std::chrono::steady_clock::now();
        ranAtSince = RunNanos(tid);
    }
    std::chrono::nanoseconds Spent(const OSHostThread* h) {
        // Not yet run when the round began: counted from its first run.
        if (tid == 0) {
            Start(h);
            return std::chrono::nanoseconds(0);
        }
        const long long ran = RunNanos(tid);
        if (ran < 0 || ranAtSince < 0) return std::chrono::steady_clock::now() - since;
        return std::chrono::nanoseconds(ran - ranAtSince);
    }
};

}  // namespace

void host::SettleThreads() {
    if (!host::ClockOnRetraces()) return;
    // Bounded in each round: a thread that works on without yielding or blocking is
    // waited for until it has had two seconds of processor time since the drive was
    // last asked for a read, then passed over until it is seen again; one that waits
    // in a way this stand-in does not see, for twenty seconds. Not by the clock's time over the rounds, nor by the time the
    // host kept a thread waiting: a loader that keeps the drive busy is not stuck, and
    // how far it gets by the retrace must not depend on how busy the host is. One that
    // keeps the drive busy for ever ends the settle after a fixed number of rounds.
    constexpr int kMaxRounds = 4096;
    constexpr auto kOwnLimit = std::chrono::seconds(2);
    constexpr auto kWallLimit = std::chrono::seconds(20);
    MainLetsGo();
    {
        std::lock_guard<std::mutex> guard(g_activityLock);
        g_settling = true;
    }
    for (int round = 1;; ++round) {
        const auto wallEnd = std::chrono::steady_clock::now() + kWallLimit;
        auto late = [&] { return std::chrono::steady_clock::now() >= wallEnd; };
        const unsigned long long queued = host::DVDCommandsQueued();
        std::unique_lock<std::mutex> guard(g_activityLock);
        // Threads held in a yield go on before the drive is waited for, since a read's
        // completion may need what such a thread holds; and once more after, since
        // what they saw in between was the drive still busy.
        ++g_pass;
        ActivityChanged().notify_all();
        guard.unlock();
        while (!host::DVDIdle() && !late()) std::this_thread::yield();
        guard.lock();
        const u64 pass = ++g_pass;
        ActivityChanged().notify_all();
        ActivityTable seen;
        OwnTime own[kMaxActivity];
        for (const Activity& a : g_activity)
            if (a.thread != t_host && !a.ignored) {
                own[seen.count].Start(a.thread);
                seen.entries[seen.count++] = a;
            }
        auto settledOne = [&](const Activity& s) {
            const Activity* at = g_activity.Find(s.thread);
            if (!at || at->ignored) return true;
            // The wait's end first: a thread that took what it waited for has counted
            // its wake before the wait looks quiet again.
            if (at->doing == Doing::kBlocked)
                return !(at->over && at->over(at->on)) && at->thread->wakes.load() == at->wakesAtBlock;
            return at->doing == Doing::kYielding && at->yieldPass == pass;
        };
        auto allSettled = [&] {
            for (const Activity& s : seen)
                if (!settledOne(s)) return false;
            return true;
        };
        unsigned long long asked = queued;
        while (!ActivityChanged().wait_for(guard, std::chrono::milliseconds(20), allSettled)) {
            const bool wallOut = late();
            // A thread that keeps asking the drive for more is not stuck, even if it
            // never waits for a read it has asked for (on a busy host the drive may
            // always be done first): processor time counts from the last new read.
            guard.unlock();
            const unsigned long long now = host::DVDCommandsQueued();
            guard.lock();
            if (now != asked) {
                asked = now;
                for (int i = 0; i < seen.count; ++i) own[i].Start(seen.entries[i].thread);
            }
            for (int i = 0; i < seen.count; ++i)
                if (!settledOne(seen.entries[i]) && (wallOut || own[i].Spent(seen.entries[i].thread) >= kOwnLimit))
                    if (Activity* a = g_activity.Find(seen.entries[i].thread)) a->ignored = true;
        }
        guard.unlock();
        // Done once a whole pass left the drive with nothing new to do.
        if ((host::DVDIdle() && host::DVDCommandsQueued() == queued) || late() || round == kMaxRounds) break;
    }
    std::lock_guard<std::mutex> guard(g_activityLock);
    g_settling = false;
    ActivityChanged().notify_all();
}

OSThread* OSGetCurrentThread() {
    // Threads the OS did not create (the host's main thread, test threads) are
    // all seen as the main thread record.
    return t_current ? t_current : &g_mainThread;
}

OSPriority OSGetThreadPriority(OSThread* thread) { return thread ? thread->priority : 0; }

BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority) {
    if (!thread || priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN) return FALSE;
    thread->priority = thread->basePriority = priority;
    return TRUE;
}

s32 OSCheckActiveThreads() { return 1; }

// --- Mutexes ---------------------------------------------------------------------

void OSInitMutex(OSMutex* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex->host, &attr);
    pthread_mutexattr_destroy(&attr);
}
void OSLockMutex(OSMutex* mutex) {
    if (pthread_mutex_trylock(&mutex->host) != 0) {
        auto freed = [](const void* on) {
            return __atomic_load_n(&static_cast<const OSMutex*>(on)->depth, __ATOMIC_ACQUIRE) == 0;
        };
        Blocked blocked(t_host, freed, mutex);
        pthread_mutex_lock(&mutex->host);
        if (t_host) ++t_host->wakes;
    }
    __atomic_add_fetch(&mutex->depth, 1, __ATOMIC_RELAXED);
}
void OSUnlockMutex(OSMutex* mutex) {
    __atomic_sub_fetch(&mutex->depth, 1, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&mutex->host);
}
BOOL OSTryLockMutex(OSMutex* mutex) {
    if (pthread_mutex_trylock(&mutex->host) != 0) return FALSE;
    __atomic_add_fetch(&mutex->depth, 1, __ATOMIC_RELAXED);
    return TRUE;
}

// --- Semaphores --------------------------------------------------------------------

struct OSHostSemaphore {
    std::mutex lock;
    std::condition_variable cv;
    s32 count = 0;
};

OSSemaphore::~OSSemaphore() { delete host; }

void OSInitSemaphore(OSSemaphore* sem, s32 count) {
    if (!sem->host) sem->host = new OSHostSemaphore;
    sem->host->count = count;
}

s32 OSWaitSemaphore(OSSemaphore* sem) {
    OSHostSemaphore* h = sem->host;
    auto signalled = [](const void* on) {
        OSHostSemaphore* h = static_cast<OSHostSemaphore*>(const_cast<void*>(on));
        std::lock_guard<std::mutex> guard(h->lock);
        return h->count > 0;
    };
    Blocked blocked(t_host, signalled, h);
    s32 previous;
    {
        std::unique_lock<std::mutex> guard(h->lock);
        h->cv.wait(guard, [h] { return h->count > 0; });
        if (t_host) ++t_host->wakes;
        previous = h->count--;
    }
    WaitForMain(t_host);
    return previous;
}

s32 OSTryWaitSemaphore(OSSemaphore* sem) {
    OSHostSemaphore* h = sem->host;
    std::lock_guard<std::mutex> guard(h->lock);
    s32 previous = h->count;
    if (h->count > 0) --h->count;
    return previous;
}

s32 OSSignalSemaphore(OSSemaphore* sem) {
    OSHostSemaphore* h = sem->host;
    MainHolds();  // before the semaphore's lock, as for a resume
    std::lock_guard<std::mutex> guard(h->lock);
    s32 previous = h->count++;
    h->cv.notify_one();
    return previous;
}

s32 OSGetSemaphoreCount(OSSemaphore* sem) {
    OSHostSemaphore* h = sem->host;
    std::lock_guard<std::mutex> guard(h->lock);
    return h->count;
}

int host::ThreadsWaitingForMain() {
    std::lock_guard<std::mutex> guard(g_activityLock);
    return g_held;
}

bool host::ThreadFinished(const OSThread* thread) {
    return !thread->host || thread->host->finished.load(std::memory_order_acquire);
}
