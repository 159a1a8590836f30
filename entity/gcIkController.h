// IK partial controllers: aim one IK chain of the entity's model at an entity's
// node, a placed point or a fixed frame, blending the chain in and out, and hand the
// model a target only when it changed.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"
#include "math/mOCS.h"

class ePoint;
class eModelIkController;

struct gcIkTarget {
    enum gcIkKind : int32_t { kNone = 0, kEntityNode = 1, kPoint = 2, kTransform = 3 };
    enum gcIkMode : int32_t { kModeNone = 0, kModePosition = 1, kModeBoth = 2, kModeOrientation = 3 };

    void Clear() { *this = gcIkTarget(); }
    bool operator==(const gcIkTarget& o) const;
    bool operator!=(const gcIkTarget& o) const { return !(*this == o); }

    int32_t kind = kNone;
    gcIkMode mode = kModeNone;
    cHandleT<ePoint> point;
    cHandleT<gcEntity> entity;
    int32_t node = 0;
    mOCS transform = mOCS::Identity();
};

class gcIkControllerTemplate;

class gcIkController : public gcPartialEntityController {
    cDECLARE_TYPE(gcIkController)

    // Blend times of 0 or less give this rate per tick: the change is immediate.
    static constexpr float kInstantRate = 10000.0f;

    explicit gcIkController(cBase* owner) : gcPartialEntityController(owner) {}
    // Version 1 exactly, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    void Update(cTimeValue dt) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void OnActivated(cTimeValue blend) override;
    void OnDeactivated(cTimeValue blend) override;

    const gcIkControllerTemplate* GetIkTemplate() const;
    int GetController() const;
    // The index names an existing IK template of the entity template's model.
    bool IsValid() const;

    void TargetEntityNode(cHandleT<gcEntity> entity, const cName& node, gcIkTarget::gcIkMode mode);
    void TargetPoint(cHandleT<ePoint> point, gcIkTarget::gcIkMode mode);
    void TargetOCS(const mOCS& transform, gcIkTarget::gcIkMode mode);

    // Hands the current target and the blend rates to the model's IK controller.
    void UpdateModelIkState();
    // Per tick: kInstantRate for 0 seconds or less, else (1/600) / seconds.
    static float RateFor(float seconds);

    const gcIkTarget& GetTarget() const { return m_target; }
    const gcIkTarget& GetLastTarget() const { return m_lastTarget; }

    gcIkTarget m_target;
    gcIkTarget m_lastTarget;
    float m_fBlendInTime = 0.0f;
    float m_fBlendOutTime = 0.0f;
    float m_fTargetBlendTime = 0.0f;
    gcReplicationGroup m_ikGroup;

private:
    eModelIkController* GetModelController() const;
};

class gcIkControllerTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcIkControllerTemplate)

    explicit gcIkControllerTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    // Version 1 exactly: the partial template's block, then the s8 index.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    int8_t m_nController = -1;
};
