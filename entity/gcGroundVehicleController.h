// The ground vehicle controller: throttle and a steer amount, or a heading to follow
// with automatic reversing, handed to the model's ground vehicle; after each step
// every support's contact goes to the entity's state machine.
#pragma once
#include <cstdint>

#include "entity/gcVehicleController.h"

class eGroundVehicleController;

class gcGroundVehicleController : public gcVehicleController {
    cDECLARE_TYPE(gcGroundVehicleController)

    enum gcGroundFlags : uint8_t {
        kHeadingSteering = 0x1,
        kArtificialHeading = 0x2,  // 0x2 << axis
        kBraking = 0x20,
    };
    // Heading errors of this many degrees or more give a full lock.
    static constexpr float kFullLock = 20.0f;

    explicit gcGroundVehicleController(cBase* owner) : gcVehicleController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetPhysicsControllerType() const override;

    void Move(cTimeValue dt) override;
    void PostPhysicsMove(cTimeValue dt, bool* done) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void WriteNetMovement(cOutStream& stream, bool fullState) const override;
    void ReadNetMovement(cInStream& stream, bool fullState) override;
    void WriteMemCardMovement(cOutStream& stream) const override;
    void ReadMemCardMovement(cInStream& stream) override;

    void EnableHeadingSteering(bool on) { SetGroundFlag(kHeadingSteering, on); }
    bool IsHeadingSteeringEnabled() const { return (m_nGroundFlags & kHeadingSteering) != 0; }
    void EnableArtificialHPRControl(int axis, bool on) {
        if (axis >= 0 && axis < 3) SetGroundFlag(static_cast<uint8_t>(kArtificialHeading << axis), on);
    }
    bool IsArtificialHPRControlEnabled(int axis) const {
        return axis >= 0 && axis < 3 && (m_nGroundFlags & (kArtificialHeading << axis)) != 0;
    }
    void ApplyBrakes(bool on) { SetGroundFlag(kBraking, on); }
    bool IsBraking() const { return (m_nGroundFlags & kBraking) != 0; }
    float GetSteerAmount() const { return m_fSteerAmount; }
    void SetSteerAmount(float steer) { m_fSteerAmount = steer; }

    // The steer amount toward the desired heading, and the throttle to drive with
    // (negative when reversing is the shorter way).
    void ComputeHeadingSteering(float* throttle);
    eGroundVehicleController* GetGroundVehicle() const;

    uint8_t m_nGroundFlags = 0;
    float m_fSteerAmount = 0.0f;
    gcReplicationGroup m_replicationGroup;

private:
    void SetGroundFlag(uint8_t bits, bool on) {
        m_nGroundFlags = static_cast<uint8_t>(on ? (m_nGroundFlags | bits) : (m_nGroundFlags & ~bits));
    }
    // The artificially controlled axes as bits 1 << axis.
    unsigned int ArtificialAxes() const { return (m_nGroundFlags >> 1) & 0x7u; }
};
