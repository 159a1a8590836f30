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
#include "navigation/ePathController.h"
#include "script/gcStateInfo.h"

class cInStream;
class cOutStream;
class eDynamicGeom;
class gcEntity;
class gcEntityGeomConfig;
class gcEntityTemplate;
class gcReplicationVisitor;

using gcNameEntry = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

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

    // The virtual interface added here, in slot order.
    // The scale filter of the common state.
    virtual void Move(cTimeValue dt);
    virtual void PostPhysicsMove(cTimeValue, bool* done) { *done = true; }
    virtual void OnSnapped() {}
    virtual void Replicate(gcReplicationVisitor*) {}
    virtual void WriteMovement(cOutStream&, bool, bool, bool) const {}
    virtual void ReadMovement(cInStream&, bool, bool, bool) {}
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnSelected();
    virtual void OnDeselected() { m_nControllerFlags &= static_cast<uint8_t>(~kSelected); }
    virtual void HandlePathAutoFollow() {}
    virtual void HandleSetVelocity() {}

    gcEntity* GetEntity() const;
    const gcEntityControllerTemplate* GetTemplate() const { return m_pTemplate; }
    bool IsPhysicsBased() const { return (m_nControllerFlags & kPhysicsBased) != 0; }
    bool NeedsMove() const { return (m_nControllerFlags & kSelected) != 0; }
    uint8_t GetControllerFlags() const { return m_nControllerFlags; }
    void SetControllerFlags(uint8_t flags) { m_nControllerFlags = flags; }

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

// What scripts, lerps, paths and the controllers of one entity exchange. The path
// follower and the navigation path join it with path following.
struct gcEntityControllerCommonState {
    enum gcStateFlags : unsigned int {
        kFollowingPath = 0x1,
        kLerpToEntity = 0x80,
        kLerpToTransform = 0x400,
    };

    bool IsLerping() const { return (stateFlags & (kLerpToEntity | kLerpToTransform)) != 0; }
    bool IsFollowingPath() const { return (stateFlags & kFollowingPath) != 0; }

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
    cHandle lerpTarget;
    mOCS lerpTransform = mOCS::Identity();
    cTimeValue lerpTimeLeft = 0;
    float smoothLerpLimits[3] = {0.0f, 0.0f, 0.0f};
    mVec3 lerpVelocity{0.0f, 0.0f, 0.0f};
    cHandle attractor;
    int attractorNode = 0;
    float pathSpeedFactor = 1.0f;
    // The path being followed (flag 0x1) and the distance along it.
    ePathController pathFollower;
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
    virtual void Replicate(gcReplicationVisitor*) {}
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
};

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

    gcNameEntry m_name;
    cHandleT<gcStateMachine> m_stateMachine;
};

// Drives one sub-geometry of an entity (fades, script requests); made for
// controllable configs only.
class gcSubGeomController : public cBase {
    cDECLARE_TYPE(gcSubGeomController)

    explicit gcSubGeomController(cBase* owner) : cBase(owner) {}
    ~gcSubGeomController() override { m_pConfig = nullptr; }
    void Reset(cMemPool*, bool) override {}

    virtual void Replicate(gcReplicationVisitor*) {}
    // Steps the fade and applies the opacity to the geom.
    virtual void Update(cTimeValue dt);

    // Keeps, replaces, creates or deletes the slot's controller for the config and
    // geom, then resets what is there.
    static void CreateAndResetInstance(cMemPool* pool, gcEntity* entity, const gcEntityGeomConfig* config,
                                       eDynamicGeom* geom, gcSubGeomController** slot);

    const gcEntityGeomConfig* m_pConfig = nullptr;
    eDynamicGeom* m_pGeom = nullptr;
    float m_fOpacity = 1.0f;
    float m_fTargetOpacity = 1.0f;
    float m_fFadeStep = 0.0f;
};
