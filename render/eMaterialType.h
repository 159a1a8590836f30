// Material types: the kind of drawing a material belongs to. A view's info groups
// are keyed by the GUID of their render bin's material type.
#pragma once
#include "core/cObject.h"

class eMaterialType : public cObject {
    cDECLARE_TYPE(eMaterialType)

    explicit eMaterialType(cBase* owner);
    ~eMaterialType() override;
    void AssignCopy(const cBase* source) override;
};
