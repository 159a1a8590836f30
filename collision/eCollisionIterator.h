// The collision world's queries: which pieces a ray or a swept sphere meets first,
// and which lie in a sphere or a box. One walk serves all four (the broadphase's two
// collision-geom trees, a body's collision pairs or pre-filled cull bins, and the
// node trees of mesh shapes); each iterator supplies its geometric tests and what it
// does with a piece. The walks over the physics world's trees and a body's pairs are
// the physics world's: it installs them as the queries' world source.
#pragma once
#include <cstdint>
#include <new>

#include "collision/eCollisionInfo.h"
#include "collision/eRayHit.h"
#include "collision/eScratchArray.h"
#include "collision/eVectorLanes.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mMath.h"
#include "math/mVec.h"

class eDynamicGeom;
class eDynamicModel;
class eGeom;
class eMeshShape;
class eRigidBodyState;
class eShape;
struct mCollideHit;

// Geoms a query passes by; each hides its whole hierarchy below it.
class eCollisionIgnore {
public:
    static constexpr int kMaxIgnoreGeoms = 8;

    // A ninth is dropped.
    void AddIgnoreGeom(const eDynamicGeom* geom);
    // The geom or any geom on its parent chain is listed (compared by address).
    bool IsDynamicGeomIgnored(const eDynamicGeom* geom) const;
    int GetNumIgnoreGeoms() const { return m_nIgnoreGeoms; }

protected:
    const eDynamicGeom* m_ignoreGeoms[kMaxIgnoreGeoms] = {};
    int m_nIgnoreGeoms = 0;
};

// What a cull found, kept on the caller's stack for a later consumer: a full bin
// drops further records.
class eCollisionCullBins {
public:
    static constexpr int kMaxStatic = 500;
    static constexpr int kMaxDynamic = 250;

    eCollisionCullBins() : m_pStatic(m_static), m_pDynamic(m_dynamic) {}
    eCollisionCullBins(const eCollisionCullBins&) = delete;
    eCollisionCullBins& operator=(const eCollisionCullBins&) = delete;

    void AddInfo(const eCollisionInfo& info, bool isStatic) {
        if (isStatic) {
            if (m_nStatic < kMaxStatic) ::new (&m_pStatic[m_nStatic++]) eCollisionInfo(info);
        } else if (m_nDynamic < kMaxDynamic) {
            ::new (&m_pDynamic[m_nDynamic++]) eCollisionInfo(info);
        }
    }
    int GetNumStatic() const { return m_nStatic; }
    int GetNumDynamic() const { return m_nDynamic; }
    const eCollisionInfo& GetStatic(int i) const { return m_pStatic[i]; }
    const eCollisionInfo& GetDynamic(int i) const { return m_pDynamic[i]; }

private:
    // Left unset until a record is added: the bins live on the stack of every
    // sweep and cull, and setting 750 records each time cost more than the query.
    eScratchArray<eCollisionInfo, kMaxStatic> m_static;
    eScratchArray<eCollisionInfo, kMaxDynamic> m_dynamic;
    eCollisionInfo* m_pStatic;
    eCollisionInfo* m_pDynamic;
    int m_nStatic = 0;
    int m_nDynamic = 0;
};

// Option bits of every query.
enum eCollisionQueryOption : unsigned int {
    kCollideSkipStatic = 0x1,
    kCollideSkipDynamic = 0x2,
    kCollideIgnoreSoft = 0x4,
    kCollideLineOfSight = 0x8,
    kCollideLineOfSightHit = 0x10,  // set by a cast: a line-of-sight query hit something
    kCollideCheckBackfaces = 0x20,
    kCollideUseOrigin = 0x40,  // the tree walk is ordered by the origin field
    kCollideMutualMask = 0x80,
    kCollideNoStaticIgnoreMask = 0x200,
    kCollideUseCullBins = 0x400,
    kCollideUseRigidBody = 0x800,
    kCollideHitFromInside = 0x2000,
    kCollideSkipIntegrated = 0x4000,
};

// Where a query of one kind finds the world's collision geoms and a body's pairs:
// the physics world installs its walks over the broadphase's two trees (static
// first) and over the query's body's ring of collision pairs at start-up. Without
// them a query meets nothing there.
template <typename Derived>
struct eCollisionWorldSource {
    static void (*s_traverseTrees)(Derived& query);
    static void (*s_traverseRigidBody)(Derived& query);
};

// Containment of a query in a box or sphere: 0 outside, 1 overlapping, 2 inside.
template <typename Derived, bool kCast>
class eCollisionIterator : public eCollisionIgnore {
public:
    using ProcessFunction = void (*)(const eCollisionInfo& info, void* user);
    static constexpr int kStackSize = 256;

    struct eMeshShapeCullStackElem {
        int node;
        int containment;
    };

    // Walks the cull bins, the body's pairs or the two trees, by the options.
    void Traverse();
    // One mesh shape placed by the frame, for a model's collider.
    void TraverseMeshShape(const eGeom* geom, const eMeshShape* mesh, const mOCS& frame, int containment,
                           unsigned short collider, bool isStatic);
    bool IsLOSHit() const {
        return (m_nOptions & (kCollideLineOfSight | kCollideLineOfSightHit)) ==
               (kCollideLineOfSight | kCollideLineOfSightHit);
    }

    void SetOrigin(const mVec3& origin) { m_origin = origin; }
    void SetProcessFunction(ProcessFunction fn, void* user) {
        m_pProcess = fn;
        m_pUserData = user;
    }
    unsigned int GetOptions() const { return m_nOptions; }
    const char* GetName() const { return m_pName; }
    unsigned int GetHitMask() const { return m_nHitMask; }
    unsigned int GetIgnoreMask() const { return m_nIgnoreMask; }
    unsigned int GetOwnMask() const { return m_nOwnMask; }
    const mVec3& GetOrigin() const { return m_origin; }
    eRigidBodyState* GetBody() const { return m_pBody; }
    // The geom names the surface soft.
    static bool IsSoft(const eGeom* geom, int surface);

protected:
    eCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask, unsigned int options,
                       eCollisionCullBins* bins, eRigidBodyState* body, const char* name)
        : m_origin(0.0f, 0.0f, 0.0f),
          m_nHitMask(hitMask),
          m_nIgnoreMask(ignoreMask),
          m_nOwnMask(ownMask),
          m_nOptions(options),
          m_pCullBins(bins),
          m_pBody(body),
          m_localToWorld(mOCS::Identity()),
          m_pName(name) {}

    Derived& Self() { return static_cast<Derived&>(*this); }
    // A tri list of a mesh: its mask must meet the hit mask and (unless a static
    // piece under 0x200) miss the ignore mask; soft ones go under 0x4.
    bool PassesMeshPiece(const eGeom* geom, int surface, bool isStatic) const;

    void TraverseCullBins();

    mVec3 m_origin;
    unsigned int m_nHitMask;
    unsigned int m_nIgnoreMask;
    unsigned int m_nOwnMask;
    unsigned int m_nOptions;
    eCollisionCullBins* m_pCullBins;
    eRigidBodyState* m_pBody;
    mOCS m_localToWorld;
    const char* m_pName;
    ProcessFunction m_pProcess = nullptr;
    void* m_pUserData = nullptr;
};

// A ray prepared for many box tests: the reciprocal of its direction, axes it runs
// along within 1e-5 of parallel marked, as the ray's own box test takes them.
struct eRaySlab {
    void Set(const mRay& ray) {
        start = ray.start;
        length = ray.GetMaxDistance();
        parallel = 0;
        for (int a = 0; a < 3; ++a) {
            if (mAbs(ray.dir[a]) > 1e-5f) {
                inv[a] = 1.0f / ray.dir[a];
            } else {
                inv[a] = 0.0f;
                parallel |= 1u << a;
            }
        }
    }
    // The ray meets the box within its length (a start inside counts).
    bool Meets(const mBox& box) const {
        float near = 0.0f, far = length;
        for (int a = 0; a < 3; ++a) {
            if (parallel & (1u << a)) {
                if (start[a] < box.min[a] || start[a] > box.max[a]) return false;
                continue;
            }
            float t1 = (box.min[a] - start[a]) * inv[a];
            float t2 = (box.max[a] - start[a]) * inv[a];
            if (t1 > t2) {
                const float t = t1;
                t1 = t2;
                t2 = t;
            }
            near = t1 > near ? t1 : near;
            far = t2 < far ? t2 : far;
            if (near > far) return false;
        }
        return true;
    }

    mVec3 start;
    mVec3 inv;
    float length;
    unsigned int parallel;
};

// The casts' common answer: the nearest hit, soft hits to an optional collector.
template <typename Derived>
class eCastCollisionIterator : public eCollisionIterator<Derived, true> {
public:
    bool Found() const { return m_bFound; }
    float GetBestDistance() const { return m_fBestDistance; }

    // The piece is cast against; a strictly nearer hit replaces the answer.
    void ProcessCollisionInfo(const eGeom* geom, const eShape* shape, unsigned short surface, unsigned int piece,
                              unsigned short collider, bool isStatic);
    void SetLocalToWorld(const mOCS& frame);
    const mVec3& GetCentre() const { return m_worldRay.start; }

protected:
    eCastCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask, unsigned int options,
                           eCollisionCullBins* bins, eRigidBodyState* body, const char* name, const mRay& ray,
                           eRayHit* hit, eRaySoftHitCollector* collector)
        : eCollisionIterator<Derived, true>(hitMask, ignoreMask, ownMask, options, bins, body, name),
          m_pHit(hit),
          m_pCollector(collector),
          m_worldRay(ray),
          m_localRay(ray),
          m_frame(mOCS::Identity()) {
        m_worldSlab.Set(ray);
        m_localSlab.Set(ray);
    }

    bool m_bFound = false;
    // The local ray and slab were made for m_frame and no hit has changed the rays since.
    bool m_bLocalRayCurrent = false;
    float m_fBestDistance = 0.0f;
    eRayHit* m_pHit;
    eRaySoftHitCollector* m_pCollector;
    mRay m_worldRay;
    mRay m_localRay;
    mOCS m_frame;
    // The two rays set up for their box tests.
    eRaySlab m_worldSlab;
    eRaySlab m_localSlab;
};

class eRayCollisionIterator : public eCastCollisionIterator<eRayCollisionIterator> {
public:
    eRayCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask, unsigned int options,
                          const mRay& ray, eRayHit* hit, eRaySoftHitCollector* collector);
    eRayCollisionIterator(eCollisionCullBins* bins, unsigned int options, const mRay& ray, eRayHit* hit,
                          eRaySoftHitCollector* collector);
    eRayCollisionIterator(eRigidBodyState* body, unsigned int options, const mRay& ray, eRayHit* hit,
                          eRaySoftHitCollector* collector);

    int ContainsWorldBox(const mBox& box) const { return m_worldSlab.Meets(box) ? 1 : 0; }
    int ContainsWorldSphere(const mSphere& sphere) const { return m_worldRay.Intersect(sphere) ? 1 : 0; }
    int ContainsLocalBox(const mBox& box) const { return m_localSlab.Meets(box) ? 1 : 0; }
    bool Cast(const eCollisionInfo& info, mCollideHit* hit) const;

private:
    // The static model last cast against and the shape its cast reaches.
    mutable const eGeom* m_pShapeGeom = nullptr;
    mutable const eShape* m_pShape = nullptr;
};

class eSphereCollisionIterator : public eCastCollisionIterator<eSphereCollisionIterator> {
public:
    eSphereCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask, unsigned int options,
                             const mRay& ray, float radius, eRayHit* hit, eRaySoftHitCollector* collector);
    eSphereCollisionIterator(eCollisionCullBins* bins, unsigned int options, const mRay& ray, float radius,
                             eRayHit* hit, eRaySoftHitCollector* collector);
    eSphereCollisionIterator(eRigidBodyState* body, unsigned int options, const mRay& ray, float radius,
                             eRayHit* hit, eRaySoftHitCollector* collector);

    // The ray against volumes grown by the radius.
    int ContainsWorldBox(const mBox& box) const;
    int ContainsWorldSphere(const mSphere& sphere) const;
    int ContainsLocalBox(const mBox& box) const;
    bool Cast(const eCollisionInfo& info, mCollideHit* hit) const;
    float GetRadius() const { return m_fRadius; }

private:
    float m_fRadius;
};

// The culls' common answer: each piece to the process function, or else to the bins.
template <typename Derived>
class eCullCollisionIterator : public eCollisionIterator<Derived, false> {
public:
    void ProcessCollisionInfo(const eGeom* geom, const eShape* shape, unsigned short surface, unsigned int piece,
                              unsigned short collider, bool isStatic);

protected:
    using eCollisionIterator<Derived, false>::eCollisionIterator;
};

class eSphereCullCollisionIterator : public eCullCollisionIterator<eSphereCullCollisionIterator> {
public:
    eSphereCullCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask,
                                 unsigned int options, eCollisionCullBins* bins, const mSphere& sphere);
    eSphereCullCollisionIterator(eRigidBodyState* body, unsigned int options, eCollisionCullBins* bins,
                                 const mSphere& sphere);

    int ContainsWorldBox(const mBox& box) const { return m_worldSphere.Contains(box); }
    // Squared distances: 2 when the geom's sphere lies wholly inside the query.
    int ContainsWorldSphere(const mSphere& sphere) const;
    int ContainsLocalBox(const mBox& box) const { return m_localSphere.Contains(box); }
    void SetLocalToWorld(const mOCS& frame);
    mVec3 GetCentre() const { return m_worldSphere.GetCenter(); }
    // For a walk that skips integrated colliders: the colliders of `geom` that have a
    // shape and are not integrated, in rising order, so that the walk looks at those
    // alone. A sweep meets its own jointed model on every sweep of each of its bodies,
    // and nearly all of its colliders are integrated.
    void SetUnintegratedColliders(const eDynamicGeom* geom, const unsigned short* colliders, int count) {
        m_pUnintegratedGeom = geom;
        m_pUnintegrated = colliders;
        m_nUnintegrated = count;
    }
    const eDynamicGeom* GetUnintegratedGeom() const { return m_pUnintegratedGeom; }
    const unsigned short* GetUnintegratedColliders() const { return m_pUnintegrated; }
    int GetNumUnintegratedColliders() const { return m_nUnintegrated; }

private:
    mSphere m_worldSphere;
    mSphere m_localSphere;
    const eDynamicGeom* m_pUnintegratedGeom = nullptr;
    const unsigned short* m_pUnintegrated = nullptr;
    int m_nUnintegrated = 0;
};

class eBoxCullCollisionIterator : public eCullCollisionIterator<eBoxCullCollisionIterator> {
public:
    eBoxCullCollisionIterator(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask,
                              unsigned int options, eCollisionCullBins* bins, const mBox& box);
    // Walked in the order the origin gives.
    eBoxCullCollisionIterator(const mVec3& origin, unsigned int hitMask, unsigned int ignoreMask,
                              unsigned int ownMask, unsigned int options, eCollisionCullBins* bins, const mBox& box);

    // The tests of mBox::Contains, inline: a box cull asks them of every node, piece
    // and geom it meets.
    int ContainsWorldBox(const mBox& box) const { return BoxContains(m_worldBox, box); }
    int ContainsWorldSphere(const mSphere& sphere) const { return BoxContains(m_worldBox, sphere); }
    int ContainsLocalBox(const mBox& box) const { return BoxContains(m_localBox, box); }
    void SetLocalToWorld(const mOCS& frame);
    mVec3 GetCentre() const {
        mVec3 c;
        m_worldBox.GetCenter(&c);
        return c;
    }
    const mBox& GetWorldBox() const { return m_worldBox; }

    // A sphere (centre in three lanes, the fourth zero) lying off a box of bounds lo,
    // hi (likewise) by more than its radius along one axis alone: the sum of
    // BoxContains below can then only be larger, and the sphere is outside.
    static bool SphereFarOff(lanes::Lanes c, float radius, lanes::Lanes lo, lanes::Lanes hi) {
        const lanes::Lanes below = _mm_cmplt_ps(c, lo);
        const lanes::Lanes past = _mm_and_ps(_mm_cmpgt_ps(c, hi), _mm_sub_ps(c, hi));
        const lanes::Lanes e = _mm_or_ps(_mm_and_ps(below, _mm_sub_ps(c, lo)), _mm_andnot_ps(below, past));
        const float rr = radius * radius;
        return (_mm_movemask_ps(_mm_cmpgt_ps(_mm_mul_ps(e, e), _mm_set1_ps(rr))) & 7) != 0;
    }

private:
    // The same comparisons on three lanes at once (the fourth cleared): a cull meets
    // many nodes and pieces, and which test fails first is anybody's guess.
    static int BoxContains(const mBox& a, const mBox& b) {
        const lanes::Lanes aMin = lanes::LoadXyz(a.min), aMax = lanes::LoadXyz(a.max);
        const lanes::Lanes bMin = lanes::LoadXyz(b.min), bMax = lanes::LoadXyz(b.max);
        if ((_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(aMin, bMin), _mm_cmpge_ps(aMax, bMax))) & 7) == 7) return 2;
        if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(aMin, bMax), _mm_cmpgt_ps(bMin, aMax))) & 7) return 0;
        return 1;
    }
    static int BoxContains(const mBox& a, const mSphere& s) {
        if (a.IsEmpty()) return 0;
        // Most spheres a cull meets lie far off along one axis alone.
        if (SphereFarOff(_mm_setr_ps(s.x, s.y, s.z, 0.0f), s.radius, lanes::LoadXyz(a.min), lanes::LoadXyz(a.max)))
            return 0;
        const float c[3] = {s.x, s.y, s.z};
        const float r = s.radius;
        float d = 0.0f;
        bool touching = false;
        for (int i = 0; i < 3; ++i) {
            const float lo = a.min[i], hi = a.max[i];
            if (c[i] < lo)
                d += (c[i] - lo) * (c[i] - lo);
            else if (c[i] > hi)
                d += (c[i] - hi) * (c[i] - hi);
            else if (c[i] - lo < r || hi - c[i] < r)
                touching = true;
            // The sum only grows: once past the radius the sphere is out.
            if (d > r * r) return 0;
        }
        if (d == 0.0f) return touching ? 1 : 2;
        return d > r * r ? 0 : 1;
    }

    mBox m_worldBox;
    mBox m_localBox;
};
