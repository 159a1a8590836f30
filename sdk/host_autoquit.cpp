// Ends a host run by itself: counts presented frames and presses the power button
// after the number ENGINE_POWER_AFTER_FRAMES names, as a player would.
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_autoquit.h"
#include "sdk/hostcontrol_reset.h"

namespace {

// No limit unless the setting is a plain count.
u32 LimitFromEnvironment() {
    long value = 0;
    return host::SettingNumber("ENGINE_POWER_AFTER_FRAMES", &value) ? static_cast<u32>(value) : 0;
}

struct AutoQuit {
    std::atomic<u32> limit{LimitFromEnvironment()};
    std::atomic<u32> presented{0};
};

AutoQuit& Quit() {
    static AutoQuit s;
    return s;
}

}  // namespace

namespace host {

void OnFramePresented() {
    AutoQuit& a = Quit();
    const u32 count = a.presented.fetch_add(1) + 1;
    const u32 limit = a.limit.load();
    if (limit != 0 && count == limit) PressPowerButton();
}

void SetPowerAfterFrames(u32 frames) {
    Quit().limit = frames;
    Quit().presented = 0;
}

u32 GetPowerAfterFrames() { return Quit().limit.load(); }

u32 FramesPresented() { return Quit().presented.load(); }

void ResetAutoQuit() { SetPowerAfterFrames(LimitFromEnvironment()); }

}  // namespace host
