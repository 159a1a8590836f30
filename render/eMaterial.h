// Materials: how a piece of geometry is drawn. A material names its template, carries
// values for the template's per-material properties, may have a render state and a
// layer of its own, lists extra materials drawn over the same geometry, and holds the
// fixed-function set-up of the graphics processor (three texture stages, colours,
// texture-coordinate generators). Templates carry the shared state, the full property
// list, the material type and one shader slot per render pass. Sets are lists of
// materials that skins swap.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cPoolObject.h"
#include "math/eColor.h"
#include "render/eMaterialProperty.h"
#include "render/eMaterialRenderState.h"

class eMaterialLayer;
class eMaterialType;
class eShader;
class eTexCoordGen;
class eTexture;

class eMaterialTemplate : public cObject {
    cDECLARE_TYPE(eMaterialTemplate)

    explicit eMaterialTemplate(cBase* owner);
    ~eMaterialTemplate() override;
    // Everything but the revision and the shader table.
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 3, the platform block with the properties, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // The properties reset and has-procedural derived; the render state reset.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Templates name no files of their own.
    void GetExternalDependencies(cVector<cFilename>&) const override {}

    // One empty shader per render pass of the current configuration, every program
    // with byte code: on this platform every pass and format pair is drawable.
    void RebuildShaders(cMemPool* pool);
    // The shader of a pass; null outside the table.
    const eShader* GetShader(int pass) const;
    int GetNumShaders() const { return m_shaders.GetSize(); }

    int GetNumProperties() const { return m_properties.GetSize(); }
    eMaterialProperty* GetProperty(int i) const {
        return i >= 0 && i < m_properties.GetSize() ? m_properties.Get(i) : nullptr;
    }
    // How many leading properties materials carry values for (never more than exist).
    int GetNumMaterialProperties() const {
        return m_nMaterialProperties < m_properties.GetSize() ? m_nMaterialProperties : m_properties.GetSize();
    }
    eMaterialRenderState* GetRenderState() const { return m_renderState.Get(); }
    eMaterialType* GetMaterialType() const;
    const cHandleT<eMaterialType>& GetMaterialTypeHandle() const { return m_materialType; }
    unsigned int GetPropertyRevision() const { return m_nPropertyRevision; }
    bool UsesEngineTime() const { return m_bEngineTime; }
    bool HasProcedural() const { return m_bHasProcedural; }

    cBaseArrayT<eMaterialProperty> m_properties;
    cBasePtrT<eMaterialRenderState> m_renderState;
    cHandleT<eMaterialType> m_materialType;
    unsigned short m_nValueA = 1;  // kept for the data
    unsigned short m_nValueB = 1;  // kept for the data
    unsigned short m_nMaterialProperties = 0;
    unsigned int m_nPropertyRevision = 0;
    bool m_bEngineTime = false;
    bool m_bHasProcedural = false;
    unsigned char m_nByteA = 0;  // kept for the data
    unsigned char m_nByteB = 0;  // kept for the data
    bool m_bFlagC = false;       // kept for the data

private:
    void PlatformFree();

    cArray<eShader*> m_shaders;
};

class eMaterial : public cObject {
    cDECLARE_TYPE(eMaterial)

    static constexpr int kNumStages = 3;
    // Stage kinds of the platform record.
    enum eStageKind : unsigned char {
        kStageAlphaOnly = 2,
        kStageSphereMap = 3,
        kStageSeparateColor = 4,
    };
    // A light's pass material: a bit of the lighting mode's word in the data above
    // the byte the mode keeps, so that every mode byte keeps its own meaning.
    static constexpr int kLightColourFlag = 0x100;
    // The fixed-function set-up of the graphics processor.
    struct ePlatformData : cPoolObject {
        eColor colors[3] = {eColor(0xFF, 0xFF, 0xFF, 0xFF), eColor(0xFF, 0xFF, 0xFF, 0xFF),
                            eColor(0xFF, 0xFF, 0xFF, 0xFF)};
        // 0 carries nothing more; 2 and 3 draw unlit; every other value is lit.
        unsigned char lightingMode = 0;
        // Set by kLightColourFlag: a light's pass material draws unlit, as mode 3
        // does, in the light's colour, whatever its mode byte.
        bool lightColour = false;
        // Byte 1 is the texture-blend mode of all three stages.
        unsigned char colorBytes[3] = {};
        unsigned char stageKinds[kNumStages] = {};
        cHandleT<eTexture> textures[kNumStages];
        eTexCoordGen* texGens[kNumStages] = {};
    };

    explicit eMaterial(cBase* owner);
    // The generators, then the platform record.
    ~eMaterial() override;
    // Template, extra materials, layer, deep copies of the properties and the render
    // state, has-procedural; not the revision nor the platform record.
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 17; up to 15 the material stays empty.
    bool Read(cFile& file, cMemPool* pool) override;
    // The properties and the render state reset, and the property list brought in
    // step with the template when its revision changed.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Of the material's own render state, else its template's; 0 with neither.
    int GetPixelFormat() const;
    // The same choice; 31 (every pass) with neither.
    unsigned short GetCullFlags() const;
    // The own render state, else the template's; null with neither.
    const eMaterialRenderState* GetEffectiveRenderState() const;
    // The texture of the first exact texture property of the material, else of the
    // template; null without a template.
    eTexture* GetDiffuseMap() const;
    // The property of index i as drawing sees it: the material's below the
    // per-material count, else the template's.
    const eMaterialProperty* GetDrawProperty(int i) const;

    eMaterialTemplate* GetTemplate() const { return m_template.Get(); }
    const cHandleT<eMaterialTemplate>& GetTemplateHandle() const { return m_template; }
    eMaterialLayer* GetLayer() const;
    const cArray<cHandleT<eMaterial>>& GetExtraMaterials() const { return m_extraMaterials; }
    int GetNumProperties() const { return m_properties.GetSize(); }
    eMaterialProperty* GetProperty(int i) const {
        return i >= 0 && i < m_properties.GetSize() ? m_properties.Get(i) : nullptr;
    }
    eMaterialRenderState* GetRenderState() const { return m_renderState.Get(); }
    unsigned int GetPropertyRevision() const { return m_nPropertyRevision; }
    bool HasProcedural() const { return m_bHasProcedural; }
    // The record read with the material, or null (files before version 17, copies).
    const ePlatformData* GetOwnPlatformData() const { return m_pPlatformData; }
    // What drawing uses: the own record, else white colours, lighting mode 0 and no
    // textures or generators.
    const ePlatformData& GetPlatformData() const;
    // The own record, made (white colours, nothing else) in the material's pool when
    // there is none yet; for materials built in code.
    ePlatformData& EditPlatformData();

    cHandleT<eMaterialTemplate> m_template;
    cArray<cHandleT<eMaterial>> m_extraMaterials;
    cHandleT<eMaterialLayer> m_layer;
    cBaseArrayT<eMaterialProperty> m_properties;
    cBasePtrT<eMaterialRenderState> m_renderState;
    unsigned int m_nPropertyRevision = 0;
    bool m_bHasProcedural = false;

private:
    // The platform block of version 17 files.
    bool PlatformRead(cReadBlock& outer, cMemPool* pool);
    void PlatformFree();
    // The property list rebuilt to match the template's per-material properties.
    void SyncProperties(cMemPool* pool, const eMaterialTemplate& tmpl);

    ePlatformData* m_pPlatformData = nullptr;
};

class eMaterialSet : public cObject {
    cDECLARE_TYPE(eMaterialSet)

    explicit eMaterialSet(cBase* owner);
    ~eMaterialSet() override;
    void AssignCopy(const cBase* source) override;
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The OR over the materials that resolve.
    unsigned short GetCullFlags() const;

    cArray<cHandleT<eMaterial>> m_materials;
};

class eMaterialGroup : public cGroupT<eMaterial> {
    cDECLARE_TYPE(eMaterialGroup)

    explicit eMaterialGroup(cBase* owner) : cGroupT<eMaterial>(owner) {}
};

class eMaterialTemplateGroup : public cGroupT<eMaterialTemplate> {
    cDECLARE_TYPE(eMaterialTemplateGroup)

    explicit eMaterialTemplateGroup(cBase* owner) : cGroupT<eMaterialTemplate>(owner) {}
};

class eMaterialSetGroup : public cGroupT<eMaterialSet> {
    cDECLARE_TYPE(eMaterialSetGroup)

    explicit eMaterialSetGroup(cBase* owner) : cGroupT<eMaterialSet>(owner) {}
};
