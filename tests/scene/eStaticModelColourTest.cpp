// A static model drawn with a textured material by a fresh draw context: the pixels
// are texel x vertex colour x material colour, whatever colour the context was left
// with (a new context starts at 0, which would turn every static black).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/eDisplayList.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/TextureEncoder.h"

namespace {

constexpr uint32_t kStaticMeshTypeId = 20;

class eStaticModelColourTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = StartPixelDraw(GXColor{0, 0, 64, 255});
        ASSERT_NE(config, nullptr);
        eVideoPlatform::s_rstate.view = mMatrix4::Identity();
    }
    void TearDown() override {
        delete model;
        delete tmpl;
        eDisplayList::Uninitialize();
        MaterialDataFixture::TearDown();
    }
    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }

    eRendererConfig* config = nullptr;
    eStaticModelTemplate* tmpl = nullptr;
    eStaticModel* model = nullptr;
};

TEST_F(eStaticModelColourTest, AFreshContextDrawsTexelTimesVertexTimesMaterialColour) {
    // A one-texel map of (100, 60, 20).
    render::TextureMapDesc d;
    d.texture.filter = 0;
    d.format = 3;
    d.mipMapped = false;
    d.width = d.height = 1;
    d.image = texenc::EncodeRGBA8(1, 1, {{100, 60, 20, 255}});
    Write(eTexture::Type(), render::kTextureMapTypeId, 60, [&](DataFileWriter& w) { render::WriteTextureMap(w, d); });
    eTextureMap* map = Load<eTextureMap>(60);
    ASSERT_TRUE(Loaded(map));
    // Two-sided, no depth test; lighting mode 1, the material colour white.
    eMaterialType* type = Create<eMaterialType>(5);
    eMaterialTemplate* t = Create<eMaterialTemplate>(6);
    t->m_materialType = cHandleT<eMaterialType>(type);
    t->RebuildShaders(cMemPool::GetPoolFromPtr(t));
    t->GetRenderState()->m_nDepthFunc = 0;
    t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
    eMaterial* m = Create<eMaterial>(7);
    m->m_template = cHandleT<eMaterialTemplate>(t);
    m->EditPlatformData().textures[0] = cHandleT<eTexture>(map);
    m->EditPlatformData().lightingMode = 1;
    m->EditPlatformData().colors[0] = eColor(255, 255, 255, 255);

    // One node, one group: a right triangle of one model unit (1024 steps) along x
    // and y; under lighting mode 2 its own red colours are not drawn but the
    // constant 0x8410.
    fixture::StaticMeshData data = meshtest::UnitTriangleMesh(0xF800);
    data.mesh.lightingMode = 2;
    data.lists = {{0, 0, fixture::TriangleList({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, false)}};
    Write(eStaticMesh::Type(), kStaticMeshTypeId, 61, [&](DataFileWriter& w) { fixture::WriteStaticMesh(w, data); });
    eStaticMesh* mesh = Load<eStaticMesh>(61);
    ASSERT_TRUE(Loaded(mesh));
    cMemPool* pool = cMemPool::GetPoolFromPtr(mesh);
    tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(pool, nullptr));
    tmpl->SetMesh(mesh);
    model = static_cast<eStaticModel*>(eStaticModel::New(pool, nullptr));
    model->SetTemplate(tmpl);
    model->Reset(pool, true);
    // A model unit is 100 pixels; the origin at pixel (200, 100).
    model->SetLocalToWorld(mOCS(mVec3(200, 100, 0), mBasis(mVec3(100, 0, 0), mVec3(0, 100, 0), mVec3(0, 0, 1))));
    model->CopyUpdateToDrawState();

    eDrawContext dc;
    eCamera camera{0};
    eDrawContext::eInfo info{};
    info.opacity = 1.0f;
    // A static group: vertex format 0, vertex type 1; a new template and geom.
    const eDrawContext::eState state(dc, camera, m, t, 0, 0, 1, m->GetPixelFormat(), nullptr, 3, 0);
    dc.ApplyMaterialState(state);
    // Positions are pixels, y down.
    const f32 p[7] = {static_cast<f32>(GX_ORTHOGRAPHIC), 2.0f / 640, -1.0f, -2.0f / 480, 1.0f, 1.0f, -1.0f};
    GXSetProjectionv(p);
    model->Draw(dc, camera, info, state);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);

    // 0x8410 widened is (132, 130, 132); the unlit channel multiplies it by the white
    // material colour; the combiner doubles texel x colour with weight c + c / 128:
    // 2 x ((t x (c + c / 128) + 128) >> 8) = (104, 62, 20).
    const GXColor inside = host::GXEfbPixel(210, 110);
    EXPECT_NEAR(inside.r, 104, 1);
    EXPECT_NEAR(inside.g, 62, 1);
    EXPECT_NEAR(inside.b, 20, 1);
    const GXColor outside = host::GXEfbPixel(260, 160);
    EXPECT_EQ(outside.r, 0);
    EXPECT_EQ(outside.b, 64);
}

}  // namespace
