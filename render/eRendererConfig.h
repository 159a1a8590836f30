// The renderer configuration: the renderer's root data set, loaded once at start-up
// into its own three pools and current for the life of the program. Its groups hold
// the renderer assets the game's data refer to; its own block names the defaults
// the renderer falls back on (renderers, the ordered render passes, renderer
// variables, special materials, sun-light templates, occlusion settings). It owns
// the program's one decal system, the occlusion geom and the four sun lights.
#pragma once
#include "core/cArray.h"
#include "core/cFactory.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"

class cEnumeration;
class eDecalSystem;
class eEnvironment;
class eFont;
class eGeomTemplate;
class eMaterial;
class eMaterialLayer;
class eMaterialType;
class eMesh;
class eOcclusionGeom;
class eRenderPass;
class eRenderer;
class eSky;
class eSprite;
class eSunLight;
class eTexture;

class eRendererConfig : public cFactory {
    cDECLARE_TYPE(eRendererConfig)

    static constexpr unsigned int kMinVersion = 89;
    static constexpr unsigned int kVersion = 99;
    static constexpr int kNumRenderers = 4;
    static constexpr int kNumSunLights = 4;
    static constexpr int kMeshTableSize = 3;
    static constexpr float kDefaultOccluderRange = 250.0f;

    // The twelve special materials, in declaration order (the file keeps another).
    enum eSpecialMaterial : int {
        kSpecialMaterial1 = 0,
        kSpecialMaterial2 = 1,
        kDebugMaterial = 2,  // the development build's stand-in for unusable materials
        kSpecialMaterial4 = 3,
        kOcclusionMaterial = 4,  // draws occluder triangles
        kSpecialMaterial6 = 5,
        kSpecialMaterial7 = 6,
        kCopyMaterial = 7,           // draws a render target onto the screen
        kDepthCopyMaterial = 8,      // lights
        kCubeDepthCopyMaterial = 9,  // lights' cube faces
        kLightEnvironmentMaterial = 10,
        kMaskMaterial = 11,  // interface widgets
        kNumSpecialMaterials = 12,
    };

    explicit eRendererConfig(cBase* owner);
    // The current renderer is dropped, the owned geoms and the groups deleted, and
    // the configuration is no longer current.
    ~eRendererConfig() override;

    // Versions 89 to 99. A version outside them or a failing factory block skips the
    // block, and so do data beyond the fixed tables (a mesh-table count above 3):
    // false, and the configuration keeps what it held.
    bool Read(cFile& file, cMemPool* pool) override;
    // After every read: renderer-variable defaults sized to their enumeration, the
    // sun lights made from their templates, the decal system and the occlusion geom
    // made when missing, the passes numbered, and renderer 0 made current when no
    // current renderer resolves.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The switches, the range and every handle and list.
    void AssignCopy(const cBase* source) override;

    // Creates the configuration and loads its file; false only when it cannot be
    // created. A configuration whose file does not load stays, empty but for its
    // decal system and occlusion geom, which the map's update relies on.
    static bool Initialize();
    // Deletes the current configuration.
    static void Uninitialize();
    // Deletes the current configuration, gives the three pools their sizes from the
    // engine configuration and constructs a new one in "RendererConfig". Null
    // without an engine configuration to size the pools by.
    static eRendererConfig* Create();

    // Of the current configuration: false and 0 without one.
    static bool IsOcclusionEnabled();
    static int GetNumRenderPasses();
    // One per default value (the variable enumeration's size).
    int GetNumRendererVariables() const { return m_rendererVariableDefaults.GetSize(); }
    float GetRendererVariableDefault(int i) const { return m_rendererVariableDefaults[i]; }
    const cHandleT<eEnvironment>& GetDefaultEnvironment() const { return m_defaultEnvironment; }

    // Deletes the sun lights (4 to 1), the decal system and the occlusion geom.
    void Free();

    const cHandleT<eSky>& GetDefaultEnvironmentMapSky() const { return m_defaultEnvironmentMapSky; }
    // Null until the first reset (or a failed load at start-up).
    eDecalSystem* GetDecalSystem() const { return m_pDecalSystem; }
    eOcclusionGeom* GetOcclusionGeom() const { return m_pOcclusionGeom; }
    eSunLight* GetSunLight(int i) const { return i >= 0 && i < kNumSunLights ? m_pSunLights[i] : nullptr; }
    int GetNumRenderers() const { return m_renderers.GetSize(); }
    // The pass a draw without one of its own uses.
    const cHandleT<eRenderPass>& GetDefaultRenderPass() const { return m_defaultRenderPass; }
    void SetDefaultRenderPass(cHandleT<eRenderPass> pass) { m_defaultRenderPass = pass; }

    static eRendererConfig* s_pRendererConfig;
    static cStaticMemPool s_memPool;
    static cStaticMemPool s_videoPool;
    static cStaticMemPool s_platformPool;

    // The fields, read directly by the renderer's users (in declaration order).
    bool m_bOcclusionEnabled = true;
    bool m_bFlatCull = false;
    float m_fOccluderRange = kDefaultOccluderRange;
    cArray<cHandleT<eRenderPass>> m_renderPasses;  // a pass's index is its position here
    cArray<cHandleT<eRenderer>> m_renderers;
    cHandleT<eRenderer> m_renderer[kNumRenderers];  // 0 is the default renderer
    cHandleT<eRenderPass> m_defaultRenderPass;
    cHandleT<eEnvironment> m_defaultEnvironment;
    cHandleT<eSky> m_defaultEnvironmentMapSky;
    cHandleT<cEnumeration> m_rendererVariableEnum;
    cArray<float> m_rendererVariableDefaults;
    cHandleT<eMaterialType> m_defaultMaterialType;
    cHandleT<eTexture> m_textures[3];
    int m_nUnnamed = 1;
    cArray<cHandleT<eTexture>> m_textureList;
    cHandleT<eMaterialLayer> m_lightMaterialLayers[3];
    cHandleT<eMaterial> m_specialMaterials[kNumSpecialMaterials];
    cHandleT<eGeomTemplate> m_sunLightTemplates[kNumSunLights];  // sun types 1 to 4
    cHandleT<eTexture> m_shadowTextures[2];
    cHandleT<eMaterial> m_frameRateMaterial;
    cHandleT<eFont> m_debugFont;
    cHandleT<eMesh> m_meshTable[2][kMeshTableSize];
    cHandleT<eMaterial> m_furtherMaterials[2];
    cHandleT<eMaterialType> m_furtherMaterialType;
    cArray<cHandleT<eGeomTemplate>> m_geomTemplates;
    eSunLight* m_pSunLights[kNumSunLights] = {};
    eOcclusionGeom* m_pOcclusionGeom = nullptr;
    eDecalSystem* m_pDecalSystem = nullptr;
    cHandleT<eSprite> m_cursorSprite;

private:
    // The fields of the block after the groups; false for data beyond the tables.
    bool ReadFields(cReadBlock& block, unsigned int version, cMemPool* pool);
    // Steps 2 to 4 of Reset: the sun lights from their templates, the decal system
    // and the occlusion geom when missing, and the decal system's own reset.
    void ResetOwnedGeoms(cMemPool* pool);
    // The decal system and the occlusion geom when missing, and the decal system's
    // reset.
    void CreateDecalsAndOcclusion(cMemPool* pool);
};

class eRendererConfigGroup : public cGroupT<eRendererConfig> {
    cDECLARE_TYPE(eRendererConfigGroup)

    explicit eRendererConfigGroup(cBase* owner) : cGroupT<eRendererConfig>(owner) {}
};
