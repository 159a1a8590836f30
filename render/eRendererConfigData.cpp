// The renderer configuration's data: reading with every version's fields, the
// reset after each read, the geoms it owns (sun lights, decal system, occlusion
// geom), copies and reference visiting. The geoms and the geom templates and meshes
// it names are the floors above: they are read, made and deleted through the render
// hooks.
#include "render/eRendererConfig.h"

#include "core/cBlockReaders.h"
#include "core/cEnumeration.h"
#include "core/cReferenceVisitor.h"
#include "render/eDrawContext.h"
#include "render/eEnvironment.h"
#include "render/eFont.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderHooks.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eSky.h"
#include "render/eSprite.h"
#include "render/eTexture.h"

namespace {

// A geom template's or mesh's reference record, of the type the scene names; without
// the scene it is stepped over and names none.
template <typename T>
void ReadSceneRef(cReadBlock& block, cHandleT<T>& handle, eRenderHooks::eSceneRef kind) {
    // The record is read even with a null type, so the field after it in the block starts at the
    // right place.
    handle.ReadAs(block, eRenderHooks::s_sceneRefType ? eRenderHooks::s_sceneRefType(kind) : nullptr);
}

}  // namespace

// --- Reading -------------------------------------------------------------------------------------

bool eRendererConfig::Read(cFile& file, cMemPool* pool) {
    // The block is opened before anything is decided, because each refusal below needs its version
    // or its Skip, which moves the file past data that were not used.
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The range is tested first, so the factory's own data are not even tried for a version such
    // as 88 or 100.
    if (version < kMinVersion || version > kVersion || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The owned geoms go before the groups are read over, since they were made from the old
    // templates. Reset makes them again once the new fields are in place.
    Free();
    ReadGroups(block, pool);
    if (!ReadFields(block, version, pool) || block.IsDamaged()) {
        // This way out does not reach Reset, so the geoms deleted above stay null and the fields
        // already read keep their new values. At start-up, Initialize then makes the decal system
        // and the occlusion geom itself.
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

// The fields come one after another without names, so this order is the file format, and each
// version test must match the version that added its field. A field the file lacks keeps the value
// it had. A version 92 file, for example, brings m_renderer[2] but no flat cull, occluder range,
// m_renderer[3] or environment map sky.
bool eRendererConfig::ReadFields(cReadBlock& block, unsigned int version, cMemPool* pool) {
    if (version >= 95) block.Read(m_bFlatCull);
    block.Read(m_bOcclusionEnabled);
    if (version >= 94) block.Read(m_fOccluderRange);
    block.Read(m_renderPasses);
    block.Read(m_renderers);
    block.Read(m_rendererVariableDefaults);
    block.Read(m_rendererVariableEnum);
    block.Read(m_renderer[0]);
    block.Read(m_renderer[1]);
    if (version >= 91) block.Read(m_renderer[2]);
    if (version >= 97) block.Read(m_renderer[3]);
    block.Read(m_defaultRenderPass);
    block.Read(m_defaultMaterialType);
    block.Read(m_defaultEnvironment);
    if (version >= 99) block.Read(m_defaultEnvironmentMapSky);
    for (cHandleT<eMaterialLayer>& layer : m_lightMaterialLayers) block.Read(layer);
    // The special materials are spread over three places in the file: indices 0, 1, 2, 3, 7 and 10
    // here, 4 after the sun-light templates, then 11, 5, 6, 8 and 9. Together they fill all twelve
    // entries once.
    for (int i : {kSpecialMaterial1, kSpecialMaterial2, kDebugMaterial, kSpecialMaterial4, kCopyMaterial,
                  kLightEnvironmentMaterial})
        block.Read(m_specialMaterials[i]);
    block.Read(m_shadowTextures[0]);
    block.Read(m_shadowTextures[1]);
    // The file keeps the template of sun type 2 ahead of that of type 1, hence index 1 before
    // index 0. Type 4 has a template only from version 93 on.
    ReadSceneRef(block, m_sunLightTemplates[1], eRenderHooks::kGeomTemplateRef);
    ReadSceneRef(block, m_sunLightTemplates[0], eRenderHooks::kGeomTemplateRef);
    ReadSceneRef(block, m_sunLightTemplates[2], eRenderHooks::kGeomTemplateRef);
    if (version >= 93) ReadSceneRef(block, m_sunLightTemplates[3], eRenderHooks::kGeomTemplateRef);
    block.Read(m_specialMaterials[kOcclusionMaterial]);
    block.Read(m_frameRateMaterial);
    block.Read(m_debugFont);
    for (int i : {kMaskMaterial, kSpecialMaterial6, kSpecialMaterial7, kDepthCopyMaterial, kCubeDepthCopyMaterial})
        block.Read(m_specialMaterials[i]);
    // Version 89 has one more reference here that no field keeps. It must still be consumed, or
    // the textures after it would be read from the wrong position.
    if (version == 89) cHandle::SkipRead(block, pool);
    for (cHandleT<eTexture>& texture : m_textures) block.Read(texture);
    block.Read(m_textureList);

    // Both mesh tables hold three entries: a larger count cannot be stored.
    int meshes = 0;
    // One count serves both tables, and the first table's entries all come before the second's.
    // With a count of 2, entries 0 and 1 of each table are read and entry 2 keeps what it held.
    block.Read(meshes);
    if (block.IsDamaged() || meshes < 0 || meshes > kMeshTableSize) return false;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < meshes; ++i) ReadSceneRef(block, m_meshTable[t][i], eRenderHooks::kMeshRef);

    // Up to version 91 the file holds a single geom template, later ones a list. The single one
    // becomes a list of one, so users of m_geomTemplates need not know the version.
    if (version <= 91) {
        cHandleT<eGeomTemplate> only;
        if (eRenderHooks::s_readGeomTemplate)
            eRenderHooks::s_readGeomTemplate(block, pool, &only);
        else
            only.ReadAs(block, nullptr);
        if (!m_geomTemplates.SetSize(1, cHandleT<eGeomTemplate>())) return false;
        m_geomTemplates[0] = only;
    } else if (eRenderHooks::s_readGeomTemplateList) {
        eRenderHooks::s_readGeomTemplateList(block, &m_geomTemplates);
    } else {
        // Stepped over: as many templates, naming none.
        cArray<cHandle> skipped;
        // Reading the records as plain handles moves the block past them and gives their number,
        // so the list keeps its length although its entries are empty.
        block.Read(skipped);
        m_geomTemplates.SetSize(skipped.GetSize(), cHandleT<eGeomTemplate>());
    }
    block.Read(m_furtherMaterials[0]);
    block.Read(m_furtherMaterials[1]);
    block.Read(m_furtherMaterialType);
    if (version >= 97) block.Read(m_nUnnamed);
    if (version >= 96) block.Read(m_cursorSprite);
    return !block.IsDamaged();
}

// --- Reset ---------------------------------------------------------------------------------------

void eRendererConfig::Reset(cMemPool* pool, bool) {
    // The enumeration decides how many defaults there are, not the count in the file. When it does
    // not resolve, the list becomes empty and GetNumRendererVariables returns 0.
    const cEnumeration* variables = m_rendererVariableEnum.Get();
    m_rendererVariableDefaults.SetSize(variables ? variables->GetSize() : 0, 0.0f);

    // This needs the templates already read, as the sun lights are made from them.
    ResetOwnedGeoms(pool);

    // An entry that does not resolve still takes up its position: with the second of three passes
    // missing, the third gets index 2. A pass listed twice is given its later position last.
    for (int i = 0; i < m_renderPasses.GetSize(); ++i)
        if (eRenderPass* pass = m_renderPasses[i].Get()) pass->SetIndex(i);

    // A renderer that still resolves stays current, so reading the configuration again does not
    // switch it.
    if (!eDrawContext::GetCurrentRendererHandle().Get()) eDrawContext::SetCurrentRendererHandle(m_renderer[0]);
}

// --- Copies and references -----------------------------------------------------------------------

void eRendererConfig::AssignCopy(const cBase* source) {
    // The cast gives null for a source of another type, and such a source, like the configuration
    // itself, changes nothing. The sun lights, decal system and occlusion geom are left out on
    // purpose: each configuration deletes its own in Free, so shared pointers would be deleted
    // twice.
    const eRendererConfig* o = dcast<const eRendererConfig*>(source);
    if (!o || o == this) return;
    m_bOcclusionEnabled = o->m_bOcclusionEnabled;
    m_bFlatCull = o->m_bFlatCull;
    m_fOccluderRange = o->m_fOccluderRange;
    m_renderPasses = o->m_renderPasses;
    m_renderers = o->m_renderers;
    for (int i = 0; i < kNumRenderers; ++i) m_renderer[i] = o->m_renderer[i];
    m_defaultRenderPass = o->m_defaultRenderPass;
    m_defaultEnvironment = o->m_defaultEnvironment;
    m_defaultEnvironmentMapSky = o->m_defaultEnvironmentMapSky;
    m_rendererVariableEnum = o->m_rendererVariableEnum;
    m_rendererVariableDefaults = o->m_rendererVariableDefaults;
    m_defaultMaterialType = o->m_defaultMaterialType;
    for (int i = 0; i < 3; ++i) m_textures[i] = o->m_textures[i];
    m_nUnnamed = o->m_nUnnamed;
    m_textureList = o->m_textureList;
    for (int i = 0; i < 3; ++i) m_lightMaterialLayers[i] = o->m_lightMaterialLayers[i];
    for (int i = 0; i < kNumSpecialMaterials; ++i) m_specialMaterials[i] = o->m_specialMaterials[i];
    for (int i = 0; i < kNumSunLights; ++i) m_sunLightTemplates[i] = o->m_sunLightTemplates[i];
    for (int i = 0; i < 2; ++i) m_shadowTextures[i] = o->m_shadowTextures[i];
    m_frameRateMaterial = o->m_frameRateMaterial;
    m_debugFont = o->m_debugFont;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kMeshTableSize; ++i) m_meshTable[t][i] = o->m_meshTable[t][i];
    for (int i = 0; i < 2; ++i) m_furtherMaterials[i] = o->m_furtherMaterials[i];
    m_furtherMaterialType = o->m_furtherMaterialType;
    m_geomTemplates = o->m_geomTemplates;
    m_cursorSprite = o->m_cursorSprite;
}

namespace {

template <typename T>
void VisitList(const cArray<cHandleT<T>>& list, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
               unsigned int options) {
    for (int i = 0; i < list.GetSize(); ++i) cVisitReference(list[i], mask, from, callback, user, options);
}

// The array is taken by reference so that its length is deduced, and a table resized in the header
// is still visited whole.
template <typename T, int N>
void VisitRun(const cHandleT<T> (&run)[N], unsigned int mask, cBase* from, cVisitCallback callback, void* user,
              unsigned int options) {
    for (const cHandleT<T>& h : run) cVisitReference(h, mask, from, callback, user, options);
}

}  // namespace

// The base gets the caller's from, while the configuration's own references are reported as coming
// from this. A new handle field needs a line here as well as in AssignCopy and ReadFields.
void eRendererConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    VisitList(m_renderPasses, mask, this, callback, user, options);
    VisitList(m_renderers, mask, this, callback, user, options);
    VisitRun(m_renderer, mask, this, callback, user, options);
    cVisitReference(m_defaultRenderPass, mask, this, callback, user, options);
    cVisitReference(m_defaultEnvironment, mask, this, callback, user, options);
    cVisitReference(m_defaultEnvironmentMapSky, mask, this, callback, user, options);
    cVisitReference(m_rendererVariableEnum, mask, this, callback, user, options);
    cVisitReference(m_defaultMaterialType, mask, this, callback, user, options);
    VisitRun(m_textures, mask, this, callback, user, options);
    VisitList(m_textureList, mask, this, callback, user, options);
    VisitRun(m_lightMaterialLayers, mask, this, callback, user, options);
    VisitRun(m_specialMaterials, mask, this, callback, user, options);
    VisitRun(m_sunLightTemplates, mask, this, callback, user, options);
    VisitRun(m_shadowTextures, mask, this, callback, user, options);
    cVisitReference(m_frameRateMaterial, mask, this, callback, user, options);
    cVisitReference(m_debugFont, mask, this, callback, user, options);
    // Each row is an array of its own to VisitRun, so the two tables take two calls.
    VisitRun(m_meshTable[0], mask, this, callback, user, options);
    VisitRun(m_meshTable[1], mask, this, callback, user, options);
    VisitRun(m_furtherMaterials, mask, this, callback, user, options);
    cVisitReference(m_furtherMaterialType, mask, this, callback, user, options);
    VisitList(m_geomTemplates, mask, this, callback, user, options);
    cVisitReference(m_cursorSprite, mask, this, callback, user, options);
}

// --- The geoms it owns ---------------------------------------------------------------------------

void eRendererConfig::ResetOwnedGeoms(cMemPool* pool) {
    // The hook gets the address of each pointer, so it can fill or replace the sun light there.
    // The flag is true only for the last one, index 3, which is sun type 4. Without the hook the
    // pointers stay as they are.
    if (eRenderHooks::s_resetSunLight)
        for (int i = 0; i < kNumSunLights; ++i)
            eRenderHooks::s_resetSunLight(pool, this, m_sunLightTemplates[i], i == kNumSunLights - 1,
                                          &m_pSunLights[i]);
    CreateDecalsAndOcclusion(pool);
}

// Reset comes here through ResetOwnedGeoms, and Initialize directly when loading left either geom
// missing. Without the hook both pointers keep their values, so users must be ready for null.
void eRendererConfig::CreateDecalsAndOcclusion(cMemPool* pool) {
    if (eRenderHooks::s_createDecalsAndOcclusion)
        eRenderHooks::s_createDecalsAndOcclusion(pool, this, &m_pDecalSystem, &m_pOcclusionGeom);
}

// Read calls this before reading the groups, and the destructor before deleting them, so the geoms
// go while the assets they were made from still exist. Each pointer is cleared after its deletion,
// which makes a second call harmless.
void eRendererConfig::Free() {
    // Only the hooks make these, so they are there to delete them.
    for (int i = kNumSunLights - 1; i >= 0; --i) {
        if (m_pSunLights[i]) eRenderHooks::s_deleteSunLight(m_pSunLights[i]);
        m_pSunLights[i] = nullptr;
    }
    if (m_pDecalSystem) eRenderHooks::s_deleteDecalSystem(m_pDecalSystem);
    m_pDecalSystem = nullptr;
    if (m_pOcclusionGeom) eRenderHooks::s_deleteOcclusionGeom(m_pOcclusionGeom);
    m_pOcclusionGeom = nullptr;
}
