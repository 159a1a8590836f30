// The query iterators' ignore list, their geometric tests, what casts and culls do
// with a piece, and the walks over cull bins and mesh shapes.
#include "collision/eCollisionIterator.h"

#include <cstring>

#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "core/cStack.h"
#include "math/mCollideHit.h"
#include "scene/eGeom.h"
#include "scene/eSceneHooks.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"

// The static model's ray cast as the scene hook runs it (eStaticModelShapes.cpp).
bool eStaticModelShapeCastRay(const cBase* object, const eCollisionInfo& info, const mRay& ray, mCollideHit* hit);

// --- Ignore list ------------------------------------------------------------------------------

void eCollisionIgnore::AddIgnoreGeom(const eDynamicGeom* geom) {
    // A geom added once the list holds kMaxIgnoreGeoms is not recorded, so queries go on meeting
    // it. Adding the same geom twice uses up two places.
    if (m_nIgnoreGeoms < kMaxIgnoreGeoms) m_ignoreGeoms[m_nIgnoreGeoms++] = geom;
}

// Climbs from the geom through its parents and compares each with the whole list, so listing a
// parent covers whatever hangs below it, while listing a child leaves its parent in play. A null
// geom ends the climb before its first compare and is never ignored.
bool eCollisionIgnore::IsDynamicGeomIgnored(const eDynamicGeom* geom) const {
    if (m_nIgnoreGeoms == 0) return false;
    for (const eDynamicGeom* g = geom; g; g = g->GetParent())
        for (int i = 0; i < m_nIgnoreGeoms; ++i)
            if (m_ignoreGeoms[i] == g) return true;
    return false;
}

// --- The common walk --------------------------------------------------------------------------

template <typename Derived>
void (*eCollisionWorldSource<Derived>::s_traverseTrees)(Derived&) = nullptr;
// Both hooks start out null, and Traverse checks them before calling: until one is set for an
// iterator type, that kind of walk finds nothing for it.
template <typename Derived>
void (*eCollisionWorldSource<Derived>::s_traverseRigidBody)(Derived&) = nullptr;

// Picks exactly one source. The cull bins win over the rigid body when both options are set, and
// the trees serve only when neither is. An option whose bins or body is null yields an empty walk
// and does not fall back to the trees.
template <typename Derived, bool kCast>
void eCollisionIterator<Derived, kCast>::Traverse() {
    if (m_nOptions & kCollideUseCullBins) {
        if (m_pCullBins) TraverseCullBins();
    } else if (m_nOptions & kCollideUseRigidBody) {
        if (m_pBody && eCollisionWorldSource<Derived>::s_traverseRigidBody)
            eCollisionWorldSource<Derived>::s_traverseRigidBody(Self());
    } else if (eCollisionWorldSource<Derived>::s_traverseTrees) {
        eCollisionWorldSource<Derived>::s_traverseTrees(Self());
    }
}

// Sub-object 0 alone decides for the whole surface property; a surface without one counts as hard.
template <typename Derived, bool kCast>
bool eCollisionIterator<Derived, kCast>::IsSoft(const eGeom* geom, int surface) {
    const eSurfaceProperty* p = geom->GetSurfaceProperty(surface).GetSubObject(0);
    return p && p->GetSurfaceFlag(eSurfaceProperty::kSoft);
}

// Decides by surface alone whether a piece takes part, with no geometry involved. The tests run
// from mask presence through hit bits and ignore bits to softness, so the surface property is
// looked up only for pieces that the masks let through.
template <typename Derived, bool kCast>
bool eCollisionIterator<Derived, kCast>::PassesMeshPiece(const eGeom* geom, int surface, bool isStatic) const {
    // A surface that resolves to no mask can't be matched against the hit mask, so it is left out
    // of the query.
    const eCollisionMask* mask = geom->GetCollisionMask(surface).Get();
    if (!mask) return false;
    const unsigned int bits = mask->GetCollisionBits();
    if (!(bits & m_nHitMask)) return false;
    // One shared ignore bit is enough to refuse a piece, even if it also shares hit bits: bits 0x6
    // with hit mask 0x2 and ignore mask 0x4 are refused. The same piece passes if it is static and
    // kCollideNoStaticIgnoreMask is set.
    if (!(isStatic && (m_nOptions & kCollideNoStaticIgnoreMask)) && (bits & m_nIgnoreMask)) return false;
    return !((m_nOptions & kCollideIgnoreSoft) && IsSoft(geom, surface));
}

template <typename Derived, bool kCast>
void eCollisionIterator<Derived, kCast>::TraverseCullBins() {
    // What went into the bins passed its tests already; nothing is tested again.
    auto process = [this](const eCollisionInfo& info, bool isStatic) {
        // The frame has to be set before the piece is handed on, because ProcessCollisionInfo
        // works with the frame stored by the last SetLocalToWorld call.
        Self().SetLocalToWorld(info.shapeToWorld);
        Self().ProcessCollisionInfo(info.geom, info.shape, info.surfaceIndex, info.pieceIndex, info.colliderIndex,
                                    isStatic);
    };
    if (!(m_nOptions & kCollideSkipStatic))
        for (int i = 0; i < m_pCullBins->GetNumStatic(); ++i) process(m_pCullBins->GetStatic(i), true);
    if (!(m_nOptions & kCollideSkipDynamic))
        for (int i = 0; i < m_pCullBins->GetNumDynamic(); ++i) process(m_pCullBins->GetDynamic(i), false);
}

// Walks one mesh collider's box tree and hands on the triangle lists that pass both the surface
// and the box tests. Containment says how the query volume holds a box: 0 not at all, 1 partly or
// undecided, 2 wholly. The caller passes in the answer for the whole mesh.
template <typename Derived, bool kCast>
void eCollisionIterator<Derived, kCast>::TraverseMeshShape(const eGeom* geom, const eMeshShape* mesh,
                                                           const mOCS& frame, int containment,
                                                           unsigned short collider, bool isStatic) {
    const cArray<eMeshShapeNode>& nodes = mesh->GetNodes();
    const cArray<eMeshShapeTriList>& lists = mesh->GetTriLists();
    const cArray<mBox>& boxes = mesh->GetBoxes();
    // A static model keeps the union of the masks under each node.
    const eStaticModel* model = isStatic ? dcast<const eStaticModel*>(geom) : nullptr;
    // Node 0 is the root, so its mask covers the whole mesh: without a common bit no list can
    // pass, and the cost of changing frames is spared.
    if (model && !(model->GetMeshShapeCollisionMask(0) & m_nHitMask)) return;
    // Must come before the first ContainsLocalBox, which tests the query volume as brought into
    // this frame.
    Self().SetLocalToWorld(frame);
    // Neighbouring lists mostly share a surface: its answer is asked of the geom once
    // per run of them.
    int lastSurface = -1;
    bool lastPasses = false;
    auto passes = [&](int surface) {
        // Lists with surfaces 3, 3, 3, 7 ask the geom twice, while 3, 7, 3 asks three times, as
        // only the last answer is kept.
        if (surface != lastSurface) {
            lastPasses = PassesMeshPiece(geom, surface, isStatic);
            lastSurface = surface;
        }
        return lastPasses;
    };

    // With the whole mesh inside the volume no box can fail, so the lists are taken straight from
    // the array and only their surfaces are tested.
    if (containment == 2) {
        for (int t = 0; t < lists.GetSize(); ++t)
            if (passes(lists[t].surface))
                Self().ProcessCollisionInfo(geom, mesh, lists[t].surface, static_cast<unsigned int>(t), collider,
                                            isStatic);
        return;
    }
    // The walk starts by reading node 0, which an empty tree doesn't have.
    if (nodes.GetSize() == 0) return;

    cStack<eMeshShapeCullStackElem, kStackSize> stack;
    stack.Push({0, containment});
    // Node words come from data: a cycle ends once the walk has visited as many
    // nodes as the tree holds.
    int budget = nodes.GetSize();
    eMeshShapeCullStackElem e;
    while (budget-- > 0 && stack.Pop(&e)) {
        // Asked before the box test, so a subtree with no wanted surface costs no geometry. A node
        // dropped here has still used one unit of the budget.
        if (model && !(model->GetMeshShapeCollisionMask(e.node) & m_nHitMask)) continue;
        const eMeshShapeNode& node = nodes[e.node];
        // Children inherit their parent's containment through the stack. Below a node that is
        // wholly inside, this stays 2 and no more boxes are tested; below one that is partly
        // inside, each child is tested afresh and may turn out 0, 1 or 2.
        if (e.containment != 2) {
            e.containment = Self().ContainsLocalBox(boxes[static_cast<int>(node.box)]);
            if (!e.containment) continue;
        }
        // The index has two meanings: the first of a run of child nodes for an inner node, the
        // first triangle list for a leaf.
        const int first = static_cast<int>(node.GetIndex());
        if (!node.IsLeaf()) {
            // A refused push (a full stack) skips that subtree.
            for (int c = 0; c < node.GetNumChildren(); ++c) stack.Push({first + c, e.containment});
            continue;
        }
        // A leaf doesn't store how many lists it has: the run goes on until a list marked as the
        // leaf's end. The array bound stops a run that has no such mark.
        for (int t = first; t < lists.GetSize(); ++t) {
            const eMeshShapeTriList& list = lists[t];
            // A list sharing its leaf's box passed with the leaf.
            if (passes(list.surface) &&
                (e.containment == 2 || list.box == node.box ||
                 Self().ContainsLocalBox(boxes[static_cast<int>(list.box)]))) {
                Self().ProcessCollisionInfo(geom, mesh, list.surface, static_cast<unsigned int>(t), collider,
                                            isStatic);
                // Any one hit settles a line-of-sight query, so the rest of the mesh is dropped,
                // stacked nodes included.
                if (IsLOSHit()) return;
            }
            // The mark sits on the last list of the leaf itself, so it is read after that list has
            // had its turn, even when the list was refused.
            if (list.IsLeafEnd()) break;
        }
    }
}

// --- Casts ------------------------------------------------------------------------------------

template <typename Derived>
void eCastCollisionIterator<Derived>::SetLocalToWorld(const mOCS& frame) {
    // Stored ahead of the early return below, so the base's frame is up to date even when the
    // local ray is reused.
    this->m_localToWorld = frame;
    // Cull bins hold many pieces of one model in one frame: the local ray made for
    // the frame before stands while no hit has shortened the rays since.
    if (m_bLocalRayCurrent && std::memcmp(&m_frame, &frame, sizeof frame) == 0) return;
    // The order matters: the local ray is made from the world ray, which carries the length cut by
    // earlier hits, then its direction is brought to unit length, and only then is the slab built
    // from the finished ray.
    m_frame = frame;
    m_localRay.XformInv(m_worldRay, frame);
    m_localRay.dir.Normalize();
    m_localSlab.Set(m_localRay);
    m_bLocalRayCurrent = true;
}

// Casts against one piece in the collider's space and keeps the result if it is the nearest so
// far. A kept hit shortens the rays, so the walk narrows as it goes and the order of the pieces
// affects only the cost and which of several equal hits stays.
template <typename Derived>
void eCastCollisionIterator<Derived>::ProcessCollisionInfo(const eGeom* geom, const eShape* shape,
                                                           unsigned short surface, unsigned int piece,
                                                           unsigned short collider, bool) {
    const unsigned int options = this->m_nOptions;
    const eCollisionInfo info(geom, shape, surface, piece, collider, m_frame,
                              (options & kCollideCheckBackfaces) != 0, (options & kCollideHitFromInside) != 0);
    mCollideHit cast;
    if (!static_cast<const Derived*>(this)->Cast(info, &cast)) return;
    // Written to the member, since options is a copy that ends with this call. It comes before the
    // distance and softness checks, so a hit that isn't kept as the best still counts as blocking
    // the line.
    if (options & kCollideLineOfSight) this->m_nOptions |= kCollideLineOfSightHit;
    // Equal distances keep the earlier hit.
    if (m_bFound && !(cast.distance < m_fBestDistance)) return;

    eRayHit hit;
    hit.distance = cast.distance;
    // The position takes the full frame, but the normal only its basis, as a direction must not be
    // shifted. The distance is carried over unchanged, which relies on frames that do not scale.
    hit.position.Xform(cast.position, m_frame);
    hit.normal.Xform(cast.normal, m_frame.basis);
    hit.pieceIndex = static_cast<int>(piece);
    hit.colliderIndex = collider;
    hit.geom = geom;
    hit.shape = shape;
    hit.surface = geom->GetSurfaceProperty(surface);
    hit.mask = geom->GetCollisionMask(surface);
    const eSurfaceProperty* property = hit.surface.GetSubObject(0);
    // A soft hit goes to the collector and leaves the rays at their length, so hard surfaces
    // behind it can still be found. Without a collector it is treated like any other hit and ends
    // up in m_pHit.
    if (m_pCollector && property && property->GetSurfaceFlag(eSurfaceProperty::kSoft)) {
        m_pCollector->AddHit(hit);
        return;
    }
    // Later boxes beyond this hit fail their test.
    m_bLocalRayCurrent = false;
    // The local ray and slab are cut along with the world ones because the rest of this mesh is
    // walked without another SetLocalToWorld.
    m_worldRay.length = cast.distance;
    m_localRay.length = cast.distance;
    m_worldSlab.length = cast.distance;
    m_localSlab.length = cast.distance;
    m_bFound = true;
    m_fBestDistance = cast.distance;
    *m_pHit = hit;
    // Soft hits arrive in walk order, not by distance, so some gathered earlier may lie behind
    // this hit: with soft hits at 3 and 7, a hard one at 5 hides the second.
    if (m_pCollector) m_pCollector->ClearFartherHits(cast.distance);
}

// The world form: it has neither bins nor body, so Traverse goes to the trees as long as the
// options name no other source.
eRayCollisionIterator::eRayCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask,
                                             unsigned int options, const mRay& ray, eRayHit* hit,
                                             eRaySoftHitCollector* collector)
    : eCastCollisionIterator(hitMask, ignoreMask, ownMask, options, nullptr, nullptr, "Cast Ray", ray, hit,
                             collector) {}

// The masks can be 0 because the walk over the bins doesn't consult them. The option is added here
// so that Traverse reads the bins whatever the caller passed.
eRayCollisionIterator::eRayCollisionIterator(eCollisionCullBins* bins, unsigned int options, const mRay& ray,
                                             eRayHit* hit, eRaySoftHitCollector* collector)
    : eCastCollisionIterator(0, 0, 0, options | kCollideUseCullBins, bins, nullptr, "Cast Ray", ray, hit,
                             collector) {}

// Callers must not pass kCollideUseCullBins here: Traverse looks at it first and, with null bins,
// would never reach the body.
eRayCollisionIterator::eRayCollisionIterator(eRigidBodyState* body, unsigned int options, const mRay& ray,
                                             eRayHit* hit, eRaySoftHitCollector* collector)
    : eCastCollisionIterator(0, 0, 0, options | kCollideUseRigidBody, nullptr, body, "Cast Ray", ray, hit,
                             collector) {}

bool eRayCollisionIterator::Cast(const eCollisionInfo& info, mCollideHit* hit) const {
    const eGeom* geom = info.geom;
    // A static model's cast finds its shape through its template and mesh, and the
    // scene hook asks its type again: for the pieces of one model that follow one
    // another in a walk or in the bins, the shape found first stands.
    if (geom->GetType() == eStaticModel::Type() && eSceneHooks::s_shapeCastRay == &eStaticModelShapeCastRay) {
        // The geom is the key of this one-entry cache. A model without a mesh or a collision shape
        // is remembered with a null shape, so its further pieces miss at once without a new
        // lookup.
        if (geom != m_pShapeGeom) {
            const eStaticMesh* mesh = static_cast<const eStaticModel*>(geom)->GetMesh();
            const cBase* object = mesh ? mesh->GetCollisionShape() : nullptr;
            m_pShape = object ? dcast<const eShape*>(object) : nullptr;
            m_pShapeGeom = geom;
        }
        return m_pShape && m_pShape->CastRay(m_localRay, info, &hit->position, &hit->normal, &hit->distance);
    }
    // Static models come this way too when another ray cast hook is installed, since the shortcut
    // above stands in for that one function only.
    return geom->CastRay(info, m_localRay, hit);
}

eSphereCollisionIterator::eSphereCollisionIterator(unsigned int hitMask, unsigned int ignoreMask,
                                                   unsigned int ownMask, unsigned int options, const mRay& ray,
                                                   float radius, eRayHit* hit, eRaySoftHitCollector* collector)
    : eCastCollisionIterator(hitMask, ignoreMask, ownMask, options, nullptr, nullptr, "Cast Sphere", ray, hit,
                             collector),
      m_fRadius(radius) {}

// The bin and body forms carry the ray's name.
eSphereCollisionIterator::eSphereCollisionIterator(eCollisionCullBins* bins, unsigned int options, const mRay& ray,
                                                   float radius, eRayHit* hit, eRaySoftHitCollector* collector)
    : eCastCollisionIterator(0, 0, 0, options | kCollideUseCullBins, bins, nullptr, "Cast Ray", ray, hit,
                             collector),
      m_fRadius(radius) {}

eSphereCollisionIterator::eSphereCollisionIterator(eRigidBodyState* body, unsigned int options, const mRay& ray,
                                                   float radius, eRayHit* hit, eRaySoftHitCollector* collector)
    : eCastCollisionIterator(0, 0, 0, options | kCollideUseRigidBody, nullptr, body, "Cast Ray", ray, hit,
                             collector),
      m_fRadius(radius) {}

// A sphere moving along the ray touches a box only if its centre's path meets the box grown by the
// radius. The grown box keeps square corners, so a near miss at a corner may pass, but no touched
// box is refused. The answer is never 2, so boxes further down go on being tested.
int eSphereCollisionIterator::ContainsWorldBox(const mBox& box) const {
    mBox grown = box;
    grown.Grow(mVec3(m_fRadius, m_fRadius, m_fRadius));
    return m_worldSlab.Meets(grown) ? 1 : 0;
}

// The same idea is exact for spheres: a cast of radius 0.5 against a sphere of radius 2 is a ray
// against one of radius 2.5.
int eSphereCollisionIterator::ContainsWorldSphere(const mSphere& sphere) const {
    return m_worldRay.Intersect(mSphere(sphere.GetCenter(), sphere.radius + m_fRadius)) ? 1 : 0;
}

// Works in the frame of the last SetLocalToWorld. The radius is used as it is, which again relies
// on that frame not scaling.
int eSphereCollisionIterator::ContainsLocalBox(const mBox& box) const {
    mBox grown = box;
    grown.Grow(mVec3(m_fRadius, m_fRadius, m_fRadius));
    return m_localSlab.Meets(grown) ? 1 : 0;
}

bool eSphereCollisionIterator::Cast(const eCollisionInfo& info, mCollideHit* hit) const {
    return info.geom->CastSphere(info, m_localRay, m_fRadius, hit);
}

// --- Culls ------------------------------------------------------------------------------------

template <typename Derived>
void eCullCollisionIterator<Derived>::ProcessCollisionInfo(const eGeom* geom, const eShape* shape,
                                                           unsigned short surface, unsigned int piece,
                                                           unsigned short collider, bool isStatic) {
    const unsigned int options = this->m_nOptions;
    // The frame is copied into the piece, so a consumer can still place it after the walk has
    // moved on to other colliders.
    const eCollisionInfo info(geom, shape, surface, piece, collider, this->m_localToWorld,
                              (options & kCollideCheckBackfaces) != 0, (options & kCollideHitFromInside) != 0);
    // A callback takes the piece in place of the bins, not in addition to them. With neither set
    // the piece is dropped.
    if (this->m_pProcess)
        this->m_pProcess(info, this->m_pUserData);
    else if (this->m_pCullBins)
        this->m_pCullBins->AddInfo(info, isStatic);
}

eSphereCullCollisionIterator::eSphereCullCollisionIterator(unsigned int hitMask, unsigned int ignoreMask,
                                                           unsigned int ownMask, unsigned int options,
                                                           eCollisionCullBins* bins, const mSphere& sphere)
    : eCullCollisionIterator(hitMask, ignoreMask, ownMask, options, bins, nullptr, "Cull Sphere"),
      m_worldSphere(sphere),
      m_localSphere(sphere) {}

// The bins here receive the pieces; the source is the body, chosen by the added option.
eSphereCullCollisionIterator::eSphereCullCollisionIterator(eRigidBodyState* body, unsigned int options,
                                                           eCollisionCullBins* bins, const mSphere& sphere)
    : eCullCollisionIterator(0, 0, 0, options | kCollideUseRigidBody, bins, body, "Cull Sphere"),
      m_worldSphere(sphere),
      m_localSphere(sphere) {}

// For a cull sphere of radius 5 and a tested one of radius 2 the sum is 7 and the difference 3:
// centres 8 apart give 0, 5 apart give 1, and 3 apart give 2, as the inner limit counts as inside.
int eSphereCullCollisionIterator::ContainsWorldSphere(const mSphere& sphere) const {
    // A sphere of radius 0 or less is taken as holding nothing, even when its centre lies inside
    // the cull sphere.
    if (sphere.radius <= 0.0f) return 0;
    const float d2 = m_worldSphere.GetCenter().DistanceSquared(sphere.GetCenter());
    const float sum = m_worldSphere.radius + sphere.radius;
    if (d2 > sum * sum) return 0;
    const float diff = m_worldSphere.radius - sphere.radius;
    // The radii are compared first because squaring loses the sign of the difference: a cull
    // sphere of radius 2 inside one of radius 5 would otherwise pass as containing it.
    return m_worldSphere.radius > sphere.radius && d2 <= diff * diff ? 2 : 1;
}

void eSphereCullCollisionIterator::SetLocalToWorld(const mOCS& frame) {
    m_localToWorld = frame;
    // Made from the world sphere each time, never from the last local one, so frames don't add up
    // from collider to collider.
    m_localSphere.XformInv(m_worldSphere, frame);
}

eBoxCullCollisionIterator::eBoxCullCollisionIterator(unsigned int hitMask, unsigned int ignoreMask,
                                                     unsigned int ownMask, unsigned int options,
                                                     eCollisionCullBins* bins, const mBox& box)
    : eCullCollisionIterator(hitMask, ignoreMask, ownMask, options, bins, nullptr, "Cull Box"),
      m_worldBox(box),
      m_localBox(box) {}

// The origin and its option belong together: the flag is forced on here, so a caller can't supply
// an origin that goes unmarked.
eBoxCullCollisionIterator::eBoxCullCollisionIterator(const mVec3& origin, unsigned int hitMask,
                                                     unsigned int ignoreMask, unsigned int ownMask,
                                                     unsigned int options, eCollisionCullBins* bins, const mBox& box)
    : eCullCollisionIterator(hitMask, ignoreMask, ownMask, options | kCollideUseOrigin, bins, nullptr, "Cull Box"),
      m_worldBox(box),
      m_localBox(box) {
    m_origin = origin;
}

void eBoxCullCollisionIterator::SetLocalToWorld(const mOCS& frame) {
    m_localToWorld = frame;
    m_localBox.XformInv(m_worldBox, frame);
}

// The template bodies live in this source file, so each iterator type used elsewhere has to be
// instantiated here. A new iterator needs its own line in each group that applies, or its users
// will fail to link.
template struct eCollisionWorldSource<eRayCollisionIterator>;
template struct eCollisionWorldSource<eSphereCollisionIterator>;
template struct eCollisionWorldSource<eSphereCullCollisionIterator>;
template struct eCollisionWorldSource<eBoxCullCollisionIterator>;
template class eCollisionIterator<eRayCollisionIterator, true>;
template class eCollisionIterator<eSphereCollisionIterator, true>;
template class eCollisionIterator<eSphereCullCollisionIterator, false>;
template class eCollisionIterator<eBoxCullCollisionIterator, false>;
template class eCastCollisionIterator<eRayCollisionIterator>;
template class eCastCollisionIterator<eSphereCollisionIterator>;
template class eCullCollisionIterator<eSphereCullCollisionIterator>;
template class eCullCollisionIterator<eBoxCullCollisionIterator>;
