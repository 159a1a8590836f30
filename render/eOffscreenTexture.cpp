// Reflection and off-screen textures: registrations, reading, their size answers and
// application, and the off-screen texture's view.
#include "render/eOffscreenTexture.h"

#include "core/cReadBlock.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"

// Registers two texture types whose picture lives in a render target, and gives them reading,
// copying, size answers and binding. An off-screen texture gets its target in Ref, which queues a
// view from the texture's camera into it; a reflection texture is given none, so its Apply binds
// the default texture. Answer, ApplyTarget and ReturnTarget serve both types, and a target goes
// back through FreeTexture or the destructor. The camera must be set before a frame first
// references the texture, since Ref without one queues no view.
cDEFINE_TYPE(eReflectionTexture, eTexture2D, 288, "Reflection Texture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eOffscreenTexture, eTexture2D, 0x85D09245u, "Offscreen Texture", nullptr, nullptr, 4, 0);

namespace {

// A null output is skipped, so a caller may ask for part of the answer, as Ref does when it wants
// the size alone.
void Answer(int w, int h, eRenderSurface::eFormat c, eRenderSurface::eFormat d, int* width, int* height,
            eRenderSurface::eFormat* colourFormat, eRenderSurface::eFormat* depthFormat) {
    if (width) *width = w;
    if (height) *height = h;
    if (colourFormat) *colourFormat = c;
    if (depthFormat) *depthFormat = d;
}

// Both kinds show their target only when it holds a finished picture.
void ApplyTarget(const eRenderTarget* target, bool usable, eDrawContext& dc, int stage) {
    eTexture::SetTextureState(stage, eTexture::kWrapClamp, eTexture::kFilterLinear, eTexture::kFilterTypeDefault,
                              false, false);
    if (target && usable)
        target->Apply(dc, stage, 0, nullptr);
    else
        eTexture::ApplyDefaultTexture(stage, false, true);
}

// Taking the pointer by reference lets it be cleared here, so FreeTexture followed by the
// destructor does not give the same target back twice.
void ReturnTarget(eRenderTarget*& target) {
    eRenderTargetMgr::Free(target);
    target = nullptr;
}

}  // namespace

// --- Reflection textures -------------------------------------------------------------------------

eReflectionTexture::eReflectionTexture(cBase* owner) : eTexture2D(owner) { m_nStateFlags |= kProcedural; }

eReflectionTexture::~eReflectionTexture() { ReturnTarget(m_pRenderTarget); }

// The target is left out on purpose of ownership: two textures holding one target would both free
// it. A source of another type copies nothing.
void eReflectionTexture::AssignCopy(const cBase* source) {
    if (const eReflectionTexture* other = dcast<const eReflectionTexture*>(source)) {
        eTexture::AssignCopy(other);
        m_planeNormal = other->m_planeNormal;
        m_fPlaneOffset = other->m_fPlaneOffset;
    }
}

bool eReflectionTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    // The version is tested first, so the parent's block is not read from an unknown layout.
    if (block.GetVersion() != 3 || !eTexture2D::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The normal goes through a local array and reaches the member only once the block has proved
    // undamaged.
    float n[3] = {m_planeNormal.x, m_planeNormal.y, m_planeNormal.z};
    block.Read(3, n);
    block.Read(m_fPlaneOffset);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    m_planeNormal = mVec3(n[0], n[1], n[2]);
    return true;
}

void eReflectionTexture::GetSizeFormat(eDrawContext& dc, int* width, int* height,
                                       eRenderSurface::eFormat* colourFormat,
                                       eRenderSurface::eFormat* depthFormat) const {
    // A 640 x 480 viewport answers 320 x 240; an odd size rounds down.
    const eViewport& main = dc.GetMainViewport();
    Answer(main.width >> 1, main.height >> 1, eRenderSurface::kFormatBackBuffer, eRenderSurface::kFormatNone, width,
           height, colourFormat, depthFormat);
}

void eReflectionTexture::Apply(eDrawContext& dc, int stage) const {
    ApplyTarget(m_pRenderTarget, m_pRenderTarget && !m_pRenderTarget->IsSelected(), dc, stage);
}

void eReflectionTexture::FreeTexture() { ReturnTarget(m_pRenderTarget); }

bool eReflectionTexture::Ref(eDrawContext&) { return eTexture::Ref(); }

// --- Off-screen textures -------------------------------------------------------------------------

eOffscreenTexture::eOffscreenTexture(cBase* owner) : eTexture2D(owner) {
    m_nStateFlags |= kProcedural;
    m_nWidth = m_nHeight = 256;
}

eOffscreenTexture::~eOffscreenTexture() { ReturnTarget(m_pRenderTarget); }

void eOffscreenTexture::AssignCopy(const cBase* source) {
    if (const eOffscreenTexture* other = dcast<const eOffscreenTexture*>(source)) {
        eTexture::AssignCopy(other);
        // The camera is borrowed, so the copy points at the same one; whoever deletes that camera
        // must clear it on both textures.
        m_pCamera = other->m_pCamera;
    }
}

bool eOffscreenTexture::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 1 || !eTexture2D::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eOffscreenTexture::GetSizeFormat(eDrawContext&, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                                      eRenderSurface::eFormat* depthFormat) const {
    int bw = 0, bh = 0;
    eVideo::GetBufferWidthHeight(&bw, &bh);
    // Each axis is limited by itself: 256 x 256 in a 640 x 200 buffer answers 256 x 200.
    Answer(m_nWidth < bw ? m_nWidth : bw, m_nHeight < bh ? m_nHeight : bh, eRenderSurface::kFormatBackBuffer,
           eRenderSurface::kFormatDepth, width, height, colourFormat, depthFormat);
}

void eOffscreenTexture::Apply(eDrawContext& dc, int stage) const {
    const bool usable =
        m_pRenderTarget && !m_pRenderTarget->IsSelected() && m_pRenderTarget != dc.GetCurrentRenderTarget();
    ApplyTarget(m_pRenderTarget, usable, dc, stage);
}

void eOffscreenTexture::FreeTexture() { ReturnTarget(m_pRenderTarget); }

bool eOffscreenTexture::Ref(eDrawContext& dc) {
    if (!eTexture::Ref()) return false;
    if (!m_pCamera) return true;
    // Views that draw shadows or other off-screen pictures do not draw the scene again.
    if (const eDrawContext::ePrimaryCull* view = dc.GetCurrentPrimaryCull()) {
        const unsigned int cullType = view->camera.GetCullType();
        if (cullType == 0x80 || cullType == 2) return true;
    }
    // Works on a copy, so that the viewport set below does not change the user's camera.
    eCamera camera(*m_pCamera);
    int w = 0, h = 0;
    GetSizeFormat(dc, &w, &h, nullptr, nullptr);
    const eViewport viewport(0, 0, w, h);
    camera.SetViewport(&viewport, true);

    // A first reference after the last one went has no target; one left over from
    // before goes back rather than being lost.
    ReturnTarget(m_pRenderTarget);
    // Size and formats match what GetSizeFormat answers. 0x80 is the flag
    // eProceduralContent::AllocateRenderTarget passes for textures that do not repeat, which fits
    // the clamping in ApplyTarget.
    m_pRenderTarget = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, w, h, 0x80,
                                                 eRenderSurface::kFormatBackBuffer, eRenderSurface::kFormatDepth);
    // Without a target no view is queued, and Apply falls back to the default texture.
    if (!m_pRenderTarget) return true;

    eRenderer* current = dc.GetCurrentRenderer();
    const cHandleT<eRenderer> renderer = current ? cHandleT<eRenderer>(current) : eDrawContext::GetCurrentRendererHandle();
    dc.AddPrimaryCull(renderer, camera, camera.GetViewport(), camera.GetWorldFrustum(), camera.GetPosition(), false, 1,
                      1, m_pRenderTarget, 0, nullptr, nullptr, 0, 0);
    // Reached only after a view has been queued; the early returns above leave the flag as it was.
    m_nStateFlags |= kViewRequested;
    return true;
}
