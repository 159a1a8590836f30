// Reset and power stand-in: the buttons are pressed through host controls, and
// each way out ends the host process with its own exit code.
#include "sdk/os_reset.h"

#include <signal.h>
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

// Ctrl-C on the host is the power button, and so are the host's requests to stop
// (SIGTERM from kill or a service manager, SIGHUP when the terminal goes): the game
// leaves its own way, with its report and its output complete. A second signal of
// the same kind (or one with no callback) ends the process at once.
void OnStopSignal(int sig) {
    if (OSPowerCallback callback = g_powerCallback.load()) {
        callback();
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallInterruptHandler() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A run started under nohup keeps ignoring the terminal's hang-up.
        struct sigaction before = {};
        if (sig == SIGHUP && sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback) { return g_resetCallback.exchange(callback); }

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
    if (callback) InstallInterruptHandler();
    return g_powerCallback.exchange(callback);
}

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
