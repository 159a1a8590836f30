// Ray and sphere casts through the collision query iterators.
#include "collision/eRayCast.h"

#include "collision/eCollisionIterator.h"
#include "collision/eContactCollector.h"
#include "collision/eSweptVolumeCollisionHandler.h"

// Runs a cast by handing its masks, switches and ignore list to a collision iterator, which
// traverses the scene and fills the cast's hit record. A sphere cast with a method other than 0
// works in two stages: a cull gathers the colliders within reach into bins, then a swept-sphere
// handler moves the sphere through those bins. The handler reports through a callback that writes
// into the same hit record, so the record has to outlive the run.
unsigned int eSweptTest::GetOptions() const {
    return (m_bIgnoreSoft ? kCollideIgnoreSoft : 0u) | (m_bCheckBackfaces ? kCollideCheckBackfaces : 0u) |
           (m_bMutualMask ? kCollideMutualMask : 0u) | (m_bHitFromInside ? kCollideHitFromInside : 0u) |
           (m_bSkipStatic ? kCollideSkipStatic : 0u);
}

bool eRayCast::Intersect() {
    if (m_ray.length == 0.0f) return false;
    m_hit.distance = FLT_MAX;
    eRayCollisionIterator it(m_nHitMask, m_nIgnoreMask, m_nOwnMask,
                             GetOptions() | (m_bLineOfSight ? kCollideLineOfSight : 0u), m_ray, &m_hit, nullptr);
    AddIgnoresTo(it);
    it.Traverse();
    return it.Found();
}

eSphereCast::eSphereCast(const mVec3& start, const mVec3& end, float radius, unsigned int hitMask,
                         unsigned int ignoreMask)
    : eSweptTest(hitMask, ignoreMask), m_start(start), m_end(end), m_fRadius(radius), m_sphere(start, radius) {
    // The ray is built only to derive direction and length from the two points.
    const mRay ray(start, end);
    m_sweep.start = start;
    m_sweep.end = end;
    m_sweep.dir = ray.dir;
    m_sweep.length = ray.length;
}

bool eSphereCast::Intersect() {
    if (m_sweep.length == 0.0f || m_fRadius == 0.0f) return false;
    if (m_nMethod != 0) return IntersectSliding();
    m_hit.distance = FLT_MAX;
    mRay ray;
    ray.start = m_sweep.start;
    ray.dir = m_sweep.dir;
    ray.length = m_sweep.length;
    eSphereCollisionIterator it(m_nHitMask, m_nIgnoreMask, m_nOwnMask, GetOptions(), ray, m_fRadius, &m_hit,
                                nullptr);
    AddIgnoresTo(it);
    it.Traverse();
    return it.Found();
}

bool eSphereCast::IntersectSliding() {
    m_hit.distance = FLT_MAX;
    // Everything the whole move could reach.
    eCollisionCullBins bins;
    const unsigned int options = (m_bIgnoreSoft ? kCollideIgnoreSoft : 0u) | (m_bMutualMask ? kCollideMutualMask : 0u);
    // With radius 0.5 and length 3 the cull sphere has radius 3.5 about the start, which holds the
    // sphere wherever a path of that length bends.
    eSphereCullCollisionIterator cull(m_nHitMask, m_nIgnoreMask, m_nOwnMask, options, &bins,
                                      mSphere(m_sweep.start, m_fRadius + m_sweep.length));
    AddIgnoresTo(cull);
    cull.Traverse();

    eSweptSphereCollisionHandler handler;
    handler.SetFlags(eCollisionHandler::kSlidePasses);
    handler.SetCullBins(&bins);
    handler.SetSweep(m_sweep);
    handler.SetDirection(m_sweep.dir);
    handler.Set(m_sphere);
    handler.SetCallback(eSphereCastContactCallback, &m_hit);
    handler.SetCollided(false);
    const bool collided = handler.Run();
    // This must follow Run, because the callback writes the contact point into the same field. It
    // is set without a contact too.
    m_hit.position = handler.GetSphere().GetCenter();
    return collided;
}

void eSphereCastContactCallback(eContactCollector*, void* user, eContact* contacts, int count) {
    // An empty list keeps the contact of an earlier call; a later list that is not empty replaces
    // it.
    if (count <= 0) return;
    eRayHit* hit = static_cast<eRayHit*>(user);
    const eContact& c = contacts[0];
    hit->position = c.point;
    hit->normal = c.normal;
    hit->distance = c.distance;
    hit->pieceIndex = 0;
    hit->colliderIndex = c.colliderIndex;
    hit->geom = c.geom;
    hit->surface = c.surface;
    hit->mask = c.mask;
}
