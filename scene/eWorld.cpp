// The world: filing geoms outside rooms, room lookups, the cull and volume-query
// ids, and the per-frame walks of the state-changed and needs-update rings.
#include "scene/eWorld.h"

#include "core/cRing.h"
#include "scene/eGeom.h"

unsigned int eWorld::s_nCullId = 1;
unsigned int eWorld::s_nVolumeCullId = 1;

namespace {

// Placement spheres carry this slack so that small moves do not re-file a geom.
constexpr float kPlacementSlack = 2.0f;

unsigned int NextId(unsigned int& counter) {
    if (++counter == 0) counter = 1;
    return counter;
}

}  // namespace

void eWorld::AddGeom(eGeom* geom, const mSphere& placement) {
    if (!(geom->GetGeomFlags() & eGeom::kActive) || placement.radius < 0.0f) return;
    cRingAdd(m_pFirstGeom, geom, &eGeom::WorldLinks);
}

void eWorld::RemoveGeom(eGeom* geom) { cRingRemove(m_pFirstGeom, geom, &eGeom::WorldLinks); }

void eWorld::UpdateGeomLocation(eGeom* geom) {
    eGeom::eGeomDrawState& d = geom->GetDrawState();
    const mSphere& v = d.worldVisSphere;
    if (v.IsEmpty()) return;
    // Without room sets no room holds the geom, so it is filed afresh in the world
    // under the new placement.
    d.placement = v;
    d.placement.radius += kPlacementSlack;
    RemoveGeom(geom);
    AddGeom(geom, d.placement);
}

eRoom* eWorld::GetRoomFromPos(const eRoom*, const mVec3&, bool) const { return nullptr; }

unsigned int eWorld::GetNextCullId() { return NextId(s_nCullId); }

unsigned int eWorld::GetNextVolumeCullId() { return NextId(s_nVolumeCullId); }

void eWorld::CleanGeomStateChangedList() {
    while (eGeom* g = m_pFirstStateChanged) {
        if (g->GetGeomFlags() & eGeom::kDirty) g->UpdateLocalToWorld();
        g->CopyUpdateToDrawState();
        // A geom that left the world is off the ring already.
        cRingRemove(m_pFirstStateChanged, g, &eGeom::StateChangedLinks);
    }
}

void eWorld::CleanGeomNeedsUpdateList() {
    while (eGeom* g = m_pFirstNeedsUpdate) {
        if (g->GetGeomFlags() & eGeom::kDirty)
            g->UpdateLocalToWorld();
        else
            g->RemoveFromNeedsUpdateList();
        cRingRemove(m_pFirstNeedsUpdate, g, &eGeom::NeedsUpdateLinks);
    }
}
