// The shell's console half: the controller library's memory and start, the
// development report of the start-up steps and of how the sound output kept up,
// and the reset notification that blacks the screen before the console acts.
#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cBuild.h"
#include "core/cDevReport.h"
#include "core/cMem.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/shell/gcGameCore.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "sdk/host_sound.h"
#include "sdk/kpad.h"
#include "sdk/os.h"
#include "sdk/vi.h"
#include "sdk/wpad.h"

namespace {

void* ControllerAlloc(u32 size) { return gcGameCore::WPADAlloc(size); }
s32 ControllerFree(void* block) { return gcGameCore::WPADFree(block); }

}  // namespace

void* gcGameCore::WPADAlloc(unsigned int size) { return cPlatformMalloc(size, 32, false, "WPAD"); }

int gcGameCore::WPADFree(void* block) {
    cPlatformFree(block, false, "WPAD");
    return 1;
}

void gcGameCoreSteps::StartControllerLibrary() {
    WPADRegisterAllocator(&ControllerAlloc, &ControllerFree);
    KPADInit();
}

void gcGameCoreSteps::ReportStep(const char* name) {
    if (kDevBuild) OSReport("Start-up [%s]\n", name);
}

void gcGameCoreSteps::ReportStep(const gcStartStep& step, bool ok) {
    if (!kDevBuild) return;
    if (step.frames) OSReport("Start-up [%s] %s after [%i] frames\n", step.name, ok ? "ok" : "failed", step.frames());
    else OSReport("Start-up [%s] %s\n", step.name, ok ? "ok" : "failed");
}

void gcGameCoreSteps::ReportPlatformExit() {
    cDevReport("Exit report: sound output underruns [%u], late frames dropped [%llu]\n", HostSoundUnderruns(),
               static_cast<unsigned long long>(HostSoundFramesDropped()));
}

void gcGameCore::ResetNotify(int kind) {
    // The program ends below: a network session ends first, so its peers hear of it.
    gcNetGame::EndSessionNow();
    eAudio::StopAllSounds(false);
    if (eInputJoystickPlatform::s_bInitialized) eInputJoystick::StopRumble(-1);

    WPADShutdown();
    VISetBlack(TRUE);
    VIFlush();
    // Two retraces, so the black screen is on the display before the console acts.
    VIWaitForRetrace();
    VIWaitForRetrace();

    // Each of these ends the program here and now.
    if (kind >= kResetCodeRestart && kind <= kResetCodeDataMenu) gcGameCoreSteps::ReportExit();
    switch (kind) {
        case kResetCodeRestart: cHandleReset();
        case kResetCodeShutdown: cHandleShutdown();
        case kResetCodeSysMenu: cHandleSysMenu();
        case kResetCodeDataMenu: cHandleDataMenu();
        default: break;
    }
}
