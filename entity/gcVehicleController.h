// Vehicles: creatures driven through a vehicle physics controller of their model.
// The base holds the throttle and power switch and attaches the physics controller;
// the air vehicle flies toward a desired velocity and rotation.
#pragma once
#include "entity/gcBipedController.h"
#include "entity/gcReplicationGroup.h"

class eRigidBodyState;
class eSimulatedController;
class eVehicleController;
class eAirVehicleController;

// The saved-game fields both ground vehicles keep in the same order: the desired
// world rotation, the desired motion direction with the desired local heading, the
// steer amount, braking and the three artificial-control switches.
struct gcDriveRecord {
    float desired[3] = {};
    float motion[3] = {};
    float steer = 0.0f;
    bool braking = false;
    bool control[3] = {};

    void Write(cOutStream& stream) const;
    // False when the stream ran short or a number is unsound.
    bool Read(cInStream& stream);
    // The desired rotation and directions into the common state.
    void ApplyTo(gcEntityControllerCommonState* s) const;
    void TakeFrom(const gcEntityControllerCommonState* s);
};

class gcVehicleController : public gcCreatureController {
    cDECLARE_TYPE(gcVehicleController)

    // Remote vehicles snap beyond this error and otherwise work it off (position and
    // rotation) over kCorrectionSteps moves.
    static constexpr float kSnapDistance = 10.0f;
    static constexpr int kCorrectionSteps = 3;
    // A component of the rotation further than this from the desired one wakes the body.
    static constexpr float kWakeTurn = 0.1f;
    static constexpr int kSupportMessage = 53;

    explicit gcVehicleController(cBase* owner) : gcCreatureController(owner) {}
    // Lets go of the physics controller when it drives one.
    ~gcVehicleController() override;
    // Version 1 exactly around the creature block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The base, throttle and power switch of another vehicle controller.
    void AssignCopy(const cBase* source) override;

    void PostPhysicsMove(cTimeValue dt, bool* done) override;
    void OnActivated() override { ActivatePhysicsController(true); }
    void OnDeactivated() override { ActivatePhysicsController(false); }
    void OnSelected() override;
    void OnDeselected() override;
    // The network form with the network flag, else the memory-card form with that
    // flag, else nothing.
    void WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const override;
    void ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) override;

    // The physics-controller class to attach.
    virtual const cType* GetPhysicsControllerType() const = 0;

    virtual void WriteNetMovement(cOutStream& stream, bool fullState) const = 0;
    virtual void ReadNetMovement(cInStream& stream, bool fullState) = 0;
    virtual void WriteMemCardMovement(cOutStream& stream) const = 0;
    virtual void ReadMemCardMovement(cInStream& stream) = 0;

    // The current physics controller's ChangeShape; 0 without one.
    int SetShape(int shape, const mVec3& size, bool flag);
    // The model's current physics controller when it is a vehicle.
    eVehicleController* GetVehicle() const;
    // The vehicle's chassis body, or null.
    eRigidBodyState* GetVehicleBody() const;

    float GetThrottle() const { return m_fThrottle; }
    void SetThrottle(float t) { m_fThrottle = t; }
    bool IsPowerEnabled() const { return m_bPowerEnabled; }
    void EnablePower(bool on) { m_bPowerEnabled = on; }

    float m_fThrottle = 0.0f;
    bool m_bPowerEnabled = true;

protected:
    // One share of a remote vehicle's position and rotation errors becomes extra
    // velocity of its body over this step.
    void ApplyRemoteCorrection(cTimeValue dt);
    // Whether a component chosen by the bits (1 << axis) is further from the desired
    // world rotation than kWakeTurn.
    bool NeedsRotation(unsigned int axes) const;
    // The received place: the position and rotation errors, then a full-state snap,
    // a snap beyond kSnapDistance, or kCorrectionSteps moves to work them off.
    void ReceivePlace(const float* position, const float* rotation, bool fullState);
    // One message 53 for a support at a contact.
    void SendSupportMessage(const gcEventStackData& data, cBase* ground, const mVec3& at);

    // Network place: the position and the entity's rotation.
    void WriteNetPlace(cOutStream& stream) const;
    static void ReadNetPlace(cInStream& stream, float* position, float* rotation);
    // Network motion: the moving bit, then the body's linear (and angular) velocity.
    void WriteNetMotion(cOutStream& stream, bool withAngular) const;
    static void ReadNetMotion(cInStream& stream, bool withAngular, float* linear, float* angular);
    // The received velocities become the body's (the difference as an impulse).
    void ApplyNetMotion(const float* linear, const float* angular);
    // The three artificial-control switches, then the desired world rotation when any
    // is set (which the reader otherwise leaves as it was).
    void WriteNetArtificialControl(cOutStream& stream, unsigned int axes) const;
    static void ReadNetArtificialControl(cInStream& stream, bool* control, float* desired);

    // The replication group: the simulated masks and gravity, then the power switch.
    void ReplicateVehicle(gcReplicationVisitor* visitor, gcReplicationGroup* group);
    // The saved-game tail: body count, sleeping, then the body records.
    void WriteBodies(cOutStream& stream) const;
    void ReadBodies(cInStream& stream);
};

class gcAirVehicleController : public gcVehicleController {
    cDECLARE_TYPE(gcAirVehicleController)

    explicit gcAirVehicleController(cBase* owner) : gcVehicleController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetPhysicsControllerType() const override;

    void Move(cTimeValue dt) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void WriteNetMovement(cOutStream& stream, bool fullState) const override;
    void ReadNetMovement(cInStream& stream, bool fullState) override;
    void WriteMemCardMovement(cOutStream& stream) const override;
    void ReadMemCardMovement(cInStream& stream) override;

    // The velocity this step wants, whether it must be met exactly and whether the
    // animation turns the vehicle.
    void UpdateDesiredMotion(cTimeValue dt, mVec3* velocity, bool* exact, bool* animationTurns);
    eAirVehicleController* GetAirVehicle() const;

    gcReplicationGroup m_replicationGroup;
};
