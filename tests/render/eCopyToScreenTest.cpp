// Copies to the screen through a temporary target: a view drawn into surfaces of
// its own (a console without viewport textures) and the split-screen composition.
// The copy material must read the temporary target as its instance input while
// its quad draws, and nothing afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "platform/eDisplayList.h"
#include "platform/eVideoPlatform.h"
#include "render/eRenderTarget.h"
#include "render/eTexture.h"
#include "tests/render/MaterialDataFixture.h"

namespace {

// A texture of the copy material that notes the instance input each time the
// quad's state binds it.
class tInputProbe : public eTexture {
public:
    void AssignCopy(const cBase*) override {}
    void GetSizeFormat(eDrawContext&, int*, int*, eRenderSurface::eFormat*, eRenderSurface::eFormat*) const override {}
    // Runs when a material state binds the texture, so it samples the static input at that
    // instant. A null input is stored with a null colour rather than dereferenced.
    void Apply(eDrawContext&, int) const override {
        const eRenderTarget* input = eInstanceTexture::s_pInstanceInput;
        seen.push_back({input, input ? input->GetSurface(0) : nullptr});
    }
    struct Seen {
        const eRenderTarget* input;
        const eRenderSurface* colour;
    };
    // Mutable because Apply is const and still has to add to the list.
    mutable std::vector<Seen> seen;
};

class eCopyToScreenTest : public MaterialDataFixture {
protected:
    // The surface's values are copied at allocation time, so a test can compare them after the
    // surface has been handed back. The pointer is kept only for identity checks.
    struct Request {
        int type, format, width, height;
        unsigned int flags;
        const eRenderSurface* surface;
    };
    static inline std::vector<Request> s_requests;
    // A static function, since the allocation hook is set to its plain address and carries no
    // object. That is why the list it fills is static too and has to be emptied in SetUp.
    static bool GiveSurface(eRenderSurface* s) {
        s_requests.push_back({s->type, s->format, s->width, s->height, s->flags, s});
        return true;
    }

    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = LoadPasses(1);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(eDrawContext::Initialize());
        ASSERT_TRUE(eDisplayList::Initialize());
        eVideoPlatform::ConfigureVertexFormats();
        s_requests.clear();
        eRenderSurface::s_pHostAllocate = &GiveSurface;

        eMaterialType* type = Create<eMaterialType>(5);
        eMaterialTemplate* tmpl = Create<eMaterialTemplate>(6);
        tmpl->m_materialType = cHandleT<eMaterialType>(type);
        tmpl->RebuildShaders(cMemPool::GetPoolFromPtr(tmpl));
        // The probe is a test class that CreateObject has no type for, so it is constructed in the
        // local pool, and its GUID and registration are done by hand.
        probe = new (&pool, __FILE__, __LINE__) tInputProbe();
        probe->SetGUID(G(42));
        ASSERT_TRUE(cManager::Add(probe));
        eMaterial* copy = Create<eMaterial>(10);
        copy->m_template = cHandleT<eMaterialTemplate>(tmpl);
        copy->EditPlatformData().textures[0] = cHandleT<eTexture>(probe);
        config->m_specialMaterials[eRendererConfig::kCopyMaterial] = cHandleT<eMaterial>(copy);
        eInstanceTexture::SetInstanceInput(nullptr, nullptr);
    }
    void TearDown() override {
        // These statics outlive the fixture. Resetting them here also covers a test that leaves
        // early through a failed ASSERT.
        eRenderTargetMgr::s_bHostNoViewportTexture = false;
        eRenderSurface::s_pHostAllocate = nullptr;
        eInstanceTexture::SetInstanceInput(nullptr, nullptr);
        // The probe was placed in the fixture's own pool, so it is deleted here, while that pool
        // still exists.
        delete probe;
        eDisplayList::Uninitialize();
        eDrawContext::Uninitialize();
        MaterialDataFixture::TearDown();
    }

    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }

    eRendererConfig* config = nullptr;
    tInputProbe* probe = nullptr;
    eRenderTarget earlier;  // an input left from before, which the copy must not read
    cDynamicMemPool pool{"eCopyToScreenTest", 1u << 16, 0, 1.0f};
};

TEST_F(eCopyToScreenTest, AViewInSurfacesOfItsOwnIsCopiedFromItsBackBuffer) {
    // A back buffer (key 1) and a depth buffer (key 2) of the renderer's own.
    render::RendererDesc r;
    render::SurfaceDesc back, depth;
    back.kind = 1;
    back.key = 1;
    depth.kind = 2;
    depth.key = 2;
    // Depth is listed before the back buffer, and surfaces are requested in this order: request 0
    // is the depth buffer and request 1 the back buffer checked below.
    r.surfaces = {render::SurfaceRecord(depth), render::SurfaceRecord(back)};
    WriteRenderer(1, r);
    eRenderer* renderer = Load<eRenderer>(1);
    ASSERT_TRUE(Loaded(renderer));
    // The maximum is larger than the view on purpose: the requests below must come out as 320 by
    // 240, not 640 by 480.
    renderer->SetMaxWidthHeight(640, 480);
    eRenderTargetMgr::s_bHostNoViewportTexture = true;
    // Counted before Begin, so the comparison after End covers the whole life of the temporary
    // target.
    const int targets = eRenderTargetMgr::GetNumFree();

    eDrawContext dc;
    const eViewport view(320, 0, 320, 240);
    ASSERT_TRUE(renderer->Begin(dc, nullptr, 0, view));
    ASSERT_EQ(s_requests.size(), 2u) << "a surface of the view's size for each buffer";
    EXPECT_EQ(s_requests[1].width, 320);
    EXPECT_EQ(s_requests[1].height, 240);
    const eRenderSurface* backSurface = renderer->GetRenderSurface(1);
    ASSERT_NE(backSurface, nullptr);
    EXPECT_EQ(backSurface, s_requests[1].surface);

    // Set between Begin and End, so it is in place when the copy starts. A non-null input alone
    // could still be this one; the colour surface recorded by the probe tells them apart.
    eInstanceTexture::SetInstanceInput(&earlier, nullptr);
    renderer->End(dc, nullptr, 0, view);
    ASSERT_EQ(probe->seen.size(), 1u) << "one copy quad";
    EXPECT_NE(probe->seen[0].input, nullptr) << "the quad reads the temporary target";
    EXPECT_EQ(probe->seen[0].colour, backSurface) << "over the view's back buffer";
    EXPECT_EQ(eInstanceTexture::s_pInstanceInput, nullptr) << "cleared after the quad";
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets) << "the temporary target went back";
}

TEST_F(eCopyToScreenTest, SplitScreenIsComposedThroughAFrameSizedSurface) {
    // Both pools are counted, because the composition takes a target and also a surface to put in
    // it, and both have to return.
    const int targets = eRenderTargetMgr::GetNumFree(), surfaces = eRenderSurfaceMgr::GetNumFree();
    eDrawContext dc;
    eInstanceTexture::SetInstanceInput(&earlier, nullptr);
    dc.DrawSplitScreen();
    // Type 0, format 1 (the back-buffer format), the 640 by 480 frame, flags 0x1C0.
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].type, 0);
    EXPECT_EQ(s_requests[0].format, 1);
    EXPECT_EQ(s_requests[0].width, 640);
    EXPECT_EQ(s_requests[0].height, 480);
    EXPECT_EQ(s_requests[0].flags, 0x1C0u);
    ASSERT_EQ(probe->seen.size(), 1u) << "one copy quad";
    EXPECT_NE(probe->seen[0].input, nullptr) << "the quad reads the temporary target";
    // The surface seen while the quad bound its texture is the very one the allocation hook was
    // handed, so the composition reads what it just allocated.
    EXPECT_EQ(probe->seen[0].colour, s_requests[0].surface);
    EXPECT_EQ(eInstanceTexture::s_pInstanceInput, nullptr) << "cleared after the quad";
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), surfaces);
}

}  // namespace
