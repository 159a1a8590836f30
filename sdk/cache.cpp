// Data-cache stand-in: host memory is coherent, so a store only has to order the
// writes before it and drop textures decoded from the range; each store is logged so
// tests can see what was written back.
#include "sdk/cache.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/os.h"

namespace {

// A running game stores ranges every frame: keep only the latest.
constexpr size_t kMaxLogged = 1024;

struct CacheLog {
    std::mutex lock;
    std::deque<host::CacheStore> stores;
    std::atomic<u32> syncs{0};
};

CacheLog& L() {
    static CacheLog s;
    return s;
}

void Store(void* start, u32 size, bool sync) {
    if (size != 0 && !start) OSPanic(__FILE__, __LINE__, "DCStoreRange: %u bytes at a null address\n", size);
    if (sync) std::atomic_thread_fence(std::memory_order_seq_cst);
    // The graphics processor reads what was written back: decoded textures of it are old.
    gxsw::InvalidateRange(start, size);
    CacheLog& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.stores.size() == kMaxLogged) l.stores.pop_front();
    l.stores.push_back({start, size, sync});
}

}  // namespace

void DCStoreRange(void* start, u32 size) { Store(start, size, true); }
void DCStoreRangeNoSync(void* start, u32 size) { Store(start, size, false); }

void PPCSync() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    L().syncs.fetch_add(1, std::memory_order_relaxed);
}

namespace host {

std::vector<CacheStore> TakeCacheStores() {
    CacheLog& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    std::vector<CacheStore> out(l.stores.begin(), l.stores.end());
    l.stores.clear();
    return out;
}

u32 PPCSyncs() { return L().syncs.load(); }

}  // namespace host
