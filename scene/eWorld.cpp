// The world: filing geoms and volumes in rooms or in the world itself, room sets and
// lighting environments, the per-frame rings, volume queries and the visibility
// entry that culls a view.
#include "scene/eWorld.h"

#include <cfloat>

#include "core/cRing.h"
#include "math/mMath.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eIBLProbeTree.h"
#include "render/eRendererConfig.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eGeom.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eVolume.h"

// Files geoms and volumes by position, and walks that filing to answer volume queries and to cull
// a view. An object goes to the room found at its centre if that room accepts it, and otherwise to
// a ring the world owns. Changed geoms wait in rings that the two clean-up methods drain; the
// first of these also brings the room sets used for culling up to date with those used for filing.
// Each cull or volume query takes a new id from counters shared by all worlds.
unsigned int eWorld::s_nCullId = 1;
unsigned int eWorld::s_nVolumeCullId = 1;

namespace {

unsigned int NextId(unsigned int& counter) {
    // Zero is skipped on wrap-around because it is the id a volume holds before its first query:
    // after 0xFFFFFFFF the next id is 1.
    if (++counter == 0) counter = 1;
    return counter;
}

}  // namespace

eWorld::eWorld() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    // A world built before the renderer configuration exists gets no flat culler.
    if (config && config->m_bFlatCull) m_pFlatCull = new (&eGeom::s_geomMgrPool) eCull();
}

eWorld::~eWorld() {
    delete m_pFlatCull;
    m_pFlatCull = nullptr;
}

// --- Placement -----------------------------------------------------------------------------------

void eWorld::AddGeom(eGeom* geom, const mSphere& placement) {
    // Inactive geoms and negative radii are turned away silently, so UpdateGeomLocation can offer
    // a geom without checking first.
    if (!(geom->GetGeomFlags() & eGeom::kActive) || placement.radius < 0.0f) return;
    cRingAdd(m_pFirstGeom, geom, &eGeom::WorldLinks);
}

void eWorld::RemoveGeom(eGeom* geom) { cRingRemove(m_pFirstGeom, geom, &eGeom::WorldLinks); }

void eWorld::UpdateGeomLocation(eGeom* geom) {
    eGeom::eGeomDrawState& d = geom->GetDrawState();
    const mSphere v = d.worldVisSphere;
    // A geom with an empty sphere keeps whatever filing it had.
    if (v.IsEmpty()) return;
    eRoom* r = d.room;
    // Contains can answer with a different room, so only a result equal to r means the geom is
    // still where it was filed.
    const bool fits = r && r->Contains(d.localToWorld.position) == r;
    // The stored placement is wider than the geom by kPlacementSlack, and 2 means the sphere lies
    // wholly within it. A geom that moves by less than the slack without growing, and stays in its
    // room, is not filed again.
    if (!d.placement.IsEmpty() && d.placement.Contains(v) == 2 && fits) return;

    d.placement = v;
    d.placement.radius += kPlacementSlack;
    bool filed = false;
    if (fits) {
        filed = r->AddGeom(geom, d.placement, false);
        // After a refusal the geom must be out of the room, because the world's ring takes it
        // below.
        if (!filed) r->RemoveGeom(geom);
    } else {
        const bool fromWorld = !r;
        if (r)
            r->RemoveGeom(geom);
        else
            RemoveGeom(geom);
        if (!(geom->GetGeomFlags() & eGeom::kNoRoomLookup))
            if (eRoom* room = GetRoomFromPos(r, d.placement.GetCenter(), false))
                filed = room->AddGeom(geom, d.placement, fromWorld);
    }
    // The ring catches what no room took, including geoms flagged to skip the room lookup.
    if (!filed) AddGeom(geom, d.placement);
}

void eWorld::AddVolume(eVolume* volume, const mSphere& sphere) {
    if (!(volume->GetVolumeFlags() & eVolume::kActive) || sphere.radius < 0.0f) return;
    cRingAdd(m_pFirstVolume, volume, &eVolume::WorldLinks);
}

void eWorld::RemoveVolume(eVolume* volume) { cRingRemove(m_pFirstVolume, volume, &eVolume::WorldLinks); }

void eWorld::UpdateVolumeLocation(eVolume* volume) {
    // Volumes have no slack: each call files them again, even in an unchanged room, by the centre
    // of their sphere.
    mSphere s;
    volume->GetWorldVolume(&s);
    const mVec3 centre = s.GetCenter();
    eRoom* r = volume->GetRoom();
    bool filed = false;
    if (r && r->Contains(centre) == r) {
        filed = r->AddVolume(volume, s);
        if (!filed) r->RemoveVolume(volume);
    } else {
        if (r)
            r->RemoveVolume(volume);
        else
            RemoveVolume(volume);
        if (eRoom* room = GetRoomFromPos(r, centre, false)) filed = room->AddVolume(volume, s);
    }
    if (!filed) AddVolume(volume, s);
}

void eWorld::AddRoomSet(eRoomSet* set) {
    if (!set) return;
    // The set takes the first free slot and is dropped when there is none. A set added twice holds
    // two slots, and RemoveRoomSet clears both.
    for (eRoomSet*& slot : m_pRoomSets)
        if (!slot) {
            slot = set;
            return;
        }
}

void eWorld::RemoveRoomSet(eRoomSet* set) {
    for (eRoomSet*& slot : m_pRoomSets)
        if (slot == set) slot = nullptr;
}

void eWorld::MoveIntoRooms() {
    if (eGeom* first = m_pFirstGeom) {
        eGeom* g = first;
        do {
            if (g->GetGeomFlags() & eGeom::kDirty) g->UpdateLocalToWorld();
            // A geom in no room is only marked and queued here; its draw state is brought up to
            // date when CleanGeomStateChangedList next runs.
            if (!g->GetPrimaryRoom()) {
                g->SetGeomFlagsOnOff(eGeom::kForgetPlacement, 0);
                g->AddToStateChangedList();
            }
            // Read after the calls above, so a geom they took off the ring can end the walk with a
            // null link.
            g = g->m_drawState.worldNext;
        } while (g && g != m_pFirstGeom);
    }
    // Re-filing unlinks volumes from the ring being walked: walk a copy. Volumes
    // beyond the copy stay where they are.
    eVolume* moved[kMaxMovedVolumes];
    int count = 0;
    if (eVolume* first = m_pFirstVolume) {
        eVolume* v = first;
        do {
            moved[count++] = v;
            v = v->m_pWorldNext;
        } while (v != first && count < kMaxMovedVolumes);
    }
    for (int i = 0; i < count; ++i) UpdateVolumeLocation(moved[i]);
}

void eWorld::AddLightingEnvironment(cHandleT<eMeshInstanceDataManager> environment) {
    if (!environment.Get()) return;
    for (cHandleT<eMeshInstanceDataManager>& slot : m_lightingEnvironments) {
        // An environment already held in an earlier slot is not added again, and with all slots
        // taken the call does nothing.
        if (slot == environment) return;
        if (!slot.Get()) {
            slot = environment;
            // The latest added environment that has a probe tree sets the distance; one without a
            // tree leaves it alone.
            if (const eIBLProbeTree* tree = environment->GetIBLProbeTree()) m_fProbeDistance = tree->GetMaxDistance();
            return;
        }
    }
}

// --- Lookups -------------------------------------------------------------------------------------

eRoom* eWorld::GetRoomFromPos(const eRoom* hint, const mVec3& point, bool culling) const {
    // The hint is asked first and may name another room, which is why callers that need the same
    // room compare the result.
    if (hint)
        if (eRoom* room = hint->Contains(point)) return room;
    // Culling looks in its own copy of the sets, so it does not see a set before
    // CleanGeomStateChangedList has taken it over.
    for (const eRoomSet* set : culling ? m_pCullingRoomSets : m_pRoomSets)
        if (set)
            if (eRoom* room = set->GetRoomTree().Contains(point)) return room;
    return nullptr;
}

bool eWorld::IsPointInFluidVolume(const eRoom* hint, const mVec3& point) const {
    const eRoom* room = GetRoomFromPos(hint, point, false);
    return room && room->IsPointInFluidVolume(point);
}

int eWorld::GetIBLSamples(const mVec3& point, eIBLProbeSample* samples) const {
    auto tree = [&](int slot) -> const eIBLProbeTree* {
        const eMeshInstanceDataManager* m = m_lightingEnvironments[slot].Get();
        return m ? m->GetIBLProbeTree() : nullptr;
    };
    // The search widens to three and then nine times each tree's distance, stopping at the first
    // scale that yields a probe.
    for (float scale : {1.0f, 3.0f, 9.0f}) {
        for (int i = 0; i < eIBLProbeTree::kMaxSamples; ++i) samples[i] = eIBLProbeSample();
        float reach = 1.0f;
        for (int slot = 0; slot < kMaxLightingEnvironments; ++slot)
            if (const eIBLProbeTree* t = tree(slot)) {
                t->GetClosestIBLProbes(point, slot, samples, scale);
                reach = scale * t->GetMaxDistance();
            }
        int count = 0;
        float sum = 0.0f;
        for (int i = 0; i < eIBLProbeTree::kMaxSamples; ++i) {
            if (!samples[i].IsValid()) continue;
            ++count;
            // The search keeps squared distances; the weight is linear.
            samples[i].distance = reach - mSqrt(samples[i].distance);
            sum += samples[i].distance;
        }
        // Weights fall to 0 at the reach and are scaled to sum to 1: with reach 10, probes at
        // distances 2 and 6 weigh 8 and 4, giving about 0.667 and 0.333. The loop relies on valid
        // samples filling the array from the front. When every probe lies exactly at the reach the
        // sum is 0, and the division is skipped.
        if (sum > 0.0f)
            for (int i = 0; i < count; ++i) samples[i].distance /= sum;
        if (count) return count;
    }
    // Nothing was found even at scale 9, so the trees are offered one shared sample in turn, and
    // the probe it ends up with carries the whole weight. The result is 0 only if no tree supplied
    // one.
    for (int i = 0; i < eIBLProbeTree::kMaxSamples; ++i) samples[i] = eIBLProbeSample();
    for (int slot = 0; slot < kMaxLightingEnvironments; ++slot)
        if (const eIBLProbeTree* t = tree(slot)) t->GetClosestIBLProbe(point, slot, &samples[0]);
    if (!samples[0].IsValid()) return 0;
    samples[0].distance = 1.0f;
    return 1;
}

unsigned int eWorld::GetNextCullId() { return NextId(s_nCullId); }

unsigned int eWorld::GetNextVolumeCullId() { return NextId(s_nVolumeCullId); }

// --- Per-frame rings -----------------------------------------------------------------------------

void eWorld::CleanGeomStateChangedList() {
    bool appeared = false;
    // Sets added or removed since the last call reach culling here. A removed set is still walked
    // by views culled before then, so it must stay alive until this has run.
    for (int i = 0; i < kMaxRoomSets; ++i) {
        // A slot whose set changed without passing through null keeps its old copy.
        if (m_pRoomSets[i] && !m_pCullingRoomSets[i]) {
            m_pCullingRoomSets[i] = m_pRoomSets[i];
            appeared = true;
        } else if (!m_pRoomSets[i] && m_pCullingRoomSets[i]) {
            m_pCullingRoomSets[i] = nullptr;
        }
    }
    while (eGeom* g = m_pFirstStateChanged) {
        // A pending frame is applied first so that the copy to the draw state takes the new one.
        if (g->GetGeomFlags() & eGeom::kDirty) g->UpdateLocalToWorld();
        g->CopyUpdateToDrawState();
        // A geom that left the world is off the ring already.
        cRingRemove(m_pFirstStateChanged, g, &eGeom::StateChangedLinks);
    }
    // New rooms may take the maps that found none.
    if (appeared) eEnvironmentMap::UpdateAll();
}

void eWorld::CleanGeomNeedsUpdateList() {
    while (eGeom* g = m_pFirstNeedsUpdate) {
        if (g->GetGeomFlags() & eGeom::kDirty)
            g->UpdateLocalToWorld();
        else
            g->RemoveFromNeedsUpdateList();
        // Done after either branch, so the head moves on and the loop can end.
        cRingRemove(m_pFirstNeedsUpdate, g, &eGeom::NeedsUpdateLinks);
    }
}

// --- Volume queries ------------------------------------------------------------------------------

void eWorld::QueryVolumes(eVolumeQuery* query, const cBase* querier) {
    // One id covers the ring and all rooms, so a volume met twice is tested once.
    const unsigned int id = GetNextVolumeCullId();
    // The search is bypassed, but the volume's mask, object and sphere tests still apply.
    if (query->single) {
        query->single->QueryVolume(id, query, querier);
        return;
    }
    if (eVolume* first = m_pFirstVolume) {
        eVolume* v = first;
        do {
            v->QueryVolume(id, query, querier);
            v = v->m_pWorldNext;
        } while (v != first);
    }
    // These are the filing sets, not the culling copies, so a newly added set answers at once.
    for (const eRoomSet* set : m_pRoomSets)
        if (set) set->GetRoomTree().QueryVolumes(id, query, querier);
}

// --- Visibility ----------------------------------------------------------------------------------

void eWorld::Cull(eDrawContext& dc, const eCamera& camera, const eViewport& viewport, const mFrustum& frustum,
                  const mVec3& eye, bool noPortals, float minRadius) const {
    const unsigned int id = GetNextCullId();
    eRoom* room = camera.GetRoom();
    // The camera's room is kept while it can still place the eye; otherwise the room is looked up
    // without a hint.
    if (!room || !room->Contains(eye)) room = GetRoomFromPos(nullptr, eye, true);
    if (room && !noPortals) {
        room->CullPortals(dc, camera, id, minRadius, frustum, eye, viewport, cHandleT<ePortal>(), cHandleT<eRoom>());
    } else {
        // With no starting room, or with portals turned off, each set's whole tree is tested
        // against the frustum.
        for (const eRoomSet* set : m_pCullingRoomSets)
            if (set) set->GetRoomTree().Cull(dc, camera, id, minRadius, viewport, frustum, eye, noPortals);
    }
    // Tested after the rooms, since culling through portals can bring the sky into view. From
    // inside a room that shows no sky, the world's own geoms are skipped.
    if (!room || dc.IsSkyVisible() || noPortals) CullObjects(m_pFirstGeom, dc, camera, id, minRadius, viewport, frustum);
    // An eye in no room counts as outdoors, so sun and sky need no portal to show them.
    if (!room) {
        dc.SetSunVisible();
        dc.SetSkyVisible();
    }
    CullNonPlaced(dc, camera, id, viewport, frustum);
}

void eWorld::CullObjects(eGeom* first, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                         float minRadius, const eViewport& viewport, const mFrustum& frustum) const {
    if (!first) return;
    const bool anyMasks = (dc.GetRenderFlags() & eDrawContext::kRenderIgnoreCullMasks) != 0;
    eGeom* g = first;
    do {
        const eGeom::eGeomDrawState& d = g->GetDrawState();
        // Taken before the geom is culled, so the walk does not depend on what its Cull does.
        eGeom* next = d.worldNext;
        // The geom needs a shared bit in both masks. The ignore flag overrides both, but not the
        // size, frustum or occlusion tests.
        const bool masks = (d.cullFlags & dc.GetCullMask()) && (d.geomFlags & dc.GetGeomMask());
        // A radius equal to minRadius is already too small, so a limit of 0 also drops empty
        // spheres.
        if ((masks || anyMasks) && d.worldVisSphere.radius > minRadius) {
            // Zero means out of view; any other result goes to the geom as its clip mask.
            if (const unsigned int clip = frustum.Clip(d.worldVisSphere, mFrustum::kVisible)) {
                // Geoms that opt out of the occlusion test count as visible. For the others the
                // result of IsOccluded is used as a visibility, where 0 drops the geom.
                int visibility = 1;
                if (!(d.geomFlags & eGeom::kNoOcclusionTest))
                    visibility = dc.IsOccluded(camera, mOCS::Identity(), d.worldVisSphere);
                if (visibility) g->Cull(dc, camera, cullId, viewport, frustum, clip, visibility);
            }
        }
        g = next;
    } while (g && g != first);
}

void eWorld::CullRoomGeometry(eDrawContext& dc, const eCamera& camera, const eViewport& viewport,
                              const mFrustum& frustum) const {
    // This pass takes an id of its own, apart from any view's, and walks every culling set without
    // a starting room, portals or the world's ring.
    const unsigned int id = GetNextCullId();
    for (const eRoomSet* set : m_pCullingRoomSets)
        if (set) set->GetRoomTree().CullRoomGeometry(dc, camera, id, viewport, frustum);
}
