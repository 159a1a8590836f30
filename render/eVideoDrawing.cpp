// The renderer's answers to the video layer's drawing hooks: the renderer
// configuration's start-up, empty and cleared frames, movie frames, the pointers'
// cursors and drag box, the context's viewport, texture stages and camera fog for the
// graphics layer, and the development build's frame-rate text. Installed before
// the program's entry point.
#include <cmath>

#include "core/cFile.h"
#include "math/eRect.h"
#include "platform/eVideo.h"
#include "platform/eConfigBase.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoHooks.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eFlatDraw.h"
#include "render/eFont.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eSprite.h"
#include "render/eTexture.h"

namespace {

// Supplies the functions that the video layer calls through the pointers in eVideoHooks, all set
// by the initialiser at the end. Some make a draw context on the stack for one call, while others
// draw into a context the caller already has open. The flat shapes follow one path: an eFlatDraw
// sets the material state, an eVertChunk collects the vertices, and the chunk is drawn. The
// renderer configuration supplies the default cursor, the debug font and the backing material, and
// may be null, in which case those parts give an empty answer or draw nothing.
int NumRenderers() {
    return eRendererConfig::s_pRendererConfig ? eRendererConfig::s_pRendererConfig->GetNumRenderers() : 0;
}

void EmptyFrame() {
    eDrawContext dc;
    // EndFrame is paired with a BeginFrame that succeeded; a refused frame is left alone.
    if (dc.BeginFrame()) dc.EndFrame();
}

// The context lives for this one call, so the callback must not keep a reference to it.
void WithDrawContext(void (*use)(eDrawContext& dc)) {
    eDrawContext dc;
    use(dc);
}

// False means that no frame was begun and nothing was cleared. After true the frame is still open,
// and the caller closes it through the EndFrame hook.
bool BeginClearedFrame(eDrawContext& dc) {
    dc.SetDefaults();
    if (!dc.BeginFrame()) return false;
    dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0, nullptr);
    return true;
}

void EndFrame(eDrawContext& dc) { dc.EndFrame(); }

void SetViewport(eDrawContext& dc, const eViewport* viewport, bool force) { dc.SetViewport(viewport, force); }

void DrawFrame(void (*draw)(eDrawContext& dc, void* user), void* user) {
    eDrawContext dc;
    dc.BeginFrame();
    draw(dc, user);
    dc.EndFrame();
}

// Without a configuration the handle is empty, and DrawCursor draws nothing for a sprite that does
// not resolve.
cHandleT<eSprite> DefaultCursor() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    return config ? config->m_cursorSprite : cHandleT<eSprite>();
}

void DrawDragBox(eDrawContext& dc, const eCamera& camera, const mOCS& frame, const cHandleT<eMaterial>& material,
                 eColor colour, const mVec2& start, const mVec2& end) {
    eFlatDraw state(dc, camera, material.Get(), true);
    if (!state.IsValid()) return;
    const mVec4 constant(1.0f, 1.0f, 1.0f, 0.0f);
    state.Apply(frame, 1.0f, colour, &constant);
    eVertChunk chunk;
    // The count is in primitives, not vertices: 4 lines take the 8 vertices added below, as 1 quad
    // takes 4 in DrawFrameRate.
    if (!chunk.Begin(eVertChunk::kLines, 4, 0, eFlatDraw::kVertexFormat, 0)) return;
    // The four sides: start to end in y, then x, then back.
    const float x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
    // Read in pairs, one line to a pair. From (0, 0) to (4, 3) the lines run (0,0)-(0,3),
    // (0,3)-(4,3), (4,3)-(4,0) and (4,0)-(0,0).
    const float xs[8] = {x0, x0, x0, x1, x1, x1, x1, x0};
    const float ys[8] = {y0, y1, y1, y1, y1, y0, y0, y0};
    for (int i = 0; i < 8; ++i) {
        // Flat drawing lies in the x-z plane, so the box's second coordinate goes into z. The
        // vertices are white; the box's colour went in through state.Apply.
        chunk.AddPosition(mVec3(xs[i], 0.0f, ys[i]));
        chunk.AddColor(0xFFFFFFFFu);
        chunk.AddTexCoord(mVec2(0.0f, 0.0f));
    }
    chunk.End();
    chunk.Draw(dc);
}

void DrawFrameRate(eDrawContext& dc, const wchar_t* text, bool slow) {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    if (!config) return;
    const eFont* font = config->m_debugFont.Get();
    if (!font) return;

    // In the screen camera's units.
    eCamera camera(0);
    float w = 0.0f, h = 0.0f;
    // w and h come back as half extents with the origin at the centre, which is why the left edge
    // below is -w.
    camera.MakeOrtho(&w, &h);
    dc.SetCamera(camera);
    dc.SetViewport(nullptr, false);
    dc.SetScissor(nullptr, false);

    // The text is measured before it is drawn, because its place and its backing both depend on
    // its size. This pass needs neither context nor camera.
    eFontDraw request;
    request.text = text;
    request.flags = eFontDraw::kMeasureOnly;
    font->Print(nullptr, nullptr, request);
    const mVec2 size = request.info.size;

    const mVec2 safe = eGetPlatformDefaultSafeFrame(cGetCurrentPlatform());
    const float m = w < h ? w : h;
    // The safe frame is a percentage, and half of what it leaves out becomes the inset. With w
    // 320, h 224 and safe.x 90, 0.5 * 224 * 0.1 is 11.2, floored to 11, so left is -309.
    const float insetX = std::floor(0.5f * m * (1.0f - 0.01f * safe.x));
    const float insetY = std::floor(0.5f * m * (1.0f - 0.01f * safe.y));
    const float left = -w + insetX, bottom = h - insetY - size.y;
    // Halfway between the screen camera's planes.
    const mOCS frame(mVec3(0.0f, 0.5f, 0.0f), mOCS::Identity().basis);

    // The overlay material behind a slow frame's text, a unit larger all round.
    const eMaterial* backing = config->m_frameRateMaterial.Get();
    if (slow && backing) {
        eFlatDraw state(dc, camera, backing);
        if (state.IsValid()) {
            const mVec4 instance(1.0f, 1.0f, 1.0f, 0.0f);
            state.Apply(frame, 1.0f, eColor(255, 255, 255, 255), &instance);
            eVertChunk chunk;
            if (chunk.Begin(eVertChunk::kQuads, 1, 0, eFlatDraw::kVertexFormat, 0)) {
                // The corners go round the rectangle in order, as a quad needs; crossing them
                // would fold it.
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

    // The same request is used again with the measuring flag cleared, so what is drawn is what was
    // measured. It comes after the backing and so lies over it.
    request.flags = 0;
    request.transform = frame;
    request.rect = eRect(left, bottom, 0.0f, 0.0f);
    font->Print(&dc, &camera, request);
}

void DrawCursor(eDrawContext& dc, const eCamera& camera, const mOCS& frame, const cHandleT<eSprite>& sprite,
                const mVec2& position) {
    const eSprite* s = sprite.Get();
    if (!s) return;
    int bw = 0, bh = 0;
    eVideo::GetBufferWidthHeight(&bw, &bh);
    float vw = 0.0f, vh = 0.0f;
    eVideo::GetVirtualWidthHeight(&vw, &vh, nullptr, false);
    // The cursor keeps its size in pixels whatever the virtual resolution.
    eSprite::eOverrideDrawInfo info;
    // Pixels are converted to virtual units: a sprite 32 wide, with a virtual width of 640 on a
    // buffer of 1280, is drawn 16 units wide. A buffer side of 0 would divide by zero, so that
    // side keeps the sprite's own size.
    info.size.Set(bw > 0 ? s->GetSize().x * vw / static_cast<float>(bw) : s->GetSize().x,
                  bh > 0 ? s->GetSize().y * vh / static_cast<float>(bh) : s->GetSize().y);
    // The screen position goes into x and z, as for the other flat shapes, and is then carried
    // into the world by the caller's frame.
    const mOCS local(mVec3(position.x, 2.0f, position.y), mOCS::Identity().basis);
    mOCS world;
    world.Xform(local, frame);
    s->Draw(dc, camera, world, 1.0f, eSprite::kDrawOverrideSize, &info);
}

eViewport Viewport(const eDrawContext& dc) { return dc.GetViewport(); }

void ApplyTexture(eDrawContext& dc, const eTexture& texture, int stage) { texture.Apply(dc, stage); }

// Copies the values out, so the graphics layer needs no knowledge of eCamera; fog must not be
// null.
void CameraFog(const eCamera& camera, eVideoHooks::eCameraFog* fog) {
    fog->start = camera.GetFogStart();
    fog->end = camera.GetFogEnd();
    fog->colour = camera.GetFogColor();
    fog->nearZ = camera.GetNear();
    fog->farZ = camera.GetFar();
    fog->enabled = camera.GetFogEnabled();
}

// The variable exists for the side effect of its initialiser, which runs during static
// initialisation. The order between source files is not fixed there, so static initialisers
// elsewhere cannot count on the hooks being set. A new hook function needs its line here.
const bool s_videoHooksInstalled = [] {
    eVideoHooks::s_initialize = &eRendererConfig::Initialize;
    eVideoHooks::s_uninitialize = &eRendererConfig::Uninitialize;
    eVideoHooks::s_numRenderers = &NumRenderers;
    eVideoHooks::s_emptyFrame = &EmptyFrame;
    eVideoHooks::s_withDrawContext = &WithDrawContext;
    eVideoHooks::s_beginClearedFrame = &BeginClearedFrame;
    eVideoHooks::s_endFrame = &EndFrame;
    eVideoHooks::s_drawFrameRate = &DrawFrameRate;
    eVideoHooks::s_setViewport = &SetViewport;
    eVideoHooks::s_drawFrame = &DrawFrame;
    eVideoHooks::s_defaultCursor = &DefaultCursor;
    eVideoHooks::s_drawDragBox = &DrawDragBox;
    eVideoHooks::s_drawCursor = &DrawCursor;
    eVideoHooks::s_viewport = &Viewport;
    eVideoHooks::s_applyTexture = &ApplyTexture;
    eVideoHooks::s_cameraFog = &CameraFog;
    return true;
}();

}  // namespace
