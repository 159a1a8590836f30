// The draw context's console half: the camera's projection, viewport and scissor,
// clearing, and the frame bracket around the graphics layer's scene begin and end.
#include "render/eDrawContext.h"

#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eRenderHooks.h"
#include "sdk/gx.h"
#include "sdk/mtx.h"

namespace {
constexpr u32 kMaxDepth = 0xFFFFFF;
}

eViewport eDrawContext::FullScreen() {
    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    return eViewport(0, 0, w, h);
}

void eDrawContext::Clear(unsigned int, unsigned int colour, float, unsigned char, const eViewport*) {
    GXColor c;
    c.a = static_cast<u8>(colour >> 24);
    c.r = static_cast<u8>(colour >> 16);
    c.g = static_cast<u8>(colour >> 8);
    c.b = static_cast<u8>(colour);
    GXSetCopyClear(c, kMaxDepth);
}

void eDrawContext::SetViewport(const eViewport* viewport, bool force) {
    const eViewport v = viewport ? *viewport : FullScreen();
    if (m_bHaveViewport && v == m_viewport && !force) return;
    m_viewport = v;
    m_bHaveViewport = true;
    GXSetViewport(static_cast<f32>(v.x), static_cast<f32>(v.y), static_cast<f32>(v.width),
                  static_cast<f32>(v.height), 0.0f, 1.0f);
}

void eDrawContext::SetScissor(const eViewport* viewport, bool force) {
    if (eVideoPlatform::AAEnabled()) return;
    const eViewport v = viewport ? *viewport : FullScreen();
    if (m_bHaveScissor && v == m_scissor && !force) return;
    m_scissor = v;
    m_bHaveScissor = true;
    GXSetScissor(static_cast<u16>(v.x), static_cast<u16>(v.y), static_cast<u16>(v.width), static_cast<u16>(v.height));
}

void eDrawContext::BeginFramePlatform() {
    // The "not available" icon animates once per drawn frame.
    if (eRenderHooks::s_frameOverlayUpdate) eRenderHooks::s_frameOverlayUpdate();
    eVideoPlatform::BeginScene(*this);
}

void eDrawContext::EndFramePlatform() {
    if (eRenderHooks::s_frameOverlayDraw) eRenderHooks::s_frameOverlayDraw(*this);
    eVideoPlatform::EndScene(*this);
    // The next frame's first material rebuilds its combiner program.
    eVideoPlatform::ForgetStageTextures();
}

void eDrawContext::SetCamera(const eCamera& camera) {
    // Camera space (x right, y ahead, z up) reaches the projection through the
    // camera's axis change, so the frustum's top and bottom are the library's y.
    const mFrustum& frustum = camera.GetFrustum();
    float n, f, l, r, t, b;
    Mtx44 m;
    if (frustum.IsOrtho()) {
        frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
        C_MTXOrtho(m, t, b, l, r, n, f);
        GXSetProjection(m, GX_ORTHOGRAPHIC);
    } else {
        frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
        C_MTXFrustum(m, t, b, l, r, n, f);
        GXSetProjection(m, GX_PERSPECTIVE);
    }
    GXGetProjectionv(eVideoPlatform::s_rstate.projection);
    eVideoPlatform::s_rstate.view = camera.GetWorldToCamera();
    eVideoPlatform::SetFog(camera);
}
