// Environment-map cache and compressor: entries by recency, timed invalidation,
// weights, the face queue, the command's states, the thread's pass, and the mip and
// border arithmetic of a cube.
#include "scene/eEnvironmentMap.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/EnvironmentWriter.h"

namespace {

using State = eEnvironmentMapCompressor::eState;

// Puts the command straight into a state without the steps that normally lead there. It takes the
// command's lock because the compressing thread uses the same fields.
void SetState(eEnvironmentMapCompressor& c, int state, eEnvironmentMapCacheEntry* entry) {
    eEnvironmentMapCompressor::eCommand& command = c.GetCommand();
    cLockRef guard(command.lock, true);
    command.state = state;
    command.entry = entry;
}

// The first argument of eColor is alpha. It is 0 here, so an alpha written by the code under test
// stands out.
eColor Grey(int v) { return eColor(0, static_cast<unsigned char>(v), static_cast<unsigned char>(v), static_cast<unsigned char>(v)); }

// --- Arithmetic ------------------------------------------------------------------------------------

TEST(eEnvironmentMapCompressorMath, GenerateMipAveragesFourTexelsAndTagsTheLevel) {
    // Alpha is 9 in all four texels but plays no part in the result: the output's alpha is 16
    // times the level, so 0, 48 and 96 below. The colours are summed first and shifted once, which
    // truncates 10 / 4 to 2.
    const eColor src[4] = {eColor(9, 1, 10, 100), eColor(9, 2, 20, 101), eColor(9, 3, 30, 102), eColor(9, 4, 40, 103)};
    for (int level : {0, 3, 6}) {
        eColor dst;
        eEnvironmentMapCompressor::GenerateMip(src, &dst, 2, level);
        EXPECT_EQ(dst.r, 2) << "10 >> 2";
        EXPECT_EQ(dst.g, 25) << "100 >> 2";
        EXPECT_EQ(dst.b, 101) << "406 >> 2";
        EXPECT_EQ(dst.a, 16 * level);
    }
    // A 4-square image: output (1, 0) comes from rows 2 and 3, columns 0 and 1.
    eColor big[16];
    // Texel i holds i x 4, at most 60, so each value is distinct and fits a byte.
    for (int i = 0; i < 16; ++i) big[i] = Grey(i * 4);
    eColor out[4];
    eEnvironmentMapCompressor::GenerateMip(big, out, 4, 1);
    // Index 2 is row 1, column 0 of the 2-square result, made from texels 8, 9, 12 and 13: 168 >>
    // 2 = 42. Index 1 uses texels 2, 3, 6 and 7 and gives 18, so swapped rows and columns would be
    // noticed.
    EXPECT_EQ(out[2].r, (32 + 36 + 48 + 52) >> 2);
    EXPECT_EQ(out[1].r, (8 + 12 + 24 + 28) >> 2);
}

TEST(eEnvironmentMapCompressorMath, BordersOfConstantFacesTakeTheirNeighboursAverage) {
    // The stride counts texels from one face to the next. At 8 x 8 = 64 the faces lie back to
    // back.
    const int size = 8, stride = 64;
    // No two faces share a value, which lets an average tell which neighbours went into it.
    const int v[6] = {10, 21, 33, 46, 58, 70};
    std::vector<eColor> cube(6 * stride);
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < size * size; ++i) cube[f * stride + i] = Grey(v[f]);
    // The last argument is the mip level; border texels get it as alpha in the same way as
    // GenerateMip does, 16 x 2 = 32.
    eEnvironmentMapCompressor::FixBorders(cube.data(), stride, size, 2);
    auto at = [&](int f, int x, int y) { return cube[f * stride + y * size + x]; };
    // Edge 0: face 0's left column and face 4's right column, corners excluded.
    for (int y = 1; y < size - 1; ++y) {
        // Both sides of an edge get the same value, here 68 >> 1 = 34, so no seam is left between
        // the faces. Corners are left out because three faces meet there and are averaged
        // together.
        EXPECT_EQ(at(0, 0, y).r, (10 + 58) >> 1) << y;
        EXPECT_EQ(at(4, size - 1, y).r, (10 + 58) >> 1) << y;
        EXPECT_EQ(at(0, 0, y).a, 32);
    }
    // Edge 9: face 3's bottom row and face 5's bottom row.
    EXPECT_EQ(at(3, 3, size - 1).b, (46 + 70) >> 1);
    EXPECT_EQ(at(5, 4, size - 1).b, (46 + 70) >> 1);
    // Corner 0: face 3 at P0, face 1 at P2, face 4 at P3.
    const int corner = (46 + 21 + 58) / 3;
    EXPECT_EQ(at(3, 0, 0).g, corner);
    EXPECT_EQ(at(1, size - 1, size - 1).g, corner);
    EXPECT_EQ(at(4, 0, size - 1).g, corner);
    // Corner 4: face 2 at P2, face 0 at P0, face 4 at P1.
    EXPECT_EQ(at(0, 0, 0).r, (33 + 10 + 58) / 3);
    // Interiors keep their colour and their alpha.
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(at(f, 3, 4).r, v[f]);
        // The level goes into the alpha of border texels; the interior keeps the 0 that Grey gave
        // it.
        EXPECT_EQ(at(f, 3, 4).a, 0);
    }
}

// --- Command states --------------------------------------------------------------------------------

class eEnvironmentMapCompressorTest : public ::testing::Test {
protected:
    eEnvironmentMapCompressor compressor;
    eEnvironmentMapCacheEntry entry;
};

TEST_F(eEnvironmentMapCompressorTest, StartThenTwoFlipsCompressOnTheThread) {
    ASSERT_TRUE(compressor.Initialize());
    // Start just files the request. Each Update moves the command one state on, and the second one
    // hands the cube to the thread.
    compressor.Start(&entry);
    EXPECT_EQ(compressor.GetState(), State::kRequested);
    compressor.Update();
    EXPECT_EQ(compressor.GetState(), State::kLastFaceDrawn);
    EXPECT_EQ(entry.GetFaceCount(), 0);
    compressor.Update();
    // Without this wait the thread could still be at work, and both the state and the face count
    // below would depend on timing.
    compressor.WaitForFinish();
    EXPECT_EQ(compressor.GetState(), State::kIdle);
    EXPECT_EQ(entry.GetFaceCount(), 6);
    compressor.Update();
    EXPECT_EQ(compressor.GetState(), State::kIdle) << "an idle command stays idle";
    compressor.Uninitialize();
}

TEST_F(eEnvironmentMapCompressorTest, CancelByState) {
    eEnvironmentMapCacheEntry other;
    // In these states no pass is under way, so a cancel can return the command to idle at once,
    // provided it names the entry the command is for.
    for (int state : {1, 2}) {
        SetState(compressor, state, &entry);
        compressor.Cancel(&other);
        EXPECT_EQ(compressor.GetState(), state) << "another entry's cancel";
        compressor.Cancel(&entry);
        EXPECT_EQ(compressor.GetState(), State::kIdle);
    }
    // Compressing: the pass completes, but its result is dropped.
    SetState(compressor, State::kCompressing, &entry);
    // A count other than 0 is needed here, or the 0 expected at the end would not show that the
    // cancelled pass dropped the faces.
    entry.SetFaceCount(3);
    // With a pass under way the cancel can only leave a mark. The command must not become idle
    // until the pass has seen it, since the pass still works on the entry.
    compressor.Cancel(&entry);
    EXPECT_EQ(compressor.GetState(), State::kCancelled);
    compressor.Cancel(&entry);
    EXPECT_EQ(compressor.GetState(), State::kCancelled) << "stays cancelled until the pass ends";
    // A pass that finds its command cancelled ends at once, dropping the faces.
    compressor.Run();
    EXPECT_EQ(compressor.GetState(), State::kIdle);
    EXPECT_EQ(entry.GetFaceCount(), 0);
}

TEST_F(eEnvironmentMapCompressorTest, RunDoesNothingUnlessCompressing) {
    for (int state : {0, 1, 2}) {
        SetState(compressor, state, &entry);
        compressor.Run();
        EXPECT_EQ(compressor.GetState(), state);
        EXPECT_EQ(entry.GetFaceCount(), 0);
    }
}

// The main thread reads counts, states and cancels while the thread compresses.
TEST_F(eEnvironmentMapCompressorTest, ConcurrentReadsAndCancelsDuringACompression) {
    for (int round = 0; round < 4; ++round) {
        // An earlier round may have left six faces, which would hide the result of this one.
        entry.ResetFaceCount();
        compressor.Start(&entry);
        compressor.Update();
        compressor.Update();
        int seen = 0;
        for (int i = 0; i < 200 && compressor.GetState() != State::kIdle; ++i) {
            seen += entry.GetFaceCount();
            // The cancel comes at a different point in each round, at steps 50, 70, 90 and 110. If
            // the command is idle before then, no cancel is made.
            if (i == 50 + round * 20) compressor.Cancel(&entry);
        }
        compressor.WaitForFinish();
        EXPECT_EQ(compressor.GetState(), State::kIdle);
        const int faces = entry.GetFaceCount();
        // Both outcomes are valid, depending on whether the cancel came in time, but a partial
        // count must never remain.
        EXPECT_TRUE(faces == 0 || faces == 6) << faces;
        EXPECT_GE(seen, 0);
    }
}

// --- Cache ------------------------------------------------------------------------------------------

class eEnvironmentMapCacheTest : public meshtest::MeshTest {
protected:
    // The cache is static and outlives each test, so the command is forced to idle and the frame
    // counter is saved and set to a known 1000, from which the recency tests count.
    void SetUp() override {
        ASSERT_TRUE(eEnvironmentMapCache::Initialize());
        SetState(eEnvironmentMapCache::GetCompressor(), State::kIdle, nullptr);
        frame = eVideo::s_nCurFrame;
        eVideo::s_nCurFrame = 1000;
    }
    void TearDown() override {
        // Deleting a map frees its cache entry, so the maps go while the cache is still up.
        for (eEnvironmentMap* m : maps) delete m;
        eEnvironmentMapCache::Uninitialize();
        SetState(eEnvironmentMapCache::GetCompressor(), State::kIdle, nullptr);
        // An invalidation left pending would otherwise drop the entries of a later test.
        eEnvironmentMapCache::s_bInvalidateAll = false;
        eEnvironmentMapCache::s_invalidateTime = 0;
        eVideo::s_nCurFrame = frame;
    }
    eEnvironmentMap* Map() {
        eEnvironmentMap* m = static_cast<eEnvironmentMap*>(eEnvironmentMap::New(&pool, nullptr));
        // Numbers maps 1, 2, 3 and so on from the size of the list. Once a map has been erased
        // from the list the next number could repeat one in use, so create all maps before erasing
        // one.
        m->SetGUID(cGUID(0x74, static_cast<uint32_t>(maps.size() + 1)));
        EXPECT_TRUE(cManager::Add(m));
        maps.push_back(m);
        return m;
    }
    static cHandleT<eEnvironmentMap> H(eEnvironmentMap* m) { return cHandleT<eEnvironmentMap>(m); }

    std::vector<eEnvironmentMap*> maps;
    int frame = 0;
};

TEST_F(eEnvironmentMapCacheTest, OnThisPlatformCullingAMapTakesNoEntry) {
    eEnvironmentMap* m = Map();
    eCamera camera(0);
    for (unsigned int type : {1u, 4u, 0x80u}) {
        camera.SetCullType(type);
        m->Cull(camera);
        EXPECT_FALSE(eEnvironmentMapCache::IsValid(H(m)));
    }
    eDrawContext dc;
    // With no entry taken there is no face to draw, so the cache adds no cull to the context.
    eEnvironmentMapCache::Cull(dc, camera);
    EXPECT_EQ(dc.GetNumPrimaryCulls(), 0);
    for (const eEnvironmentMapCacheEntry& e : eEnvironmentMapCache::s_entries) EXPECT_TRUE(e.map.IsNull());
}

TEST_F(eEnvironmentMapCacheTest, AnEleventhMapWaitsAFrameThenTakesTheLeastRecentlyUsed) {
    for (int i = 0; i < 11; ++i) Map();
    // Ten maps fill the cache, taking entries in index order, and each is stamped with frame 1000.
    for (int i = 0; i < 10; ++i) eEnvironmentMapCache::AddEnvironmentMap(H(maps[i]));
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(eEnvironmentMapCache::IsValid(H(maps[i])));
        EXPECT_EQ(maps[i]->GetCacheIndex(), i);
    }
    // An entry used in the current frame is not given up, so the newcomer is turned away and has
    // to ask again.
    eEnvironmentMapCache::AddEnvironmentMap(H(maps[10]));
    EXPECT_FALSE(eEnvironmentMapCache::IsValid(H(maps[10]))) << "all ten were used this frame";

    // Next frame map 0 is wanted again; among the others (all of the last frame)
    // the lowest index gives way.
    eVideo::s_nCurFrame = 1001;
    // Stamps entry 0 with frame 1001. Entries 1 to 9 still tie at 1000, and the tie goes to entry
    // 1.
    eEnvironmentMapCache::Update(H(maps[0]));
    eEnvironmentMapCache::AddEnvironmentMap(H(maps[10]));
    EXPECT_TRUE(eEnvironmentMapCache::IsValid(H(maps[10])));
    EXPECT_EQ(maps[10]->GetCacheIndex(), 1);
    EXPECT_FALSE(eEnvironmentMapCache::IsValid(H(maps[1])));
    EXPECT_TRUE(eEnvironmentMapCache::IsValid(H(maps[0])));
    EXPECT_EQ(eEnvironmentMapCache::s_entries[1].lastUsed, 1001);

    // A deleted map frees its entry.
    delete maps[2];
    // Taken off the list as well, or TearDown would delete it a second time.
    maps.erase(maps.begin() + 2);
    EXPECT_TRUE(eEnvironmentMapCache::s_entries[2].map.IsNull());
}

TEST_F(eEnvironmentMapCacheTest, InvalidateAllFiresAtTheFirstFlipAfterTheDelayRunsOut) {
    eEnvironmentMap* m = Map();
    eEnvironmentMapCache::AddEnvironmentMap(H(m));
    eEnvironmentMapCache::InvalidateAll(600);
    for (int i = 1; i <= 30; ++i) {
        eEnvironmentMapCache::Update(cTimeValue(20));
        eEnvironmentMapCache::Flip();
        // Update runs the delay down and Flip acts on it. After 29 steps of 20 there are 20 left
        // and the map stays; the 30th step reaches 0 and the entry goes in that same flip.
        EXPECT_EQ(eEnvironmentMapCache::IsValid(H(m)), i < 30) << i;
    }
    EXPECT_FALSE(eEnvironmentMapCache::s_bInvalidateAll);
    // No longer pending: updates do not run a delay down.
    eEnvironmentMapCache::AddEnvironmentMap(H(m));
    eEnvironmentMapCache::Update(cTimeValue(20));
    eEnvironmentMapCache::Flip();
    EXPECT_TRUE(eEnvironmentMapCache::IsValid(H(m)));
}

TEST_F(eEnvironmentMapCacheTest, AFinishedCubesWeightRisesByAQuarterPerFlip) {
    eEnvironmentMap* m = Map();
    eEnvironmentMapCache::AddEnvironmentMap(H(m));
    eEnvironmentMapCacheEntry& e = eEnvironmentMapCache::s_entries[m->GetCacheIndex()];
    eEnvironmentMapCache::Flip();
    EXPECT_EQ(e.weight, 0.0f) << "not finished";
    // Stands in for a finished compression, since the weight does not rise until all six faces are
    // stored.
    e.SetFaceCount(6);
    // The repeated 1.0 shows that the weight stops there instead of going on to 1.25.
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
        eEnvironmentMapCache::Flip();
        EXPECT_FLOAT_EQ(e.weight, expected);
    }
}

TEST_F(eEnvironmentMapCacheTest, CullQueuesOneFacePerCallAndStartsTheCompressionAfterTheSixth) {
    eEnvironmentMap* m = Map();
    eEnvironmentMapCache::AddEnvironmentMap(H(m));
    eEnvironmentMapCacheEntry& e = eEnvironmentMapCache::s_entries[m->GetCacheIndex()];
    eEnvironmentMapCompressor& c = eEnvironmentMapCache::GetCompressor();
    eDrawContext dc;
    eCamera camera(0);
    for (int face = 0; face < 6; ++face) {
        // The command has to stay idle until the sixth face is queued, as a request made earlier
        // would take an incomplete cube.
        EXPECT_EQ(c.GetState(), State::kIdle);
        eEnvironmentMapCache::Cull(dc, camera);
        // Counts the faces queued for drawing, unlike GetFaceCount, which stays below six until
        // the thread has stored the compressed cube.
        EXPECT_EQ(e.facesRendered, face + 1);
    }
    EXPECT_EQ(c.GetState(), State::kRequested);
    eEnvironmentMapCache::Cull(dc, camera);
    EXPECT_EQ(e.facesRendered, 6) << "nothing while the cube is compressed";
    // Two flips later the thread has stored the cube.
    eEnvironmentMapCache::Flip();
    eEnvironmentMapCache::Flip();
    // The count is set by the thread, so it can be relied on only after this wait.
    c.WaitForFinish();
    EXPECT_EQ(e.GetFaceCount(), 6);
    eEnvironmentMapCache::Flip();
    EXPECT_FLOAT_EQ(e.weight, 0.25f);
}

TEST_F(eEnvironmentMapCacheTest, MapBlocksOfEveryVersionReadThePosition) {
    // Versions 1 and 6 are the ends of the accepted range; 0 and 7 lie just outside it.
    for (uint32_t version : {0u, 1u, 6u, 7u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        eEnvironmentMap* m = ReadBlock<eEnvironmentMap>(
            [&](fixture::DataFileWriter& w) { render::WriteEnvironmentMap(w, version, "Map", 1, 2, 3); }, &ok);
        EXPECT_EQ(ok, version >= 1 && version <= 6);
        EXPECT_TRUE(sentinelFollows);
        // A rejected block still returns a map, whose position stays at 0 instead of the 3 that
        // was written.
        EXPECT_FLOAT_EQ(m->GetPosition().z, ok ? 3.0f : 0.0f);
    }
    fixture::DataFileWriter w;
    render::WriteEnvironmentMap(w, 6, "Map", 1, 2, 3);
    // Whatever map comes out of the damaged data, its world pointer must still be null.
    ReadDamaged<eEnvironmentMap>(w.Finish(), [](const eEnvironmentMap* m) { EXPECT_EQ(m->GetWorld(), nullptr); });
}

}  // namespace
