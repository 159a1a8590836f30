// Light culling: the map size's level of detail, the per-frame shadow method, which
// lights take part in a view, the sub-culls and the one draw info a cull queues,
// and the scissor rectangle of a light's volume.
#include <gtest/gtest.h>

#include "platform/eConfigBase.h"
#include "tests/effects/LightDrawFixture.h"

namespace {

using eLTT = eLightTypeTemplate;

// Tests here set the shadow method and the light's place first, then either ask the light directly
// or open views, cull and read back the queued infos and sub-culls. No test goes on to draw, so a
// map counts as held only where HoldTarget put one there.
class eLightCullTest : public LightDrawTest {
protected:
    // A target without surfaces held for buffer 0, as a map rendered earlier leaves it.
    void HoldTarget() {
        // With no format for either surface the entry owns no surfaces, yet IsValid reports it as
        // held, which is all these tests need. The ASSERT requires this helper to return void.
        ASSERT_TRUE(eRenderTargetCache::Allocate(light->GetShadowTarget(0), eRenderSurface::kSurfaceType2D, 8, 8, 0,
                                                 eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
    }
    static eLightProperties Hidden() {
        return eLightProperties(eLTT::kLightTypeHidden, eColor(255, 255, 255, 255), 1.0f, 4.0f, 0.05f, 1.0f, 4.0f,
                                0.05f, 0.5f, 0.5f, 90.0f, 1.0f, 1.0f, false, false, eLTT::kBlendModeFirstLayer,
                                nullptr, nullptr, nullptr);
    }
};

// The full size is halved once for each whole doubling of the ratio, with a floor of 32. A ratio
// of 3.9 still counts one halving (256), and 4.0 counts two (128). A ratio of 100 would give 512 /
// 64 = 8, so the floor holds it at 32. A centre at 3 with radius 4 gives a distance of -1, which
// must not shrink the map.
TEST_F(eLightCullTest, MapSizeHalvesAsTheDistanceOverTheRadiusDoubles) {
    Shadow(eLTT::kShadowDynamic, 512);
    const struct {
        float ratio;
        int size;
    } cases[] = {{1.9f, 512}, {2.0f, 256}, {3.9f, 256}, {4.0f, 128}, {8.0f, 64}, {16.0f, 32}, {100.0f, 32}};
    eCamera view = camera;
    view.SetCullType(1);
    for (const auto& c : cases) {
        // d = |centre| - radius = ratio x radius.
        const mVec3 centre(0.0f, 4.0f * (c.ratio + 1.0f), 0.0f);
        // A ratio of 2 puts the centre at 12, so the distance is 12 - 4 = 8 and 8 / 4 is exactly
        // 2. The whole ratios are exact in floats, so they test the steps themselves.
        EXPECT_EQ(light->GetShadowBufferSize(*context, 0, view, centre, 4.0f), c.size) << c.ratio;
    }
    // Inside the light's sphere the full size.
    EXPECT_EQ(light->GetShadowBufferSize(*context, 0, view, mVec3(0.0f, 3.0f, 0.0f), 4.0f), 512);
}

// The floor of 32 gives way to the template's own size when that is smaller, hence 16 in the
// second half.
TEST_F(eLightCullTest, ARadiusOfZeroGetsTheSmallestMapWithoutDividing) {
    Shadow(eLTT::kShadowDynamic, 512);
    eCamera view = camera;
    view.SetCullType(1);
    EXPECT_EQ(light->GetShadowBufferSize(*context, 0, view, mVec3(0.0f, 50.0f, 0.0f), 0.0f), 32);
    Shadow(eLTT::kShadowDynamic, 16);
    EXPECT_EQ(light->GetShadowBufferSize(*context, 0, view, mVec3(0.0f, 50.0f, 0.0f), 0.0f), 16)
        << "never above the full size";
}

TEST_F(eLightCullTest, ASmallDistantLightGetsACachedMapUnlessShadowsAreSwitchedDynamic) {
    Shadow(eLTT::kShadowDynamic, 512);
    // The distance is 100 - 4 = 96 and the ratio 24, which makes four halvings: 512 / 16 = 32.
    Place(0.0f, 100.0f, 0.0f, 4.0f);
    eCamera view = camera;
    view.SetCullType(1);
    EXPECT_EQ(light->GetShadowBufferSize(*context, 0, view), 32);
    EXPECT_EQ(light->GetShadowType(*context, 0, view), eLTT::kShadowCached) << "32 is at most 512 / 8";
    ASSERT_NE(eConfigBase::s_pInstance, nullptr);
    // The switch sits on a global instance, so it is put back below before the near case is
    // checked. That case, at 10, has a ratio of 6 / 4 = 1.5 and keeps the full size.
    eConfigBase::s_pInstance->bLightShadowSwitch = true;
    EXPECT_EQ(light->GetShadowType(*context, 0, view), eLTT::kShadowDynamic);
    eConfigBase::s_pInstance->bLightShadowSwitch = false;
    // Near, the template's method stands; none stays none.
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    EXPECT_EQ(light->GetShadowType(*context, 0, view), eLTT::kShadowDynamic);
    Shadow(eLTT::kShadowNone, 512);
    EXPECT_EQ(light->GetShadowType(*context, 0, view), 0);
}

TEST_F(eLightCullTest, AValidCachedMapKeepsItsSizeOutsideLightingPassesAndAChangeReleasesIt) {
    Shadow(eLTT::kShadowCached, 512);
    Place(0.0f, 100.0f, 0.0f, 4.0f);
    HoldTarget();
    // 128 differs from the 32 that this distance would give, so a kept size can be told from a
    // newly computed one.
    light->SetShadowMapSize(0, 128);
    eCamera pass = camera;
    for (unsigned int type : {0x10u, 0x8u, 0x2u, 0x80u}) {
        pass.SetCullType(type);
        EXPECT_EQ(light->GetShadowBufferSize(*context, 0, pass), 128) << type;
    }
    EXPECT_TRUE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    // This pass type computes the size again. Because 32 is not the recorded 128, the old map is
    // released and the new size recorded, which in turn makes GenerateShadows ask for a render.
    pass.SetCullType(4);
    EXPECT_EQ(light->GetShadowBufferSize(*context, 0, pass), 32);
    EXPECT_FALSE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    EXPECT_EQ(light->GetShadowMapSize(0), 32);
    EXPECT_TRUE(light->GenerateShadows(*context, 0, pass)) << "a released cached map is rendered again";
}

TEST_F(eLightCullTest, ALightTakesPartOnlyWhenEveryConditionHolds) {
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    const struct {
        const char* what;
        std::function<void()> breakIt, mendIt;
        unsigned int cullType;
    } cases[] = {
        {"valid", [] {}, [] {}, 1},
        {"lights off", [&] { context->SetRenderFlags(context->GetRenderFlags() & ~0x20u); },
         [&] { context->SetDefaults(); }, 1},
        {"shadow pass 8", [] {}, [] {}, 0x8},
        {"shadow pass 0x40", [] {}, [] {}, 0x40},
        {"no template", [&] { light->SetTemplate(nullptr); }, [&] { light->SetTemplate(lightTemplate); }, 1},
        {"no material", [&] { light->material = nullptr; }, [&] { light->material = lighting; }, 1},
        {"material without template", [&] { lighting->m_template = cHandleT<eMaterialTemplate>(); },
         [&] { lighting->m_template = cHandleT<eMaterialTemplate>(materialTemplate); }, 1},
        {"no mask material", [&] { lightSet->SetMaterial(eRendererLightSet::kLightMask, cHandleT<eMaterial>()); },
         [&] { lightSet->SetMaterial(eRendererLightSet::kLightMask, cHandleT<eMaterial>(mask)); }, 1},
        {"switched off", [&] { light->Activate(false, cTimeValue(0)); light->CopyUpdateToDrawState(); },
         [&] { light->Activate(true, cTimeValue(0)); light->CopyUpdateToDrawState(); }, 1},
    };
    // Each case breaks one condition, checks, and mends it, because the cases share one light and
    // one context. The first case breaks nothing and shows that the set-up itself is valid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        bool valid = false;
        // The answer is taken inside the view and carried out by reference. The cull that follows
        // must agree with it, queueing one info exactly when IsValid said yes.
        InView([&](eDrawContext& dc, const eCamera& view, unsigned int) { valid = light->IsValid(dc, view); }, 1,
               c.cullType);
        // These are EXPECTs so that a failure does not leave the loop before mendIt has run.
        EXPECT_EQ(valid, std::string(c.what) == "valid");
        context->Cull(light);
        EXPECT_EQ(Infos(0).size(), valid ? 1u : 0u);
        c.mendIt();
    }
}

TEST_F(eLightCullTest, ALightSeenByTwoViewsIsCulledOncePerView) {
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    // The callback culls twice in each of two views, four calls in all. One info per view shows
    // that repeats are dropped within a view but that the first view's cull does not suppress the
    // second's.
    InView(
        [&](eDrawContext& dc, const eCamera& view, unsigned int cullId) {
            // Reached twice in one pass, as through two rooms.
            light->Cull(dc, view, cullId, viewport, view.GetWorldFrustum(), eDrawContext::kClipInside, 2);
            light->Cull(dc, view, cullId, viewport, view.GetWorldFrustum(), eDrawContext::kClipInside, 2);
        },
        2);
    EXPECT_EQ(Infos(0).size(), 1u);
    EXPECT_EQ(Infos(1).size(), 1u);
}

TEST_F(eLightCullTest, TheDrawInfoCarriesTheMaskMaterialBlendModeSubCullsDistanceAndOpacity) {
    Shadow(eLTT::kShadowCached, 256, true);
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    Views(1);
    context->Cull(light);
    const auto infos = Infos(0);
    // This has to stop the test when the list is empty, since the next line reads its first
    // element.
    ASSERT_EQ(infos.size(), 1u);
    const eDrawContext::eInfo& info = *infos[0];
    EXPECT_EQ(info.material, mask);
    EXPECT_EQ(info.geom, light);
    EXPECT_EQ(info.index, 0u) << "the blend mode";
    // The distance runs to the light's centre, not to the near side of its sphere, which would be
    // 6.
    EXPECT_FLOAT_EQ(info.distance, 10.0f);
    EXPECT_FLOAT_EQ(info.opacity, 1.0f);
    // The slot holds an index into the context's sub-cull table, so 0 is a real entry and -1 marks
    // a slot without one.
    EXPECT_EQ(info.subCulls[0], 0);
    EXPECT_EQ(info.subCulls[1], -1);
    ASSERT_EQ(context->GetNumSubCulls(), 1);
    const eDrawContext::eSubCullObject& s = context->GetSubCull(0);
    EXPECT_EQ(s.geom, light);
    EXPECT_EQ(s.user, 0x40);
    EXPECT_EQ(s.cullType, 0x30u) << "cached, soft";
    EXPECT_EQ(s.user2, 0);
}

TEST_F(eLightCullTest, SubCullFlagsFollowTheMethodAndPassKind) {
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    // The flags combine the method, 0x8 for dynamic or 0x10 for cached, with 0x20 for soft: a soft
    // dynamic map gives 0x8 + 0x20 = 0x28. The view's type matters only when it equals 0x80; 0x81
    // contains that bit and still queues the dynamic map.
    const struct {
        eLTT::eShadowType type;
        bool soft;
        unsigned int viewCullType;
        int subCulls;
        unsigned int flags;
    } cases[] = {
        {eLTT::kShadowNone, false, 1, 0, 0},        {eLTT::kShadowDynamic, false, 1, 1, 0x8},
        {eLTT::kShadowDynamic, true, 1, 1, 0x28},   {eLTT::kShadowCached, false, 1, 1, 0x10},
        {eLTT::kShadowCached, false, 0x80, 1, 0x10},  // cached-only passes keep cached maps
        {eLTT::kShadowDynamic, false, 0x80, 0, 0},  // and queue no dynamic one
        {eLTT::kShadowDynamic, false, 0x81, 1, 0x8},  // exactly 0x80 only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.soft << " " << c.viewCullType);
        Shadow(c.type, 256, c.soft);
        // The counts below are per case, not running totals. As nothing is drawn between cases, no
        // cached map becomes valid and each cached case queues its render.
        Views(1, c.viewCullType);
        context->Cull(light);
        ASSERT_EQ(context->GetNumSubCulls(), c.subCulls);
        ASSERT_EQ(Infos(0).size(), 1u);
        EXPECT_EQ(Infos(0)[0]->subCulls[0], c.subCulls ? 0 : -1);
        // With no sub-cull queued there is no entry 0 to read.
        if (c.subCulls) {
            EXPECT_EQ(context->GetSubCull(0).cullType, c.flags);
        }
    }
}

TEST_F(eLightCullTest, AHiddenLightQueuesNeitherInfoNorSubCulls) {
    // A dynamic map would normally be queued at this distance, so an empty table is due to the
    // hidden type and not to a lack of shadows.
    Shadow(eLTT::kShadowDynamic, 256);
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    light->SetProperties(Hidden());
    light->CopyUpdateToDrawState();
    Views(1);
    context->Cull(light);
    EXPECT_EQ(context->GetNumSubCulls(), 0);
    EXPECT_TRUE(Infos(0).empty());
}

TEST_F(eLightCullTest, AValidCachedMapIsTouchedNotQueued) {
    Shadow(eLTT::kShadowCached, 256);
    Place(0.0f, 10.0f, 0.0f, 4.0f);
    HoldTarget();
    // At a ratio of 1.5 the computed size is the full 256. Recording the same value keeps the size
    // unchanged, which would otherwise release the map and queue it. The recorded size counts
    // here, not the 8 x 8 of the held target.
    light->SetShadowMapSize(0, 256);
    // Moving the frame on makes the stamp from HoldTarget out of date, so the last check passes
    // only if the cull renewed it.
    eVideo::s_nCurFrame += 5;
    Views(1);
    context->Cull(light);
    EXPECT_EQ(context->GetNumSubCulls(), 0);
    EXPECT_EQ(light->GetShadowTarget(0)->stamp, eVideo::s_nCurFrame);
}

// --- Scissor -------------------------------------------------------------------------------------

TEST_F(eLightCullTest, TheScissorIsTheScreenBoxOfTheVolume) {
    context->SetViewport(&viewport);
    // A box from (-4, 6, -4) to (4, 14, 4) seen through 90 x 90 degrees over
    // 640 x 480: its near face spans x = +-4/6 x 320 = +-213.3 and z = +-4/6 x 240
    // = +-160 about the centre (320, 240), y running down.
    mFrustum box;
    // The arguments run near, far, left, right, top, bottom, with near and far measured along the
    // view's y axis.
    box.SetOrtho(6.0f, 14.0f, -4.0f, 4.0f, 4.0f, -4.0f);
    eViewport scissor;
    eLight::ComputeScissor(*context, camera, box, &scissor);
    // Edges round outwards so that no covered pixel is lost: x from 106.7 to 533.3 becomes 106 to
    // 534, a width of 428.
    EXPECT_EQ(scissor, eViewport(106, 80, 428, 320));
    // x from 1 to 9, y from 2 to 4: from 320 + 1/4 x 320 = 400 out past the right
    // edge, so clamped to it; z = +-1/2 x 240 = +-120 at the near face.
    box.SetOrtho(2.0f, 4.0f, 1.0f, 9.0f, 1.0f, -1.0f);
    eLight::ComputeScissor(*context, camera, box, &scissor);
    // The left edge comes from the far face, where 1/4 lies further left than the near face's 1/2,
    // so both faces must be projected. The right edge, 320 + 9/2 x 320 = 1760, is cut to 640,
    // leaving a width of 240.
    EXPECT_EQ(scissor, eViewport(400, 120, 240, 240));
}

TEST_F(eLightCullTest, AVolumeWithACornerBehindTheEyeGetsTheWholeViewport) {
    context->SetViewport(&viewport);
    mFrustum box;
    // The near face lies at -2, behind the eye, where dividing by the depth gives no usable screen
    // position.
    box.SetOrtho(-2.0f, 6.0f, -4.0f, 4.0f, 4.0f, -4.0f);
    // Starting from other values shows that the whole viewport is really written and not merely
    // left in place.
    eViewport scissor(1, 2, 3, 4);
    eLight::ComputeScissor(*context, camera, box, &scissor);
    EXPECT_EQ(scissor, viewport);
}

TEST(eLightPlatform, TheShadowMapMappingTakesClipSpaceToTextureSpace) {
    mMatrix4 m;
    eLight::GetShadowMapScaleOffset(&m);
    // (x, y, z, w) in clip space, then (u, v) = (x' / w', y' / w') and z', w' kept.
    const struct {
        mVec4 clip;
        float u, v;
    } cases[] = {
        {{-1.0f, 1.0f, 0.25f, 1.0f}, 0.0f, 0.0f},  // top left
        {{1.0f, -1.0f, 0.5f, 1.0f}, 1.0f, 1.0f},   // bottom right
        {{0.0f, 0.0f, 0.75f, 1.0f}, 0.5f, 0.5f},
        {{2.0f, 2.0f, 1.0f, 4.0f}, 0.75f, 0.25f},  // projective: (0.5, 0.5) after the divide
    };
    for (const auto& c : cases) {
        const mVec4& p = c.clip;
        // Points are row vectors, so the offset sits in row 3 and is scaled by w. That lets the
        // mapping come before the divide: for (2, 2, 1, 4), x' = 2 / 2 + 4 / 2 = 3 and y' = -2 / 2
        // + 4 / 2 = 1, giving (0.75, 0.25) after dividing by 4.
        const float out[4] = {
            p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + p.w * m.row[3].x,
            p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + p.w * m.row[3].y,
            p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + p.w * m.row[3].z,
            p.x * m.row[0].w + p.y * m.row[1].w + p.z * m.row[2].w + p.w * m.row[3].w,
        };
        EXPECT_FLOAT_EQ(out[0] / out[3], c.u);
        EXPECT_FLOAT_EQ(out[1] / out[3], c.v);
        // Depth is compared before the divide, as the mapping must pass z and w through unchanged.
        EXPECT_FLOAT_EQ(out[2], p.z);
        EXPECT_FLOAT_EQ(out[3], p.w);
    }
}

}  // namespace
