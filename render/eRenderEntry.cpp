// Render entries: registration, reading with every older layout, copies, the
// selection of an entry's target, and the draws of bins, quads and custom
// operations (the blur's platform steps are in the _wii unit).
#include "render/eRenderEntry.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "platform/eVideoPlatform.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eTexture.h"

// Implements the steps a renderer runs: loading them from versioned blocks, switching the draw
// context to a step's target, and drawing. An entry knows its output by key and resolves it
// through the owning renderer on demand; Select saves the context's target and face in the entry,
// and Unselect puts them back, so the two must be paired around Draw. Draw passes an info-group
// index along the chain of entries: a qualifying bin advances it by one, while quads and custom
// operations hand it on unchanged. The concrete types read the shared entry block first, then
// their own fields, and finish with Reset.
cDEFINE_TYPE(eRenderEntry, cNamed, 1298727019u, "Render Entry", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eRenderBin, eRenderEntry, 2182574475u, "Render Bin", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRenderQuad, eRenderEntry, 572879500u, "Fullscreen Quads", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRenderCustomOp, eRenderEntry, 2480604509u, "Custom Op", nullptr, nullptr, 4, 0);

namespace {

// Reports each handle of a list in order, with the same arguments a single handle gets; an empty
// list makes no call.
template <typename T>
void VisitAll(const cArray<cHandleT<T>>& list, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
              unsigned int options) {
    for (int i = 0; i < list.GetSize(); ++i) cVisitReference(list[i], mask, from, callback, user, options);
}

}  // namespace

// --- eRenderEntry --------------------------------------------------------------------------------

eRenderEntry::eRenderEntry(cBase* owner) : cNamed(owner) {}

eRenderEntry::~eRenderEntry() {}

// The selection state (m_pSelected, m_pSavedTarget, m_nSavedFace) is left out on purpose of the
// copied fields: it belongs to the entry that is between Select and Unselect, and a copy has not
// switched any context.
void eRenderEntry::AssignCopy(const cBase* source) {
    if (const eRenderEntry* other = dcast<const eRenderEntry*>(source)) {
        cNamed::AssignCopy(source);
        m_nOutputBuffer = other->m_nOutputBuffer;
        m_nReserved = other->m_nReserved;
        m_nReserved2 = other->m_nReserved2;
        m_nClearFlags = other->m_nClearFlags;
        m_bUseContextClearColor = other->m_bUseContextClearColor;
        m_nClearColor = other->m_nClearColor;
        m_fClearDepth = other->m_fClearDepth;
        m_nClearStencil = other->m_nClearStencil;
        m_bForceWireframe = other->m_bForceWireframe;
        m_bAllowWireframe = other->m_bAllowWireframe;
    }
}

bool eRenderEntry::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The old fields still have to be consumed in their stored order, or all the reads below would
    // start at the wrong place. The output key keeps the value it had, which is 0 for a new entry,
    // and Select then does nothing.
    if (version == 1) {
        // The first layout named its output differently: no buffer is kept.
        cHandle::SkipRead(block, pool);
        bool dropped = false;
        block.Read(dropped);
        cHandle::SkipRead(block, pool);
    } else {
        block.Read(m_nOutputBuffer);
    }
    block.Read(m_nReserved);
    block.Read(m_nReserved2);
    // Version 1 stored three switches where later versions store the mask itself. With colour and
    // stencil on and depth off, the result is kClearColor | kClearStencil.
    if (version == 1) {
        bool colour = false, depth = false, stencil = false;
        block.Read(colour);
        block.Read(depth);
        block.Read(stencil);
        m_nClearFlags = (colour ? eDrawContext::kClearColor : 0u) | (depth ? eDrawContext::kClearDepth : 0u) |
                        (stencil ? eDrawContext::kClearStencil : 0u);
    } else {
        block.Read(m_nClearFlags);
    }
    // Older data leaves the switch as it was, false in a new entry, so the clear uses the stored
    // colour.
    if (version >= 3) block.Read(m_bUseContextClearColor);
    block.Read(m_nClearColor);
    block.Read(m_fClearDepth);
    block.Read(m_nClearStencil);
    block.Read(m_bForceWireframe);
    block.Read(m_bAllowWireframe);
    // Reset is not called here, since a derived entry still has fields to read; each derived Read
    // calls it at its own end.
    return !block.IsDamaged();
}

eRenderBuffer* eRenderEntry::GetOutputRenderBuffer() const {
    const eRenderer* renderer = static_cast<const eRenderer*>(GetFirstOwner(eRenderer::Type()));
    return renderer ? renderer->GetRenderBuffer(m_nOutputBuffer) : nullptr;
}

// Goes from key to buffer index to target through the owner on every call, so no pointer is kept
// that could outlast the renderer's target. An entry with no renderer above it gets null.
eRenderTarget* eRenderEntry::GetRenderTarget() const {
    const eRenderer* renderer = static_cast<const eRenderer*>(GetFirstOwner(eRenderer::Type()));
    return renderer ? renderer->GetBufferTarget(renderer->GetRenderBufferIndex(m_nOutputBuffer)) : nullptr;
}

void eRenderEntry::Select(eDrawContext& dc, const eViewport& viewport) {
    // A second Select before Unselect must do nothing: it would save the entry's own target as the
    // previous one, and the context's real target would be lost.
    if (!m_nOutputBuffer || m_pSelected) return;
    const eRenderer* renderer = static_cast<const eRenderer*>(GetFirstOwner(eRenderer::Type()));
    eRenderTarget* target = GetRenderTarget();
    // Nothing has been saved or changed yet, so a failure here leaves m_pSelected null and the
    // matching Unselect returns at once.
    if (!renderer || !target) return;
    // Save both values before the setters below replace them.
    m_pSavedTarget = dc.GetCurrentRenderTarget();
    m_nSavedFace = dc.GetOutputBufferFace();
    m_pSelected = target;
    dc.SetCurrentRenderTarget(target);
    dc.SetOutputBufferFace(renderer->GetCurrentFace());
    // The context's background colour is looked up at selection time, so a change to it shows at
    // the next Select without touching the entry.
    const unsigned int colour = m_bUseContextClearColor ? dc.GetBackgroundColor() : m_nClearColor;
    target->Select(dc, renderer->GetCurrentFace(), m_nClearFlags, colour, m_fClearDepth, m_nClearStencil, &viewport);
}

void eRenderEntry::Unselect(eDrawContext& dc, const eViewport& viewport) {
    // Tests m_pSelected rather than resolving the target again, so it undoes exactly what Select
    // did, even if the lookup would now give another answer.
    if (!m_nOutputBuffer || !m_pSelected) return;
    // This has to come before the face is restored: the context still holds the face that Select
    // set, and the target must be released with that one.
    m_pSelected->Unselect(dc, dc.GetOutputBufferFace(), &viewport);
    dc.SetCurrentRenderTarget(m_pSavedTarget);
    dc.SetOutputBufferFace(m_nSavedFace);
    m_pSavedTarget = nullptr;
    // Clearing the pointer is what lets the next Select run.
    m_pSelected = nullptr;
}

// --- eRenderBin ----------------------------------------------------------------------------------

eRenderBin::eRenderBin(cBase* owner) : eRenderEntry(owner) {}

eRenderBin::~eRenderBin() {}

void eRenderBin::AssignCopy(const cBase* source) {
    if (const eRenderBin* other = dcast<const eRenderBin*>(source)) {
        eRenderEntry::AssignCopy(source);
        m_materialType = other->m_materialType;
        m_renderPass = other->m_renderPass;
        m_materialLayer = other->m_materialLayer;
        m_preQuadMaterial = other->m_preQuadMaterial;
        m_postQuadMaterial = other->m_postQuadMaterial;
        m_fOccluderRange = other->m_fOccluderRange;
        m_bDrawOccluders = other->m_bDrawOccluders;
        m_bDecalDepthBias = other->m_bDecalDepthBias;
        m_bDepthBias = other->m_bDepthBias;
        m_bFlagA = other->m_bFlagA;
        m_bFlagB = other->m_bFlagB;
        m_nExcludedFlags = other->m_nExcludedFlags;
        m_nMaterialCount = other->m_nMaterialCount;
        m_material = other->m_material;
        m_materials = other->m_materials;
        m_materialTypes = other->m_materialTypes;
        m_bReplaceTextures = other->m_bReplaceTextures;
        m_replacementTextures = other->m_replacementTextures;
        for (int i = 0; i < kMaxReplacementSwitches; ++i) m_replacementSwitches[i] = other->m_replacementSwitches[i];
    }
}

// The bin's own handles are reported with this as their origin, while the base class is given the
// caller's from. A new handle field must be added here as well as in AssignCopy and Read.
void eRenderBin::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    eRenderEntry::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_materialType, mask, this, callback, user, options);
    cVisitReference(m_renderPass, mask, this, callback, user, options);
    cVisitReference(m_materialLayer, mask, this, callback, user, options);
    cVisitReference(m_preQuadMaterial, mask, this, callback, user, options);
    cVisitReference(m_postQuadMaterial, mask, this, callback, user, options);
    cVisitReference(m_material, mask, this, callback, user, options);
    VisitAll(m_materials, mask, this, callback, user, options);
    VisitAll(m_materialTypes, mask, this, callback, user, options);
    VisitAll(m_replacementTextures, mask, this, callback, user, options);
}

bool eRenderBin::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 18);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 18) {
        block.Skip();
        return false;
    }
    // From version 12 the shared fields sit in a nested entry block with its own version number;
    // before that, the bin block holds them directly after the name.
    if (version >= 12) {
        if (!eRenderEntry::Read(file, pool)) {
            block.Skip();
            return false;
        }
    } else {
        if (!cNamed::Read(file, pool)) {
            block.Skip();
            return false;
        }
        // The entry's fields inline, as the older bins kept them; none of them names
        // an output buffer.
        if (version >= 2) {
            cHandle::SkipRead(block, pool);
            bool dropped = false;
            block.Read(dropped);
            // Version 11 alone has a second handle after the switch; leaving it unread would shift
            // every later field.
            if (version == 11) cHandle::SkipRead(block, pool);
            if (version >= 10) {
                block.Read(m_nReserved);
                block.Read(m_nReserved2);
            }
            bool colour = false, depth = false, stencil = false;
            block.Read(colour);
            block.Read(depth);
            block.Read(stencil);
            m_nClearFlags = (colour ? eDrawContext::kClearColor : 0u) | (depth ? eDrawContext::kClearDepth : 0u) |
                            (stencil ? eDrawContext::kClearStencil : 0u);
            block.Read(m_nClearColor);
            block.Read(m_fClearDepth);
            block.Read(m_nClearStencil);
            if (version >= 9) {
                block.Read(m_bForceWireframe);
                block.Read(m_bAllowWireframe);
            }
        }
    }

    block.Read(m_materialType);
    block.Read(m_renderPass);
    if (version >= 2) {
        block.Read(m_materialLayer);
        block.Read(m_preQuadMaterial);
    }
    // Versions 2 and 3 have one more handle here that is not kept. The post-quad material arrives
    // only with version 6, so versions 2 to 5 leave it as it was.
    if (version == 2 || version == 3) cHandle::SkipRead(block, pool);
    if (version >= 6) block.Read(m_postQuadMaterial);
    if (version >= 3) {
        if (version >= 18) block.Read(m_fOccluderRange);
        if (version >= 17) block.Read(m_bDrawOccluders);
        block.Read(m_bDecalDepthBias);
        block.Read(m_bDepthBias);
        block.Read(m_bFlagA);
        block.Read(m_bFlagB);
    }
    if (version >= 15) block.Read(m_nExcludedFlags);
    if (version >= 5) {
        block.Read(m_nMaterialCount);
        block.Read(m_material);
    }
    if (version >= 7) block.Read(m_materials);
    if (version >= 8) block.Read(m_materialTypes);
    if (version >= 14) {
        block.Read(m_bReplaceTextures);
        block.Read(m_replacementTextures);
        // Clears the whole table first, because the file may fill just part of it: versions 14 and
        // 15 store six switches, which leaves the seventh false.
        for (bool& s : m_replacementSwitches) s = false;
        if (version <= 15) {
            block.Read(6, m_replacementSwitches);
        } else {
            int count = 0;
            // Version 16 and up store a count first. A count of 7 fits; with 8, the block is
            // marked damaged, so the read fails below, and m_bTooManySwitches remembers the cause
            // for FitsTables.
            m_bTooManySwitches = block.ReadCount(count, 1) && count > kMaxReplacementSwitches;
            if (m_bTooManySwitches) block.MarkDamaged();
            block.Read(count, m_replacementSwitches);
        }
    }
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eRenderBin::DrawOccluders(eDrawContext& dc, const eCamera& camera) const {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* material = config ? config->m_specialMaterials[eRendererConfig::kOcclusionMaterial].Get() : nullptr;
    // The occlusion material comes from the global configuration, not from the bin, so without a
    // configuration, a material or its template the bin skips its occluders and goes on drawing.
    if (!material || !material->GetTemplate()) return;
    const eDrawContext::eState state(dc, camera, material, material->GetTemplate(), eDrawContext::GetDefaultRenderPassIndex(),
                                     0, 0, material->GetPixelFormat(), material->GetLayer(), 7, 0);
    dc.ApplyMaterialState(state);
    // The view's frustum cut at the bin's range, in the world where the occluders are.
    mFrustum frustum = camera.GetFrustum();
    // The far plane is moved while the frustum is still in camera space, where its distance is the
    // range itself; a range of 4096 gives d = -4096. The frustum is a local copy, so the camera
    // keeps its own far plane.
    frustum.plane[mFrustum::kFar].d = -m_fOccluderRange;
    frustum.Xform(frustum, camera.GetCameraToWorld());
    dc.RenderOcclusionTriangles(camera, frustum, true, state);
}

bool eRenderBin::Qualifies() const { return m_materialType.Get() && m_renderPass.Get(); }

int eRenderBin::Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
                     eDrawContext::eInfoGroup* group, int index) {
    // Only bins with a group slot take an index, so that group k stays with the
    // k-th bin that has one.
    if (!Qualifies()) return index;
    // Without a group the whole step is skipped, both quads and the occluders included, but the
    // slot still counts.
    if (!group) return index + 1;

    if (const eMaterial* pre = m_preQuadMaterial.Get()) dc.DrawQuad(camera, pre, viewport, 0, 0, false);
    if (m_bDrawOccluders) DrawOccluders(dc, camera);
    // Replacement is switched on after the pre quad and the occluders and off before the post
    // quad, so it covers the group alone. The context is given the address of the bin's own list.
    if (m_bReplaceTextures) dc.EnableTextureReplacement(true, &m_replacementTextures, m_replacementSwitches);
    // A forced bin is wireframe whatever the caller asks; otherwise both the caller's request and
    // the bin's permission are needed.
    dc.EnableWireframe(m_bForceWireframe || (wireframe && m_bAllowWireframe));
    dc.DrawGroup(group);
    // Switched off unconditionally, so neither the post quad nor the next entry inherits this
    // bin's wireframe.
    dc.EnableWireframe(false);
    if (m_bReplaceTextures) dc.EnableTextureReplacement(false, nullptr, nullptr);
    if (const eMaterial* post = m_postQuadMaterial.Get()) dc.DrawQuad(camera, post, viewport, 0, 0, false);
    return index + 1;
}

// --- eRenderQuad ---------------------------------------------------------------------------------

eRenderQuad::eRenderQuad(cBase* owner) : eRenderEntry(owner) {}

eRenderQuad::~eRenderQuad() {}

void eRenderQuad::AssignCopy(const cBase* source) {
    if (const eRenderQuad* other = dcast<const eRenderQuad*>(source)) {
        eRenderEntry::AssignCopy(source);
        m_materials = other->m_materials;
    }
}

void eRenderQuad::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    eRenderEntry::VisitReferences(mask, from, callback, user, options);
    VisitAll(m_materials, mask, this, callback, user, options);
}

bool eRenderQuad::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eRenderEntry::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_materials);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

int eRenderQuad::Draw(eDrawContext& dc, bool, const eCamera& camera, const eViewport& viewport,
                      eDrawContext::eInfoGroup*, int index) {
    // The quads are drawn in list order, so later ones land over earlier ones. A handle that does
    // not resolve is passed over, and the rest still draw.
    for (int i = 0; i < m_materials.GetSize(); ++i)
        if (const eMaterial* m = m_materials[i].Get()) dc.DrawQuad(camera, m, viewport, 0, 0, false);
    return index;
}

// --- eRenderCustomOp -----------------------------------------------------------------------------

eRenderCustomOp::eRenderCustomOp(cBase* owner) : eRenderEntry(owner) {}

eRenderCustomOp::~eRenderCustomOp() {}

void eRenderCustomOp::AssignCopy(const cBase* source) {
    if (const eRenderCustomOp* other = dcast<const eRenderCustomOp*>(source)) {
        eRenderEntry::AssignCopy(source);
        m_nOperation = other->m_nOperation;
    }
}

bool eRenderCustomOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eRenderEntry::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The number is stored without a range check; the default case in Draw is what makes an
    // unknown operation harmless to the frame.
    block.Read(m_nOperation);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

int eRenderCustomOp::Draw(eDrawContext& dc, bool, const eCamera&, const eViewport& viewport,
                          eDrawContext::eInfoGroup*, int index) {
    // Begin and end stencil are separate entries, so what is drawn between them depends on their
    // order in the renderer's list. Only the blur needs the viewport.
    switch (m_nOperation) {
        case kBeginStencil:
            eVideoPlatform::BeginStencil();
            break;
        case kEndStencil:
            eVideoPlatform::EndStencil(dc);
            break;
        case kBlur:
            Blur(dc, viewport);
            break;
        default:
            break;
    }
    return index;
}
