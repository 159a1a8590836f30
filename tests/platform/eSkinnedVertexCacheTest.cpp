// The skinned-vertex cache: buffers sized from the configuration, the per-frame
// fill point, buffer switching and frame-stamped handles.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "platform/eSkinnedVertexCache.h"
#include "platform/eVideo.h"

namespace {

// Brings up a double-buffered store of skinned positions and normals, sets its static fill point
// by hand and reads back what each call leaves behind. The fixture sets a capacity of 100 vertices
// before Initialize, and afterwards shuts the cache down and puts the global frame counter back.
// The state is static, so the tests depend on that bracket for fresh buffers. Two tests outside
// the fixture cover a negative size and the engine's function table.
class eSkinnedVertexCacheTest : public ::testing::Test {
protected:
    // Initialize takes no size, so the capacity has to be in the configuration before SetUp runs;
    // gtest constructs the fixture first.
    eSkinnedVertexCacheTest() : m_config(nullptr) { m_config.nSkinnedVertexCacheSize = 100; }
    void SetUp() override {
        m_savedFrame = eVideo::s_nCurFrame;
        ASSERT_TRUE(eSkinnedVertexCache::Initialize());
    }
    void TearDown() override {
        // The shutdown test has already called this once itself, so a second call in a row has to
        // be harmless.
        eSkinnedVertexCache::Uninitialize();
        eVideo::s_nCurFrame = m_savedFrame;
    }

    eConfigBase m_config;
    int m_savedFrame = 1;
};

// Checks the first and last byte rather than the end pointer, which lies outside the pool when a
// buffer ends exactly at its edge. The size must be at least 1.
bool Inside(const void* p, unsigned int bytes) {
    const cMemAllocator* a = eSkinnedVertexCache::s_pool.GetAllocator();
    return a->Contains(p) && a->Contains(static_cast<const char*>(p) + bytes - 1);
}

TEST_F(eSkinnedVertexCacheTest, FourSeparateBuffersInThePool) {
    EXPECT_EQ(eSkinnedVertexCache::s_nAllocatedVerts, 100);
    EXPECT_EQ(eSkinnedVertexCache::s_nCurBuffer, 0);
    // 6 bytes a position, 3 a normal; none overlapping another.
    const char* starts[4] = {reinterpret_cast<const char*>(eSkinnedVertexCache::s_pPosCache[0]),
                             reinterpret_cast<const char*>(eSkinnedVertexCache::s_pPosCache[1]),
                             reinterpret_cast<const char*>(eSkinnedVertexCache::s_pNormCache[0]),
                             reinterpret_cast<const char*>(eSkinnedVertexCache::s_pNormCache[1])};
    const unsigned int sizes[4] = {600, 600, 300, 300};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(starts[i], nullptr);
        EXPECT_TRUE(Inside(starts[i], sizes[i])) << i;
        for (int j = 0; j < 4; ++j) {
            if (i != j) {
                // Two ranges are apart when one ends at or before the start of the other, so
                // touching buffers pass.
                EXPECT_TRUE(starts[i] + sizes[i] <= starts[j] || starts[j] + sizes[j] <= starts[i]) << i << j;
            }
        }
    }
    // 18 x 100 + 1024 bytes, kept whole by the pool's 256-byte granularity.
    EXPECT_GE(eSkinnedVertexCache::s_pool.GetAllocator()->GetAllocatedSize(), 2560u);
    EXPECT_STREQ(eSkinnedVertexCache::s_pool.GetName(), "Skinned Vertex Cache");
}

TEST_F(eSkinnedVertexCacheTest, CanAllocateUpToTheCapacity) {
    struct Case {
        int next, count;
        bool fits;
    };
    // A full cache still accepts a request for nothing. The last row guards the sum: 99 +
    // 0x7FFFFFFF does not fit a signed int, and a wrapped negative total would look as if it
    // fitted.
    const Case cases[] = {{0, 100, true},  {0, 101, false}, {60, 40, true},         {60, 41, false},
                          {100, 0, true},  {0, -1, false},  {0, 0x7FFFFFFF, false}, {99, 0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        eSkinnedVertexCache::s_nNext = c.next;
        EXPECT_EQ(eSkinnedVertexCache::CanAllocate(c.count), c.fits) << c.next << " + " << c.count;
    }
}

TEST_F(eSkinnedVertexCacheTest, FlipRewindsAndSwitchesBuffers) {
    eSkinnedVertexCache::s_nNext = 40;
    eSkinnedVertexCache::s_nNextAlt = 7;
    eSkinnedVertexCache::Flip();
    EXPECT_EQ(eSkinnedVertexCache::s_nCurBuffer, 1);
    EXPECT_EQ(eSkinnedVertexCache::s_nNext, 0);
    EXPECT_EQ(eSkinnedVertexCache::s_nNextAlt, 0);
    eSkinnedVertexCache::Flip();
    EXPECT_EQ(eSkinnedVertexCache::s_nCurBuffer, 0);
}

TEST_F(eSkinnedVertexCacheTest, HandlesAreValidOnlyInTheirFrame) {
    eVideo::s_nCurFrame = 0x12345;
    // The upper half holds the low 16 bits of the frame, 0x2345 from 0x12345. The lower half stays
    // 17 throughout, so the stamp alone decides.
    const unsigned int handle = 0x2345u << 16 | 17u;
    EXPECT_TRUE(eSkinnedVertexCache::IsHandleValid(handle));
    EXPECT_FALSE(eSkinnedVertexCache::IsHandleValid(0x2344u << 16 | 17u));
    eVideo::s_nCurFrame = 0x12346;
    EXPECT_FALSE(eSkinnedVertexCache::IsHandleValid(handle));
    // Only the low 16 bits of the counter count: 0x22345 stamps the same.
    eVideo::s_nCurFrame = 0x22345;
    EXPECT_TRUE(eSkinnedVertexCache::IsHandleValid(handle));
}

TEST_F(eSkinnedVertexCacheTest, UninitializeReturnsEverything) {
    eSkinnedVertexCache::Uninitialize();
    EXPECT_EQ(eSkinnedVertexCache::s_pPosCache[0], nullptr);
    EXPECT_EQ(eSkinnedVertexCache::s_pPosCache[1], nullptr);
    EXPECT_EQ(eSkinnedVertexCache::s_pNormCache[0], nullptr);
    EXPECT_EQ(eSkinnedVertexCache::s_pNormCache[1], nullptr);
    EXPECT_EQ(eSkinnedVertexCache::s_pool.GetAllocator()->GetStart(), nullptr);
    EXPECT_FALSE(eSkinnedVertexCache::CanAllocate(1));
}

TEST(eSkinnedVertexCache, NegativeConfiguredSizeGivesAnEmptyCache) {
    eConfigBase config(nullptr);
    config.nSkinnedVertexCacheSize = -50;
    // A size of -50 counts as 0 and start-up still succeeds.
    ASSERT_TRUE(eSkinnedVertexCache::Initialize());
    EXPECT_EQ(eSkinnedVertexCache::s_nAllocatedVerts, 0);
    EXPECT_TRUE(eSkinnedVertexCache::CanAllocate(0));
    EXPECT_FALSE(eSkinnedVertexCache::CanAllocate(1));
    eSkinnedVertexCache::Uninitialize();
}

TEST(eSkinnedVertexCache, InstalledInItsEngineSlot) {
    const auto f = eEngine::GetModuleFunctions(eEngine::kSkinnedVertexCache);
    EXPECT_EQ(f.initialize, &eSkinnedVertexCache::Initialize);
    EXPECT_EQ(f.uninitialize, &eSkinnedVertexCache::Uninitialize);
    EXPECT_EQ(f.flip, &eSkinnedVertexCache::Flip);
}

}  // namespace
