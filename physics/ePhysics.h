// The physics world: one for the program, made by the engine module "ePhysics" in
// the pool "Physics". It owns the broadphase and the solver, keeps the rings of
// controllers the step drives, runs the step's stages and queues the contact, sleep
// and obliterate events game code reads after each update.
#pragma once
#include <cstdint>

#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "core/cTimeValue.h"
#include "math/mBox.h"
#include "math/mVec.h"
#include "scene/eGeom.h"

class eBroadphase;
class eConfigBase;
class eConstraintSolver;
class eDynamicModel;
class eKeyframedController;
class eSimulatedController;
struct eSimBipedContact;
struct eSimulatedContact;

// A region whose sleeping bodies wake at the next step.
struct eWakeBox {
    enum : unsigned int {
        kValid = 0x1,
        kWakeAll = 0x2,  // also bodies that have been awake before
    };

    bool IsValid() const { return (flags & kValid) != 0; }
    bool IsWakeAll() const { return (flags & kWakeAll) != 0; }
    void SetFlagsOnOff(unsigned int on, unsigned int off) { flags = on | (flags & ~off); }

    mBox box;
    unsigned int flags = 0;
};

// One contact reported to game code.
struct eContactEvent {
    enum eContactEventType : int32_t {
        kNone = 0,  // or consumed
        kStart = 1,
        kUpdate = 2,
        kEnd = 3,
        kStartAndEnd = 4,
        kBiped = 5,
    };
    // Contact kinds, a bit each; kKindNone is a contact's "no previous kind".
    enum eKind : int32_t {
        kTouching = 1,
        kImpact = 2,
        kSliding = 4,
        kRolling = 8,
        kSoft = 16,
        kKindNone = 32,
    };
    enum eFlags : uint16_t {
        kGeomLeftWorld = 4,
        kOtherGeomLeftWorld = 8,
        kBipedFlag = 16,  // the biped contact's own flag 16
    };

    // From a controller's contact: an end carries the contact's previous kind, every
    // other type its current one; the value is the measure of that kind.
    void Set(eContactEventType eventType, const eGeom* reporting, const eSimulatedContact& contact);
    // From a biped's contact: kind 0, the measures 0.
    void Set(const eGeom* reporting, const eSimBipedContact& contact);
    // Same surfaces, geoms, type and kind.
    bool IsDuplicateOf(const eContactEvent& other) const;

    eSurfacePropertyHandle surface;       // of the reporting body
    eSurfacePropertyHandle otherSurface;  // of the other body
    const eGeom* geom = nullptr;          // the reporting controller's model
    const eGeom* otherGeom = nullptr;
    mVec3 position{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 0.0f};  // from the other body towards the reporting one
    float value = 0.0f;
    float impulse = 0.0f;
    float load = 0.0f;  // the contact force in units of the body's weight
    float headOnFactor = 0.0f;
    int32_t kind = 0;
    eContactEventType type = kNone;
    uint16_t flags = 0;
};

// A controller woke up or fell asleep.
struct eSleepEvent {
    enum : uint8_t {
        kWokeUp = 1,
        kFellAsleep = 2,
        kInitial = 4,  // the controller had not been awake before
    };

    bool IsWakeUpEvent() const { return (flags & kWokeUp) != 0; }

    eGeom* geom = nullptr;
    uint8_t flags = 0;
};

// A model struck hard enough to be obliterated.
struct alignas(16) eObliterateEvent {
    eSurfacePropertyHandle surface;
    eSurfacePropertyHandle otherSurface;
    eDynamicModel* model = nullptr;
    eGeom* other = nullptr;  // may be null
    float impulse = 0.0f;
    mVec3 position{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 0.0f};
};

class ePairPreparation;

class ePhysics {
public:
    static constexpr int kMaxWakeBoxes = 32;
    // How much a queued box grows on each side.
    static constexpr float kWakeBoxGrowth = 0.01f;
    // Controllers examined for sleep per sub-step, and the most one island holds.
    static constexpr int kMaxSleepCandidates = 1024;
    static constexpr int kMaxSleepIsland = 1024;

    // Every tree and container of the physics world allocates from "Physics".
    static cDynamicMemPool s_physicsPool;
    class eAllocator : public cMemPoolAllocator<s_physicsPool> {};

    static ePhysics* Get() { return s_pPhysics; }
    // The running world's switch and gravity; off and none without a world.
    static bool IsWorldEnabled() { return s_pPhysics && s_pPhysics->IsEnabled(); }
    static float WorldGravity() { return s_pPhysics ? s_pPhysics->GetGravity() : 0.0f; }
    eBroadphase* GetBroadphase() const { return m_pBroadphase; }
    eConstraintSolver* GetSolver() const { return m_pSolver; }
    bool IsEnabled() const { return m_bEnabled; }
    // Magnitude along world -Z.
    float GetGravity() const { return m_fGravity; }
    void SetGravity(float gravity) { m_fGravity = gravity; }

    // What the physics script action sets; counts below 1 count as 1.
    int GetSubStepCount() const { return m_nSubSteps; }
    void SetSubStepCount(int count) { m_nSubSteps = count < 1 ? 1 : count; }
    int GetVelocityIterations() const { return m_nVelocityIterations; }
    void SetVelocityIterations(int count) { m_nVelocityIterations = count < 1 ? 1 : count; }
    int GetPositionIterations() const { return m_nPositionIterations; }
    void SetPositionIterations(int count) { m_nPositionIterations = count < 1 ? 1 : count; }
    void SetErrorCorrectionFactor(float factor);
    void SetUnembedFactor(float factor);
    // Sub-steps run since the world was made.
    int GetStepCounter() const { return m_nStepCounter; }

    // Map end: no contact events, no wake boxes, every broadphase tree emptied. The
    // controller rings stay.
    void Reset();

    // --- Controller rings ---
    // Into the sleep ring when it says it sleeps, else the update ring; a newcomer
    // goes right after the ring's first member.
    void AddToUpdateList(eSimulatedController* controller);
    // Out of the ring it is in; a leaving first member hands first to its predecessor.
    void RemoveFromUpdateList(eSimulatedController* controller);
    eSimulatedController* GetUpdateList() const { return m_pUpdateList; }
    eSimulatedController* GetSleepList() const { return m_pSleepList; }
    int GetNumUpdateList() const { return m_nUpdateList; }
    int GetNumSleepList() const { return m_nSleepList; }
    // Keyframed controllers that moved in this update; emptied at its end.
    void AddToKeyframedUpdateList(eKeyframedController* controller);
    void CleanupUpdatingKeyframedControllers();
    eKeyframedController* GetKeyframedList() const { return m_pKeyframedList; }
    int GetNumKeyframedList() const { return m_nKeyframedList; }

    // --- Events ---
    // Queues an event of the contact and marks the contact by the type queued. A full
    // queue takes a start or an end in place of the newest event that is neither;
    // anything else is dropped (false).
    bool AddContactEvent(eContactEvent::eContactEventType type, const eGeom* geom, eSimulatedContact& contact);
    bool AddBipedContactEvent(const eGeom* geom, const eSimBipedContact& contact);
    bool AddSleepEvent(eGeom* geom, bool wakeUp, bool initial);
    // Marks the model's colliders for obliteration only when the event fits.
    bool AddObliterateEvent(eDynamicModel* model, eGeom* other, const eSurfacePropertyHandle& surface,
                            const eSurfacePropertyHandle& otherSurface, float impulse, const mVec3& position,
                            const mVec3& normal);
    bool AddSleepingContactEvent(const eContactEvent& event);
    // The geom's touching, soft and biped events go to the sleeping queue (or are
    // only consumed when a later event repeats them).
    void MoveContactEventsToSleepingList(const eGeom* geom);
    // Null empties the sleeping queue; a geom removes its own events from it.
    void ClearSleepingContactEvents(const eGeom* geom);
    // Folds repeated update, biped, impact and soft events into their last copy.
    void FilterContactEvents();

    // The queues as game code reads them; it sets the counts back to 0 after
    // reporting (the sleeping queue stays until its controller wakes).
    int GetNumContactEvents() const { return m_nContactEvents; }
    eContactEvent* GetContactEvents() const { return m_pContactEvents; }
    int GetMaxContactEvents() const { return m_nMaxContactEvents; }
    void ClearContactEvents() { m_nContactEvents = 0; }
    int GetNumSleepingContactEvents() const { return m_nSleepingContactEvents; }
    const eContactEvent* GetSleepingContactEvents() const { return m_pSleepingContactEvents; }
    int GetNumSleepEvents() const { return m_nSleepEvents; }
    const eSleepEvent& GetSleepEvent(int i) const { return m_pSleepEvents[i]; }
    void ClearSleepEvents() { m_nSleepEvents = 0; }
    int GetNumObliterateEvents() const { return m_nObliterateEvents; }
    const eObliterateEvent* GetObliterateEvents() const { return m_pObliterateEvents; }
    void ClearObliterateEvents() { m_nObliterateEvents = 0; }

    // A geom leaves the world or stops colliding: what the world remembers of it
    // goes (controllers' contacts, queued events, its pairs).
    void InvalidateCacheEntries(eGeom* geom);
    void ObliterateMarkedModels();

    // --- Wake boxes and sleeping ---
    // Queues a box, grown a little, merged with a queued one where that adds little
    // volume; beyond 32 boxes it merges into the one that grows least, or is dropped.
    // Nothing while wake boxes are disabled.
    void AddWakeBox(const mBox& box, bool wakeAll);
    // false disables, true enables again; calls nest.
    void EnableWakeBoxes(bool enable);
    int GetNumWakeBoxes() const { return m_nWakeBoxes; }
    const eWakeBox& GetWakeBox(int i) const { return m_wakeBoxes[i]; }
    int GetWakeBoxDisableCount() const { return m_nWakeBoxDisableCount; }
    // Wakes the sleeping bodies the queued boxes cover, then empties the queue.
    void HandleWakeBoxes();
    // End of a sub-step: whole touching islands of resting controllers fall asleep.
    void CheckForSleeping(float dt);
    void BuildIslandForSleep(eSimulatedController* controller, int* count, eSimulatedController** island,
                             bool* canSleep);

    // --- The frame ---
    // Sub-steps elapsed over the configured count, when there is anything to step.
    void Update(cTimeValue elapsed);
    // One sub-step in its sixteen stages.
    void Step(float dt);
    // Numbers the sub-steps; never 0 once stepping has begun.
    static uint16_t s_nPhysicsFrame;

    // The bytes "Physics" gets here for the configuration's budgets.
    static int GetPoolSize(const eConfigBase& config);
    // The engine module: "Physics" gets its memory and the world is made in it.
    static bool Initialize();
    static void Uninitialize();

    static ePhysics* s_pPhysics;

private:
    ePhysics();
    ~ePhysics();

    // The step's controller stages, each over the update ring from its first member.
    void PreStepCleanup(float dt);
    void GenerateContinuousContacts(float dt);
    void CheckForCollision(float dt);
    void ApplyExternalForcesAndIntegrateVelocity(float dt);
    void UpdatePreSolve(float dt);
    void AddConstraints(float dt);
    void UpdatePostSolve(float dt);
    void AnalyzeReportedContacts(float dt);
    void ClearExternalForcesAndIntegrateLocalToWorld(float dt);
    void CheckForContinuousCollision(float dt);
    template <typename Visit>
    void ForEachAwake(Visit visit);
    // A stage's walk over the update ring, from its first member round to the one
    // before it: the next member comes from here, null once the walk is over.
    void StartAwakeWalk();
    eSimulatedController* NextAwake();

    int m_nSubSteps = 1;
    int m_nStepCounter = 0;
    int m_nVelocityIterations = 10;
    int m_nPositionIterations = 10;
    eSimulatedController* m_pUpdateList = nullptr;
    eSimulatedController* m_pSleepList = nullptr;
    eKeyframedController* m_pKeyframedList = nullptr;
    float m_fGravity = 9.8f;
    eBroadphase* m_pBroadphase = nullptr;
    int m_nUpdateList = 0;
    int m_nSleepList = 0;
    int m_nKeyframedList = 0;
    bool m_bEnabled = true;
    eConstraintSolver* m_pSolver = nullptr;
    // Made when the solver first shares the collision walk's narrowphase.
    ePairPreparation* m_pPreparation = nullptr;
    int m_nContactEvents = 0;
    eContactEvent* m_pContactEvents = nullptr;
    int m_nSleepingContactEvents = 0;
    eContactEvent* m_pSleepingContactEvents = nullptr;
    int m_nSleepEvents = 0;
    eSleepEvent* m_pSleepEvents = nullptr;
    int m_nObliterateEvents = 0;
    eObliterateEvent* m_pObliterateEvents = nullptr;
    int m_nWakeBoxDisableCount = 0;
    int m_nHandledWakeBox = -1;  // the slot being handled, -1 when none
    int m_nWakeBoxes = 0;
    eWakeBox m_wakeBoxes[kMaxWakeBoxes];
    // Where the stage's walk stands: the member it visits next and the last one it
    // will visit (null outside a walk). A member leaving the ring moves them on, so
    // a walk neither visits a member that left nor misses one that stayed.
    eSimulatedController* m_pWalkNext = nullptr;
    eSimulatedController* m_pWalkLast = nullptr;
    // The capacities the arrays were made with.
    int m_nMaxContactEvents = 0;
    int m_nMaxSleepingContactEvents = 0;
    int m_nMaxSleepEvents = 0;
    int m_nMaxObliterateEvents = 0;
};
