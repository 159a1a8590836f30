// Video interface stand-in: records the dimming switch for the host to read.
#include "sdk/vi.h"

#include <atomic>

#include "sdk/hostcontrol_dvd.h"

namespace {
std::atomic<bool> s_dimming{true};
std::atomic<int> s_dimmingCalls{0};
}  // namespace

BOOL VIEnableDimming(BOOL enable) {
    s_dimmingCalls.fetch_add(1, std::memory_order_relaxed);
    return s_dimming.exchange(enable != FALSE) ? TRUE : FALSE;
}

namespace host {

bool DimmingEnabled() { return s_dimming.load(); }
int DimmingCalls() { return s_dimmingCalls.load(); }

void ResetDimming() {
    s_dimming = true;
    s_dimmingCalls = 0;
}

}  // namespace host
