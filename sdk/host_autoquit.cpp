// Ends a host run by itself: counts presented frames and presses the power button
// after the number ENGINE_POWER_AFTER_FRAMES names, as a player would.
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "sdk/hostcontrol_autoquit.h"
#include "sdk/hostcontrol_reset.h"

namespace {

u32 LimitFromEnvironment() {
    const char* text = getenv("ENGINE_POWER_AFTER_FRAMES");
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    unsigned long value = strtoul(text, &end, 10);
    // A setting that is not a plain count is ignored rather than guessed at.
    if (*end != 0 || errno != 0 || text[0] == '-' || value > 0xFFFFFFFFul) return 0;
    return static_cast<u32>(value);
}

struct AutoQuit {
    std::atomic<u32> limit{LimitFromEnvironment()};
    std::atomic<u32> presented{0};
};

AutoQuit& A() {
    static AutoQuit s;
    return s;
}

}  // namespace

namespace host {

void OnFramePresented() {
    AutoQuit& a = A();
    const u32 count = a.presented.fetch_add(1) + 1;
    const u32 limit = a.limit.load();
    if (limit != 0 && count == limit) PressPowerButton();
}

void SetPowerAfterFrames(u32 frames) {
    A().limit = frames;
    A().presented = 0;
}

u32 GetPowerAfterFrames() { return A().limit.load(); }

u32 FramesPresented() { return A().presented.load(); }

void ResetAutoQuit() { SetPowerAfterFrames(LimitFromEnvironment()); }

}  // namespace host
