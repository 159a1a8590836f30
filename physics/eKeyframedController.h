// The keyframed controller: the physics controller of the collider bodies that the
// simulation does not move. It turns each new pose into velocities, so bodies it
// touches are pushed right, and puts bodies that stop moving to sleep. Infinite
// mass: forces and impulses do nothing.
#pragma once
#include "core/cArray.h"
#include "core/cRing.h"
#include "core/cTimeValue.h"
#include "physics/ePhysicsController.h"

class eKeyframedController : public ePhysicsController {
    cDECLARE_TYPE(eKeyframedController)

    // Updates in a row without motion after which a body sleeps.
    static constexpr int kStillUpdatesBeforeSleep = 4;

    explicit eKeyframedController(cBase* owner) : ePhysicsController(owner) {}
    ~eKeyframedController() override;
    eKeyframedController& operator=(const eKeyframedController& source);

    // Version 1: the base controller's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Takes the model's bodies; one still counter per body, all 0.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;

    // The model changed mesh state: the same as a reset.
    void NotifyStateChange();

    // Moves body i to the pose. A body at rest (or teleported) is placed and counted
    // still; a moving one gets the velocity of the motion over dt and is woken, and
    // is placed now, or deferred: then the world's keyframed updates carry it there
    // within the step. A body index outside the counters is ignored (a mesh-state
    // change may have shrunk them).
    void SetLocalToWorld(int body, const mOCS& pose, cTimeValue dt, bool teleport, bool deferred);
    // Carries every moving body along its velocity for dt seconds.
    void IntegrateLocalToWorld(float dt);
    // One step of dt of a basis turning at w (world space), as keyframed bodies turn.
    static void IntegrateRotation(mBasis* basis, const mVec3& w, float dt);

    int GetStillCount(int body) const { return m_stillCounters[body]; }

    // The world's ring of keyframed controllers moved in this update: the world
    // links and unlinks it and keeps the in-list flag.
    bool IsInKeyframedList() const { return m_bInKeyframedList; }
    void SetInKeyframedList(bool listed) { m_bInKeyframedList = listed; }
    static cRingLinks<eKeyframedController> KeyframedLinks(eKeyframedController* k) { return {k->m_pPrev, k->m_pNext}; }
    eKeyframedController* GetNextKeyframed() const { return m_pNext; }

    // GetColliderAABB: the box of the body the current config names, relative to
    // the frame. Forces and impulses do nothing.
    ePHYSICS_CONTROLLER_OPERATIONS();
    int GetNumSubObjects() const override;

private:
    friend class ePhysics;  // links the keyframed ring

    // The body the current config names, or null.
    const eRigidBodyState* ConfiguredBody() const;
    void TakeBodies();

    cArray<int> m_stillCounters;
    eRigidBodyState* m_pBodies = nullptr;  // the model's
    int m_nBodies = 0;
    int m_nCurrentShape = 0;
    bool m_bInKeyframedList = false;
    eKeyframedController* m_pPrev = nullptr;
    eKeyframedController* m_pNext = nullptr;
};
