// The ground vehicle: a wheeled or tracked chassis held above the ground by
// supports. Each support casts along its suspension axis every step; a grounded
// one adds a suspension row and two traction rows to the chassis. Supports may be
// joined in drive groups that share the engine force and spin together.
#pragma once
#include <cstdint>

#include "core/cBaseArray.h"
#include "core/cName.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "physics/eVehicleController.h"
#include "scene/eGeom.h"

class eConstraintSolver;
struct eSolverRow;

// One support of a ground vehicle as data.
class eGroundVehicleSupportConfig : public cBase {
    cDECLARE_TYPE(eGroundVehicleSupportConfig)

    enum eFlags : unsigned int {
        kPowered = 0x01,
        kSteerable = 0x02,
        kInDriveGroup = 0x04,
        kUsesMeshRotation = 0x08,  // the wheel node shows the spin
        kUsesMeshSteering = 0x10,  // the wheel node shows the steer angle
        kUsesMeshPosition = 0x20,  // the suspension node shows the compression
        kSphereCast = 0x40,        // else a ray
    };

    explicit eGroundVehicleSupportConfig(cBase* owner) : cBase(owner) {}
    ~eGroundVehicleSupportConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 2 to 6; versions 2 and 3 stored one spring s: 0 at full extension,
    // 2 s at full compression.
    bool Read(cFile& file, cMemPool* pool) override;
    // The support node's name.
    void GetName(char* out) const override;

    bool IsPowered() const { return (flags & kPowered) != 0; }
    bool IsSteerable() const { return (flags & kSteerable) != 0; }
    bool IsInDriveGroup() const { return (flags & kInDriveGroup) != 0; }
    bool UsesMeshRotation() const { return (flags & kUsesMeshRotation) != 0; }
    bool UsesMeshSteering() const { return (flags & kUsesMeshSteering) != 0; }
    bool UsesMeshPosition() const { return (flags & kUsesMeshPosition) != 0; }
    bool IsSphereCast() const { return (flags & kSphereCast) != 0; }
    bool CanBrake() const { return brakeStrength > 0.0f; }

    unsigned int flags = 0;
    cName supportNodeName;
    cName suspensionNodeName;
    cName wheelNodeName;
    float radius = 0.25f;                    // the wheel's, and the cast sphere's
    float upLength = 0.5f;                   // travel above the rest point
    float downLength = 0.5f;                 // travel below the rest point
    float springExtension = 0.0f;            // force per unit of gravity, fully extended
    float springCompression = 600.0f;        // force per unit of gravity, fully compressed
    float damping = 0.7f;
    float shownCompressionSmoothing = 0.7f;  // how slowly the shown travel follows an extension
    float minSteerAngle = -25.0f;            // degrees at turn input -1
    float maxSteerAngle = 25.0f;             // degrees at turn input +1
    float brakeStrength = 1.0f;
    unsigned int driveGroup = 0;
};

class eGroundVehicleControllerConfig : public eVehicleControllerConfig {
    cDECLARE_TYPE(eGroundVehicleControllerConfig)

    explicit eGroundVehicleControllerConfig(cBase* owner) : eVehicleControllerConfig(owner), m_supports(this) {}
    ~eGroundVehicleControllerConfig() override;
    eGroundVehicleControllerConfig& operator=(const eGroundVehicleControllerConfig& source);
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 to 6.
    bool Read(cFile& file, cMemPool* pool) override;
    // Also the surface pair's table.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cBaseArrayT<eGroundVehicleSupportConfig>& GetSupports() { return m_supports; }
    const cBaseArrayT<eGroundVehicleSupportConfig>& GetSupports() const { return m_supports; }

    cName chassisName;
    float maxSpeed = 40.0f;       // at velocity scale 1
    float powerFactor = 1.0f;     // engine force = factor x chassis weight
    float sphereCastOffset = 0.1f;
    float steerRate = 360.0f;     // degrees per second; also the skid-steer turn rate
    float steerDamping = 0.1f;
    float steerFalloffStartSpeed = 20.0f;
    float steerFalloffEndSpeed = 50.0f;
    float steerFalloffEndFactor = 0.5f;
    eSurfacePropertyHandle surface;
    float forwardTractionScale = 1.0f;
    float lateralTractionScale = 1.0f;
    float brakeTractionScale = 1.0f;
    mVec3 forwardTractionInertiaScale{1.0f, 1.0f, 1.0f};
    mVec3 lateralTractionInertiaScale{1.0f, 1.0f, 1.0f};
    mVec3 maxTurnRates{120.0f, 120.0f, 120.0f};  // heading, pitch, roll; degrees per second
    mVec3 turnUpTimes{0.5f, 0.5f, 0.5f};
    mVec3 turnDownTimes{0.5f, 0.5f, 0.5f};
    float antiRoll = 0.0f;  // stored, no effect
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    // Not stored: read by the game side's heading steering.
    float reverseHeadingAngle = 110.0f;
    float reverseHeadingExtraAngle = 25.0f;

private:
    cBaseArrayT<eGroundVehicleSupportConfig> m_supports;
};

class eGroundVehicleControllerTemplate : public eVehicleControllerTemplate {
    cDECLARE_TYPE(eGroundVehicleControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 2309691612u;

    explicit eGroundVehicleControllerTemplate(cBase* owner) : eVehicleControllerTemplate(owner) {}
    ~eGroundVehicleControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Version 1 exactly: the vehicle template's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The ground vehicle.
    const cType* GetInstanceType() const override;
};

// The run-time state of one support (physics pool).
struct eGroundVehicleSupport {
    enum eFlags : uint8_t {
        kRightSide = 0x1,  // rest point x > 0
        kFront = 0x2,      // rest point y > 0
        kGrounded = 0x4,
        kSlipping = 0x8,   // a traction row reached its limit
    };

    bool IsGrounded() const { return (flags & kGrounded) != 0; }
    bool IsRightSide() const { return (flags & kRightSide) != 0; }
    bool IsFront() const { return (flags & kFront) != 0; }
    // Both report either row's limit.
    bool IsForwardSlipping() const { return (flags & kSlipping) != 0; }
    bool IsLateralSlipping() const { return (flags & kSlipping) != 0; }
    void SetFlags(uint8_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
    // Clears the off bits, then sets the on bits.
    void SetFlagsOnOff(uint8_t on, uint8_t off) { flags = static_cast<uint8_t>((flags & ~off) | on); }
    // Ground, rows and the grounded flag go.
    void ClearGround();

    int supportNode = -1;
    int suspensionNode = -1;
    int wheelNode = -1;
    mOCS suspensionNodeFrame = mOCS::Identity();  // relative to the support node
    mOCS wheelNodeFrame = mOCS::Identity();       // relative to the support node
    eGeom* groundGeom = nullptr;
    eRigidBodyState* groundBody = nullptr;  // only on a moving geom
    eSurfacePropertyHandle groundSurface;
    eSolverRow* suspensionRow = nullptr;
    eSolverRow* forwardRow = nullptr;
    eSolverRow* lateralRow = nullptr;
    mVec3 contactPoint{0.0f, 0.0f, 0.0f};
    mVec3 contactNormal{0.0f, 0.0f, 0.0f};
    // The support node relative to the chassis: X the axle, Z the suspension axis
    // (up), the position the rest point.
    mOCS localFrame = mOCS::Identity();
    float shownCompression = 0.0f;
    float compression = 0.0f;  // -down length fully extended, up length fully compressed
    float wheelSpin = 0.0f;    // radians per second about the axle
    float steerAngle = 0.0f;   // degrees about the suspension axis
    float forwardTractionLimit = 0.0f;
    float lateralTractionLimit = 0.0f;
    float wheelAngle = 0.0f;   // degrees, shown on the wheel node
    float driveForce = 0.0f;
    float targetSpeed = 0.0f;  // along the forward direction
    uint8_t flags = 0;
};

// Supports that share the engine force among their grounded members (physics pool).
struct eGroundVehicleDriveGroup {
    static constexpr int kMaxSupports = 16;

    // Counts it when powered; a seventeenth is dropped.
    void AddSupport(eGroundVehicleSupport* support, bool powered);
    void UpdateGroundedSupports();
    // Powered count / grounded count; 0 when no member is grounded.
    float GetPowerMultiplierForGroundedSupports() const;
    int GetNumSupports() const { return numSupports; }
    eGroundVehicleSupport* GetSupport(int i) const { return supports[i]; }

    eGroundVehicleSupport* supports[kMaxSupports] = {};  // not owned
    int numSupports = 0;
    int poweredCount = 0;
    int groundedCount = 0;
};

class eGroundVehicleController : public eVehicleController {
    cDECLARE_TYPE(eGroundVehicleController)

    // Supports and drive groups a shape can have: further support configs are not
    // built, and a support naming group 16 or above is in no group.
    static constexpr int kMaxSupports = 16;
    static constexpr int kMaxDriveGroups = 16;

    enum eControlFlags : uint8_t {
        kHeadingControl = 0x1,
        kPitchControl = 0x2,
        kRollControl = 0x4,
        kAntiRoll = 0x8,  // no effect
        kBraking = 0x10,
    };

    explicit eGroundVehicleController(cBase* owner) : eVehicleController(owner) {}
    ~eGroundVehicleController() override;
    eGroundVehicleController& operator=(const eGroundVehicleController& source);

    // Version 1 exactly: the vehicle's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // When full the vehicle reset; inputs, flags and counts cleared, supports and
    // groups deleted, no chassis.
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    // "VC <owner's name>", or "VC No Entity".
    void GetName(char* out) const override;

    bool Activate() override;
    void Deactivate() override;
    // Keeps steer angle, spin and shown compression of supports on the same nodes.
    int ChangeShape(int shape, const mVec3& offset, bool wake) override;
    // config is the shape, state the support index.
    void ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int config, int state,
                          const eDynamicMesh* mesh) const override;
    bool IsNodeControlActive(int shape, int support) const override;
    // Also the supports standing on the geom (every support for null or the own model).
    void RemoveContacts(eGeom* geom) override;

    bool NeedsExtraContacts() const override { return true; }
    bool NeedsPreSolvePostSolve() const override { return true; }
    // Wheel angles follow the spins, then the simulated integration.
    void IntegrateLocalToWorld(float dt) override;
    // The ground casts of every support.
    void GenerateExtraContacts(float dt) override;
    // Its ray casts fill its own supports; a sphere cast shares the swept-sphere
    // handler of every cast.
    bool HasOwnExtraContacts() const override;
    // Steering, engine force, drag, direct drive and heading control.
    void UpdatePreSolve(float dt) override;
    // Suspension and traction rows of the grounded supports.
    void AddConstraints(eConstraintSolver* solver, float dt) override;
    // Shown compression, slipping and wheel spins.
    void UpdatePostSolve(float dt) override;

    // --- Added by the ground vehicle, in table order ---
    // Builds the supports and drive groups of the current shape.
    virtual void ActivateVehicleShape();
    virtual void DeactivateVehicleShape();
    // Supports take their frames again from their (animated) nodes.
    virtual void LockSupportPositions();
    virtual void CalculateSupportSteering(float dt);
    virtual void CalculateSupportPower(float dt);
    virtual void SetVelocityScale(float scale, const mVec3& direction);
    virtual float GetVelocityScale() const;

    // Stages of the pre-solve.
    void ApplyArtificialHPRForces(float dt);
    void ApplyAntiRollForces(float dt);

    const eGroundVehicleControllerConfig* GetGroundConfig() const;
    const mVec3& GetVelocityDirection() const { return m_velocityDirection; }
    float GetTurnInput() const { return m_fTurnInput; }
    void SetTurnInput(float turn) { m_fTurnInput = turn; }
    uint8_t GetControlFlags() const { return m_nControlFlags; }
    void SetControlFlags(uint8_t flags) { m_nControlFlags = flags; }
    bool IsBraking() const { return (m_nControlFlags & kBraking) != 0; }
    const mVec3& GetAverageGroundNormal() const { return m_averageGroundNormal; }
    bool IsAnySupportGrounded() const { return m_bAnyGrounded; }
    float GetWheelbase() const { return m_fWheelbase; }
    bool HasSteerableSupports() const { return m_bHasSteerable; }
    int GetNumPoweredSupports() const { return m_nPoweredSupports; }
    int GetNumBrakingSupports() const { return m_nBrakingSupports; }
    int GetNumSupports() const { return m_nSupports; }
    eGroundVehicleSupport* GetSupport(int i) const { return i >= 0 && i < m_nSupports ? m_supports[i] : nullptr; }
    int GetNumDriveGroups() const { return m_nDriveGroups; }
    eGroundVehicleDriveGroup* GetDriveGroup(int i) const {
        return i >= 0 && i < m_nDriveGroups ? m_driveGroups[i] : nullptr;
    }
    eRigidBodyState* GetChassis() const { return m_pChassis; }

protected:
    // Deletes every support record and drive group.
    void FreeSupports();
    // New records in the physics pool; null when it is full.
    static eGroundVehicleSupport* NewSupport();
    static eGroundVehicleDriveGroup* NewDriveGroup();

    mVec3 m_velocityDirection{0.0f, 0.0f, 0.0f};
    float m_fVelocityScale = 0.0f;
    float m_fTurnInput = 0.0f;
    uint8_t m_nControlFlags = 0;
    mVec3 m_averageGroundNormal{0.0f, 0.0f, 0.0f};
    bool m_bAnyGrounded = false;
    float m_fWheelbase = 0.0f;
    bool m_bHasSteerable = false;
    int m_nPoweredSupports = 0;
    int m_nBrakingSupports = 0;
    eGroundVehicleSupport* m_supports[kMaxSupports] = {};  // owned, physics pool
    int m_nSupports = 0;
    eGroundVehicleDriveGroup* m_driveGroups[kMaxDriveGroups] = {};  // owned, physics pool
    int m_nDriveGroups = 0;
    eRigidBodyState* m_pChassis = nullptr;
};
