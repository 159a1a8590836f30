// Set-up the platform tests share: the video globals a test changes, put back after
// it; the graphics layer brought up without pacing; controller 0 connected and fed.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/cTimeValue.h"
#include "platform/eConfigWii.h"
#include "platform/eDisplayList.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"

namespace fixture {

// The video front end's globals as a test found them.
struct SavedVideo {
    eVideo::eVideoMode mode = eVideo::s_videoMode;
    cTimeValue engineTime = eVideo::s_engineTime;
    int frame = eVideo::s_nCurFrame;
    int64_t curTime = eVideo::s_nCurTime, prevTime = eVideo::s_nPrevTime;
    bool drawFPS = eVideo::s_bDrawFPS;
    int fbWidth = eVideoPlatform::s_nFBWidth, fbHeight = eVideoPlatform::s_nFBHeight;
    bool wide = eVideoPlatform::s_bWidescreen;
    eVideoPlatform::eFrontEnd frontEnd = eVideoPlatform::s_frontEnd;

    void Restore() const {
        eVideo::s_videoMode = mode;
        eVideo::s_engineTime = engineTime;
        eVideo::s_nCurFrame = frame;
        eVideo::s_nCurTime = curTime;
        eVideo::s_nPrevTime = prevTime;
        eVideo::s_bDrawFPS = drawFPS;
        eVideoPlatform::s_nFBWidth = fbWidth;
        eVideoPlatform::s_nFBHeight = fbHeight;
        eVideoPlatform::s_bWidescreen = wide;
        eVideoPlatform::s_frontEnd = frontEnd;
    }
};

// Fresh display and graphics stand-ins whose retrace waits do not wait for real time.
inline void ResetVideoHost() {
    host::ResetVI();
    host::ResetGX();
    host::SetRetraceClock(host::RetraceClock::kUnthrottled);
}

// The graphics layer up on the television the display stand-in has, without the
// black frames its front end would present. False when the bring-up failed.
inline bool BringUpVideo() {
    eVideoPlatform::s_frontEnd.flush = nullptr;
    return eVideoPlatform::Preinitialize();
}
inline bool BringUpVideo(u32 format) {
    host::SetTvFormat(format);
    return BringUpVideo();
}

// The graphics layer up for whole frames: fresh display, graphics and console-setting
// stand-ins, the frame buffers and the per-frame display lists (sized by the
// configuration that exists). StopFrames gives all of it back and puts the front
// end saved by StartFrames back.
inline bool StartFrames(eVideoPlatform::eFrontEnd* savedFrontEnd) {
    host::ResetSC();
    ResetVideoHost();
    *savedFrontEnd = eVideoPlatform::s_frontEnd;
    eVideoPlatform::s_nCurBuffer = 0;
    return BringUpVideo() && eDisplayList::Initialize();
}
inline void StopFrames(const eVideoPlatform::eFrontEnd& savedFrontEnd) {
    eDisplayList::Uninitialize();
    eVideoPlatform::FreeBuffers();
    eVideoPlatform::s_frontEnd = savedFrontEnd;
    eVideoPlatform::s_rstate = {};
    eVideoPlatform::s_prevState = {};
    eVideoPlatform::s_pFrameBuffer = eVideoPlatform::s_pStencilBuffer = nullptr;
    host::ResetGX();
    host::ResetVI();
    host::ResetSC();
}

// Blocks for the controller library from the host heap, aligned as it wants them.
inline void* WPADTestAlloc(u32 size) { return std::aligned_alloc(32, (size + 31u) & ~31u); }
inline s32 WPADTestFree(void* block) {
    std::free(block);
    return 1;
}

// The controller library started with its blocks from the host heap.
inline void StartControllerLibrary() {
    WPADRegisterAllocator(WPADTestAlloc, WPADTestFree);
    KPADInit();
}

// The controller library, a fresh configuration at the 30 Hz update rate and the
// controller layer from cleared controllers, with controller 0 connected and its
// connection heard. False when the layer would not start.
inline bool StartControllers(std::optional<eConfigWii>& config) {
    StartControllerLibrary();
    config.emplace(nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        eInputJoystickPlatform::s_controllers[i] = eInputJoystickPlatform::eController();
        eInputJoystick::s_state[i].Reset();
    }
    if (!eInputJoystick::Initialize()) return false;
    host::ConnectController(0);
    host::DeliverWPADCallbacks();
    return true;
}

// Queues controller 0's next report: at rest, holding `buttons`. False when the
// queue refused it.
inline bool PushHeld(u32 buttons) {
    KPADStatus r = host::RestingReport();
    r.hold = buttons;
    return host::PushReport(0, r);
}

}  // namespace fixture
