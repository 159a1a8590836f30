// The simple ground vehicle: an arcade car whose chassis is one simulated body. Ray
// casts under the corners of a rectangle (or one under the centre) find the ground;
// the chassis velocity is set toward the throttle and turned along arcs within
// friction-scaled grip, the chassis up axis follows the ground patch or the
// trajectory, and two rows keep it at its ride height. It drifts when asked and can
// clamp to surfaces of the clamp mask, with gravity turned against them.
#pragma once
#include <cstdint>

#include "collision/eSurfaceProperty.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimpleGroundVehicleConfig.h"
#include "physics/eVehicleController.h"

class eBoxShape;
class eConstraintSolver;
class eGeom;
class eRayHit;
class eShape;

// One support: what its cast found under it in the last step.
struct eSimpleGroundVehicleSupport {
    enum eFlags : uint8_t {
        kGrounded = 0x1,
        kDriveable = 0x2,
        kClamped = 0x4,
    };

    bool IsGrounded() const { return (flags & kGrounded) != 0; }
    bool IsDriveable() const { return (flags & kDriveable) != 0; }
    bool IsClamped() const { return (flags & kClamped) != 0; }
    // Clears the off bits, then sets the on bits.
    void SetFlagsOnOff(uint8_t on, uint8_t off) { flags = static_cast<uint8_t>((flags & ~off) | on); }
    // Nothing under it.
    void ClearGround();

    const eGeom* groundGeom = nullptr;
    eRigidBodyState* groundBody = nullptr;  // only for a moving geom
    const eShape* groundShape = nullptr;
    eSurfacePropertyHandle groundSurface;
    mVec3 contactPoint{0.0f, 0.0f, 0.0f};
    mVec3 contactNormal{0.0f, 0.0f, 0.0f};
    // How far the ground lies above the support point (positive: below the ground).
    float depth = 0.0f;
    mVec3 dampedContactPoint{0.0f, 0.0f, 0.0f};
    float dampedDepth = 0.0f;
    // The tri list the cast met, so a static ground can be paired with the chassis.
    int groundPiece = 0;
    uint8_t flags = 0;
};

// Grounded supports standing on one body and one surface.
struct eSimpleGroundVehicleSupportConstraintInfo {
    // The support's point and normal into the sums, its ground taken, counted.
    void AddSupport(const eSimpleGroundVehicleSupport& support);

    mVec3 point{0.0f, 0.0f, 0.0f};   // the mean once consolidated
    mVec3 normal{0.0f, 0.0f, 0.0f};  // normalised once consolidated
    eRigidBodyState* groundBody = nullptr;
    eSurfacePropertyHandle groundSurface;
    int32_t count = 0;
};

// A mesh wheel: it only spins.
struct eSimpleGroundVehicleWheel {
    float spin = 0.0f;   // radians per second
    float angle = 0.0f;  // degrees
    int32_t node = -1;
};

class eSimpleGroundVehicleController : public eVehicleController {
    cDECLARE_TYPE(eSimpleGroundVehicleController)

    enum eControlFlags : uint8_t {
        kHeadingControl = 0x1,
        kPitchControl = 0x2,
        kRollControl = 0x4,
        kBraking = 0x8,
        kWantsToDrift = 0x10,
        kDrifting = 0x20,
        kDriftingLeft = 0x40,
    };
    static constexpr int kMaxSupports = 4;
    // The half width of a single support's cast box.
    static constexpr float kSingleSupportHalfWidth = 0.01f;
    // Below this unembed a row is not worth adding.
    static constexpr float kMinUnembed = 0.005f;
    // The grip limits use this, not the world's gravity.
    static constexpr float kGravity = 9.8f;
    // Query options of the support casts; a soft own surface adds kCastSkipIntegrated.
    static constexpr unsigned int kCastOptions = 0x284;
    static constexpr unsigned int kCastSkipIntegrated = 0x4000;

    explicit eSimpleGroundVehicleController(cBase* owner);
    ~eSimpleGroundVehicleController() override;

    // Version 1 exactly: the vehicle's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    // "SGVC <owner's name>", or "SGVC No Entity".
    void GetName(char* out) const override;

    // --- Inputs ---
    void SetTurnInput(float turn) { m_fTurnInput = turn; }
    float GetTurnInput() const { return m_fTurnInput; }
    uint8_t GetControlFlags() const { return m_nControlFlags; }
    void SetControlFlagsOnOff(uint8_t on, uint8_t off) {
        m_nControlFlags = static_cast<uint8_t>((m_nControlFlags & ~off) | on);
    }
    void EnableDrifting(bool on) { SetControlFlagsOnOff(on ? kWantsToDrift : 0, on ? 0 : kWantsToDrift); }
    const mVec3& GetVelocityDirection() const { return m_velocityDirection; }

    // --- Queries ---
    bool IsArtificialHPRControlEnabled(int i) const { return i >= 0 && i < 3 && (m_nControlFlags & (1u << i)) != 0; }
    bool IsBraking() const { return (m_nControlFlags & kBraking) != 0; }
    bool WantsToDrift() const { return (m_nControlFlags & kWantsToDrift) != 0; }
    bool IsDrifting() const { return (m_nControlFlags & kDrifting) != 0; }
    bool IsDriftingLeft() const { return (m_nControlFlags & kDriftingLeft) != 0; }
    float GetDriftChassisAngle() const { return IsDrifting() ? m_fDriftChassisAngle : 0.0f; }
    float GetSteer() const { return m_fSteer; }
    float GetDriftAmount() const { return m_fDriftAmount; }
    float GetDriftCurvature() const { return m_fDriftCurvature; }
    float GetDriftTime() const { return m_fDriftTime; }
    const mOCS& GetDriftFrame() const { return m_driftFrame; }
    float GetAirTime() const { return m_fAirTime; }
    float GetForwardSpeed() const { return m_fForwardSpeed; }
    bool IsTouching() const { return m_bTouching; }
    bool IsDriveable() const { return m_bDriveable; }
    bool IsClamped() const { return m_bClamped; }
    const mVec3& GetGroundVelocity() const { return m_groundVelocity; }
    float GetChassisDepth() const { return m_fChassisDepth; }
    float GetInvTightestDriftRadius() const { return m_fInvTightestDriftRadius; }
    float GetInvWidestDriftRadius() const { return m_fInvWidestDriftRadius; }
    float GetTurnFactor() const { return m_fTurnFactor; }
    const mOCS& GetChassisToMeshRoot() const { return m_chassisToMeshRoot; }
    eRigidBodyState* GetChassis() const { return m_pChassis; }
    const eRigidBodyState& GetCastBoxBody() const { return m_castBoxBody; }
    const eBoxShape* GetCastBox() const { return m_pCastBox; }

    int GetNumSupports() const { return m_nSupports; }
    eSimpleGroundVehicleSupport* GetSupport(int i) const {
        return i >= 0 && i < m_nSupports ? &m_pSupports[i] : nullptr;
    }
    int GetNumWheels() const { return m_nWheels; }
    eSimpleGroundVehicleWheel* GetWheelState(int i) const { return i >= 0 && i < m_nWheels ? &m_pWheels[i] : nullptr; }
    // The current config's wheel config i, or null.
    const eSimpleGroundVehicleWheelConfig* GetWheelConfig(int i) const;
    int GetNumSupportConstraintInfos() const { return m_nGroups; }
    const eSimpleGroundVehicleSupportConstraintInfo* GetSupportConstraintInfo(int i) const {
        return i >= 0 && i < m_nGroups ? &m_pGroups[i] : nullptr;
    }
    // The current shape's config when it is a simple ground vehicle config.
    const eSimpleGroundVehicleControllerConfig* GetSimpleConfig() const;
    const eSimpleGroundVehicleControllerTemplate* GetSimpleTemplate() const;

    // The model's frame as the chassis carries it (the mesh root's world frame).
    void GetMeshRootToWorldFromChassisToWorld(mOCS* out) const;
    // That basis at the contact level under the chassis origin.
    void GetMidSupportToWorld(mOCS* out) const;

    // --- Estimates drawn from the supports ---
    void UpdateSupportDamping(float dt);
    void ConsolidateSupportConstraintInfo();
    void ComputeGroundedPatchNormal(mVec3* n) const;
    float ComputeAverageFriction() const;
    void ComputeAverageGroundVelocities(mVec3* velocity, mVec3* spin) const;
    float ComputeAverageUnembed() const;
    // One support's cast found ground.
    void HandleSupportRayHit(eSimpleGroundVehicleSupport* support, const eRayHit& hit, unsigned int driveMask,
                             unsigned int clampMask, float reachAbove, bool wasClamped);

    // --- Motion ---
    void UpdateSteering(float dt);
    void UpdateDrifting(float dt);
    // Turns the up axis of the basis toward the ground patch or the trajectory.
    void UpdateRotation(float dt, mBasis* basis);
    void ApplyArtificialHPRForces(float dt);

    // --- The controller's own virtual operations, in table order ---
    virtual void ActivateVehicleShape();
    virtual void DeactivateVehicleShape();
    virtual void SetVelocityScale(float scale, const mVec3& direction);
    virtual float GetVelocityScale() const;
    virtual void SetAccelPower(float power);
    virtual float GetAccelPower() const;
    virtual void SetDecelPower(float power);
    virtual float GetDecelPower() const;

    void Initialize() override;
    void Uninitialize() override;
    bool Activate() override;
    void Deactivate() override;
    void NotifyCollidableChange(bool enabled) override;
    void UpdateAuxiliaryColliders() override;
    void ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int config, int index,
                          const eDynamicMesh* mesh) const override;
    int ChangeShape(int shape, const mVec3& offset, bool wake) override;
    float GetColliderSnapHeight() const override;
    void GetInvMass(int body, float* invMass, mVec3* invInertia, const mVec3& scale) const override;
    void OnSnappedTo() override;
    void SetSleepState(bool sleep, bool resetSpheres) override;
    bool IsNodeControlActive(int shape, int index) const override;
    void RemoveContacts(eGeom* geom) override;
    bool NeedsExtraContacts() const override { return true; }
    bool NeedsPreSolvePostSolve() const override { return true; }
    void IntegrateLocalToWorld(float dt) override;
    void CheckContinuousCollision(float dt) override;
    void GenerateExtraContacts(float dt) override;
    void UpdatePreSolve(float dt) override;
    void AddConstraints(eConstraintSolver* solver, float dt) override;
    void UpdatePostSolve(float dt) override;

private:
    // The cast box body placed over the chassis, with its velocities.
    void PlaceCastBox();
    void FreeArrays();
    // Zeroed records in the physics pool; false when that fails.
    bool AllocateSupports(int count);
    bool AllocateWheels(int count);
    // The cast box leaves the broadphase and its shape goes.
    void DeleteCastBox();
    // The supports the patch normal and the mean depth count.
    bool CountsForPatch(const eSimpleGroundVehicleSupport& s) const;
    // The supports' damped or plain point and depth.
    const mVec3& PatchPoint(const eSimpleGroundVehicleSupport& s) const;
    float PatchDepth(const eSimpleGroundVehicleSupport& s) const;
    bool UsesSupportDamping() const;
    // The chassis's state, if it gets physics integration and is awake.
    eSimulatedState* ChassisState() const;

    mVec3 m_velocityDirection{0.0f, 0.0f, 0.0f};
    float m_fVelocityScale = 0.0f;
    float m_fTurnInput = 0.0f;
    float m_fAccelPower = 1.0f;
    float m_fDecelPower = 1.0f;
    uint8_t m_nControlFlags = 0;
    float m_fSteer = 0.0f;
    float m_fDriftChassisAngle = 0.0f;
    float m_fDriftAmount = 0.0f;
    float m_fDriftCurvature = 0.0f;
    float m_fDriftTime = 0.0f;
    float m_fAirTime = 0.0f;
    float m_fForwardSpeed = 0.0f;
    bool m_bTouching = false;
    bool m_bDriveable = false;
    bool m_bClamped = false;
    mVec3 m_groundVelocity{0.0f, 0.0f, 0.0f};
    mOCS m_driftFrame = mOCS::Identity();
    float m_fChassisDepth = 0.0f;
    float m_fInvTightestDriftRadius = 0.0f;
    float m_fInvWidestDriftRadius = 0.0f;
    float m_fTurnFactor = 0.0f;
    mOCS m_chassisToMeshRoot = mOCS::Identity();
    eRigidBodyState* m_pChassis = nullptr;
    eSimpleGroundVehicleSupport* m_pSupports = nullptr;  // physics pool
    int m_nSupports = 0;
    eSimpleGroundVehicleWheel* m_pWheels = nullptr;  // physics pool
    int m_nWheels = 0;
    eSimpleGroundVehicleSupportConstraintInfo* m_pGroups = nullptr;  // physics pool, one per support
    int m_nGroups = 0;
    eRigidBodyState m_castBoxBody;
    eBoxShape* m_pCastBox = nullptr;  // physics pool, owned by the model
    // The box's frame in the chassis body's frame.
    mOCS m_castBoxOffset = mOCS::Identity();
};
