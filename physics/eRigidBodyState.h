// The physics record of one collider of a dynamic model: its transform and the box
// the broadphase files it under.
#pragma once
#include "math/mBox.h"
#include "math/mOCS.h"

class eRigidBodyState {
public:
    eRigidBodyState();

    const mOCS& GetLocalToWorld() const { return m_localToWorld; }
    void SetLocalToWorld(const mOCS& frame) { m_localToWorld = frame; }
    // The box the physics step keeps for the broadphase.
    void GetCullAABB(mBox* box) const { *box = m_broadphaseBox; }
    void SetCullAABB(const mBox& box) { m_broadphaseBox = box; }

private:
    mOCS m_localToWorld;
    mBox m_broadphaseBox;
};
