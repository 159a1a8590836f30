// Object selectors: name the object a node acts on, resolved anew against the
// innermost run each time it is asked.
#pragma once
#include "core/cBase.h"

class gcDesiredObject : public cBase {
    cDECLARE_TYPE(gcDesiredObject)

    explicit gcDesiredObject(cBase* owner) : cBase(owner) {}

    // The virtual interface added here, after cBase's: the selected object, or null
    // when it cannot be found. The flag is passed down every resolution step.
    virtual cBase* GetObject(bool validate) const = 0;
};
