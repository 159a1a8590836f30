// Application services: quit and restart requests, the console's reset and power
// buttons and menu exits turned into one reset notification, and cUpdateOS.
#pragma once
#include "core/cBuild.h"

// --- Application flags ----------------------------------------------------------------
void cQuitApp();
bool cIsAppQuitting();
void cRestartApp(bool restart);
bool cIsAppRestarting();
// Whether the current game run follows a soft restart.
void cRestartedApp(bool restarted);
bool cIsAppRestarted();
void cSetAppQuickStarted(bool quickStarted);
bool cIsAppQuickStarted();

// --- Reset and power ------------------------------------------------------------------
// Codes passed to the reset notification.
enum cResetCode {
    kResetCodeRestart = 0,    // reset button
    kResetCodeShutdown = 1,   // power button
    kResetCodeSysMenu = 2,    // return to the system menu
    kResetCodeDataMenu = 3,   // go to the data-management menu
};

typedef void (*cResetNotifyFunc)(int code);

// Installs cResetCallback and cPowerCallback as the platform's button callbacks.
void cSetResetPowerCallbacks();
// The button callbacks (interrupt context): they only record the press.
void cResetCallback();
void cPowerCallback();

// Installs the notification function; answers the one it replaces.
cResetNotifyFunc cSetResetNotify(cResetNotifyFunc notify);

// Whether a reset, power or menu request is pending (false once reset is disabled).
// When one is and a notification is installed, calls it once with the code of the
// first request in code order. Requests are never cleared: the notification ends
// the run.
bool cCheckResetState();
bool cCheckPowerButton();

void cForceRestart();
void cForceShutdown();
void cForceSysMenu();
void cForceDataMenu();

// Switches reset handling off for the rest of the run.
void cDisableReset();

// Holds the notification back while at least one instance lives; a request made
// meanwhile is delivered by the first check after the last one ends.
class cResetDisabler {
public:
    cResetDisabler();
    ~cResetDisabler();
    cResetDisabler(const cResetDisabler&) = delete;
    cResetDisabler& operator=(const cResetDisabler&) = delete;

    static int s_nRefCount;
    static cResetNotifyFunc s_storedResetNotify;
};

// The platform's ways out; none comes back.
[[noreturn]] void cHandleReset();     // keeps the save region, then restarts
[[noreturn]] void cHandleShutdown();
[[noreturn]] void cHandleSysMenu();
[[noreturn]] void cHandleDataMenu();

// --- Frame service -------------------------------------------------------------------
// The disc-status poll cUpdateOS runs each frame. The file system installs its
// CheckFileStatus when it initialises; until then there is no disc to poll.
typedef void (*cFileStatusCheckFunc)();
cFileStatusCheckFunc cSetFileStatusCheck(cFileStatusCheckFunc check);
cFileStatusCheckFunc cGetFileStatusCheck();

// Once a frame in every frame loop: services the platform, polls the disc and the
// reset state; false once a quit or a soft restart has been requested.
bool cUpdateOS();

// Tests only (development builds): clears the application flags, every reset
// request, the disabled state, the notification and the disabler count, as at
// program start.
void cAppResetStateForTest();
