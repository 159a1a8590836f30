// Platform half of the application services: the button callbacks, the ways out
// of the program and the once-a-frame platform service.
#include "core/cApp.h"

#include "core/cSaveRegion.h"
#include "sdk/os.h"
#include "sdk/os_reset.h"

void cSetResetPowerCallbacks() {
    OSSetResetCallback(cResetCallback);
    OSSetPowerCallback(cPowerCallback);
}

void cHandleReset() {
    // The 128 bytes survive the restart only once declared to the platform.
    cSaveRegion::HandleSaveSaveRegion();
    OSRestart(1);
}

void cHandleShutdown() { OSShutdownSystem(); }

void cHandleSysMenu() { OSReturnToMenu(); }

void cHandleDataMenu() { OSReturnToDataManager(); }

bool cUpdateOS() {
    OSCheckActiveThreads();
    if (cFileStatusCheckFunc check = cGetFileStatusCheck()) check();
    cCheckResetState();
    return !cIsAppQuitting() && !cIsAppRestarting();
}
