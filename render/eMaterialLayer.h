// Material layers: render-state overlays with a draw-order priority that a material
// or a render bin applies over everything else.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class eMaterialLayer : public cObject {
    cDECLARE_TYPE(eMaterialLayer)

    explicit eMaterialLayer(cBase* owner);
    ~eMaterialLayer() override;
    void AssignCopy(const cBase* source) override;

    // Draws under the layer sort by (priority + 31) in their sort keys.
    int GetPriority() const { return m_nPriority; }
    void SetPriority(int priority) { m_nPriority = priority; }

private:
    int m_nPriority = 0;
};

class eMaterialLayerGroup : public cGroupT<eMaterialLayer> {
    cDECLARE_TYPE(eMaterialLayerGroup)

    explicit eMaterialLayerGroup(cBase* owner) : cGroupT<eMaterialLayer>(owner) {}
};
