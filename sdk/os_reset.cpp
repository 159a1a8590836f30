// Reset and power stand-in: the buttons are pressed through host controls, and
// each way out ends the host process with its own exit code.
#include "sdk/os_reset.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "sdk/hostcontrol_reset.h"
#include "sdk/os.h"

namespace {

// Pressed from a test thread or a signal handler as well as installed from the
// main thread, hence atomic.
std::atomic<OSResetCallback> g_resetCallback{nullptr};
std::atomic<OSPowerCallback> g_powerCallback{nullptr};

// Like the console, leave at once: no static destructors while other threads may
// still run, but what was written so far reaches its stream.
[[noreturn]] void Leave(int code, const char* what) {
    void* start = nullptr;
    void* end = nullptr;
    OSGetSaveRegion(&start, &end);
    fflush(stdout);
    long kept = start && end ? static_cast<char*>(end) - static_cast<char*>(start) : 0;
    fprintf(stderr, "%s: leaving with exit code %d, save region %ld bytes\n", what, code, kept);
    fflush(stderr);
    _exit(code);
}

}  // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback) { return g_resetCallback.exchange(callback); }

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) { return g_powerCallback.exchange(callback); }

void OSRestart(u32 resetCode) {
    char what[32];
    snprintf(what, sizeof what, "OSRestart(%u)", static_cast<unsigned>(resetCode));
    Leave(host::kExitRestart, what);
}

void OSShutdownSystem() { Leave(host::kExitShutdown, "OSShutdownSystem"); }

void OSReturnToMenu() { Leave(host::kExitReturnToMenu, "OSReturnToMenu"); }

void OSReturnToDataManager() { Leave(host::kExitReturnToDataManager, "OSReturnToDataManager"); }

namespace host {

void PressResetButton() {
    if (OSResetCallback callback = g_resetCallback.load()) callback();
}

void PressPowerButton() {
    if (OSPowerCallback callback = g_powerCallback.load()) callback();
}

}  // namespace host
