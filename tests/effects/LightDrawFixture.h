// Set-up the light culling, pass and shadow-map tests share: a renderer
// configuration with one pass, an unlit opaque lighting material and a mask
// material of one material type, a light set, a view renderer whose one bin draws
// into buffer 1 and two shadow renderers, and a test light kind over an omni type
// template whose material, cube choice and shadow set-ups the test controls.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "render/eRendererLightSet.h"
#include "render/eTexture.h"
#include "tests/render/MaterialDataFixture.h"

// A light kind for tests: one material for every sub-draw, one sphere volume, and
// every shadow set-up logged.
class tLight : public eLight {
    cDECLARE_TYPE(tLight)
    explicit tLight(cBase* owner) : eLight(owner) {}
    void AssignCopy(const cBase*) override {}

    // What a shadow pass's sub-cull left in the draw context.
    struct Pass {
        unsigned int cullType, geomMask, drawMask;
        const eRenderBin* bin;
        unsigned int value;
    };
    struct Setup {
        bool begin;
        int kind, map, face, size;
        eRenderTarget* target;
        bool selected;  // the target was selected when the set-up returned
    };

    const eMaterial* GetMaterial(eDrawContext&, const eCamera&, int) const override { return material; }
    bool UseCubeMapShadowBuffer(int) const override { return cube; }
    void SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i, const eViewport& viewport,
                 const mFrustum& frustum, unsigned int value) const override;
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    // With `likeAKind` the set-up does what the engine's kinds do: the light's frame
    // becomes the object transform, its colour times its intensity the light colour
    // constant, and its position and visibility radius the position and radius ones.
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;

    const eMaterial* material = nullptr;
    bool likeAKind = false;
    bool cube = false;
    mutable std::vector<Setup> setups;
    mutable std::vector<Pass> passes;
    mutable int draws = 0;
};

// A filter or procedural texture that notes the targets it was generated between.
class tFilterTexture : public eTexture {
public:
    void MakeProcedural() { m_nStateFlags |= kProcedural; }
    void GetSizeFormat(eDrawContext&, int*, int*, eRenderSurface::eFormat*, eRenderSurface::eFormat*) const override {}
    void Apply(eDrawContext&, int) const override {}
    void AllocTexture(eDrawContext&, const eCamera&) override {
        passes.push_back({eInstanceTexture::s_pInstanceInput, eInstanceTexture::s_pInstanceOutput});
    }
    struct Pass {
        eRenderTarget* input;
        eRenderTarget* output;
    };
    std::vector<Pass> passes;
};

class LightDrawTest : public MaterialDataFixture {
protected:
    // What the host gave surfaces for, in order.
    struct SurfaceRequest {
        int type, format, width, height;
        unsigned int flags;
    };
    static std::vector<SurfaceRequest> s_surfaces;
    static bool s_allowSurfaces;
    static bool GiveSurface(eRenderSurface* s);

    void SetUp() override;
    void TearDown() override;

    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    eRenderer* NewRenderer(uint32_t n, bool withBuffer);

    // The template's shadow map.
    void Shadow(eLightTypeTemplate::eShadowType type, int size, bool soft = false) {
        lightTemplate->m_shadow.type = type;
        lightTemplate->m_shadow.size = static_cast<eLightTypeTemplate::eShadowMapSize>(size);
        lightTemplate->m_shadow.soft = soft;
    }
    // The light at (x, y, z) with visibility radius r, its draw state current.
    void Place(float x, float y, float z, float r);
    // A fresh frame: `count` views of the renderer with the cull type, each culled
    // (nothing but what the test culls afterwards).
    void Views(int count, unsigned int cullType = 1);
    // The light culled into every view, then every view drawn.
    void Frame(unsigned int cullType = 1);
    // Runs the body in every view of a fresh frame while that view is current, as
    // the world's cull would reach a geom.
    void InView(const std::function<void(eDrawContext&, const eCamera&, unsigned int cullId)>& body, int views = 1,
                unsigned int cullType = 1);
    // The infos queued into view v's group.
    std::vector<const eDrawContext::eInfo*> Infos(int v) const;

    eRendererConfig* config = nullptr;
    eMaterialType* type = nullptr;
    eMaterialTemplate* materialTemplate = nullptr;
    eMaterial* lighting = nullptr;
    eMaterial* mask = nullptr;
    eRendererLightSet* lightSet = nullptr;
    eRenderer* renderer = nullptr;
    eRenderer* hardRenderer = nullptr;
    eRenderer* softRenderer = nullptr;
    eOmniLightTemplate* lightTemplate = nullptr;
    tLight* light = nullptr;
    eCamera camera{0};
    eViewport viewport{0, 0, 640, 480};
    std::optional<eDrawContext> context;
    cDynamicMemPool pool{"LightDraw", 1u << 18, 0, 1.0f};
};
