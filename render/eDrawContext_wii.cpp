// The draw context's console half: clearing, viewport and scissor, and the frame end
// that copies the picture out and issues the draw-done token.
#include "render/eDrawContext.h"

#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"

namespace {
constexpr u32 kMaxDepth = 0xFFFFFF;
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

void eDrawContext::EndFramePlatform() {
    // The display copy goes to the buffer the next flip hands to the display; the
    // frame buffers exist only once the video layer is up.
    void* target = eVideoPlatform::s_pBuffer[eVideoPlatform::s_nCurBuffer];
    if (!target) return;
    const GXRenderModeObj& mode = eVideoPlatform::s_renderMode;
    GXSetCopyClear(GXColor{0, 0, 0, 0}, kMaxDepth);
    GXSetDispCopySrc(0, 0, mode.fbWidth, mode.efbHeight);
    GXCopyDisp(target, GX_TRUE);
    // The flip waits for this before presenting the next frame.
    GXSetDrawDone();
    GXFlush();
}
