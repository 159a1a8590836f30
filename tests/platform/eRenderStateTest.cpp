// The render-state shadow: setters that only send a command on a change, the blend
// table, depth bias, lights and fog, vertex formats, projections and transforms,
// and reset, save and restore.
#include <gtest/gtest.h>

#include "math/mMatrix4.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TextureFiles.h"

namespace {

using eBlend = eMaterialRenderState::eBlendMode;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class eRenderStateTest : public RenderStateFixture {};

// The stored mode and the mode in force differ while blending is off: additive is remembered, but
// the hardware gets no blending with factors one and zero. Turning blending on must then apply the
// remembered mode without another SetBlendMode.
TEST_F(eRenderStateTest, BlendModeWhileBlendingIsOffIsStoredAndAppliedWhenBlendingTurnsOn) {
    eVideoPlatform::SetBlendMode(eMaterialRenderState::kBlendAdditive);
    EXPECT_EQ(Since(host::GXCall::kSetBlendMode), 1u);
    EXPECT_EQ(P().blendType, GX_BM_NONE);
    EXPECT_EQ(P().blendSrc, GX_BL_ONE);
    EXPECT_EQ(P().blendDst, GX_BL_ZERO);
    EXPECT_EQ(S().blendMode, eMaterialRenderState::kBlendAdditive);

    eVideoPlatform::SetAlphaBlendEnable(true);
    EXPECT_EQ(P().blendType, GX_BM_BLEND);
    EXPECT_EQ(P().blendSrc, GX_BL_SRCALPHA);
    EXPECT_EQ(P().blendDst, GX_BL_ONE);

    // Counting starts again here, so the zero below covers just the two repeated calls.
    Mark();
    eVideoPlatform::SetAlphaBlendEnable(true);
    eVideoPlatform::SetBlendMode(eMaterialRenderState::kBlendAdditive);
    EXPECT_EQ(Commands(), 0u);

    eVideoPlatform::SetAlphaBlendEnable(false);
    EXPECT_EQ(P().blendType, GX_BM_NONE);
    EXPECT_EQ(P().blendSrc, GX_BL_ONE);
    EXPECT_EQ(P().blendDst, GX_BL_ZERO);
}

// Modes 4 and -1 lie outside the table and must fall back to no blending with factors one and
// zero, rather than index past its end.
TEST_F(eRenderStateTest, EachBlendModeIsAppliedByTheTable) {
    struct Case {
        int mode;
        GXBlendMode type;
        GXBlendFactor src, dst;
    } cases[] = {
        {0, GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {1, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {2, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE},
        {3, GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_SRCALPHA},
        {4, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},
        {-1, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},
    };
    // Has to come first: with blending off each mode would be stored but not applied, and all
    // cases would read the same.
    eVideoPlatform::SetAlphaBlendEnable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        eVideoPlatform::SetBlendMode(static_cast<eBlend>(c.mode));
        EXPECT_EQ(P().blendType, c.type);
        EXPECT_EQ(P().blendSrc, c.src);
        EXPECT_EQ(P().blendDst, c.dst);
    }
    // PickBlendMode sends without touching the shadow.
    eVideoPlatform::PickBlendMode(eMaterialRenderState::kBlendAlpha);
    // The hardware now blends while the stored mode is still -1 from the last case. Code that uses
    // PickBlendMode cannot rely on the shadow to describe what is in force.
    EXPECT_EQ(P().blendType, GX_BM_BLEND);
    EXPECT_EQ(S().blendMode, static_cast<eBlend>(-1));
}

// Pixels pass when alpha >= 128; the second compare is "always" joined by AND, so it changes
// nothing. The depth test has to move after texturing because the texture supplies the alpha:
// tested earlier, a rejected pixel would already have written its depth.
TEST_F(eRenderStateTest, AlphaRefTwiceSendsOneCompareAndMovesTheDepthTestAfterTexturing) {
    eVideoPlatform::SetAlphaRef(true, 128);
    eVideoPlatform::SetAlphaRef(true, 128);
    EXPECT_EQ(Since(host::GXCall::kSetAlphaCompare), 1u);
    EXPECT_EQ(Since(host::GXCall::kSetZCompLoc), 1u);
    EXPECT_EQ(P().alphaComp0, GX_GEQUAL);
    EXPECT_EQ(P().alphaRef0, 128);
    EXPECT_EQ(P().alphaOp, GX_AOP_AND);
    EXPECT_EQ(P().alphaComp1, GX_ALWAYS);
    EXPECT_EQ(P().zCompBeforeTex, GX_FALSE);

    eVideoPlatform::SetAlphaRef(true, 64);
    EXPECT_EQ(P().alphaRef0, 64);
    eVideoPlatform::SetAlphaRef(false, 64);
    EXPECT_EQ(P().alphaComp0, GX_ALWAYS);
    EXPECT_EQ(P().zCompBeforeTex, GX_TRUE);
    // One compare each for reference 128, reference 64 and switching off; the repeated first call
    // added none.
    EXPECT_EQ(Since(host::GXCall::kSetAlphaCompare), 3u);
}

TEST_F(eRenderStateTest, CullModeIsSentOnChangeOrWhenForced) {
    eVideoPlatform::SetCullMode(GX_CULL_BACK, false);
    eVideoPlatform::SetCullMode(GX_CULL_BACK, false);
    EXPECT_EQ(Since(host::GXCall::kSetCullMode), 1u);
    // The value is unchanged, so only the force flag makes this call send a command.
    eVideoPlatform::SetCullMode(GX_CULL_BACK, true);
    EXPECT_EQ(Since(host::GXCall::kSetCullMode), 2u);
    EXPECT_EQ(P().cullMode, GX_CULL_BACK);
    // A mode outside none, front and back is stored but sends nothing.
    eVideoPlatform::SetCullMode(GX_CULL_ALL, false);
    EXPECT_EQ(Since(host::GXCall::kSetCullMode), 2u);
    EXPECT_EQ(S().cullMode, GX_CULL_ALL);
}

TEST_F(eRenderStateTest, DepthAndWriteMasksAreSentOnlyOnChange) {
    // The first argument is depth write and the second depth compare, the reverse of the order in
    // GXSetZMode. Here writing is on and comparing off.
    eVideoPlatform::SetZMode(true, false, GX_LESS);
    EXPECT_EQ(P().zCompare, GX_FALSE);
    EXPECT_EQ(P().zUpdate, GX_TRUE);
    EXPECT_EQ(P().zFunc, GX_LESS);
    eVideoPlatform::SetZMode(true, false, GX_LESS);
    EXPECT_EQ(Since(host::GXCall::kSetZMode), 1u);

    eVideoPlatform::EnableColorWrite(true);  // the reset default
    eVideoPlatform::EnableAlphaWrite(false);
    eVideoPlatform::EnableAlphaWrite(false);
    EXPECT_EQ(Since(host::GXCall::kSetColorUpdate), 0u);
    EXPECT_EQ(Since(host::GXCall::kSetAlphaUpdate), 1u);
    EXPECT_EQ(P().alphaUpdate, GX_FALSE);
}

// After an unchanged save, each setter that RestoreState goes through finds its value already in
// place and stays silent. The projection is sent regardless of whether it changed.
TEST_F(eRenderStateTest, RestoreRightAfterSaveSendsOnlyTheProjection) {
    // A state worth restoring: blending, depth, lighting, colours, culling and a material texture.
    fixture::TextureFiles files;
    render::TextureMapDesc desc;
    desc.width = desc.height = 4;
    desc.image.assign(32, 0);
    eTextureMap& map = *files.Map(desc);
    eDrawContext dc;
    eVideoPlatform::SetAlphaBlendEnable(true);
    eVideoPlatform::SetBlendMode(eMaterialRenderState::kBlendAlpha);
    eVideoPlatform::SetZMode(true, true, GX_LEQUAL);
    eVideoPlatform::EnableLighting(true);
    eVideoPlatform::SetMaterialColor(eColor(255, 10, 20, 30));
    eVideoPlatform::SetMaterialColor2(eColor(255, 1, 2, 3));
    eVideoPlatform::SetAmbientColor(eColor(255, 40, 40, 40));
    eVideoPlatform::SetAlphaRef(true, 100);
    eVideoPlatform::SetCullMode(GX_CULL_FRONT, false);
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirect);
    eVideoPlatform::SetTextures(dc, &map, nullptr, nullptr, false);

    eVideoPlatform::SaveState();
    // Placed after the save, so that the count covers the restore alone.
    Mark();
    eVideoPlatform::RestoreState(dc);
    // The total is one and the projection accounts for it, so no other command can have been sent.
    EXPECT_EQ(Commands(), 1u);
    EXPECT_EQ(Since(host::GXCall::kSetProjectionv), 1u);
}

TEST_F(eRenderStateTest, RestorePutsBackWhatChangedSinceTheSave) {
    eDrawContext dc;
    eVideoPlatform::SetCullMode(GX_CULL_BACK, false);
    eVideoPlatform::SetMaterialColor(eColor(255, 9, 9, 9));
    // Depth, blending and colour write are still at their defaults here, so those defaults are
    // what the restore has to bring back along with the two values set above.
    eVideoPlatform::SaveState();

    eVideoPlatform::SetCullMode(GX_CULL_NONE, false);
    eVideoPlatform::SetMaterialColor(eColor(255, 200, 0, 0));
    eVideoPlatform::SetAlphaBlendEnable(true);
    eVideoPlatform::SetBlendMode(eMaterialRenderState::kBlendSubtractive);
    eVideoPlatform::SetZMode(true, true, GX_GREATER);
    eVideoPlatform::EnableColorWrite(false);

    eVideoPlatform::RestoreState(dc);
    EXPECT_EQ(P().cullMode, GX_CULL_BACK);
    EXPECT_EQ(P().chan[0].matColor.r, 9);
    EXPECT_EQ(P().blendType, GX_BM_NONE);
    EXPECT_EQ(P().zCompare, GX_FALSE);
    EXPECT_EQ(P().zUpdate, GX_FALSE);
    EXPECT_EQ(P().colorUpdate, GX_TRUE);
    EXPECT_EQ(S().cullMode, GX_CULL_BACK);
    EXPECT_FALSE(S().alphaBlend);
    // No blend mode was set before the save, so the subtractive one gives way to the default,
    // opaque.
    EXPECT_EQ(S().blendMode, eMaterialRenderState::kBlendOpaque);
}

TEST_F(eRenderStateTest, DepthBiasScalesTheFifthProjectionValueAndIsUndone) {
    eDrawContext dc;
    eCamera camera;
    // Near is 1 and far is 3, so the fifth value is -1 / (3 - 1) = -0.5, a round number to scale
    // in the checks below.
    camera.SetFOV(90.0f, 1.0f, 3.0f);
    dc.SetCamera(camera);
    // -n / (f - n) = -0.5.
    ASSERT_FLOAT_EQ(S().projection[5], -0.5f);

    Mark();
    // No bias is active yet, so there is nothing to undo and nothing is sent.
    eVideoPlatform::SetZBiasDisabled();
    EXPECT_EQ(Commands(), 0u);

    // a = 1, b = 1, c = 2: bias = -2 * 1 * 2 / (3 * 2) = -2/3, so the value is scaled by 1/3.
    eVideoPlatform::SetZBiasEnabled(1.0f, 1.0f, 2.0f);
    // -0.5 x 1/3 is about -0.1667. The result comes out of several divisions, hence the tolerance.
    EXPECT_NEAR(P().projection[5], -0.5f / 3.0f, 1e-6);
    EXPECT_FLOAT_EQ(P().projection[6], S().projection[6]);
    EXPECT_TRUE(S().zBiasActive);
    // The shadow keeps the projection without the bias. That is the value SetZBiasDisabled returns
    // to, and it keeps repeated biases from piling up.
    EXPECT_FLOAT_EQ(S().projection[5], -0.5f);

    eVideoPlatform::SetZBiasDisabled();
    EXPECT_FLOAT_EQ(P().projection[5], -0.5f);
    EXPECT_FALSE(S().zBiasActive);

    // A degenerate range (a + b = 0) gives no bias and sends nothing.
    Mark();
    eVideoPlatform::SetZBiasEnabled(1.0f, -1.0f, 2.0f);
    EXPECT_EQ(Commands(), 0u);
    EXPECT_FALSE(S().zBiasActive);
}

// The engine multiplies row vectors, so the offset stands in the fourth row; the graphics
// processor expects it in the fourth column.
mMatrix4 Translation(float x, float y, float z) {
    mMatrix4 m = mMatrix4::Identity();
    m.row[3] = mVec4(x, y, z, 1.0f);
    return m;
}

// Compares a matrix as loaded into the graphics processor, three rows of four with the translation
// in the last column.
void ExpectRows(const f32 m[3][4], const float expected[3][4]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m[i][j], expected[i][j]) << i << "," << j;
}

TEST_F(eRenderStateTest, LocalToWorldLoadsColumnFormAndKeepsScaleOutOfTheNormalMatrix) {
    // An identity view leaves the local-to-world matrix alone in the result, so the expected
    // numbers show just the transpose and the scale.
    S().view = mMatrix4::Identity();
    eVideoPlatform::SetLocalToWorld(Translation(1, 2, 3), mVec3(1, 1, 1));
    const float unscaled[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    ExpectRows(host::GXPosMtxSlot(GX_PNMTX0)->m, unscaled);
    ExpectRows(host::GXNrmMtxSlot(GX_PNMTX0)->m, unscaled);

    eVideoPlatform::SetLocalToWorld(Translation(1, 2, 3), mVec3(2, 1, 1));
    // The scale acts before the translation: the x axis doubles to 2 while the offset stays 1. The
    // normal matrix is expected without the 2, so that scaling does not change the length of
    // normals.
    const float scaled[3][4] = {{2, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    ExpectRows(host::GXPosMtxSlot(GX_PNMTX0)->m, scaled);
    ExpectRows(host::GXNrmMtxSlot(GX_PNMTX0)->m, unscaled);
}

TEST_F(eRenderStateTest, OrthoMapsEngineUpToScreenUpAndForwardIntoTheScreen) {
    eVideoPlatform::SetOrtho();
    // Left -1, right 1, bottom -1, top 1, near 0, far 1.
    const float ortho[7] = {1, 1, 0, 1, 0, -1, -1};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(P().projection[i], ortho[i]) << i;
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(S().projection[i], ortho[i]) << i;
    // Engine (x, y, z) -> graphics (x, z, -y).
    const float view[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}};
    ExpectRows(host::GXPosMtxSlot(GX_PNMTX0)->m, view);
}

TEST_F(eRenderStateTest, SystemOrthoSpansHalfTheBufferTimesScaleAndPixelAspect) {
    // These statics are restored by hand at the end of the test. The checks in between are
    // EXPECTs, which do not return early; an ASSERT there could skip the restore and leak the
    // values into later tests.
    const int w = eVideoPlatform::s_nFBWidth, h = eVideoPlatform::s_nFBHeight;
    const bool wide = eVideoPlatform::s_bWidescreen;
    const eVideo::eVideoMode mode = eVideo::s_videoMode;
    eVideoPlatform::s_nFBWidth = 640;
    eVideoPlatform::s_nFBHeight = 480;
    eVideoPlatform::s_bWidescreen = false;
    eVideo::s_videoMode = eVideo::kVideoModeNTSC;
    eVideoPlatform::SetSystemOrtho(2.0f);
    // Half width 0.5 * 640 * 2 * 0.95 = 608, half height 480.
    EXPECT_FLOAT_EQ(P().projection[0], 1.0f);
    EXPECT_FLOAT_EQ(P().projection[1], 1.0f / 608.0f);
    // The height takes the scale but no pixel aspect: 0.5 x 480 x 2 = 480.
    EXPECT_FLOAT_EQ(P().projection[3], 1.0f / 480.0f);
    eVideoPlatform::s_nFBWidth = w;
    eVideoPlatform::s_nFBHeight = h;
    eVideoPlatform::s_bWidescreen = wide;
    eVideo::s_videoMode = mode;
}

// Colour is lit by light 1, the directional one, with ambient from the vertices and material from
// the register. Alpha runs through an enabled channel with no light in its mask.
TEST_F(eRenderStateTest, LightingOnUsesTheDirectionalLightAndOneChannel) {
    eVideoPlatform::EnableLighting(true);
    const host::GXChannelState& colour = P().chan[GX_COLOR0];
    const host::GXChannelState& alpha = P().chan[GX_ALPHA0];
    EXPECT_EQ(colour.enable, GX_TRUE);
    EXPECT_EQ(colour.ambSrc, GX_SRC_VTX);
    EXPECT_EQ(colour.matSrc, GX_SRC_REG);
    EXPECT_EQ(colour.lightMask, static_cast<u32>(GX_LIGHT1));
    EXPECT_EQ(colour.diffuseFn, GX_DF_CLAMP);
    EXPECT_EQ(colour.attnFn, GX_AF_NONE);
    EXPECT_EQ(alpha.enable, GX_TRUE);
    EXPECT_EQ(alpha.lightMask, static_cast<u32>(GX_LIGHT_NULL));
    EXPECT_EQ(P().numChans, 1);
    Mark();
    eVideoPlatform::EnableLighting(true);
    EXPECT_EQ(Commands(), 0u);
    eVideoPlatform::EnableLighting(false);
    EXPECT_EQ(colour.lightMask, static_cast<u32>(GX_LIGHT_NULL));
    // Switching lighting off empties the light mask but leaves the channel enabled, so the colour
    // is still computed by the channel and not passed straight through.
    EXPECT_EQ(colour.enable, GX_TRUE);
}

TEST_F(eRenderStateTest, DirectionalLightSitsFarBackAlongTheViewSpaceDirection) {
    // With the real camera axes in the view, the result shows that the direction is turned into
    // view space before it is used.
    S().view = mMatrix4(eCamera::s_cameraToAPI);
    eVideoPlatform::SetDirectionalLight(mVec3(0, 1, 0), eColor(255, 10, 20, 30));
    eVideoPlatform::SetDirectionalLight(mVec3(0, 1, 0), eColor(255, 10, 20, 30));
    // Not shadowed: both are sent.
    EXPECT_EQ(Since(host::GXCall::kLoadLightObjImm), 2u);
    const host::GXLightState& light = P().light[1];
    ASSERT_TRUE(light.loaded);
    // Forward is (0, 0, -1) in view space; times -100000.
    EXPECT_FLOAT_EQ(light.obj.pos[0], 0.0f);
    EXPECT_FLOAT_EQ(light.obj.pos[1], 0.0f);
    // The light is a point placed against its direction and so far off that its rays are
    // practically parallel: -1 x -100000 = 100000.
    EXPECT_FLOAT_EQ(light.obj.pos[2], 100000.0f);
    EXPECT_EQ(light.obj.color.r, 10);
    EXPECT_EQ(light.obj.color.b, 30);

    eVideoPlatform::SetAmbientColor(eColor(255, 7, 7, 7));
    eVideoPlatform::SetAmbientColor(eColor(255, 7, 7, 7));
    // Ambient is sent as a light object too, as light 0, but it is shadowed: the two equal calls
    // add one load to the earlier two.
    EXPECT_EQ(Since(host::GXCall::kLoadLightObjImm), 3u);
    EXPECT_EQ(P().light[0].obj.color.g, 7);
}

// Two switches work together: the camera says whether there is fog at all, and EnableFog turns it
// off and on for single draws.
TEST_F(eRenderStateTest, FogFollowsTheCameraAndSwitchesOnlyWhenTheCameraAsksForIt) {
    eCamera camera;
    camera.SetFOV(60.0f, 1.0f, 500.0f);
    camera.SetFog(true, 10.0f, 100.0f, eColor(255, 1, 2, 3));
    eVideoPlatform::SetFog(camera);
    EXPECT_EQ(P().fogType, GX_FOG_LIN);
    EXPECT_FLOAT_EQ(P().fogStart, 10.0f);
    EXPECT_FLOAT_EQ(P().fogEnd, 100.0f);
    EXPECT_FLOAT_EQ(P().fogNear, 1.0f);
    EXPECT_FLOAT_EQ(P().fogFar, 500.0f);
    EXPECT_EQ(P().fogColor.b, 3);

    Mark();
    eVideoPlatform::EnableFog(false);
    eVideoPlatform::EnableFog(false);
    // Fog was on, so the first call sends a command and the second finds nothing to change.
    EXPECT_EQ(Since(host::GXCall::kSetFog), 1u);
    EXPECT_EQ(P().fogType, GX_FOG_NONE);
    eVideoPlatform::EnableFog(true);
    EXPECT_EQ(P().fogType, GX_FOG_LIN);

    camera.SetFog(false, 10.0f, 100.0f, eColor());
    eVideoPlatform::SetFog(camera);
    EXPECT_EQ(P().fogType, GX_FOG_NONE);
    Mark();
    eVideoPlatform::EnableFog(false);
    eVideoPlatform::EnableFog(true);
    // With a camera that has no fog, EnableFog sends nothing in either direction, so it cannot
    // bring back the fog of an earlier camera.
    EXPECT_EQ(Commands(), 0u);
}

// The description says how each vertex attribute is fetched: by 8-bit or 16-bit index, directly
// from the stream, or not at all. Drawing code must write its vertices in exactly this layout.
TEST_F(eRenderStateTest, VertexFormatSetsTheDescriptionByTheTable) {
    struct Case {
        eVideoPlatform::eVertexFormat format;
        GXAttrType pos, nrm, clr, tex;
    } cases[] = {
        {eVideoPlatform::kVertexIndexed, GX_INDEX16, GX_INDEX16, GX_INDEX16, GX_INDEX16},
        {eVideoPlatform::kVertexIndexedNormal8, GX_INDEX16, GX_INDEX8, GX_INDEX16, GX_INDEX16},
        {eVideoPlatform::kVertexDirect, GX_DIRECT, GX_NONE, GX_DIRECT, GX_DIRECT},
        {eVideoPlatform::kVertexIndexedNoNormal, GX_INDEX16, GX_NONE, GX_INDEX16, GX_INDEX16},
        {eVideoPlatform::kVertexDirectPosTex, GX_DIRECT, GX_NONE, GX_NONE, GX_DIRECT},
        {eVideoPlatform::kVertexDirectPosTexF, GX_DIRECT, GX_NONE, GX_NONE, GX_DIRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        eVideoPlatform::SetVertexFormat(c.format);
        EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), c.pos);
        EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), c.nrm);
        EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR0), c.clr);
        EXPECT_EQ(host::GXVtxDescOf(GX_VA_TEX0), c.tex);
    }
    // Unchanged: nothing is sent (the stray attribute set here survives).
    GXSetVtxDesc(GX_VA_CLR1, GX_DIRECT);
    // The same format as the last case of the loop, so the setter has to recognise it as current.
    // Sending it again would lose the extra attribute.
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirectPosTexF);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR1), GX_DIRECT);
}

// If the reset recorded format 0 as current, the first request for it would be taken as unchanged,
// and vertices would be drawn with no colour attribute.
TEST_F(eRenderStateTest, FirstVertexFormatAfterAResetIsAlwaysSent) {
    // The reset leaves position, normal and texture coordinate indexed, without
    // colour; format 0 needs colour too.
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR0), GX_NONE);
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexed);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR0), GX_INDEX16);
}

TEST_F(eRenderStateTest, VertexAttributeFormatsFollowTheTable) {
    struct Case {
        GXVtxFmt slot;
        GXAttr attr;
        GXCompCnt count;
        GXCompType type;
        // Fraction bits of the fixed-point value. Normals with 6 bits have 64 as 1.0, texture
        // coordinates with 12 bits have 4096 as 1.0, and format 4 positions with 4 bits step by
        // 1/16.
        u8 frac;
    } cases[] = {
        {GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0},   {GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6},
        {GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0}, {GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12},
        {GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0},   {GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0},
        {GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0},   {GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 4},
        {GX_VTXFMT4, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0},   {GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_S16, 0},
        {GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.attr);
        const host::GXAttrFormat f = host::GXVtxAttrFmtOf(c.slot, c.attr);
        EXPECT_TRUE(f.set);
        EXPECT_EQ(f.count, c.count);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.frac, c.frac);
    }
    // Slots must also lack what their vertices do not carry: format 2 has no normal and format 4
    // no colour.
    EXPECT_FALSE(host::GXVtxAttrFmtOf(GX_VTXFMT2, GX_VA_NRM).set);
    EXPECT_FALSE(host::GXVtxAttrFmtOf(GX_VTXFMT4, GX_VA_CLR0).set);
}

TEST_F(eRenderStateTest, ResetLeavesTheDefaultsInShadowAndHardware) {
    // Moves three values off their defaults first, so that the reset has something to undo and
    // cannot pass merely because the state was untouched.
    eVideoPlatform::SetAlphaBlendEnable(true);
    eVideoPlatform::SetCullMode(GX_CULL_BACK, false);
    eVideoPlatform::EnableColorWrite(false);
    eVideoPlatform::ResetState();

    EXPECT_FLOAT_EQ(S().fogStart, 0.0f);
    EXPECT_FLOAT_EQ(S().fogEnd, 1000.0f);
    EXPECT_FLOAT_EQ(S().fogNear, 0.0f);
    EXPECT_FLOAT_EQ(S().fogFar, 1000.0f);
    EXPECT_EQ(S().fogColor, eColor(255, 255, 255, 255));
    EXPECT_TRUE(S().fogEnabled);
    EXPECT_FALSE(S().alphaBlend);
    EXPECT_TRUE(S().colorWrite);
    EXPECT_TRUE(S().alphaWrite);
    EXPECT_EQ(P().blendType, GX_BM_NONE);
    EXPECT_EQ(P().cullMode, GX_CULL_NONE);
    EXPECT_EQ(P().colorUpdate, GX_TRUE);
    EXPECT_EQ(P().zCompare, GX_FALSE);
    EXPECT_EQ(P().chan[GX_COLOR1].enable, GX_FALSE);
    EXPECT_EQ(P().chan[GX_ALPHA1].enable, GX_FALSE);

    // Each entry names the channel read for red, green, blue and alpha in turn. Table 1 keeps the
    // colour and takes alpha from green; table 2 spreads alpha over the colour and again takes
    // alpha from green.
    const GXTevColorChan swap1[4] = {GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_GREEN};
    const GXTevColorChan swap2[4] = {GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_GREEN};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P().swapTable[1][i], swap1[i]);
        EXPECT_EQ(P().swapTable[2][i], swap2[i]);
    }
    // The combiner is the no-texture program the empty texture cache describes.
    EXPECT_EQ(P().numTevStages, 1);
    const host::GXTevStageState& t = P().tev[0];
    // The d input passes the rasterised colour through, so geometry without a texture shows its
    // channel colour.
    EXPECT_EQ(t.colorIn[3], GX_CC_RASC);
    EXPECT_EQ(t.colorIn[1], GX_CC_ZERO);
    EXPECT_EQ(t.alphaIn[3], GX_CA_RASA);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(P().tev[i].colorIn[3], GX_CC_ZERO) << i;
        EXPECT_EQ(P().tev[i].colorClamp, GX_FALSE) << i;
    }
    // The shadow and its saved copy both start over.
    EXPECT_EQ(eVideoPlatform::s_prevState.cullMode, GX_CULL_NONE);
}

TEST_F(eRenderStateTest, LocalToWorldIsAppliedBeforeTheView) {
    // Model-view = localToWorld x view: the engine offset (1, 2, 3) lands at the
    // graphics processor's (1, 3, -2); the other order would leave it unswapped.
    S().view = mMatrix4(eCamera::s_cameraToAPI);
    eVideoPlatform::SetLocalToWorld(Translation(1, 2, 3), mVec3(1, 1, 1));
    // Each row picks an engine axis: x stays, the second row takes z and the third takes -y. The
    // offset (1, 2, 3) therefore appears in the last column as 1, 3, -2.
    const float unscaled[3][4] = {{1, 0, 0, 1}, {0, 0, 1, 3}, {0, -1, 0, -2}};
    ExpectRows(host::GXPosMtxSlot(GX_PNMTX0)->m, unscaled);
    ExpectRows(host::GXNrmMtxSlot(GX_PNMTX0)->m, unscaled);

    // Scale 2 along the engine's Z (up) stretches the graphics processor's Y for
    // positions only.
    eVideoPlatform::SetLocalToWorld(Translation(1, 2, 3), mVec3(1, 1, 2));
    // The 2 falls in the row for the graphics processor's y, where the engine's z ends up. The
    // offset 3 in that row is not doubled, because the scale acts before the translation.
    const float scaled[3][4] = {{1, 0, 0, 1}, {0, 0, 2, 3}, {0, -1, 0, -2}};
    ExpectRows(host::GXPosMtxSlot(GX_PNMTX0)->m, scaled);
    ExpectRows(host::GXNrmMtxSlot(GX_PNMTX0)->m, unscaled);
}

}  // namespace
