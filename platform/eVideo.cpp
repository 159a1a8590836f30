// The video front end's platform-independent half: the end of every flip (module
// flips, statistics, clocks), empty and black frames, start-up and shut-down, the
// display questions and the development build's frame-rate overlay.
#include "platform/eVideo.h"

#include <cmath>

#include "core/cCommandLine.h"
#include "core/cFile.h"
#include "core/cStr.h"
#include "core/cThread.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "platform/eVideoHooks.h"
#include "platform/eViewport.h"

// Drives the frame cycle from renderer hooks to Flip: a hook begins and ends a frame, Flip
// presents it, and FlipCommon then resets the per-frame counters and moves the clocks on. The
// statics below are the state shared by these steps; DrawFPS, for one, derives its rate from the
// two times FlipCommon stored last. Initialize has to run before frames are drawn, and
// Uninitialize undoes it in reverse order. The display functions keep no state of their own and
// work from the video mode, the buffer size and the configuration.
eVideo::eVideoMode eVideo::s_videoMode = eVideo::kVideoModeNTSC;
unsigned int eVideo::s_nRenderThreadId = 0;
unsigned int eVideo::s_nMarkedRenderThread = 0;
unsigned int eVideo::s_nUpdateThreadId = 0;
bool eVideo::s_bRenderThreadRunning = false;
cTimeValue eVideo::s_engineTime = cTimeValue(0);
cTimeValue eVideo::s_gameTime = cTimeValue(0);
int eVideo::s_nCurFrame = 1;
int64_t eVideo::s_nCurTime = 0;
int64_t eVideo::s_nPrevTime = 0;
float eVideo::s_fGamma = 0.4f;
bool eVideo::s_bDrawFPS = true;
bool eVideo::s_bExternalScreen = false;
bool eVideo::s_bIsExternalSwapped = false;
int eVideo::s_nDrawCalls = 0;
int eVideo::s_nDrawInfos = 0;
int eVideo::s_nDynamicModels = 0;
int eVideo::s_nStaticModels = 0;
int eVideo::s_nDrawnLights[3] = {};
int eVideo::s_nRenderedStaticTris[kMaxRenderers] = {};
int eVideo::s_nRenderedDynamicTris[kMaxRenderers] = {};
int eVideo::s_nRenderedRuntimeTris[kMaxRenderers] = {};
int64_t eVideo::s_nPrevPresentTime = 0;
bool eVideo::s_bPresentTimeSet = false;

// --- Frames --------------------------------------------------------------------------------

int eVideo::GetEngineTimeWrap(unsigned int platform) {
    // Tested first because 7 would also pass the range test below. 72000 for two minutes means 600
    // units a second, so kEngineTimeWrap is 3600 seconds.
    if (platform == 7) return 72000;  // two minutes
    if (platform <= 9) return kEngineTimeWrap;
    return 0;
}

void eVideo::FlipCommon(cTimeValue dt) {
    // Runs before the counters are cleared, so the modules can still read the finished frame's
    // statistics.
    eEngine::Flip();

    // One entry per renderer of the configuration; the count is data, the arrays
    // hold kMaxRenderers.
    int renderers = eVideoHooks::s_numRenderers ? eVideoHooks::s_numRenderers() : 0;
    // Keeps the loop inside the arrays; a count of 40 clears 32 entries.
    if (renderers > kMaxRenderers) renderers = kMaxRenderers;
    for (int i = 0; i < renderers; ++i) {
        s_nRenderedStaticTris[i] = 0;
        s_nRenderedDynamicTris[i] = 0;
        s_nRenderedRuntimeTris[i] = 0;
    }
    for (int& lights : s_nDrawnLights) lights = 0;
    s_nDrawCalls = 0;
    s_nDrawInfos = 0;
    s_nDynamicModels = 0;
    s_nStaticModels = 0;

    // The old time must be saved before the clock is read, as the difference of the two is the
    // frame's length.
    s_nPrevTime = s_nCurTime;
    s_nCurTime = GetPlatformTime();

    s_engineTime += dt;
    // The overshoot is dropped, not carried: a clock reaching 2160010 restarts at 0, not at 10. A
    // clock exactly at the limit runs on for one more flip. With a limit of 0, any positive time
    // goes straight back to 0.
    if (static_cast<int>(s_engineTime) > GetEngineTimeWrap(cGetCurrentPlatform())) s_engineTime = cTimeValue(0);

    // Counted in unsigned arithmetic; the counter is never 0 or negative.
    const int next = static_cast<int>(static_cast<unsigned int>(s_nCurFrame) + 1u);
    // After 2147483647 the unsigned sum no longer fits an int and turns negative, so the count
    // resumes at 1.
    s_nCurFrame = next > 0 ? next : 1;
}

// Each comparison that holds adds one retrace. At 20 Hz a frame that took 1.5 fields is under
// three and two fields but not under one, so it waits 2; one that took exactly 2 fields waits 1.
int eVideo::GetPacingRetraces(int64_t elapsed, int64_t field) {
    // All waits are decided from the time measured before them, so a late frame
    // simply waits fewer retraces.
    if (!eConfigBase::s_pInstance || eConfigBase::s_currentUpdateRate == eConfigBase::kUpdateRate20Hz)
        return (elapsed < 3 * field) + (elapsed < 2 * field) + (elapsed < field);
    if (eConfigBase::Is30Hz()) return (elapsed < 2 * field) + (elapsed < field);
    return 0;
}

void eVideo::FlipCommandBuffers() {
    // Without the renderer no frame ends, and a flip would wait for one.
    if (!eVideoHooks::s_emptyFrame) return;
    eVideoHooks::s_emptyFrame();
    Flip();
}

void eVideo::WaitForFinish() {
    // Two flips are needed because a flip waits for the frame before it: the second waits for the
    // first empty frame, and so for everything issued earlier. Without the empty-frame hook both
    // calls return at once and nothing is waited for.
    FlipCommandBuffers();
    FlipCommandBuffers();
}

namespace {

void FlushFrames(eDrawContext& dc) {
    for (int i = 0; i < 2; ++i) {
        // End and flip run only when a frame really began, so begin and end stay paired.
        if (eVideoHooks::s_beginClearedFrame(dc)) {
#if ENGINE_DEV
            eVideo::DrawFPS(dc);
#endif
            eVideoHooks::s_endFrame(dc);
            eVideo::Flip();
        }
        if (eVideo::HasExternalScreen()) {
            // Lives to the end of this block, so the flip still sees the external flag and the
            // next pass finds the previous value again.
            eVideo::eSetExternalScreen external(true);
            if (eVideoHooks::s_beginClearedFrame(dc)) {
                eVideoHooks::s_endFrame(dc);
                eVideo::Flip();
            }
        }
    }
}

}  // namespace

void eVideo::Flush() {
    // All three hooks are checked here because FlushFrames calls begin and end unchecked. Both
    // passes share the one context.
    if (eVideoHooks::s_withDrawContext && eVideoHooks::s_beginClearedFrame && eVideoHooks::s_endFrame)
        eVideoHooks::s_withDrawContext(&FlushFrames);
}

void eVideo::Draw([[maybe_unused]] eDrawContext& dc) {
#if ENGINE_DEV
    DrawFPS(dc);
#endif
}

// --- Life ----------------------------------------------------------------------------------

bool eVideo::Initialize() {
    // Both ids start as the primary thread and are set before the renderer's start-up hook, which
    // may therefore read them.
    s_nRenderThreadId = cThread::s_nPrimaryThreadId;
    s_nUpdateThreadId = cThread::s_nPrimaryThreadId;
    // A hook that is not installed counts as success; only one that returns false stops the
    // start-up, before the engine is touched.
    if (eVideoHooks::s_initialize && !eVideoHooks::s_initialize()) return false;
    if (!eEngine::Initialize()) return false;
    SetGamma(s_fGamma);
    if (cGetCommandLineValue("nofps", nullptr)) s_bDrawFPS = false;
    return true;
}

void eVideo::Uninitialize() {
    // The engine goes first, while the renderer it was started on top of is still up.
    eEngine::Uninitialize();
    if (eVideoHooks::s_uninitialize) eVideoHooks::s_uninitialize();
}

// --- Display -------------------------------------------------------------------------------

float eVideo::GetPixelAspect() {
    switch (s_videoMode) {
        case kVideoModeNTSC:
        case kVideoModeEURGB60:
            return IsWidescreen() ? 1.3f : 0.95f;
        case kVideoModePAL:
            return IsWidescreen() ? 1.53f : 1.2f;
        default:
            return 1.0f;
    }
}

void eVideo::GetAspectWidthHeight(float width, float height, float aspect, float* outWidth, float* outHeight,
                                  bool cover) {
    float w = width, h = height;
    // A degenerate rectangle or aspect has no shape to fit; it stays as given.
    if (height > 0.0f && aspect > 0.0f) {
        const float ratio = width / height;
        // For 640 x 480 and aspect 1, the ratio 1.33 is the wider one: cover keeps the width and
        // gives 640 x 640, fitting keeps the height and gives 480 x 480.
        const bool keepWidth = cover ? ratio > aspect : ratio <= aspect;
        if (keepWidth)
            h = width / aspect;
        else
            w = height * aspect;
    }
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
}

void eVideo::GetVirtualWidthHeight(float* width, float* height, const eViewport* viewport, bool clamp) {
    int bw = 0, bh = 0;
    GetBufferWidthHeight(&bw, &bh);
    // These pixel sizes are also the answer when no virtual resolution applies.
    const float W = static_cast<float>(viewport ? viewport->width : bw);
    const float H = static_cast<float>(viewport ? viewport->height : bh);
    float w = W, h = H;

    const eConfigBase* config = eConfigBase::s_pInstance;
    const eConfigBase::eVirtualResolution* vr = nullptr;
    if (config) vr = IsWidescreen() ? &config->virtualResolutionWide : &config->virtualResolution;
    // Without a buffer or an area there is nothing to scale by.
    if (vr && vr->enabled && bw > 0 && bh > 0 && H > 0.0f) {
        // The viewport gets its share of the virtual size: 320 of 640 buffer pixels with a virtual
        // width of 800 gives 400.
        const float vw = (W / static_cast<float>(bw)) * static_cast<float>(vr->width);
        const float vh = (H / static_cast<float>(bh)) * static_cast<float>(vr->height);
        // The target aspect is the area's shape as displayed, pixel aspect included. A 640 x 480
        // area at 0.95 has aspect 1.267, so a virtual 640 x 480 grows to about 640 x 505.
        if (vr->keepAspect)
            GetAspectWidthHeight(vw, vh, (W * GetPixelAspect()) / H, &w, &h, true);
        else {
            w = vw;
            h = vh;
        }
        // Needs both the caller's and the configuration's consent. Covering enlarges one side at
        // most, so clamping cuts the 505 above back to 480.
        if (clamp && vr->clampToBuffer) {
            if (w > vw) w = vw;
            if (h > vh) h = vh;
        }
    }
    if (width) *width = w;
    if (height) *height = h;
}

cGUID eVideo::GetVideoPoolId() { return cGUID(0x812D2B72u, 0xB1E8A1F9u); }

cGUID eVideo::GetPlatformPoolId() { return cGUID(0x9F1A8E1Bu, 0x27B2D218u); }

// --- Frame-rate overlay --------------------------------------------------------------------

#if ENGINE_DEV
void eVideo::GetPlatformText(cStr* text) {
    if (text) text->Set("%s", "");
}

void eVideo::DrawFPS(eDrawContext& dc) {
    if (!s_bDrawFPS || !eVideoHooks::s_drawFrameRate) return;
    // Measures the interval between the last two flips, so the text shows the rate of a completed
    // frame, not of the one being drawn.
    const double seconds = static_cast<double>(s_nCurTime - s_nPrevTime) * s_fSecondsPerTick;
    // Two flips within the same clock tick would divide by zero; they show as 0.
    const float fps = seconds != 0.0 ? static_cast<float>(1.0 / seconds) : 0.0f;
    cStr platform;
    GetPlatformText(&platform);
    const cStr text("FPS: %5.2f %s", fps, platform.Get());
    wchar_t wide[cStr::kSize];
    int n = 0;
    // The cast keeps bytes above 127 from widening to negative values where char is signed. The
    // bound leaves room for the terminator.
    for (const char* p = text.Get(); *p && n < cStr::kSize - 1; ++p) wide[n++] = static_cast<unsigned char>(*p);
    wide[n] = 0;
    // A slow frame gets the overlay material behind its text.
    eVideoHooks::s_drawFrameRate(dc, wide, fps < static_cast<float>(1.0 / eConfigBase::s_fMaxFrameTime) - 1.0f);
}
#endif
