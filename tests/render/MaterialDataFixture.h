// Materials and their companions on a test disc: render passes, material types,
// templates, materials, layers and sets written with the shared writers and loaded
// through a renderer configuration with a given number of passes.
#pragma once
#include <string>

#include "platform/eDisplayList.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "tests/render/RenderDataFixture.h"
#include "sdk/hostcontrol_gx.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/TextureWriter.h"

class MaterialDataFixture : public RenderDataFixture {
protected:
    static constexpr uint32_t kPassBase = 900;

    // A configuration of `passes` render passes (test GUIDs 900 on).
    eRendererConfig* LoadPasses(int passes) {
        render::RendererConfigDesc c;
        for (int i = 0; i < passes; ++i) {
            const uint32_t n = kPassBase + static_cast<uint32_t>(i);
            Write(eRenderPass::Type(), render::kRenderPassTypeId, n,
                  [](DataFileWriter& w) { render::WriteRenderPass(w, render::PassDesc{}); });
            c.passes.push_back(R(render::kRenderPassTypeId, n));
        }
        return LoadConfig(c);
    }

    // A one-pass configuration, the display lists up and the 640 x 480 frame buffer
    // cleared to `clear` at the far depth: a scene to draw pixels into.
    eRendererConfig* StartPixelDraw(GXColor clear) {
        eRendererConfig* c = LoadPasses(1);
        EXPECT_TRUE(eDisplayList::Initialize());
        ClearFrameBuffer(clear);
        return c;
    }
    static void ClearFrameBuffer(GXColor clear) {
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                host::SetGXEfbPixel(x, y, clear);
                host::SetGXEfbDepth(x, y, 0xFFFFFF);
            }
    }

    using DataFileWriter = fixture::DataFileWriter;
    template <typename F>
    void Write(const cType* type, uint32_t typeId, uint32_t n, F body) const {
        disc.Write(fixture::DiscName(type, G(n)), fixture::ObjectFileBytes(false, typeId, kGuid, n, "Obj", 0, body));
    }
    void WriteType(uint32_t n) const {
        Write(eMaterialType::Type(), render::kMaterialTypeTypeId, n,
              [](DataFileWriter& w) { render::WriteMaterialType(w, render::MaterialTypeDesc{}); });
    }
    void WriteTemplate(uint32_t n, const render::TemplateDesc& t, uint32_t version = 3) const {
        Write(eMaterialTemplate::Type(), render::kMaterialTemplateTypeId, n,
              [&](DataFileWriter& w) { render::WriteMaterialTemplate(w, t, version); });
    }
    void WriteMaterial(uint32_t n, const render::MaterialDesc& m, uint32_t version = 17) const {
        Write(eMaterial::Type(), render::kMaterialTypeId, n,
              [&](DataFileWriter& w) { render::WriteMaterial(w, m, version); });
    }
    void WriteLayer(uint32_t n, const render::LayerDesc& l, uint32_t version = 5) const {
        Write(eMaterialLayer::Type(), render::kMaterialLayerTypeId, n,
              [&](DataFileWriter& w) { render::WriteMaterialLayer(w, l, version); });
    }

    // The object's file loaded into the configuration's group of its type.
    template <typename T>
    T* Load(uint32_t n) const {
        eRendererConfig* c = eRendererConfig::s_pRendererConfig;
        return c ? static_cast<T*>(c->LoadObject(T::Type(), G(n), 0, nullptr, false)) : nullptr;
    }
    template <typename T>
    static bool Loaded(const T* o) {
        return o && !o->DidLoadFail();
    }

    static render::Ref TemplateRef(uint32_t n) { return R(render::kMaterialTemplateTypeId, n); }
    static render::Ref TypeRef(uint32_t n) { return R(render::kMaterialTypeTypeId, n); }
    static render::Record State(const render::RenderStateDesc& s) { return render::RenderStateRecord(s); }
    static render::Record Vec1(uint16_t id, float value, float lo, float hi, uint8_t discriminator = 0) {
        render::PropertyDesc p;
        p.type = render::kPropertyVec1TypeId;
        p.id = id;
        p.discriminator = discriminator;
        p.version = 2;
        p.floats = {value, lo, hi};
        return render::PropertyRecord(p);
    }
    static render::Record Color(uint16_t id, uint32_t argb) {
        render::PropertyDesc p;
        p.type = render::kPropertyColorTypeId;
        p.id = id;
        p.color = argb;
        return render::PropertyRecord(p);
    }
};
