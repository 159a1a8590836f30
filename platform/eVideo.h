// The video front end the engine sees: presenting and pacing frames, the engine
// clock and frame counter, the display questions, the rendering thread and, in the
// development build, the frame-rate overlay. All static.
#pragma once
#include <cstdint>

#include "core/cGUID.h"
#include "core/cThread.h"
#include "core/cTimeValue.h"

class cStr;
class eDrawContext;
struct eRenderTarget;
struct eViewport;

class eVideo {
public:
    // The display mode chosen at start-up.
    enum eVideoMode : int {
        kVideoModeNTSC = 0,     // 60 Hz, interlaced or progressive
        kVideoModePAL = 1,      // 50 Hz
        kVideoModeEURGB60 = 3,  // 60 Hz on a PAL console, interlaced or progressive
    };

    // Statistics are kept for at most this many renderers.
    static constexpr int kMaxRenderers = 32;
    // The engine clock restarts after an hour on this platform.
    static constexpr int kEngineTimeWrap = 2160000;

    // Marks drawing as meant for the external screen while it lives.
    class eSetExternalScreen {
    public:
        explicit eSetExternalScreen(bool external) : m_bPrevious(s_bExternalScreen) { s_bExternalScreen = external; }
        ~eSetExternalScreen() { s_bExternalScreen = m_bPrevious; }
        eSetExternalScreen(const eSetExternalScreen&) = delete;
        eSetExternalScreen& operator=(const eSetExternalScreen&) = delete;

    private:
        bool m_bPrevious;
    };

    // --- Frames ---
    // Presents the frame just drawn: waits for the graphics processor, hands the
    // frame buffer to the display and paces, swaps the command FIFOs, then FlipCommon
    // with the configured frame time.
    static void Flip();
    // The platform-independent end of a flip: module flips, statistics, times, clock
    // and frame counter.
    static void FlipCommon(cTimeValue dt);
    // Presents an empty frame.
    static void FlipCommandBuffers();
    // Two empty frames, so that everything issued has run and been shown.
    static void WaitForFinish();
    // Two black frames (and the same for an external screen).
    static void Flush();
    // The per-frame overlay hook of the map's draw.
    static void Draw(eDrawContext& dc);

    // --- Life ---
    static bool Initialize();
    static void Uninitialize();

    // --- Threads ---
    static unsigned int GetRenderThreadId() { return s_nRenderThreadId; }
    static void SetRenderThreadId(unsigned int id) { s_nRenderThreadId = id; }
    // Marks the calling thread as the one that draws (or clears its mark); nothing
    // else changes on this console.
    static void SetAsRenderThread(bool render) {
        const unsigned int id = cThread::GetCurrentThreadId();
        if (render)
            s_nMarkedRenderThread = id;
        else if (s_nMarkedRenderThread == id)
            s_nMarkedRenderThread = 0;
    }
    static bool IsMarkedRenderThread() { return s_nMarkedRenderThread == cThread::GetCurrentThreadId(); }

    // --- Display ---
    static void GetBufferWidthHeight(int* width, int* height);
    static bool IsStandardDefinition() { return true; }
    static bool HasExternalScreen() { return false; }
    static bool CanDisplayVideoMode(eVideoMode) { return true; }
    static void SetDefaultVideoMode() {}
    static void SetVideoMode(eVideoMode mode) { s_videoMode = mode; }
    static bool IsWidescreen();
    // Width over height of one pixel as the television shows it.
    static float GetPixelAspect();
    static float GetCenterTexelOffset() { return 0.0f; }
    // The rectangle of the given aspect fitted inside width x height, or, with
    // cover, enclosing it.
    static void GetAspectWidthHeight(float width, float height, float aspect, float* outWidth, float* outHeight,
                                     bool cover);
    // The size 2-D layout works in for the viewport (null: the whole buffer), from
    // the configuration's virtual resolution for the current display.
    static void GetVirtualWidthHeight(float* width, float* height, const eViewport* viewport, bool clamp);
    static void EnableSplitScreen(bool split);
    static bool IsSplitScreen();

    // --- Gamma, targets, texture cache ---
    static bool CanSetGamma() { return false; }
    static void SetGamma(float) {}
    static float GetGamma() { return 1.0f; }
    // The video layer keeps no render targets of its own buffers here.
    static eRenderTarget* GetBackBufferTarget() { return nullptr; }
    static eRenderTarget* GetDepthBufferTarget() { return nullptr; }
    static void InvalidateTextureCache();

    // Keys of a pool's value slots naming its video and platform companion pools.
    static cGUID GetVideoPoolId();
    static cGUID GetPlatformPoolId();

    // Development builds only: the frame-rate text over the safe frame, when
    // switched on and the renderer configuration has a debug font.
    static void DrawFPS(eDrawContext& dc);
    // Platform text after the rate (none here).
    static void GetPlatformText(cStr* text);

    static eVideoMode s_videoMode;
    static unsigned int s_nRenderThreadId;
    static unsigned int s_nMarkedRenderThread;
    static unsigned int s_nUpdateThreadId;
    static bool s_bRenderThreadRunning;
    static cTimeValue s_engineTime;
    static cTimeValue s_gameTime;
    static int s_nCurFrame;
    static int64_t s_nCurTime;
    static int64_t s_nPrevTime;
    static float s_fGamma;
    static bool s_bDrawFPS;
    static bool s_bExternalScreen;
    static bool s_bIsExternalSwapped;
    static int s_nDrawCalls;
    static int s_nDrawInfos;
    static int s_nDynamicModels;
    static int s_nStaticModels;
    static int s_nDrawnLights[3];
    static int s_nRenderedStaticTris[kMaxRenderers];
    static int s_nRenderedDynamicTris[kMaxRenderers];
    static int s_nRenderedRuntimeTris[kMaxRenderers];

    // --- Presenting (the console's half) ---
    // Hands the finished frame buffer to the display and paces the frame: PAL waits
    // by clock until more than the frame time has passed since the previous present;
    // 60 Hz displays wait retraces by the update rate.
    static void Present();
    // The retraces a 60 Hz display waits after a frame that took `elapsed` OS ticks,
    // with fields of `field` ticks: at 20 Hz (or before there is a configuration)
    // up to three, at 30 Hz up to two, at 60 Hz none.
    static int GetPacingRetraces(int64_t elapsed, int64_t field);
    // OS time of the previous present; taken afresh at the next present when the
    // flag is clear.
    static int64_t s_nPrevPresentTime;
    static bool s_bPresentTimeSet;

private:
    // The OS clock, read where the platform is.
    static int64_t GetPlatformTime();
    // The clock value after which the engine clock restarts at 0 (0 for an unknown platform).
    static int GetEngineTimeWrap(unsigned int platform);
};
