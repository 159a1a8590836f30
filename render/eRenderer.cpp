// Renderers: registration, reading with every older version's references, copies,
// reference visiting, key lookups, the full-size and per-view surfaces, and Begin
// and End around a view.
#include "render/eRenderer.h"

#include "core/cBlockReaders.h"
#include "core/cFile.h"
#include "core/cReferenceVisitor.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRendererConfig.h"
#include "render/eRendererLightSet.h"
#include "render/eTexture.h"

// Turns a renderer's stored descriptions into the live surfaces and targets that one view draws
// with, and gives them back afterwards. Read fills the description arrays and accepts them only if
// they fit the fixed tables. Initialize then sets the full size and fills the full-size table;
// Begin fills the view table, either sharing those surfaces or taking others, and wraps them in
// one target per buffer; End undoes this. Entry i of either table belongs to description i, so the
// surface list must not change while a table is filled. Buffers name their surfaces by key, and
// the key lookups connect the two.
cDEFINE_TYPE(eRenderer, cObject, 899798147u, "Renderer", "Renderers", "ren", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eRendererGroup, cGroup, 734288000u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eRenderer::Type()));

namespace {

// An s32 count of references read for their effects only (finding, loading or
// placeholders); a count the block cannot hold damages it.
void SkipRefList(cReadBlock& block, cMemPool* pool) {
    int count = 0;
    if (!block.ReadCount(count, 4)) return;
    // The damage test in the loop keeps a bad block from being read on for the whole count.
    for (int i = 0; i < count && !block.IsDamaged(); ++i) cHandle::SkipRead(block, pool);
}

// For references stored without a count: the version alone tells the caller how many there are.
void SkipRefs(cReadBlock& block, cMemPool* pool, int count) {
    for (int i = 0; i < count && !block.IsDamaged(); ++i) cHandle::SkipRead(block, pool);
}

}  // namespace

eRenderer::eRenderer(cBase* owner) : cObject(owner), m_surfaces(this), m_buffers(this), m_entries(this) {}

eRenderer::~eRenderer() {
    m_entries.RemoveAll();
    m_buffers.RemoveAll();
    m_surfaces.RemoveAll();
}

// Copies the description only. The surface tables, buffer targets, full size and current view stay
// this renderer's own, and a source of another type changes nothing.
void eRenderer::AssignCopy(const cBase* source) {
    if (const eRenderer* other = dcast<const eRenderer*>(source)) {
        cObject::operator=(*other);
        m_surfaces = other->m_surfaces;
        m_buffers = other->m_buffers;
        m_entries = other->m_entries;
        m_shadowRenderer = other->m_shadowRenderer;
        m_secondShadowRenderer = other->m_secondShadowRenderer;
        m_subRenderers = other->m_subRenderers;
        m_materialTypes[0] = other->m_materialTypes[0];
        m_materialTypes[1] = other->m_materialTypes[1];
        m_lightSet = other->m_lightSet;
        m_bDrawSubCullsFirst = other->m_bDrawSubCullsFirst;
    }
}

// The base gets the caller's `from`, while the renderer's own references are reported as coming
// from this object. The live surfaces and targets are pool records, not cBase objects, so they are
// not visited.
void eRenderer::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_surfaces.GetSize(); ++i) cVisitReference(m_surfaces[i], mask, this, callback, user, options);
    for (int i = 0; i < m_buffers.GetSize(); ++i) cVisitReference(m_buffers[i], mask, this, callback, user, options);
    for (int i = 0; i < m_entries.GetSize(); ++i) cVisitReference(m_entries[i], mask, this, callback, user, options);
    cVisitReference(m_shadowRenderer, mask, this, callback, user, options);
    cVisitReference(m_secondShadowRenderer, mask, this, callback, user, options);
    for (int i = 0; i < m_subRenderers.GetSize(); ++i)
        cVisitReference(m_subRenderers[i], mask, this, callback, user, options);
    cVisitReference(m_materialTypes[0], mask, this, callback, user, options);
    cVisitReference(m_materialTypes[1], mask, this, callback, user, options);
    cVisitReference(m_lightSet, mask, this, callback, user, options);
}

// The order of the reads is the layout of the data: a dropped reference still has to be read in
// its place, or every later field would be taken from the wrong position.
bool eRenderer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 12);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 12 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 9) {
        m_surfaces.Read(block);
        m_buffers.Read(block);
    }
    if (version >= 2 && version <= 8) SkipRefList(block, pool);
    m_entries.Read(block);
    if (version >= 10) block.Read(m_lightSet);
    if (version >= 3) {
        block.Read(m_shadowRenderer);
        block.Read(m_secondShadowRenderer);
        // Versions 3 to 10 hold this list between the shadow renderers and the sub-renderers; from
        // 11 on it is gone.
        if (version <= 10) SkipRefList(block, pool);
        if (version >= 7) block.Read(m_subRenderers);
    }
    if (version >= 4) {
        block.Read(m_materialTypes[0]);
        block.Read(m_materialTypes[1]);
    }
    // These three ranges overlap. Version 8 drops 1 + 36 + 3 = 40 references here, version 9 drops
    // 39, version 5 drops 36 and version 10 none.
    if (version >= 6 && version <= 8) SkipRefs(block, pool, 1);
    if (version >= 5 && version <= 9) SkipRefs(block, pool, 36);
    if (version >= 8 && version <= 9) SkipRefs(block, pool, 3);
    if (version >= 12) block.Read(m_bDrawSubCullsFirst);
    // The limits can only be tested once the arrays are in. A failure leaves the fields already
    // read in the object, but Reset is not reached.
    if (block.IsDamaged() || !FitsTables()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

// Exactly 32 surfaces and 8 buffers still fit, and null elements pass. Entries have no limit of
// their own, only the render bins among them: 20 entries with 16 bins fit, 17 bins do not.
bool eRenderer::FitsTables() const {
    if (m_surfaces.GetSize() > kMaxSurfaces || m_buffers.GetSize() > kMaxBuffers) return false;
    for (int i = 0; i < m_surfaces.GetSize(); ++i)
        if (const eRenderBufferSurface* s = m_surfaces.Get(i))
            if (!s->HasValidSlot()) return false;
    int bins = 0;
    for (int i = 0; i < m_entries.GetSize(); ++i)
        if (const eRenderBin* bin = dcast<const eRenderBin*>(m_entries.Get(i))) {
            if (!bin->FitsTables()) return false;
            ++bins;
        }
    return bins <= kMaxBins;
}

// --- Key lookups ---------------------------------------------------------------------------------

int eRenderer::GetRenderBufferSurfaceIndex(unsigned int key) const {
    // AddSurface sets no limit, so the loop also stops at the table size; the answer can then
    // index the surface tables directly. With duplicate keys the first one wins.
    for (int i = 0; i < m_surfaces.GetSize() && i < kMaxSurfaces; ++i) {
        const eRenderBufferSurface* s = m_surfaces.Get(i);
        if (s && s->GetKey() == key) return i;
    }
    return -1;
}

int eRenderer::GetRenderBufferIndex(unsigned int key) const {
    for (int i = 0; i < m_buffers.GetSize() && i < kMaxBuffers; ++i) {
        const eRenderBuffer* b = m_buffers.Get(i);
        if (b && b->GetKey() == key) return i;
    }
    return -1;
}

// Answers from the view table, which Begin fills and End clears. Null can mean an unknown key or a
// description that has no surface at the moment.
eRenderSurface* eRenderer::GetRenderSurface(unsigned int key) const {
    const int i = GetRenderBufferSurfaceIndex(key);
    return i >= 0 ? m_viewSurfaces[i] : nullptr;
}

// Gives the description, not the live target, so it does not depend on Begin; GetBufferTarget has
// the target.
eRenderBuffer* eRenderer::GetRenderBuffer(unsigned int key) const {
    const int i = GetRenderBufferIndex(key);
    return i >= 0 ? m_buffers.Get(i) : nullptr;
}

// --- Surfaces ------------------------------------------------------------------------------------

bool eRenderer::Initialize(int width, int height) {
    // The size must be set first: AllocateSurfaces compares the viewport with it and would
    // otherwise treat the full size as a smaller view.
    SetMaxWidthHeight(width, height);
    int bytes = 0;
    for (int i = 0; i < m_surfaces.GetSize() && i < kMaxSurfaces; ++i) {
        const eRenderBufferSurface* s = m_surfaces.Get(i);
        if (s && s->GetKind() == eRenderBufferSurface::kKindSurface)
            bytes += eRenderSurface::GetSize(s->GetFormat(), width, height, s->GetRenderSurfaceFlags() | 0x41u);
    }
    AllocateRendererMemory(bytes);
    // No reuse here, because this call fills the very table that reuse copies from.
    if (!AllocateSurfaces(false, m_fullSizeSurfaces, nullptr, eViewport(0, 0, width, height))) return false;
    return PlatformInitialize(width, height);
}

void eRenderer::Uninitialize() {
    PlatformUninitialize();
    FreeSurfaces(false, m_fullSizeSurfaces, nullptr, eViewport(0, 0, m_nMaxWidth, m_nMaxHeight));
}

// The branches go by priority: the default buffers' platform first, then surfaces lent by the
// target, then the shared full-size ones, and only then a new surface from the pool.
bool eRenderer::AllocateSurfaces(bool reuse, eRenderSurface** table, eRenderTarget* target,
                                 const eViewport& viewport) {
    const bool defaults = eGetPlatformCanReuseDefaultBuffers(cGetCurrentPlatform());
    // Only the size counts, not the position: with a full size of 640 by 480, a 320 by 480 view is
    // smaller, but a 640 by 480 view at x = 10 is not.
    const bool smaller = viewport.width != m_nMaxWidth || viewport.height != m_nMaxHeight;
    for (int i = 0; i < m_surfaces.GetSize() && i < kMaxSurfaces; ++i) {
        const eRenderBufferSurface* s = m_surfaces.Get(i);
        if (!s) continue;
        const int kind = s->GetKind();
        eRenderSurface* colour = target ? target->surfaces[0] : nullptr;
        eRenderSurface* depth = target ? target->surfaces[eRenderTarget::kDepthSurface] : nullptr;
        if (defaults && kind == eRenderBufferSurface::kKindBackBuffer) {
            const eRenderTarget* back = eVideo::GetBackBufferTarget();
            table[i] = colour ? colour : back ? back->surfaces[0] : nullptr;
        } else if (defaults && kind == eRenderBufferSurface::kKindDepthBuffer) {
            const eRenderTarget* buffer = eVideo::GetDepthBufferTarget();
            table[i] = depth ? depth : buffer ? buffer->surfaces[eRenderTarget::kDepthSurface] : nullptr;
        } else if (kind == eRenderBufferSurface::kKindBackBuffer && colour) {
            table[i] = colour;
        } else if (kind == eRenderBufferSurface::kKindDepthBuffer && depth) {
            table[i] = depth;
        } else if (reuse) {
            // The pointer is shared, not owned by the view, so FreeSurfaces must be given the same
            // reuse value.
            table[i] = m_fullSizeSurfaces[i];
        } else if (s->GetFormat() != eRenderSurface::kFormatNone || kind != eRenderBufferSurface::kKindSurface) {
            // The extra flags go into the top two bits: a value of 1 becomes 0x40000000.
            unsigned int flags = s->GetRenderSurfaceFlags() | (s->GetExtraFlags() << 30);
            // A smaller surface loses bits 0x100 and 0x200, so 0x341 becomes 0x41.
            if (smaller) flags &= ~0x300u;
            table[i] = eRenderSurfaceMgr::Allocate(eRenderSurface::kSurfaceType2D, s->GetFormat(), viewport.width,
                                                   viewport.height, flags);
            if (!table[i]) return false;
        } else {
            // An ordinary surface without a format gets no memory; that is not a failure.
            table[i] = nullptr;
        }
    }
    return true;
}

// Clears at most 32 table entries but answers the full count: 40 descriptions clear 32 and return
// 40.
int eRenderer::FreeSurfaces(bool reuse, eRenderSurface** table, eRenderTarget*, const eViewport&) {
    const int n = m_surfaces.GetSize() < kMaxSurfaces ? m_surfaces.GetSize() : kMaxSurfaces;
    for (int i = 0; i < n; ++i) {
        const eRenderBufferSurface* s = m_surfaces.Get(i);
        if (s && s->GetKind() == eRenderBufferSurface::kKindSurface && !reuse) eRenderSurfaceMgr::Free(table[i]);
        table[i] = nullptr;
    }
    return m_surfaces.GetSize();
}

// --- A view --------------------------------------------------------------------------------------

namespace {

// With viewport textures every view shares the full-size surfaces; without them only a view that
// covers the whole size from 0, 0 does. Begin and End each ask again, so the full size must not
// change between them.
bool Reuses(const eRenderer& r, const eViewport& viewport) {
    return eRenderTargetMgr::CanUseViewportTexture() || viewport == eViewport(0, 0, r.GetMaxWidth(), r.GetMaxHeight());
}

}  // namespace

bool eRenderer::Begin(eDrawContext&, eRenderTarget* target, int face, const eViewport& viewport) {
    const bool reuse = Reuses(*this, viewport);
    // The surfaces come first, because the slots and the key lookups below read the view table.
    if (!AllocateSurfaces(reuse, m_viewSurfaces, target, viewport)) return false;
    for (int i = 0; i < m_surfaces.GetSize() && i < kMaxSurfaces; ++i) {
        const eRenderBufferSurface* s = m_surfaces.Get(i);
        // The range is tested again since surfaces added by AddSurface never pass Read's check. If
        // two surfaces name the same slot, the later one takes it.
        if (s && s->GetSlot() != eRenderBufferSurface::kNoSlot && s->GetSlot() >= 0 && s->GetSlot() < kNumSlots)
            m_surfaceSlots[s->GetSlot()] = m_viewSurfaces[i];
    }
    for (int j = 0; j < m_buffers.GetSize() && j < kMaxBuffers; ++j) {
        const eRenderBuffer* b = m_buffers.Get(j);
        if (!b) continue;
        // A key that matches no surface leaves that place in the target null. The target only
        // wraps the surfaces and does not own them.
        m_bufferTargets[j] =
            eRenderTargetMgr::Create(GetRenderSurface(b->GetColorKey(0)), GetRenderSurface(b->GetColorKey(1)),
                                     GetRenderSurface(b->GetColorKey(2)), GetRenderSurface(b->GetColorKey(3)),
                                     GetRenderSurface(b->GetDepthKey()));
        if (!m_bufferTargets[j]) return false;
    }
    m_nCurrentFace = face;
    m_currentViewport = viewport;
    return true;
}

void eRenderer::End(eDrawContext& dc, eRenderTarget* target, int, const eViewport& viewport) {
    const bool reuse = Reuses(*this, viewport);
    // Viewport textures are there unless a host test takes them away, so only such a test gets
    // into this branch.
    if (!reuse && !target) {
        // The view drew into the renderer's own smaller surfaces: copy its back
        // buffer to its place on the screen.
        eRenderSurface* back = nullptr;
        for (int i = 0; i < m_surfaces.GetSize() && i < kMaxSurfaces; ++i) {
            const eRenderBufferSurface* s = m_surfaces.Get(i);
            if (s && s->GetKind() == eRenderBufferSurface::kKindBackBuffer) {
                back = m_viewSurfaces[i];
                break;
            }
        }
        const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
        // Without a config or a copy material the copy is left out, but everything below is still
        // released.
        const eMaterial* copy = config ? config->m_specialMaterials[eRendererConfig::kCopyMaterial].Get() : nullptr;
        if (back && copy) {
            // The copy material reads the view's back buffer as its instance input.
            eRenderTarget* temporary = eRenderTargetMgr::Create(back, nullptr);
            eInstanceTexture::SetInstanceInput(temporary, nullptr);
            eCamera camera;
            dc.DrawQuad(camera, copy, eViewport(0, 0, viewport.width, viewport.height), viewport.x, viewport.y, true);
            // The input is cleared before the temporary target returns to the pool, so it cannot
            // go on naming a record that may be handed out again.
            eInstanceTexture::SetInstanceInput(nullptr, nullptr);
            eRenderTargetMgr::Free(temporary);
        }
    }
    // Goes through the whole table instead of the buffer count, as Free accepts null. The targets
    // go before the surfaces they wrap.
    for (int j = 0; j < kMaxBuffers; ++j) {
        eRenderTargetMgr::Free(m_bufferTargets[j]);
        m_bufferTargets[j] = nullptr;
    }
    FreeSurfaces(reuse, m_viewSurfaces, target, viewport);
    // The slots are only borrowed pointers into the view's surfaces, so they are cleared and not
    // freed.
    for (eRenderSurface*& s : m_surfaceSlots) s = nullptr;
}

// --- Platform half -------------------------------------------------------------------------------

void eRenderer::AllocateRendererMemory(int) {}

// Succeeds at any size, so on this platform Initialize's answer depends on the surfaces alone.
bool eRenderer::PlatformInitialize(int, int) { return true; }

void eRenderer::PlatformUninitialize() {}
