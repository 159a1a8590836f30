// Handlers that sweep a sphere, or a row of spheres standing for a capsule, through
// the collision world, gathering what they meet in a contact collector.
#pragma once
#include "collision/eCollisionHandler.h"
#include "collision/eContactCollector.h"
#include "collision/mCollideInfo.h"
#include "math/mCapsule.h"
#include "math/mSphere.h"
#include "math/mVec.h"

class eSweptVolumeCollisionHandler : public eCollisionHandler {
public:
    // Told each pass's contacts: the collector (null for the soft contacts of a
    // run), the user data, the contacts and their count.
    using eContactCallback = void (*)(eContactCollector* collector, void* user, eContact* contacts, int count);

    eContactCollector& GetCollector() { return m_collector; }
    const eContactCollector& GetCollector() const { return m_collector; }

protected:
    mCollideInfo m_worldSweep;
    mCollideInfo m_localSweep;  // the sweep in the current object's space
    mVec3 m_direction;          // the callers' direction, read by none of the handler's work
    eContactCollector m_collector;
    eContactCallback m_pCallback = nullptr;
    void* m_pCallbackData = nullptr;
    bool m_bCollided = false;
};

class eSweptSphereCollisionHandler : public eSweptVolumeCollisionHandler {
public:
    // The sphere to move; its object-space copy starts as the same sphere.
    void Set(const mSphere& sphere) {
        m_worldSphere = sphere;
        m_localSphere = sphere;
    }
    const mSphere& GetSphere() const { return m_worldSphere; }

protected:
    mSphere m_worldSphere;
    mSphere m_localSphere;
};

class eSweptMultiSphereCollisionHandler : public eSweptVolumeCollisionHandler {
public:
    static constexpr int kMaxSpheres = 4;

    // The capsule to move, split into at most four spheres.
    void Set(const mCapsule& capsule) {
        m_capsule = capsule;
        ConfigureMultiSpheres(capsule, &m_nSpheres, m_worldSpheres, kMaxSpheres);
    }
    const mCapsule& GetCapsule() const { return m_capsule; }
    int GetNumSpheres() const { return m_nSpheres; }
    const mSphere& GetSphere(int i) const { return m_worldSpheres[i]; }

protected:
    int m_nSpheres = 0;
    mCapsule m_capsule;
    mSphere m_worldSpheres[kMaxSpheres];
    mSphere m_localSpheres[kMaxSpheres];
    mCollideInfo m_localSweeps[kMaxSpheres];  // one per sphere, object space
};
