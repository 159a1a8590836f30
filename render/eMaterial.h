// Materials: how a piece of geometry is drawn. References name them (light sets,
// render bins, the renderer configuration's special materials); their templates,
// properties and render states come with material drawing.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class eMaterial : public cObject {
    cDECLARE_TYPE(eMaterial)

    explicit eMaterial(cBase* owner);
    ~eMaterial() override;
    void AssignCopy(const cBase* source) override;
};

class eMaterialGroup : public cGroupT<eMaterial> {
    cDECLARE_TYPE(eMaterialGroup)

    explicit eMaterialGroup(cBase* owner) : cGroupT<eMaterial>(owner) {}
};
