// Partial-body controllers: play animations on one animation layer of the entity's
// model over the primary controller's, and run attacks of their own meanwhile.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"

class eAnimation;
class gcEntityAttack;
class gcEntityAttackState;
class gcPartialBodyControllerTemplate;

class gcPartialBodyController : public gcPartialEntityController {
    cDECLARE_TYPE(gcPartialBodyController)

    explicit gcPartialBodyController(cBase* owner) : gcPartialEntityController(owner) {}
    ~gcPartialBodyController() override;
    // Version 1 exactly, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    // The base reset when full; then an attack state of its own exactly when the
    // template asks for attacks.
    void Reset(cMemPool* pool, bool full) override;
    // The base and the groups; the attack state stays this controller's own (a copy
    // gets a fresh one from its reset).
    void AssignCopy(const cBase* source) override;

    void Update(cTimeValue dt) override;
    void Replicate(gcReplicationVisitor* visitor) override;
    void OnActivated(cTimeValue blend) override;
    void OnDeactivated(cTimeValue blend) override;

    const gcPartialBodyControllerTemplate* GetBodyTemplate() const;
    // The model's animation controller this layer drives (layer + 1), or -1 when the
    // model has no such controller.
    int GetAnimationController() const;
    bool PlayAnimation(cHandleT<eAnimation> animation, float value);
    void BeginAttack(cHandleT<gcEntityAttack> attack);
    void EndAttack();
    gcEntityAttackState* GetAttackState() const { return m_pAttackState; }

    gcEntityAttackState* m_pAttackState = nullptr;
    gcReplicationGroup m_attackGroup;
    gcReplicationGroup m_animationGroup;
};

class gcPartialBodyControllerTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcPartialBodyControllerTemplate)

    explicit gcPartialBodyControllerTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    // Versions 3 and 4.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    bool m_bHasAttacks = false;
    uint16_t m_nAnimationLayer = 0;
};
