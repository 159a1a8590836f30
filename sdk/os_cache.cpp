// Cache-range stand-in: on the coherent host a flush or invalidate is a fence and
// drops textures decoded from the range; the locked cache's state is kept for tests.
#include "sdk/os_cache.h"

#include <atomic>

#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/os.h"

namespace {
std::atomic<bool> g_lcEnabled{false};
}

void DCFlushRange(void* start, u32 size) {
    if (size != 0 && !start) OSPanic(__FILE__, __LINE__, "DCFlushRange: %u bytes at a null address\n", size);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    gxsw::InvalidateRange(start, size);
}

void DCInvalidateRange(void* start, u32 size) {
    if (size != 0 && !start) OSPanic(__FILE__, __LINE__, "DCInvalidateRange: %u bytes at a null address\n", size);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Memory written behind the processor (a decoded movie frame) may be a texture.
    gxsw::InvalidateRange(start, size);
}

void LCEnable() { g_lcEnabled = true; }
void LCDisable() { g_lcEnabled = false; }

namespace host {
bool LockedCacheEnabled() { return g_lcEnabled; }
}  // namespace host
