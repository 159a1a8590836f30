// Drawing threads: a small pool that draws bands of rows and is waited for before
// the call returns, so everything outside a batch stays single-threaded.
#include "sdk/gx/bands.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/host_env.h"

namespace gxsw {

namespace {

constexpr int kMaxThreads = 16;

class Pool {
public:
    ~Pool() { Resize(1); }

    int Threads() {
        std::call_once(m_env, [this] {
            long n = 1;
            if (host::EnvNumber("ENGINE_GX_THREADS", kMaxThreads, &n) && n >= 1) m_threads = static_cast<int>(n);
        });
        return m_threads;
    }

    void Resize(int n) {
        Threads();
        std::unique_lock<std::mutex> lock(m_lock);
        m_threads = n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
        m_stop = true;
        m_wake.notify_all();
        lock.unlock();
        for (std::thread& t : m_workers) t.join();
        m_workers.clear();
        m_stop = false;
    }

    void Run(int y0, int y1, const std::function<void(int, int)>& draw) {
        const int n = Threads();
        std::unique_lock<std::mutex> lock(m_lock);
        while (static_cast<int>(m_workers.size()) < n - 1) {
            const int id = static_cast<int>(m_workers.size()) + 1;
            m_workers.emplace_back([this, id] { Work(id); });
        }
        // Bands start on even rows, so no 2 x 2 quad is cut.
        int step = ((y1 - y0 + n - 1) / n + 1) & ~1;
        if (step < 2) step = 2;
        m_bands.clear();
        auto edge = [&](int b) {
            if (b == 0) return y0;
            if (b >= n) return y1;
            const int at = (y0 & ~1) + b * step;
            return at > y1 ? y1 : at;
        };
        for (int b = 0; b < n; ++b) m_bands.push_back({edge(b), edge(b + 1)});
        m_draw = &draw;
        m_pending = n - 1;
        ++m_generation;
        m_wake.notify_all();
        lock.unlock();
        if (m_bands[0].second > m_bands[0].first) draw(m_bands[0].first, m_bands[0].second);
        lock.lock();
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_draw = nullptr;
    }

private:
    void Work(int id) {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            if (id >= static_cast<int>(m_bands.size())) continue;
            const std::pair<int, int> band = m_bands[id];
            const std::function<void(int, int)>* draw = m_draw;
            lock.unlock();
            if (band.second > band.first) (*draw)(band.first, band.second);
            lock.lock();
            if (--m_pending == 0) m_done.notify_all();
        }
    }

    std::once_flag m_env;
    int m_threads = 1;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_workers;
    std::vector<std::pair<int, int>> m_bands;
    const std::function<void(int, int)>* m_draw = nullptr;
    int m_pending = 0;
    unsigned m_generation = 0;
    bool m_stop = false;
};

Pool& P() {
    static Pool s;
    return s;
}

}  // namespace

void RunBands(int y0, int y1, u32 work, const std::function<void(int, int)>& draw) {
    // A few primitives or rows are not worth waking the pool for.
    if (P().Threads() <= 1 || work < 12 || y1 - y0 < 32) {
        draw(y0, y1);
        return;
    }
    P().Run(y0, y1, draw);
}

int DrawThreads() { return P().Threads(); }
void SetDrawThreads(int n) { P().Resize(n); }

}  // namespace gxsw
