// Interface animations: keyed changes of widgets over time.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class gcUIAnimation : public cObject {
    cDECLARE_TYPE(gcUIAnimation)

    explicit gcUIAnimation(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcUIAnimation* other = dcast<const gcUIAnimation*>(source)) cObject::operator=(*other);
    }
};

class gcUIAnimationGroup : public cGroupT<gcUIAnimation> {
    cDECLARE_TYPE(gcUIAnimationGroup)
    explicit gcUIAnimationGroup(cBase* owner) : cGroupT<gcUIAnimation>(owner) {}
};
