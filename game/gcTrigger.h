// Triggers: placed volumes that run script events as entities enter, stay and leave.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class gcTrigger : public cObject {
    cDECLARE_TYPE(gcTrigger)

    explicit gcTrigger(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcTrigger* other = dcast<const gcTrigger*>(source)) cObject::operator=(*other);
    }
};

class gcTriggerGroup : public cGroupT<gcTrigger> {
    cDECLARE_TYPE(gcTriggerGroup)
    explicit gcTriggerGroup(cBase* owner) : cGroupT<gcTrigger>(owner) {}
};
