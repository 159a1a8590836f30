// Look-at partial controllers: turn one look-at chain of the entity's model toward
// an entity's node, a placed point, far along one of the entity's own nodes, or
// angles given directly in local or world space.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"
#include "math/mVec.h"

class ePoint;
class eModelLookAtController;
class eDynamicModelLookAtTemplate;

class gcLookAtControllerTemplate;

class gcLookAtController : public gcPartialEntityController {
    cDECLARE_TYPE(gcLookAtController)

    enum gcLookMode : uint16_t { kAngles = 0, kEntityNode = 1, kPoint = 2, kAlongNode = 3 };
    // Mode 3 looks this far along the node's forward axis.
    static constexpr float kAlongDistance = 1000000.0f;

    explicit gcLookAtController(cBase* owner) : gcPartialEntityController(owner) {}
    // Version 1 exactly, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    void Update(cTimeValue dt) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void OnActivated(cTimeValue blend) override;
    void OnDeactivated(cTimeValue blend) override;

    const gcLookAtControllerTemplate* GetLookAtTemplate() const;
    int GetController() const;
    bool IsValid() const;

    void LookAt(cHandleT<gcEntity> entity, const cName& node);
    void LookAt(cHandleT<ePoint> point);
    void AlignTo(const cName& node);
    void SetHeading(float heading, bool worldSpace);
    void SetPitch(float pitch, bool worldSpace);
    void SetRoll(float roll, bool worldSpace);
    // With snap the chain jumps to the angles: no turning speed left, no point.
    void SetHPR(float heading, float pitch, float roll, bool snap, bool worldSpace);

    float GetHeading() const;
    float GetPitch() const;
    float GetRoll() const;
    float GetLocalHeadingVelocity() const;
    float GetLocalPitchVelocity() const;
    float GetLocalRollVelocity() const;

    bool IsWorldSpaceEnabled() const;
    // A change converts the current angles so the chain does not jump.
    void SetWorldSpaceEnabled(bool enable);
    void ConvertToWorldHPR();
    void ConvertToLocalHPR();

    uint16_t GetLookMode() const { return m_nLookMode; }
    int GetNode() const { return m_nNode; }

    cHandleT<ePoint> m_point;
    cHandleT<gcEntity> m_entity;
    uint16_t m_nLookMode = kAngles;
    int16_t m_nNode = -1;
    gcReplicationGroup m_lookGroup;

private:
    eDynamicModel* GetModel() const;
    eModelLookAtController* GetState() const;
    float StateValue(mVec3 eModelLookAtController::*vector, int axis) const;
    // What every directly set angle does first: the space, mode 0, no target.
    eDynamicModel* BeginDirectAngles(bool worldSpace);
    const eDynamicModelLookAtTemplate* GetModelLookAtTemplate() const;
    // The chain's node and its parent, in world space; false without a chain.
    bool GetChainFrames(mOCS* node, mOCS* parent, mBasis* rest) const;
};

class gcLookAtControllerTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcLookAtControllerTemplate)

    explicit gcLookAtControllerTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    // Version 1 exactly: the partial template's block, then the s8 index.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    int8_t m_nController = -1;
};
