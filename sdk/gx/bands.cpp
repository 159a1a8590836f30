// Drawing threads: a pool that takes batches of set-up primitives while the caller
// goes on to set up the next batch, and row jobs (copies) and pieces of vertex and
// triangle set-up that the caller waits for.
// A job's rows are cut into strips that the threads take one at a time, the caller
// too while it waits, so no two threads ever touch one pixel within a job and jobs
// follow one another.
#include "sdk/gx/bands.h"

#include <fcntl.h>
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/host_env.h"

namespace gxsw {

// Only the thread that calls the graphics functions touches them, as it does the
// pool's caller side.
bool g_drawingInHand = false;
bool g_drawingOneThread = false;

namespace {

constexpr int kMaxThreads = 16;
constexpr int kStrip = 16;             // rows of a strip
constexpr int kStrips = (static_cast<int>(kEfbHeight) + kStrip - 1) / kStrip;
// Primitives a batch holds before it is handed over: a whole mesh of a few
// thousand triangles is one batch, so that its strips keep every thread busy.
constexpr u32 kBatchPrims = kQueueRoom;
// A batch is handed over sooner, once it has this many, when the threads have
// nothing to draw: they start on it while the caller sets up the next.
constexpr u32 kHandIdle = 256;
// The load is looked at every so many primitives, and no more often than this.
constexpr int kLookPrims = 256;
constexpr std::chrono::microseconds kLookEvery{2000};
// How long a thread out of work looks for more before it sleeps: waking a
// sleeping one costs the caller tens of microseconds for each, and the set-up
// between two batches of a frame takes a few hundred. Helpers only run on cores
// the load leaves idle, so the spin takes nobody's time.
constexpr std::chrono::microseconds kSpin{300};

// Threads runnable on the whole system at this moment (the fourth field of the
// load file, "runnable/total"), or -1.
int RunnableNow(int fd) {
    char buf[128];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    buf[n] = 0;
    const char* p = buf;
    for (int field = 0; field < 3; ++field) {
        p = std::strchr(p, ' ');
        if (!p) return -1;
        ++p;
    }
    char* end = nullptr;
    const long r = std::strtol(p, &end, 10);
    if (end == p || *end != '/' || r < 0 || r > 1 << 20) return -1;
    return static_cast<int>(r);
}

// Cores this process may run on.
int UsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

struct Batch {
    std::vector<DrawSetup> states;
    // Set up in place, by the caller or by the threads; a slot whose primitive drew
    // nothing stays in no bin.
    std::unique_ptr<Prim[]> prims{new Prim[kBatchPrims]};
    u32 count = 0;
    // Each primitive's frame-buffer rows, and the primitives that reach into each
    // strip of the frame buffer in order, so that a strip's pass reads only its own.
    // An entry with kGroup set stands for the primitives from its index to its
    // groupEnd, kept together (set up on the threads).
    static constexpr u32 kGroup = 0x80000000u;
    QueuedRows rows[kBatchPrims];
    u32 groupEnd[kBatchPrims];
    std::vector<u32> bins[kStrips];
    bool binned = false;  // a primitive is in a bin: y0 and y1 hold
    int y0 = 0, y1 = 0;   // rows of the frame buffer that all of them lie in

    void Bin(const DrawSetup& s, u32 at) {
        // Strips count frame-buffer rows; primitives are in screen rows, within the
        // scissor and so within the frame buffer.
        const Prim& p = prims[at];
        rows[at] = {p.y0 - s.offsetY, p.y1 - s.offsetY};
        Bin(rows[at], at);
    }
    // Enters `entry` in the bins of frame-buffer rows r.
    void Bin(const QueuedRows& r, u32 entry) {
        if (!binned) y0 = r.y0, y1 = r.y1, binned = true;
        if (r.y0 < y0) y0 = r.y0;
        if (r.y1 > y1) y1 = r.y1;
        for (int k = r.y0 / kStrip; k * kStrip < r.y1; ++k) bins[k].push_back(entry);
    }
};

// The work in hand: strips of rows [y0, y1) (or pieces of another range) that the
// drawing threads and the caller take one at a time, whoever is free, so a thread
// the system holds back delays only the strip it took. The claim word packs the
// job's generation (so a thread that wakes late never takes a strip of a later
// job), the next strip and the end.
struct Job {
    static constexpr uint64_t Word(uint32_t gen, uint32_t next, uint32_t end) {
        return (uint64_t{gen} << 32) | (uint64_t{next} << 16) | end;
    }
    std::atomic<uint64_t> claim{0};
    std::atomic<int> left{0};  // strips not yet done
    int y0 = 0, y1 = 0, step = kStrip;
    std::function<void(int, int)> rows;  // draws rows [a, b) of one strip
};

class Pool {
public:
    ~Pool() { Stop(); }

    int Threads() {
        // Asked for each primitive: once the variable is read, a flag answers
        // without the library's once-call.
        if (!m_envRead.load(std::memory_order_acquire)) {
            std::call_once(m_env, [this] {
                long n = 1;
                if (host::SettingNumber("ENGINE_GX_THREADS", &n) && n <= kMaxThreads) m_threads = static_cast<int>(n);
            });
            m_envRead.store(true, std::memory_order_release);
        }
        return m_threads;
    }

    void Resize(int n) {
        Threads();
        Finish();
        Stop();
        m_threads = n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
        m_helpers = -1;
        g_drawingOneThread = false;
    }

    void FollowLoad(bool on) {
        Finish();
        m_followLoad = on;
        m_helpers = -1;
    }

    void Probe(int (*probe)()) {
        Finish();
        m_probe = probe;
        m_helpers = -1;
    }

    // True when a primitive is to be drawn at once: one thread, or no idle core.
    bool Alone() {
        if (Threads() <= 1) return g_drawingOneThread = true;
        if (m_helpers < 0 || ++m_sinceLook >= kLookPrims) Look();
        return m_helpers == 0;
    }

    void Queue(const DrawSetup& s, const Prim& p) {
        Batch& b = m_batch[m_filling];
        const u32 state = State(b, s);
        const u32 at = b.count++;
        b.prims[at] = p;
        b.prims[at].state = state;
        b.Bin(s, at);
        g_drawingInHand = true;
        if (b.count >= kBatchPrims || (b.count >= kHandIdle && Idle())) Hand();
    }

    Prim* Reserve(const DrawSetup& s, u32 n, u32& state, QueuedRows*& rows) {
        if (m_batch[m_filling].count + n > kBatchPrims) Hand();
        Batch& b = m_batch[m_filling];
        state = State(b, s);
        rows = b.rows + b.count;
        return b.prims.get() + b.count;
    }

    void Keep(u32 n, u32 group, const QueuedRows* groupRows) {
        Batch& b = m_batch[m_filling];
        for (u32 g = 0, first = 0; first < n; ++g, first += group) {
            if (groupRows[g].y0 >= groupRows[g].y1) continue;
            const u32 at = b.count + first;
            b.groupEnd[at] = b.count + (n - first < group ? n : first + group);
            b.Bin(groupRows[g], at | Batch::kGroup);
        }
        b.count += n;
        if (n) g_drawingInHand = true;
        m_sinceLook += static_cast<int>(n);
        if (b.count >= kBatchPrims || (b.count >= kHandIdle && Idle())) Hand();
    }

    void Pieces(int n, int step, const std::function<void(int, int)>& job) {
        // The job in hand (a batch being drawn) goes first: the pieces may read
        // what it reads. What is being queued stays.
        Wait();
        if (m_helpers <= 0 || Threads() <= 1 || n <= step) {
            if (n > 0) job(0, n);
            return;
        }
        Start(0, n, step, [&job](int a, int b) { job(a, b); });
        Wait();
    }

    void Finish() {
        Hand();
        Wait();
        g_drawingInHand = false;
    }

    void Kick() {
        if (m_batch[m_filling].count == 0 || Threads() <= 1 || m_helpers <= 0) return;
        if (m_running && m_job.left.load(std::memory_order_acquire) != 0) return;
        Hand();
    }

    void Rows(int y0, int y1, const std::function<void(int, int)>& job) {
        Finish();
        if (Alone()) {
            job(y0, y1);
            return;
        }
        Start(y0, y1, kStrip, [&job](int a, int b) { job(a, b); });
        Wait();
        g_drawingInHand = false;
    }

private:
    // No job is being drawn (the one handed last, if any, is done).
    bool Idle() const { return !m_running || m_job.left.load(std::memory_order_acquire) == 0; }

    // The batch's index of the draw state s, added when it is new.
    static u32 State(Batch& b, const DrawSetup& s) {
        if (b.states.empty() || b.states.back().serial != s.serial) b.states.push_back(s);
        return static_cast<u32>(b.states.size() - 1);
    }

    // Hands the batch being filled to the threads, once the one before is drawn.
    void Hand() {
        Batch& b = m_batch[m_filling];
        if (b.count == 0) return;
        Wait();
        if (!b.binned) {
            // Nothing of it draws.
            Clear(b);
            return;
        }
        // Strips start on whole strips of the frame buffer: each is one bin.
        Start(b.y0 / kStrip * kStrip, b.y1, kStrip, [&b](int a, int c) {
            // Small triangles of the strip share batches, as they do drawn alone.
            static thread_local SharedBatch shared;
            auto draw = [&](u32 i) {
                const int y0 = b.rows[i].y0 > a ? b.rows[i].y0 : a;
                const int y1 = b.rows[i].y1 < c ? b.rows[i].y1 : c;
                if (y0 >= y1) return;
                const Prim& p = b.prims[i];
                const DrawSetup& s = b.states[p.state];
                shared.AddRows(s, p, y0 + s.offsetY, y1 + s.offsetY);
            };
            for (const u32 e : b.bins[a / kStrip]) {
                if (!(e & Batch::kGroup)) {
                    draw(e);
                    continue;
                }
                const u32 first = e & ~Batch::kGroup;
                for (u32 i = first; i < b.groupEnd[first]; ++i) draw(i);
            }
            shared.Finish();
        });
        m_drawn = &b;
        m_filling ^= 1;
    }

    // Takes strips of the job in hand until none is left; true when this call
    // finished the job's last strip.
    static bool Help(Job& job, uint32_t gen) {
        uint64_t w = job.claim.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t next = static_cast<uint32_t>(w >> 16) & 0xFFFFu, end = static_cast<uint32_t>(w) & 0xFFFFu;
            if (static_cast<uint32_t>(w >> 32) != gen || next >= end) return false;
            if (!job.claim.compare_exchange_weak(w, Job::Word(gen, next + 1, end), std::memory_order_acquire))
                continue;
            const int a = job.y0 + static_cast<int>(next) * job.step;
            job.rows(a, a + job.step < job.y1 ? a + job.step : job.y1);
            if (job.left.fetch_sub(1, std::memory_order_acq_rel) == 1) return true;
            w = job.claim.load(std::memory_order_acquire);
        }
    }

    // Waits until the job in hand is done, drawing strips of it meanwhile; the batch
    // it drew lets go of its states.
    void Wait() {
        if (m_running) {
            m_running = false;
            // When the last strip was the caller's own, no thread is left inside the job.
            if (!Help(m_job, m_generation)) {
                SpinUntil([this] { return m_job.left.load(std::memory_order_acquire) == 0; });
                std::unique_lock<std::mutex> lock(m_lock);
                m_done.wait(lock, [this] { return m_job.left.load(std::memory_order_acquire) == 0; });
            }
        }
        if (m_drawn) {
            Clear(*m_drawn);
            m_drawn = nullptr;
        }
    }

    static void Clear(Batch& b) {
        b.states.clear();
        b.count = 0;
        b.binned = false;
        for (std::vector<u32>& bin : b.bins) bin.clear();
    }

    // Publishes a job over rows [y0, y1) in strips of `step` and wakes the threads;
    // the caller draws its share in Wait.
    void Start(int y0, int y1, int step, std::function<void(int, int)> rows) {
        if (y1 <= y0) return;
        const uint32_t strips = static_cast<uint32_t>((y1 - y0 + step - 1) / step);
        std::unique_lock<std::mutex> lock(m_lock);
        while (static_cast<int>(m_workers.size()) < m_threads) {
            const int id = static_cast<int>(m_workers.size());
            m_workers.emplace_back([this, id] { Work(id); });
        }
        m_job.rows = std::move(rows);
        m_job.y0 = y0;
        m_job.y1 = y1;
        m_job.step = step;
        m_job.left.store(static_cast<int>(strips), std::memory_order_relaxed);
        m_jobHelpers = m_helpers < 0 ? m_threads : m_helpers;
        ++m_generation;
        m_job.claim.store(Job::Word(m_generation, 0, strips), std::memory_order_release);
        m_published.store(m_generation, std::memory_order_release);
        m_running = true;
        g_drawingInHand = true;
        m_wake.notify_all();
    }

    void Stop() {
        Wait();
        std::unique_lock<std::mutex> lock(m_lock);
        m_stop = true;
        m_wake.notify_all();
        lock.unlock();
        for (std::thread& t : m_workers) t.join();
        m_workers.clear();
        m_stop = false;
    }

    void Work(int id) {
        uint32_t seen = 0;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // Helpers beyond those the load leaves room for sit the job out.
            m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && id < m_jobHelpers); });
            if (m_stop) return;
            seen = m_generation;
            lock.unlock();
            m_busy.fetch_add(1, std::memory_order_relaxed);
            const bool last = Help(m_job, seen);
            if (last) {
                lock.lock();
                m_done.notify_all();
                lock.unlock();
            }
            // The next job mostly follows within microseconds, and waking a
            // sleeping thread takes longer than that: look for it a while first
            // (still running, so still counted as the pool's own).
            SpinUntil([&] { return m_published.load(std::memory_order_acquire) != seen; });
            m_busy.fetch_sub(1, std::memory_order_relaxed);
            lock.lock();
        }
    }

    // Spins for at most kSpin until done() holds.
    template <typename Done>
    static void SpinUntil(Done done) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (done()) return;
                _mm_pause();
            }
            if (std::chrono::steady_clock::now() >= until) return;
        }
    }

    // Samples the number of other programs' runnable threads (smoothed over a few
    // looks) and sets the helpers there is room for; going alone draws what is
    // queued first.
    void Look() {
        m_sinceLook = 0;
        int helpers = m_threads;
        if (m_followLoad) {
            const auto now = std::chrono::steady_clock::now();
            if (!m_probe && m_helpers >= 0 && now - m_lastLook < kLookEvery) return;
            m_lastLook = now;
            if (m_loadFile == -1) {
                m_loadFile = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
                if (m_loadFile < 0) m_loadFile = -2;
                const long online = sysconf(_SC_NPROCESSORS_ONLN);
                m_cpus = online > 0 ? static_cast<int>(online) : 1;
                m_usable = UsableCpus();
            }
            const int runnable = m_probe ? m_probe() : m_loadFile >= 0 ? RunnableNow(m_loadFile) : -1;
            if (runnable >= 0) {
                // The caller runs, and so do the helpers still drawing.
                int others = runnable - 1 - m_busy.load(std::memory_order_relaxed);
                others = others > 0 ? others : 0;
                const float seen = static_cast<float>(others);
                m_others = m_helpers < 0 || m_probe ? seen : m_others + (seen - m_others) * 0.25f;
                // The count is the whole system's; the helpers run on this process's cores.
                helpers = HelpersWithRoom(m_threads, m_cpus, static_cast<int>(m_others + 0.5f));
                helpers = helpers < m_usable - 1 ? helpers : m_usable - 1 > 0 ? m_usable - 1 : 0;
            }
        }
        if (helpers == 0 && m_helpers != 0) Finish();
        m_helpers = helpers;
    }

    std::once_flag m_env;
    std::atomic<bool> m_envRead{false};
    int m_threads = 1;
    // What the load leaves room for: the helpers to draw with (0: the caller
    // alone; -1: not looked yet), and what the looks saw.
    bool m_followLoad = true;
    int m_helpers = -1;
    int m_sinceLook = 0;
    int m_loadFile = -1;  // -2: no load file to read
    int m_cpus = 1, m_usable = 1;  // cores online, and those this process may use
    int (*m_probe)() = nullptr;
    float m_others = 0.0f;
    std::chrono::steady_clock::time_point m_lastLook;
    std::atomic<int> m_busy{0};  // helpers inside a job or looking for the next
    // Caller's side.
    Batch m_batch[2];
    int m_filling = 0;
    Batch* m_drawn = nullptr;
    bool m_running = false;  // a job was started and not yet waited for
    // Shared with the threads: the job through its claim word, the rest under m_lock.
    Job m_job;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_workers;
    uint32_t m_generation = 0;
    std::atomic<uint32_t> m_published{0};  // m_generation, for helpers looking without the lock
    int m_jobHelpers = 0;
    bool m_stop = false;
};

// The pool is asked for on every primitive: after the first call a pointer
// answers, without the guarded static's frame around it.
std::atomic<Pool*> g_pool{nullptr};
[[gnu::noinline]] Pool& MakePool() {
    static Pool s;
    g_pool.store(&s, std::memory_order_release);
    return s;
}
inline Pool& P() {
    Pool* p = g_pool.load(std::memory_order_acquire);
    return p ? *p : MakePool();
}

}  // namespace

int DrawThreads() { return P().Threads(); }
void SetDrawThreads(int n) { P().Resize(n); }
void SetDrawThreadsFollowLoad(bool on) { P().FollowLoad(on); }
bool DrawingAlone() { return P().Alone(); }
void SetDrawThreadsLoadProbe(int (*probe)()) { P().Probe(probe); }
Prim* ReserveQueued(const DrawSetup& s, u32 n, u32& state, QueuedRows*& rows) {
    return P().Reserve(s, n, state, rows);
}
void KeepQueued(u32 n, u32 group, const QueuedRows* groupRows) { P().Keep(n, group, groupRows); }
void RunPieces(int n, int step, const std::function<void(int, int)>& job) { P().Pieces(n, step, job); }

int HelpersWithRoom(int threads, int cpus, int othersRunnable) {
    // One core is the caller's.
    const int idle = cpus - 1 - (othersRunnable > 0 ? othersRunnable : 0);
    return idle <= 0 ? 0 : idle < threads ? idle : threads;
}
void QueuePrim(const DrawSetup& s, const Prim& p) { P().Queue(s, p); }
void FinishDrawingInHand() { P().Finish(); }
void StartDrawing() { P().Kick(); }
void RunRows(int y0, int y1, const std::function<void(int, int)>& job) { P().Rows(y0, y1, job); }

Vectors HostVectors() {
    static const Vectors level = [] {
        Vectors host = Vectors::kNone;
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2")) host = Vectors::kAvx2;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
            host = Vectors::kAvx512;
#endif
        long cap = 0;
        if (host::SettingNumber("ENGINE_GX_VECTORS", &cap) && cap < static_cast<long>(host))
            host = static_cast<Vectors>(cap);
        return host;
    }();
    return level;
}

}  // namespace gxsw
