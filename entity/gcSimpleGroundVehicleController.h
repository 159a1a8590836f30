// The simple ground vehicle controller: an arcade car driven through the model's
// simple ground vehicle with throttle, steering, braking and drifting; it steers
// along a followed path itself and reports supports that land or lift off.
#pragma once
#include <cstdint>

#include "collision/eSurfaceProperty.h"
#include "entity/gcVehicleController.h"

class eSimpleGroundVehicleController;

class gcSimpleGroundVehicleController : public gcVehicleController {
    cDECLARE_TYPE(gcSimpleGroundVehicleController)

    enum gcSimpleGroundFlags : uint8_t {
        kArtificialHeading = 0x2,  // 0x2 << axis
        kBraking = 0x10,
    };
    static constexpr int kMaxSupports = 4;

    explicit gcSimpleGroundVehicleController(cBase* owner) : gcVehicleController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetPhysicsControllerType() const override;

    void Move(cTimeValue dt) override;
    void PostPhysicsMove(cTimeValue dt, bool* done) override;
    void HandlePathAutoFollow() override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void WriteNetMovement(cOutStream& stream, bool fullState) const override;
    void ReadNetMovement(cInStream& stream, bool fullState) override;
    void WriteMemCardMovement(cOutStream& stream) const override;
    void ReadMemCardMovement(cInStream& stream) override;

    // -1 to drift right, +1 left, 0 for none (or to stop), from the path ahead.
    float CheckDriftStartStop() const;

    void EnableArtificialHPRControl(int axis, bool on) {
        if (axis >= 0 && axis < 3) SetFlag(static_cast<uint8_t>(kArtificialHeading << axis), on);
    }
    bool IsArtificialHPRControlEnabled(int axis) const {
        return axis >= 0 && axis < 3 && (m_nSimpleGroundFlags & (kArtificialHeading << axis)) != 0;
    }
    void ApplyBrakes(bool on) { SetFlag(kBraking, on); }
    bool IsBraking() const { return (m_nSimpleGroundFlags & kBraking) != 0; }
    void SetDesiredSteerAmount(float steer) { m_fDesiredSteerAmount = steer; }
    float GetDesiredSteerAmount() const { return m_fDesiredSteerAmount; }
    eSimpleGroundVehicleController* GetSimpleGroundVehicle() const;

    uint8_t m_nSimpleGroundFlags = 0;
    float m_fDesiredSteerAmount = 0.0f;
    gcReplicationGroup m_replicationGroup;
    // What each support last reported: its ground surface and whether it stood on it.
    eSurfacePropertyTable::Pair m_reportedSurface[kMaxSupports];
    bool m_bReportedGrounded[kMaxSupports] = {};

private:
    void SetFlag(uint8_t bits, bool on) {
        m_nSimpleGroundFlags =
            static_cast<uint8_t>(on ? (m_nSimpleGroundFlags | bits) : (m_nSimpleGroundFlags & ~bits));
    }
    unsigned int ArtificialAxes() const { return (m_nSimpleGroundFlags >> 1) & 0x7u; }
};
