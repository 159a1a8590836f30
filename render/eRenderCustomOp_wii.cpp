// The half-resolution blur on the console: the view is reduced into a video-memory
// buffer by the copy's box filter, blurred across and then down through a second
// buffer, and added back over the view; the corner of the frame buffer the passes
// draw into is saved in a third buffer and put back first.
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eRenderEntry.h"
#include "sdk/gx.h"

namespace {

constexpr unsigned int kBufferAlign = 32;
constexpr u32 kMaxDepth = 0xFFFFFF;
// Of the half-size texel: how far each blur pass reaches.
constexpr float kBlurStep = 1.5f;

void* Address(const cRemoteAllocator::cTag* tag) { return reinterpret_cast<void*>(tag->GetAddr()); }

void InitTexture(GXTexObj* obj, const cRemoteAllocator::cTag* tag, int w, int h, GXTexFilter filter) {
    GXInitTexObj(obj, Address(tag), static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    GXInitTexObjLOD(obj, filter, filter, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
}

}  // namespace

void eRenderCustomOp::Blur(eDrawContext& dc, const eViewport& view) {
    const int w = view.width, h = view.height;
    const int hw = w >> 1, hh = h >> 1;

    eVideoPlatform::ResetState();
    const eViewport saved = dc.GetViewport();
    dc.SetScissor(nullptr);
    // A view under two pixels has no half-size image to blur.
    if (hw <= 0 || hh <= 0 || hw > GX_MAX_EFB_WIDTH || hh > GX_MAX_EFB_HEIGHT) return;

    cRemoteAllocator& vram = eVideoPlatform::s_vramAllocator;
    const unsigned int size = static_cast<unsigned int>(hw) * static_cast<unsigned int>(hh) * 4u;
    cRemoteAllocator::cTag* a = vram.Allocate(size, kBufferAlign);
    cRemoteAllocator::cTag* b = a ? vram.Allocate(size, kBufferAlign) : nullptr;
    cRemoteAllocator::cTag* c = b ? vram.Allocate(size, kBufferAlign) : nullptr;
    if (!c) {
        // Video memory is short this frame: the view stays unblurred.
        if (b) vram.Free(b);
        if (a) vram.Free(a);
        dc.SetViewport(&saved);
        return;
    }
    GXTexObj texA, texB, texC;
    InitTexture(&texA, a, hw, hh, GX_LINEAR);
    InitTexture(&texB, b, hw, hh, GX_LINEAR);
    InitTexture(&texC, c, hw, hh, GX_NEAR);

    eVideoPlatform::EnableColorWrite(true);
    eVideoPlatform::EnableAlphaWrite(true);
    eVideoPlatform::SetZMode(false, false, GX_ALWAYS);
    GXSetTexCopySrc(static_cast<u16>(view.x), static_cast<u16>(view.y), static_cast<u16>(w), static_cast<u16>(h));
    GXSetTexCopyDst(static_cast<u16>(hw), static_cast<u16>(hh), GX_TF_RGBA8, GX_TRUE);
    GXCopyTex(Address(a), GX_FALSE);
    GXPixModeSync();
    eVideoPlatform::SetCopyFilterNone();

    // The passes add onto the corner the copies clear, so they must clear to black,
    // not to the colour a render entry's clear left behind.
    GXSetCopyClear(GXColor{0, 0, 0, 0}, kMaxDepth);
    // The passes draw into the top-left corner: keep what is there.
    GXSetCopyClamp(static_cast<GXFBClamp>(GX_CLAMP_TOP | GX_CLAMP_BOTTOM));
    GXSetTexCopySrc(0, 0, static_cast<u16>(hw), static_cast<u16>(hh));
    GXSetTexCopyDst(static_cast<u16>(hw), static_cast<u16>(hh), GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(Address(c), GX_TRUE);
    GXPixModeSync();

    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    eRenderCustomOp_Blur(dc, &texA, Address(b), hw, hh, kBlurStep, 0.0f);
    eRenderCustomOp_Blur(dc, &texB, Address(a), hw, hh, 0.0f, kBlurStep);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);

    const eViewport corner(0, 0, hw, hh);
    dc.SetViewport(&corner);
    eVideoPlatform::RestoreCopyBuffer(dc, &texC, nullptr);
    eVideoPlatform::DrawQuad(dc, &texA, view.x, view.y, w, h, eMaterialRenderState::kBlendAdditive);

    vram.Free(c);
    vram.Free(b);
    vram.Free(a);
    eVideoPlatform::SetCopyFilterNormal();
    dc.SetViewport(&saved);
}
