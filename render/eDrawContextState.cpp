// The draw context's render state, platform-independent half: the state record of
// one draw, the skip of an unchanged material state, procedural textures named by
// the shader's constants, the shader check with its development fallback, and the
// stored values drawing code sets between calls.
#include "render/eDrawContext.h"

#include <cmath>

#include "math/mMath.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eRendererConfig.h"
#include "render/eShader.h"

namespace {

// Carries the state of one draw and decides how much of it has to be applied again. An eState
// references and generates its procedural textures when built and drops the references when
// destroyed, so it must live until the draw is done. ApplyMaterialState compares it with the last
// record applied and calls the platform half only on a difference, whereas ApplyConstantState
// calls it whenever there is a template. The setters at the end keep transforms and light values
// in the context.
bool HasProcedural(const eMaterial* material, const eMaterialTemplate* tmpl) {
    return (material && material->HasProcedural()) || (tmpl && tmpl->HasProcedural());
}

}  // namespace

eDrawContext::eState::eState(eDrawContext& dc_, const eCamera& camera_, const eMaterial* material_,
                             const eMaterialTemplate* tmpl, int pass, int vertexFormat_, int vertexType_,
                             int pixelFormat_, const eMaterialLayer* layer_, unsigned int changeFlags_,
                             unsigned int extra_)
    : material(material_), materialTemplate(tmpl), renderPass(pass), vertexFormat(vertexFormat_),
      vertexType(vertexType_), pixelFormat(pixelFormat_), layer(layer_), camera(&camera_),
      changeFlags(changeFlags_), extra(extra_), m_dc(dc_) {
    if (tmpl && HasProcedural(material, tmpl)) {
        // The references are taken before the textures are generated, and the destructor drops
        // them through the same walk with the same arguments. Material, template, pass and formats
        // must therefore not change during the state's life.
        dc_.RefTextures(material, tmpl, pass, vertexFormat, pixelFormat);
        dc_.ApplyProcedural(camera_, material, tmpl, pass, vertexFormat, pixelFormat);
    }
}

eDrawContext::eState::~eState() {
    if (materialTemplate && HasProcedural(material, materialTemplate))
        m_dc.UnrefTextures(material, materialTemplate, renderPass, vertexFormat, pixelFormat);
}

// --- Applying a material -----------------------------------------------------------------------

void eDrawContext::ApplyMaterialState(const eState& s) {
    if (!s.materialTemplate) return;
    // Materials, templates and layers are compared by address, so a change made inside the same
    // object does not count as a difference. On this early return changeFlags keeps the caller's
    // bits; DrawInfoList passes 2 for a new geom and 1 for a new template.
    if (s.material == m_pLastMaterial && s.materialTemplate == m_pLastTemplate && s.layer == m_pLastLayer &&
        s.renderPass == m_nLastPass && s.vertexFormat == m_nLastVertexFormat && s.vertexType == m_nLastVertexType &&
        s.pixelFormat == m_nLastPixelFormat)
        return;
    // The program words are reset only when a format or the vertex type differs; a new material
    // with the same three values keeps them. This has to come before the last values are
    // overwritten below.
    if (s.vertexFormat != m_nLastVertexFormat || s.vertexType != m_nLastVertexType ||
        s.pixelFormat != m_nLastPixelFormat)
        m_nProgramWords[0] = m_nProgramWords[1] = 0;
    // A full apply sets all three low bits, so an ApplyConstantState that follows with this same
    // state passes 7 on.
    s.changeFlags = 7;
    m_pLastMaterial = s.material;
    m_pLastTemplate = s.materialTemplate;
    m_pLastLayer = s.layer;
    m_nLastPass = s.renderPass;
    m_nLastVertexFormat = s.vertexFormat;
    m_nLastVertexType = s.vertexType;
    m_nLastPixelFormat = s.pixelFormat;
    ++m_nMaterialStatesApplied;
    ApplyMaterialStatePlatform(*s.camera, s.renderPass, s.vertexFormat, s.vertexType, s.pixelFormat, s.material,
                               s.materialTemplate, s.layer);
}

void eDrawContext::ApplyConstantState(const eState& s) {
    if (!s.materialTemplate) return;
    // Bit 4 is added for this call only and the state keeps its own flags: a state holding 2 is
    // passed as 6.
    ApplyStatePlatform(*s.camera, s.material, s.materialTemplate, s.changeFlags | 4, s.renderPass, s.vertexFormat,
                       s.vertexType, s.pixelFormat);
}

template <typename F>
void eDrawContext::ForEachProceduralProperty(const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                                             int vertexFormat, int pixelFormat, F&& call) {
    // Calls back for each constant entry whose property is procedural, across all constant lists
    // of the program. A property named by two entries is visited twice, which keeps references
    // balanced because RefTextures and UnrefTextures make the same walk. Without a template,
    // shader or program nothing is called.
    if (!tmpl || !HasProcedural(material, tmpl)) return;
    const eShader* shader = tmpl->GetShader(pass);
    const eShaderProgram* program = shader ? shader->GetProgram(1, vertexFormat, pixelFormat) : nullptr;
    if (!program) return;
    for (const cArray<eConstantEntry>& list : program->m_constants)
        for (int i = 0; i < list.GetSize(); ++i) {
            const int index = list[i].property;
            // The material's own property wins where the index lies within the template's material
            // properties; a higher index, or a missing material, reads the template's. With 4
            // material properties, index 3 comes from the material and index 4 from the template.
            const eMaterialProperty* p = material && index < tmpl->GetNumMaterialProperties()
                                             ? material->GetProperty(index)
                                             : tmpl->GetProperty(index);
            if (p && p->IsProcedural()) call(*p);
        }
}

void eDrawContext::RefTextures(const eMaterial* material, const eMaterialTemplate* tmpl, int pass, int vertexFormat,
                               int pixelFormat) {
    ForEachProceduralProperty(material, tmpl, pass, vertexFormat, pixelFormat,
                              [this](const eMaterialProperty& p) { p.RefTexture(*this); });
}

void eDrawContext::UnrefTextures(const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                                 int vertexFormat, int pixelFormat) {
    ForEachProceduralProperty(material, tmpl, pass, vertexFormat, pixelFormat,
                              [](const eMaterialProperty& p) { p.UnrefTexture(); });
}

void eDrawContext::ApplyProcedural(const eCamera& camera, const eMaterial* material, const eMaterialTemplate* tmpl,
                                   int pass, int vertexFormat, int pixelFormat) {
    ForEachProceduralProperty(material, tmpl, pass, vertexFormat, pixelFormat,
                              [&](const eMaterialProperty& p) { p.GenerateTexture(*this, camera); });
}

const eMaterial* eDrawContext::ValidMaterialShader(const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                                                   int vertexFormat, int pixelFormat) {
    // The pass is checked against the template's shader count before it is used as an index.
    if (!tmpl || pass < 0 || pass >= tmpl->GetNumShaders()) return nullptr;
    const eShader* shader = tmpl->GetShader(pass);
    if (shader && shader->HasByteCode(vertexFormat, pixelFormat)) return material;
#if ENGINE_DEV
    // The development build shows what cannot be drawn with a stand-in.
    if (const eMaterial* debug = GetDebugMaterial()) {
        const eShader* fallback = debug->GetTemplate()->GetShader(pass);
        if (fallback && fallback->HasByteCode(vertexFormat, pixelFormat)) return debug;
    }
#endif
    return nullptr;
}

#if ENGINE_DEV
const eMaterial* eDrawContext::GetDebugMaterial() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* debug = config ? config->m_specialMaterials[eRendererConfig::kDebugMaterial].Get() : nullptr;
    // A debug material without a template counts as none, which lets ValidMaterialShader use
    // GetTemplate() unchecked.
    return debug && debug->GetTemplate() ? debug : nullptr;
}
#endif

// --- Stored values -------------------------------------------------------------------------------

void eDrawContext::SetLocalToWorld(const mOCS& frame) {
    m_localToWorld.Set(frame);
    // The extra frame is combined into the stored matrix at this moment, so one enabled later has
    // no effect until the next SetLocalToWorld.
    if (m_bLocalToWorldExtra) m_localToWorld.Xform(m_localToWorld, m_localToWorldExtra);
}

void eDrawContext::SetLocalToWorld(const mOCS& frame, const mVec3& scale) {
    m_localToWorld.Set(frame);
    // Scaling the three axis rows before the extra frame is applied keeps the scale along the
    // frame's own axes. Row 3 is left alone, so the position does not move: a scale of (2, 1, 1)
    // doubles row 0 only.
    m_localToWorld.row[0].Scale(scale.x);
    m_localToWorld.row[1].Scale(scale.y);
    m_localToWorld.row[2].Scale(scale.z);
    if (m_bLocalToWorldExtra) m_localToWorld.Xform(m_localToWorld, m_localToWorldExtra);
}

void eDrawContext::EnableLocalToWorldExtra(const mOCS& frame) {
    m_bLocalToWorldExtra = true;
    m_localToWorldExtra.Set(frame);
}

namespace {

// (1/r, b, 1/min(b c - b, -0.00001), 0): the divisor stays negative and away from 0.
mVec4 LightRadius(float r, float b, float c) {
    // With b = 10 and c = 0.5, d is -5 and the third component -0.2. With c = 1, d would be 0, so
    // it becomes -0.00001 and the component about -100000.
    float d = b * c - b;
    if (d > -0.00001f) d = -0.00001f;
    return mVec4(1.0f / r, b, 1.0f / d, 0.0f);
}

}  // namespace

void eDrawContext::SetLightRadius(float r, float b, float c) { m_lights.radius = LightRadius(r, b, c); }

void eDrawContext::SetLightRadius2(float r, float b, float c) { m_lights.radius2 = LightRadius(r, b, c); }

void eDrawContext::SetLightAngle(float degrees) {
    // The argument is the full cone angle, and the cosine is taken of its half: 90 degrees stores
    // cos 45, about 0.707.
    m_lights.angle = mVec4(std::cos(degrees * 0.5f * kDegToRad), 0.0f, 0.0f, 0.0f);
}

void eDrawContext::SetLightShadowProjection(const mMatrix4& m, int index) {
    // An index outside the array is ignored and leaves the stored projections as they were.
    if (index >= 0 && index < kNumShadowProjections) m_lights.shadowProjection[index] = m;
}

void eDrawContext::SetInverseZProjection(float nearDist, float farDist, bool ortho) {
    eCamera::GetInvZProjection(nearDist, farDist, ortho, &m_lights.inverseZProjection);
}
