// Cache-range stand-in: on the coherent host a flush or invalidate is a fence;
// the locked cache's state is kept for tests.
#include "sdk/os_cache.h"

#include <atomic>

#include "sdk/hostcontrol_ai.h"
#include "sdk/os.h"

namespace {
std::atomic<bool> g_lcEnabled{false};
}

void DCFlushRange(void* start, u32 size) {
    if (size != 0 && !start) OSPanic(__FILE__, __LINE__, "DCFlushRange: %u bytes at a null address\n", size);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void DCInvalidateRange(void* start, u32 size) {
    if (size != 0 && !start) OSPanic(__FILE__, __LINE__, "DCInvalidateRange: %u bytes at a null address\n", size);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void LCEnable() { g_lcEnabled = true; }
void LCDisable() { g_lcEnabled = false; }

namespace host {
bool LockedCacheEnabled() { return g_lcEnabled; }
}  // namespace host
