// The flat draw state of text pages and sprites: the material's state in the pass
// and layer of the render bin being drawn, applied with alpha blending.
#include "render/eFlatDraw.h"

#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eRenderEntry.h"
#include "render/eRenderPass.h"

namespace {

// The pass of the render bin being drawn, else the default pass.
int CurrentPass(const eDrawContext& dc) {
    // The context may have no current bin, and a bin may carry no pass, so both are tested before
    // the index is read.
    const eRenderBin* bin = dc.GetCurrentBin();
    const eRenderPass* pass = bin ? bin->GetRenderPass().Get() : nullptr;
    return pass ? pass->GetIndex() : eDrawContext::GetDefaultRenderPassIndex();
}

// The bin's layer overrides the material's own.
const eMaterialLayer* CurrentLayer(const eDrawContext& dc, const eMaterial* material) {
    const eRenderBin* bin = dc.GetCurrentBin();
    const eMaterialLayer* layer = bin ? bin->GetMaterialLayer().Get() : nullptr;
    // Null comes back when neither the bin nor the material supplies a layer, and the constructor
    // hands that on to the state.
    return layer ? layer : material ? material->GetLayer() : nullptr;
}

}  // namespace

// The template is initialised before the state that takes it, so the two members must keep their
// declaration order. A null material is tolerated throughout; callers ask IsValid before they
// apply or draw.
eFlatDraw::eFlatDraw(eDrawContext& dc, const eCamera& camera, const eMaterial* material, bool defaultPass)
    : m_dc(dc),
      m_pTemplate(TemplateOf(material)),
      m_state(dc, camera, material, m_pTemplate,
              defaultPass ? eDrawContext::GetDefaultRenderPassIndex() : CurrentPass(dc), 0, 0,
              material ? material->GetPixelFormat() : 0,
              defaultPass ? (material ? material->GetLayer() : nullptr) : CurrentLayer(dc, material), 7, 0) {}

const eMaterialTemplate* eFlatDraw::TemplateOf(const eMaterial* material) {
    return material ? material->GetTemplate() : nullptr;
}

const eTexture* eFlatDraw::GetDiffuseMap(const eMaterial* material) {
    return material ? material->GetDiffuseMap() : nullptr;
}

void eFlatDraw::Apply(const mOCS& frame, float opacity, const eColor& colour, const mVec4* instance) {
    m_dc.EnableAlphaBlend(true);
    m_dc.SetLocalToWorld(frame);
    // Without an instance the context keeps the value it already holds. A caller that needs a
    // known one passes it, as the font printer does with zeros.
    if (instance) m_dc.SetInstanceValue(*instance);
    m_dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    m_dc.SetOpacity(opacity);
    m_dc.SetColor(colour);
    m_dc.ApplyMaterialState(m_state);
    m_dc.ApplyConstantState(m_state);
}

bool eFlatDraw::NeedsTextureRefs(const eMaterial* material) {
    const eMaterialTemplate* tmpl = TemplateOf(material);
    // A template implies a material, since TemplateOf gives null for a null one, so the material
    // can be dereferenced here.
    return tmpl && (material->HasProcedural() || tmpl->HasProcedural());
}

void eFlatDraw::RefTextures(eDrawContext& dc, const eMaterial* material, bool on) {
    // Taking and releasing go through the same test and pass the same arguments, so the material
    // must not change between the two calls or they no longer pair up.
    if (!NeedsTextureRefs(material)) return;
    const int pass = eDrawContext::GetDefaultRenderPassIndex();
    if (on)
        dc.RefTextures(material, material->GetTemplate(), pass, 0, material->GetPixelFormat());
    else
        dc.UnrefTextures(material, material->GetTemplate(), pass, 0, material->GetPixelFormat());
}
