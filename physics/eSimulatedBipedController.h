// The simulated biped: one upright collider body that the simulation pushes around
// but never tips over. It follows the desired velocity and heading the game gives
// it every frame, stands on supportable ground, slides down ground that is too
// steep, can walk on walls and ceilings, and a cast biped hovers on support casts
// bounded by a cast box.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimBipedContact.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"

class eBoxShape;
class eCollisionMask;
class eConstraintSolver;
class eRayHit;
struct mRay;

// One shape of a biped: how it moves, what it stands on and how it casts.
class eSimulatedBipedControllerConfig : public eSimulatedControllerConfig {
    cDECLARE_TYPE(eSimulatedBipedControllerConfig)

    enum eBipedFlags : unsigned int {
        kWallWalk = 0x1,
        kRayCast = 0x2,
        kSphereCast = 0x4,
        kClamped = 0x8,
        kNoAnimAccel = 0x10,
        kMultiCast = 0x20,
        kContinuousGroundCheck = 0x40,
        kWalkableByBipeds = 0x80,  // other bipeds may stand on it
        kSimpleImpulses = 0x100,
        kLimitPower = 0x400,
        kSphereCastBackup = 0x800,  // with kWallWalk
    };

    explicit eSimulatedBipedControllerConfig(cBase* owner) : eSimulatedControllerConfig(owner) {}
    ~eSimulatedBipedControllerConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 to 7: the rigid-body config's block, then the fields each version
    // added; before 7 the power limit is on exactly when simple impulses are off.
    bool Read(cFile& file, cMemPool* pool) override;

    float GetGroundFriction() const { return m_fGroundFriction; }
    float GetAcceleration() const { return m_fAcceleration; }
    float GetDeceleration() const { return m_fDeceleration; }
    float GetVerticalAcceleration() const { return m_fVerticalAcceleration; }
    float GetMaxSlope() const { return m_fMaxSlope; }
    float GetCastDistance() const { return m_fCastDistance; }
    float GetClampDistance() const { return m_fClampDistance; }
    float GetCastRadius() const { return m_fCastRadius; }
    float GetUnembedRate() const { return m_fUnembedRate; }
    float GetWallTurnRate() const { return m_fWallTurnRate; }
    float GetWallTurnFraction() const { return m_fWallTurnFraction; }
    float GetGravityResetTime() const { return m_fGravityResetTime; }
    unsigned int GetBipedFlags() const { return m_nBipedFlags; }

    void SetGroundFriction(float v) { m_fGroundFriction = v; }
    void SetAcceleration(float v) { m_fAcceleration = v; }
    void SetDeceleration(float v) { m_fDeceleration = v; }
    void SetVerticalAcceleration(float v) { m_fVerticalAcceleration = v; }
    void SetMaxSlope(float v) { m_fMaxSlope = v; }
    void SetCastDistance(float v) { m_fCastDistance = v; }
    void SetClampDistance(float v) { m_fClampDistance = v; }
    void SetCastRadius(float v) { m_fCastRadius = v; }
    void SetUnembedRate(float v) { m_fUnembedRate = v; }
    void SetWallTurnRate(float v) { m_fWallTurnRate = v; }
    void SetWallTurnFraction(float v) { m_fWallTurnFraction = v; }
    void SetGravityResetTime(float v) { m_fGravityResetTime = v; }
    void SetBipedFlags(unsigned int flags) { m_nBipedFlags = flags; }

    bool IsWallWalkBiped() const { return (m_nBipedFlags & kWallWalk) != 0; }
    bool IsRayCastBiped() const { return (m_nBipedFlags & kRayCast) != 0; }
    bool IsSphereCastBiped() const { return (m_nBipedFlags & kSphereCast) != 0; }
    bool IsMultiCastBiped() const { return (m_nBipedFlags & kMultiCast) != 0; }
    bool IsCastBiped() const { return (m_nBipedFlags & (kRayCast | kSphereCast | kMultiCast)) != 0; }
    bool IsClamped() const { return (m_nBipedFlags & kClamped) != 0; }
    bool UsesAnimAccel() const { return (m_nBipedFlags & kNoAnimAccel) == 0; }
    bool ChecksContinuousGround() const { return (m_nBipedFlags & kContinuousGroundCheck) != 0; }
    bool IsWalkableByBipeds() const { return (m_nBipedFlags & kWalkableByBipeds) != 0; }
    bool UsesSimpleImpulses() const { return (m_nBipedFlags & kSimpleImpulses) != 0; }
    bool DoesLimitPower() const { return (m_nBipedFlags & kLimitPower) != 0; }
    bool UsesSphereCastBackup() const {
        return (m_nBipedFlags & (kWallWalk | kSphereCastBackup)) == (kWallWalk | kSphereCastBackup);
    }

private:
    float m_fGroundFriction = 0.1f;
    float m_fAcceleration = 20.0f;
    float m_fDeceleration = 20.0f;
    float m_fVerticalAcceleration = 20.0f;
    float m_fMaxSlope = 45.0f;
    float m_fCastDistance = 0.0f;
    float m_fClampDistance = 0.0f;
    float m_fCastRadius = 0.0f;
    float m_fUnembedRate = 0.2f;
    float m_fWallTurnRate = 360.0f;
    float m_fWallTurnFraction = 0.2f;
    float m_fGravityResetTime = 0.25f;
    unsigned int m_nBipedFlags = 0;
};

class eSimulatedBipedControllerTemplate : public eSimulatedControllerTemplate {
    cDECLARE_TYPE(eSimulatedBipedControllerTemplate)

    explicit eSimulatedBipedControllerTemplate(cBase* owner) : eSimulatedControllerTemplate(owner) {}
    ~eSimulatedBipedControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 and 2: the rigid-body template's block; from 2 the wall-walk mask.
    bool Read(cFile& file, cMemPool* pool) override;
    // The simulated biped controller.
    const cType* GetInstanceType() const override;

    unsigned int GetWallWalkMask() const { return m_nWallWalkMask; }
    void SetWallWalkMask(unsigned int mask) { m_nWallWalkMask = mask; }
    // Config i as a biped config, or null.
    const eSimulatedBipedControllerConfig* GetBipedConfig(int i) const;

private:
    unsigned int m_nWallWalkMask = 0;
};

class eSimulatedBipedController : public eSimulatedController {
    cDECLARE_TYPE(eSimulatedBipedController)

    enum eBipedFlags : uint16_t {
        kOnGround = 0x1,
        kTouchingGround = 0x2,  // supported or sliding
        kWasOnGround = 0x4,
        kSliding = 0x8,
        kRising = 0x20,  // left the ground moving up
        kUpMotion = 0x40,
        kPowerLimit = 0x80,     // set by the game side each frame
        kPlainRotation = 0x100, // even for a wall-walking config; set by the game side
        kContinuousGroundHit = 0x200,
        kOnWall = 0x400,
        kClamping = 0x800,
        kHasCastContacts = 0x1000,
        kSphereCastBackupActive = 0x2000,
    };

    static constexpr int kMaxCastContacts = 10;
    static constexpr int kMaxSoftCastHits = 32;
    // New and listed normals this close (dot product) are one contact.
    static constexpr float kContactMatchDot = 0.985f;
    // A wall-walk surface faces the down direction no more than 65 degrees past the plane.
    static constexpr float kWallWalkDot = -0.4226f;
    // Rows within 10 degrees of the plane are side contacts.
    static constexpr float kSideContactDot = 0.9848078f;
    static constexpr float kBackupNormalDot = 0.996195f;  // 5 degrees
    static constexpr float kBackupRetryTime = 0.1f;
    static constexpr float kClampAirTime = 0.05f;
    static constexpr float kContinuousGroundGap = 0.005f;
    // Index bytes that mark the cast box body among the model's bodies.
    static constexpr uint8_t kCastBoxIndex = 98;

    explicit eSimulatedBipedController(cBase* owner);
    ~eSimulatedBipedController() override;

    // Version 1 exactly: the simulated controller's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Base reset when full; the wall-walk mask from the template; inputs, directions,
    // timers and flags to their rest values; contacts and ground contact cleared.
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    // "SBC <owner's name>" (its type's name when empty), or "SBC No Entity".
    void GetName(char* out) const override;

    const eSimulatedBipedControllerTemplate* GetBipedTemplate() const;
    // The config of the current shape as a biped config, or null.
    const eSimulatedBipedControllerConfig* GetBipedConfig() const;

    // --- Inputs, written by the game side before each physics update ---
    void SetDesiredHPR(const mVec3& hpr) { m_desiredHPR = hpr; }
    void SetDesiredVelocity(const mVec3& v) { m_desiredVelocity = v; }
    void SetAnimationAcceleration(float horizontal, float vertical) {
        m_fHorizontalAnimAccel = horizontal;
        m_fVerticalAnimAccel = vertical;
    }
    void SetPowerLimit(bool on) { SetBipedFlag(on, kPowerLimit); }
    void SetPlainRotation(bool on) { SetBipedFlag(on, kPlainRotation); }
    void EnableUpMotion(bool on) { SetBipedFlag(on, kUpMotion); }
    void SetGravityResetTimer(float t) { m_fGravityResetTimer = t; }

    // --- Queries ---
    bool IsOnGround() const;
    bool IsFalling() const;
    bool IsSliding() const;
    bool IsUpMotionEnabled() const { return (m_nBipedFlags & kUpMotion) != 0; }
    bool IsClamping() const { return (m_nBipedFlags & kClamping) != 0; }
    bool IsWallWalkEnabled() const;
    // Recomputes supportability: some contact supports or is a wall-walk surface,
    // and is not below the foot outside the clamp distance.
    bool WillHaveGroundContact();
    // The velocity of the ground body at the ground contact (when it moves with a
    // body) plus the ground's surface velocity; zero off the ground.
    void GetGroundVelocity(mVec3* out) const;
    // The desired velocity plus the ground's.
    void GetThresholdVelocity(int body, const mVec3& point, mVec3* out) const override;
    // The shape's inverse mass, no inverse inertia.
    void GetInvMass(int body, float* invMass, mVec3* invInertia, const mVec3& scale) const override;
    float GetColliderSnapHeight() const override;

    uint16_t GetBipedFlags() const { return m_nBipedFlags; }
    const mVec3& GetDesiredHPR() const { return m_desiredHPR; }
    const mVec3& GetDesiredVelocity() const { return m_desiredVelocity; }
    const mVec3& GetPlanarDesiredVelocity() const { return m_planarDesiredVelocity; }
    const mVec3& GetRotationDown() const { return m_rotationDown; }
    const mVec3& GetGroundUp() const { return m_groundUp; }
    const mVec3& GetForward() const { return m_forward; }
    float GetVerticalSpeedTarget() const { return m_fVerticalSpeedTarget; }
    float GetVerticalSpeed() const { return m_fVerticalSpeed; }
    float GetAirTime() const { return m_fAirTime; }
    float GetGravityResetTimer() const { return m_fGravityResetTimer; }
    float GetBackupRetryTimer() const { return m_fBackupRetryTimer; }
    float GetFootDepth() const { return m_fFootDepth; }
    unsigned int GetWallWalkMask() const { return m_nWallWalkMask; }
    // Replication restores the mask the template gave at reset.
    void SetWallWalkMask(unsigned int mask) { m_nWallWalkMask = mask; }
    const eSimBipedContact& GetGroundContact() const { return m_groundContact; }
    const eSimBipedContactList& GetContacts() const { return m_contacts; }
    const eBoxShape* GetCastBox() const { return m_pCastBox; }
    const eRigidBodyState& GetCastBoxBody() const { return m_castBoxBody; }
    // The cast box's frame in the body's frame.
    const mOCS& GetCastBoxOffset() const { return m_castBoxOffset; }

    // --- Contacts ---
    // A contact reported by a collision pair: the second float is its depth, the
    // last byte its ignore bits.
    void AddContact(const mVec3& position, const mVec3& normal, float approachSpeed, float depth,
                    float headOnFactor, const eGeom* otherGeom, const eSurfacePropertyHandle& surface,
                    const eSurfacePropertyHandle& otherSurface, const cHandleT<eCollisionMask>& mask,
                    const cHandleT<eCollisionMask>& otherMask, eRigidBodyState* body, eRigidBodyState* otherBody,
                    eSolverRow* firstRow, int rowCount, bool soft, uint8_t ignoreBits) override;
    // A contact found by a support cast: listed with the cast flag and the contact's
    // own soft and ray-hit flags, depth and ignore bits; no rows.
    eSimBipedContact* AddCastContact(const eSimBipedContact& contact);
    // Matches a live contact (same geom, body, surfaces, cast, ray-hit and soft flags,
    // normals within the match dot, a cast one not yet refreshed) and refreshes it,
    // or lists a new one; null when the pool refuses.
    eSimBipedContact* AddOrRefreshContact(const eSimBipedContact& contact, eSolverRow* firstRow, int rowCount);
    // The contact flags 0x40 to 0x400 for the array, or with none for the whole list.
    void ComputeContactSupportability(eSimBipedContact* contacts, int count);
    // Picks the ground contact from the list; sets on ground, touching, sliding, wall.
    void CheckGroundContacts();
    // The reversed ground normal on ground without up motion, else against gravity.
    mVec3 GetPlanarNormal(bool onGround, bool upMotion) const;

    // --- Overrides of the controller ---
    void Initialize() override;
    bool Activate() override;
    void Deactivate() override;
    int ChangeShape(int shape, const mVec3& offset, bool snap) override;
    void OnSnappedTo() override;
    void SetSleepState(bool sleep, bool resetSpheres) override;
    void NotifyCollidableChange(bool enabled) override;
    void UpdateAuxiliaryColliders() override;
    void OnExternallyControlled(bool controlled) override;
    void RemoveContacts(eGeom* geom) override;
    void RemoveContinuousHits(eGeom* geom) override;
    // Forces and impulses from outside move a biped not at all.
    void ApplyImpulse(int body, const mVec3& linear, const mVec3& angular) override;
    void ApplyPositionedImpulse(int body, const mVec3& point, const mVec3& impulse) override;
    void ApplyPrecomputedImpulse(int body, const mVec3& linear, const mVec3& angular) override;
    void ApplyPositionedForce(int body, const mVec3& point, const mVec3& force) override;
    void ApplyForce(int body, const mVec3& force, const mVec3& torque) override;
    void ApplyTorque(int body, const mVec3& torque) override;
    bool IsAnimationEnabled() const override { return true; }

    // --- Step stages ---
    bool NeedsExtraContacts() const override { return true; }
    bool NeedsPreSolvePostSolve() const override { return true; }
    bool ReportsContactsWhileSleeping() const override { return true; }
    void PrePhysicsStep(float dt) override;
    void IntegrateLocalToWorld(float dt) override;
    void CheckContinuousCollision(float dt) override;
    void GenerateContinuousContacts(eConstraintSolver* solver, float dt) override;
    void GenerateExtraContacts(float dt) override;
    void UpdatePreSolve(float dt) override;
    void IntegrateVelocity(float dt) override;
    void AddConstraints(eConstraintSolver* solver, float dt) override;
    void UpdatePostSolve(float dt) override;
    void AnalyzeReportedContacts(float dt) override;

    // --- Motion ---
    void AddDesiredMotionConstraints(eConstraintSolver* solver, float dt, bool upMotion);
    // Side contacts' rows lose their component along n.
    void FixBipedConstraints(eConstraintSolver* solver, const mVec3& n);
    void ApplySimpleImpulses(float dt, const mVec3& n, bool upMotion);
    void UpdateRotation(float dt);
    void UpdateWallWalkRotation(float dt);

    // --- Support casts ---
    // Up to ten contacts below the body; true when any was found.
    bool GetCastContacts(float dt, eSimBipedContact* contacts, int* count, float extra, bool fromIntegrated);
    // One cast; true when a solid surface was hit. The fourth argument is not used.
    bool ProcessSupportCast(const mRay& ray, bool sphere, bool reportSoft, bool unused,
                            const eSimulatedBipedControllerConfig* config, cHandleT<eCollisionMask> ownMask,
                            eSurfacePropertyHandle ownSurface, eSimBipedContact* contacts, int* count, float extra,
                            bool* needMore);
    void FillContactFromRayHit(const eRayHit& hit, const eSimulatedBipedControllerConfig* config, int ownBits,
                               cHandleT<eCollisionMask> ownMask, eSurfacePropertyHandle ownSurface, bool sphere,
                               float extra, eSimBipedContact* out);
    // A ray from the cast box body hits a surface within 5 degrees of the normal.
    bool RayCastNormalMatches(const mRay& ray, const mVec3& normal, cHandleT<eCollisionMask> ownMask);
    // The cast rows: non-penetration, unembed and clamp rows from the cast contacts.
    void AddCastConstraints(eConstraintSolver* solver, float dt);
    // Gives a cast contact, mirrored, to the other body's controller when that body
    // notifies it of contacts (waking it first).
    void MirrorCastContact(const eSimBipedContact& contact);

    // --- The cast box ---
    // Makes the "Helper" box and its body for a cast or clamped config.
    void CreateCastBox();
    // Takes the body out of the broadphase and deletes the box.
    void DeleteCastBox();
    // The cast box body takes the body's velocities and the box's offset in its pose.
    void PlaceCastBoxBody();

protected:
    void SetBipedFlag(bool on, uint16_t mask) {
        m_nBipedFlags = on ? static_cast<uint16_t>(m_nBipedFlags | mask) : static_cast<uint16_t>(m_nBipedFlags & ~mask);
    }
    // The state of body 0 when the physics integrates it, else null.
    eSimulatedState* BipedState() const;
    void ActivateBipedShape();
    void DeactivateBipedShape();
    // Turns the basis about rotation down with the ground body's spin.
    void ApplyGroundRotation(mBasis* basis, float dt) const;

private:
    mVec3 m_desiredHPR{0.0f, 0.0f, 0.0f};
    mVec3 m_desiredVelocity{0.0f, 0.0f, 0.0f};
    mVec3 m_planarDesiredVelocity{0.0f, 0.0f, 0.0f};
    mVec3 m_rotationDown{0.0f, 0.0f, -1.0f};
    mVec3 m_groundUp{0.0f, 0.0f, 1.0f};
    mVec3 m_forward{0.0f, 1.0f, 0.0f};
    float m_fHorizontalAnimAccel = 0.0f;
    float m_fVerticalAnimAccel = 0.0f;
    float m_fVerticalSpeedTarget = 0.0f;
    float m_fVerticalSpeed = 0.0f;
    float m_fAirTime = 0.0f;
    float m_fGravityResetTimer = 0.0f;
    float m_fBackupRetryTimer = 0.0f;
    float m_fFootDepth = 0.0f;
    eSimBipedContact m_groundContact;
    uint16_t m_nBipedFlags = 0;
    unsigned int m_nWallWalkMask = 0;
    eRigidBodyState m_castBoxBody;
    eBoxShape* m_pCastBox = nullptr;  // physics pool, or none
    mOCS m_castBoxOffset = mOCS::Identity();
    eSimBipedContactList m_contacts;
};
