// The flat cull list's entries, which mirror geoms, and the pass over them. Geoms
// and worlds are the scene's: their draw states, culls and the world's cull of what
// belongs to no place are reached through the render hooks.
#include "render/eCamera.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionBuffer.h"
#include "render/eRenderHooks.h"

// Keeps a dense array of entries that mirror geoms, and culls by walking it. Each listed geom
// stores its own index, reached through s_flatCullSlot, and that index and the entry's geom
// pointer must always agree, so adding and removing update both sides. For a frame, the frustums
// are added first, SetCullBits then records the result for each entry and frustum, and Cull reads
// those bits for one frustum at a time.
void eCull::AddGeom(eGeom* geom) {
    if (!eRenderHooks::s_flatCullSlot || !eRenderHooks::s_readCullEntry || !eRenderHooks::GeomTemplate(geom) ||
        !m_pEntries || m_nCount >= kMaxEntries)
        return;
    *eRenderHooks::s_flatCullSlot(geom) = m_nCount;
    eEntry& e = m_pEntries[m_nCount++];
    eRenderHooks::s_readCullEntry(geom, true, &e);
    e.geom = geom;
    e.cullBits = 0;
}

void eCull::UpdateGeom(eGeom* geom) {
    if (!eRenderHooks::s_flatCullSlot) return;
    const int slot = *eRenderHooks::s_flatCullSlot(geom);
    if (slot < 0 || slot >= m_nCount) return;
    eRenderHooks::s_readCullEntry(geom, false, &m_pEntries[slot]);
}

void eCull::RemoveGeom(eGeom* geom) {
    if (!eRenderHooks::s_flatCullSlot) return;
    int& geomSlot = *eRenderHooks::s_flatCullSlot(geom);
    const int slot = geomSlot;
    if (slot < 0) return;
    geomSlot = -1;
    if (slot >= m_nCount) return;
    const int last = m_nCount - 1;
    // With five entries, removing slot 1 copies entry 4 into it and tells that geom its slot is
    // now 1. Removing the last entry needs no move.
    if (slot != last) {
        m_pEntries[slot] = m_pEntries[last];
        *eRenderHooks::s_flatCullSlot(m_pEntries[slot].geom) = slot;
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
            // The occlusion buffer is consulted for frustum 0 only; the other frustums keep geoms
            // that it would hide.
            if (j == 0 && m_pOcclusionBuffer) {
                const int visible =
                    (e.boxOcclusionTest & 1) ? m_pOcclusionBuffer->IsOccluded(camera, e.localToWorld, e.localBox)
                                             : m_pOcclusionBuffer->IsOccluded(camera, mOCS::Identity(), e.sphere);
                if (!visible) continue;
            }
            // Frustum 1 uses bits 2 and 3: 4 for visible, 8 for wholly inside.
            e.cullBits |= 1u << (2 * j);
            if (clip == eDrawContext::kClipInside) e.cullBits |= 1u << (2 * j + 1);
        }
    }
}

void eCull::Cull(eDrawContext& dc, const eWorld* world, const eCamera& camera, const eViewport& viewport,
                 const mFrustum& frustum, int index) const {
    const unsigned int id = eRenderHooks::NextCullId();
    if (index < 0 || index >= kMaxFrustums) index = -1;
    // An index out of range gives empty masks, so no listed geom is culled, yet the sun, the sky
    // and the world's unplaced things are still handled below.
    const unsigned int visible = index < 0 ? 0u : 1u << (2 * index), inside = index < 0 ? 0u : 1u << (2 * index + 1);
    for (int i = 0; i < m_nCount; ++i) {
        const eEntry& e = m_pEntries[i];
        if (!(e.cullBits & visible)) continue;
        eRenderHooks::CullGeom(e.geom, dc, camera, id, viewport, frustum,
                               (e.cullBits & inside) ? eDrawContext::kClipInside : mFrustum::kVisible, 2);
    }
    dc.SetSunVisible();
    dc.SetSkyVisible();
    if (world && eRenderHooks::s_cullNonPlaced) eRenderHooks::s_cullNonPlaced(world, dc, camera, id, viewport, frustum);
}
