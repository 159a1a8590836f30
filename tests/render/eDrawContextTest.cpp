// The draw context: the engine module and its pool, defaults, views and their info
// groups, queuing draw infos with their limits and sort keys, the sort order of a
// draw list, scissors, the execution of views through their renderers' entries,
// sub-culls, culling single geoms and the current renderer.
#include "render/eDrawContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "core/cManager.h"
#include "platform/eConfigWii.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eTexture.h"
#include "scene/eWorld.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using eInfo = eDrawContext::eInfo;
using eInfoGroup = eDrawContext::eInfoGroup;

// Key given to the buffer that MakeRenderer adds and, by default, to a bin's output. A bin drawn
// through such a renderer must carry this key; a test that wants a bin without a buffer passes
// another value.
constexpr unsigned int kBuffer = 0x0B0F;

// What the views' callbacks and the test geoms' draws did, in order.
struct Event {
    // The upper and lower case E tell the two view callbacks apart, so one vector can check how
    // draws and callbacks interleave.
    char what;  // 'd' draw (value: info index), 'e' after entries, 'E' after end (value: user1)
    unsigned int value;
    // EXPECT_EQ on two vectors of events needs this comparison.
    bool operator==(const Event& o) const { return what == o.what && value == o.value; }
};
// Kept at file scope because the view callbacks are plain function pointers and cannot capture a
// fixture. SetUp clears it, since it would otherwise carry events from one test into the next.
std::vector<Event> s_events;
// Overwritten by each call of AfterEntries, so after a draw with several views it holds the
// viewport of the one drawn last.
eViewport s_viewportSeen;

// Logs user1, which AddView takes from the test, so an event tells which view it came from.
void AfterEntries(eDrawContext&, const eCamera&, const eViewport& viewport, int, unsigned int user1, unsigned int) {
    s_events.push_back({'e', user1});
    s_viewportSeen = viewport;
}
// Logs user1 as AfterEntries does, but leaves the viewport alone, so s_viewportSeen stays the one
// passed to the earlier callback.
void AfterEnd(eDrawContext&, const eCamera&, const eViewport&, int, unsigned int user1, unsigned int) {
    s_events.push_back({'E', user1});
}

// Recipe for one render bin, turned into a real one by MakeRenderer. The defaults leave out the
// material type and the pass, so {1, 0} is a bin of type A without a pass and {0, 2} a bin with
// the second pass but no type.
struct Bin {
    int type = 0;  // 1 A, 2 B, 0 none
    int pass = 0;  // 1 index 0, 2 index 1, 0 none
    unsigned int excluded = 0;
    eMaterialLayer* layer = nullptr;
    unsigned int key = kBuffer;
};

// Fixture for the tests that need a live draw context module. It swaps process-wide statics for
// known values, registers two material types and two passes, and offers helpers that build
// renderers, views and infos. Tests steer geoms through the hooks, which stand in for what a geom
// does when it is culled, sub-culled or drawn.
class eDrawContextTest : public RenderStateFixture {
protected:
    void SetUp() override {
        RenderStateFixture::SetUp();
        // The configuration pointer is saved before it is cleared below; TearDown puts it back.
        m_config = eConfigBase::s_pInstance;
        // A fixed frame buffer size: the tests expect 640 by 480 as the main viewport and as the
        // size a newly current renderer receives.
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        eVideo::s_videoMode = eVideo::kVideoModeNTSC;
        eConfigBase::s_pInstance = nullptr;  // the default limits
        // Must follow the clearing of the configuration, because the limits are read from it here
        // and the tests count on the defaults, such as 5000 infos and 2 views.
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
        s_events.clear();

        typeA = Registered<eMaterialType>(1);
        typeB = Registered<eMaterialType>(2);
        pass0 = Registered<eRenderPass>(3);
        pass1 = Registered<eRenderPass>(4);
        // The two passes get different indices so that a group or info shows which pass its bin
        // named.
        pass0->SetIndex(0);
        pass1->SetIndex(1);
        camera.SetFOV(90.0f, 1.0f, 100.0f);
    }
    void TearDown() override {
        // The objects go before the module is shut down and while the pool they were created from
        // still exists, as the pool is a member and outlives TearDown.
        for (cBase* o : m_objects) delete o;
        eDrawContext::Uninitialize();
        m_video.Restore();
        // Restored after Uninitialize, so the module is shut down under the same null pointer, or
        // the test's own configuration, that it ran with.
        eConfigBase::s_pInstance = m_config;
        fixture::Hooks().Reset();
        RenderStateFixture::TearDown();
    }

    template <typename T>
    T* Registered(uint32_t n) {
        // Creates the object in the fixture's pool, gives it a GUID and adds it to the manager,
        // which lets handles and GUID comparisons find it. The fixture owns it from then on and
        // deletes it in TearDown, so a test must not delete it.
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        // The running counter keeps GUIDs distinct even for two objects of the same kind. The
        // first four calls in SetUp give 0x101, 0x202, 0x303 and 0x404, and a renderer made next
        // gets 5 + 0x900 = 0x905.
        o->SetGUID(cGUID(0x7E21, ++m_guids + n * 0x100));
        EXPECT_TRUE(cManager::Add(o));
        m_objects.push_back(o);
        return o;
    }

    // Builds a registered renderer with one buffer and one entry per recipe, in list order, so
    // GetEntry(k) is the bin of the k-th recipe. The buffer and the bins are handed to the
    // renderer and are not put in m_objects.
    eRenderer* MakeRenderer(std::initializer_list<Bin> bins) {
        eRenderer* r = Registered<eRenderer>(9);
        eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(&pool, r));
        buffer->SetKey(kBuffer);
        r->AddBuffer(buffer);
        for (const Bin& b : bins) {
            eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&pool, r));
            // A recipe value of 0 becomes a handle made from a null pointer, which is how a test
            // gets a bin without a type or pass.
            bin->Set(cHandleT<eMaterialType>(b.type == 1 ? typeA : b.type == 2 ? typeB : nullptr),
                     cHandleT<eRenderPass>(b.pass == 1 ? pass0 : b.pass == 2 ? pass1 : nullptr),
                     cHandleT<eMaterialLayer>(b.layer), b.excluded);
            bin->SetOutputKey(b.key);
            r->AddEntry(bin);
        }
        return r;
    }

    // A geom owned by the fixture but without a GUID or a manager entry, since the context takes
    // geoms by pointer and not by handle.
    tStaticGeom* Geom() {
        tStaticGeom* g = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
        m_objects.push_back(g);
        return g;
    }

    // Adds a view of the shared camera with the logging callbacks attached. The default mask of 1
    // matches the cull flags of 1 that CullInfos and most hooks pass to AddInfo; with another mask
    // those infos are refused.
    void AddView(eDrawContext& dc, eRenderer* r, const eViewport& viewport, unsigned int user1,
                 unsigned int cullMask = 1, unsigned int cullType = 1) {
        dc.AddPrimaryCull(cHandleT<eRenderer>(r), camera, viewport, camera.GetWorldFrustum(), mVec3(0, 0, 0), false,
                          cullMask, cullType, nullptr, 0, &AfterEntries, &AfterEnd, user1, 0);
    }

    // Culls the geom into every view, adding `count` infos of type A from index `first`.
    void CullInfos(eDrawContext& dc, const eGeom* geom, unsigned int first, int count,
                   unsigned int sortFlags = 0, float distance = 0.0f) {
        // The hook runs once for every view, so the number of infos queued is count times the
        // number of views. Captures are by value, and the clip mask received from the cull is
        // handed on to the info unchanged.
        fixture::Hooks().cull = [=, this](const eGeom& g, eDrawContext& d, const eCamera&, unsigned int,
                                          unsigned int clip, unsigned int) {
            // The answer of AddInfo is ignored on purpose of simplicity: infos past the limit are
            // dropped and the caller checks GetNumDrawInfos instead.
            for (int i = 0; i < count; ++i)
                d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 1, 0, 0, 1, sortFlags,
                          &g, first + static_cast<unsigned int>(i), distance, 1.0f, clip);
        };
        dc.Cull(geom);
        // Cleared so that a later Cull in the same test does not queue these infos again.
        fixture::Hooks().cull = nullptr;
    }

    // Turns the recorded draws into their info indices, in drawing order. Tests give each info a
    // telling index and compare this list with the order they expect.
    std::vector<unsigned int> DrawnIndices() const {
        std::vector<unsigned int> v;
        for (const fixture::GeomDraw& d : fixture::Hooks().draws) v.push_back(d.index);
        return v;
    }

    // Source of the objects made by the helpers. As a member it is constructed before SetUp and
    // destroyed after TearDown.
    cDynamicMemPool pool{"eDrawContextTest", 1u << 20, 0, 1.0f};
    eMaterialType* typeA = nullptr;
    eMaterialType* typeB = nullptr;
    eRenderPass* pass0 = nullptr;
    eRenderPass* pass1 = nullptr;
    eCamera camera{0};

private:
    std::vector<cBase*> m_objects;
    // Counts the registered objects of one test; GoogleTest builds a new fixture for each test, so
    // it starts at 0 every time.
    uint32_t m_guids = 0;
    fixture::SavedVideo m_video;
    eConfigBase* m_config = nullptr;
};

// --- Module and defaults -------------------------------------------------------------------------

TEST_F(eDrawContextTest, TheModuleSizesCameraBinsForThisHostsRecords) {
    EXPECT_STREQ(eEngine::GetModule(eEngine::kDrawContext).GetName(), "eDrawContext");
    EXPECT_STREQ(eDrawContext::s_cameraBinsPool.GetName(), "CameraBins");
    // The allocator pointer is read again after the second initialisation below, so the test
    // relies on the pool keeping the same allocator object.
    const cMemAllocator* bins = eDrawContext::s_cameraBinsPool.GetAllocator();
    const unsigned int info = sizeof(eInfo), view = sizeof(eDrawContext::ePrimaryCull);
    // Without a configuration: 5000 infos, 2 views, 4096 occlusion vertices of 16
    // bytes and 12288 indices of 2, and 4096 bytes for alignment.
    EXPECT_EQ(bins->GetSize(), (5000 * info + 2 * view + 16 * 4096 + 2 * 12288 + 4096) & ~0xFFu);

    // From here the limits come from this configuration instead of the defaults. They are small so
    // that the infos can run out with a handful of calls.
    eConfigWii config(nullptr);
    config.nMaxDrawInfos = 100;
    config.nMaxPrimaryCulls = 3;
    config.nOcclusionBufferA = 10;
    config.nOcclusionBufferB = 20;
    // The limits are applied when the module initialises, so it has to run again before the new
    // sizes show.
    ASSERT_TRUE(eEngine::GetModule(eEngine::kDrawContext).GetInitialize()());
    // 10 vertices of 16 bytes give 160 and 20 indices of 2 bytes give 40. The mask rounds the sum
    // down to a multiple of 256.
    EXPECT_EQ(bins->GetSize(), (100 * info + 3 * view + 160 + 40 + 4096) & ~0xFFu);
    // One context's arrays fit.
    eDrawContext dc;
    eRenderer* r = MakeRenderer({{1, 1}});
    for (unsigned int i = 0; i < 3; ++i) AddView(dc, r, eViewport(0, 0, 64, 64), i);
    EXPECT_EQ(dc.GetNumPrimaryCulls(), 3);
    // Three views with 40 infos each ask for 120, so the last 20 are refused and the count stops
    // at the configured 100.
    CullInfos(dc, Geom(), 0, 40);
    EXPECT_EQ(dc.GetNumDrawInfos(), 100);
}

TEST_F(eDrawContextTest, ContextsStartFromTheClassDefaults) {
    // The default flags are a class static that the test changes, so they are saved here and put
    // back at the end for the tests that follow.
    const unsigned int saved = eDrawContext::s_nDefaultRenderFlags;
    eDrawContext dc;
    EXPECT_EQ(dc.GetRenderFlags(), 0xFFFD9FFFu);
    EXPECT_EQ(dc.GetBackgroundColor(), 0u);
    EXPECT_EQ(dc.GetMainViewport(), eViewport(0, 0, 640, 480));
    EXPECT_EQ(dc.GetCurrentScissor(), -1);
    EXPECT_EQ(dc.GetLODScale(), 1.0f);
    // A new context has background colour 0; the grey appears only once SetDefaults has been
    // called.
    dc.SetDefaults();
    EXPECT_EQ(dc.GetBackgroundColor(), 0xFF808080u);

    // Sets the first mask and clears the second: 0xFFFD9FFF with 0x2000 set is 0xFFFDBFFF, and
    // without 0x20 it is 0xFFFDBFDF. The context takes up the new value at the next SetDefaults.
    eDrawContext::SetDefaultRenderFlagsOnOff(0x2000, 0x20);
    EXPECT_EQ(eDrawContext::s_nDefaultRenderFlags, 0xFFFDBFDFu);
    dc.SetDefaults();
    EXPECT_EQ(dc.GetRenderFlags(), 0xFFFDBFDFu);
    eDrawContext::s_nDefaultRenderFlags = saved;
}

// --- Views and groups ----------------------------------------------------------------------------

TEST_F(eDrawContextTest, AViewGetsAGroupForEachQualifyingBinInEntryOrder) {
    eMaterialLayer* layer = Registered<eMaterialLayer>(5);
    // Entry 1 has no pass and entry 4 no material type, so neither qualifies. Entries 0, 2 and 3
    // remain and fill group slots 0, 1 and 2 without gaps, which means a slot number is not an
    // entry number.
    eRenderer* r = MakeRenderer({{1, 1, 0, layer}, {1, 0}, {2, 2, 0x40}, {2, 1}, {0, 2}});
    eDrawContext dc;
    dc.Reset(1, 0x3000);
    AddView(dc, r, eViewport(8, 16, 320, 240), 0);
    ASSERT_EQ(dc.GetNumPrimaryCulls(), 1);
    eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
    EXPECT_EQ(view->renderer, r);
    EXPECT_EQ(view->viewport, eViewport(8, 16, 320, 240));
    const int entries[] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        eInfoGroup* g = view->groups[k];
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->bin, r->GetEntry(entries[k]));
        // The group points at the view's own copy of the camera, not at the camera passed in.
        EXPECT_EQ(g->camera, &view->camera);
        // A view's group is a ring of one, linked to itself, unlike the groups of a sub-cull,
        // which are linked together.
        EXPECT_EQ(g->next, g);
        EXPECT_EQ(g->prev, g);
        EXPECT_EQ(g->first, nullptr);
        EXPECT_EQ(g->geom, nullptr);
    }
    // The first unused slot is null and so marks the end of the view's groups.
    EXPECT_EQ(view->groups[3], nullptr);
    EXPECT_EQ(view->groups[0]->materialTypeGUID, typeA->GetGUID());
    EXPECT_EQ(view->groups[0]->layer, layer);
    EXPECT_EQ(view->groups[0]->renderPassIndex, 0);
    EXPECT_EQ(view->groups[1]->materialTypeGUID, typeB->GetGUID());
    EXPECT_EQ(view->groups[1]->renderPassIndex, 1);
    EXPECT_EQ(view->groups[1]->excludedFlags, 0x40u);
    EXPECT_EQ(dc.GetNumInfoGroups(), 3);

    // The camera is copied; a renderer that does not resolve and a third view add nothing.
    camera.SetCullType(77);
    // The copy still has the cull type the camera had when the view was added. The type given to
    // AddView is not on it yet; it shows on the camera once the view is culled or drawn.
    EXPECT_EQ(view->camera.GetCullType(), 0u);
    dc.AddPrimaryCull(cHandleT<eRenderer>(), camera, eViewport(), camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 1,
                      1, nullptr, 0, nullptr, nullptr, 0, 0);
    // This one becomes the second view and fills the default limit of two; the next call is the
    // one that is refused.
    AddView(dc, r, eViewport(), 1);
    AddView(dc, r, eViewport(), 2);
    EXPECT_EQ(dc.GetNumPrimaryCulls(), 2);
}

TEST_F(eDrawContextTest, SixteenGroupsAtMostPerViewAndCurrently) {
    // Seventeen qualifying bins, one more than there are slots, so the last bin gets no group.
    eRenderer* r = MakeRenderer({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1},
                                 {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}});
    ASSERT_EQ(r->GetNumEntries(), 17);
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(view->groups[k]->bin, r->GetEntry(k));
    EXPECT_EQ(dc.GetNumInfoGroups(), 16);
    EXPECT_EQ(view->target, nullptr) << "nothing written past the slots";
    EXPECT_EQ(view->face, 0);

    // Now the same limit for the current groups, which AddInfoGroup fills outside any view. The
    // total rises from 16 to 32 because the view's groups still count.
    const eGeom* light = Geom();
    dc.ResetCullGroups(0x3000);
    dc.AddInfoGroup(cHandleT<eRenderer>(r), camera, light, nullptr, 0x8, nullptr);
    EXPECT_EQ(dc.GetNumCurrentCullGroups(), 16);
    EXPECT_EQ(dc.GetNumInfoGroups(), 32);
    eInfoGroup* ring = dc.GetSubCullGroupRing();
    eInfoGroup* g = ring;
    // Walks the ring by its next links while counting through the current groups, so both must
    // name the same groups in the same order. After sixteen steps the walk has to be back at its
    // start.
    for (int k = 0; k < 16; ++k, g = g->next) {
        EXPECT_EQ(g, dc.GetCurrentCullGroup(k));
        EXPECT_EQ(g->bin, r->GetEntry(k));
        EXPECT_EQ(g->geom, light);
        EXPECT_EQ(g->excludedFlags, 0x8u);
    }
    EXPECT_EQ(g, ring) << "one ring of sixteen";
}

// --- Queuing draw infos --------------------------------------------------------------------------

TEST_F(eDrawContextTest, InfosJoinTheCurrentGroupsOfTheirMaterialType) {
    eRenderer* r = MakeRenderer({{1, 1}, {2, 2}, {1, 2}});
    eDrawContext dc;
    // Mask 0x5 has bits 0x1 and 0x4. The first info's cull flags 0x4 share a bit with it, the
    // second's 0x2 do not, and the third's 0x1 would pass but has no material type.
    AddView(dc, r, eViewport(0, 0, 64, 64), 0, /*cullMask*/ 0x5);
    const eGeom* g = Geom();
    std::vector<bool> answers;
    fixture::Hooks().cull = [&](const eGeom& geom, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        // Nearly every argument has a value of its own, so that a mix-up of two fields shows in
        // the checks below.
        answers.push_back(d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendAlpha, 1, 2, 1, 0x4,
                                    0x3, &geom, 9, 12.5f, 0.5f, 0x41));
        answers.push_back(d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 1, 0, 0, 0x2,
                                    0, &geom, 1, 0.0f, 1.0f, 0x7F));  // cull flags miss the mask
        answers.push_back(d.AddInfo(cHandleT<eMaterialType>(), eMaterialRenderState::kBlendOpaque, 1, 0, 0, 0x1, 0,
                                    &geom, 2, 0.0f, 1.0f, 0x7F));  // no type
    };
    dc.Cull(g);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    const eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
    EXPECT_EQ(view->groups[1]->first, nullptr);
    // Entries 0 and 2 are both of type A, so one AddInfo call queues an info in each of them. The
    // two differ in the pass index, which comes from the group's bin.
    for (int k : {0, 2}) {
        SCOPED_TRACE(k);
        const eInfo* info = view->groups[k]->first;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->next, nullptr);
        EXPECT_EQ(info->geom, g);
        EXPECT_EQ(info->material, nullptr);
        EXPECT_EQ(info->index, 9u);
        EXPECT_EQ(info->distance, 12.5f);
        EXPECT_EQ(info->opacity, 0.5f);
        EXPECT_EQ(info->clipMask, 0x41);
        EXPECT_EQ(info->vertexFormat, 1);
        EXPECT_EQ(info->vertexType, 2);
        EXPECT_EQ(info->pixelFormat, 1);
        EXPECT_EQ(info->renderPass, k == 0 ? 0 : 1);
        EXPECT_EQ(info->flags, 0u);
        EXPECT_EQ(info->scissor, eInfo::kNoScissor);
        for (short s : info->subCulls) EXPECT_EQ(s, -1);
        // 0x3 | 0x1000 (opacity 0.5) | 0x2000 (alpha blend) | 31 << 4.
        EXPECT_EQ(info->sortKey, 0x31F3u);
    }
}

TEST_F(eDrawContextTest, TheInfoAfterTheLimitIsDroppedAndTheOthersDraw) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    const eGeom* g = Geom();
    int taken = 0;
    bool last = true;
    fixture::Hooks().cull = [&](const eGeom& geom, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        // Fills the default limit of 5000 exactly; each accepted info adds 1 to the count.
        for (unsigned int i = 0; i < 5000; ++i)
            taken += d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0,
                               &geom, i, 0.0f, 1.0f, 0x7F);
        last = d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom,
                         5000, 0.0f, 1.0f, 0x7F);
    };
    dc.Cull(g);
    EXPECT_EQ(taken, 5000);
    EXPECT_FALSE(last);
    EXPECT_EQ(dc.GetNumDrawInfos(), 5000);
    dc.Draw();
    const std::vector<unsigned int> drawn = DrawnIndices();
    ASSERT_EQ(drawn.size(), 5000u);
    // The infos are alike except for their index, so the index alone decides their order.
    for (unsigned int i = 0; i < 5000; ++i) ASSERT_EQ(drawn[i], i) << "sorted by index";
}

TEST_F(eDrawContextTest, TheSortKeyCarriesFlagsTranslucencyBlendingAndLayerPriority) {
    eMaterialLayer* low = Registered<eMaterialLayer>(6);
    eMaterialLayer* high = Registered<eMaterialLayer>(7);
    // The layer's place in the key is its priority plus 31, shifted left by 4. Priority -31 gives
    // 0, priority 2 gives 33 << 4 = 0x210, and no layer counts as priority 0, which gives 0x1F0.
    low->SetPriority(-31);
    high->SetPriority(2);
    struct {
        unsigned int flags;
        float opacity;
        eMaterialRenderState::eBlendMode blend;
        const eMaterialLayer* layer;
        unsigned int key;
    } cases[] = {
        {0x4000, 1.0f, eMaterialRenderState::kBlendOpaque, nullptr, 0x41F0},
        {0x3, 0.5f, eMaterialRenderState::kBlendOpaque, nullptr, 0x11F3},
        {0x0, 1.0f, eMaterialRenderState::kBlendAlpha, high, 0x2210},
        {0x0, 0.99f, eMaterialRenderState::kBlendAdditive, low, 0x3000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eDrawContext::MakeSortKey(c.flags, c.opacity, c.blend, c.layer), c.key) << c.flags;

    // An info takes the layer of its group's bin.
    eRenderer* r = MakeRenderer({{1, 1, 0, high}});
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    eInfoGroup* group = dc.GetPrimaryCull(0)->groups[0];
    // AddInfoEx queues straight into the given group, so no cull is needed and no material type
    // has to match.
    ASSERT_TRUE(dc.AddInfoEx(group, nullptr, nullptr, eMaterialRenderState::kBlendAlpha, 7, 0, 0, 0, 0, Geom(), 0,
                             nullptr, 0.0f, 1.0f, 0x7F));
    EXPECT_EQ(group->first->layer, high);
    EXPECT_EQ(group->first->sortKey, 0x2210u);
    EXPECT_EQ(group->first->extra, 7u);
}

// --- Sort order ----------------------------------------------------------------------------------

class eDrawListOrder : public ::testing::Test {
protected:
    // Geoms 1 and 2 share the lower template, so geom 0 has the lower address and
    // the higher template.
    eDrawListOrder() {
        geoms[0].SetTemplate(&templates[1]);
        geoms[1].SetTemplate(&templates[0]);
        geoms[2].SetTemplate(&templates[0]);
        geoms[3].SetTemplate(&templates[1]);
    }
    // A draw info of geom 0 with everything else zero.
    eInfo Base() const {
        // Value initialisation zeroes the fields, so two infos from here tie on every criterion
        // until a test changes one. The sub-culls are set to -1 because 0 is a valid sub-cull
        // index.
        eInfo i{};
        i.geom = &geoms[0];
        for (short& s : i.subCulls) s = -1;
        return i;
    }
    // Links the infos in the order given; answers the first.
    static eInfo* Link(std::vector<eInfo>& infos) {
        // The links point into the vector, so it must not grow or be reallocated while the list is
        // in use. Writing i + 1 < size() keeps the loop from running on an empty vector, where
        // size() - 1 would wrap round.
        for (size_t i = 0; i + 1 < infos.size(); ++i) infos[i].next = &infos[i + 1];
        if (!infos.empty()) infos.back().next = nullptr;
        return infos.empty() ? nullptr : &infos[0];
    }
    // Collects addresses rather than values, so a test can tell equal infos apart and see that
    // sorting changes links and does not move the infos.
    static std::vector<const eInfo*> Order(const eInfo* first) {
        std::vector<const eInfo*> v;
        for (; first; first = first->next) v.push_back(first);
        return v;
    }
    // Declared before the geoms that point at them, so the templates are destroyed after the
    // geoms.
    tStaticGeomTemplate templates[2] = {tStaticGeomTemplate(nullptr), tStaticGeomTemplate(nullptr)};
    tStaticGeom geoms[4] = {tStaticGeom(nullptr), tStaticGeom(nullptr), tStaticGeom(nullptr), tStaticGeom(nullptr)};
    // Two bytes whose addresses pose as materials and material templates. There is no such object
    // behind them, so the sort may compare these pointers but must not follow them.
    char things[2] = {};
};

TEST_F(eDrawListOrder, TheComparisonChainDecidesInItsOrder) {
    // Objects of one array: their addresses rise with the index.
    const eGeom* geomLo = &geoms[1];
    const eGeom* geomHi = &geoms[2];
    const auto* lo = reinterpret_cast<const eMaterial*>(&things[0]);
    const auto* hi = reinterpret_cast<const eMaterial*>(&things[1]);
    const auto* tlo = reinterpret_cast<const eMaterialTemplate*>(&things[0]);
    const auto* thi = reinterpret_cast<const eMaterialTemplate*>(&things[1]);
    // Each pair: what the info that must come first has, what the other has.
    auto check = [&](const char* what, const std::function<void(eInfo&)>& a, const std::function<void(eInfo&)>& b) {
        SCOPED_TRACE(what);
        // The info that must come last is put first, so the sort has to swap the pair. Further
        // down the contents are exchanged and linked anew, and a pair already in order has to stay
        // as it is.
        std::vector<eInfo> infos = {Base(), Base()};
        b(infos[0]);
        a(infos[1]);
        const eInfo* first = eDrawContext::SortInfoList(Link(infos));
        EXPECT_EQ(Order(first), (std::vector<const eInfo*>{&infos[1], &infos[0]}));
        EXPECT_TRUE(eDrawContext::InfoPrecedes(infos[1], infos[0]));
        EXPECT_FALSE(eDrawContext::InfoPrecedes(infos[0], infos[1]));
        std::swap(infos[0], infos[1]);
        first = eDrawContext::SortInfoList(Link(infos));
        EXPECT_EQ(Order(first), (std::vector<const eInfo*>{&infos[0], &infos[1]}));
    };
    // In most pairs the info that must come first would lose on a later criterion, so a pass shows
    // the order of the criteria and not just that each one counts.
    check("key without its low bits", [](eInfo& i) { i.sortKey = 0x1F2; }, [](eInfo& i) { i.sortKey = 0x201; });
    check("farther first by distance", [](eInfo& i) { i.sortKey = 0x4000; i.distance = 10.0f; },
          [](eInfo& i) { i.sortKey = 0x4000; i.distance = 5.0f; });
    // The low bits alone would put 0x4001 ahead of 0x4003, but with 0x4000 set the greater
    // distance, 2 against 1, is looked at before them.
    check("distance before the low bits", [](eInfo& i) { i.sortKey = 0x4003; i.distance = 2.0f; },
          [](eInfo& i) { i.sortKey = 0x4001; i.distance = 1.0f; });
    // The first info has the higher index, 9 against 0, yet wins by the low bits, 1 against 2.
    check("low bits of the key", [](eInfo& i) { i.sortKey = 0x101; i.index = 9; },
          [](eInfo& i) { i.sortKey = 0x102; });
    check("pixel format", [](eInfo& i) { i.pixelFormat = 0; i.vertexFormat = 2; },
          [](eInfo& i) { i.pixelFormat = 1; });
    check("vertex format", [](eInfo& i) { i.vertexFormat = 0; i.index = 5; }, [](eInfo& i) { i.vertexFormat = 2; });
    check("template identity", [&](eInfo& i) { i.materialTemplate = tlo; i.material = hi; },
          [&](eInfo& i) { i.materialTemplate = thi; i.material = lo; });
    check("material identity", [&](eInfo& i) { i.material = lo; i.geom = geomHi; },
          [&](eInfo& i) { i.material = hi; i.geom = geomLo; });
    // Geom 1 has the higher address but the lower template, so it comes first only if the
    // templates are compared before the geoms themselves.
    check("the geom's template identity", [&](eInfo& i) { i.geom = &geoms[1]; i.index = 3; },
          [&](eInfo& i) { i.geom = &geoms[0]; });
    // Geoms 1 and 2 share a template, which leaves their own addresses to decide before the index.
    check("geom identity", [&](eInfo& i) { i.geom = geomLo; i.index = 8; }, [&](eInfo& i) { i.geom = geomHi; });
    check("index", [](eInfo& i) { i.index = 1; }, [](eInfo& i) { i.index = 2; });
}

TEST_F(eDrawListOrder, EqualInfosKeepTheirListOrder) {
    // Without 0x4000 the distance does not count.
    std::vector<eInfo> infos = {Base(), Base(), Base(), Base()};
    // The distances 1, 9, 0 and 4 are in neither rising nor falling order, so any use of them
    // would disturb the list.
    infos[0].distance = 1.0f;
    infos[1].distance = 9.0f;
    infos[3].distance = 4.0f;
    const eInfo* first = eDrawContext::SortInfoList(Link(infos));
    EXPECT_EQ(Order(first), (std::vector<const eInfo*>{&infos[0], &infos[1], &infos[2], &infos[3]}));
    // An empty list is allowed and gives an empty list.
    EXPECT_EQ(eDrawContext::SortInfoList(nullptr), nullptr);
}

TEST_F(eDrawListOrder, TheListSortAgreesWithAStableSortOfAnArray) {
    // Two of the five keys have 0x4000, so the random lists mix infos whose distance counts with
    // infos whose distance does not.
    const unsigned int keys[] = {0x1F0, 0x1F1, 0x41F0, 0x41F2, 0x31F0};
    // A fixed range of seeds, so that a failure comes back on every run.
    for (unsigned int seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // The C++ standard fixes the output of this generator, and taking remainders avoids the
        // library's distributions, whose results may differ between implementations.
        std::mt19937 random(seed);
        // Very short lists, sizes at and just past a power of two, and long odd ones, where a list
        // merge sort meets runs of unequal length.
        for (int size : {1, 2, 3, 5, 16, 17, 1000, 3001}) {
            SCOPED_TRACE(size);
            std::vector<eInfo> infos(static_cast<size_t>(size), Base());
            for (eInfo& i : infos) {
                i.sortKey = keys[random() % 5];
                i.distance = static_cast<float>(random() % 4);
                i.pixelFormat = static_cast<unsigned char>(random() % 2);
                i.geom = &geoms[random() % 4];
                // The few possible values produce many complete ties in the long lists, which is
                // what puts the stability to the test.
                i.index = random() % 3;
            }
            std::vector<const eInfo*> expected;
            for (const eInfo& i : infos) expected.push_back(&i);
            // Sorts pointers and leaves the infos in place, so the result can be compared by
            // address with the list. Sharing InfoPrecedes means this checks the sorting, while the
            // comparison itself is checked by the pair test above.
            std::stable_sort(expected.begin(), expected.end(),
                             [](const eInfo* a, const eInfo* b) { return eDrawContext::InfoPrecedes(*a, *b); });
            ASSERT_EQ(Order(eDrawContext::SortInfoList(Link(infos))), expected);
        }
    }
}

// --- Scissors ------------------------------------------------------------------------------------

TEST_F(eDrawContextTest, ScissorRectanglesAreSharedAndLimited) {
    eDrawContext dc;
    const eViewport a(1, 2, 3, 4);
    EXPECT_EQ(dc.AddScissorRect(a), 0);
    EXPECT_EQ(dc.AddScissorRect(eViewport(5, 6, 7, 8)), 1);
    // A rectangle equal to one already stored gets that one's index back and takes no new place.
    EXPECT_EQ(dc.AddScissorRect(a), 0);
    // Fills the indices 2 to 255, which brings the table to its limit of 256. The changing first
    // coordinate keeps the rectangles different, as equal ones would be shared.
    for (int i = 2; i < 256; ++i) ASSERT_EQ(dc.AddScissorRect(eViewport(i, 0, 10, 10)), i);
    dc.SetCurrentScissor(7);
    // With the table full, a new rectangle cannot be stored, so the answer falls back to whatever
    // scissor is current, here 7.
    EXPECT_EQ(dc.AddScissorRect(eViewport(0, 0, 999, 1)), 7) << "the 257th gets the current index";
    EXPECT_EQ(dc.GetNumScissorRects(), 256);
    dc.UpdateScissorRect(255, eViewport(20, 30, 40, 50));
    EXPECT_EQ(dc.GetScissorRect(255), eViewport(20, 30, 40, 50));
    dc.Reset(1, 0x3000);
    EXPECT_EQ(dc.GetNumScissorRects(), 0);
    EXPECT_EQ(dc.GetCurrentScissor(), -1);
}

TEST_F(eDrawContextTest, InfosDrawWithTheirScissorAndTheLastRectangleIsNotTheViewport) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 320, 240), 0);
    // The first coordinate equals the index, so the scissor seen at a draw tells which rectangle
    // was used.
    for (int i = 0; i < 256; ++i) dc.AddScissorRect(eViewport(i, 1, 2, 3));
    const eGeom* g = Geom();
    // An info takes the scissor that is current when it is queued. Changing it between the culls
    // therefore gives the three infos different ones, although they are drawn together later.
    dc.SetCurrentScissor(255);
    CullInfos(dc, g, 0, 1);
    dc.SetCurrentScissor(-1);
    // Index 255 and no scissor at all must stay distinct once stored in an info; a field of one
    // byte would confuse 255 with -1.
    CullInfos(dc, g, 1, 1);
    dc.SetCurrentScissor(3);
    CullInfos(dc, g, 2, 1);
    std::vector<std::vector<u32>> seen;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera&, const eInfo&) {
        // Read inside the draw hook, because the scissor state changes from one info to the next
        // and would show just the last one afterwards.
        const u32* s = host::GXState().scissor;
        seen.push_back({s[0], s[1], s[2], s[3]});
    };
    dc.Draw();
    ASSERT_EQ(fixture::Hooks().draws.size(), 3u);
    EXPECT_EQ(fixture::Hooks().draws[0].scissor, 255);
    EXPECT_EQ(fixture::Hooks().draws[1].scissor, -1);
    EXPECT_EQ(seen[0], (std::vector<u32>{255, 1, 2, 3}));
    EXPECT_EQ(seen[1], (std::vector<u32>{0, 0, 320, 240})) << "none: the camera's viewport";
    EXPECT_EQ(seen[2], (std::vector<u32>{3, 1, 2, 3}));
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(eDrawContextTest, DrawingWithoutViewsDoesNothing) {
    eDrawContext dc;
    // Commands is compared with this mark, so a draw without views must not issue graphics
    // commands.
    Mark();
    dc.Draw();
    EXPECT_EQ(Commands(), 0u);
    EXPECT_TRUE(s_events.empty());
}

TEST_F(eDrawContextTest, TheLastViewAddedIsDrawnFirst) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    dc.SetViewport(nullptr, true);
    AddView(dc, r, eViewport(0, 0, 320, 240), 1);
    AddView(dc, r, eViewport(320, 0, 320, 240), 2);
    const eGeom* g = Geom();
    // Both views get the geom's info; its index tells the view (cull ids rise).
    unsigned int view = 10;
    fixture::Hooks().cull = [&](const eGeom& geom, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom, ++view,
                  0.0f, 1.0f, 0x7F);
    };
    dc.Cull(g);
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera& cam, const eInfo& info) {
        s_events.push_back({'d', info.index});
        EXPECT_EQ(cam.GetViewport(), info.index == 11 ? eViewport(0, 0, 320, 240) : eViewport(320, 0, 320, 240));
    };
    dc.Draw();
    // Views are culled in the order they were added but drawn in reverse. Within a view the draws
    // come first, then the callback after the entries, then the one after the end.
    const std::vector<Event> expected = {{'d', 12}, {'e', 2}, {'E', 2}, {'d', 11}, {'e', 1}, {'E', 1}};
    EXPECT_EQ(s_events, expected);
    EXPECT_EQ(s_viewportSeen, eViewport(0, 0, 320, 240));
    // The view's state is given back afterwards.
    EXPECT_EQ(dc.GetViewport(), eViewport(0, 0, 640, 480));
    EXPECT_EQ(dc.GetMainViewport(), eViewport(0, 0, 640, 480));
    EXPECT_EQ(dc.GetCurrentPrimaryCull(), nullptr);
}

TEST_F(eDrawContextTest, ABinWithoutAGroupOfItsOwnLeavesTheNextGroupToItsBin) {
    // The middle bin has no material type, so the view has groups for bins 0 and 2.
    eRenderer* r = MakeRenderer({{1, 1}, {0, 1}, {2, 2}, {1, 1, 0, nullptr, 0x999}});
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    const eGeom* g = Geom();
    fixture::Hooks().cull = [&](const eGeom& geom, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom, 1, 0.0f,
                  1.0f, 0x7F);
        d.AddInfo(cHandleT<eMaterialType>(typeB), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom, 2, 0.0f,
                  1.0f, 0x7F);
    };
    dc.Cull(g);
    // The last bin writes into a buffer the renderer does not have: never drawn, and
    // its type-A group (the third) never filled since it has none of its own either.
    EXPECT_EQ(dc.GetNumInfoGroups(), 3);
    std::vector<const eRenderBin*> bins;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext& d, const eCamera&, const eInfo&) {
        bins.push_back(d.GetCurrentBin());
    };
    dc.Draw();
    // The type A info is drawn once, for entry 0, as entry 3 is not drawn.
    EXPECT_EQ(DrawnIndices(), (std::vector<unsigned int>{1, 2}));
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0], r->GetEntry(0));
    // Had the groups been taken by position, the second group would have been drawn under entry 1
    // or not at all.
    EXPECT_EQ(bins[1], r->GetEntry(2));
    EXPECT_EQ(dc.GetCurrentBin(), nullptr);
}

TEST_F(eDrawContextTest, DrawChangeFlagsTellANewGeomOrTemplate) {
    tStaticGeomTemplate t1(nullptr), t2(nullptr);
    tStaticGeom* g1 = Geom();
    tStaticGeom* g2 = Geom();
    tStaticGeom* g3 = Geom();
    g1->SetTemplate(&t1);
    g2->SetTemplate(&t1);
    g3->SetTemplate(&t2);
    std::vector<eInfo> infos(5);
    // The order covers a first geom, a repeat, a new geom with the same template, and a new geom
    // with a new template.
    const eGeom* order[] = {g1, g1, g2, g3, g3};
    for (size_t i = 0; i < infos.size(); ++i) {
        infos[i] = eInfo{};
        infos[i].geom = order[i];
        infos[i].scissor = eInfo::kNoScissor;
        infos[i].next = i + 1 < infos.size() ? &infos[i + 1] : nullptr;
    }
    eDrawContext dc;
    // The list is drawn directly, without a view or a sort, so the infos keep the order given
    // above.
    dc.DrawInfoList(&infos[0], camera, false, false);
    std::vector<unsigned int> flags;
    for (const fixture::GeomDraw& d : fixture::Hooks().draws) flags.push_back(d.changeFlags);
    // Bit 2 tells a new geom and bit 1 a new template. So g1 starts with 3, its repeat gives 0, g2
    // shares t1 and gives 2, g3 changes both and gives 3, and its repeat gives 0.
    EXPECT_EQ(flags, (std::vector<unsigned int>{3, 0, 2, 3, 0}));
}

// --- Sub-culls -----------------------------------------------------------------------------------

TEST_F(eDrawContextTest, SubCullsAreLimitedAndGiveBackTheirInfos) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    // 512 sub-culls fit and get rising indices; the next is answered with -1. The Reset that
    // follows empties the table, so the light added later gets index 0.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(dc.AddSubCull(nullptr, 0, 0, 0), i);
    EXPECT_EQ(dc.AddSubCull(nullptr, 0, 0, 0), -1);
    dc.Reset(1, 0x3000);

    // With this set, the renderer runs the waiting sub-culls before its own entries, which is why
    // the light's infos come before the lit geom's.
    r->SetDrawSubCullsFirst(true);
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    const eGeom* light = Geom();
    const eGeom* lit = Geom();
    CullInfos(dc, lit, 100, 2);
    // The light's pass adds groups of its own and three infos into them.
    std::vector<std::pair<int, unsigned int>> subCulls;
    fixture::Hooks().subCull = [&](const eGeom& geom, eDrawContext& d, const eCamera& cam, int user2,
                                   unsigned int user) {
        subCulls.push_back({user2, user});
        EXPECT_EQ(cam.GetCullType(), 6u);
        // Starts a fresh set of current groups, so that the infos below go into the light's own
        // group and not into those of the view.
        d.ResetCullGroups(0x3000);
        d.AddInfoGroup(cHandleT<eRenderer>(r), cam, &geom, nullptr, 0, nullptr);
        for (unsigned int i = 0; i < 3; ++i)
            d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom, i,
                      0.0f, 1.0f, 0x7F);
    };
    // The arguments after the geom are the user value, the camera's cull type and a second user
    // value. The hook gets them back as user 4, cull type 6 and user2 5.
    EXPECT_EQ(dc.AddSubCull(light, 4, 6, 5), 0);
    const int before = dc.GetNumDrawInfos();
    ASSERT_EQ(before, 2);
    dc.Draw();
    EXPECT_EQ((subCulls), (std::vector<std::pair<int, unsigned int>>{{5, 4}}));
    EXPECT_EQ(DrawnIndices(), (std::vector<unsigned int>{0, 1, 2, 100, 101}));
    // The three infos of the sub-cull are given back once drawn, so the next one can use the same
    // space. The view's own two remain.
    EXPECT_EQ(dc.GetNumDrawInfos(), before);
    EXPECT_EQ(dc.GetSubCullGroupRing(), nullptr);
    // The sub-cull ran with cull type 6 on the camera; afterwards the view's own type is back.
    EXPECT_EQ(dc.GetPrimaryCull(0)->camera.GetCullType(), 1u);
}

TEST_F(eDrawContextTest, AnInfoDrawsTheSubCullsItNamesFirst) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    dc.Reset(1, 0x3000);
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    const eGeom* light = Geom();
    const eGeom* lit = Geom();
    // Here the renderer is not told to draw sub-culls first. The light's pass runs because an info
    // names its index.
    const int sub = dc.AddSubCull(light, 0, 1, 0);
    fixture::Hooks().subCull = [&](const eGeom& geom, eDrawContext& d, const eCamera& cam, int, unsigned int) {
        d.ResetCullGroups(0x3000);
        d.AddInfoGroup(cHandleT<eRenderer>(r), cam, &geom, nullptr, 0, nullptr);
        d.AddInfo(cHandleT<eMaterialType>(typeA), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &geom, 50, 0.0f,
                  1.0f, 0x7F);
    };
    // -1 marks an unused place among the four sub-culls an info can name.
    const short subCulls[4] = {static_cast<short>(sub), -1, -1, -1};
    eInfoGroup* group = dc.GetPrimaryCull(0)->groups[0];
    ASSERT_TRUE(dc.AddInfoEx(group, nullptr, nullptr, eMaterialRenderState::kBlendOpaque, 0, 0, 0, 0, 0, lit, 7,
                             subCulls, 0.0f, 1.0f, 0x7F));
    EXPECT_EQ(group->first->flags, unsigned{eDrawContext::kInfoHasSubCulls});
    dc.Draw();
    // The light's info 50 is drawn before info 7, although 7 is the lower index, because its pass
    // runs in full before the info that names it.
    EXPECT_EQ(DrawnIndices(), (std::vector<unsigned int>{50, 7}));
    EXPECT_EQ(dc.GetNumDrawInfos(), 1);
}

// --- Culling single geoms ------------------------------------------------------------------------

TEST_F(eDrawContextTest, CullingOneGeomGivesEachViewAFreshIdAndAllPlanesPassed) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    // The two views differ in mask, cull type and viewport, so the hook can show that each of
    // these is switched per view.
    AddView(dc, r, eViewport(0, 0, 320, 240), 0, 0x1, 3);
    AddView(dc, r, eViewport(320, 0, 320, 240), 1, 0x2, 5);
    struct Seen {
        unsigned int id, clip, visibility, cullType, mask;
        eViewport viewport;
    };
    std::vector<Seen> seen;
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext& d, const eCamera& cam, unsigned int id,
                                unsigned int clip, unsigned int visibility) {
        seen.push_back({id, clip, visibility, cam.GetCullType(), d.GetCullMask(), cam.GetViewport()});
        EXPECT_EQ(d.GetNumCurrentCullGroups(), 1);
        EXPECT_EQ(d.GetGeomMask(), 0x3000u);
    };
    dc.Cull(Geom());
    ASSERT_EQ(seen.size(), 2u);
    // The id rises by one from view to view and is not 0. A geom could thus tell whether it was
    // already met in the current view.
    EXPECT_EQ(seen[1].id, seen[0].id + 1);
    EXPECT_NE(seen[0].id, 0u);
    for (const Seen& s : seen) {
        // A single geom is not tested against the frustum first, so it is handed the full clip
        // mask 0x7F.
        EXPECT_EQ(s.clip, 0x7Fu);
        EXPECT_EQ(s.visibility, 2u);
    }
    EXPECT_EQ(seen[0].cullType, 3u);
    EXPECT_EQ(seen[1].cullType, 5u);
    EXPECT_EQ(seen[0].mask, 0x1u);
    EXPECT_EQ(seen[1].mask, 0x2u);
    EXPECT_EQ(seen[1].viewport, eViewport(320, 0, 320, 240));
}

// --- Current renderer ----------------------------------------------------------------------------

std::vector<std::pair<eRenderer*, eRenderer*>> s_changes;
// Notes the change and then forwards to the standard handler. Without that call the new renderer
// would not get its size, which the test checks as well.
void LogChange(cHandleT<eRenderer> previous, cHandleT<eRenderer> next) {
    s_changes.push_back({previous.Get(), next.Get()});
    eDrawContext::OnRendererChanged(previous, next);
}

TEST_F(eDrawContextTest, ChangingTheCurrentRendererInitialisesTheNewOne) {
    eRenderer* a = MakeRenderer({});
    eRenderer* b = MakeRenderer({});
    // The current renderer and its hook are statics shared by the tests, and a and b are deleted
    // in TearDown, so both values must be put back before the test ends.
    const cHandleT<eRenderer> saved = eDrawContext::s_hCurrentRenderer;
    auto* const savedHook = eDrawContext::s_pOnRendererChanged;
    eDrawContext::s_pOnRendererChanged = &LogChange;
    s_changes.clear();
    eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>(a));
    EXPECT_EQ(eDrawContext::GetCurrentRendererHandle().Get(), a);
    EXPECT_EQ(a->GetMaxWidth(), 640);
    EXPECT_EQ(a->GetMaxHeight(), 480);
    eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>(b));
    EXPECT_EQ(b->GetMaxWidth(), 640);
    a->SetMaxWidthHeight(0, 0);
    // Calls the handler directly with equal handles. The hook is not involved, so s_changes gets
    // no entry, and the width of 0 set just before must survive.
    eDrawContext::OnRendererChanged(cHandleT<eRenderer>(a), cHandleT<eRenderer>(a));
    EXPECT_EQ(a->GetMaxWidth(), 0) << "no change, nothing done";
    const std::vector<std::pair<eRenderer*, eRenderer*>> expected = {{saved.Get(), a}, {a, b}};
    EXPECT_EQ(s_changes, expected);
    // The hook is put back first and the handle is assigned directly, not through
    // SetCurrentRendererHandle, so restoring triggers no change handling.
    eDrawContext::s_pOnRendererChanged = savedHook;
    eDrawContext::s_hCurrentRenderer = saved;
}

TEST_F(eDrawContextTest, TheDefaultPassComesFromTheRendererConfiguration) {
    EXPECT_EQ(eDrawContext::GetDefaultRenderPassIndex(), 0);
    eConfigWii config(nullptr);
    eRendererConfig* rc = eRendererConfig::Create();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(eDrawContext::GetDefaultRenderPassIndex(), 0) << "no pass";
    // An index of 3 cannot be mistaken for the fallback 0 or for the indices given in SetUp.
    pass1->SetIndex(3);
    rc->SetDefaultRenderPass(cHandleT<eRenderPass>(pass1));
    EXPECT_EQ(eDrawContext::GetDefaultRenderPassIndex(), 3);
    eDrawContext dc;
    EXPECT_EQ(dc.GetDefaultRenderPass(), 3);
    eRendererConfig::Uninitialize();
}

// --- Textures made for each view ------------------------------------------------------------------

// A frame-buffer texture (remade for every view) or a plain one, counting what it makes.
class tViewTexture : public eFrameBufferTexture {
public:
    explicit tViewTexture(bool perView) {
        // Clears the one flag that has a texture made again for every view. The complement is an
        // int, hence the cast back to the type of the flags.
        if (!perView) m_nStateFlags &= static_cast<unsigned char>(~kRegeneratePerView);
    }
    // Makes nothing and just counts, so the counter shows how often GenerateTexture decided that a
    // texture was due.
    void AllocTexture(eDrawContext&, const eCamera&) override { ++made; }
    int made = 0;
};

TEST_F(eDrawContextTest, ATextureRemadePerViewIsMadeInEachViewAnotherOnce) {
    eRenderer* r = MakeRenderer({{1, 1}});
    eDrawContext dc;
    AddView(dc, r, eViewport(0, 0, 64, 64), 0);
    AddView(dc, r, eViewport(0, 0, 32, 32), 1);
    tViewTexture perView(true), once(false);
    std::vector<const void*> views;
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext& d, const eCamera& c, unsigned int, unsigned int,
                                unsigned int) {
        // The address is kept merely to identify the view and is compared later with the one each
        // texture remembers.
        views.push_back(d.GetCurrentPrimaryCull());
        for (int i = 0; i < 2; ++i) {  // twice in one view makes nothing more
            perView.GenerateTexture(d, c);
            once.GenerateTexture(d, c);
        }
    };
    dc.Cull(Geom());
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    fixture::Hooks().cull = nullptr;
    ASSERT_EQ(views.size(), 2u);
    EXPECT_NE(views[0], views[1]);
    // Four calls in two views make the texture twice, once per view. The plain texture is made at
    // the first call and still names the first view.
    EXPECT_EQ(perView.made, 2);
    EXPECT_EQ(perView.GetGeneratedView(), views[1]);
    EXPECT_EQ(once.made, 1);
    EXPECT_EQ(once.GetGeneratedView(), views[0]);
}

}  // namespace
