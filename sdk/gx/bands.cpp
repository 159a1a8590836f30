// Drawing threads: a pool that takes batches of set-up primitives while the caller
// goes on to set up the next batch, and row jobs (copies) that the caller waits for.
// A thread owns the frame-buffer rows of every strip whose number modulo the
// thread count is its own, so no two threads ever touch one pixel.
#include "sdk/gx/bands.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/host_env.h"

namespace gxsw {

namespace {

constexpr int kMaxThreads = 16;
constexpr int kStrip = 16;             // rows of a strip
constexpr size_t kBatchPrims = 1024;   // primitives a batch holds before it is handed over

struct Batch {
    std::vector<DrawSetup> states;
    std::vector<Prim> prims;
};

// Calls fn(y0, y1) for the runs of rows [y0, y1) of the frame buffer that thread
// `id` of `n` owns.
template <typename F>
void OwnRows(int id, int n, int y0, int y1, F&& fn) {
    if (y0 >= y1) return;
    const int first = y0 / kStrip;
    for (int strip = first + ((id - first % n) + n) % n; strip * kStrip < y1; strip += n) {
        const int a = strip * kStrip > y0 ? strip * kStrip : y0;
        const int b = (strip + 1) * kStrip < y1 ? (strip + 1) * kStrip : y1;
        fn(a, b);
    }
}

class Pool {
public:
    ~Pool() { Stop(); }

    int Threads() {
        std::call_once(m_env, [this] {
            long n = 1;
            if (host::EnvNumber("ENGINE_GX_THREADS", kMaxThreads, &n) && n >= 1) m_threads = static_cast<int>(n);
        });
        return m_threads;
    }

    void Resize(int n) {
        Threads();
        Finish();
        Stop();
        m_threads = n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
    }

    void Queue(const DrawSetup& s, const Prim& p) {
        Batch& b = m_batch[m_filling];
        if (b.states.empty() || b.states.back().serial != s.serial) b.states.push_back(s);
        b.prims.push_back(p);
        b.prims.back().state = static_cast<u32>(b.states.size() - 1);
        if (b.prims.size() >= kBatchPrims) Hand();
    }

    void Finish() {
        Hand();
        Wait();
    }

    void Rows(int y0, int y1, const std::function<void(int, int)>& job) {
        Finish();
        if (Threads() <= 1) {
            job(y0, y1);
            return;
        }
        const int n = m_threads;
        Start([&job, y0, y1, n](int id) { OwnRows(id, n, y0, y1, job); });
        Wait();
    }

private:
    // Hands the batch being filled to the threads, once the one before is drawn.
    void Hand() {
        Batch& b = m_batch[m_filling];
        if (b.prims.empty()) return;
        Wait();
        const int n = m_threads;
        Start([&b, n](int id) {
            for (const Prim& p : b.prims) {
                const DrawSetup& s = b.states[p.state];
                // Strips count frame-buffer rows; primitives are in screen rows.
                OwnRows(id, n, p.y0 - s.offsetY, p.y1 - s.offsetY,
                        [&](int a, int c) { DrawRows(s, p, a + s.offsetY, c + s.offsetY); });
            }
        });
        m_drawn = &b;
        m_filling ^= 1;
    }

    // Waits until the threads are idle; the batch they drew lets go of its states.
    void Wait() {
        if (!m_running) return;
        m_running = false;
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
        lock.unlock();
        if (m_drawn) {
            m_drawn->states.clear();
            m_drawn->prims.clear();
            m_drawn = nullptr;
        }
    }

    void Start(std::function<void(int)> job) {
        std::unique_lock<std::mutex> lock(m_lock);
        while (static_cast<int>(m_workers.size()) < m_threads) {
            const int id = static_cast<int>(m_workers.size());
            m_workers.emplace_back([this, id] { Work(id); });
        }
        m_job = std::move(job);
        m_running = true;
        m_pending = m_threads;
        ++m_generation;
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
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            const std::function<void(int)>* job = &m_job;
            lock.unlock();
            (*job)(id);
            lock.lock();
            if (--m_pending == 0) m_done.notify_all();
        }
    }

    std::once_flag m_env;
    int m_threads = 1;
    // Caller's side.
    Batch m_batch[2];
    int m_filling = 0;
    Batch* m_drawn = nullptr;
    bool m_running = false;  // a job was started and not yet waited for
    // Shared with the threads, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_workers;
    std::function<void(int)> m_job;
    int m_pending = 0;
    unsigned m_generation = 0;
    bool m_stop = false;
};

Pool& P() {
    static Pool s;
    return s;
}

}  // namespace

int DrawThreads() { return P().Threads(); }
void SetDrawThreads(int n) { P().Resize(n); }
void QueuePrim(const DrawSetup& s, const Prim& p) { P().Queue(s, p); }
void FinishDrawing() { P().Finish(); }
void RunRows(int y0, int y1, const std::function<void(int, int)>& job) { P().Rows(y0, y1, job); }

}  // namespace gxsw
