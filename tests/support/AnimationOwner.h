// Stands for the animation that owns clip configurations and IK intervals, until
// animations exist: a persistent object whose block holds both owning arrays, the
// configurations first, as an animation's does.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "scene/eAnimationClipConfig.h"
#include "scene/eAnimationIkInterval.h"

class tAnimationOwner : public cObject {
    cDECLARE_TYPE(tAnimationOwner)

    explicit tAnimationOwner(cBase* owner) : cObject(owner), configs(this), intervals(this) {}
    // Version 1: the object block, the configurations, the intervals.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // What IK intervals are given to find their owner's configurations.
    static const cBaseArrayT<eAnimationClipConfig>* GetClipConfigs(const cBase* owner);

    cBaseArrayT<eAnimationClipConfig> configs;
    cBaseArrayT<eAnimationIkInterval> intervals;
};

class tAnimationOwnerGroup : public cGroupT<tAnimationOwner> {
    cDECLARE_TYPE(tAnimationOwnerGroup)
    explicit tAnimationOwnerGroup(cBase* owner) : cGroupT<tAnimationOwner>(owner) {}
};
