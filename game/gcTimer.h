// Timers: placed objects that count game time and run script events.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class gcTimer : public cObject {
    cDECLARE_TYPE(gcTimer)

    explicit gcTimer(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcTimer* other = dcast<const gcTimer*>(source)) cObject::operator=(*other);
    }
};

class gcTimerGroup : public cGroupT<gcTimer> {
    cDECLARE_TYPE(gcTimerGroup)
    explicit gcTimerGroup(cBase* owner) : cGroupT<gcTimer>(owner) {}
};
