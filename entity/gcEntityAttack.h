// Entity attacks: the attack data an entity's attack state plays.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"

class gcEntityAttack : public cObject {
    cDECLARE_TYPE(gcEntityAttack)

    explicit gcEntityAttack(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcEntityAttack* other = dcast<const gcEntityAttack*>(source)) cObject::operator=(*other);
    }
};

class gcEntityAttackGroup : public cGroupT<gcEntityAttack> {
    cDECLARE_TYPE(gcEntityAttackGroup)
    explicit gcEntityAttackGroup(cBase* owner) : cGroupT<gcEntityAttack>(owner) {}
};

class gcEntity;

// The attack an entity is running. Built by the entity's reset for templates with
// attacks; it holds no attack until one begins.
class gcEntityAttackState {
public:
    bool IsValid() const { return !m_attack.IsNull(); }
    void Begin(const cHandleT<gcEntityAttack>& attack) { m_attack = attack; }
    void End() { m_attack = cHandleT<gcEntityAttack>(); }
    // One step of the running attack; the sweeps come with the attacks themselves.
    void Update(gcEntity*, cTimeValue) {}

    cHandleT<gcEntityAttack> m_attack;
};
