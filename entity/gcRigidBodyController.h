// The rigid-body controller: the physics step moves the model's simulated bodies and
// the entity follows them after the step; root motion becomes velocity changes of
// the first body. Also the body-state pieces every physics-driven controller streams.
#pragma once
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"

class ePhysicsController;

// What the controllers over a simulated body share in their replication and
// saved-game streams.
struct gcSimulatedBodyStreams {
    // Saved games hold at most this many body records (the count has 6 bits).
    static constexpr int kMaxBodies = 63;

    // The replication group's masks: has-a-controller bit, then hit, ignore and
    // contact-report mask each as equal-to-template bit or 32 bits, then gravity.
    static void WriteMasks(cOutStream& out, const eSimulatedController* c);
    // Reads what WriteMasks wrote; applies it to `c` (may be null) unless the stream
    // ran short. Answers whether the has-a-controller bit was set.
    static bool ReadMasks(cInStream& in, eSimulatedController* c);

    // The body count (at most kMaxBodies) ahead of its records, and the records.
    static int CountBodies(const eSimulatedController* c);
    // The current shape as it travels: a signed 4-bit integer.
    static void WriteShape(cOutStream& out, const ePhysicsController* c, bool shortForm);
};

class gcRigidBodyController : public gcEntityController {
    cDECLARE_TYPE(gcRigidBodyController)

    // Network errors above these snap the entity, or shift the bodies.
    static constexpr float kSnapDistance = 10.0f;
    static constexpr float kShiftDistance = 1.5f;
    // Smaller errors become an impulse of this many times the error per second.
    static constexpr float kErrorGain = 4.0f;
    // Impulses up to this are not worth applying; above kWakeImpulse they wake.
    static constexpr float kMinImpulse = 0.1f;
    static constexpr float kWakeImpulse = 1.0f;

    explicit gcRigidBodyController(cBase* owner) : gcEntityController(owner) {}
    // Lets go of the simulated controller when it drives one.
    ~gcRigidBodyController() override;
    // Version 1 exactly around the base block.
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
    void HandleSetVelocity() override;

    // The model's current physics controller when it is a simulated one.
    eSimulatedController* GetSimulated() const;
    // The current physics controller's ChangeShape; 0 without one.
    int SetShape(int shape, const mVec3& size, bool flag);

    void WriteNetMovement(cOutStream& stream, bool fullState) const;
    void ReadNetMovement(cInStream& stream, bool fullState);
    void WriteMemCardMovement(cOutStream& stream) const;
    void ReadMemCardMovement(cInStream& stream);

    gcReplicationGroup m_replicationGroup;
};
