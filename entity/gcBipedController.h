// Controllers of living or driven bodies moved through a physics controller, and the
// walking biped: root motion becomes the desired velocity and rotation of the
// model's simulated biped body, whose frame comes back after the physics step.
#pragma once
#include <cstdint>

#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"

class eSimulatedBipedController;

class gcCreatureController : public gcEntityController {
    cDECLARE_TYPE(gcCreatureController)
    explicit gcCreatureController(cBase* owner) : gcEntityController(owner) {}
    // Version 1 exactly around the base block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class gcBipedController : public gcCreatureController {
    cDECLARE_TYPE(gcBipedController)

    enum gcBipedFlags : uint16_t {
        kExactDisplacement = 0x2,
        kAnimationTurns = 0x4,
    };
    // Remote bipeds snap beyond this error and otherwise work it off over kCorrectionSteps.
    static constexpr float kSnapDistance = 3.5f;
    static constexpr int kCorrectionSteps = 3;

    explicit gcBipedController(cBase* owner) : gcCreatureController(owner) {}
    // Lets go of the simulated body when it drives one.
    ~gcBipedController() override;
    // Version 1 exactly around the creature block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    void Move(cTimeValue dt) override;
    void PostPhysicsMove(cTimeValue dt, bool* done) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    // The network form with the network flag, else the memory-card form with that
    // flag, else nothing.
    void WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const override;
    void ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) override;
    void OnActivated() override { ActivatePhysicsController(true); }
    void OnDeactivated() override { ActivatePhysicsController(false); }
    void OnSelected() override;
    void OnDeselected() override;

    // The model's simulated biped controller when it is current; null otherwise.
    eSimulatedBipedController* GetSimulatedBiped() const;

    // Queries and switches for scripts; false (0) without a simulated biped.
    bool IsWallWalkEnabled() const;
    bool IsFalling() const;
    bool IsSliding() const;
    bool IsOnGround() const;
    bool IsUpMotionEnabled() const;
    bool IsGravityEnabled() const;
    int GetShape() const;
    bool EnableGravity(bool enable);
    bool EnableUpMotion(bool enable);
    int SetShape(int shape, const mVec3& size);
    // Only while wall-walking: the gravity turns toward the new direction at once.
    void SetGravityHeading(float heading);
    void SetGravityPitch(float pitch);

    // This step's body transform and rotation, the animation's accelerations and the
    // world displacement.
    void UpdateLocalToWorld(cTimeValue dt, mOCS* out, mVec3* rotation, float* horizontalAccel,
                            float* verticalAccel, mVec3* worldDelta);

    void WriteNetMovement(cOutStream& stream, bool fullState) const;
    void ReadNetMovement(cInStream& stream, bool fullState);
    void WriteMemCardMovement(cOutStream& stream) const;
    void ReadMemCardMovement(cInStream& stream);

    uint16_t m_nBipedFlags = 0;
    mVec3 m_bipedHPR{0.0f, 0.0f, 0.0f};
    float m_gravityDirection[2] = {0.0f, -90.0f};
    mVec3 m_lastStepDelta{0.0f, 0.0f, 0.0f};
    cTimeValue m_airborneTime = 0;
    gcReplicationGroup m_replicationGroup;

private:
    void ApplyGravityDirection();
};
