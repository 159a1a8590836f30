// A physics controller that gives its bodies one fixed inverse mass and inverse
// inertia, for solver tests and benchmarks; every other operation does nothing.
#pragma once
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"

// Supplies solver code with a body whose mass data is simply stated, with no shape behind it. The
// controller answers GetInvMass from two public fields, and its other methods do nothing or return
// fixed values. FixedMassBody fills those fields, then connects the controller to a rigid body
// state that holds the motion.
class FixedMassController : public ePhysicsController {
public:
    FixedMassController() : ePhysicsController(nullptr) {}
    void AssignCopy(const cBase*) override {}
    void Initialize() override {}
    void Uninitialize() override {}
    bool Activate() override { return true; }
    void Deactivate() override {}
    void PostUpdate(mOCS*) const override {}
    int ChangeShape(int, const mVec3&, bool) override { return 0; }
    int GetCurrentShape() const override { return 0; }
    int GetNumSubObjects() const override { return 1; }
    // The box is left as the caller had it, so it must not be read as bounds.
    void GetColliderAABB(mBox*, const mOCS&) const override {}
    float GetColliderSnapHeight() const override { return 0.0f; }
    // Zero whatever velocity the body was given: that is set on the state, which this class does
    // not consult.
    void GetVelocity(int, const mVec3&, mVec3* out) const override { out->Zero(); }
    void GetVelocity(int, mVec3* l, mVec3* a) const override {
        l->Zero();
        a->Zero();
    }
    // The scale applies to the inverse inertia alone; the inverse mass is returned as it stands.
    void GetInvMass(int, float* m, mVec3* i, const mVec3& scale) const override {
        *m = invMass;
        *i = invInertia * scale;
    }
    // Identity even for a body placed elsewhere, since its frame too is set only on the state.
    void GetLocalToWorld(int, mOCS* out) const override { *out = mOCS::Identity(); }
    void GetPosition(int, mVec3* out) const override { out->Zero(); }
    void SetPosition(int, const mVec3&) override {}
    void ApplyImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPositionedImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPrecomputedImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPositionedForce(int, const mVec3&, const mVec3&) override {}
    void ApplyForce(int, const mVec3&, const mVec3&) override {}

    float invMass = 1.0f;
    // A zero inverse inertia means an infinite inertia: by default impulses can move the body but
    // not turn it.
    mVec3 invInertia{0.0f, 0.0f, 0.0f};
};

// A simulated body of its own controller, without a shape: its centre of mass is
// its position.
struct FixedMassBody {
    // The first two arguments are inverses: 0.5 means a mass of 2, and 0 a body that impulses
    // cannot move.
    FixedMassBody(float invMass, const mVec3& invInertia, const mVec3& position, const mVec3& velocity) {
        // The fields are filled before the controller is handed over, so the state cannot see the
        // defaults.
        controller.invMass = invMass;
        controller.invInertia = invInertia;
        state.SetController(&controller);
        state.SetSimulated(true);
        mOCS frame = mOCS::Identity();
        frame.position = position;
        state.SetLocalToWorld(frame);
        state.SetLinearVelocity(velocity);
    }
    // Declared before the state, so it is constructed first and destroyed last, and the address
    // given to the state stays valid throughout the state's life.
    FixedMassController controller;
    eRigidBodyState state;
};
