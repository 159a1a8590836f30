// Application flags and the reset state: requests are recorded as flags and
// turned into one notification by cCheckResetState.
#include "core/cApp.h"

#include <atomic>

namespace {

// Set and read on the main thread only.
bool s_bQuit = false;
// Asks for a restart and makes cUpdateOS answer false; the next flag instead records that this run
// came from one.
bool s_bAppRestart = false;
bool s_bAppRestarted = false;
bool s_bAppQuickStarted = false;

// The button callbacks run in interrupt context (on the host: whichever thread or
// signal handler presses the button), so these are atomic.
std::atomic<bool> s_bResetPressed{false};
std::atomic<bool> s_bPowerPressed{false};
std::atomic<bool> s_bSysMenu{false};
std::atomic<bool> s_bDataMenu{false};
std::atomic<bool> s_bResetDisabled{false};

cResetNotifyFunc s_resetNotify = nullptr;
cFileStatusCheckFunc s_fileStatusCheck = nullptr;

}  // namespace

int cResetDisabler::s_nRefCount = 0;
cResetNotifyFunc cResetDisabler::s_storedResetNotify = nullptr;

void cQuitApp() { s_bQuit = true; }
bool cIsAppQuitting() { return s_bQuit; }
void cRestartApp(bool restart) { s_bAppRestart = restart; }
bool cIsAppRestarting() { return s_bAppRestart; }
void cRestartedApp(bool restarted) { s_bAppRestarted = restarted; }
bool cIsAppRestarted() { return s_bAppRestarted; }
void cSetAppQuickStarted(bool quickStarted) { s_bAppQuickStarted = quickStarted; }
bool cIsAppQuickStarted() { return s_bAppQuickStarted; }

// Does nothing but store to an atomic, as it may interrupt any code; the notification waits for
// cCheckResetState.
void cResetCallback() { s_bResetPressed = true; }
void cPowerCallback() { s_bPowerPressed = true; }

// Handing back the previous function lets a caller put it back later, as cResetDisabler does.
cResetNotifyFunc cSetResetNotify(cResetNotifyFunc notify) {
    cResetNotifyFunc previous = s_resetNotify;
    s_resetNotify = notify;
    return previous;
}

bool cCheckResetState() {
    // Requests are still recorded while reset is disabled, but none is reported or delivered.
    if (s_bResetDisabled) return false;

    // Below zero stands for no request, since 0 is the restart code.
    int code = -1;
    // The first match wins: with power and the system menu both pending, the code is 1.
    if (s_bResetPressed) code = kResetCodeRestart;
    else if (s_bPowerPressed) code = kResetCodeShutdown;
    else if (s_bSysMenu) code = kResetCodeSysMenu;
    else if (s_bDataMenu) code = kResetCodeDataMenu;
    if (code < 0) return false;

    // A pending request answers true even with no notification installed, and it is notified again
    // at each later check.
    if (s_resetNotify) s_resetNotify(code);
    return true;
}

// Reads the press itself, so it answers true even after cDisableReset.
bool cCheckPowerButton() { return s_bPowerPressed; }

void cForceRestart() { s_bResetPressed = true; }
void cForceShutdown() { s_bPowerPressed = true; }
void cForceSysMenu() { s_bSysMenu = true; }
void cForceDataMenu() { s_bDataMenu = true; }

void cDisableReset() { s_bResetDisabled = true; }

cResetDisabler::cResetDisabler() {
    // Only the first instance stores the notification. A nested one would find null installed and
    // overwrite the stored function with it.
    if (s_nRefCount++ == 0) s_storedResetNotify = cSetResetNotify(nullptr);
}

cResetDisabler::~cResetDisabler() {
    // With two instances alive, the first to end takes the count from 2 to 1 and changes nothing;
    // the second reaches 0 and reinstalls the function. That replaces any notification set in the
    // meantime.
    if (--s_nRefCount == 0) {
        cSetResetNotify(s_storedResetNotify);
        s_storedResetNotify = nullptr;
    }
}

cFileStatusCheckFunc cSetFileStatusCheck(cFileStatusCheckFunc check) {
    cFileStatusCheckFunc previous = s_fileStatusCheck;
    s_fileStatusCheck = check;
    return previous;
}

cFileStatusCheckFunc cGetFileStatusCheck() { return s_fileStatusCheck; }

#if ENGINE_DEV
// The file status check is left installed.
void cAppResetStateForTest() {
    s_bQuit = s_bAppRestart = s_bAppRestarted = s_bAppQuickStarted = false;
    s_bResetPressed = s_bPowerPressed = s_bSysMenu = s_bDataMenu = false;
    s_bResetDisabled = false;
    s_resetNotify = nullptr;
    cResetDisabler::s_nRefCount = 0;
    cResetDisabler::s_storedResetNotify = nullptr;
}
#endif
