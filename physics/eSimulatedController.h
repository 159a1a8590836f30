// The simulated (rigid-body) controller: the physics controller of a model whose
// collider bodies the simulation moves. A shape (one of the template's configs)
// binds one run-time state to each body it covers; the world steps the controller
// through the stage operations at the end of its table. Bipeds and vehicles derive
// from it.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "physics/eJitterSphere.h"
#include "physics/ePhysicsController.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "scene/eGeom.h"

class cName;
class eCollisionMask;
class eConstraintSolver;
class eFluidVolume;
class ePhysicsControllerConfig;
class eRayHit;
class eShape;
class eSimulatedControllerConfig;
class eSimulatedControllerTemplate;
struct eSimulatedContact;
struct eSolverRow;

// One sub-object of a simulated controller: what the step gathers for its body.
struct alignas(16) eSimulatedState {
    static constexpr float kFirstSphereRadius = 0.1f;
    static constexpr int kFirstSphereThreshold = 10;
    static constexpr float kSecondSphereRadius = 0.1f;
    static constexpr int kSecondSphereThreshold = 5;

    eSimulatedState()
        : firstSphere(kFirstSphereRadius, kFirstSphereThreshold),
          secondSphere(kSecondSphereRadius, kSecondSphereThreshold) {}

    bool IsValid() const { return body != nullptr; }
    float GetPenetrationDepth() const { return penetrationDepth; }
    void SetPenetrationDepth(float depth) { penetrationDepth = depth; }
    // Both spheres follow the centre of mass; clears the woken flag.
    void UpdateSleeping();
    // The body goes to sleep.
    void Sleep();
    // Wakes the body; resets both spheres when asked, else relaxes them once per step.
    void WakeUp(bool resetSpheres);
    void ResetSleepSpheres();

    mVec3 force{0.0f, 0.0f, 0.0f};
    mVec3 torque{0.0f, 0.0f, 0.0f};
    // The deepest contact of the body in this step.
    float penetrationDepth = 0.0f;
    eRigidBodyState* body = nullptr;
    eJitterSphere firstSphere;
    eJitterSphere secondSphere;
    bool wokenThisStep = false;
};

// A hit of the last continuous check, turned into a contact at the next step
// (physics pool; newest first).
struct eContinuousHit {
    const eGeom* otherGeom = nullptr;
    int subObject = 0;                 // this controller's body that hit
    const eShape* otherShape = nullptr;  // the collider's whole shape
    unsigned int otherPiece = 0;         // its tri list or sub-shape (a static model's static index)
    mVec3 position{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 0.0f};  // towards this body
    eRigidBodyState* otherBody = nullptr;
    eSurfacePropertyHandle surface;
    eSurfacePropertyHandle otherSurface;
    cHandleT<eCollisionMask> mask;
    cHandleT<eCollisionMask> otherMask;
    eContinuousHit* next = nullptr;
};

class eSimulatedController : public ePhysicsController {
    cDECLARE_TYPE(eSimulatedController)

    enum eFlags : uint16_t {
        kVisited = 0x1,  // by the island search for sleep
        kHasJoints = 0x2,
        kSleeping = 0x4,
        kInUpdateList = 0x8,
        kInSleepList = 0x10,
        kJointToWorld = 0x20,
        kJointsLocked = 0x40,
        kExternallyControlled = 0x80,
        kHasBeenAwake = 0x100,
        kWakeUpThreshold = 0x200,
        kPendingWakeUp = 0x400,  // until the model is active
        kRefreshBodies = 0x800,  // at the next sleep-state change
    };

    static constexpr int kMaxConfigs = 4;
    static constexpr int kMaxContacts = 1024;
    static constexpr int kMaxContinuousHits = 32;
    // Bodies within this speed of rest let a shape activate asleep.
    static constexpr float kRestSpeed = 0.00001f;
    static constexpr float kMaxLinearSpeed = 500.0f;
    static constexpr float kMaxAngularSpeed = 50.0f;
    static constexpr float kModelSleepTime = 0.5f;
    static constexpr float kContinuousTolerance = 0.005f;

    // Told the controller and its new sleep state.
    using eSleepCallback = void (*)(eSimulatedController* controller, bool sleeping);

    explicit eSimulatedController(cBase* owner);
    ~eSimulatedController() override;

    // Version 1 exactly: the base controller's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Empty states and joint order; with a template holding a config and a model:
    // its masks, shape 0, gravity down, asleep, no root, no contacts or hits.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    // "SC <owner's name>", or "SC No Entity".
    void GetName(char* out) const override;

    const eSimulatedControllerTemplate* GetSimulatedTemplate() const;
    // The config of the current shape, or null. Asked for several times per body and
    // step: the check against the one last found stays inline, the finding does not.
    const eSimulatedControllerConfig* GetCurrentConfig() const {
        const ePhysicsControllerTemplate* t = GetTemplate();
        if (!t) return nullptr;
        const int shape = m_nCurrentShape;
        const ePhysicsControllerConfig* raw = shape >= 0 && shape < t->GetNumConfigs() ? t->GetConfig(shape) : nullptr;
        if (t == m_pConfigTemplate && raw == m_pConfigRaw) return m_pConfig;
        return FindCurrentConfig(t, raw);
    }
    bool IsReportingContacts() const;

    uint16_t GetFlags() const { return m_nFlags; }
    bool HasJoints() const { return (m_nFlags & kHasJoints) != 0; }
    bool HasJointToWorld() const { return (m_nFlags & kJointToWorld) != 0; }
    bool HasWakeUpThreshold() const { return (m_nFlags & kWakeUpThreshold) != 0; }
    bool IsVisited() const { return (m_nFlags & kVisited) != 0; }
    void SetVisited(bool on) { SetFlag(on, kVisited); }
    void SetSleepCallback(eSleepCallback callback) { m_pSleepCallback = callback; }
    eRigidBodyState* GetRootBody() const { return m_pRootBody; }
    const mOCS& GetRootOffset() const { return m_rootOffset; }
    int GetNumJointOrder() const { return m_nJointOrder; }
    int GetJointOrder(int i) const { return m_pJointOrder[i]; }
    int GetNumContacts() const { return m_nContacts; }
    eSimulatedContact* GetFirstContact() const { return m_pFirstContact; }
    int GetNumContinuousHits() const { return m_nContinuousHits; }
    const eContinuousHit* GetFirstContinuousHit() const { return m_pFirstContinuousHit; }
    void SetJitteringBodyCount(int n) { m_nJitteringBodies = static_cast<int16_t>(n); }
    void SetModelSleepTimer(float t) { m_fModelSleepTimer = t; }
    // A peer's wake-up still waiting for the model to become active.
    void SetPendingWakeUp(bool on) { SetFlag(on, kPendingWakeUp); }

    // The world's update and sleep rings run through these links.
    eSimulatedController* GetNextInList() const { return m_pNextInList; }
    eSimulatedController* GetPrevInList() const { return m_pPrevInList; }
    void SetListLinks(eSimulatedController* next, eSimulatedController* prev) {
        m_pNextInList = next;
        m_pPrevInList = prev;
    }

    // --- Shapes ---
    // Binds a state to every body the current config covers; false when none.
    bool ActivateShape();
    void DeactivateShape();
    // The model's collider of that name, else the best one whose shape descends from
    // a shape of that name.
    eRigidBodyState* FindBestState(const cName& name) const;
    // The body nearest the model's root node.
    eRigidBodyState* FindRootState() const;
    // Orders the model's joints between this controller's bodies.
    void ActivateShapeJoints();
    void SetSleepState(bool sleep, bool resetSpheres) override;
    void SnapConstraints() override;

    // Lists a copy of the hit at the front while fewer than 32 are listed.
    void AddContinuousContact(const eContinuousHit& hit);

    // --- The operations of every controller ---
    ePHYSICS_CONTROLLER_OPERATIONS();
    void NotifyCollidableChange(bool enabled) override;
    void OnExternallyControlled(bool controlled) override;
    const eRigidBodyState* GetNextRigidBodyNode(int* cursor) const override;
    void ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int config, int state,
                          const eDynamicMesh* mesh) const override;
    int GetNumSubObjects() const override { return m_nStates; }
    unsigned int GetHitMask() const override { return m_nHitMask; }
    unsigned int GetIgnoreMask() const override { return m_nIgnoreMask; }
    unsigned int GetContactReportMask() const override { return m_nContactReportMask; }
    void SetHitMask(unsigned int mask) override;
    void SetIgnoreMask(unsigned int mask) override;
    void SetContactReportMask(unsigned int mask) override;
    bool IsAnimationEnabled() const override { return false; }

    // --- Added by the simulated controller, in table order ---
    // The union of the bodies' shape boxes, and its centre (zero when empty).
    virtual void GetCullAABB(mBox* box, mVec3* centre) const;
    // Buoyancy and drag of one body in one fluid; true when the shape is in it.
    virtual bool AddFluidForces(const mOCS& fluidToWorld, const eFluidVolume* fluid, const mOCS& bodyPose,
                                const mVec3& gravity, const eShape* shape, const eSimulatedControllerConfig* config,
                                int body, float dt);
    virtual void ClearExternalForces();
    virtual bool IsNodeControlActive(int shape, int body) const;
    // Every body's linear velocity, then the controller wakes.
    virtual void SetVelocity(const mVec3& velocity);
    // Linear speed at most 500, angular at most 50.
    virtual void HardClampVelocities(eRigidBodyState* body);
    virtual const eSimulatedState* GetState(int i) const;
    virtual eSimulatedState* GetState(int i);
    // Forgets the contacts and continuous hits with the geom.
    virtual void InvalidateCacheEntries(eGeom* geom);
    virtual void SetGravityDirection(const mVec3& direction);
    virtual const mVec3& GetGravityDirection() const;
    // A contact reported by a collision pair (or a continuous hit) for one of the
    // bodies: matched with a live one or made anew.
    virtual void AddContact(const mVec3& position, const mVec3& normal, float approachSpeed, float depth,
                            float headOnFactor, const eGeom* otherGeom, const eSurfacePropertyHandle& surface,
                            const eSurfacePropertyHandle& otherSurface, const cHandleT<eCollisionMask>& mask,
                            const cHandleT<eCollisionMask>& otherMask, eRigidBodyState* body,
                            eRigidBodyState* otherBody, eSolverRow* firstRow, int rowCount, bool soft,
                            uint8_t ignoreBits);
    // Null or the own model: every contact; started ones end with an event.
    virtual void RemoveContacts(eGeom* geom);
    // Null: every hit.
    virtual void RemoveContinuousHits(eGeom* geom);
    virtual bool IsReadyForModelSleep() const;
    virtual void BreakWakeUpThreshold();
    virtual void LockJoints(bool lock, bool force);
    virtual bool AreJointsLocked() const;
    virtual bool IsSleeping() const;
    virtual bool IsInSleepList() const;
    virtual void SetInSleepList(bool on);
    virtual bool IsInUpdateList() const;
    virtual void SetInUpdateList(bool on);
    virtual int GetNumDampingReadyBodies() const;
    virtual bool IsInFluid() const;
    virtual int GetSubObjectIndex(const cName& name) const;
    // The fraction of the body's move before its largest contained sphere hits.
    virtual float ComputeContinuousHitTime(eSimulatedState* state, eRayHit* hit);
    virtual float GetModelSleepTimer() const;
    virtual bool HasContinuousHitObj(const eGeom* geom) const;
    // The model is active and this is its current controller.
    virtual bool IsActive() const;
    virtual void ApplyTorque(int body, const mVec3& torque);

    // --- Step stages ---
    virtual bool NeedsExtraContacts() const;
    virtual bool NeedsPreSolvePostSolve() const;
    virtual bool ReportsContactsWhileSleeping() const;
    virtual void PrePhysicsStep(float dt);
    virtual void IntegrateLocalToWorld(float dt);
    virtual void CheckContinuousCollision(float dt);
    virtual void GenerateContinuousContacts(eConstraintSolver* solver, float dt);
    virtual void GenerateExtraContacts(float dt);
    // Whether GenerateExtraContacts writes nothing but this controller's own state and
    // reads the world through queries that share no scratch: such controllers may
    // make their extra contacts on several threads at once.
    virtual bool HasOwnExtraContacts() const;
    virtual void UpdatePreSolve(float dt);
    virtual void AddExternalForces(float dt, float gravity);
    virtual void IntegrateVelocity(float dt);
    virtual void AddConstraints(eConstraintSolver* solver, float dt);
    virtual void UpdatePostSolve(float dt);
    virtual void AnalyzeReportedContacts(float dt);
    virtual void UpdateSleeping(float dt);

protected:
    void SetFlag(bool on, uint16_t mask) { m_nFlags = on ? (m_nFlags | mask) : (m_nFlags & ~mask); }
    // The state of a sub-object whose body the physics integrates, or null. Inline: the
    // integration and every inverse mass the solver asks for look it up.
    eSimulatedState* IntegratedState(int i) const {
        eSimulatedState* state = i >= 0 && i < m_nStates ? m_pStates[i] : nullptr;
        return state && state->IsValid() && state->body->GetsPhysicsIntegration() ? state : nullptr;
    }
    // Contacts and continuous hits all go.
    void RemoveAllContactsAndHits();
    // The live contact with that geom and those surfaces not yet met in this step.
    eSimulatedContact* FindMatchingContact(const eGeom* otherGeom, const eSurfacePropertyHandle& surface,
                                           const eSurfacePropertyHandle& otherSurface) const;

private:
    // The current config found anew and kept with the template and raw config it came from.
    const eSimulatedControllerConfig* FindCurrentConfig(const ePhysicsControllerTemplate* t,
                                                        const ePhysicsControllerConfig* raw) const;
    void FreeStates();
    bool AllocateStates(int count);
    bool AllocateJointOrder(int count);
    // Re-checks the bodies in the broadphase when the model is active, rebuilds
    // their pairs and tells the auxiliary colliders.
    void RefreshBodyMasks();
    // A changed mask is stored here and in every body, then the bodies are refreshed.
    void SetBodyMask(unsigned int* field, unsigned int mask, void (eRigidBodyState::*store)(uint32_t));

    float m_fModelSleepTimer = 0.0f;
    int16_t m_nJitteringBodies = 0;
    int16_t m_nCurrentShape = 0;
    unsigned int m_nHitMask = 0;
    unsigned int m_nIgnoreMask = 0;
    unsigned int m_nContactReportMask = 0;
    eSimulatedState** m_pStates = nullptr;  // physics pool, one per sub-object
    int m_nStates = 0;
    eRigidBodyState* m_pRootBody = nullptr;
    mOCS m_rootOffset = mOCS::Identity();
    int32_t* m_pJointOrder = nullptr;  // physics pool: joint-state indices
    int m_nJointOrder = 0;
    eSimulatedContact* m_pFirstContact = nullptr;
    int16_t m_nContacts = 0;
    eContinuousHit* m_pFirstContinuousHit = nullptr;
    int16_t m_nContinuousHits = 0;
    eSimulatedController* m_pNextInList = nullptr;
    eSimulatedController* m_pPrevInList = nullptr;
    eSleepCallback m_pSleepCallback = nullptr;
    mVec3 m_gravityDirection{0.0f, 0.0f, -1.0f};
    uint16_t m_nFlags = kSleeping;
    // The current config as last found, with the template and raw config it was
    // found from: the solver asks for it per row, and finding it takes two type checks.
    mutable const ePhysicsControllerTemplate* m_pConfigTemplate = nullptr;
    mutable const ePhysicsControllerConfig* m_pConfigRaw = nullptr;
    mutable const eSimulatedControllerConfig* m_pConfig = nullptr;
};
