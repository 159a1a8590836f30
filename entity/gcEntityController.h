// The objects an entity's reset builds from its template: the primary controllers
// and their templates, the record they share, the partial controllers and their
// templates, and the sub-geometry controllers. Here are the bases the entity drives;
// the concrete kinds add their movement on top.
#pragma once
#include <cstdint>

#include "core/cEnumeration.h"
#include "core/cNamed.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "navigation/eNavMeshPath.h"
#include "navigation/ePathController.h"
#include "entity/gcReplicationGroup.h"
#include "script/gcStateInfo.h"

class cInStream;
class cOutStream;
class eDynamicGeom;
class eDynamicModel;
class eDynamicModelTemplate;
class gcEntity;
class gcEntityGeomConfig;
class gcEntityTemplate;
class gcReplicationVisitor;

using gcNameEntry = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

class eSimulatedController;
class ePath;

// The six fields of the base movement stream, which the simple controller's short
// stream shares (its rotation is the desired one rather than the entity's).
struct gcMovementFields {
    float speedScale = 1.0f;
    float secondScale = 1.0f;
    float motion[2] = {0.0f, 0.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};

    void Write(cOutStream& stream) const;
    // False when the stream ran short, or when a number is not finite or too large
    // to square (full-precision streams of saved games carry raw floats): a damaged
    // stream applies nothing.
    bool Read(cInStream& stream);
};
class gcEvent;
class gcEntityControllerTemplate;

class gcEntityController : public cNamed {
    cDECLARE_TYPE(gcEntityController)

    enum gcControllerFlags : uint8_t {
        kPhysicsBased = 0x1,
        kSelected = 0x2,
    };

    explicit gcEntityController(cBase* owner) : cNamed(owner) {}
    // Version 1 exactly, then the cNamed block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The desired world rotation becomes the entity's current one.
    void Reset(cMemPool* pool, bool full) override;
    // The name, template and flags of another controller.
    void AssignCopy(const cBase* source) override;

    // The virtual interface added here, in slot order.
    // The scale filter of the common state.
    virtual void Move(cTimeValue dt);
    virtual void PostPhysicsMove(cTimeValue, bool* done) { *done = true; }
    virtual void OnSnapped() {}
    virtual void Replicate(gcReplicationVisitor*) {}
    // The base movement stream; the three flags (memory card, network, full state)
    // are the concrete controllers' business.
    virtual void WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const;
    virtual void ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState);
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnSelected();
    virtual void OnDeselected() { m_nControllerFlags &= static_cast<uint8_t>(~kSelected); }
    // Steers toward the followed path's lead point.
    virtual void HandlePathAutoFollow();
    virtual void HandleSetVelocity() {}

    gcEntity* GetEntity() const;
    const gcEntityControllerTemplate* GetTemplate() const { return m_pTemplate; }
    bool IsPhysicsBased() const { return (m_nControllerFlags & kPhysicsBased) != 0; }
    bool NeedsMove() const { return (m_nControllerFlags & kSelected) != 0; }
    uint8_t GetControllerFlags() const { return m_nControllerFlags; }
    void SetControllerFlags(uint8_t flags) { m_nControllerFlags = flags; }

    // Makes the model's physics controller of exactly that type current (none for
    // null) and marks this controller physics-based when it took.
    void SetPhysicsController(const cType* type);
    void ActivatePhysicsController(bool activate);
    // Installed on the physics controller: a body that wakes wants a post-physics move.
    static void OnSleepStateChanged(eSimulatedController* controller, bool asleep);

    // This step's entity transform from root motion and the rotation filters; the
    // rotation output may be null.
    void UpdateLocalToWorld(cTimeValue dt, mOCS* out, mVec3* rotation);
    // Places the entity at a computed transform (through a running lerp), measures
    // its velocity and asks the triggers.
    void ApplyMovement(cTimeValue dt, mOCS* transform);
    // The rotation of this step: component 0, 1 or 2 filters only that one, any
    // other value all three.
    void HandleHPRChange(mVec3* out, cTimeValue dt, int component);
    void UpdateDesiredWorldHPR();
    void UpdateDesiredLocalHPR();

    // Path following through the common state.
    void FollowPath(const ePath* path, int channel, int secondChannel, float start, float end, bool fromClosest,
                    bool snap, bool addSnapHeight, bool ignored, bool endless, bool loop, bool oneWay,
                    const gcEvent* endEvent);
    void CancelFollowPath();
    void HandleFollowPath(cTimeValue dt);

    // The remote-correction scheme: the received position and the error to work
    // off. True when the error was beyond the snap distance (then the correction is
    // cleared and the caller snaps); otherwise it is spread over `steps` moves.
    static bool SetRemoteCorrection(gcEntity* entity, const mVec3& received, float snapDistance, int steps);
    // One share of the correction left, taken out of it; zero when none is left.
    static mVec3 TakeCorrectionStep(gcEntity* entity);

    // Whether streamed numbers are finite and small enough to square; a damaged
    // full-precision stream (a saved game carries raw floats) applies nothing.
    static bool AreSoundNumbers(const float* values, int count);
    // Whether a streamed frame is sound: finite, small numbers and a basis that is a
    // rotation (up to rounding); a skewed or flat basis would be inverted into NaNs.
    static bool IsSoundFrame(const mOCS& frame);

    // The saved-game records of a simulated controller's first `count` bodies: per
    // body whether it is valid and, when it is, its frame, velocities and whether it
    // has been awake. Reading takes every record and applies those of bodies that
    // exist here; false when the stream ran short.
    static void WriteBodyRecords(cOutStream& stream, const eSimulatedController* controller, int count);
    static bool ReadBodyRecords(cInStream& stream, eSimulatedController* controller, int count);

private:
    friend class gcEntityControllerTemplate;
    const gcEntityControllerTemplate* m_pTemplate = nullptr;
    uint8_t m_nControllerFlags = 0;
};

class gcEntityControllerTemplate : public cBase {
    cDECLARE_TYPE(gcEntityControllerTemplate)

    explicit gcEntityControllerTemplate(cBase* owner) : cBase(owner) {}
    // Versions 6 and 7: 7 holds the name entry; 6 an older layout that is dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    // The class of controller this template makes.
    virtual const cType* GetInstanceType() const = 0;

    // Makes the slot's controller one of this template, then resets it; a null
    // template deletes it.
    static void CreateAndResetInstance(cMemPool* pool, gcEntity* entity, const gcEntityControllerTemplate* tmpl,
                                       gcEntityController** slot);

    gcNameEntry m_name;
};

// What scripts, lerps, paths and the controllers of one entity exchange.
struct gcEntityControllerCommonState {
    enum gcStateFlags : unsigned int {
        kFollowingPath = 0x1,
        kPathSnapHeight = 0x2,
        kPathLoops = 0x4,
        kPathEndless = 0x8,
        kPathAutoFollow = 0x10,
        kPathOneWay = 0x20,
        kLocalHPR = 0x40,
        kLerpToEntity = 0x80,
        kLerpPositionOnly = 0x100,
        kSmoothLerp = 0x200,
        kLerpToTransform = 0x400,
        kLerpSnapHeight = 0x800,
        kLerpFlags = kLerpToEntity | kLerpPositionOnly | kSmoothLerp | kLerpToTransform | kLerpSnapHeight,
    };

    gcEntityControllerCommonState() = default;
    // Destroys the navigation path (eNavMeshPath's own destructor).
    ~gcEntityControllerCommonState() = default;
    gcEntityControllerCommonState(const gcEntityControllerCommonState&) = delete;
    gcEntityControllerCommonState& operator=(const gcEntityControllerCommonState&) = delete;

    bool IsLerping() const { return (stateFlags & (kLerpToEntity | kLerpToTransform)) != 0; }
    bool IsFollowingPath() const { return (stateFlags & kFollowingPath) != 0; }
    bool IsUsingDesiredLocalHPR() const { return (stateFlags & kLocalHPR) != 0; }
    void EnableDesiredLocalHPR(bool enable) {
        if (enable) stateFlags |= kLocalHPR;
        else stateFlags &= ~kLocalHPR;
    }

    // Ends the lerp; the velocity of a smooth lerp only when asked.
    void ResetLerpTo(bool clearVelocity);
    // One step of the lerp, moving the transform in place.
    void HandleLerpTo(cTimeValue dt, gcEntity* entity, mOCS* transform);
    // The attractor and its node: -1 for an empty name, else the model's node.
    void SetAttractor(gcEntity* entity, const cName& node);
    void SetAttractor(gcEntity* entity, int node);
    // What a snap of the entity does to the record (the entity's SnapTo calls it
    // before telling the primary controller).
    void OnEntitySnapped(const mOCS& frame, bool zeroVelocity);

    mVec3 velocity{0.0f, 0.0f, 0.0f};
    mVec3 receivedPosition{0.0f, 0.0f, 0.0f};
    mVec3 remoteCorrection{0.0f, 0.0f, 0.0f};
    mVec3 remoteRotationCorrection{0.0f, 0.0f, 0.0f};
    mVec3 desiredWorldHPR{0.0f, 0.0f, 0.0f};
    mVec3 desiredLocalHPR{0.0f, 0.0f, 0.0f};
    mVec3 turnSmoothing{0.0f, 0.0f, 0.0f};
    float desiredMotionDir[2] = {0.0f, 0.0f};
    float desiredLocalMotionDir[2] = {0.0f, 0.0f};
    float motionSmoothing[2] = {0.0f, 0.0f};
    float speedScale = 1.0f;
    float secondScale = 1.0f;
    float desiredSpeedScale = 1.0f;
    float desiredSecondScale = 1.0f;
    float scaleSmoothing = 0.0f;
    float movementLimit = -1.0f;
    unsigned int stateFlags = 0;
    int8_t correctionSteps = 0;
    int16_t lerpNode = -1;
    cHandleT<gcEntity> lerpTarget;
    mOCS lerpTransform = mOCS::Identity();
    cTimeValue lerpTimeLeft = 0;
    float smoothLerpLimits[3] = {0.0f, 0.0f, 0.0f};
    mVec3 lerpVelocity{0.0f, 0.0f, 0.0f};
    ePathController pathFollower;
    const gcEvent* pathEndEvent = nullptr;
    eNavMeshPath navPath;
    cHandleT<gcEntity> attractor;
    int attractorNode = 0;
    float pathSpeedFactor = 1.0f;
};

class gcPartialEntityControllerTemplate;

class gcPartialEntityController : public cBase {
    cDECLARE_TYPE(gcPartialEntityController)

    enum gcPartialFlags : uint16_t { kInactive = 0x1 };

    explicit gcPartialEntityController(cBase* owner);
    // Version 1 exactly, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    // Inactive, and the runtime bound to the template's machine.
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;

    // The virtual interface added here, in slot order.
    virtual void Update(cTimeValue dt);
    // The activity bit; in full-state passes also the state machine's runtime.
    virtual void Replicate(gcReplicationVisitor* visitor);
    virtual void OnActivated(cTimeValue) {}
    virtual void OnDeactivated(cTimeValue) {}

    bool IsActive() const { return (m_nPartialFlags & kInactive) == 0; }
    void Activate(bool active, cTimeValue blend);
    float Send(gcStateMessages::gcSystemMessage message, const gcEventParams& params,
               const gcEventStackData& stackData);
    gcEntity* GetEntity() const;
    const gcPartialEntityControllerTemplate* GetTemplate() const { return m_pTemplate; }
    gcStateInfo& GetStateInfo() { return m_stateInfo; }

private:
    friend class gcPartialEntityControllerTemplate;
    const gcPartialEntityControllerTemplate* m_pTemplate = nullptr;
    gcStateInfo m_stateInfo;
    uint16_t m_nPartialFlags = kInactive;

public:
    gcReplicationGroup m_replicationGroup;
};

// A node index that came from outside (a stream) as the model has it: one the model
// lacks is its root, -1.
int gcModelNodeOrRoot(const eDynamicModel& model, int node);

// The blocks of the partial kinds: a controller's version 1 around the base block;
// a template's version 1 around the base template block, then the s8 index of the
// model's chain it drives.
bool gcReadPartialControllerBlock(gcPartialEntityController* controller, cFile& file, cMemPool* pool);

class gcPartialEntityControllerTemplate : public cBase {
    cDECLARE_TYPE(gcPartialEntityControllerTemplate)

    explicit gcPartialEntityControllerTemplate(cBase* owner) : cBase(owner) {}
    // Version 2 exactly: the name entry, then the state machine.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    virtual const cType* GetInstanceType() const = 0;

    static void CreateAndResetInstance(cMemPool* pool, gcEntity* entity, const gcPartialEntityControllerTemplate* tmpl,
                                       gcPartialEntityController** slot);

    gcEntityTemplate* GetEntityTemplate() const;
    static bool ReadIndexedBlock(gcPartialEntityControllerTemplate* tmpl, cFile& file, cMemPool* pool, int8_t* index);
    // The dynamic-model template of the template's entity template; null without one.
    static const eDynamicModelTemplate* GetModelTemplate(const gcPartialEntityControllerTemplate* tmpl);

    gcNameEntry m_name;
    cHandleT<gcStateMachine> m_stateMachine;
};

// Drives one sub-geometry of an entity (fades, script requests); made for
// controllable configs only.
class gcSubGeomController : public cBase {
    cDECLARE_TYPE(gcSubGeomController)

    // Replications of the base group are at least this many network updates apart.
    static constexpr int kBaseInterval = 30;

    explicit gcSubGeomController(cBase* owner) : cBase(owner) {}
    ~gcSubGeomController() override { m_pConfig = nullptr; }
    // Version 1 exactly, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    void AssignCopy(const cBase* source) override;

    // The fade: its step as 2.10 fixed point, then the target while one runs, else
    // the opacity.
    virtual void Replicate(gcReplicationVisitor* visitor);
    // Steps the fade, applies the opacity to the geom and updates it when it needs it.
    virtual void Update(cTimeValue dt);

    gcEntity* GetEntity() const;
    // Fades to the opacity over as many fixed update steps as fit in the time; at
    // once for a time of 0 or less.
    void SetFade(float opacity, cTimeValue time);

    // Keeps, replaces, creates or deletes the slot's controller for the config and
    // geom, then resets what is there.
    static void CreateAndResetInstance(cMemPool* pool, gcEntity* entity, const gcEntityGeomConfig* config,
                                       eDynamicGeom* geom, gcSubGeomController** slot);

    const gcEntityGeomConfig* m_pConfig = nullptr;
    eDynamicGeom* m_pGeom = nullptr;
    float m_fOpacity = 1.0f;
    float m_fTargetOpacity = 1.0f;
    float m_fFadeStep = 0.0f;
    gcReplicationGroup m_replicationGroup;
};
