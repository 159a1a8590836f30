// The start-up seed: a test's, else the environment's, else the calendar clock's.
#include "sdk/host_seed.h"

#include <atomic>
#include <ctime>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_seed.h"

namespace {

std::atomic<bool> s_seedFixed{false};
std::atomic<u32> s_fixedSeed{0};

}  // namespace

u32 HostStartupSeed() {
    if (s_seedFixed.load()) return s_fixedSeed.load();
    long value = 0;
    if (host::SettingNumber("ENGINE_RANDOM_SEED", &value)) return static_cast<u32>(value);
    return static_cast<u32>(time(nullptr));
}

namespace host {

void FixStartupSeed(u32 seed) {
    s_fixedSeed.store(seed);
    s_seedFixed.store(true);
}

void ReleaseStartupSeed() { s_seedFixed.store(false); }

}  // namespace host
