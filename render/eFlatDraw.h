// The draw state text pages and sprites share: a material's state in the draw
// context's current pass, alpha blended, placed by a frame with an opacity and a
// colour, for vertex chunks of positions, colours and texture coordinates.
#pragma once
#include "render/eDrawContext.h"

class eMaterial;
class eMaterialTemplate;
class eTexture;
struct mOCS;
struct mVec4;

class eFlatDraw {
public:
    // Position, colour and texture coordinate.
    static constexpr int kVertexFormat = 7;

    // Built for the material with its template in the pass of the render bin being
    // drawn (its layer over the material's own), or with `defaultPass` in the
    // default pass with the material's layer; nothing is set until Apply.
    eFlatDraw(eDrawContext& dc, const eCamera& camera, const eMaterial* material, bool defaultPass = false);
    eFlatDraw(const eFlatDraw&) = delete;
    eFlatDraw& operator=(const eFlatDraw&) = delete;

    // False without a material or a template: nothing may be drawn.
    bool IsValid() const { return m_pTemplate != nullptr; }
    // Alpha blending on, the frame as local-to-world, the instance value when one is
    // given, the fixed-point inverse scale (1, 1, 1, 0), the opacity and the colour;
    // then the material and constant state.
    void Apply(const mOCS& frame, float opacity, const eColor& colour, const mVec4* instance);

    // The material's diffuse map, or null.
    static const eTexture* GetDiffuseMap(const eMaterial* material);
    // Whether drawing the material needs texture references (procedural textures).
    static bool NeedsTextureRefs(const eMaterial* material);
    // Takes or releases them in the default pass.
    static void RefTextures(eDrawContext& dc, const eMaterial* material, bool on);

private:
    static const eMaterialTemplate* TemplateOf(const eMaterial* material);

    eDrawContext& m_dc;
    const eMaterialTemplate* m_pTemplate;
    eDrawContext::eState m_state;
};
