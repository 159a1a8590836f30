// Culling through rooms: a room's objects and model, the portal walk that narrows
// the view from room to room, and the test whether sunlight reaches a room.
#include "core/cStack.h"
#include "math/mFrustum.h"
#include "math/mSphere.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRendererConfig.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eGeomTemplate.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"

namespace {

// The cull-flag test of the world's walk: the view's masks, or every geom when
// the context ignores them.
bool PassesMasks(const eDrawContext& dc, const eGeom::eGeomDrawState& d) {
    return ((d.cullFlags & dc.GetCullMask()) && (d.geomFlags & dc.GetGeomMask())) ||
           (dc.GetRenderFlags() & eDrawContext::kRenderIgnoreCullMasks);
}

// Cull types that draw the scene itself (not shadow views) compute scissors and
// ask for sun and sky.
constexpr unsigned int kSceneCullTypes = 0x7;

// The sun shaft's end planes lie this far from the camera along the sun.
constexpr float kSunShaftReach = 512.0f;

// The smallest rectangle holding both, with any gap between them included. Left edges 10 and 40
// with widths 20 and 10 give right edges 30 and 50, so the result starts at 10 and is 40 wide.
eViewport Bounding(const eViewport& a, const eViewport& b) {
    const int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
    const int ax1 = a.x + a.width, bx1 = b.x + b.width, ay1 = a.y + a.height, by1 = b.y + b.height;
    const int x1 = ax1 > bx1 ? ax1 : bx1, y1 = ay1 > by1 ? ay1 : by1;
    return eViewport(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

// Can run several times for one cull id, once for each portal path into the room, since another
// portal can show other objects. What stands below the visit check happens once per id.
void eRoom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                 const eViewport& viewport, const mFrustum& frustum, bool) {
    const int scissor = dc.GetCurrentScissor();
    dc.SetCurrentScissor(-1);
    CullObjects(dc, camera, cullId, minRadius, viewport, frustum);
    dc.SetCurrentScissor(scissor);

    if (m_pModelGeom && PassesMasks(dc, m_pModelGeom->GetDrawState()))
        m_pModelGeom->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);

    if (m_nVisitId == cullId) return;
    m_nVisitId = cullId;
    // IsSunVisible is asked before CanSeeOutside, so once one room has seen the sun the walk
    // through the portals is not repeated for the others.
    if ((camera.GetCullType() & kSceneCullTypes) && camera.IsSunEnabled() && !dc.IsSunVisible() &&
        CanSeeOutside(camera))
        dc.SetSunVisible();
    if (IsOutdoor()) dc.SetSkyVisible();
    if (eEnvironmentMap* map = m_environmentMap.Get()) map->Cull(camera);
}

// The flat-cull switch picks the source: the room's ring of entries, or its geom tree. Filing
// fills the ring in both modes but the tree only when the switch is off.
void eRoom::CullObjects(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                        const eViewport& viewport, const mFrustum& frustum) {
    const unsigned int cameraMask = camera.GetCameraMask().Get();
    // One geom: template and cull id first, then the world's tests. A clip mask of
    // 0x7F comes from a node wholly inside the view.
    auto cullGeom = [&](eGeom* geom, unsigned int nodeMask, unsigned int mode) {
        eGeom::eGeomDrawState& d = geom->GetDrawState();
        const eGeomTemplate* tmpl = geom->GetTemplate();
        if (tmpl && !(tmpl->GetVisibilityMask() & cameraMask)) return;
        // The stamp is set only after a geom has been culled, so one that misses this frustum can
        // still be found through another portal under the same id.
        if (d.lastCullId == cullId) return;
        // The radius must be strictly greater: with a minimum of 0, a geom of radius 0 is dropped.
        if (!PassesMasks(dc, d) || !(d.worldVisSphere.radius > minRadius)) return;
        unsigned int clip = nodeMask;
        if (clip != eDrawContext::kClipInside && !(clip = frustum.Clip(d.worldVisSphere, mFrustum::kVisible))) return;
        int visibility = 1;
        // Zero from IsOccluded drops the geom, so a nonzero result counts as visible, and it is
        // passed on as the last argument of the geom's Cull. Geoms that skip the test keep 1.
        if (mode == 1 && !(d.geomFlags & eGeom::kNoOcclusionTest)) {
            visibility = dc.IsOccluded(camera, mOCS::Identity(), d.worldVisSphere);
            if (!visibility) return;
        }
        geom->Cull(dc, camera, cullId, viewport, frustum, clip, static_cast<unsigned int>(visibility));
        // A geom filed in several rooms is culled once.
        d.lastCullId = cullId;
    };

    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    if (config && config->m_bFlatCull) {
        if (eRoomEntry* first = m_pGeomEntries) {
            eRoomEntry* e = first;
            do {
                // The link is read before the geom is culled, so the walk does not depend on the
                // entry afterwards.
                eRoomEntry* next = e->roomNext;
                cullGeom(static_cast<eGeom*>(e->object), mFrustum::kVisible, 1);
                e = next;
            } while (e != first);
        }
        return;
    }
    if (!m_geomTree.GetRoot()) return;
    cStack<eVisibleGeomCullStackElem, eVisibleGeomCullStackElem::kStackSize> stack;
    stack.Push({m_geomTree.BalancedRoot(), mFrustum::kVisible, 1});
    eVisibleGeomCullStackElem top;
    while (stack.Pop(&top)) {
        mBox bounds;
        top.node.GetAABB(&bounds);
        unsigned int mask = top.clipMask;
        // Children of a wholly visible node inherit kClipInside and skip the box test, as their
        // geoms skip the sphere test. Otherwise they start from the mask returned here, and zero
        // drops the whole branch.
        if (mask != eDrawContext::kClipInside && !(mask = frustum.Clip(bounds, mask))) continue;
        for (auto o = top.node.FirstObject(); o; ++o) cullGeom(o->geom, mask, top.occlusionMode);
        for (int i = 0; i < 3; ++i)
            if (eVisibleGeomAABBTree::eNodeIterator child = top.node.GetChild(i))
                stack.Push({child, mask, top.occlusionMode});
    }
}

void eRoom::CullRoomGeometry(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                             const mFrustum& frustum) {
    // Shares the visit mark with Cull, so an id that Cull has already used on this room does
    // nothing here.
    if (m_nVisitId == cullId) return;
    m_nVisitId = cullId;
    if (IsIndoor() && m_pRoomGeom) m_pRoomGeom->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

// --- The portal walk -----------------------------------------------------------------------------

void eRoom::CullPortals(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                        const mFrustum& frustum, const mVec3& eye, const eViewport& viewport,
                        cHandleT<ePortal> through, cHandleT<eRoom> previous) {
    // -1 stands for no entry portal. It stays when the handle is null or names a portal this room
    // does not list, and the walk then leaves out the portal-to-portal visibility test.
    int index = -1;
    if (through.GetValue())
        for (int i = 0; i < m_portals.GetSize(); ++i)
            if (m_portals[i] == through) {
                index = i;
                break;
            }
    CullThroughPortals(dc, camera, cullId, minRadius, frustum, eye, viewport, index, previous);
}

void eRoom::CullThroughPortals(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                               const mFrustum& frustum, const mVec3& eye, const eViewport& viewport, int through,
                               cHandleT<eRoom> previous) {
    const int scissor = dc.GetCurrentScissor();
    // A room reached through two doors keeps one scissor index, whose rectangle grows to cover
    // both views: spans 100 to 200 and 300 to 400 become 100 to 400. The test has to come before
    // Cull, which sets the visit mark.
    if (m_nVisitId != cullId)
        m_nScissorIndex = dc.AddScissorRect(viewport);
    else if (m_nScissorIndex >= 0 && m_nScissorIndex < dc.GetNumScissorRects())
        dc.UpdateScissorRect(m_nScissorIndex, Bounding(dc.GetScissorRect(m_nScissorIndex), viewport));
    dc.SetCurrentScissor(m_nScissorIndex);

    Cull(dc, camera, cullId, minRadius, viewport, frustum, false);
    // Rooms on the current path carry this flag, so two connected rooms do not call each other
    // without end. Clearing it on leaving lets another path enter the room under the same id.
    m_bTraversing = 1;

    const bool screen = (camera.GetCullType() & kSceneCullTypes) != 0;
    for (int j = 0; j < m_portals.GetSize(); ++j) {
        if (through >= 0 && !IsPortalVisible(through, j)) continue;
        const ePortal* portal = m_portals[j].Get();
        if (!portal || !portal->IsActive()) continue;
        const bool reverse = IsPortalReverse(j);
        if (!portal->IsFacing(eye, reverse)) continue;
        mFrustum narrowed;
        eViewport rect = viewport;
        if (!portal->Clip(camera, eye, viewport, frustum, reverse, &narrowed, screen ? &rect : nullptr)) continue;
        if (!dc.IsOccluded(camera, mOCS::Identity(), ePortal::kNumCorners, portal->GetCorners())) continue;
        eRoom* beyond = portal->GetConnectedRoom(reverse).Get();
        if (!beyond || beyond->m_bTraversing) continue;
        // The room beyond finds this portal among its own.
        int back = -1;
        // When the portal is not found, back stays -1 and the room beyond skips the visibility
        // test between portals; m_bTraversing still keeps the walk from turning straight back.
        for (int i = 0; i < beyond->m_portals.GetSize(); ++i)
            if (beyond->m_portals[i] == m_portals[j]) {
                back = i;
                break;
            }
        beyond->CullThroughPortals(dc, camera, cullId, minRadius, narrowed, eye, rect, back, previous);
    }

    m_bTraversing = 0;
    dc.SetCurrentScissor(scissor);
}

// --- Sunlight ------------------------------------------------------------------------------------

namespace {

mVec3 SunDirection(const eCamera& camera) {
    mVec3 s;
    s.SetHP(camera.GetSunHeading(), camera.GetSunPitch());
    return s;
}

}  // namespace

// Starts the sun walk in this room: a portal facing the sun direction gets a shaft of its own, and
// the overload with a frustum carries on from the room beyond.
bool eRoom::CanSeeOutside(const eCamera& camera) {
    if (IsOutdoor()) return true;
    // Separate from m_bTraversing because this walk runs from inside Cull, while rooms on the
    // portal path still have that flag set; the sun may have to pass through them.
    m_bSunTraversing = 1;
    const mVec3 s = SunDirection(camera);
    const mVec3& c = camera.GetPosition();
    bool seen = false;
    for (int j = 0; j < m_portals.GetSize() && !seen; ++j) {
        const ePortal* portal = m_portals[j].Get();
        if (!portal || !portal->IsActive()) continue;
        const bool reverse = IsPortalReverse(j);
        eRoom* beyond = portal->GetConnectedRoom(reverse).Get();
        if (!portal->IsFacingDirection(s, reverse) || !beyond) continue;
        // The portal's rectangle swept along the sun, cut off at the shaft's reach.
        mFrustum shaft;
        shaft.plane[mFrustum::kNear].Set(-s, -s.Dot(c) - kSunShaftReach);
        shaft.plane[mFrustum::kFar].Set(s, s.Dot(c) + kSunShaftReach);
        // Planes 2 to 5 take the four edges in turn: k = 5 runs from corner 3 to corner 0, since 4
        // % 4 is 0. The two cross products remove from the edge its part along the sun. With s =
        // (0,0,1) and an edge along (1,0,0) the normal comes out as (1,0,0), through the edge's
        // first corner.
        for (int k = 2; k <= 5; ++k) {
            const mVec3& from = portal->GetCorner(k - 2);
            mVec3 e = portal->GetCorner((k - 1) % 4) - from;
            e.Normalize();
            mVec3 n;
            n.Cross(s, e);
            n.Normalize();
            n.Cross(n, s);
            n.Normalize();
            shaft.plane[k].Set(n, n.Dot(from));
        }
        if (!beyond->m_bSunTraversing) seen = beyond->CanSeeOutside(camera, camera.GetViewport(), shaft);
    }
    m_bSunTraversing = 0;
    return seen;
}

bool eRoom::CanSeeOutside(const eCamera& camera, const eViewport& viewport, const mFrustum& frustum) {
    if (IsOutdoor()) return true;
    m_bSunTraversing = 1;
    const mVec3 s = SunDirection(camera);
    bool seen = false;
    for (int j = 0; j < m_portals.GetSize() && !seen; ++j) {
        const ePortal* portal = m_portals[j].Get();
        if (!portal || !portal->IsActive()) continue;
        const bool reverse = IsPortalReverse(j);
        if (!portal->IsFacingDirection(s, reverse)) continue;
        mFrustum narrowed;
        if (!portal->Clip(camera, camera.GetPosition(), viewport, frustum, reverse, &narrowed, nullptr)) continue;
        eRoom* beyond = portal->GetConnectedRoom(reverse).Get();
        if (beyond && !beyond->m_bSunTraversing) seen = beyond->CanSeeOutside(camera, viewport, narrowed);
    }
    m_bSunTraversing = 0;
    return seen;
}
