// Handlers that sweep a sphere, or a row of spheres standing for a capsule, through
// the collision world: each pass gathers what the volume meets in a contact
// collector, moves it to the first hard contact and, when asked, slides it along
// what stopped it for the rest of the move.
#pragma once
#include "collision/eCollisionHandler.h"
#include "collision/eContactCollector.h"
#include "math/mCollideInfo.h"
#include "math/mCapsule.h"
#include "math/mSphere.h"
#include "math/mVec.h"

class eSweptVolumeCollisionHandler : public eCollisionHandler {
public:
    static constexpr int kMaxSlidePasses = 9;

    // Told each pass's hard contacts (with the collector) and, at the end of a run,
    // the soft ones (with a null collector): the user data, the contacts, their count.
    using eContactCallback = void (*)(eContactCollector* collector, void* user, eContact* contacts, int count);

    // Without the slide flag one pass moving to the first hard contact; with it up
    // to nine passes that slide along the contacts. The collided flag is the
    // caller's to clear before a run.
    bool Run() override;
    void SetLocalToWorld(const mOCS& frame) override;
    virtual void MoveVolume(const mVec3& delta) = 0;

    // Moves the volume to the first hard contact (the whole way without one) and
    // leaves the rest of the move in the world sweep; with slide, a stopped volume's
    // rest becomes the slide along its contacts.
    void ResolveCollision(bool slide);
    // The pass's hard contacts are kept aside, and brought back after the last pass.
    void SaveAndClearContacts();
    void RestoreSavedContacts();

    // The move still to make: set it before a run (starting where the volume is).
    void SetSweep(const mCollideInfo& sweep) { m_worldSweep = sweep; }
    const mCollideInfo& GetSweep() const { return m_worldSweep; }
    const mCollideInfo& GetLocalSweep() const { return m_localSweep; }
    void SetDirection(const mVec3& dir) { m_direction = dir; }
    const mVec3& GetDirection() const { return m_direction; }
    void SetCallback(eContactCallback callback, void* user) {
        m_pCallback = callback;
        m_pCallbackData = user;
    }
    void SetCollided(bool collided) { m_bCollided = collided; }
    bool HasCollided() const { return m_bCollided; }
    eContactCollector& GetCollector() { return m_collector; }
    const eContactCollector& GetCollector() const { return m_collector; }

protected:
    // One gathering pass and the hard-contact callback.
    void Gather();

    mCollideInfo m_worldSweep{mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f), 0.0f};
    mCollideInfo m_localSweep{mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f), 0.0f};
    mVec3 m_direction{0.0f, 0.0f, 0.0f};  // the callers' direction, read by none of the handler's work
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
    const mSphere& GetLocalSphere() const { return m_localSphere; }

    void ProcessCollision(const eCollisionInfo& info) override;
    void SetLocalToWorld(const mOCS& frame) override;
    void MoveVolume(const mVec3& delta) override;

protected:
    mSphere m_worldSphere{mVec3(0.0f, 0.0f, 0.0f), 0.0f};
    mSphere m_localSphere{mVec3(0.0f, 0.0f, 0.0f), 0.0f};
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
    const mSphere& GetLocalSphere(int i) const { return m_localSpheres[i]; }
    const mCollideInfo& GetLocalSweep(int i) const { return m_localSweeps[i]; }

    void ProcessCollision(const eCollisionInfo& info) override;
    // Each sphere in the object's space with a sweep of its own from its centre.
    void SetLocalToWorld(const mOCS& frame) override;
    void MoveVolume(const mVec3& delta) override;

protected:
    int m_nSpheres = 0;
    mCapsule m_capsule;
    mSphere m_worldSpheres[kMaxSpheres];
    mSphere m_localSpheres[kMaxSpheres];
    mCollideInfo m_localSweeps[kMaxSpheres];  // one per sphere, object space
};
