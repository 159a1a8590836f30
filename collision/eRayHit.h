// The answer of one ray or sphere cast, and the soft surfaces a cast passed on its
// way to it.
#pragma once
#include <cfloat>

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "math/mVec.h"

class eGeom;
class eShape;

class eRayHit {
public:
    eRayHit() = default;

    // Along the cast from its start; FLT_MAX until something is hit.
    float distance = FLT_MAX;
    mVec3 position{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 1.0f};
    // The tri list of a mesh shape or the sub-shape; which collider of the model.
    int pieceIndex = -1;
    int colliderIndex = -1;
    unsigned int spare = 0;
    const eGeom* geom = nullptr;
    const eShape* shape = nullptr;
    eSurfacePropertyTable::Pair surface;
    cHandleT<eCollisionMask> mask;
};

class eRaySoftHitCollector {
public:
    static constexpr int kMaxHits = 32;

    // Dropped once 32 are held.
    void AddHit(const eRayHit& hit) {
        if (m_nHits < kMaxHits) m_hits[m_nHits++] = hit;
    }
    // Every hit farther than the distance goes; the last held hit fills its slot, so
    // the survivors' order is not kept.
    void ClearFartherHits(float distance) {
        for (int i = 0; i < m_nHits;) {
            if (m_hits[i].distance > distance)
                m_hits[i] = m_hits[--m_nHits];
            else
                ++i;
        }
    }
    int GetNumHits() const { return m_nHits; }
    const eRayHit& GetHit(int i) const { return m_hits[i]; }

private:
    eRayHit m_hits[kMaxHits];
    int m_nHits = 0;
};
