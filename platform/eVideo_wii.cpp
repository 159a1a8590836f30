// The video front end's console half: the flip, presenting and pacing through the
// video interface, the display's size and shape, and the hook-up to the graphics
// layer's start-up.
#include "platform/eVideo.h"

#include "core/cThread.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/os.h"
#include "sdk/vi.h"

namespace {

// Stored for the split-screen set-up; nothing on this platform reads it.
bool s_bSplitScreen = false;

// The graphics layer's start-up runs the front end through these.
const bool s_frontEndInstalled = [] {
    eVideoPlatform::s_frontEnd.initialize = &eVideo::Initialize;
    eVideoPlatform::s_frontEnd.uninitialize = &eVideo::Uninitialize;
    eVideoPlatform::s_frontEnd.flush = &eVideo::Flush;
    return true;
}();

// Shows the frame buffer the graphics processor has just finished and makes the
// other one the target of the next display copy.
void HandOverFrameBuffer() {
    VISetNextFrameBuffer(eVideoPlatform::s_pBuffer[eVideoPlatform::s_nCurBuffer ^ 1]);
    eVideoPlatform::s_nCurBuffer ^= 1;
    VIFlush();
}

}  // namespace

int64_t eVideo::GetPlatformTime() { return OSGetTime(); }

void eVideo::Flip() {
    eVideoPlatform::WaitForGPU();
    Present();
    eVideoPlatform::NextFIFO();
    FlipCommon(cTimeValue::FromSeconds(static_cast<float>(eConfigBase::s_fMaxFrameTime)));
    eVideoPlatform::s_bFrameDrawn = false;
}

void eVideo::Present() {
    OSTime now = OSGetTime();
    if (!s_bPresentTimeSet) {
        s_nPrevPresentTime = now;
        s_bPresentTimeSet = true;
    }
    if (s_videoMode == kVideoModePAL) {
        // 50 Hz: retraces do not divide the frame time, so wait by the clock.
        const int64_t period = cSecondsToTicks(eConfigBase::s_fMaxFrameTime);
        HandOverFrameBuffer();
        while (now - s_nPrevPresentTime <= period) {
            cThread::Yield();
            now = OSGetTime();
        }
        s_nPrevPresentTime = now;
        return;
    }
    static const int64_t field = cSecondsToTicks(1.0 / 59.94);
    const int waits = GetPacingRetraces(now - s_nPrevPresentTime, field);
    HandOverFrameBuffer();
    for (int i = 0; i < waits; ++i) VIWaitForRetrace();
    s_nPrevPresentTime = OSGetTime();
}

void eVideo::GetBufferWidthHeight(int* width, int* height) {
    if (width) *width = eVideoPlatform::s_nFBWidth;
    if (height) *height = eVideoPlatform::s_nFBHeight;
}

bool eVideo::IsWidescreen() { return eVideoPlatform::s_bWidescreen; }

void eVideo::EnableSplitScreen(bool split) { s_bSplitScreen = split; }

bool eVideo::IsSplitScreen() { return s_bSplitScreen; }

void eVideo::InvalidateTextureCache() { GXInvalidateTexAll(); }
