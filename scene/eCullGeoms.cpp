// The flat cull list's entries, which mirror geoms, and the pass over them; kept with
// the scene so that the renderer does not reach up into geoms.
#include "render/eCamera.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionBuffer.h"
#include "scene/eGeom.h"
#include "scene/eWorld.h"

// Keeps a packed array of what culling needs from each geom, so that a pass touches only the geoms
// it finds visible. A geom's draw state holds the index of its entry, and adding and removing keep
// the two in step. SetCullBits judges the entries against all frustums; Cull then passes on those
// marked for one frustum, so it relies on the bits of an earlier SetCullBits. A geom without a
// template, or one that finds the array full, is left out.
void eCull::AddGeom(eGeom* geom) {
    if (!geom->GetTemplate() || !m_pEntries || m_nCount >= kMaxEntries) return;
    eGeom::eGeomDrawState& d = geom->GetDrawState();
    d.flatCullSlot = m_nCount;
    eEntry& e = m_pEntries[m_nCount++];
    e.localToWorld = d.localToWorld;
    geom->GetLocalAABB(&e.localBox);
    e.sphere = d.worldVisSphere;
    e.geom = geom;
    // No bits yet: Cull passes over a new entry until SetCullBits has run.
    e.cullBits = 0;
    e.farLOD = geom->GetFarLOD();
    e.boxOcclusionTest = geom->UseAABBOcclusionTest() ? 1 : 0;
    e.geomFlags = d.geomFlags;
    e.cullFlags = d.cullFlags;
}

// The local box and far LOD keep the values taken when the geom was added.
void eCull::UpdateGeom(eGeom* geom) {
    const eGeom::eGeomDrawState& d = geom->GetDrawState();
    if (d.flatCullSlot < 0 || d.flatCullSlot >= m_nCount) return;
    eEntry& e = m_pEntries[d.flatCullSlot];
    e.localToWorld = d.localToWorld;
    e.sphere = d.worldVisSphere;
    e.geomFlags = d.geomFlags;
    e.cullFlags = d.cullFlags;
    e.boxOcclusionTest = geom->UseAABBOcclusionTest() ? 1 : 0;
}

void eCull::RemoveGeom(eGeom* geom) {
    eGeom::eGeomDrawState& d = geom->GetDrawState();
    const int slot = d.flatCullSlot;
    if (slot < 0) return;
    d.flatCullSlot = -1;
    if (slot >= m_nCount) return;
    const int last = m_nCount - 1;
    // The last entry fills the gap, so order is not kept: with five entries and slot 1 removed,
    // entry 4 moves to slot 1, its geom learns the new slot, and four remain.
    if (slot != last) {
        m_pEntries[slot] = m_pEntries[last];
        m_pEntries[slot].geom->GetDrawState().flatCullSlot = slot;
    }
    --m_nCount;
}

void eCull::SetCullBits(const eCamera& camera) {
    const int frustums = GetNumFrustums();
    for (int i = 0; i < m_nCount; ++i) {
        eEntry& e = m_pEntries[i];
        e.cullBits = 0;
        for (int j = 0; j < frustums; ++j) {
            const eFrustum& f = m_pFrustums->records[j];
            if (!(e.geomFlags & f.geomMask) || !(e.cullFlags & f.cullMask) || e.sphere.radius < f.minRadius) continue;
            if (e.farLOD > 0.0f && camera.GetFOVDistanceTo(e.sphere.GetCenter()) > e.farLOD) continue;
            const unsigned int clip = f.frustum.Clip(e.sphere, mFrustum::kVisible);
            if (!clip) continue;
            // Only frustum 0 consults the occlusion buffer. The box is local and needs its entry's
            // frame; the sphere is in world space already, hence the identity.
            if (j == 0 && m_pOcclusionBuffer) {
                const int visible =
                    (e.boxOcclusionTest & 1) ? m_pOcclusionBuffer->IsOccluded(camera, e.localToWorld, e.localBox)
                                             : m_pOcclusionBuffer->IsOccluded(camera, mOCS::Identity(), e.sphere);
                if (!visible) continue;
            }
            // Two bits per frustum: for j = 1, bit 2 means visible and bit 3 wholly inside.
            e.cullBits |= 1u << (2 * j);
            if (clip == eDrawContext::kClipInside) e.cullBits |= 1u << (2 * j + 1);
        }
    }
}

void eCull::Cull(eDrawContext& dc, const eWorld* world, const eCamera& camera, const eViewport& viewport,
                 const mFrustum& frustum, int index) const {
    const unsigned int id = eWorld::GetNextCullId();
    // An index out of range leaves both masks 0: no entry is passed on, but the calls after the
    // loop still run.
    if (index < 0 || index >= kMaxFrustums) index = -1;
    const unsigned int visible = index < 0 ? 0u : 1u << (2 * index), inside = index < 0 ? 0u : 1u << (2 * index + 1);
    for (int i = 0; i < m_nCount; ++i) {
        const eEntry& e = m_pEntries[i];
        if (!(e.cullBits & visible)) continue;
        e.geom->Cull(dc, camera, id, viewport, frustum,
                     (e.cullBits & inside) ? eDrawContext::kClipInside : mFrustum::kVisible, 2);
    }
    dc.SetSunVisible();
    dc.SetSkyVisible();
    if (world) world->CullNonPlaced(dc, camera, id, viewport, frustum);
}
