// The flat cull list: entries kept by swap-removal, its limits, the cull bits of
// every entry against every frustum of the frame, the pass over one frustum and the
// frustums of a view with its sun's shadow cascades.
#include "render/eCull.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "effects/eLightTemplate.h"
#include "platform/eConfigBase.h"
#include "platform/eConfigWii.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionBuffer.h"
#include "render/eRendererConfig.h"
#include "platform/eViewport.h"
#include "scene/eWorld.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::At;
using fixture::Push;

// A geom whose entries keep a far LOD.
class tFarGeom : public tStaticGeom {
public:
    explicit tFarGeom(cBase* owner) : tStaticGeom(owner) {}
    float GetFarLOD() const override { return farLOD; }
    float farLOD = -1.0f;
};

// An occlusion buffer whose every texel holds depth 0: an occluder on the near
// plane hides everything beyond it.
void FillHidingBuffer(eOcclusionBuffer& buffer, const eCamera& camera) {
    // The viewport is set on a copy, so the fixture's camera keeps its own for the rest of the
    // test.
    eCamera sized = camera;
    const eViewport screen(0, 0, 640, 448);
    sized.SetViewport(&screen, false);
    ASSERT_TRUE(buffer.Initialize(sized));
    // The depths are written first because the hierarchical maps are derived from them; maps
    // generated earlier would not show the zeros.
    for (int i = 0; i < buffer.GetWidth() * buffer.GetHeight(); ++i) buffer.GetDepth()[i] = 0.0f;
    buffer.GenerateHierarchalDepthMaps();
}

class eCullTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global configuration is put aside and cleared for the test, then put back in
        // TearDown, so tests in other files find what they left.
        m_config = eConfigBase::s_pInstance;
        eConfigBase::s_pInstance = nullptr;
        fixture::Hooks().Reset();
        cull = new (&pool) eCull();
        ASSERT_NE(cull, nullptr);
        tmpl = static_cast<tStaticGeomTemplate*>(tStaticGeomTemplate::New(&pool, nullptr));
        camera.SetFOV(90.0f, 1.0f, 1000.0f);
        // A box of view: y from 0 to 100, x and z within +-10.
        view.SetOrtho(0, 100, -10, 10, 10, -10);
        // Records each geom that a pass hands on, with its clip mask and visibility, in call
        // order. The camera and cull id are not kept.
        fixture::Hooks().cull = [this](const eGeom& g, eDrawContext&, const eCamera&, unsigned int, unsigned int clip,
                                       unsigned int visibility) { culls.push_back({&g, clip, visibility}); };
    }
    void TearDown() override {
        // The geoms go before the template they point to, and all of it before the pool that holds
        // their memory.
        for (eGeom* g : m_geoms) delete g;
        delete cull;
        delete tmpl;
        fixture::Hooks().Reset();
        eConfigBase::s_pInstance = m_config;
    }

    // A geom with a template and a draw state at the position.
    template <typename T = tStaticGeom>
    T* Geom(const mVec3& at, float radius, bool withTemplate = true) {
        // The order matters: the transform is set, then worked into the update state, then copied
        // to the draw state. The cull list takes its sphere and matrix from the draw state, so
        // without the copy an entry would hold the old position.
        T* g = new (&pool, __FILE__, __LINE__) T(nullptr);
        m_geoms.push_back(g);
        if (withTemplate) g->SetTemplate(tmpl);
        g->SetVisVolume(mVec3(0, 0, 0), radius);
        g->SetCullFlags(1);
        g->SetLocalToWorld(At(at.x, at.y, at.z));
        g->UpdateLocalToWorld();
        g->CopyUpdateToDrawState();
        return g;
    }

    struct Call {
        const eGeom* geom;
        unsigned int clip, visibility;
        // Lets whole vectors of calls be compared, which checks the order and the number of calls
        // as well as their values.
        bool operator==(const Call&) const = default;
    };

    cDynamicMemPool pool{"eCullTest", 4u << 20, 0, 1.0f};
    eCull* cull = nullptr;
    tStaticGeomTemplate* tmpl = nullptr;
    eCamera camera{0};
    mFrustum view;
    std::vector<Call> culls;

private:
    std::vector<eGeom*> m_geoms;
    eConfigBase* m_config = nullptr;
};

// --- Entries -------------------------------------------------------------------------------------

TEST_F(eCullTest, RemovalMovesTheLastEntryIntoTheGap) {
    // With a single entry the removed one is also the last, so the move into the gap is a move
    // onto itself and must still leave the geom's slot at -1.
    tStaticGeom* only = Geom(mVec3(0, 0, 0), 1);
    cull->AddGeom(only);
    EXPECT_EQ(only->GetDrawState().flatCullSlot, 0);
    cull->RemoveGeom(only);
    EXPECT_EQ(cull->GetNumEntries(), 0);
    EXPECT_EQ(only->GetDrawState().flatCullSlot, -1);

    tStaticGeom* g[3] = {Geom(mVec3(1, 0, 0), 1), Geom(mVec3(2, 0, 0), 1), Geom(mVec3(3, 0, 0), 1)};
    for (tStaticGeom* x : g) cull->AddGeom(x);
    // Removing slot 0 of three moves the entry at x = 3 from slot 2 to slot 0. Its geom's stored
    // slot has to follow, or a later removal of that geom would hit the wrong entry; slot 1 does
    // not move.
    cull->RemoveGeom(g[0]);
    ASSERT_EQ(cull->GetNumEntries(), 2);
    EXPECT_EQ(cull->GetEntry(0).geom, g[2]);
    EXPECT_FLOAT_EQ(cull->GetEntry(0).sphere.GetCenter().x, 3.0f);
    EXPECT_EQ(g[2]->GetDrawState().flatCullSlot, 0);
    EXPECT_EQ(cull->GetEntry(1).geom, g[1]);
    EXPECT_EQ(g[0]->GetDrawState().flatCullSlot, -1);
    cull->RemoveGeom(g[0]);
    EXPECT_EQ(cull->GetNumEntries(), 2) << "a geom without a slot removes nothing";
}

TEST_F(eCullTest, AGeomWithoutATemplateGetsNoEntry) {
    tStaticGeom* g = Geom(mVec3(0, 0, 0), 1, false);
    cull->AddGeom(g);
    EXPECT_EQ(cull->GetNumEntries(), 0);
    EXPECT_EQ(g->GetDrawState().flatCullSlot, -1);
}

TEST_F(eCullTest, UpdatingAnEntryTakesTheGeomsNewDrawState) {
    tStaticGeom* g = Geom(mVec3(0, 0, 0), 1);
    cull->AddGeom(g);
    g->SetLocalToWorld(At(5, 6, 7));
    g->UpdateLocalToWorld();
    g->CopyUpdateToDrawState();
    // The entry is a copy of the draw state, so moving the geom does not reach the list until this
    // call.
    cull->UpdateGeom(g);
    const eCull::eEntry& e = cull->GetEntry(0);
    EXPECT_FLOAT_EQ(e.localToWorld.position.y, 6.0f);
    EXPECT_FLOAT_EQ(e.sphere.GetCenter().z, 7.0f);
}

TEST_F(eCullTest, AFullListRefusesTheNextGeom) {
    tStaticGeom* filler = Geom(mVec3(0, 0, 0), 1);
    // The list does not look for duplicates, so one geom added again and again fills it without
    // creating a geom for each slot.
    for (int i = 0; i < eCull::kMaxEntries; ++i) cull->AddGeom(filler);
    ASSERT_EQ(cull->GetNumEntries(), eCull::kMaxEntries);
    tStaticGeom* late = Geom(mVec3(0, 0, 0), 1);
    cull->AddGeom(late);
    EXPECT_EQ(cull->GetNumEntries(), eCull::kMaxEntries);
    EXPECT_EQ(late->GetDrawState().flatCullSlot, -1);
}

TEST_F(eCullTest, ANinthFrustumIsDroppedAndTheFirstBufferKept) {
    eOcclusionBuffer first, second;
    // Both masks carry a bit above the low sixteen: 0x13000 is kept as 0x3000 and 0x10001 as 1.
    // The null buffer here leaves the place open for the next call's buffer.
    cull->AddFrustum(view, 0x13000, 0x10001, 0.0f, nullptr);
    cull->AddFrustum(view, 1, 1, 0.0f, &first);
    cull->AddFrustum(view, 1, 1, 0.0f, &second);
    // Three frustums are in already, so i = 3 to 7 fill slots 3 to 7 and i = 8 is the ninth. The
    // radius equals the index, so 7 in the last slot shows that the ninth did not replace it.
    for (int i = 3; i < 9; ++i) cull->AddFrustum(view, 1, 1, static_cast<float>(i), nullptr);
    EXPECT_EQ(cull->GetNumFrustums(), eCull::kMaxFrustums);
    EXPECT_FLOAT_EQ(cull->GetFrustum(7).minRadius, 7.0f);
    EXPECT_EQ(cull->GetFrustum(0).geomMask, 0x3000u) << "masks are 16-bit";
    EXPECT_EQ(cull->GetFrustum(0).cullMask, 1u);
    EXPECT_EQ(cull->GetOcclusionBuffer(), &first);
    cull->Reset();
    EXPECT_EQ(cull->GetNumFrustums(), 0);
    EXPECT_EQ(cull->GetOcclusionBuffer(), nullptr);
}

// --- Cull bits and the pass ----------------------------------------------------------------------

TEST_F(eCullTest, BitsMarkVisibleAndWhollyInsidePerFrustum) {
    tStaticGeom* inside = Geom(mVec3(0, 50, 0), 1);
    tStaticGeom* crossing = Geom(mVec3(10, 50, 0), 1);
    tStaticGeom* outside = Geom(mVec3(20, 50, 0), 1);  // only in the second frustum
    tStaticGeom* small = Geom(mVec3(0, 50, 0), 0.5f);
    tFarGeom* far = Geom<tFarGeom>(mVec3(0, 60, 0), 1);
    far->farLOD = 50.0f;  // the camera at the origin sees it 60 away
    tFarGeom* nearEnough = Geom<tFarGeom>(mVec3(0, 40, 0), 1);
    nearEnough->farLOD = 50.0f;
    for (eGeom* g : std::vector<eGeom*>{inside, crossing, outside, small, far, nearEnough}) cull->AddGeom(g);

    mFrustum right;  // x from 5 to 25
    right.SetOrtho(0, 100, 5, 25, 10, -10);
    // Each frustum owns two bits of an entry, the lower for visible and the upper for wholly
    // inside: 0x3 for the first, 0xC for the second, 0x30 for the third.
    cull->AddFrustum(view, eGeom::kStatic, 1, 0.0f, nullptr);
    cull->AddFrustum(right, eGeom::kStatic, 1, 0.75f, nullptr);
    cull->AddFrustum(view, eGeom::kDynamic, 1, 0.0f, nullptr);  // static geoms share no bit
    cull->SetCullBits(camera);
    // In the order added. The crossing sphere spans x from 9 to 11, so it cuts the view's side at
    // 10 and gets only 0x1 there, but lies wholly within 5 to 25 and gets 0xC. The far geom is 60
    // away with a limit of 50 and gets nothing; the one at 40 keeps both bits.
    const unsigned int want[] = {0x3, 0x1 | 0xC, 0xC, 0x3, 0x0, 0x3};
    for (int i = 0; i < cull->GetNumEntries(); ++i) EXPECT_EQ(cull->GetEntry(i).cullBits, want[i]) << i;

    eDrawContext dc;
    eViewport viewport;
    cull->Cull(dc, nullptr, camera, viewport, view, 0);
    // Calls come in entry order. A geom wholly inside is passed clip mask 0x7F; the crossing one
    // keeps the 0 passed in as its plane bits and gets 0x40.
    EXPECT_EQ(culls, (std::vector<Call>{{inside, 0x7F, 2}, {crossing, 0x40, 2}, {small, 0x7F, 2}, {nearEnough, 0x7F, 2}}));
    culls.clear();
    // The last argument picks the frustum's bit pair. Index 1 tests 0xC, so the same entries give
    // a different list without computing the bits again.
    cull->Cull(dc, nullptr, camera, viewport, right, 1);
    EXPECT_EQ(culls, (std::vector<Call>{{crossing, 0x7F, 2}, {outside, 0x7F, 2}}));
}

TEST_F(eCullTest, AHiddenEntryLosesOnlyTheViewsBits) {
    eOcclusionBuffer buffer;
    FillHidingBuffer(buffer, camera);
    tStaticGeom* g = Geom(mVec3(0, 50, 0), 1);
    cull->AddGeom(g);
    // Two equal frustums, of which only the first carries the buffer. The entry loses 0x3 to
    // occlusion and keeps 0xC, so a caster hidden from the view can still be drawn into a shadow
    // cascade.
    cull->AddFrustum(view, eGeom::kStatic, 1, 0.0f, &buffer);
    cull->AddFrustum(view, eGeom::kStatic, 1, 0.0f, nullptr);
    cull->SetCullBits(camera);
    EXPECT_EQ(cull->GetEntry(0).cullBits, 0xCu);
}

// --- A view and its sun's cascades ---------------------------------------------------------------

class eFlatCullTest : public eCullTest {
protected:
    void SetUp() override {
        eCullTest::SetUp();
        sunTemplate = static_cast<eSunLightTemplate*>(eSunLightTemplate::New(&pool, nullptr));
        sun = static_cast<eSunLight*>(eSunLight::New(&pool, nullptr));
        sun->SetTemplate(sunTemplate);
        {
            eConfigWii engine(nullptr);  // sizes the configuration's pools
            config = eRendererConfig::Create();
        }
        ASSERT_NE(config, nullptr);
        // The sun goes into the first slot and the camera gets sun type 1. The tests below switch
        // the cascades off again with type 0.
        config->m_pSunLights[0] = sun;
        eRendererConfig::s_pRendererConfig = config;
        camera.SetSunType(1);
        dc.SetFlatCull(cull);
        dc.Reset(1, eGeom::kStatic);
        primary.cullFrustum = view;
    }
    void TearDown() override {
        if (config) {
            // The fixture deletes the sun itself, so the slot is emptied before the configuration
            // is taken down.
            config->m_pSunLights[0] = nullptr;
            eRendererConfig::s_pRendererConfig = config;
            eRendererConfig::Uninitialize();
        }
        delete sun;
        delete sunTemplate;
        eCullTest::TearDown();
    }
    // Fills three parallel arrays, one element per cascade. They are emptied first, so a test can
    // call this twice. The split distances come from the size before the push: 10, 20, 30.
    void Cascades(std::initializer_list<eSunLightTemplate::eCascade> cascades) {
        eSunLightTemplate& t = *sunTemplate;
        t.m_splitDistances.RemoveAll();
        t.m_occluderCasters.RemoveAll();
        t.m_minCasterRadius.RemoveAll();
        for (const eSunLightTemplate::eCascade& c : cascades) {
            Push(t.m_splitDistances, 10.0f * static_cast<float>(t.m_splitDistances.GetSize() + 1));
            Push(t.m_occluderCasters, c.switchedOff);
            Push(t.m_minCasterRadius, c.minSize);
        }
    }

    eSunLightTemplate* sunTemplate = nullptr;
    eSunLight* sun = nullptr;
    eRendererConfig* config = nullptr;
    eDrawContext dc;
    eDrawContext::ePrimaryCull primary;
};

TEST_F(eFlatCullTest, TheViewComesFirstThenTheCascadesThatAreOn) {
    // The middle cascade is switched off, so the count is one view plus two cascades. The minimum
    // radius 4 then sits at index 2, not 3, since the cascades left are packed together.
    Cascades({{0, 0.0f}, {1, 2.0f}, {0, 4.0f}});
    dc.FlatCull(&primary, camera);
    ASSERT_EQ(cull->GetNumFrustums(), 3);
    EXPECT_EQ(cull->GetFrustum(0).geomMask, static_cast<unsigned int>(eGeom::kStatic));
    EXPECT_EQ(cull->GetFrustum(1).geomMask, 0x3000u);
    EXPECT_EQ(cull->GetFrustum(1).cullMask, 4u);
    EXPECT_FLOAT_EQ(cull->GetFrustum(1).minRadius, 0.0f);
    EXPECT_FLOAT_EQ(cull->GetFrustum(2).minRadius, 4.0f) << "the switched-off cascade is left out";

    camera.SetSunType(0);
    // A second call starts the frustum list afresh: the count drops to 1 instead of growing from
    // 3.
    dc.FlatCull(&primary, camera);
    EXPECT_EQ(cull->GetNumFrustums(), 1) << "no sun, no cascades";
}

TEST_F(eFlatCullTest, SplitScreenAddsCascadesOnlyWhenTheFirstHasNoMinimumSize) {
    dc.SetLODScale(0.5f);
    // The first cascade's minimum size decides for the whole set: at 1 no cascade is added, not
    // even the second.
    Cascades({{0, 1.0f}, {0, 3.0f}});
    dc.FlatCull(&primary, camera);
    EXPECT_EQ(cull->GetNumFrustums(), 1);
    Cascades({{0, 0.0f}, {0, 3.0f}});
    dc.FlatCull(&primary, camera);
    ASSERT_EQ(cull->GetNumFrustums(), 3);
    // 3 divided by the LOD scale of 0.5 gives 6.
    EXPECT_FLOAT_EQ(cull->GetFrustum(2).minRadius, 6.0f) << "sizes scale with the smaller view";
}

}  // namespace
