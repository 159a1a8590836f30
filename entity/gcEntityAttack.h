// Entity attacks: the attack data an entity's attack state plays.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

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
