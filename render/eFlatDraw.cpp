// The flat draw state of text pages and sprites. Materials carry no template,
// properties or render state yet: no material answers a diffuse map or a template, so
// nothing flat is drawn until they do.
#include "render/eFlatDraw.h"

#include "render/eMaterial.h"

eFlatDraw::eFlatDraw(eDrawContext& dc, const eCamera& camera, const eMaterial* material, bool)
    : m_dc(dc),
      m_pTemplate(TemplateOf(material)),
      m_state(dc, camera, material, m_pTemplate, 0, 0, 0, 0, nullptr, 7, 0) {}

const eMaterialTemplate* eFlatDraw::TemplateOf(const eMaterial*) { return nullptr; }

const eTexture* eFlatDraw::GetDiffuseMap(const eMaterial*) { return nullptr; }

void eFlatDraw::Apply(const mOCS&, float, const eColor&, const mVec4*) {}

bool eFlatDraw::NeedsTextureRefs(const eMaterial*) { return false; }

void eFlatDraw::RefTextures(eDrawContext&, const eMaterial*, bool) {}
