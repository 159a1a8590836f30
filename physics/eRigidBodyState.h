// The physics record of one collider of a dynamic model: its transform, velocities,
// box, shape, masks and flags, and its ring of collision pairs. The model owns the
// records; the controller that moves the model integrates them.
#pragma once
#include <cstdint>

#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mVec.h"

class eCollisionPair;
class eDynamicGeom;
class ePhysicsController;
class eShape;
struct eRigidBodySolverData;

class eRigidBodyState {
public:
    enum eFlags : uint32_t {
        kSimulated = 0x1,
        kBiped = 0x2,
        kBipedWalkable = 0x4,
        kInFluid = 0x8,
        kSleeping = 0x10,
        kHasBeenAwake = 0x20,
        kHitSoft = 0x40,
        kNotifyOnContact = 0x80,
        kMeshShape = 0x100,
        kWakeUpThreshold = 0x200,
        kInfiniteTensor = 0x400,
        kNoCollide = 0x800,
        kMarkedForObliterate = 0x1000,
        kObliterated = 0x2000,
        kObliterateThreshold = 0x4000,
        kCuller = 0x8000,
        kInBroadphase = 0x20000,
        kCachedHardSurface = 0x40000,
        kExternalControl = 0x80000,
    };

    eRigidBodyState()
        : m_localToWorld(mOCS::Identity()),
          m_integratedLocalToWorld(mOCS::Identity()),
          m_linearVelocity(0.0f, 0.0f, 0.0f),
          m_angularVelocity(0.0f, 0.0f, 0.0f),
          m_errorLinearVelocity(0.0f, 0.0f, 0.0f),
          m_unembedLinearVelocity(0.0f, 0.0f, 0.0f),
          m_correctionAngularVelocity(0.0f, 0.0f, 0.0f),
          m_nSerial(NextSerial()) {
        m_broadphaseBox.SetEmpty();
    }
    // A copy takes every field but the broadphase membership: it starts outside the
    // broadphase with no pairs and no solver record, under a serial of its own
    // (otherwise removing the copy would unlink the source's pairs).
    eRigidBodyState(const eRigidBodyState& source);
    eRigidBodyState& operator=(const eRigidBodyState& source);

    // Given at construction: orders the bodies of a pair, so a scene pairs the same
    // way wherever its models lie in memory.
    uint32_t GetSerial() const { return m_nSerial; }

    const mOCS& GetLocalToWorld() const { return m_localToWorld; }
    void SetLocalToWorld(const mOCS& frame) { m_localToWorld = frame; }
    // Stores the frame; with update the broadphase box follows when it must.
    void SetLocalToWorld(const mOCS& frame, bool update);
    void SetPosition(const mVec3& position);
    const mOCS& GetIntegratedLocalToWorld() const { return m_integratedLocalToWorld; }
    void SetIntegratedLocalToWorld(const mOCS& frame) { m_integratedLocalToWorld = frame; }
    void SetIntegratedPosition(const mVec3& position) { m_integratedLocalToWorld.position = position; }
    void SetIntegratedOrientation(const mBasis& basis) { m_integratedLocalToWorld.basis = basis; }
    const mVec3& GetLinearVelocity() const { return m_linearVelocity; }
    const mVec3& GetAngularVelocity() const { return m_angularVelocity; }
    void SetLinearVelocity(const mVec3& v) { m_linearVelocity = v; }
    void SetAngularVelocity(const mVec3& w) { m_angularVelocity = w; }
    // Written by the solver's position rows; they move only the integrated frame.
    const mVec3& GetErrorLinearVelocity() const { return m_errorLinearVelocity; }
    const mVec3& GetUnembedLinearVelocity() const { return m_unembedLinearVelocity; }
    const mVec3& GetCorrectionAngularVelocity() const { return m_correctionAngularVelocity; }
    void SetErrorLinearVelocity(const mVec3& v) { m_errorLinearVelocity = v; }
    void SetUnembedLinearVelocity(const mVec3& v) { m_unembedLinearVelocity = v; }
    void SetCorrectionAngularVelocity(const mVec3& w) { m_correctionAngularVelocity = w; }
    // Set only while the solver has rows for the body.
    eRigidBodySolverData* GetSolverData() const { return m_pSolverData; }
    void SetSolverData(eRigidBodySolverData* data) { m_pSolverData = data; }
    // The shape's centre of mass under the body's transform.
    void GetCenterOfMass(mVec3* out) const;
    // The box the broadphase files the body under.
    void GetCullAABB(mBox* box) const { *box = m_broadphaseBox; }
    void SetCullAABB(const mBox& box) { m_broadphaseBox = box; }

    eDynamicGeom* GetGeom() const { return m_pGeom; }
    void SetGeom(eDynamicGeom* geom) { m_pGeom = geom; }
    ePhysicsController* GetController() const { return m_pController; }
    void SetController(ePhysicsController* controller) { m_pController = controller; }
    const eShape* GetShape() const { return m_pShape; }
    // Marks the body as mesh-shaped when the shape is exactly a mesh shape.
    void SetShape(const eShape* shape);
    // Which collider of its model, until a controller numbers its own sub-objects.
    uint8_t GetSubObjectIndex() const { return m_nSubObjectIndex; }
    void SetSubObjectIndex(uint8_t index) { m_nSubObjectIndex = index; }

    uint32_t GetHitMask() const { return m_nHitMask; }
    void SetHitMask(uint32_t mask) { m_nHitMask = mask; }
    uint32_t GetIgnoreMask() const { return m_nIgnoreMask; }
    void SetIgnoreMask(uint32_t mask) { m_nIgnoreMask = mask; }
    // The union of the collision bits of the shape's surfaces in the model's mask set.
    uint32_t GetCachedCollisionMask() const { return m_nCachedCollisionMask; }
    void SetCachedCollisionMask(uint32_t bits) { m_nCachedCollisionMask = bits; }
    // Bit i: collides with the sibling body of sub-object index i of the same controller.
    uint32_t GetSameControllerCollisionBits() const { return m_nSameControllerBits; }
    void SetSameControllerCollisionBits(uint32_t bits) { m_nSameControllerBits = bits; }

    uint32_t GetFlags() const { return m_nFlags; }
    bool GetFlag(uint32_t mask) const { return (m_nFlags & mask) == mask; }
    void SetFlag(bool on, uint32_t mask) { m_nFlags = on ? (m_nFlags | mask) : (m_nFlags & ~mask); }
    bool IsSimulated() const { return GetFlag(kSimulated); }
    void SetSimulated(bool on) { SetFlag(on, kSimulated); }
    bool IsBiped() const { return GetFlag(kBiped); }
    void SetBiped(bool on) { SetFlag(on, kBiped); }
    bool IsBipedWalkable() const { return GetFlag(kBipedWalkable); }
    void SetBipedWalkable(bool on) { SetFlag(on, kBipedWalkable); }
    bool IsInFluid() const { return GetFlag(kInFluid); }
    void SetInFluid(bool on) { SetFlag(on, kInFluid); }
    bool IsSleeping() const { return GetFlag(kSleeping); }
    bool HasBeenAwake() const { return GetFlag(kHasBeenAwake); }
    void SetHasBeenAwake(bool on) { SetFlag(on, kHasBeenAwake); }
    bool DoesHitSoft() const { return GetFlag(kHitSoft); }
    void SetHitSoft(bool on) { SetFlag(on, kHitSoft); }
    bool DoesNotifyControllerOnContact() const { return GetFlag(kNotifyOnContact); }
    void SetNotifyControllerOnContact(bool on) { SetFlag(on, kNotifyOnContact); }
    bool HasMeshShape() const { return GetFlag(kMeshShape); }
    bool HasWakeUpThreshold() const { return GetFlag(kWakeUpThreshold); }
    void SetHasWakeUpThreshold(bool on) { SetFlag(on, kWakeUpThreshold); }
    bool HasInfiniteTensor() const { return GetFlag(kInfiniteTensor); }
    void SetInfiniteTensor(bool on) { SetFlag(on, kInfiniteTensor); }
    bool DoesCollide() const { return !GetFlag(kNoCollide); }
    void SetNoCollide(bool on) { SetFlag(on, kNoCollide); }
    bool IsMarkedForObliterate() const { return GetFlag(kMarkedForObliterate); }
    bool IsObliterated() const { return GetFlag(kObliterated); }
    bool HasObliterateThreshold() const { return GetFlag(kObliterateThreshold); }
    void SetHasObliterateThreshold(bool on) { SetFlag(on, kObliterateThreshold); }
    bool IsCuller() const { return GetFlag(kCuller); }
    void SetCuller(bool on) { SetFlag(on, kCuller); }
    bool IsInBroadphase() const { return GetFlag(kInBroadphase); }
    void SetInBroadphase(bool on) { SetFlag(on, kInBroadphase); }
    bool HasCachedHardSurface() const { return GetFlag(kCachedHardSurface); }
    bool IsExternallyControlled() const { return GetFlag(kExternalControl); }
    void SetExternalControl(bool on) { SetFlag(on, kExternalControl); }
    bool HasImpulseThreshold() const { return (m_nFlags & (kWakeUpThreshold | kObliterateThreshold)) != 0; }
    bool GetsPhysicsIntegration() const { return IsSimulated() && !IsExternallyControlled(); }

    // Going to sleep stops the body and regrows its box; waking wakes its
    // neighbours first.
    void SetSleepState(bool sleep);
    // Into the broadphase or out of it; leaving wakes the neighbours first.
    void EnableCollision(bool enable);
    void SetObliteratedState(bool obliterated);
    void WakeUpTouchingPairs();
    void WakeUpNearbyObjects();
    void UpdatePairSleepStates();
    // From the owning model's applied collision mask and surface property sets.
    void CacheCollisionMask();
    void CacheHardSurface();
    // The shape's box grown by 0.4 (forced or asleep), or by 0.1 (simulated) or 0.4
    // with a look-ahead along the velocity.
    void GenerateAABB(bool force);
    // The same from the shape's box in the current frame, already at hand.
    void GenerateAABB(bool force, const mBox& shapeBox);
    void InitializeAABB() { GenerateAABB(false); }
    // Re-files the body when its shape left its box, or always when asked; only for
    // a body of a model in a world that is in the broadphase.
    void UpdateAABB(bool force, bool always);
    void UpdatePairs();

    // How far ahead of a moving body its box reaches: its speed over this time, at
    // most the limit (the engine configuration's, these without one).
    static constexpr float kLookAheadTime = 0.5f;
    static constexpr float kLookAheadLimit = 5.0f;

    // The pair ring: a circular list threaded through the pairs' A- or B-links.
    eCollisionPair* GetFirstPair() const { return m_pFirstPair; }
    // The pair after this one in the body's ring.
    eCollisionPair* NextPair(const eCollisionPair* pair) const;
    // Joins the ring at its end (just before the first pair).
    void AddToPair(eCollisionPair* pair);
    void RemoveFromPair(eCollisionPair* pair);

private:
    mOCS m_localToWorld;
    mOCS m_integratedLocalToWorld;
    mVec3 m_linearVelocity;
    mVec3 m_angularVelocity;
    mVec3 m_errorLinearVelocity;
    mVec3 m_unembedLinearVelocity;
    mVec3 m_correctionAngularVelocity;
    mBox m_broadphaseBox;
    eDynamicGeom* m_pGeom = nullptr;
    ePhysicsController* m_pController = nullptr;
    uint32_t m_nFlags = kSleeping;
    uint8_t m_nSubObjectIndex = 0;
    eCollisionPair* m_pFirstPair = nullptr;
    eRigidBodySolverData* m_pSolverData = nullptr;
    const eShape* m_pShape = nullptr;
    uint32_t m_nHitMask = 0;
    uint32_t m_nIgnoreMask = 0;
    uint32_t m_nSameControllerBits = 0;
    uint32_t m_nCachedCollisionMask = 0;
    uint32_t m_nSerial;

    static uint32_t NextSerial();
};
