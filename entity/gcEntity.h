// The entity: the run-time game object of a map, a region or a run-time spawn. It
// holds what differs per instance (placement, skin, initial state, activation
// groups, its own handlers, relationship overrides) and the run-time objects its
// reset builds from the template; it is activated, updated, moved around the
// physics step, faded and destroyed through the fixed active list.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "audio/eSound.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcPlanningAgent.h"
#include "entity/gcReplicationGroup.h"
#include "network/nwHandles.h"
#include "physics/eDynamicModel.h"
#include "script/gcStateInfo.h"

class cInStream;
class cOutStream;
class eAnimation;
class eDynamicGeom;
class eSoundTrackData;
class gcTrigger;
class eWorld;
class gcEntityAttack;
class gcEntityAttackState;
class gcEntityController;
class gcEntityRumbleConfig;
class gcEntityPlanningState;
class gcMessageHandler;
class gcPartialEntityController;
class gcPlannerPrimitiveTask;
class gcPlayer;
class gcReplicationVisitor;
class nwMsg;
class gcSubGeomController;
struct gcEntityControllerCommonState;
struct gcGoalTaskStateNode;

class gcEntity : public cObject, public gcPlanningAgent {
    cDECLARE_TYPE(gcEntity)

    enum gcEntityFlags : unsigned int {
        kActive = 0x1,
        kWantsActivation = 0x2,
        kMarkedForDestroy = 0x4,
        kOnActiveList = 0x8,
        kDynamicInstance = 0x80,
        kQueriesTriggers = 0x100,
        kActiveUpdate = 0x200,
        kFadingIn = 0x400,
        kFadingOut = 0x800,
        kNeedsPostPhysicsMove = 0x1000,
        kSurvivesCinematic = 0x2000,
        kNetReliableInitial = 0x4000,
        kNetReplicated = 0x8000,
        kNetSimulated = 0x10000,
        kSpawnedInCinematic = 0x80000,
        kNetFlags = kNetReliableInitial | kNetReplicated | kNetSimulated,
    };
    enum gcUpdateRequests : uint16_t {
        kUpdateFirst = 0x1,
        kUpdateActivation = 0x2,
        kUpdatePlanning = 0x4,
        kUpdateTimers = 0x8,
        kUpdateSubGeomDelay = 0x10,
        kUpdateSoundDelay = 0x20,
        kUpdateStateMachine = 0x40,
        kUpdatePartials = 0x80,
        kUpdateFade = 0x100,
        kUpdateChildren = 0x200,
        kUpdateRumble = 0x400,
        kUpdateDelayed = kUpdateSubGeomDelay | kUpdateSoundDelay | kUpdateRumble,
    };
    enum gcFinalRequests : uint16_t {
        kFinalModel = 0x1,
        kFinalSubGeoms = 0x2,
        kFinalSounds = 0x4,
        kFinalPath = 0x8,
        kFinalChildren = 0x10,
        kFinalAttack = 0x20,
    };
    static constexpr int kMaxActiveEntities = 4000;
    // A parent holds at most this many children (attachment refuses more), so a
    // snapshot of the child ring always holds every child.
    static constexpr int kMaxChildren = 32;
    static constexpr int kNumConnections = 8;
    static constexpr int kNumReplicationGroups = 12;
    static constexpr int kCurrentVersion = 17;

    explicit gcEntity(cBase* owner);
    // Leaves every ring and list it is on, lets its children go, then frees what its
    // reset built.
    ~gcEntity() override;

    // Versions 13 to 17, then the model's own blocks and Reset(pool, false).
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void OnMemPoolReset(const cMemPool* pool, unsigned int mask) override;
    // Writes or reads the entity's replicated state group by group, the writer and
    // the reader taking the same steps; nothing without a template, or for a network
    // pass while the model is in no world.
    virtual void Replicate(gcReplicationVisitor* visitor);

    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int mask);

    // --- World and creation ---
    void AddToWorld(eWorld* world);
    void OnCreated();
    const mOCS& GetLocalToWorld() const { return m_model.GetLocalToWorld(); }
    void SetLocalToWorld(const mOCS& frame) { m_model.SetLocalToWorld(frame); }
    // Where the data placed the entity (or where a copy started), whatever has moved
    // it since: what a region that comes back fresh puts it back to.
    const mOCS& GetPlacement() const { return m_placement; }
    void AttachSubGeom(int index);
    static void OnModelUpdateNeeded(eDynamicGeom* geom);
    static void OnSubGeomUpdateNeeded(eDynamicGeom* geom);
    static void OnStateMachineStateChanged(cBase* owner);
    static void StaticOnAnimationCompleted(eDynamicModel* model, int controller);

    // --- Lifecycle ---
    void Activate(bool activate, bool recursive);
    void HandleActivation(bool recursive);
    void HandleSelfActivation(bool active);
    void AddToActiveList();
    static gcEntity* GetActiveEntity(int index);
    static int GetNumActiveEntities() { return s_nActiveEntities; }
    bool IsActive() const { return (m_nFlags & kActive) != 0; }
    bool WantsActivation() const { return (m_nFlags & kWantsActivation) != 0; }
    bool IsMarkedForDestroy() const { return (m_nFlags & kMarkedForDestroy) != 0; }
    bool IsDynamicInstance() const { return (m_nFlags & kDynamicInstance) != 0; }
    bool HasActiveUpdate() const { return (m_nFlags & kActiveUpdate) != 0; }
    bool NeedsUpdate() const { return m_nUpdateRequests != 0; }
    bool NeedsUpdateFinal() const { return m_nFinalRequests != 0; }
    bool IsAttached() const { return m_pParent != nullptr; }
    void DirtyParentChildUpdateFlag();
    void SetNeedsPostPhysicsMove();
    static void UpdateNeedsPostPhysicsMove();

    // The frame's entity passes, in the order the map runs them.
    static void UpdateAll(cTimeValue dt);
    static void MoveAll(cTimeValue dt);
    static void RemoveAllInactive();
    static void FreeAllDestroyed();
    void Update(cTimeValue dt);
    void UpdateFinal(cTimeValue dt);

    void FadeIn(cTimeValue time, bool recursive);
    void FadeOut(cTimeValue time);
    void Destroy(cTimeValue fadeTime, bool recursive);
    static void AddToDestroyList(gcEntity* entity);
    static void DestroyAll(const cMemPool* pool);
    static void DestroyAllDynamic();
    static void CleanDynamic(unsigned int mask);
    void OnSpawned(const cHandleT<gcEntityTemplate>& tmpl, cMemPool* pool, bool dynamic,
                   const gcInitialState& initialState, int clientId);

    // --- Messages ---
    // The entity becomes the first participant of `params` (even when nothing is
    // delivered); 0.0 without a template, when another machine controls the entity
    // or while events are off.
    float Send(const gcMessageRef& message, const gcEventParams& params, const gcEventStackData& stackData);
    float Send(gcStateMessages::gcSystemMessage message, const gcEventParams& params,
               const gcEventStackData& stackData);
    // Delivered at the start of the next frame through the map's message stream.
    void Post(const gcMessageRef& message, const gcEventParams& params, const gcEventStackData& stackData,
              bool toNetwork, bool ownerOnly);
    // Delivers one pass of posted records up to the terminating bit.
    static void ProcessQueuedMessages(cInStream& in);

    // Trigger volumes between two points (mode 0 movement, 1 standing counts as
    // entering, 2 standing counts as leaving); only with flag 0x100.
    void QueryTriggers(const mVec3& from, const mVec3& to, unsigned int mode, const gcTrigger* only);
    void QueryTriggers_(const mVec3& from, const mVec3& to, unsigned int mode, const gcTrigger* only);
    // Whether this machine runs the entity's trigger queries: its owner, and the server
    // for an entity a client owns.
    bool JudgesTriggers() const;
    static void HandleTriggerActivation(const gcTrigger* trigger, bool activated);
    // The physics step's obliterations, wake-ups and sleeps as messages, its contacts
    // as the game's contact events; the queues are emptied.
    static void ReportAllPhysicsEvents();

    // --- Sounds and animation ---
    eSound* PlaySound(int index, const eSound::ePlayInfo& info);
    void StopSound(int index);
    bool IsSoundChannelReplicated(int index) const;
    void UpdateSoundLocalToWorld(int index);
    static void OnSoundEvent(eSound::eEventType kind, eSound* sound, const eSoundTrackData* track, cHandle owner,
                             int value);
    void PlayAnimation(cHandleT<eAnimation> animation, float speed);
    void ClearAnimation();
    eAnimation* GetAnimation() const;
    void OnAnimationCompleted(int layer);

    // --- Values ---
    bool FindVariable(const gcEnumEntryPair& entry, bool, int* set, int* slot) const;
    bool FindTimeSinceSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const;
    bool FindTimerSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const;
    bool FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    bool HasVariables(const cHandleT<cEnumeration>& set) const;
    bool HasTimeSinceSet(const cHandleT<cEnumeration>& set) const;
    bool HasTimerSet(const cHandleT<cEnumeration>& set) const;
    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const;
    void SetTimeSince(const gcEnumEntryPair& entry, cTimeValue t);
    cTimeValue GetTimeSince(const gcEnumEntryPair& entry) const;
    void SetTimer(const gcEnumEntryPair& entry, cTimeValue t);
    cTimeValue GetTimer(const gcEnumEntryPair& entry) const;
    // The entity's binding of the slot, else the template's default; null when the
    // set or slot is missing.
    cObject* GetRelationship(const gcEnumEntryPair& entry) const;
    cObject* GetRelationship(int set, int slot) const;
    // min(max, slots) objects of the set in slot order, bindings else defaults.
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const;
    // Binds the slot (a null handle unbinds it); false outside the template's sets.
    bool SetRelationship(int set, int slot, const cHandle& handle);
    const gcRelationshipTable& GetBindings() const { return m_relationships; }
    const cArray<cHandle>& GetRelatedObjects() const { return m_relatedObjects; }
    bool HasCategory(const gcEnumEntryPair& category) const;
    bool HasAnyCategory(int n, const gcEnumEntryPair* list) const;
    bool HasAllCategories(int n, const gcEnumEntryPair* list) const;

    // --- Controllers ---
    gcEntityController* GetPrimaryController() const;
    template <typename T>
    T* GetPrimaryController() const {
        gcEntityController* c = GetPrimaryController();
        return c && reinterpret_cast<const cBase*>(c)->IsA(T::Type()) ? static_cast<T*>(c) : nullptr;
    }
    void SetPrimaryController(int index);
    // Switches the model's mesh state. A spawned entity's model lives in the entity's
    // memory block, so the arrays the switch replaces are released with the block
    // open; the new ones come from the pool.
    void SetMeshState(int state);
    void SetPrimaryController(const gcEnumEntryPair& entry);
    gcEnumEntryPair GetPrimaryControllerEntry() const;
    int GetPrimaryControllerIndex() const { return m_nPrimaryController; }
    gcPartialEntityController* GetPartialController(const gcEnumEntryPair& entry, gcPartialEntityController* after,
                                                    const cType* type = nullptr, bool = false) const;
    void ActivatePartialController(const gcEnumEntryPair& entry, bool activate, cTimeValue blend);
    gcSubGeomController* GetSubGeomController(int index) const;
    gcEntityControllerCommonState* GetCommonControllerState() const { return m_pCommonState; }
    int GetNumControllers() const { return m_controllers.GetSize(); }
    gcEntityController* GetController(int i) const;
    int GetNumPartialControllers() const { return m_partialControllers.GetSize(); }
    gcPartialEntityController* GetPartialControllerAt(int i) const;

    // --- Players ---
    // The slot of the player controlling this entity or the first parent that has
    // one; -1 none.
    int GetPlayerIndex() const;
    // With `ancestorsOnly` the first attachment ancestor, from the parent upward, that
    // has a player (the entity itself is not asked); otherwise the entity's own.
    int GetPlayerIndex(bool ancestorsOnly) const;
    bool IsPlayerControlled(bool ancestorsOnly) const { return GetPlayerIndex(ancestorsOnly) >= 0; }
    // The player of `GetPlayerIndex`; null when none (the game owns the players:
    // gcEntityHooks::Player).
    gcPlayer* GetPlayer() const;
    // Set by the player that takes or gives up control.
    void SetPlayerIndex(int index) { m_nPlayerIndex = static_cast<signed char>(index >= 0 && index < 8 ? index : -1); }

    // Every entity is controlled here outside a network game and while it is not
    // network-simulated; a simulated one only on the machine of its owning client.
    // The net game may also take control away outright.
    bool IsLocallyControlled() const;
    void SetLocallyControlled(bool local) { m_bLocallyControlled = local; }
    bool IsNetReplicated() const { return (m_nFlags & kNetReplicated) != 0; }
    bool IsNetSimulated() const { return (m_nFlags & kNetSimulated) != 0; }
    bool IsNetInitiallyReliable() const { return (m_nFlags & kNetReliableInitial) != 0; }
    int GetNetClientId() const { return m_nOwningClient; }
    bool HasIndependentNetControl() const;
    void SetHasReplicatedTo(int connection, bool on);

    // --- Network ownership and replication ---
    void NetSpawn(nwConnectionHandle connection);
    void SetNetClientId(int id, nwConnectionHandle connection);
    void Deliver(const nwMsg& msg, nwConnectionHandle from, bool ownerOnly);
    // A transform as position (14.11 fixed point) and heading, pitch and roll in
    // degrees (9.2 with the small form), the form placements and moves travel in.
    static void WriteNetPose(cOutStream& out, const mOCS& frame);
    static void ReadNetPose(cInStream& in, mOCS* frame);
    // An initial network update was read into the entity: it survives full-screen
    // cinematics, and a simulated entity past its first update hears message 56 again.
    void OnInitialNetUpdate();
    void InitializeNetCRCs();
    void ResetReplicationState();
    static void ResetNetConnection(int connection);
    static void OnConnectionClosed(int clientId);
    // Saved games: pass 0 the run-time spawned entities' templates and keys, pass 1
    // their states.
    static void MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass);
    static void OnFullscreenCinematicStarting();
    static void OnFullscreenCinematicStarted();
    static void OnFullscreenCinematicEnded();

    // --- Attachment and placement ---
    // Refused (false) for a parent marked for destroy, the same parent and node
    // again, itself or one of its descendants, and a parent that already holds its
    // 32 children; a node the parent's model does not have is its root (-1).
    bool AttachToParent(gcEntity* parent, int node, const mOCS& offset, bool activate);
    // An empty name takes the template's attach node; a name the parent's model
    // does not have is its root.
    bool AttachToParent(gcEntity* parent, const cName& node, const mOCS& offset, bool activate);
    void Detach(bool children);
    void HandleParentChange();
    gcEntity* GetAttachParent() const { return m_pParent; }
    int GetParentNode() const { return m_nParentNode; }
    gcEntity* GetFirstChild() const { return m_pFirstChild; }
    gcEntity* GetNextSibling() const { return m_pNextSibling; }
    gcEntity* GetPrevSibling() const { return m_pPrevSibling; }
    // The next entity of the ring of all entities.
    gcEntity* GetNextEntityInRing() const { return m_pNextEntity; }
    void SnapTo(const mOCS& transform, bool zeroVelocity, bool endLerp, bool noEnter);
    void LerpTo(const gcEntity* target, short node, cTimeValue time, bool a, bool b, bool c);
    void SmoothLerpTo(const gcEntity* target, short node, float r1, float r2, float r3, bool a, bool b, bool c);
    void LerpTo(const mOCS& transform, cTimeValue time, bool a);
    void SmoothLerpTo(const mOCS& transform, float r1, float r2, float r3, bool a);
    void HandleModelLerpRecurse();
    void HandleModelSnapRecurse();
    void SetVelocity(const mVec3& velocity);
    void GetVelocity(mVec3* out) const;
    bool GetNodeToWorld(const cName& node, bool searchChildren, mOCS* out) const;
    static eDynamicModel* GetGeomFromEntity(cHandle handle);
    void GetVecToPoint(int node, const mVec3& point, mVec3* out) const;
    void GetVecToEntityHelper(int node, const gcEntity* other, int otherNode, mVec3* out) const;
    // The launch pitch in degrees; `speed` is read, and written by the time-from-speed
    // and apex forms. Gravity is the current map's, scaled.
    float CalcLobAngle(const mVec3& from, const mVec3& to, float* speed, float gravityScale, bool high,
                       bool timeFromSpeed, bool apex) const;
    // The intercept time (0 when the projectile never catches up) and where.
    static float CalcLeadingPosition(const mVec3& shooterPos, const mVec3& shooterVel, const mVec3& targetPos,
                                     const mVec3& targetVel, float speed, mVec3* out);
    float GetLeadingVecToEntity(int node, const gcEntity* other, int otherNode, float speed, mVec3* out) const;
    int GetNumChildren() const;

    // --- Fields ---
    gcEntityTemplate* GetTemplate() const { return m_template.Get(); }
    const cHandleT<gcEntityTemplate>& GetTemplateHandle() const { return m_template; }
    void SetTemplate(const gcEntityTemplate* t) { m_template = cHandleT<gcEntityTemplate>(t); }
    gcEntity* GetSpawner() const { return m_originator.Get(); }
    void SetSpawner(const gcEntity* spawner) { m_originator = cHandleT<gcEntity>(spawner); }
    unsigned int GetEntityFlags() const { return m_nFlags; }
    uint16_t GetUpdateRequests() const { return m_nUpdateRequests; }
    uint16_t GetFinalRequests() const { return m_nFinalRequests; }
    void SetUpdateRequests(uint16_t bits) { m_nUpdateRequests |= bits; }
    void SetFinalRequests(uint16_t bits) { m_nFinalRequests |= bits; }
    eDynamicModel& GetModel() { return m_model; }
    const eDynamicModel& GetModel() const { return m_model; }
    gcStateInfo& GetStateInfo() { return m_stateInfo; }
    cTimeValue GetAge() const { return m_age; }
    cTimeValue GetFadePosition() const { return m_fadePosition; }
    cTimeValue GetFadeDuration() const { return m_fadeDuration; }
    float GetTimeScale() const { return m_fTimeScale; }
    void SetTimeScale(float scale) { m_fTimeScale = scale; }
    int GetOwningClient() const { return m_nOwningClient; }
    void SetOwningClient(int id) { m_nOwningClient = static_cast<signed char>(id); }
    gcReplicationGroup& GetReplicationGroup(int i) { return m_replicationGroups[i]; }
    unsigned int GetReplicatedTo() const { return m_nReplicatedTo; }
    int GetNumSubGeoms() const { return m_subGeoms.GetSize(); }
    eDynamicGeom* GetSubGeom(int i) const;
    int GetNumSounds() const { return m_sounds.GetSize(); }
    eSound* GetSound(int i) const;
    gcEntityAttackState* GetAttackState() const { return m_pAttackState; }
    // Starts an attack in the attack state and asks for its final update; without an
    // attack state, nothing.
    void BeginAttack(const cHandleT<gcEntityAttack>& attack);
    void EndAttack();
    gcEntityPlanningState* GetPlanningState() const { return m_pPlanningState; }

    // --- Goal tasks (entity/gcEntityPlanning.cpp) ---
    // Every operation needs the planning state the template asks for and does
    // nothing (null, false) without one. Indices are goal indices.
    bool HasPlanningEnabled() const { return m_pPlanningState != nullptr; }
    bool IsExecutingGoalTask() const;
    bool IsUsingPreplanning() const;
    // Inserts before the goals of equal priority (after them with `afterEqual`); the
    // current goal stays the same goal. Nothing for a task that does not resolve or
    // a full list.
    void AddGoalTask(cHandleT<gcPlannerTask> task, cBase* participant, char priority, bool afterEqual);
    // Nothing outside the list.
    void RemoveGoalTask(int index);
    // Removes the goals of exactly this priority.
    void ClearGoalTasks(char priority);
    int GetNumGoalTasks() const override;
    cHandleT<gcPlannerTask> GetGoalTask(int index) const override;
    void SetCurGoalTask(char index) override;
    cObject* GetCurGoalTaskParticipant() const override;
    cBase* GetPlanningObject() override { return this; }
    void StartExecutingGoalTasks(bool preplanning, cTimeValue replanInterval);
    void ClearPlan() override;
    bool AddPlanEntry(const gcPlannerMethodHelper& entry) override;
    // Clears the plan; the next planning update starts the goals again.
    void QueueReplan();
    // The per-frame step: replans when due, polls the running task's completion.
    void UpdatePlanning(cTimeValue frameTime);
    // The primitive task being executed, or null.
    gcPlannerPrimitiveTask* GetCurrentSubTask() const;
    void AdvanceGoalTaskState() override;
    void ExecuteCurSubTask() override;
    const gcGoalTaskStateNode* GetLastGoalTaskStateNode() const;
    void MoveGoalTaskStateUpToNextTask();
    // False when a compound task on the way down has no usable method.
    bool MoveGoalTaskStateDownToFirstPTask();
    void MoveGoalTaskStateUpToNewMethod();
    void SetCompletionInterval(cTimeValue interval);
    cArray<cArray<float>>& GetVariables() { return m_variables; }
    const cArray<cArray<float>>& GetVariables() const { return m_variables; }
    const cArray<cArray<cTimeValue>>& GetTimers() const { return m_timers; }
    const cBaseArrayT<gcMessageHandler>& GetMessageHandlers() const { return m_messageHandlers; }
    cBaseArrayT<gcMessageHandler>& GetMessageHandlers() { return m_messageHandlers; }
    const gcInitialState& GetInitialState() const { return m_initialState; }
    uint8_t GetSkinIndex() const { return m_nSkinIndex; }
    const cHandleT<eSkin>& GetSkin() const { return m_skin; }
    uint8_t GetMaterialSetIndex() const { return m_nMaterialSetIndex; }
    uint8_t GetSurfaceSetIndex() const { return m_nSurfaceSetIndex; }
    uint8_t GetCollisionMaskSetIndex() const { return m_nCollisionMaskSetIndex; }
    unsigned int GetActivationGroups() const { return m_nActivationGroups; }
    void SetActivationGroups(unsigned int bits) { m_nActivationGroups = bits; }

    // Shared state of all entities.
    static gcEntity* s_pActiveEntities[kMaxActiveEntities];
    static int s_nActiveEntities;
    static gcEntity* s_pFirstEntity;
    static gcEntity* s_pFirstDeleteEntity;
    static cTimeValue s_updateTime;
    // Per network connection: the next entity to replicate and to acknowledge.
    static gcEntity* s_pNextNetReplicate[kNumConnections];
    static gcEntity* s_pNextNetAck[kNumConnections];
    static bool s_bInitialReplicationCompleted[kNumConnections];

private:
    // Replicate's groups, in stream order.
    void ReplicateVariables(gcReplicationVisitor* v, bool full);
    void ReplicateRelationships(gcReplicationVisitor* v, bool full);
    void ReplicateTimes(gcReplicationVisitor* v);
    void ReplicateStatus(gcReplicationVisitor* v, bool full);
    void ReplicateRuntime(gcReplicationVisitor* v);
    void ReplicateAppearance(gcReplicationVisitor* v);
    void ReplicateSubGeomAttachment(gcReplicationVisitor* v);
    void ReplicateSounds(gcReplicationVisitor* v, bool full);
    void ReplicateControllerState(gcReplicationVisitor* v, bool full);
    void ReplicatePlacement(gcReplicationVisitor* v, bool full);
    // Ring helpers. Leaving the parent's ring without telling anyone, as teardown does.
    void UnlinkFromParent();
    // Joins the parent's child ring at its tail; nothing else is told.
    void LinkAtTailOf(gcEntity* parent);
    // A lerp begun or ended: the model's physics controller is told, and a new
    // lerp starts from nothing (or keeps its velocity for a smooth one).
    void SetExternallyControlled(bool controlled);
    // Runs the member on every child still attached when its turn comes.
    void ForAttachedChildren(void (gcEntity::*fn)());
    void UnlinkFromWorldRing();
    void UnlinkFromDestroyRing();
    void RemoveFromActiveList();
    // Trigger volumes at the entity's position (start and end the same).
    void QueryTriggers(int mode);
    // The child ring into a fixed array; the count.
    int SnapshotChildren(gcEntity** out) const;
    // Whether a child follows this entity's activation or destruction.
    bool ChildFollows(const gcEntity* child, bool recursive) const;
    void SendSystem(gcStateMessages::gcSystemMessage message);
    // The step scaled by the time scale, truncated to whole ticks.
    cTimeValue Scaled(cTimeValue dt) const;
    void FreeDerived();

    cHandleT<gcEntityTemplate> m_template;
    gcStateInfo m_stateInfo;
    gcInitialState m_initialState;
    cHandleT<eSkin> m_skin;
    unsigned int m_nFlags = 0;
    uint16_t m_nUpdateRequests = 0xFFFF;
    uint16_t m_nFinalRequests = 0;
    uint8_t m_nSkinIndex = 0;
    uint8_t m_nMaterialSetIndex = 0;
    uint8_t m_nSurfaceSetIndex = 0;
    uint8_t m_nCollisionMaskSetIndex = 0;
    int8_t m_nPrimaryController = -1;
    int8_t m_nPlayerIndex = -1;
    int8_t m_nOwningClient = 0;
    int16_t m_nParentNode = -1;
    unsigned int m_nActivationGroups = 0;
    cTimeValue m_age = 0;
    cTimeValue m_fadePosition = 0;
    cTimeValue m_fadeDuration = 0;
    float m_fTimeScale = 1.0f;
    eDynamicModel m_model;
    mOCS m_placement = mOCS::Identity();
    cBaseArrayT<eDynamicGeom> m_subGeoms;
    cBaseArrayT<eSound> m_sounds;
    gcEntityAttackState* m_pAttackState = nullptr;
    cBaseArrayT<gcEntityController> m_controllers;
    cBaseArrayT<gcPartialEntityController> m_partialControllers;
    cBaseArrayT<gcSubGeomController> m_subGeomControllers;
    gcEntityControllerCommonState* m_pCommonState = nullptr;
    cArray<cArray<float>> m_variables;
    cArray<cArray<cTimeValue>> m_timeSince;
    cArray<cArray<cTimeValue>> m_timers;
    cHandleT<gcEntity> m_originator;
    gcRelationshipTable m_relationships;
    cArray<cHandle> m_relatedObjects;
    cBaseArrayT<gcMessageHandler> m_messageHandlers;
    gcEntity* m_pParent = nullptr;
    gcEntity* m_pFirstChild = nullptr;
    gcEntity* m_pPrevSibling = nullptr;
    gcEntity* m_pNextSibling = nullptr;
    gcEntity* m_pNextEntity = nullptr;
    gcEntity* m_pPrevEntity = nullptr;
    gcEntity* m_pNextDestroyed = nullptr;
    gcEntity* m_pPrevDestroyed = nullptr;
    gcReplicationGroup m_replicationGroups[kNumReplicationGroups];
    unsigned int m_nReplicatedTo = 0;
    gcEntityPlanningState* m_pPlanningState = nullptr;
    bool m_bLocallyControlled = true;
};

class gcEntityGroup : public cGroupT<gcEntity> {
    cDECLARE_TYPE(gcEntityGroup)
    explicit gcEntityGroup(cBase* owner) : cGroupT<gcEntity>(owner) {}
};
