// Pushes on the simulated bodies of an entity's current physics controller: a
// positioned impulse or force, an angular push, a radial blast over every body, an
// impulse spread along a line; and the sleep and joint-lock operation.
#pragma once
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcExpression.h"

class gcDoEntityApplyRigidBodyImpulse : public gcAction {
    cDECLARE_TYPE(gcDoEntityApplyRigidBodyImpulse)

    enum gcKind : int {
        kImpulse = 2,
        kAngularImpulse = 3,
        kBlastImpulse = 4,
        kForce = 5,
        kTorque = 6,
        kBlastForce = 7,
        kLineImpulse = 8,
    };
    enum gcPositionReference : int { kCenterOfMass = 3, kEventTransform = 4, kNode = 5, kOrigin = 6, kEntity = 7 };
    enum gcDirectionReference : int {
        kBodyAxes = 0,
        kEventAxes = 1,
        kNodeAxes = 2,
        kWorldAxes = 3,
        kEntityAxes = 4,
    };
    enum gcBodySelection : int { kMainBody = 0, kByName = 1, kByIndex = 2 };

    explicit gcDoEntityApplyRigidBodyImpulse(cBase* owner);
    // Versions 4 to 8; below 7 the old kinds and references are converted.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nKind = kImpulse;
    int m_nPositionReference = kCenterOfMass;
    cName m_node;
    gcDesiredEntity m_entity;
    gcDesiredValue m_heading;
    gcDesiredValue m_pitch;
    gcDesiredValue m_magnitude;
    gcDesiredValue m_angularHeading;
    gcDesiredValue m_angularPitch;
    gcDesiredValue m_angularMagnitude;
    gcDesiredValue m_colliderIndex;
    int m_nBodySelection = kMainBody;
    cName m_collider;
    int m_nDirectionReference = kWorldAxes;
    gcDesiredValue m_radius;
    gcDesiredEntity m_referenceEntity;
    bool m_bIsImpulse = true;
};

class gcDoEntityPhysicsOp : public gcAction {
    cDECLARE_TYPE(gcDoEntityPhysicsOp)

    enum gcOperation : int { kSleep = 0, kLockJoints = 1 };

    explicit gcDoEntityPhysicsOp(cBase* owner) : gcAction(owner), m_entity(this), m_value(this) {}
    // Version 1 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nOperation = kSleep;
    gcDesiredEntity m_entity;
    gcDesiredValue m_value;
};
