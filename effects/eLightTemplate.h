// Light templates. A light type template holds what every light of one kind shares
// (shadow method, map size, softness, biases, the kind's own data) and answers the
// shadow-buffer layout that culling and shadow rendering ask for; a light template
// names a type template and adds the parameters of one light. eLightProperties is
// the bundle through which a template's or an instance's parameters reach a light.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "math/eColor.h"
#include "scene/eGeomTemplate.h"

class eColorGraphObject;
class eDataGraphObject;
class cReadBlock;
class eDrawContext;
class eTexture;

class eLightTypeTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eLightTypeTemplate)

    // Type 2 is never culled or drawn at run time and, placed by an instance, has no
    // specular term; lights made straight from a light template get type 1.
    enum eLightType : int { kLightTypeDefault = 0, kLightTypeTemplate = 1, kLightTypeHidden = 2 };
    // 0-2 pick a light material layer of the renderer configuration; any other value
    // keeps the light material's own.
    enum eBlendMode : int { kBlendModeFirstLayer = 0 };
    enum eShadowType : int { kShadowNone = 0, kShadowCached = 1, kShadowDynamic = 2 };
    // Edge of the square shadow map in texels.
    enum eShadowMapSize : int { kShadowMapSizeDefault = 128 };

    explicit eLightTypeTemplate(cBase* owner);
    ~eLightTypeTemplate() override;
    eLightTypeTemplate& operator=(const eLightTypeTemplate& source);

    // Versions 1-23: the dynamic geom template block, then the u32 from version 22
    // and the dynamic-casters switch from version 23.
    bool Read(cFile& file, cMemPool* pool) override;

    // --- Added virtual interface, in slot order; d is the current draw context ---
    virtual int GetNumShadowMaps(const eDrawContext& d) const = 0;
    virtual int GetNumShadowBuffers(const eDrawContext& d) const = 0;
    virtual int GetShadowBufferIndex(const eDrawContext& d, int map) const = 0;
    virtual eShadowType GetShadowBufferType(int map) const = 0;
    virtual eShadowMapSize GetShadowBufferSize(int map) const = 0;
    virtual bool IsShadowBufferSoft(int map) const = 0;
    virtual bool UseLODs() const { return true; }

    unsigned int GetValue() const { return m_nValue; }
    bool GetDynamicCastersOnly() const { return m_bDynamicCastersOnly; }
    void SetDynamicCastersOnly(bool on) { m_bDynamicCastersOnly = on; }

private:
    unsigned int m_nValue = 0xFFFFFFFFu;  // read and copied only
    bool m_bDynamicCastersOnly = false;
};

// The shadow settings the omni, spot, sun and surface templates each declare.
struct eLightShadowSettings {
    eLightTypeTemplate::eShadowType type = eLightTypeTemplate::kShadowNone;
    eLightTypeTemplate::eShadowMapSize size = eLightTypeTemplate::kShadowMapSizeDefault;
    bool soft = false;
    float bias[2] = {-0.001f, 0.4f};
};

// The omni, spot and surface kinds: one shadow map in one buffer.
class eSingleShadowLightTemplate : public eLightTypeTemplate {
public:
    explicit eSingleShadowLightTemplate(cBase* owner) : eLightTypeTemplate(owner) {}

    int GetNumShadowMaps(const eDrawContext&) const override { return 1; }
    int GetNumShadowBuffers(const eDrawContext&) const override { return 1; }
    int GetShadowBufferIndex(const eDrawContext&, int) const override { return 0; }
    eShadowType GetShadowBufferType(int) const override { return m_shadow.type; }
    eShadowMapSize GetShadowBufferSize(int) const override { return m_shadow.size; }
    bool IsShadowBufferSoft(int) const override { return m_shadow.soft; }

    eLightShadowSettings m_shadow;
};

class eOmniLightTemplate : public eSingleShadowLightTemplate {
    cDECLARE_TYPE(eOmniLightTemplate)

    explicit eOmniLightTemplate(cBase* owner);
    ~eOmniLightTemplate() override;
    // Versions 1-8; fields from version 5.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

};

class eSpotLightTemplate : public eSingleShadowLightTemplate {
    cDECLARE_TYPE(eSpotLightTemplate)

    explicit eSpotLightTemplate(cBase* owner);
    ~eSpotLightTemplate() override;
    // Versions 1-12; fields from version 9.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    bool m_bOrthographic = false;  // a parallel box instead of a cone
    cHandleT<eTexture> m_projectedTexture;
};

class eSpotOmniLightTemplate : public eLightTypeTemplate {
    cDECLARE_TYPE(eSpotOmniLightTemplate)

    explicit eSpotOmniLightTemplate(cBase* owner);
    ~eSpotOmniLightTemplate() override;
    // Versions 1 and 2.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    // Map 0 is the spot part, map 1 the omni part.
    int GetNumShadowMaps(const eDrawContext&) const override { return 2; }
    int GetNumShadowBuffers(const eDrawContext&) const override { return 2; }
    int GetShadowBufferIndex(const eDrawContext&, int map) const override { return map; }
    eShadowType GetShadowBufferType(int map) const override { return IsPart(map) ? m_shadowType[map] : kShadowNone; }
    eShadowMapSize GetShadowBufferSize(int map) const override {
        return IsPart(map) ? m_shadowMapSize[map] : kShadowMapSizeDefault;
    }
    bool IsShadowBufferSoft(int map) const override { return IsPart(map) && m_bSoftShadows[map]; }

    eShadowType m_shadowType[2] = {kShadowNone, kShadowNone};
    eShadowMapSize m_shadowMapSize[2] = {kShadowMapSizeDefault, kShadowMapSizeDefault};
    bool m_bSoftShadows[2] = {false, false};
    float m_shadowBias[2] = {-0.001f, 0.4f};
    cHandleT<eTexture> m_projectedTexture;

private:
    static bool IsPart(int map) { return map == 0 || map == 1; }
};

class eSunLightTemplate : public eLightTypeTemplate {
    cDECLARE_TYPE(eSunLightTemplate)

    // The light uses at most this many cascades; the arrays keep what was read.
    static constexpr int kMaxCascades = 4;

    // What the flat cull list reads of one cascade: whether only occluders cast into
    // it (the flat cull then leaves it out) and the smallest caster radius drawn.
    struct eCascade {
        bool switchedOff = false;
        float minSize = 0.0f;
    };

    explicit eSunLightTemplate(cBase* owner);
    ~eSunLightTemplate() override;
    // Versions 1-12; fields from version 5.
    bool Read(cFile& file, cMemPool* pool) override;
    // Sizes the four per-cascade arrays to the split count (new entries 0.0 or false).
    void Reset(cMemPool* pool, bool reset) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    int GetNumShadowMaps(const eDrawContext&) const override { return GetNumUsedCascades(); }
    int GetNumShadowBuffers(const eDrawContext&) const override {
        return m_bSingleShadowBuffer ? 1 : GetNumUsedCascades();
    }
    int GetShadowBufferIndex(const eDrawContext&, int map) const override { return m_bSingleShadowBuffer ? 0 : map; }
    eShadowType GetShadowBufferType(int) const override { return m_shadow.type; }
    eShadowMapSize GetShadowBufferSize(int) const override { return m_shadow.size; }
    bool IsShadowBufferSoft(int) const override { return m_shadow.soft; }

    // Every cascade the data lists, and those the light uses.
    int GetNumCascades() const { return m_splitDistances.GetSize(); }
    int GetNumUsedCascades() const { return GetNumCascades() < kMaxCascades ? GetNumCascades() : kMaxCascades; }
    eCascade GetCascade(int i) const;

    eLightShadowSettings m_shadow;
    bool m_bSingleShadowBuffer = false;  // all cascades in one 2 x 2 atlas
    cArray<float> m_splitDistances;
    cArray<float> m_minCasterRadius;
    cArray<bool> m_occluderCasters;
    float m_fCascadeOverlap = 16.0f;
    float m_fShadowBackoff = 512.0f;
    cArray<float> m_extra[2];  // read, sized and copied only
    cHandleT<eTexture> m_sunTexture;
};

class eSurfaceLightTemplate : public eSingleShadowLightTemplate {
    cDECLARE_TYPE(eSurfaceLightTemplate)

    explicit eSurfaceLightTemplate(cBase* owner);
    ~eSurfaceLightTemplate() override;
    // Versions 1-4; fields from version 3.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

};

class eAmbientOccluderLightTemplate : public eLightTypeTemplate {
    cDECLARE_TYPE(eAmbientOccluderLightTemplate)

    explicit eAmbientOccluderLightTemplate(cBase* owner);
    ~eAmbientOccluderLightTemplate() override;
    // Version 1 only, nothing of its own.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    int GetNumShadowMaps(const eDrawContext&) const override { return 0; }
    int GetNumShadowBuffers(const eDrawContext&) const override { return 0; }
    int GetShadowBufferIndex(const eDrawContext&, int) const override { return 0; }
    eShadowType GetShadowBufferType(int) const override { return kShadowNone; }
    eShadowMapSize GetShadowBufferSize(int) const override { return static_cast<eShadowMapSize>(0); }
    bool IsShadowBufferSoft(int) const override { return false; }
    bool UseLODs() const override { return false; }
};

// The parameters of one light, on their way from a template or an instance.
struct eLightProperties {
    eLightProperties(eLightTypeTemplate::eLightType type, eColor color, float intensity, float radius,
                     float innerRadiusFraction, float intensity2, float radius2, float innerRadiusFraction2,
                     float width, float height, float coneAngle, float texScaleU, float texScaleV, bool noSpecular,
                     bool randomGraphStart, eLightTypeTemplate::eBlendMode blendMode, const eTexture* texture,
                     const eDataGraphObject* intensityGraph, const eColorGraphObject* colorGraph);

    eLightTypeTemplate::eLightType type;
    eColor color;
    float intensity;
    float radius;
    float innerRadiusFraction;
    float intensity2;
    float radius2;
    float innerRadiusFraction2;
    float width;
    float height;
    float coneAngle;
    float texScaleU;
    float texScaleV;
    bool noSpecular;
    bool randomGraphStart;
    eLightTypeTemplate::eBlendMode blendMode;
    cHandleT<eTexture> texture;
    cHandleT<eDataGraphObject> intensityGraph;
    cHandleT<eColorGraphObject> colorGraph;
};

// The parameters of one light that a light template and a light instance both hold.
struct eLightParameters {
    // The bundle for a light of the type; the assets are those the handles resolve
    // to (null when they do not).
    eLightProperties MakeProperties(eLightTypeTemplate::eLightType type) const;
    // The fields both store in one run: colour, the nine floats, no specular, the
    // three assets, random graph start and the two texture scales.
    void ReadParameters(cReadBlock& block);

    eLightTypeTemplate::eLightType m_lightType = eLightTypeTemplate::kLightTypeDefault;
    eColor m_color{255, 255, 255, 255};
    float m_fIntensity = 1.0f;
    float m_fRadius = 4.0f;
    float m_fInnerRadiusFraction = 0.05f;
    float m_fIntensity2 = 1.0f;
    float m_fRadius2 = 4.0f;
    float m_fInnerRadiusFraction2 = 0.05f;
    float m_fWidth = 0.5f;
    float m_fHeight = 0.5f;
    float m_fConeAngle = 90.0f;
    bool m_bNoSpecular = false;
    cHandleT<eTexture> m_texture;
    cHandleT<eDataGraphObject> m_intensityGraph;
    cHandleT<eColorGraphObject> m_colorGraph;
    bool m_bRandomGraphStart = true;
    eLightTypeTemplate::eBlendMode m_blendMode = eLightTypeTemplate::kBlendModeFirstLayer;
    float m_fTexScaleU = 1.0f;
    float m_fTexScaleV = 1.0f;
};

class eLightTemplate : public eDynamicGeomTemplate, public eLightParameters {
    cDECLARE_TYPE(eLightTemplate)

    explicit eLightTemplate(cBase* owner);
    ~eLightTemplate() override;

    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The type template's instance type; null without one.
    const cType* GetInstanceType() const override;

    // The type template the handle reaches; a geom template of any other kind
    // counts as none.
    const eLightTypeTemplate* GetTypeTemplate() const;

    cHandleT<eGeomTemplate> m_typeTemplate;
};
