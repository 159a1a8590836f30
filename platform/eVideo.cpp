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
#include "platform/eVertChunk.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eFlatDraw.h"
#include "render/eFont.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eViewport.h"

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
    if (platform == 7) return 72000;  // two minutes
    if (platform <= 9) return kEngineTimeWrap;
    return 0;
}

void eVideo::FlipCommon(cTimeValue dt) {
    eEngine::Flip();

    // One entry per renderer of the configuration; the count is data, the arrays
    // hold kMaxRenderers.
    int renderers = eRendererConfig::s_pRendererConfig ? eRendererConfig::s_pRendererConfig->GetNumRenderers() : 0;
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

    s_nPrevTime = s_nCurTime;
    s_nCurTime = GetPlatformTime();

    s_engineTime += dt;
    if (static_cast<int>(s_engineTime) > GetEngineTimeWrap(cGetCurrentPlatform())) s_engineTime = cTimeValue(0);

    // Counted in unsigned arithmetic; the counter is never 0 or negative.
    const int next = static_cast<int>(static_cast<unsigned int>(s_nCurFrame) + 1u);
    s_nCurFrame = next > 0 ? next : 1;
}

int eVideo::GetPacingRetraces(int64_t elapsed, int64_t field) {
    // All waits are decided from the time measured before them, so a late frame
    // simply waits fewer retraces.
    if (!eConfigBase::s_pInstance || eConfigBase::s_currentUpdateRate == eConfigBase::kUpdateRate20Hz)
        return (elapsed < 3 * field) + (elapsed < 2 * field) + (elapsed < field);
    if (eConfigBase::Is30Hz()) return (elapsed < 2 * field) + (elapsed < field);
    return 0;
}

void eVideo::FlipCommandBuffers() {
    eDrawContext dc;
    if (dc.BeginFrame()) dc.EndFrame();
    Flip();
}

void eVideo::WaitForFinish() {
    FlipCommandBuffers();
    FlipCommandBuffers();
}

void eVideo::Flush() {
    eDrawContext dc;
    for (int i = 0; i < 2; ++i) {
        dc.SetDefaults();
        if (dc.BeginFrame()) {
            dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0,
                     nullptr);
#if ENGINE_DEV
            DrawFPS(dc);
#endif
            dc.EndFrame();
            Flip();
        }
        if (HasExternalScreen()) {
            eSetExternalScreen external(true);
            dc.SetDefaults();
            if (dc.BeginFrame()) {
                dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f,
                         0, nullptr);
                dc.EndFrame();
                Flip();
            }
        }
    }
}

void eVideo::Draw([[maybe_unused]] eDrawContext& dc) {
#if ENGINE_DEV
    DrawFPS(dc);
#endif
}

// --- Life ----------------------------------------------------------------------------------

bool eVideo::Initialize() {
    s_nRenderThreadId = cThread::s_nPrimaryThreadId;
    s_nUpdateThreadId = cThread::s_nPrimaryThreadId;
    if (!eRendererConfig::Initialize()) return false;
    if (!eEngine::Initialize()) return false;
    SetGamma(s_fGamma);
    if (cGetCommandLineValue("nofps", nullptr)) s_bDrawFPS = false;
    return true;
}

void eVideo::Uninitialize() {
    eEngine::Uninitialize();
    eRendererConfig::Uninitialize();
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
    const float W = static_cast<float>(viewport ? viewport->width : bw);
    const float H = static_cast<float>(viewport ? viewport->height : bh);
    float w = W, h = H;

    const eConfigBase* config = eConfigBase::s_pInstance;
    const eConfigBase::eVirtualResolution* vr = nullptr;
    if (config) vr = IsWidescreen() ? &config->virtualResolutionWide : &config->virtualResolution;
    // Without a buffer or an area there is nothing to scale by.
    if (vr && vr->enabled && bw > 0 && bh > 0 && H > 0.0f) {
        const float vw = (W / static_cast<float>(bw)) * static_cast<float>(vr->width);
        const float vh = (H / static_cast<float>(bh)) * static_cast<float>(vr->height);
        if (vr->keepAspect)
            GetAspectWidthHeight(vw, vh, (W * GetPixelAspect()) / H, &w, &h, true);
        else {
            w = vw;
            h = vh;
        }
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
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    if (!s_bDrawFPS || !config) return;
    const eFont* font = config->m_debugFont.Get();
    if (!font) return;

    // In the screen camera's units.
    eCamera camera(0);
    float w = 0.0f, h = 0.0f;
    camera.MakeOrtho(&w, &h);
    dc.SetCamera(camera);
    dc.SetViewport(nullptr, false);
    dc.SetScissor(nullptr, false);

    const double seconds = static_cast<double>(s_nCurTime - s_nPrevTime) * s_fSecondsPerTick;
    const float fps = seconds != 0.0 ? static_cast<float>(1.0 / seconds) : 0.0f;
    cStr platform;
    GetPlatformText(&platform);
    const cStr text("FPS: %5.2f %s", fps, platform.Get());
    wchar_t wide[cStr::kSize];
    int n = 0;
    for (const char* p = text.Get(); *p && n < cStr::kSize - 1; ++p) wide[n++] = static_cast<unsigned char>(*p);
    wide[n] = 0;

    eFontDraw request;
    request.text = wide;
    request.flags = eFontDraw::kMeasureOnly;
    font->Print(nullptr, nullptr, request);
    const mVec2 size = request.info.size;

    const mVec2 safe = eGetPlatformDefaultSafeFrame(cGetCurrentPlatform());
    const float m = w < h ? w : h;
    const float insetX = std::floor(0.5f * m * (1.0f - 0.01f * safe.x));
    const float insetY = std::floor(0.5f * m * (1.0f - 0.01f * safe.y));
    const float left = -w + insetX, bottom = h - insetY - size.y;
    // Halfway between the screen camera's planes.
    const mOCS frame(mVec3(0.0f, 0.5f, 0.0f), mOCS::Identity().basis);

    // A slow frame gets the overlay material behind its text, a unit larger all round.
    const eMaterial* backing = config->m_frameRateMaterial.Get();
    if (fps < static_cast<float>(1.0 / eConfigBase::s_fMaxFrameTime) - 1.0f && backing) {
        eFlatDraw state(dc, camera, backing);
        if (state.IsValid()) {
            const mVec4 instance(1.0f, 1.0f, 1.0f, 0.0f);
            state.Apply(frame, 1.0f, eColor(255, 255, 255, 255), &instance);
            eVertChunk chunk;
            if (chunk.Begin(eVertChunk::kQuads, 1, 0, eFlatDraw::kVertexFormat, 0)) {
                const float xs[4] = {left - 1.0f, left + size.x + 1.0f, left + size.x + 1.0f, left - 1.0f};
                const float ys[4] = {bottom - 1.0f, bottom - 1.0f, bottom + size.y + 1.0f, bottom + size.y + 1.0f};
                for (int i = 0; i < 4; ++i) {
                    chunk.AddPosition(mVec3(xs[i], 0.0f, ys[i]));
                    chunk.AddColor(0xFFFF0000u);  // red and green full, blue and alpha none
                    chunk.AddTexCoord(mVec2(0.0f, 0.0f));
                }
                chunk.End();
                chunk.Draw(dc);
            }
        }
    }

    request.flags = 0;
    request.transform = frame;
    request.rect = eRect(left, bottom, 0.0f, 0.0f);
    font->Print(&dc, &camera, request);
}
#endif
