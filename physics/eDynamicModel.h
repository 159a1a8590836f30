// Dynamic models: the animated, skinned, physical model instance of the scene. A
// dynamic geom that shows a dynamic mesh, plays animations on layered controllers,
// turns them into one transform per mesh node, and lets look-at, IK and physics
// controllers override nodes. It owns rigid-body and joint states and physics
// controllers, so the class lives with the physics subsystem.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "math/mMatrix4.h"
#include "math/mQuat.h"
#include "math/eColor.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eGeom.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eModelAnimationState.h"
#include "scene/eModelIkController.h"
#include "scene/eModelLookAtController.h"

class cInStream;
class cOutStream;
class eAnimation;
class eAnimationEvent;
class eAnimationIkInterval;
class eCollisionMaskSet;
class eDynamicMesh;
class eDynamicModelTemplate;
class eJointState;
class eMaterialSet;
class ePhysicsController;
class eRigidBodyState;
class eShape;
class eSkin;
class eSurfacePropertySet;
struct eAnimationClipKey;

class eDynamicModel : public eDynamicGeom, public eModelIkProbe {
    cDECLARE_TYPE(eDynamicModel)

    static constexpr unsigned int kVersion = 5;
    // Weights this close to their target have reached it.
    static constexpr float kWeightEpsilon = 0.00001f;

    // Update flags of a model, beside those of the dynamic geom.
    enum eModelUpdateFlags : unsigned int {
        kUpdatePlacement = 0x1,     // ambient colour and nodes
        kUpdateNodes = 0x2,         // animation, blend-node or IK change
        kUpdateSnap = 0x4,          // a snap to a new place
        kUpdateAmbient = 0x20,      // entering a room; the colour still fading
        kUpdateNodeControllers = 0x40,
        kUpdateBlendNodes = 0x80,   // blend-node weights moving
        kUpdateIkIntervals = 0x100,
        kUpdateColliders = 0x200,   // one more collider update after the animation stopped
        kUpdateModelInitial = 0x1E0,
    };

    // Called when the newest animation of a controller completes.
    using eAnimationCompletedFn = void (*)(eDynamicModel* model, int controller);
    // Receives every animation event in place of the event itself.
    using eAnimationEventHandlerFn = void (*)(void* data, const eAnimationEvent* event);

    // Evaluation's fixed storage.
    static constexpr int kMaxKeys = 125;
    static constexpr int kMaxBlendNodeInputs = 32;
    static constexpr int kMaxTimedEvents = 32;
    static constexpr int kMaxIkIntervals = 32;  // over all controllers of one update
    // Fades and blends without a transition say this.
    static constexpr int kDefaultBlendTicks = 100;
    static constexpr int kDefaultControllerFadeTicks = 120;

    struct eDynamicModelDrawState {
        cArray<mOCS> nodes;  // world space
        cHandleT<eSkin> skin;
        cHandleT<eMaterialSet> materialSet;
        int meshState = 0;
        eColor ambient;
        bool noBoxOcclusion = false;
        mVec4 diffuseEnvironment;
        cArray<mMatrix4> bones;  // model space
    };
    struct eDynamicModelUpdateState {
        cArray<mOCS> nodes;  // world space; entry 0 is the model's local-to-world
        cHandleT<eSkin> skin;
        cHandleT<eMaterialSet> materialSet;
        int meshState = 0;  // 0 to 7
        eColor ambient;
        bool animated = false;
    };

    explicit eDynamicModel(cBase* owner);
    ~eDynamicModel() override;
    eDynamicModel& operator=(const eDynamicModel& source);

    // Versions 2 to 5: the dynamic geom block; 2 and 3 a nested block that is
    // skipped; 5 the mesh state. Then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Rebuilds every array and record from the template and its mesh.
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;

    // --- Geom interface ---
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    // Also refiles the model in the physics broadphase's collision-geom tree.
    void UpdateLocalToWorld() override;
    void OnRemovedFromWorld() override;
    void OnAddedToRoom(bool entering) override;
    void Update(cTimeValue dt, cTimeValue frameStep) override;
    // The mesh's node index for the name; -1 without a template or mesh.
    int GetSubObjectIndex(const cName& name, int start) const override;
    // 0 or less: the model's local-to-world; otherwise update node transform i (the
    // local-to-world again past the last node).
    void GetSubObjectToWorld(int index, mOCS* out) const override;

    // --- Template, mesh and states ---
    eDynamicModelTemplate* GetModelTemplate() const;
    // The template's mesh when it is a dynamic mesh that loaded; else null.
    const eDynamicMesh* GetMesh() const;
    const eDynamicModelUpdateState& GetUpdateState() const { return m_update; }
    const eDynamicModelDrawState& GetModelDrawState() const { return m_draw; }
    const eMeshInstanceDataHandle& GetInstanceLighting() const { return m_instanceLighting; }
    void SetInstanceLighting(const eMeshInstanceDataHandle& lighting) { m_instanceLighting = lighting; }
    int GetMeshState() const { return m_update.meshState; }
    // One more than the largest mesh state of any collider of the mesh; 1 without.
    int GetMeshStateCount() const;
    // The mesh's own mesh-state count; 0 without a template or mesh.
    int GetNumMeshStates() const;
    // Colliders of mesh state -1 or s, and joints whose two sides are each -1 or s.
    void GetColliderAndJointCountForMeshState(int s, int* colliders, int* joints) const;
    // The largest of each over the mesh states 0 to GetMeshStateCount() - 1.
    void GetMaxColliderAndJointCount(int* colliders, int* joints) const;
    // Whether a joint between colliders of mesh states a and b (-1 for none) belongs
    // to mesh state s.
    static bool JointBelongsToMeshState(int a, int b, int s) {
        return (a == -1 || a == s) && (b == -1 || b == s);
    }
    int GetColliderCapacity() const { return m_colliderStates.GetSize(); }
    int GetNumColliderStates() const { return m_nColliderStates; }
    int GetJointCapacity() const { return m_jointStates.GetSize(); }
    int GetNumJointStates() const { return m_nJointStates; }
    int GetNumPhysicsControllers() const { return m_physicsControllers.GetSize(); }
    bool HasDefaultPhysicsController() const { return static_cast<bool>(m_defaultController); }
    int GetCurrentPhysicsControllerIndex() const { return m_nCurrentController; }
    int GetNumSkinnedVertexHandles() const { return m_skinnedVertexHandles.GetSize(); }
    unsigned int GetSkinnedVertexHandle(int i) const { return m_skinnedVertexHandles[i]; }
    int GetBoneFrame() const { return m_nBoneFrame; }
    bool IsAnimated() const { return m_update.animated; }
    const eColor& GetAmbientColor() const { return m_update.ambient; }
    void SetAnimationCompletedHook(eAnimationCompletedFn hook) { m_pAnimationCompleted = hook; }
    eAnimationCompletedFn GetAnimationCompletedHook() const { return m_pAnimationCompleted; }

    // --- Playback ---
    // Starts the animation on the controller with a cross-fade; a negative position
    // lets the transition decide. False for a null animation, a controller out of
    // range or a full "Animation" pool.
    bool PlayAnimation(int controller, cHandleT<eAnimation> animation, float position);
    // A negative fade is 120 ticks; out of range does nothing.
    void EnableAnimationController(int controller, bool enable, cTimeValue fade);
    void ClearPrimaryAnimation();
    void ResetController(int controller);
    void ResetControllers();
    int GetNumAnimationControllers() const { return m_animationControllers.GetSize(); }
    const eModelAnimationController& GetAnimationController(int i) const { return m_animationControllers[i]; }
    // From the controller's newest state, how a play of `animation` starts.
    void GetAnimationTransitionValues(const eModelAnimationState* newest, const eAnimation* animation,
                                      float primaryPosition, float* position, cTimeValue* blendIn,
                                      cTimeValue* stateTime) const;
    void SetAnimationBlendNodeWeight(const eAnimationBlendNodeHandle& entry, float weight, cTimeValue time);
    bool GetBlendNodeEntryIndex(const eAnimationBlendNodeHandle& entry, eModelBlendNodeIndex* out) const;
    // The current weight of a blend-node entry; 0.0 for one the model does not keep.
    const eModelBlendNodeState* GetBlendNodeState(const eModelBlendNodeIndex& index) const;
    // Steps the moving blend-node weights; true while any still moves.
    bool UpdateBlendNodeState(cTimeValue dt);
    // Applies events in order; with a controller and state given, stops once the
    // state is no longer the controller's newest. The list forms take an
    // animation's owning event arrays.
    void ApplyAnimationEvents(int count, const eAnimationEvent* const* events, const eModelAnimationController* controller,
                              const eModelAnimationState* state);
    static const eAnimationEvent* const* EventList(const cBaseArrayT<eAnimationEvent>& events) {
        return events.GetSize() > 0 ? reinterpret_cast<const eAnimationEvent* const*>(&events[0]) : nullptr;
    }
    int GetIkControllerFromEnum(const cEnumeration::Pair& entry) const;

    // --- State streams (eDynamicModelStreams.cpp) ---
    // Controller i whole (saved games) or reduced to the newest play (peers); an
    // index out of range writes and reads nothing. A corrupt or short stream leaves
    // the controller reset, or for the reduced form untouched.
    void WriteAnimationState(int controller, cOutStream& out, bool full) const;
    void ReadAnimationState(int controller, cInStream& in, bool full);
    // Every blend-node weight whole, or the replicated entries' targets and rates.
    void WriteAnimationBlendNodeState(cOutStream& out, bool full) const;
    bool HasBlendNodeState() const { return m_blendNodeStates.GetSize() > 0; }
    void ReadAnimationBlendNodeState(cInStream& in, bool full);

    int GetNumIkControllers() const { return m_ikControllers.GetSize(); }
    eModelIkController& GetIkController(int i) { return m_ikControllers[i]; }
    const eModelIkController& GetIkController(int i) const { return m_ikControllers[i]; }
    int GetNumLookAtControllers() const { return m_lookAtControllers.GetSize(); }

    // --- Look-at and IK switches (eDynamicModelIk.cpp); an index out of range does
    // nothing ---
    // The fade carries over: the blend count is rescaled to the new fade.
    void EnableLookAtController(int i, bool enable, cTimeValue fade);
    // Target angles in degrees; they end point mode.
    void SetLookAtHeading(int i, float heading);
    void SetLookAtPitch(int i, float pitch);
    void SetLookAtRoll(int i, float roll);
    void LookAtPoint(int i, const mVec3& point);
    // A change clears the target.
    void SetLookAtWorldSpaceEnabled(int i, bool enable);
    // Null out of range.
    const eModelLookAtController* GetLookAtControllerState(int i) const;
    void EnableIkController(int i, bool enable);
    // The last interval naming a controller wins; interval-driven controllers that
    // no interval names are disabled.
    void EnableIkIntervalControllers(int count, const eAnimationIkInterval* const* intervals);
    // IK controller i on a bit stream, full form only (the reduced form and an
    // index out of range write and read nothing). A state count outside 0 to 4 is a
    // corrupt record: the controller is left reset and the stream marked.
    void WriteIkState(int i, cOutStream& out, bool full) const;
    void ReadIkState(int i, cInStream& in, bool full);
    // The IK ground probe: the nearest hit under the hit mask from `from` to `to`,
    // soft surfaces passed and this model's whole hierarchy ignored.
    bool CastIkProbe(const mVec3& from, const mVec3& to, unsigned int hitMask, eModelIkProbeHit* hit) const override;
    // The velocity of a surface that resolves, turned by the basis of what it is on.
    static bool GetIkSurfaceVelocity(const eSurfacePropertyHandle& surface, const mVec3& point, const mBasis& basis,
                                     mVec3* out);
    // The IK controller's view of the model: its node count and the two above.
    int GetIkNodeCount() const override { return m_update.nodes.GetSize(); }
    bool GetIkProbeSurfaceVelocity(const eSurfacePropertyHandle& surface, const mVec3& point, const mBasis& basis,
                                   mVec3* out) const override {
        return GetIkSurfaceVelocity(surface, point, basis, out);
    }
    // The ambient colour, from the parent model close by or the light environment.
    void UpdateAmbient(bool immediate);
    // Moves each byte of the colour toward the target by a sixth of the difference's
    // 64ths, at least 1 and at most 6.
    static void StepAmbientColor(eColor* colour, const eColor& target);
    // Towards the grey of the colour's red, green and blue by the saturation; alpha
    // stays.
    static eColor DesaturateAmbientColor(const eColor& colour, float saturation);

    // --- Node evaluation ---
    void UpdateDynamic(const eDynamicMesh* mesh, cTimeValue dt, unsigned int flags);
    // Node transforms from the bind pose.
    void UpdateStatic(const eDynamicMesh* mesh);
    // The root motion of the primary controller over dt; changes nothing.
    void CalcMeshRootDelta(cTimeValue dt, mVec3* position, mQuat* rotation) const;
    void GetUpdatedAnimationStateInputs(cTimeValue dt, const eModelAnimationState* state, float* inputs) const;
    // Keys [first, end) completed against the bind pose with weight w.
    void ValidateAnimationKeys(const eDynamicMesh* mesh, int first, int end, float w, eAnimationClipKey* keys) const;
    // The new keys completed from the base (or the bind pose) and blended over the
    // running keys by t; the result stays in the new keys.
    void BlendAnimationKeys(const eDynamicMesh* mesh, int first, int end, float t, const eAnimationClipKey* running,
                            eAnimationClipKey* keys, const eAnimationClipKey* base) const;
    void UpdateNodeControllerState();
    int GetNextActiveNodeController(int after) const;
    bool ApplyNodeController(int entry, mOCS* transforms, const eAnimationClipKey* keys, cTimeValue dt,
                             const eDynamicMesh* mesh, bool snap, bool* takenOver);
    bool IsNodeControllerActive(int entry) const { return m_nodeControllerActive[entry]; }
    int GetNumNodeControllerFlags() const { return m_nodeControllerActive.GetSize(); }

    // --- Drawing, occluders and skins (eDynamicModelDraw*.cpp) ---
    // The draw state from the update state; occluders follow the active state and
    // the mesh state.
    void CopyUpdateToDrawState() override;
    void GetLocalAABB(mBox* box) const override;
    // The last LOD distance of the mesh; -1 without one.
    float GetFarLOD() const override;
    bool UseAABBOcclusionTest() const override { return !m_draw.noBoxOcclusion; }
    // Occluder mesh i of the draw mesh state, placed by its node's draw transform.
    void GetOccluderVolume(int index, mBox* box) const override;
    // Whether the slot's skinned vertices must be made this frame (the LOD is not used).
    bool NeedsSkinning(int meshState, int slot, int lod) const;
    // Skins the slot's first skinned piece into the skinned-vertex cache; nothing
    // when the cache is full.
    void SkinVertices(const eCamera& camera, int meshState, int slot, int lod, const void* bones) const;
    void AddOccluders();
    void RemoveOccluders();
    void UpdateOccluders();
    // Skin i of the template with its sets; out of range clears all four (the cull
    // flags stay).
    void SetSkin(int skin, int materialSet, int surfaceSet, int maskSet);
    void SetSkin(cHandleT<eSkin> skin, int materialSet, int surfaceSet, int maskSet);
    void SetMaterialSet(int index);
    void SetSurfaceSet(int index, bool refreshPairs);
    void SetCollisionMaskSet(int index, bool refreshPairs);
    // Indices in the template's skins and the update skin's sets; -1 when absent.
    int GetSkinIndex() const;
    int GetMaterialSetIndex() const;
    int GetSurfaceSetIndex() const;
    int GetCollisionMaskSetIndex() const;
    const cHandleT<eSurfacePropertySet>& GetSurfaceSet() const { return m_surfaceSet; }
    const cHandleT<eCollisionMaskSet>& GetCollisionMaskSet() const { return m_maskSet; }

    // --- Physical side: colliders, joints and physics controllers ---
    // The dynamic geom's; a change of the active flag also switches collision and
    // tells the current controller.
    void SetGeomFlagsOnOff(unsigned int on, unsigned int off) override;
    // Forwarded to the shape of the collider the info names.
    bool CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const override;
    bool CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const override;
    bool GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres, const mCollideInfo* sweeps,
                          eContactCollector* collector) const override;
    // Entry i of the applied surface property and collision mask sets.
    eSurfacePropertyHandle GetSurfaceProperty(int surface) const override;
    cHandleT<eCollisionMask> GetCollisionMask(int surface) const override;
    // The sets a skin applies; null when none resolves.
    const eSurfacePropertySet* GetAppliedSurfacePropertySet() const;
    const eCollisionMaskSet* GetAppliedCollisionMaskSet() const;
    void SetAppliedPhysicsSets(const cHandleT<eSurfacePropertySet>& surfaces, const cHandleT<eCollisionMaskSet>& masks);

    bool HasCollision() const { return m_nColliderStates > 0; }
    // The collider states (capacity entries); null without any.
    eRigidBodyState* GetColliderStates();
    // Out of range: null, the identity, and false with null.
    eJointState* GetJointState(int i) const;
    // Collider i's frame (the identity out of range); always true.
    bool GetColliderToWorld(int i, mOCS* out) const override;
    bool GetCollisionInfoFromIndex(int i, eRigidBodyState** out);
    bool GetCollisionInfoFromIndex(int i, const eRigidBodyState** out) const;
    bool GetCollisionInfoFromName(const cName& name, eRigidBodyState** out);
    // The collider state whose shape is mesh collider i; -1 when none.
    int GetColliderStateIndexFromMeshIndex(int meshIndex) const;
    // The collider of the current controller that stands for collider i; -1 when none.
    int GetCurrentControllerColliderSibling(int i, bool searchAncestors) const;
    float GetImpulseDestructionThreshold() const;
    // The colliders' box in model space.
    void GetColliderAABB(mBox* box) const;
    // How far the origin stands above the bottom of the colliders.
    float GetColliderSnapHeight() const;

    ePhysicsController* GetDefaultPhysicsController() const;
    // Controller i of the template's list; i must be below the count.
    ePhysicsController* GetPhysicsController(int i) const;
    ePhysicsController* GetCurrentPhysicsController() const;
    // The first controller of exactly the type.
    ePhysicsController* GetPhysicsControllerByType(const cType* type) const;
    // Makes the controller of exactly the type current; null for none. False, with
    // no current controller, when no controller has the type.
    bool SetPhysicsController(const cType* type);
    void ActivatePhysicsController(bool activate);
    // Null gives the body back to the default controller.
    void SetShapeController(eRigidBodyState* body, ePhysicsController* controller);
    // The owner placed the model anew without motion.
    void HandleSnap();
    void HandleLerp();
    // Colliders follow their nodes; bodies that physics integrates only with snap.
    void UpdateColliders(const eDynamicMesh* mesh, cTimeValue dt, bool reset, bool snap);

    void EnableCollision(bool enable);
    void UpdateColliderPairs();
    void MarkCollidersForObliterate();
    void SetColliderObliteratedState(bool obliterated);
    // Down to 0 first when lower, then up one state at a time; out of range ignored.
    void SetMeshState(int s);

    static eAnimationEventHandlerFn s_animationEventHandler;
    static void* s_pAnimationEventHandlerData;
    static bool s_bDeferCollisionUpdates;

private:
    // The physical part of a reset: joints and colliders of states -1 and 0,
    // controllers, placement and anchors; then up to the mesh state held.
    void ResetPhysics(cMemPool* pool, const eDynamicMesh* mesh);
    void TransitionMeshStates(int s);
    // The next collider state from mesh collider `shape`.
    void AddColliderState(const eShape* shape, bool cacheMasks);
    // Joint states for the joints whose sides' mesh states are exactly (a, b).
    void AddJointStates(const eDynamicMesh* mesh, int a, int b);
    // Each joint state's bodies, and the world frame of joints to the world.
    void ResolveJointStates(const eDynamicMesh* mesh);
    // The mesh state of the collider a joint side names; -1 for none.
    static int JointSideMeshState(const eDynamicMesh* mesh, int collider);
    // Every collider in use leaves the broadphase (before the states move).
    void RemoveCollidersFromBroadphase();
    // After copying another model's bodies and controllers: they belong to this one,
    // and no copied body is filed in the broadphase.
    void AdoptCopiedPhysics(const eDynamicModel& source);

    // Reset step 3: a model without a usable mesh.
    void ResetEmpty();
    // The largest of the vis radius and every collider's reach from the origin.
    float CalcCollisionRadius(const eDynamicMesh* mesh, float visRadius) const;
    // Frees the controller's states and zeroes it; dirties nothing.
    void FreeControllerStates(eModelAnimationController& controller);
    // Unlinks a state from its controller's ring and frees it.
    void FreeState(eModelAnimationController& controller, eModelAnimationState* state);
    void FreeStatesOlderThan(eModelAnimationController& controller, eModelAnimationState* state);
    // The state is stopped with its end events applied, unless they already were.
    void StopState(eModelAnimationState* state);

    eMeshInstanceDataHandle m_instanceLighting;
    eDynamicModelDrawState m_draw;
    eDynamicModelUpdateState m_update;
    cHandleT<eSurfacePropertySet> m_surfaceSet;
    cHandleT<eCollisionMaskSet> m_maskSet;
    cArray<eRigidBodyState> m_colliderStates;
    int m_nColliderStates = 0;
    cBaseArrayT<eJointState> m_jointStates;
    int m_nJointStates = 0;
    cBasePtrT<ePhysicsController> m_defaultController;
    cBaseArrayT<ePhysicsController> m_physicsControllers;
    int8_t m_nCurrentController = -1;
    cArray<eModelAnimationController> m_animationControllers;
    cArray<cArray<eModelBlendNodeState>> m_blendNodeStates;
    cArrayBase<eModelLookAtController> m_lookAtControllers;
    cArrayBase<eModelIkController> m_ikControllers;
    cArray<bool> m_nodeControllerActive;
    eAnimationCompletedFn m_pAnimationCompleted = nullptr;
    cArray<unsigned int> m_skinnedVertexHandles;
    int m_nBoneFrame = -1;
};
