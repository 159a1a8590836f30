// The draw context's render state: the skip of an unchanged material state, the
// graphics state a material, its template and a layer set (texture-blend modes,
// depth, culling, colours, the light), draws queued with materials and their
// shader check, procedural textures named by a shader, and pixels drawn through
// the rasteriser with materials.
#include "render/eDrawContext.h"
#include "render/eLightEnvironment.h"
#include "sdk/hostcontrol_gxvertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/cManager.h"
#include "platform/eDisplayList.h"
#include "platform/eInputMouse.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eRenderer.h"
#include "render/eShader.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"
#include "render/eIBLProbeTree.h"
#include "render/eRenderTarget.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eOcclusionGeom.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/RecordedQuads.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/TextureEncoder.h"

namespace {

using eRS = eMaterialRenderState;

// Loads a configuration of two passes with one material type, and offers helpers that build
// templates, materials and layers on it. Most tests apply a state through the context and then
// read it back through S() and P().
class eDrawContextStateTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = LoadPasses(2);
        ASSERT_NE(config, nullptr);
        type = Create<eMaterialType>(5);
    }

    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    static eRS* NewState(cBase* owner) {
        // The state is allocated from the pool its owner lives in and gets the owner as its
        // parent, so the two share one memory source.
        return static_cast<eRS*>(eRS::New(cMemPool::GetPoolFromPtr(owner), owner));
    }
    // A template of type 5 with shaders for the configuration's passes.
    eMaterialTemplate* Template(uint32_t n) {
        eMaterialTemplate* t = Create<eMaterialTemplate>(n);
        // The type is set before the shaders are rebuilt, so the rebuild already finds it in
        // place.
        t->m_materialType = cHandleT<eMaterialType>(type);
        t->RebuildShaders(cMemPool::GetPoolFromPtr(t));
        return t;
    }
    eMaterial* Material(uint32_t n, eMaterialTemplate* t) {
        eMaterial* m = Create<eMaterial>(n);
        m->m_template = cHandleT<eMaterialTemplate>(t);
        return m;
    }
    eMaterialLayer* Layer(uint32_t n) {
        eMaterialLayer* l = Create<eMaterialLayer>(n);
        // A layer is given a render state of its own here, because the tests set its override bits
        // directly.
        l->m_renderState = NewState(l);
        return l;
    }
    void Apply(const eMaterial* m, const eMaterialLayer* layer = nullptr, int vertexFormat = 0, int vertexType = 0) {
        // Pass 0, with the pixel format taken from the material. A test that needs another pass or
        // format builds its state by hand.
        const eDrawContext::eState s(dc, camera, m, m->GetTemplate(), 0, vertexFormat, vertexType,
                                     m->GetPixelFormat(), layer, 0, 0);
        dc.ApplyMaterialState(s);
        dc.ApplyConstantState(s);
    }

    eRendererConfig* config = nullptr;
    eMaterialType* type = nullptr;
    eDrawContext dc;
    eCamera camera{0};
};

TEST_F(eDrawContextStateTest, AnUnchangedMaterialStateIsAppliedOnce) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    eMaterialLayer* layer = Layer(3);
    // The 2 near the end is the change flags going in. Applying the state raises them to 7.
    const eDrawContext::eState first(dc, camera, m, t, 0, 1, 1, 0, nullptr, 2, 0);
    dc.ApplyMaterialState(first);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 1);
    EXPECT_EQ(first.changeFlags, 7u);

    Mark();
    // Same material, template, pass, formats and layer as before; only the incoming flags differ,
    // at 1. They are not part of the comparison, so the state is skipped and no graphics command
    // is sent.
    const eDrawContext::eState same(dc, camera, m, t, 0, 1, 1, 0, nullptr, 1, 0);
    dc.ApplyMaterialState(same);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 1);
    EXPECT_EQ(same.changeFlags, 1u) << "a skipped state keeps its flags";
    EXPECT_EQ(Commands(), 0u);

    // Any one of layer, pass or a format makes it apply again.
    const eDrawContext::eState layered(dc, camera, m, t, 0, 1, 1, 0, layer, 0, 0);
    dc.ApplyMaterialState(layered);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 2);
    const eDrawContext::eState otherPass(dc, camera, m, t, 1, 1, 1, 0, layer, 0, 0);
    dc.ApplyMaterialState(otherPass);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 3);
    // Forgets which state was last applied, so even an identical one goes through again and the
    // count moves from 3 to 4.
    dc.ClearLastMaterial();
    dc.ApplyMaterialState(otherPass);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 4);
    // Without a template nothing is applied.
    const eDrawContext::eState none(dc, camera, m, nullptr, 0, 2, 2, 2, nullptr, 0, 0);
    dc.ApplyMaterialState(none);
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 4);
}

TEST_F(eDrawContextStateTest, TheTextureBlendByteSelectsTheModeOfAllThreeStages) {
    // Values 0 to 3 name a mode each; 7 stands for a byte outside that range and falls back to
    // modulate.
    const struct {
        unsigned char byte;
        eVideoPlatform::eTextureBlendMode mode;
    } cases[] = {
        {0, eVideoPlatform::kTextureBlendModulate}, {1, eVideoPlatform::kTextureBlendAdd},
        {2, eVideoPlatform::kTextureBlendAddSub},   {3, eVideoPlatform::kTextureBlendLerp},
        {7, eVideoPlatform::kTextureBlendModulate},
    };
    eMaterialTemplate* t = Template(1);
    uint32_t n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        eMaterial* m = Material(n++, t);
        m->EditPlatformData().colorBytes[1] = c.byte;
        // The stages start on add, so in the four cases that expect something else a stage left
        // untouched would show.
        for (int stage = 0; stage < 3; ++stage) S().textureBlend[stage] = eVideoPlatform::kTextureBlendAdd;
        Apply(m);
        for (int stage = 0; stage < 3; ++stage) EXPECT_EQ(S().textureBlend[stage], c.mode) << stage;
    }
}

TEST_F(eDrawContextStateTest, DepthFunctionsSetTheDepthMode) {
    // In the rows with functions 0 to 5, flag 0x0002 turns depth writes off and nothing else.
    // Function 9 is unknown, so even its flag is ignored and the mode set beforehand stays.
    const struct {
        int func;
        unsigned short flags;
        bool test, write;
        GXCompare compare;
    } cases[] = {
        {0, 0x0000, false, true, GX_ALWAYS},  // no test, writes still on
        {0, 0x0002, false, false, GX_ALWAYS},
        {1, 0x0000, true, true, GX_LESS},
        {2, 0x0002, true, false, GX_LEQUAL},
        {3, 0x0000, true, true, GX_GREATER},
        {4, 0x0000, true, true, GX_GEQUAL},
        {5, 0x0000, true, true, GX_EQUAL},
        {9, 0x0002, true, true, GX_NEVER},  // left as it was
    };
    uint32_t n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        eMaterialTemplate* t = Template(n++);
        // Each row takes two new numbers, one for the template and one for the material, so the
        // state never matches the last one applied and is not skipped.
        t->GetRenderState()->m_nDepthFunc = c.func;
        t->GetRenderState()->m_nFlags = c.flags;
        // None of the known functions gives GX_NEVER, so finding it afterwards means that the
        // depth mode was not set.
        eVideoPlatform::SetZMode(true, true, GX_NEVER);
        Apply(Material(n++, t));
        EXPECT_EQ(S().zTest, c.test);
        EXPECT_EQ(S().zWrite, c.write);
        EXPECT_EQ(S().zFunc, c.compare);
        // The same result read a second time, as the values the GX side received.
        EXPECT_EQ(P().zCompare, c.test ? GX_TRUE : GX_FALSE);
        EXPECT_EQ(P().zUpdate, c.write ? GX_TRUE : GX_FALSE);
    }
}

// The engine and GX disagree on which side is the front: culling back faces becomes GX_CULL_FRONT,
// and flipping swaps the two. No culling is the same either way.
TEST_F(eDrawContextStateTest, CullModesFollowTheFlipAndLayersCannotCloseATwoSidedTemplate) {
    const struct {
        eRS::eCullMode mode;
        bool flipped;
        GXCullMode gx;
    } modes[] = {
        {eRS::kCullBackFaces, false, GX_CULL_FRONT}, {eRS::kCullBackFaces, true, GX_CULL_BACK},
        {eRS::kCullFrontFaces, false, GX_CULL_BACK}, {eRS::kCullFrontFaces, true, GX_CULL_FRONT},
        {eRS::kCullNone, false, GX_CULL_NONE},       {eRS::kCullNone, true, GX_CULL_NONE},
    };
    for (const auto& c : modes) {
        // Started from a mode that no row expects, so a call that does nothing cannot pass.
        eVideoPlatform::SetCullMode(GX_CULL_ALL, true);
        // The flip is tied to this object's scope, so each row starts without the flip of the row
        // before.
        const eDrawContext::eFlipBFCMode flip(dc, c.flipped);
        dc.SetCullMode(c.mode);
        EXPECT_EQ(S().cullMode, c.gx) << c.mode << " " << c.flipped;
        EXPECT_EQ(P().cullMode, c.gx) << c.mode << " " << c.flipped;
    }
    eVideoPlatform::SetCullMode(GX_CULL_ALL, true);
    dc.SetCullMode(static_cast<eRS::eCullMode>(5));
    EXPECT_EQ(S().cullMode, GX_CULL_ALL) << "other modes do nothing";

    // The layer overrides culling with mode 0: a two-sided template stays two-sided,
    // a one-sided one takes the layer's mode.
    eMaterialLayer* layer = Layer(3);
    // Only the cull group is marked as overridden; the layer's other values must not take part.
    layer->GetRenderState()->m_nOverrides = eRS::kOverrideCull;
    layer->GetRenderState()->m_nCullMode = eRS::kCullBackFaces;
    eMaterialTemplate* twoSided = Template(1);
    twoSided->GetRenderState()->m_nCullMode = eRS::kCullNone;
    Apply(Material(2, twoSided), layer);
    EXPECT_EQ(P().cullMode, GX_CULL_NONE);
    eMaterialTemplate* oneSided = Template(4);
    oneSided->GetRenderState()->m_nCullMode = eRS::kCullFrontFaces;
    Apply(Material(5, oneSided), layer);
    // The engine's back faces are GX's front, so this is the layer's mode. The template's own
    // would have given GX_CULL_BACK.
    EXPECT_EQ(P().cullMode, GX_CULL_FRONT);
    // A material state overriding the group decides what lies under the layer.
    eMaterial* own = Material(6, twoSided);
    // The material's state sits between template and layer. It turns the two-sided template into a
    // one-sided surface, so the layer's mode may replace it; without it the same template gave
    // GX_CULL_NONE above.
    own->m_renderState = NewState(own);
    own->GetRenderState()->m_nOverrides = eRS::kOverrideCull;
    own->GetRenderState()->m_nCullMode = eRS::kCullFrontFaces;
    Apply(own, layer);
    EXPECT_EQ(P().cullMode, GX_CULL_FRONT);
}

// Each group of settings is looked up separately: the layer wins if it overrides the group, then
// the material, and otherwise the template's values stand.
TEST_F(eDrawContextStateTest, ControllingStatesComeFromLayerThenMaterialThenTemplate) {
    eMaterialTemplate* t = Template(1);
    t->GetRenderState()->m_nBlendMode = eRS::kBlendAdditive;
    t->GetRenderState()->m_nFlags = eRS::kAlphaTest | eRS::kColorWriteOff;
    t->GetRenderState()->m_nAlphaRef = 100;
    eMaterial* m = Material(2, t);
    m->m_renderState = NewState(m);
    // Two groups are overridden, blending and alpha test. The material's flags lack
    // kColorWriteOff, but the writes group is not among the two, so the template's flag still
    // turns colour writes off.
    m->GetRenderState()->m_nOverrides = eRS::kOverrideBlend | eRS::kOverrideAlphaTest;
    m->GetRenderState()->m_nBlendMode = eRS::kBlendAlpha;
    m->GetRenderState()->m_nAlphaRef = 30;
    m->GetRenderState()->m_nFlags = eRS::kAlphaTest;
    eMaterialLayer* layer = Layer(3);
    layer->GetRenderState()->m_nOverrides = eRS::kOverrideBlend;
    layer->GetRenderState()->m_nBlendMode = eRS::kBlendSubtractive;

    Apply(m);
    EXPECT_EQ(S().blendMode, eRS::kBlendAlpha);
    EXPECT_TRUE(S().alphaTest);
    // 30 from the material rather than the template's 100: the reference value belongs to the
    // alpha test group.
    EXPECT_EQ(S().alphaRef, 30);
    EXPECT_FALSE(S().colorWrite) << "the template's writes group";
    EXPECT_TRUE(S().alphaWrite);
    Apply(m, layer);
    // The layer overrides blending alone and beats the material's alpha blending.
    EXPECT_EQ(S().blendMode, eRS::kBlendSubtractive);
}

// Colours are built as alpha, red, green, blue, so the material below has alpha 0x80 and red 0xFF,
// and the context colour has alpha 0x10 and no blue.
TEST_F(eDrawContextStateTest, MaterialColoursFollowTheLightingMode) {
    eMaterialTemplate* t = Template(1);
    dc.SetOpacity(0.5f);
    dc.SetColor(eColor(0x10, 0x80, 0xFF, 0x00));
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    const struct {
        const char* what;
        unsigned char mode;
        int vertexFormat, vertexType;
        eColor expected;
    } cases[] = {
        // Mode 3: the colour as it stands, whatever the opacity and the context colour.
        {"unlit mode 3", 3, 1, 1, eColor(0x80, 0xFF, 0x80, 0x40)},
        // Alpha 128 x 0.5 = 64; red 255 x 128 / 255, green 128 x 255 / 255, blue 64 x 0;
        // the tint's alpha is taken as 255.
        {"lit mode 1", 1, 1, 1, eColor(64, 128, 128, 0)},
        // Other modes: no tint.
        {"lit mode 2", 2, 1, 1, eColor(64, 0xFF, 0x80, 0x40)},
        // Any other mode is lit like 2, whatever the engine marks light materials with.
        {"lit mode 4", 4, 1, 1, eColor(64, 0xFF, 0x80, 0x40)},
        // An unlit mesh: the opacity, then the context colour with its alpha (16).
        {"vertex type 0", 1, 1, 0, eColor(64 * 16 / 255, 128, 128, 0)},
    };
    uint32_t n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eMaterial* m = Material(n++, t);
        m->EditPlatformData().lightingMode = c.mode;
        m->EditPlatformData().colors[0] = eColor(0x80, 0xFF, 0x80, 0x40);
        Apply(m, nullptr, c.vertexFormat, c.vertexType);
        EXPECT_EQ(S().materialColor, c.expected);
        // Lighting needs both a mode other than 2 and 3 and a non-zero vertex type. So mode 2
        // keeps it off although its alpha is scaled, and the last row is unlit although its mode
        // is 1.
        EXPECT_EQ(S().lighting, c.mode != 2 && c.mode != 3 && c.vertexType != 0);
    }
}

TEST_F(eDrawContextStateTest, BelowFullModelLightingTheLightComesFromTheViewersSide) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    m->EditPlatformData().lightingMode = 1;
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    // The first component is the amount of model lighting. At 0.5 it is below 1, which selects the
    // light derived from the camera instead of the sun.
    dc.SetModelLighting(mVec4(0.5f, 0.0f, 0.0f, 0.0f));
    // A camera turned so that its axes are X = (0, 1, 0), Y = (-1, 0, 0), Z = (0, 0, 1).
    mBasis axes(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1));
    camera.SetCameraToWorld(mOCS(mVec3(0, 0, 0), axes), true, false);
    // An identity view leaves the light in world space, so its position can be compared with the
    // world direction directly.
    S().view = mMatrix4::Identity();
    Apply(m, nullptr, 1, 1);
    // (2X + Y - Z) / sqrt 6 = (-1, 2, -1) / sqrt 6; the light stands far back along it.
    const GXLightObj& light = host::GXPixel().light[1].obj;
    // The factor is negative because the light stands against its direction. One over the root of
    // 6 is about 0.408, so the position is near (40825, -81650, 40825).
    const float k = -100000.0f / std::sqrt(6.0f);
    EXPECT_NEAR(light.pos[0], -1.0f * k, 1.0f);
    EXPECT_NEAR(light.pos[1], 2.0f * k, 1.0f);
    EXPECT_NEAR(light.pos[2], -1.0f * k, 1.0f);
    // White with alpha 0, halved: 0x00808080.
    EXPECT_EQ(light.color.r, 0x80);
    EXPECT_EQ(light.color.g, 0x80);
    EXPECT_EQ(light.color.b, 0x80);
    EXPECT_EQ(light.color.a, 0);
}

TEST_F(eDrawContextStateTest, FullModelLightingUsesTheSunScaledBySaturation) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    m->EditPlatformData().lightingMode = 1;
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetColor(eColor(255, 255, 255, 255));
    // At 2 the sun is used and each channel moves twice as far from the grey: 102 + 2 x (153 -
    // 102) = 204 for red and 102 + 2 x (51 - 102) = 0 for blue.
    dc.SetModelLighting(mVec4(2.0f, 0.0f, 0.0f, 0.0f));
    camera.SetSun(90.0f, 0.0f, mVec3(0.6f, 0.4f, 0.2f));
    S().view = mMatrix4::Identity();
    Apply(m, nullptr, 1, 1);
    // Heading 90, pitch 0: direction (-1, 0, 0). Sun 153, 102, 51, grey 102; twice the
    // saturation: 204, 102, 0; halved: 102, 51, 0.
    const GXLightObj& light = host::GXPixel().light[1].obj;
    // The direction (-1, 0, 0) times -100000 puts the light at +100000 on x.
    EXPECT_NEAR(light.pos[0], 100000.0f, 1.0f);
    EXPECT_NEAR(light.pos[1], 0.0f, 1.0f);
    EXPECT_EQ(light.color.r, 102);
    EXPECT_EQ(light.color.g, 51);
    EXPECT_EQ(light.color.b, 0);
    EXPECT_EQ(light.color.a, 0);
}

TEST_F(eDrawContextStateTest, StagesTakeTheirGeneratorsAndKinds) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    eMaterial::ePlatformData& d = m->EditPlatformData();
    // Three stages, three cases: stage 0 gets a kind, stage 1 a generator and stage 2 neither.
    d.stageKinds[0] = eMaterial::kStageSphereMap;
    // Allocated in the material's pool with the material as its owner, like the render states
    // above.
    d.texGens[1] = static_cast<eTexCoordGen*>(eTexCoordGen::New(cMemPool::GetPoolFromPtr(m), m));
    d.texGens[1]->m_channels[eTexCoordGen::kOffsetU].value = 0.25f;
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    Apply(m);
    // A sphere map is looked up by the normal, so its source is the vertex normal instead of a
    // texture coordinate.
    EXPECT_EQ(S().texGenSource[0], GX_TG_NRM);
    EXPECT_EQ(S().texGenMatrix[0], static_cast<int>(GX_TEXMTX0));
    EXPECT_EQ(S().texGenSource[1], GX_TG_TEX0);
    // GX numbers its texture matrices in steps of three rows, so the second matrix is GX_TEXMTX0 +
    // 3.
    EXPECT_EQ(S().texGenMatrix[1], static_cast<int>(GX_TEXMTX0 + 3));
    // The offset lands in the last row, which holds the translation in this matrix layout.
    EXPECT_FLOAT_EQ(S().textureMatrix[1].row[3].x, 0.25f);
    // Without a generator the coordinates pass through unchanged, so no matrix is used.
    EXPECT_EQ(S().texGenMatrix[2], static_cast<int>(GX_IDENTITY));
    for (int stage = 0; stage < 3; ++stage) {
        EXPECT_FALSE(S().alphaAsColour[stage]);
        EXPECT_FALSE(S().addAsEmissive[stage]);
    }
}

TEST_F(eDrawContextStateTest, MaterialTimeRunsOnTheClockTheTemplateChooses) {
    // The clocks are globals shared with other tests. They are kept here and put back at the end.
    const cTimeValue savedEngine = eVideo::s_engineTime, savedGame = eVideo::s_gameTime;
    eVideo::s_engineTime = cTimeValue::FromSeconds(3.0f);
    // Three and five seconds differ, so the time read back tells which clock was used.
    eVideo::s_gameTime = cTimeValue::FromSeconds(5.0f);
    eMaterialTemplate* t = Template(1);
    Apply(Material(2, t));
    EXPECT_FLOAT_EQ(dc.GetTime().x, 5.0f);
    t->m_bEngineTime = true;
    // A new material for each step: the template stays the same object, and a repeated state would
    // be skipped as unchanged.
    Apply(Material(3, t));
    EXPECT_FLOAT_EQ(dc.GetTime().x, 3.0f);
    // A context handed its frame's game clock runs on that one, not the global.
    dc.SetGameTime(cTimeValue::FromSeconds(2.0f));
    Apply(Material(4, t));
    // The context's own game clock does not affect a template that runs on engine time, so this is
    // still 3, not 2.
    EXPECT_FLOAT_EQ(dc.GetTime().x, 3.0f);
    t->m_bEngineTime = false;
    Apply(Material(5, t));
    EXPECT_FLOAT_EQ(dc.GetTime().x, 2.0f);
    eVideo::s_engineTime = savedEngine;
    eVideo::s_gameTime = savedGame;
}

// --- Queuing and drawing with materials ----------------------------------------------------------

class eDrawContextQueueTest : public eDrawContextStateTest {
protected:
    // Adds what queuing needs on top of the state fixture: a renderer with one bin that accepts
    // the fixture's material type in the base pass, and a geom to name in the draws.
    void SetUp() override {
        eDrawContextStateTest::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
        pass = Find<eRenderPass>(kPassBase);
        ASSERT_NE(pass, nullptr);
        // The pass index is also the index into a template's shaders, and the tests below rely on
        // it being 0.
        ASSERT_EQ(pass->GetIndex(), 0);
        renderer = Create<eRenderer>(7);
        bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
        // No layer and no excluded flags, so the type alone decides what the bin takes until a
        // test sets it otherwise.
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
        renderer->AddEntry(bin);
        geom = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
    }
    void TearDown() override {
        delete geom;
        fixture::Hooks().Reset();
        // Its arrays go back to "CameraBins" before the pool's memory goes.
        m_queue.reset();
        eDrawContext::Uninitialize();
        eDrawContextStateTest::TearDown();
    }
    // One view of the renderer, current for culling.
    void View() {
        // Reset drops the views and draws of an earlier call. Cull then prepares the groups that
        // queued draws go into, so this has to run before Queue and again whenever the bin
        // changes.
        queue.Reset(1, 0x3000);
        queue.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                             camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        queue.Cull(false, 0.0f, 0);
    }
    bool Queue(const eMaterial* m, unsigned int cullFlags = 1) {
        // Vertex format 1, vertex type 1, full opacity and clip mask 0x7F. The result is true only
        // if the draw was taken.
        return queue.AddInfo(m, 1, 1, cullFlags, 0, geom, 0, nullptr, 0.0f, 1.0f, 0x7F);
    }
    // The renderer has a single bin, so group 0 is that bin's group. Needs a preceding View(), and
    // gives null while nothing is queued.
    const eDrawContext::eInfo* First() const { return queue.GetPrimaryCull(0)->groups[0]->first; }

    cDynamicMemPool pool{"QueueTest", 1u << 16, 0, 1.0f};
    eRenderPass* pass = nullptr;
    eRenderer* renderer = nullptr;
    eRenderBin* bin = nullptr;
    tStaticGeom* geom = nullptr;
    // Held in an optional so that TearDown can destroy it before the context's static data is
    // taken down; a plain member would live until after that.
    std::optional<eDrawContext> m_queue{std::in_place};
    // Refers into the optional, so it must not be used once m_queue has been reset.
    eDrawContext& queue = *m_queue;
};

TEST_F(eDrawContextQueueTest, MaterialsAreQueuedByTypeCullFlagsAndExcludedFlags) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    View();
    EXPECT_TRUE(Queue(m));
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->material, m);
    EXPECT_EQ(First()->materialTemplate, t);

    EXPECT_FALSE(Queue(nullptr));
    // The view was added with cull mask 1, which shares no bit with 2.
    EXPECT_FALSE(Queue(m, 2)) << "cull flags outside the mask";
    eMaterial* orphan = Create<eMaterial>(3);
    EXPECT_FALSE(Queue(orphan)) << "no template";
    eMaterialTemplate* untyped = Create<eMaterialTemplate>(4);
    // Shaders are built for this template, so the missing type is the one difference from a
    // material that is taken.
    untyped->RebuildShaders(cMemPool::GetPoolFromPtr(untyped));
    EXPECT_FALSE(Queue(Material(5, untyped))) << "no material type";
    // An old file's material is empty and never queued.
    WriteMaterial(8, render::MaterialDesc{}, 15);
    EXPECT_FALSE(Queue(Load<eMaterial>(8)));
    // Only the first draw counts; a refused one leaves no entry behind.
    EXPECT_EQ(queue.GetNumDrawInfos(), 1);

    // The bin's excluded flags meet the render state's flags.
    bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), eRS::kFogOff);
    t->GetRenderState()->m_nFlags = eRS::kFogOff;
    View();
    EXPECT_FALSE(Queue(m));
}

TEST_F(eDrawContextQueueTest, ALayerWithAStateChangesTheQueuedFormatAndBlend) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    eMaterialLayer* layer = Layer(3);
    // The layer hangs on the material while the bin has none, and the queued draw carries the
    // material's layer.
    m->m_layer = cHandleT<eMaterialLayer>(layer);
    eRS* ls = layer->GetRenderState();
    // The flags count only where the matching override bit is set: the first and last rows have
    // the same flags, but the last overrides nothing and keeps format 0.
    const struct {
        unsigned short overrides, flags;
        eRS::eCullMode cull;
        int pixelFormat;
        bool blended;
    } cases[] = {
        {0x01, 0x0001, eRS::kCullNone, 2, false},
        {0x41, 0x0000, eRS::kCullNone, 1, false},
        {0x20, 0x0000, eRS::kCullNone, 0, true},
        {0x00, 0x0001, eRS::kCullNone, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overrides);
        ls->m_nOverrides = c.overrides;
        ls->m_nFlags = c.flags;
        ls->m_nCullMode = c.cull;
        // Set in every row, but only override 0x20 lets it through, so only that row gets the
        // blended bit in its sort key.
        ls->m_nBlendMode = eRS::kBlendAlpha;
        // A fresh view for each row, so First() is this row's draw and not one left from the row
        // before.
        View();
        ASSERT_TRUE(Queue(m));
        EXPECT_EQ(First()->pixelFormat, c.pixelFormat);
        EXPECT_EQ(First()->layer, layer);
        EXPECT_EQ((First()->sortKey & eDrawContext::kSortBlended) != 0, c.blended);
    }
}

TEST_F(eDrawContextQueueTest, AMaterialWithoutTheFormatPairGetsTheDebugMaterial) {
    eMaterialTemplate* good = Template(1);
    eMaterial* debug = Material(2, good);
    eMaterialTemplate* bad = Template(3);
    // Pass 0 (the bin's) lacks vertex format 1 with pixel format 0.
    eShaderProgram* program = const_cast<eShader*>(bad->GetShader(0))->GetProgram(1, 1, 0);
    delete program->m_pByteCode;
    program->m_pByteCode = nullptr;
    eMaterial* m = Material(4, bad);
    config->m_specialMaterials[eRendererConfig::kDebugMaterial] = cHandleT<eMaterial>(debug);
    EXPECT_EQ(eDrawContext::ValidMaterialShader(m, bad, 0, 1, 0), debug);
    // The same pass and vertex format with pixel format 1 still has its program, so the material
    // is returned unchanged.
    EXPECT_EQ(eDrawContext::ValidMaterialShader(m, bad, 0, 1, 1), m);
    // The configuration has two passes, 0 and 1. An index past them gives null and not the debug
    // material.
    EXPECT_EQ(eDrawContext::ValidMaterialShader(m, bad, 2, 1, 1), nullptr) << "a pass beyond the table";
    EXPECT_EQ(eDrawContext::ValidMaterialShader(m, nullptr, 0, 1, 1), nullptr);
    View();
    ASSERT_TRUE(Queue(m));
    EXPECT_EQ(First()->material, debug);
    // Material and template are exchanged together. The debug material with the old template would
    // draw with the shaders that lack the pair.
    EXPECT_EQ(First()->materialTemplate, good);

    // With nothing to fall back on, the draw is refused instead of being queued without a program.
    config->m_specialMaterials[eRendererConfig::kDebugMaterial] = cHandleT<eMaterial>();
    View();
    EXPECT_FALSE(Queue(m));
}

TEST_F(eDrawContextQueueTest, TwoIdenticalDrawsApplyTheMaterialStateOnce) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    eMaterial* other = Material(3, t);
    View();
    ASSERT_TRUE(Queue(m));
    ASSERT_TRUE(Queue(m));
    ASSERT_TRUE(Queue(other));
    int draws = 0;
    // Counts the draws that reach the geom, to show that skipping a state does not skip its draw.
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera&, const eDrawContext::eInfo&) { ++draws; };
    queue.DrawInfoList(queue.GetPrimaryCull(0)->groups[0]->first, camera, false, true);
    EXPECT_EQ(draws, 3);
    // The first draw applies its state, the second matches it and is skipped, and the third has
    // another material: two applied for three draws.
    EXPECT_EQ(queue.GetNumMaterialStatesApplied(), 2);
}

TEST_F(eDrawContextQueueTest, AnIndoorRoomsHullIsQueuedWithTheOcclusionMaterialOncePerCull) {
    eMaterial* m = Material(2, Template(1));
    eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    ASSERT_NE(config, nullptr);
    eRoom* indoor = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
    eRoom* outdoor = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
    indoor->SetFlags(eRoom::kIndoor);
    for (eRoom* r : {indoor, outdoor}) r->Reset(&pool, false);
    View();
    auto cull = [&](eRoom* r, unsigned int id) {
        // Only part of the planes is passed as 0x40, yet the draw is queued with 0x7F, as checked
        // below.
        r->GetRoomGeom()->Cull(queue, camera, id, camera.GetViewport(), camera.GetWorldFrustum(), 0x40, 1);
    };
    cull(indoor, 7);
    EXPECT_EQ(queue.GetNumDrawInfos(), 0) << "no occlusion material";
    config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>(m);
    // A new id after the attempt with 7, so the rule of one draw per id cannot be the reason for a
    // missing hull. The repeat with 8 then tests that rule.
    cull(indoor, 8);
    cull(indoor, 8);
    cull(outdoor, 8);
    ASSERT_EQ(queue.GetNumDrawInfos(), 1) << "once per cull id, and only for an indoor room";
    EXPECT_EQ(First()->material, m);
    EXPECT_EQ(First()->geom, indoor->GetRoomGeom());
    EXPECT_EQ(First()->clipMask, 0x7F);
    EXPECT_EQ(First()->opacity, 1.0f);
    // The slot is emptied again, so the configuration keeps no handle to this test's material.
    config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>();
    delete indoor;
    delete outdoor;
}

// With a light-probe material and requests, the light environment has no target to
// fill on this platform: nothing is drawn and the context is left as it was.
TEST_F(eDrawContextQueueTest, LightEnvironmentRenderWithoutATargetDrawsNothing) {
    eMaterial* m = Material(2, Template(1));
    config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial] = cHandleT<eMaterial>(m);
    ASSERT_TRUE(eLightEnvironment::Initialize());
    // The count starts at 1, so 3 stands for two requests, in slots 1 and 2.
    eLightEnvironment::s_nEnv = 3;
    eLightEnvironment::s_pEnv[1].position = mVec3(1, 2, 3);
    View();
    const eViewport before = queue.GetViewport();
    // The counter of drawn primitives runs on across tests, so it is compared with its value just
    // before the call.
    const u32 drawn = host::GXPrimitivesDrawn();
    eLightEnvironment::Render(queue, camera, nullptr);
    EXPECT_EQ(host::GXPrimitivesDrawn(), drawn);
    EXPECT_EQ(queue.GetViewport().width, before.width);
    EXPECT_EQ(eLightEnvironment::s_nEnv, 3);
    // Drops the requests, which are static and would otherwise be found by the next test.
    eLightEnvironment::Flip();
    config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial] = cHandleT<eMaterial>();
}

// With a target: the target is cleared to grey whether or not there are requests;
// with requests the orthographic 512 camera is set up so that a cell's corners
// land on its pixel edges, and every quad is refused by this platform's vertex
// chunk (its layout word is not the full one), so only the clear reaches the target.
TEST_F(eDrawContextQueueTest, LightEnvironmentRenderClearsTheTargetAndSetsUpTheCellCamera) {
    eMaterial* m = Material(2, Template(1));
    config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial] = cHandleT<eMaterial>(m);
    ASSERT_TRUE(eLightEnvironment::Initialize());
    eRenderTarget* target = eRenderTargetMgr::Create(nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    // Created without surfaces, so the size is filled in by hand. It matches the 32 by 32 cells of
    // 16 pixels checked at the end.
    target->width = target->height = 512;
    eLightEnvironment::s_pRenderTarget = target;
    ASSERT_TRUE(eDisplayList::Initialize());

    // Probes at both requests' positions, so neither is skipped for want of samples.
    eIBLProbeTree* tree = static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr));
    // One node makes up the whole tree and covers the two probes added below.
    eIBLProbeKDNode leaf;
    leaf.below = 2;
    ASSERT_TRUE(tree->GetNodes().SetSize(1, leaf));
    ASSERT_TRUE(tree->GetProbes().SetSize(2, eIBLProbe()));
    tree->GetProbes()[0].position = mVec3(1, 2, 3);
    tree->GetProbes()[1].position = mVec3(-4, 0, 1);
    eMeshInstanceDataManager* lighting =
        static_cast<eMeshInstanceDataManager*>(eMeshInstanceDataManager::New(&pool, nullptr));
    // The GUID is set before the object is registered and before a handle to it is made for the
    // world.
    lighting->SetGUID(cGUID(0x757, 0x32));
    ASSERT_TRUE(cManager::Add(lighting));
    lighting->SetIBLProbeTree(tree);
    eWorld world;
    world.AddLightingEnvironment(cHandleT<eMeshInstanceDataManager>(lighting));
    eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
    // Checks the setup: a request without samples would be skipped, and the test would then see no
    // quads for the wrong reason.
    ASSERT_GT(world.GetIBLSamples(mVec3(1, 2, 3), samples), 0);

    View();
    const eViewport before = queue.GetViewport();
    auto render = [&](int requests, u32* primitives) {
        // Flip drops the requests of the previous run, so each run has exactly the number asked
        // for.
        eLightEnvironment::Flip();
        mVec4 rect;
        // The two positions are those of the two probes. The rectangle handed back is not needed
        // here.
        for (int i = 0; i < requests; ++i)
            eLightEnvironment::RequestDiffuseEnv(i == 0 ? mVec3(1, 2, 3) : mVec3(-4, 0, 1), false, &rect);
        Mark();
        const u32 drawn = host::GXPrimitivesDrawn();
        eLightEnvironment::Render(queue, camera, &world);
        *primitives = host::GXPrimitivesDrawn() - drawn;
        // One clear to opaque grey 0x80 on the whole target, then the context's own
        // viewport back.
        EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 1u);
        const GXColor clear = host::GXState().copyClearColor;
        EXPECT_EQ(clear.r, 0x80);
        EXPECT_EQ(clear.g, 0x80);
        EXPECT_EQ(clear.b, 0x80);
        EXPECT_EQ(clear.a, 0xFF);
        // The target must be deselected again, or later drawing would still go into it.
        EXPECT_FALSE(target->IsSelected());
        EXPECT_EQ(queue.GetViewport().width, before.width);
        EXPECT_EQ(queue.GetViewport().height, before.height);
    };
    u32 clearOnly = 0, withRequests = 0;
    // The run without requests gives the number of primitives that the clear itself draws. The
    // second run is measured against it.
    render(0, &clearOnly);
    render(2, &withRequests);
    // Two requests on a count that starts at 1, unchanged by the rendering.
    EXPECT_EQ(eLightEnvironment::s_nEnv, 3) << "drawing leaves the requests for the next view";
    EXPECT_EQ(withRequests, clearOnly) << "the quads' chunks are refused";
    EXPECT_TRUE(fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).empty());

    // The camera it set up: a cell corner (16c, 0, 16r) through the loaded position
    // matrix and orthographic projection lands on target pixel (16c, 16r).
    const host::GXPixelState& px = host::GXPixel();
    // The first element of a GX projection is its type; the rest hold the scales and offsets used
    // below.
    ASSERT_EQ(px.projection[0], static_cast<f32>(GX_ORTHOGRAPHIC));
    const host::GXMatrixSlot& mv = px.posMtx[px.currentMtx];
    ASSERT_TRUE(mv.loaded);
    // The first cell, one inside and the last: 0 is column 0, row 0; 33 is column 1, row 1; 1023
    // is column 31, row 31.
    for (int cell : {0, 33, 1023}) {
        SCOPED_TRACE(cell);
        const int c = cell % 32, r = cell / 32;
        const mVec3 corners[4] = {eLightEnvironment::s_pEnv[cell].corners[0], eLightEnvironment::s_pEnv[cell].corners[1],
                                  eLightEnvironment::s_pEnv[cell].corners[2], eLightEnvironment::s_pEnv[cell].corners[3]};
        // Left before right and upper before lower, the same order as the cell's corner array.
        const float want[4][2] = {{16.0f * c, 16.0f * r},
                                  {16.0f * (c + 1), 16.0f * r},
                                  {16.0f * c, 16.0f * (r + 1)},
                                  {16.0f * (c + 1), 16.0f * (r + 1)}};
        for (int k = 0; k < 4; ++k) {
            const float in[3] = {corners[k].x, corners[k].y, corners[k].z};
            float eye[3];
            for (int i = 0; i < 3; ++i)
                eye[i] = mv.m[i][0] * in[0] + mv.m[i][1] * in[1] + mv.m[i][2] * in[2] + mv.m[i][3];
            // GX orthographic: x' = p1 x + p2, y' = p3 y + p4; then the 512 viewport.
            const float nx = px.projection[1] * eye[0] + px.projection[2];
            const float ny = px.projection[3] * eye[1] + px.projection[4];
            // Maps -1 to 1 onto 0 to 512, with y turned over because pixel rows run downwards. The
            // first corner of cell 33 has nx = -0.9375 and ny = 0.9375, and both give pixel 16.
            EXPECT_NEAR((nx + 1.0f) * 256.0f, want[k][0], 1e-3f) << k;
            EXPECT_NEAR((1.0f - ny) * 256.0f, want[k][1], 1e-3f) << k;
        }
    }

    eLightEnvironment::Flip();
    // The static pointer is cleared before the target is freed, so it never points to a target
    // that has gone back to the pool.
    eLightEnvironment::s_pRenderTarget = nullptr;
    eRenderTargetMgr::Free(target);
    eDisplayList::Uninitialize();
    delete lighting;
    config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial] = cHandleT<eMaterial>();
}

// Each cache cull adds one 128-square view of the next face: a 90-degree copy of the
// culling camera at the map, in the map's room, of cull type 2 with the face and
// its after-end callback.
TEST_F(eDrawContextQueueTest, EnvironmentMapCacheCullAddsOneFaceViewPerCall) {
    ASSERT_TRUE(eEnvironmentMapCache::Initialize());
    // The face views use the current renderer, which is set by hand because no frame is running
    // here.
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);
    eEnvironmentMap* map = static_cast<eEnvironmentMap*>(eEnvironmentMap::New(&pool, nullptr));
    map->SetGUID(cGUID(0x74, 0x31));
    ASSERT_TRUE(cManager::Add(map));
    map->SetPosition(mVec3(5, -2, 7));
    eEnvironmentMapCache::AddEnvironmentMap(cHandleT<eEnvironmentMap>(map));
    ASSERT_TRUE(eEnvironmentMapCache::IsValid(cHandleT<eEnvironmentMap>(map)));

    mFrustum culling;
    // Chosen to differ from the face views: the angle must become 90 by 90 and the near distance
    // 0.01, while the far distance of 300 is carried over.
    culling.SetFOV(60.0f, 45.0f, 0.5f, 300.0f);
    camera.SetFrustum(culling);
    // The culling camera is elsewhere; the face views are in the map's room (none:
    // this map is filed nowhere).
    eRoom* elsewhere = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
    camera.SetRoom(elsewhere);
    // The cache steps through the faces by itself, one per call, so the loop index has to match
    // its internal order from 0 to 5.
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // Empties the context first, so the single view found afterwards is the one this call
        // added.
        queue.Reset(1, 0x3000);
        eEnvironmentMapCache::Cull(queue, camera);
        ASSERT_EQ(queue.GetNumPrimaryCulls(), 1);
        const eDrawContext::ePrimaryCull& v = *queue.GetPrimaryCull(0);
        EXPECT_EQ(v.renderer, renderer);
        EXPECT_EQ(v.viewport.x, 0);
        EXPECT_EQ(v.viewport.y, 0);
        EXPECT_EQ(v.viewport.width, 128);
        EXPECT_EQ(v.viewport.height, 128);
        EXPECT_EQ(v.camera.GetViewport().width, 128);
        float h = 0, vert = 0;
        v.camera.GetFrustum().GetFOV(&h, &vert);
        EXPECT_NEAR(h, 90.0f, 1e-3f);
        EXPECT_NEAR(vert, 90.0f, 1e-3f);
        EXPECT_NEAR(v.camera.GetFar(), 300.0f, 1e-3f);
        // Compared by magnitude, so the check does not depend on the sign the frustum stores.
        EXPECT_NEAR(std::fabs(v.camera.GetNear()), 0.01f, 1e-6f);
        mOCS frame = mOCS::Identity();
        mVec3 offset(0, 0, 0);
        // The expected axes and offset come from the cube texture's own face table for a size of
        // 128. The eye is the map's position plus that offset, not the bare position.
        eTextureCube::GetFaceBasis(face, &frame.basis, &offset, 128);
        const mVec3 at = mVec3(5, -2, 7) + offset;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v.camera.GetPosition()[i], at[i], 1e-5f);
            EXPECT_NEAR(v.eye[i], at[i], 1e-5f);
            const mBasis& b = v.camera.GetCameraToWorld().basis;
            EXPECT_NEAR(b.X[i], frame.basis.X[i], 1e-5f);
            EXPECT_NEAR(b.Y[i], frame.basis.Y[i], 1e-5f);
            EXPECT_NEAR(b.Z[i], frame.basis.Z[i], 1e-5f);
        }
        EXPECT_EQ(map->GetRoom(), nullptr);
        EXPECT_EQ(v.camera.GetRoom(), nullptr);
        EXPECT_TRUE(v.flipBackFaces);
        EXPECT_EQ(v.cullMask, 1u);
        EXPECT_EQ(v.cullType, 2u);
        EXPECT_EQ(v.target, eEnvironmentMapCache::GetCompressor().GetCommand().platform.GetRenderTarget());
        EXPECT_EQ(v.face, face);
        EXPECT_EQ(v.afterEntries, nullptr);
        EXPECT_EQ(v.afterEnd, &eEnvironmentMapCache::PostRender);
        // The face also travels as the first user value, beside the callback that runs after the
        // view ends.
        EXPECT_EQ(v.user1, static_cast<unsigned int>(face));
        EXPECT_EQ(v.user2, 0u);
    }
    // The sixth face started the compression: no view until it is idle again.
    queue.Reset(1, 0x3000);
    eEnvironmentMapCache::Cull(queue, camera);
    EXPECT_EQ(queue.GetNumPrimaryCulls(), 0);

    // The cache is told to let go of the map before the map is deleted.
    eEnvironmentMapCache::Invalidate(cHandleT<eEnvironmentMap>(map));
    delete map;
    // The camera still points to the room, so the pointer is cleared before the room is deleted.
    camera.SetRoom(nullptr);
    delete elsewhere;
    eEnvironmentMapCache::Uninitialize();
}

TEST_F(eDrawContextQueueTest, TheOcclusionGeomQueuesTheOcclusionMaterialAndKeepsItsFrustum) {
    eOcclusionGeom* occlusion = static_cast<eOcclusionGeom*>(eOcclusionGeom::New(&pool, nullptr));
    mFrustum frustum;
    // An off-centre box with its far plane at 2, so the frustum kept by the geom can be told from
    // the camera's own.
    frustum.SetOrtho(1, 2, -3, 3, 4, -4);
    View();
    occlusion->Cull(queue, camera, 1, camera.GetViewport(), frustum, 0x40, 2);
    EXPECT_EQ(queue.GetNumDrawInfos(), 0) << "no occlusion material";

    eMaterial* m = Material(2, Template(1));
    config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>(m);
    occlusion->Cull(queue, camera, 1, camera.GetViewport(), frustum, 0x40, 2);
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->material, m);
    EXPECT_EQ(First()->geom, occlusion);
    EXPECT_EQ(First()->clipMask, 0x7F);
    EXPECT_EQ(First()->distance, 0.0f);
    EXPECT_EQ(First()->opacity, 1.0f);
    EXPECT_EQ(First()->vertexFormat, 0);
    // The far plane's distance stands for the whole frustum here: it shows that the geom stored
    // the one passed to Cull.
    EXPECT_EQ(occlusion->GetCullFrustum().plane[mFrustum::kFar].d, frustum.plane[mFrustum::kFar].d);
    config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>();
    delete occlusion;
}

TEST_F(eDrawContextQueueTest, ARenderBinDrawsTheOccludersWithinItsRangeNearestFirst) {
    cMemAllocator* geomPool = eGeom::s_geomMgrPool.GetAllocator();
    // The geom pool is shared by the whole program. Its memory is freed at the end only if this
    // test was the one that caused it to be allocated.
    const bool hadMemory = geomPool->GetStart() != nullptr;
    eGeom::Initialize();
    tOccluderGeom::Register();
    tMesh mesh(nullptr);
    {
        // The inner scope ends the world before the type is unregistered and the pool memory
        // released.
        eWorld world;
        std::vector<tOccluderGeom*> occluders;
        // Added farthest first, so drawing in the order of insertion would give the wrong result.
        for (float y : {150.0f, 50.0f, 10.0f}) {
            tOccluderGeom* g = static_cast<tOccluderGeom*>(tOccluderGeom::New(&pool, nullptr));
            // A square is two triangles, so each occluder adds six vertices.
            fixture::MakeSquareOccluder(&g->occluder, 1.0f);
            g->SetLocalToWorld(fixture::At(0, y, 0));
            g->AddToWorld(&world);
            g->SetGeomFlagsOnOff(eGeom::kActive, 0);
            occluders.push_back(g);
        }
        // The pending changes from adding the geoms are worked off before the occluders are put
        // into the tree by hand.
        world.CleanGeomStateChangedList();
        for (tOccluderGeom* g : occluders) world.GetOccluderTree().AddObject({g, &mesh, 0}, true);
        eMaterial* m = Material(2, Template(1));
        config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>(m);
        ASSERT_TRUE(eDisplayList::Initialize());
        queue.SetWorld(&world);
        queue.Reset(1, 0x3000);
        // The bin is drawn directly, so the group it draws from is made here instead of by a
        // view's cull.
        eDrawContext::eInfoGroup* group = queue.CreateInfoGroup(bin, camera, nullptr, nullptr, 0, nullptr);
        // Throws away primitives recorded earlier, so the list taken after the draw holds this
        // draw alone.
        host::TakeGXPrimitives();

        bin->SetDrawOccluders(true, 100.0f);
        bin->Draw(queue, false, camera, camera.GetViewport(), group, 0);
        EXPECT_EQ(queue.GetNumMaterialStatesApplied(), 1);
        const auto prims = host::TakeGXPrimitives();
        ASSERT_EQ(prims.size(), 1u);
        EXPECT_EQ(prims[0].primitive, GX_TRIANGLES);
        ASSERT_EQ(prims[0].vertices.size(), 12u) << "the one at 150 lies beyond the range";
        // The first six vertices belong to the square at 10 and the next six to the one at 50:
        // nearest first, joined in a single primitive.
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(prims[0].vertices[i].position[1], i < 6 ? 10.0f : 50.0f) << i;

        bin->SetDrawOccluders(false, 100.0f);
        bin->Draw(queue, false, camera, camera.GetViewport(), group, 0);
        EXPECT_TRUE(host::TakeGXPrimitives().empty());
        eDisplayList::Uninitialize();
        config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] = cHandleT<eMaterial>();
        // The occluders are deleted while the world they were added to still exists.
        for (tOccluderGeom* g : occluders) delete g;
    }
    tOccluderGeom::Unregister();
    if (!hadMemory) geomPool->FreePoolMemory();
}

TEST_F(eDrawContextQueueTest, ProceduralTexturesNamedByTheShaderAreReferencedWhileQueued) {
    // A per-view texture behind a template texture property; the pass's shader names
    // property 0 in its second grid.
    eFrameBufferTexture* texture = Create<eFrameBufferTexture>(9);
    ASSERT_TRUE(texture->IsProcedural());
    eMaterialTemplate* t = Template(1);
    auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
    p->m_texture = cHandleT<eTexture>(texture);
    t->m_properties.Add(p);
    // Run after the property is added, so that the template takes notice of the procedural
    // texture; the next line checks it.
    t->Reset(cMemPool::GetPoolFromPtr(t), false);
    ASSERT_TRUE(t->HasProcedural());
    eShaderProgram* program = const_cast<eShader*>(t->GetShader(0))->GetProgram(1, 1, 0);
    // One entry with all its fields at zero, so the property it names is number 0, the one added
    // above.
    ASSERT_TRUE(program->m_constants[0].SetSize(1, eConstantEntry{}));
    eMaterial* m = Material(2, t);
    View();
    ASSERT_TRUE(Queue(m));
    // The queued draw holds one reference, so the texture counts as in use before anything is
    // drawn.
    EXPECT_EQ(texture->GetRefCount(), 1);
    int during = -1;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera&, const eDrawContext::eInfo&) {
        // Read inside the draw, the only time at which both references are held.
        during = texture->GetRefCount();
    };
    queue.DrawInfoList(queue.GetPrimaryCull(0)->groups[0]->first, camera, false, true);
    EXPECT_EQ(during, 2) << "queued and drawing";
    // Drawing the list releases the reference of the draw and also that of the queue entry.
    EXPECT_EQ(texture->GetRefCount(), 0);
}

// --- Pixels --------------------------------------------------------------------------------------

class eDrawContextPixelTest : public eDrawContextStateTest {
protected:
    void SetUp() override {
        eDrawContextStateTest::SetUp();
        ASSERT_TRUE(eDisplayList::Initialize());
        // Eight bits for each colour and no alpha in the frame buffer, with 24 bits of linear
        // depth.
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        Fill(GXColor{128, 128, 128, 255});
        dc.SetOpacity(1.0f);
        // Full opacity and a white tint leave the material's colours unscaled in these tests.
        dc.SetColor(eColor(255, 255, 255, 255));
    }
    void TearDown() override {
        eDisplayList::Uninitialize();
        eDrawContextStateTest::TearDown();
    }
    static void Fill(GXColor c) {
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                host::SetGXEfbPixel(x, y, c);
                // The largest 24-bit depth, which is the far end, so the background does not hide
                // what is drawn.
                host::SetGXEfbDepth(x, y, 0xFFFFFF);
            }
    }
    // Compares red, green and blue only; the frame buffer format set above has no alpha.
    static void ExpectNear(GXColor got, int r, int g, int b, int tolerance) {
        EXPECT_NEAR(got.r, r, tolerance);
        EXPECT_NEAR(got.g, g, tolerance);
        EXPECT_NEAR(got.b, b, tolerance);
    }
};

TEST_F(eDrawContextPixelTest, AQuadWithA2x2MapShowsItsTexelsInTheQuadrants) {
    const std::vector<texenc::Rgba> texels = {
        {200, 10, 20, 255}, {30, 180, 40, 255},  // top row
        {50, 60, 170, 255}, {250, 240, 6, 255},  // bottom row
    };
    render::TextureMapDesc d;
    d.texture.filter = 0;
    d.format = 3;
    d.mipMapped = false;
    d.width = d.height = 2;
    d.image = texenc::EncodeRGBA8(2, 2, texels);
    // The map goes through the data file format and is loaded back, so the test covers reading the
    // encoded texels as well as drawing them.
    Write(eTexture::Type(), render::kTextureMapTypeId, 60,
          [&](DataFileWriter& w) { render::WriteTextureMap(w, d); });
    eTextureMap* map = Load<eTextureMap>(60);
    ASSERT_TRUE(Loaded(map));
    eMaterialTemplate* t = Template(1);
    // Depth function 0 draws without a depth test, so only the texture decides the pixels.
    t->GetRenderState()->m_nDepthFunc = 0;
    eMaterial* m = Material(2, t);
    m->EditPlatformData().textures[0] = cHandleT<eTexture>(map);

    dc.DrawQuad(camera, m, eViewport(100, 100, 64, 64), 0, 0, false);
    // Each texel covers a quadrant of 32 pixels. The unlit map is drawn at half
    // intensity (128 of 255) and doubled in the combiner: within 2 of the texel.
    const struct {
        u32 x, y;
        int texel;
    } probes[] = {{116, 116, 0}, {148, 116, 1}, {116, 148, 2}, {148, 148, 3}};
    // The quad covers 100 to 163 on both axes and its quadrants meet at 132, so 116 and 148 are
    // their centres, away from the edges between texels.
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        const texenc::Rgba& c = texels[p.texel];
        ExpectNear(host::GXEfbPixel(p.x, p.y), c.r, c.g, c.b, 2);
    }
    // Two pixels outside the quad's corner, with no tolerance: the grey must be untouched.
    ExpectNear(host::GXEfbPixel(98, 98), 128, 128, 128, 0);
}

TEST_F(eDrawContextPixelTest, AnAlphaBlendedMaterialQueuedAndDrawnBlendsOverTheGrey) {
    ASSERT_TRUE(eDrawContext::Initialize());
    eRenderPass* pass = Find<eRenderPass>(kPassBase);
    eRenderer* renderer = Create<eRenderer>(7);
    eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
    bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
    renderer->AddEntry(bin);

    eMaterialTemplate* t = Template(1);
    t->GetRenderState()->m_nBlendMode = eRS::kBlendAlpha;
    t->GetRenderState()->m_nDepthFunc = 0;
    // The quad's corners are written without regard to winding, so culling is switched off.
    t->GetRenderState()->m_nCullMode = eRS::kCullNone;
    eMaterial* m = Material(2, t);
    // Mode 3 takes the material colour as it stands, so the alpha of 64 reaches the blend without
    // being scaled.
    m->EditPlatformData().lightingMode = 3;
    m->EditPlatformData().colors[0] = eColor(64, 255, 0, 0);  // red at a quarter

    cDynamicMemPool pool("PixelQueue", 1u << 16, 0, 1.0f);
    tStaticGeom* geom = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
    // The geom draws the whole view as a quad with the material's state applied.
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext& c, const eCamera& cam, const eDrawContext::eInfo& info) {
        const eDrawContext::eState s(c, cam, info.material, info.materialTemplate, info.renderPass, 0, 0,
                                     info.pixelFormat, info.layer, 0, 0);
        // Only the constant state is applied here. Drawing the list has applied the material state
        // before it calls the geom.
        c.ApplyConstantState(s);
        eVertChunk chunk;
        ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
        // The quad fills the box from -1 to 1 across and up, and lies at 0.5, halfway between its
        // near side at 0 and its far side at 1.
        const float corners[4][3] = {{-1, 0.5f, -1}, {1, 0.5f, -1}, {1, 0.5f, 1}, {-1, 0.5f, 1}};
        for (const auto& k : corners) {
            chunk.AddPosition(mVec3(k[0], k[1], k[2]));
            // White, so the vertex colour does not change the material's.
            chunk.AddColor(0xFFFFFFFFu);
            chunk.AddTexCoord(mVec2(0, 0));
        }
        chunk.End();
        chunk.Draw(c);
    };
    eCamera view(0);
    mFrustum box;
    box.SetOrtho(0.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    view.SetFrustum(box);
    const eViewport vp(0, 0, 640, 480);
    view.SetViewport(&vp, false);
    {
        // The context lives in this block only, so it is gone before the pool's geom is deleted
        // and the static data is taken down.
        eDrawContext frame;
        frame.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
        frame.Reset(1, 0x3000);
        frame.AddPrimaryCull(cHandleT<eRenderer>(renderer), view, vp, view.GetWorldFrustum(), view.GetPosition(),
                             false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        frame.Cull(false, 0.0f, 0);
        // Vertex format and type 0 here, the same as in the state that the draw hook builds.
        ASSERT_TRUE(frame.AddInfo(m, 0, 0, 1, 0, geom, 0, nullptr, 0.0f, 1.0f, 0x7F));
        frame.DrawInfoList(frame.GetPrimaryCull(0)->groups[0]->first, view, false, true);
    }
    // 255 x 64/255 + 128 x 191/255 = 64 + 95.9 for red, 128 x 191/255 = 95.9 for the rest.
    ExpectNear(host::GXEfbPixel(320, 240), 160, 96, 96, 2);
    delete geom;
    fixture::Hooks().Reset();
    eDrawContext::Uninitialize();
}

}  // namespace

namespace {

TEST_F(eDrawContextPixelTest, TheMouseDragBoxIsDrawnWithItsMaterial) {
    eMaterialTemplate* t = Template(1);
    eMaterial* m = Material(2, t);
    host::SetGXPrimitiveCapture(true);
    // Empties the record, so primitives captured by earlier drawing are not counted.
    host::TakeGXPrimitives();
    using M = eInputMouse;
    // A drag is active and has a size, so the empty handle is the only reason that nothing is
    // drawn.
    M::BeginDrag(0, mVec2(1.0f, 2.0f), eColor(0xFF, 0x00, 0xFF, 0x00), cHandleT<eMaterial>());
    M::UpdateDrag(0, mVec2(4.0f, 6.0f));
    M::DrawDragBox(0, dc, camera, mOCS::Identity());
    EXPECT_TRUE(host::TakeGXPrimitives().empty()) << "no material, no box";

    // The drag is begun anew because the material is handed over at the start.
    M::BeginDrag(0, mVec2(1.0f, 2.0f), eColor(0xFF, 0x00, 0xFF, 0x00), cHandleT<eMaterial>(m));
    M::UpdateDrag(0, mVec2(4.0f, 6.0f));
    M::DrawDragBox(0, dc, camera, mOCS::Identity());
    const std::vector<host::GXDecodedPrimitive> drawn = host::TakeGXPrimitives();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].primitive, GX_LINES);
    // Lines are taken in pairs, so the four sides need eight vertices and each corner appears
    // twice, going round from (1, 2) back to (1, 2).
    const float expected[8][2] = {{1, 2}, {1, 6}, {1, 6}, {4, 6}, {4, 6}, {4, 2}, {4, 2}, {1, 2}};
    ASSERT_EQ(drawn[0].vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(drawn[0].vertices[i].position[0], expected[i][0]) << i;
        // The mouse's second coordinate becomes z and y stays 0, so the box lies flat in the frame
        // passed to the draw, here the identity.
        EXPECT_FLOAT_EQ(drawn[0].vertices[i].position[1], 0.0f) << i;
        EXPECT_FLOAT_EQ(drawn[0].vertices[i].position[2], expected[i][1]) << i;
    }
    EXPECT_EQ(dc.GetNumMaterialStatesApplied(), 1);
    EXPECT_TRUE(S().alphaBlend);
    // The drag's colour is still set as the context colour after the box has been drawn.
    EXPECT_EQ(dc.GetColor(), eColor(0xFF, 0x00, 0xFF, 0x00));
    // The drag is kept in static data, so it is ended and reset for the tests that follow.
    M::EndDrag(0);
    M::Reset();
}

}  // namespace
