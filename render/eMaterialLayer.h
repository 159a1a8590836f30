// Material layers: render-state overlays with a draw-order priority that a material
// or a render bin applies over everything else.
#pragma once
#include "core/cBasePtr.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "render/eMaterialRenderState.h"

class eMaterialLayer : public cObject {
    cDECLARE_TYPE(eMaterialLayer)

    explicit eMaterialLayer(cBase* owner);
    ~eMaterialLayer() override;
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 5: the priority, fields older versions held, from version 5 the
    // render state.
    bool Read(cFile& file, cMemPool* pool) override;
    // The render state's reset.
    void Reset(cMemPool* pool, bool) override;

    // Draws under the layer sort by (priority + 31) in their sort keys.
    int GetPriority() const { return m_nPriority; }
    void SetPriority(int priority) { m_nPriority = priority; }
    eMaterialRenderState* GetRenderState() const { return m_renderState.Get(); }
    // The layer's state overrides forced alpha blending and turns it on.
    bool IsAlphaBlendForced() const;

    cBasePtrT<eMaterialRenderState> m_renderState;

private:
    int m_nPriority = 0;
};

class eMaterialLayerGroup : public cGroupT<eMaterialLayer> {
    cDECLARE_TYPE(eMaterialLayerGroup)

    explicit eMaterialLayerGroup(cBase* owner) : cGroupT<eMaterialLayer>(owner) {}
};
