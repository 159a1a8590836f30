// Render surfaces and targets: the two pools, allocation and wrapping, selection
// with its clear rule and its nesting, and the render-target cache with its
// matching, reference counts and eviction across frame numbers.
#include "render/eRenderTarget.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/support/RenderStateFixture.h"

namespace {

using eFormat = eRenderSurface::eFormat;
constexpr eRenderSurface::eSurfaceType k2D = eRenderSurface::kSurfaceType2D;
// A slot given kNone asks for no surface, and that is the kind of request that succeeds in these
// tests; kColor makes a request need a surface, and it fails.
constexpr eFormat kNone = eRenderSurface::kFormatNone;
constexpr eFormat kColor = eRenderSurface::kFormatBackBuffer;

// The head entry is checked as well as the count: an allocation that took an entry, wrote 640 by
// 480 into it and put it back would leave the count right but the entry dirty.
TEST(eRenderSurfaceMgr, AllocatingASurfaceFailsAndLeavesThePoolAsItWas) {
    const int free = eRenderSurfaceMgr::GetNumFree();
    const eRenderSurface* head = eRenderSurfaceMgr::s_pFirstFree;
    EXPECT_EQ(free + eRenderSurfaceMgr::GetNumAllocated(), eRenderSurfaceMgr::kNumSurfaces);
    EXPECT_EQ(eRenderSurfaceMgr::Allocate(k2D, kColor, 640, 480, 0xC1), nullptr);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), free);
    EXPECT_EQ(eRenderSurfaceMgr::s_pFirstFree, head);
    EXPECT_EQ(head->format, kNone);
    EXPECT_EQ(head->width, 0);
    eRenderSurfaceMgr::Free(nullptr);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), free);
}

// Drains the pool through Allocate, which answers with null once nothing is left. The number taken
// must equal the free count noted at the start, so each free entry can be had and none beyond
// them.
TEST(eRenderTargetMgr, TargetsWithoutSurfacesComeUntilThePoolIsEmpty) {
    const int free = eRenderTargetMgr::GetNumFree();
    std::vector<eRenderTarget*> taken;
    for (;;) {
        eRenderTarget* t = eRenderTargetMgr::Allocate(k2D, 64, 32, 0, kNone, kNone);
        if (!t) break;
        taken.push_back(t);
    }
    EXPECT_EQ(static_cast<int>(taken.size()), free);
    // Create draws on the same pool, so with the pool drained it returns null too, even though it
    // is asked to wrap nothing.
    EXPECT_EQ(eRenderTargetMgr::Create(nullptr, nullptr), nullptr);
    // Surfaces come from the size of the first one: none here.
    EXPECT_EQ(taken[0]->width, 0);
    EXPECT_EQ(taken[0]->flags, 0u);
    for (eRenderTarget* t : taken) eRenderTargetMgr::Free(t);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free);
}

// The two requests differ in what they want: the first two colours and a depth, the second only a
// depth. Either way the target itself must return to its pool along with whatever was gathered for
// it, so both free counts end where they began.
TEST(eRenderTargetMgr, ATargetWhoseSurfaceCannotBeHadGivesEverythingBack) {
    const int targets = eRenderTargetMgr::GetNumFree(), surfaces = eRenderSurfaceMgr::GetNumFree();
    const eFormat colours[2] = {kColor, kColor};
    EXPECT_EQ(eRenderTargetMgr::Allocate(k2D, 64, 64, 0, 2, colours, eRenderSurface::kFormatDepth), nullptr);
    EXPECT_EQ(eRenderTargetMgr::Allocate(k2D, 64, 64, 0, kNone, eRenderSurface::kFormatDepth), nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), surfaces);
}

TEST(eRenderTargetMgr, WrappedSurfacesStayWithTheirOwner) {
    const int targets = eRenderTargetMgr::GetNumFree(), surfaces = eRenderSurfaceMgr::GetNumFree();
    // These two live on the test's stack, outside the surface pool. Only the colour is given a
    // size, so the 128 by 64 the target reports must come from it.
    eRenderSurface colour, depth;
    colour.width = 128;
    colour.height = 64;
    depth.format = eRenderSurface::kFormatDepth;
    eRenderTarget* t = eRenderTargetMgr::Create(&colour, &depth);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, static_cast<unsigned int>(eRenderTarget::kWrapsSurfaces));
    EXPECT_EQ(t->width, 128);
    EXPECT_EQ(t->height, 64);
    EXPECT_EQ(t->GetSurface(0), &colour);
    EXPECT_EQ(t->GetSurface(eRenderTarget::kDepthSurface), &depth);

    // On a wrapping target the two partial frees only empty slots: first the depth, with the
    // colour still reachable, then the colour. The target itself stays in use until Free.
    eRenderTargetMgr::FreeDepth(t);
    EXPECT_EQ(t->GetSurface(eRenderTarget::kDepthSurface), nullptr);
    EXPECT_EQ(t->GetSurface(0), &colour);
    eRenderTargetMgr::FreeColor(t);
    EXPECT_EQ(t->GetSurface(0), nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets - 1) << "the target stays";
    eRenderTargetMgr::Free(t);

    // The second round frees a target that still holds both surfaces, so Free itself has to let go
    // of them without clearing them or linking them into the pool, where they would dangle once
    // the test returns.
    t = eRenderTargetMgr::Create(&colour, &depth);
    eRenderTargetMgr::Free(t);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), surfaces) << "no surface joined the pool";
    EXPECT_EQ(colour.prev, nullptr);
    EXPECT_EQ(depth.next, nullptr);
    EXPECT_EQ(colour.width, 128) << "nor was one cleared";
}

// --- Selection -----------------------------------------------------------------------------------

class eRenderTargetSelect : public RenderStateFixture {
protected:
    eRenderSurface colour, depth;
};

// Select clears when the flags name a surface the target has. A target wrapping nothing stands for
// the frame buffer and counts as having everything, so stencil alone clears there, while a
// colour-only target ignores depth and stencil. Flags of 0 clear nothing.
TEST_F(eRenderTargetSelect, ClearBitsFollowTheSurfacesATargetHas) {
    struct {
        const char* what;
        bool colour, depth;
        unsigned int flags;
        bool cleared;
    } cases[] = {
        {"depth only, colour asked", false, true, eDrawContext::kClearColor, false},
        {"depth only, depth asked", false, true, eDrawContext::kClearDepth, true},
        {"colour only, depth and stencil asked", true, false, eDrawContext::kClearDepth | eDrawContext::kClearStencil,
         false},
        {"colour only, colour asked", true, false, eDrawContext::kClearColor, true},
        {"both, all asked", true, true, 7, true},
        {"the frame buffer, colour asked", false, false, eDrawContext::kClearColor, true},
        {"the frame buffer, stencil asked", false, false, eDrawContext::kClearStencil, true},
        {"the frame buffer, nothing asked", false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eRenderTarget* t = eRenderTargetMgr::Create(c.colour ? &colour : nullptr, c.depth ? &depth : nullptr);
        ASSERT_NE(t, nullptr);
        eDrawContext dc;
        Mark();
        const eViewport v(0, 0, 32, 32);
        t->Select(dc, 0, c.flags, 0xFF102030u, 1.0f, 0, &v);
        EXPECT_EQ(Since(host::GXCall::kSetCopyClear), c.cleared ? 1u : 0u);
        if (c.cleared) {
            // The colour is packed alpha, red, green, blue from the top byte: 0xFF102030 gives red
            // 0x10 and blue 0x30, so a swapped order would show. The depth-only clear is expected
            // to set the same colour.
            const GXColor clear = host::GXState().copyClearColor;
            EXPECT_EQ(clear.r, 0x10);
            EXPECT_EQ(clear.b, 0x30);
        }
        t->Unselect(dc, 0, &v);
        eRenderTargetMgr::Free(t);
    }
}

// Each Select keeps the viewport, scissor, window and current surfaces it finds, and the matching
// Unselect puts them back, so selections are undone in reverse order: inner, then outer.
TEST_F(eRenderTargetSelect, SelectionsNestAndPutBackWhatTheyFound) {
    eDrawContext dc;
    const eViewport full(0, 0, 640, 480), window(5, 5, 50, 50);
    dc.SetViewport(&full);
    dc.SetScissor(&full);
    dc.SetWindow(&window);
    colour.width = 256;
    colour.height = 128;
    depth.width = depth.height = 16;
    eRenderTarget* outer = eRenderTargetMgr::Create(&colour, nullptr);
    eRenderTarget* inner = eRenderTargetMgr::Create(nullptr, &depth);

    const eViewport a(10, 20, 100, 80);
    outer->Select(dc, 0, 0, 0, 1.0f, 0, &a);
    EXPECT_TRUE(outer->IsSelected());
    EXPECT_EQ(dc.GetViewport(), a);
    EXPECT_EQ(dc.GetScissor(), a);
    EXPECT_EQ(dc.GetWindow(), a);
    EXPECT_EQ(eRenderTarget::s_curSurfaces[0], &colour);

    // Without a viewport the target's own size is used.
    inner->Select(dc, 0, 0, 0, 1.0f, 0, nullptr);
    EXPECT_EQ(dc.GetViewport(), eViewport(0, 0, 16, 16));
    EXPECT_EQ(dc.GetWindow(), eViewport(0, 0, 16, 16));
    // The inner target has no colour, and its empty slot replaces the outer's rather than
    // inheriting it.
    EXPECT_EQ(eRenderTarget::s_curSurfaces[0], nullptr);
    EXPECT_EQ(eRenderTarget::s_curSurfaces[eRenderTarget::kDepthSurface], &depth);

    inner->Unselect(dc, 0, nullptr);
    EXPECT_FALSE(inner->IsSelected());
    EXPECT_EQ(dc.GetViewport(), a);
    EXPECT_EQ(dc.GetWindow(), a);
    EXPECT_EQ(eRenderTarget::s_curSurfaces[0], &colour);
    EXPECT_EQ(eRenderTarget::s_curSurfaces[eRenderTarget::kDepthSurface], nullptr);

    // The viewport passed here is a, yet full comes back: what Select found decides, not the
    // argument.
    outer->Unselect(dc, 0, &a);
    EXPECT_EQ(dc.GetViewport(), full);
    EXPECT_EQ(dc.GetScissor(), full);
    EXPECT_EQ(dc.GetWindow(), window);
    EXPECT_EQ(eRenderTarget::s_curSurfaces[0], nullptr);
    eRenderTargetMgr::Free(inner);
    eRenderTargetMgr::Free(outer);
}

// --- The cache -----------------------------------------------------------------------------------

class eRenderTargetCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = eVideo::s_nCurFrame;
        m_targets = eRenderTargetMgr::GetNumFree();
    }
    // The cache is emptied before the count, because a cached entry keeps its target out of the
    // pool.
    void TearDown() override {
        eRenderTargetCache::InvalidateAll();
        EXPECT_EQ(eRenderTargetMgr::GetNumFree(), m_targets);
        eVideo::s_nCurFrame = m_frame;
    }
    // A surface-less target (the only kind this console can make) of 64 x 64.
    static bool Get(eRenderTargetCacheHandle* h, unsigned int flags = 0) {
        return eRenderTargetCache::Allocate(h, k2D, 64, 64, flags, kNone, kNone);
    }

private:
    int m_frame = 0;
    int m_targets = 0;
};

TEST_F(eRenderTargetCacheTest, TheSameRequestCountsAnotherReference) {
    eRenderTargetCacheHandle h;
    EXPECT_FALSE(eRenderTargetCache::IsValid(&h));
    ASSERT_TRUE(Get(&h));
    EXPECT_TRUE(eRenderTargetCache::IsValid(&h));
    eRenderTarget* target = h.target;
    const int free = eRenderTargetMgr::GetNumFree();
    ASSERT_TRUE(Get(&h));
    EXPECT_EQ(h.target, target);
    EXPECT_EQ(h.refCount, 2);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free) << "nothing allocated";

    eRenderTargetCache::Invalidate(&h, false);
    EXPECT_EQ(h.refCount, 1);
    EXPECT_TRUE(eRenderTargetCache::IsValid(&h));
    // The count falls from 1 to 0 here, and only then does the target go back to the pool and the
    // entry leave the cache's list. free was noted while the target was held, hence free + 1.
    eRenderTargetCache::Invalidate(&h, false);
    EXPECT_FALSE(eRenderTargetCache::IsValid(&h));
    EXPECT_EQ(h.target, nullptr);
    EXPECT_EQ(eRenderTargetCache::s_pFirstEntry, nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free + 1);
}

TEST_F(eRenderTargetCacheTest, ARequestWithSurfacesCannotBeMet) {
    eRenderTargetCacheHandle held, h;
    ASSERT_TRUE(Get(&held));
    EXPECT_FALSE(eRenderTargetCache::Allocate(&h, k2D, 64, 64, 0, kColor, kNone));
    EXPECT_TRUE(eRenderTargetCache::IsValid(&held)) << "no eviction without flag 0x2";
    // With flag 0x2 the cache evicts what it holds, to no avail.
    EXPECT_FALSE(eRenderTargetCache::Allocate(&h, k2D, 64, 64, 0x2, kColor, kNone));
    EXPECT_FALSE(eRenderTargetCache::IsValid(&held));
    EXPECT_FALSE(eRenderTargetCache::IsValid(&h));
}

TEST_F(eRenderTargetCacheTest, TheOldestGoesFirstAndThisFramesNever) {
    // Frame numbers must be compared beyond 16 bits. Cut to 16 bits, 65536 would be 0 and look
    // older than 65535, and 131072 would look older than 131070 (0 against 65534). With 70000 and
    // 69999 the second handle is the older one and goes.
    struct {
        int first, second;  // frames the two handles are used in
        int evictions;      // FreeLRU calls that free something at the later frame
    } cases[] = {
        {40000, 40000, 0},
        {65535, 65536, 1},
        {65536, 65536, 0},
        {131070, 131072, 1},
        {70000, 69999, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        eRenderTargetCacheHandle a, b;
        eVideo::s_nCurFrame = c.first;
        ASSERT_TRUE(Get(&a));
        eVideo::s_nCurFrame = c.second;
        ASSERT_TRUE(Get(&b));
        // Eviction runs at the later of the two frames, so an entry stamped with it is protected.
        // At 40000 and 40000 both are, and nothing is freed; at 65535 and 65536 the first goes.
        const int now = c.first > c.second ? c.first : c.second;
        eVideo::s_nCurFrame = now;
        int evicted = 0;
        while (eRenderTargetCache::FreeLRU()) ++evicted;
        EXPECT_EQ(evicted, c.evictions);
        // The one used at the later frame stays.
        EXPECT_TRUE(eRenderTargetCache::IsValid(c.first >= c.second ? &a : &b));
        eRenderTargetCache::InvalidateAll();
    }
}

TEST_F(eRenderTargetCacheTest, UpdateStampsAndFreeLRUTakesTheLeastRecent) {
    eRenderTargetCacheHandle a, b, c;
    eVideo::s_nCurFrame = 100;
    ASSERT_TRUE(Get(&a));
    ASSERT_TRUE(Get(&b));
    ASSERT_TRUE(Get(&c));
    eVideo::s_nCurFrame = 101;
    // Moves a's stamp from 100 to 101 while b and c stay at 100; at frame 102 none of them is
    // protected. Of equal stamps the entry made first goes first, so the order is b, c, a, and
    // then the empty cache gives false.
    eRenderTargetCache::Update(&a);
    eVideo::s_nCurFrame = 102;
    ASSERT_TRUE(eRenderTargetCache::FreeLRU());
    EXPECT_FALSE(eRenderTargetCache::IsValid(&b)) << "the first of the oldest";
    EXPECT_TRUE(eRenderTargetCache::IsValid(&c));
    ASSERT_TRUE(eRenderTargetCache::FreeLRU());
    EXPECT_FALSE(eRenderTargetCache::IsValid(&c));
    ASSERT_TRUE(eRenderTargetCache::FreeLRU());
    EXPECT_FALSE(eRenderTargetCache::FreeLRU());
}

TEST_F(eRenderTargetCacheTest, AFullPoolEvictsForAFlaggedRequestOnly) {
    // The pool of targets taken but for one.
    std::vector<eRenderTarget*> taken;
    while (eRenderTargetMgr::GetNumFree() > 1) taken.push_back(eRenderTargetMgr::Allocate(k2D, 1, 1, 0, kNone, kNone));
    eRenderTargetCacheHandle old, fresh;
    eVideo::s_nCurFrame = 5;
    ASSERT_TRUE(Get(&old));
    // The frame has to advance, or old would count as used in this frame and could not be evicted
    // even with the flag.
    eVideo::s_nCurFrame = 6;
    EXPECT_FALSE(Get(&fresh));
    EXPECT_TRUE(eRenderTargetCache::IsValid(&old));
    EXPECT_TRUE(Get(&fresh, 0x2));
    EXPECT_FALSE(eRenderTargetCache::IsValid(&old));
    EXPECT_TRUE(eRenderTargetCache::IsValid(&fresh));
    eRenderTargetCache::InvalidateAll();
    for (eRenderTarget* t : taken) eRenderTargetMgr::Free(t);
}

}  // namespace
