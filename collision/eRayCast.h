// Which collision object a segment meets first: a ray, or a sphere swept from a start
// to an end point. Built, configured and run on the caller's stack; the answer is the
// cast's hit record.
#pragma once
#include "collision/eRayHit.h"
#include "math/mCollideInfo.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mVec.h"

class eContactCollector;
class eDynamicGeom;
struct eContact;

// Masks, ignore list and switches shared by both casts.
class eSweptTest {
public:
    static constexpr int kMaxIgnoreGeoms = 8;

    eSweptTest(unsigned int hitMask, unsigned int ignoreMask) : m_nHitMask(hitMask), m_nIgnoreMask(ignoreMask) {}

    void SetIgnoreSoft(bool on) { m_bIgnoreSoft = on; }
    void SetCheckBackfaces(bool on) { m_bCheckBackfaces = on; }
    void SetHitFromInside(bool on) { m_bHitFromInside = on; }
    void SetMutualMask(bool on) { m_bMutualMask = on; }
    void SetSkipStatic(bool on) { m_bSkipStatic = on; }
    void SetOwnMask(unsigned int mask) { m_nOwnMask = mask; }
    // A ninth is dropped; a root geom hides its whole hierarchy.
    void AddIgnoreGeom(const eDynamicGeom* geom) {
        if (m_nIgnoreGeoms < kMaxIgnoreGeoms) m_ignoreGeoms[m_nIgnoreGeoms++] = geom;
    }
    const eRayHit& GetHit() const { return m_hit; }
    eRayHit& GetHit() { return m_hit; }

protected:
    // The switches as query options.
    unsigned int GetOptions() const;
    // The listed geoms onto a query's own list.
    template <typename Iterator>
    void AddIgnoresTo(Iterator& it) const {
        for (int i = 0; i < m_nIgnoreGeoms; ++i) it.AddIgnoreGeom(m_ignoreGeoms[i]);
    }

    unsigned int m_nHitMask;
    unsigned int m_nIgnoreMask;
    unsigned int m_nOwnMask = 0xFFFFFFFFu;
    int m_nIgnoreGeoms = 0;
    const eDynamicGeom* m_ignoreGeoms[kMaxIgnoreGeoms] = {};
    bool m_bIgnoreSoft = true;
    bool m_bCheckBackfaces = false;
    bool m_bHitFromInside = false;
    bool m_bSpare = false;
    bool m_bMutualMask = false;
    bool m_bSkipStatic = false;
    eRayHit m_hit;
};

class eRayCast : public eSweptTest {
public:
    eRayCast(const mVec3& start, const mVec3& end, unsigned int hitMask, unsigned int ignoreMask, bool lineOfSight)
        : eSweptTest(hitMask, ignoreMask), m_ray(start, end), m_bLineOfSight(lineOfSight) {}

    // The nearest hit, or with line of sight the first found. A ray of length 0
    // answers false and leaves the hit as it was.
    bool Intersect();
    const mRay& GetRay() const { return m_ray; }

private:
    mRay m_ray;
    bool m_bLineOfSight;
};

class eSphereCast : public eSweptTest {
public:
    eSphereCast(const mVec3& start, const mVec3& end, float radius, unsigned int hitMask, unsigned int ignoreMask);

    // Method 0: the first piece the sphere meets: the distance its centre travelled,
    // where and the normal the shape reports. Any other method moves the sphere
    // with a sliding swept-sphere handler through what a sphere cull found: the hit
    // names the first contact of the last list handed over and its position is where
    // the sphere's centre stopped. A sweep or radius of 0 answers false.
    bool Intersect();
    void SetMethod(int method) { m_nMethod = method; }
    int GetMethod() const { return m_nMethod; }

private:
    bool IntersectSliding();

    int m_nMethod = 0;
    mVec3 m_start;
    mVec3 m_end;
    float m_fRadius;
    mSphere m_sphere;
    mCollideInfo m_sweep;
};

// Handed to a swept-sphere handler by a sliding sphere cast: the first contact of the
// list goes into the hit record given as user data (piece 0, no shape).
void eSphereCastContactCallback(eContactCollector* collector, void* user, eContact* contacts, int count);
