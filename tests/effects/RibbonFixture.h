// Set-up the trail, curve and decal drawing tests share: a renderer configuration
// with one pass, a blended two-sided material without depth test, a renderer whose
// one bin takes that material type, a draw context, and a camera at the origin
// looking along +Y through an orthographic view of one world unit a pixel
// (world x = pixel x - 320, world z = 240 - pixel y). Draws are read back as
// recorded vertices and as the rasteriser's pixels over a grey picture.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/cFile.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderEntry.h"
#include "scene/eGeom.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/RecordedQuads.h"

class RibbonFixture : public MaterialDataFixture {
protected:
    static constexpr int kWidth = 640, kHeight = 480;

    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = LoadPasses(1);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(eDrawContext::Initialize());
        ASSERT_TRUE(eDisplayList::Initialize());
        context.emplace();
        type = Create<eMaterialType>(5);
        tmpl = Create<eMaterialTemplate>(6);
        tmpl->m_materialType = cHandleT<eMaterialType>(type);
        tmpl->RebuildShaders(cMemPool::GetPoolFromPtr(tmpl));
        tmpl->GetRenderState()->m_nDepthFunc = 0;
        tmpl->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        tmpl->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        material = Create<eMaterial>(10);
        material->m_template = cHandleT<eMaterialTemplate>(tmpl);
        renderer = Create<eRenderer>(7);
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(Find<eRenderPass>(kPassBase)),
                 cHandleT<eMaterialLayer>(), 0);
        renderer->AddEntry(bin);

        mFrustum frustum;
        frustum.SetOrtho(-1000.0f, 1000.0f, -0.5f * kWidth, 0.5f * kWidth, 0.5f * kHeight, -0.5f * kHeight);
        camera.SetFrustum(frustum);
        camera.SetCameraToWorld(mOCS::Identity(), false, false);
        camera.SetViewport(&full, false);
        ClearPicture();
    }
    void TearDown() override {
        context.reset();
        eDisplayList::Uninitialize();
        eDrawContext::Uninitialize();
        MaterialDataFixture::TearDown();
    }
    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }

    // Reads the object's block from a file holding the bytes; false when Read fails.
    bool ReadFrom(cBase* object, cMemPool* pool, const std::vector<uint8_t>& bytes) {
        disc.Write("object.bin", bytes);
        fixture::EmptyDataDirectory root;
        cFile file;
        if (!file.Open("/object.bin")) return false;
        const bool ok = object->Read(file, pool);
        file.Close(false);
        return ok;
    }

    void ClearPicture() {
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x) {
                host::SetGXEfbPixel(x, y, GXColor{128, 128, 128, 255});
                host::SetGXEfbDepth(x, y, 0xFFFFFF);
            }
    }

    // One view of the renderer, current for culling.
    void View() {
        eDrawContext& dc = *context;
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        dc.Cull(false, 0.0f, 0);
    }
    // The infos of the view's one group, oldest first.
    std::vector<const eDrawContext::eInfo*> Queued() const {
        std::vector<const eDrawContext::eInfo*> out;
        for (const eDrawContext::eInfo* i = context->GetPrimaryCull(0)->groups[0]->first; i; i = i->next)
            out.insert(out.begin(), i);
        return out;
    }

    // The geom drawn as the list drawing draws it: the material's state (the
    // fixture's material unless given), then the geom with the info's opacity and
    // user value.
    void DrawGeom(const eGeom& geom, float opacity = 1.0f, unsigned int index = 0, const eMaterial* use = nullptr) {
        if (!use) use = material;
        eDrawContext& dc = *context;
        dc.SetScissor(&full, true);
        dc.SetViewport(&full, true);
        dc.SetCamera(camera);
        eDrawContext::eInfo info{};
        info.material = use;
        info.opacity = opacity;
        info.index = index;
        const eDrawContext::eState state(dc, camera, use, use->GetTemplate(), 0, 0, 0, use->GetPixelFormat(),
                                         nullptr, 0, 0);
        dc.ApplyMaterialState(state);
        geom.Draw(dc, camera, info, state);
    }
    std::vector<fixture::RecordedBlock> Recorded() const {
        return fixture::ReadListBlocks(*eDisplayList::s_pCurDisplayList);
    }

    static GXColor Pixel(int x, int y) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(y)); }
    // The pixel over world point (x, z) in the plane y = 0.
    static GXColor At(float x, float z) {
        return Pixel(static_cast<int>(x + 0.5f * kWidth), static_cast<int>(0.5f * kHeight - z));
    }
    static bool IsGrey(const GXColor& c) { return c.r == 128 && c.g == 128 && c.b == 128; }
    static bool IsWhite(const GXColor& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

    eRendererConfig* config = nullptr;
    eMaterialType* type = nullptr;
    eMaterialTemplate* tmpl = nullptr;
    eMaterial* material = nullptr;
    eRenderer* renderer = nullptr;
    std::optional<eDrawContext> context;
    eCamera camera{0};
    const eViewport full{0, 0, kWidth, kHeight};
};
