// Geom trails: the template's stored versions, recording the emitter's path (growth,
// rest, pauses, bad sizes), culling, and the strip as recorded and as drawn.
#include "effects/eGeomTrail.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/cFile.h"
#include "tests/support/FloatTraps.h"
#include "tests/effects/RibbonFixture.h"
#include "tools/lib/RibbonWriter.h"

namespace {

// Drives one trail through the frame steps the engine uses and checks the result at three depths:
// its history, the vertices it sends, and the pixels drawn. The fixture owns a template and at
// most one trail made from it by Make(). Frame() sets the emitter's transform, runs Update() to
// record it, then copies the history to the draw state, and that order matters to the culling and
// drawing tests. Template fields changed between two draws take effect without a new Make().
// Recorded() keeps the blocks of earlier draws in the same test, so later checks index or count on
// from those.
class eGeomTrailTest : public RibbonFixture {
protected:
    void SetUp() override {
        RibbonFixture::SetUp();
        trailTemplate = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
        trailTemplate->hMaterial = cHandleT<eMaterial>(material);
    }
    void TearDown() override {
        // The trail goes before the template it was made from, and both go before the fixture's
        // own teardown, because the template's handle refers to the fixture's material. Tests that
        // never call Make() leave trail null, and deleting null does nothing.
        delete trail;
        delete trailTemplate;
        RibbonFixture::TearDown();
    }
    // A trail of the test template made by the geom-template factory.
    eGeomTrail* Make() {
        // The factory takes the address of the pointer and may change it, so the result is stored
        // back in trail; otherwise TearDown() could delete a stale pointer.
        eGeom* geom = trail;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, trailTemplate, &geom);
        trail = static_cast<eGeomTrail*>(geom);
        return trail;
    }
    // The emitter at (x, 0, z) with the identity basis.
    void MoveTo(float x, float z = 0.0f) {
        mOCS f = mOCS::Identity();
        f.position = mVec3(x, 0.0f, z);
        trail->SetLocalToParent(f);
    }
    // One frame of a step of 10 ticks at x, copied to the draw state.
    void Frame(float x, int ticks = 10) {
        MoveTo(x);
        // Update() comes after the move because it records the transform current at that moment.
        // The history getters show its effect at once, without the copy.
        trail->Update(ticks, ticks);
        trail->CopyUpdateToDrawState();
    }
    bool ReadTemplate(eGeomTrailTemplate* t, const std::vector<uint8_t>& bytes) { return ReadFrom(t, &pool, bytes); }
    // Alpha is the lowest byte of the packed colour.
    static unsigned int Alpha(const fixture::RecordedVertex& v) { return v.colour & 0xFFu; }

    // The tests compare this pool's used size before and after, so trails and templates must be
    // allocated here for a leak to show.
    cDynamicMemPool pool{"TrailTest", 1u << 22, 0, 1.0f};
    eGeomTrailTemplate* trailTemplate = nullptr;
    eGeomTrail* trail = nullptr;
};

// --- Template ------------------------------------------------------------------------------------

TEST_F(eGeomTrailTest, TemplateVersionsReadTheirFieldsAndGiveTheOthersTheirOldMeaning) {
    struct {
        const char* what;
        uint32_t version;
        bool repeat;
        bool reads;
        float headFade;
        int textureMode, interpolation, fadeInTicks;
    } cases[] = {
        // Version 1: no head fade, interpolation or fade-in: 8 segments / 30 s = 160 ticks.
        {"1 repeat", 1, true, true, 0.1f, 0, 0, 160},
        {"2 repeat", 2, true, true, 0.1f, 0, 0, 45},
        {"2 stretch", 2, false, true, 0.1f, 1, 0, 45},
        {"3", 3, true, true, 0.3f, 2, 1, 45},
        {"0", 0, true, false, 0, 0, 0, 0},
        {"4", 4, true, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same values go into every case, so a difference in the result comes from the version
        // or the repeat flag alone.
        ribbon::Trail data;
        data.version = c.version;
        data.repeat = c.repeat;
        data.ribbonMode = 1;
        data.segments = 8;
        data.subdivisions = 5;
        data.width = 2.5f;
        data.tailFade = 0.2f;
        data.headFade = 0.3f;
        data.textureMode = 2;
        data.interpolation = 1;
        data.fadeInTicks = 45;
        auto* t = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
        ASSERT_EQ(ReadTemplate(t, ribbon::TrailFile(data)), c.reads);
        if (c.reads) {
            EXPECT_EQ(t->nRibbonMode, 1);
            EXPECT_EQ(t->nSegments, 8);
            EXPECT_EQ(t->nSubdivisions, 5);
            EXPECT_EQ(t->fWidth, 2.5f);
            EXPECT_EQ(t->fTailFade, 0.2f);
            EXPECT_EQ(t->fHeadFade, c.headFade);
            EXPECT_EQ(t->nTextureMode, c.textureMode);
            EXPECT_EQ(t->nInterpolation, c.interpolation);
            EXPECT_EQ(static_cast<int>(t->fadeInTime), c.fadeInTicks);
            EXPECT_EQ(t->GetInstanceType(), eGeomTrail::Type());
        }
        delete t;
    }
}

TEST_F(eGeomTrailTest, CutOrFlippedTemplatesFailCleanly) {
    ribbon::Trail data;
    data.materialType = 999;
    data.materialGuid[0] = 1;
    data.materialGuid[1] = 2;
    const std::vector<uint8_t> good = ribbon::TrailFile(data);
    // Taken after SetUp(), so the fixture's own template is already counted and only what the
    // loops leave behind would change the figure.
    const unsigned int before = pool.GetAllocator()->GetUsedSize();
    // The longest prefix tried lacks five bytes: for a file of 100 bytes the sizes run from 0 to
    // 95. Cuts that lose four bytes or fewer are not asserted.
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        auto* t = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
        EXPECT_FALSE(ReadTemplate(t, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))))
            << size;
        delete t;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        // The mask has four bits set, so the byte is sure to differ from the good one.
        bad[at] ^= 0x5A;
        auto* t = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
        // The result is not checked, since a flip inside a plain number can still give a readable
        // template. Whatever fields were set by then are used below either way.
        ReadTemplate(t, bad);
        // Damaged floats may be anything: only memory safety is asked of them.
        FloatTrapsOff traps;
        // Whatever was read makes a trail that records and draws safely.
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &g);
        auto* made = static_cast<eGeomTrail*>(g);
        // Three moving frames give more than the two particles a strip needs, so a template whose
        // counts survived the flip reaches the vertex code as well.
        for (int i = 0; i < 3; ++i) {
            mOCS f = mOCS::Identity();
            f.position = mVec3(static_cast<float>(i), 0.0f, 0.0f);
            made->SetLocalToParent(f);
            made->Update(10, 10);
            made->CopyUpdateToDrawState();
        }
        DrawGeom(*made);
        delete made;
        delete t;
    }
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before) << "every byte went back";
}

// --- Recording -----------------------------------------------------------------------------------

TEST_F(eGeomTrailTest, AMovingEmitterGrowsOneParticlePerFrameUpToTheSegmentsNewestFirst) {
    Make();
    for (int k = 1; k <= 12; ++k) {
        Frame(static_cast<float>(k));
        // The count stops at the template's 8 segments, but slot 0 still follows the emitter: at k
        // = 12 there are 8 particles and slot 0 holds x = 12.
        EXPECT_EQ(trail->GetParticleCount(), std::min(k, 8)) << k;
        EXPECT_EQ(trail->GetParticle(0).edgeA.x, static_cast<float>(k)) << k;
    }
    // Newest first: slot i holds the position of i frames ago.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(trail->GetParticle(i).edgeA.x, static_cast<float>(12 - i)) << i;
    // Time and additions keep counting past the cap: 12 updates of 10 ticks give 120 and 12,
    // although 8 particles are held.
    EXPECT_EQ(trail->GetTrailTime(), 120);
    EXPECT_EQ(trail->GetAdditions(), 12);
}

TEST_F(eGeomTrailTest, TheFirstRecordingFillsEverySlotAndEdgesLieAcrossTheEmittersZAxis) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->fWidth = 2.0f;
    Make();
    // A frame whose Z axis is +Y.
    mOCS f = mOCS::Identity();
    // Y turns to -Z along with Z turning to +Y, which keeps the basis orthonormal and
    // right-handed: X x Y = (0, 1, 0) = Z.
    f.basis.Y = mVec3(0.0f, 0.0f, -1.0f);
    f.basis.Z = mVec3(0.0f, 1.0f, 0.0f);
    f.position = mVec3(3.0f, 4.0f, 5.0f);
    trail->SetLocalToParent(f);
    trail->Update(10, 10);
    EXPECT_EQ(trail->GetParticleCount(), 1);
    // Eight segments use nine slots, 0 to 8. All of them hold the first position although the
    // count is 1. The edges lie half the width along Z from the position, edge A on the positive
    // side: y = 4 + 1 and 4 - 1.
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(trail->GetParticle(i).edgeA, mVec3(3.0f, 5.0f, 5.0f)) << i;
        EXPECT_EQ(trail->GetParticle(i).edgeB, mVec3(3.0f, 3.0f, 5.0f)) << i;
    }
}

TEST_F(eGeomTrailTest, ARestingEmitterShrinksOncePerUpdateOnceAdditionsReachTheSegmentsThenRestarts) {
    Make();
    for (int k = 1; k <= 4; ++k) Frame(static_cast<float>(k));
    EXPECT_EQ(trail->GetParticleCount(), 4);
    // Additions 5, 6, 7 are below 8: a resting emitter keeps its trail.
    for (int k = 5; k <= 7; ++k) {
        // Floats near 4 are about 5e-7 apart, so this is a real move of some ten steps, and it
        // still counts as rest.
        Frame(4.000005f);  // within the rest tolerance
        EXPECT_EQ(trail->GetParticleCount(), 4) << k;
    }
    // From the 8th addition on, one particle a frame.
    for (int expected = 3; expected >= 0; --expected) {
        Frame(4.0f);
        EXPECT_EQ(trail->GetParticleCount(), expected);
    }
    // An empty trail starts afresh from the next position.
    Frame(9.0f);
    EXPECT_EQ(trail->GetParticleCount(), 1);
    // The last slot holds the new position too, so the restart refills every slot as a first
    // recording does and no point near x = 4 remains.
    EXPECT_EQ(trail->GetParticle(8).edgeA.x, 9.0f);
}

TEST_F(eGeomTrailTest, APausedFrameAddsNothingAndKeepsThePendingRecording) {
    Make();
    Frame(1.0f);
    // The flag is still set after the copy to the draw state in Frame(), so copying does not use
    // up the recording.
    ASSERT_TRUE(trail->GetUpdateFlags() & eGeomTrail::kUpdateTrail);
    // The emitter really moves here, so it is the step of zero ticks, not rest, that keeps the
    // history unchanged.
    MoveTo(5.0f);
    trail->Update(0, 0);
    EXPECT_EQ(trail->GetParticleCount(), 1);
    EXPECT_EQ(trail->GetAdditions(), 1);
    EXPECT_EQ(trail->GetTrailTime(), 10);
    EXPECT_TRUE(trail->GetUpdateFlags() & eGeomTrail::kUpdateTrail);
}

// Below 1, or so many that the strip (2 x ((S + 1) x sub + 1) vertices) passes the
// 65,535 one vertex block holds.
TEST_F(eGeomTrailTest, SegmentsOrSubdivisionsOutsideTheDrawableRangeRecordAndDrawNothing) {
    const struct {
        int segments, subdivisions;
    } cases[] = {{0, 3}, {-4, 3}, {8, 0}, {8, -1}, {0x10008, 3}, {8, 0x40000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.segments << " " << c.subdivisions);
        trailTemplate->nSegments = c.segments;
        trailTemplate->nSubdivisions = c.subdivisions;
        // Deleted and set to null so that Make() builds a new trail from the changed counts
        // instead of handing the factory the previous one.
        delete trail;
        trail = nullptr;
        Make();
        for (int k = 1; k <= 3; ++k) Frame(static_cast<float>(k));
        EXPECT_EQ(trail->GetParticleCount(), 0);
        const size_t before = Recorded().size();
        DrawGeom(*trail);
        EXPECT_EQ(Recorded().size(), before);
    }
}

TEST_F(eGeomTrailTest, TheBoundCoversTheEdgesGrownByTheWidthWhenCameraFacing) {
    trailTemplate->fWidth = 1.0f;
    Make();
    Frame(0.0f);
    Frame(4.0f);
    // Box (0..4, 0, 0) grown by 1: (-1..5, -1..1, -1..1), centre (2, 0, 0) taken
    // into the emitter's space at x = 4.
    const mSphere& s = trail->GetVisVolume();
    EXPECT_FLOAT_EQ(s.GetCenter().x, -2.0f);
    EXPECT_FLOAT_EQ(s.GetCenter().y, 0.0f);
    // Half the diagonal of the 6 x 2 x 2 box, about 3.32. The box grows by the whole width on
    // every side, not by half of it.
    EXPECT_FLOAT_EQ(s.radius, 0.5f * std::sqrt(36.0f + 4.0f + 4.0f));
}

// --- Culling -------------------------------------------------------------------------------------

TEST_F(eGeomTrailTest, CullQueuesOneInfoPerCullIdWithAMaterialAndOpacity) {
    Make();
    Frame(0.0f);
    View();
    trail->Cull(*context, camera, 5, full, camera.GetWorldFrustum(), 0x7F, 2);
    trail->Cull(*context, camera, 5, full, camera.GetWorldFrustum(), 0x7F, 2);
    auto infos = Queued();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->geom, trail);
    EXPECT_EQ(infos[0]->material, material);
    EXPECT_EQ(infos[0]->index, 0u);
    EXPECT_EQ(infos[0]->opacity, 1.0f);
    // Of the seven bits passed in as 0x7F only bit 6 is left.
    EXPECT_EQ(infos[0]->clipMask, 64);

    // Without a resolving material, or at opacity 0: nothing.
    trailTemplate->hMaterial = cHandleT<eMaterial>();
    View();
    // A new cull id, because a repeated one would leave the queue empty by the once-per-id rule
    // and hide what is tested here.
    trail->Cull(*context, camera, 6, full, camera.GetWorldFrustum(), 0x7F, 2);
    EXPECT_TRUE(Queued().empty());
    trailTemplate->hMaterial = cHandleT<eMaterial>(material);
    trail->SetOpacity(0.0f);
    // The opacity passes through an update and the copy before culling. This is only the second
    // addition, below the 8 at which a resting trail shrinks, so the particle is still there and
    // the empty queue comes from the opacity.
    trail->Update(10, 10);
    trail->CopyUpdateToDrawState();
    View();
    trail->Cull(*context, camera, 7, full, camera.GetWorldFrustum(), 0x7F, 2);
    EXPECT_TRUE(Queued().empty());
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(eGeomTrailTest, AFullTrailOfThreeSubdivisionsIsOneStripOf54TrianglesFrom56Vertices) {
    Make();
    for (int k = 0; k < 8; ++k) Frame(10.0f * static_cast<float>(k));
    DrawGeom(*trail);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    // With n = 8 particles and 3 subdivisions there are (8 + 1) x 3 + 1 = 28 pairs of vertices,
    // and a strip of 56 vertices makes 56 - 2 = 54 triangles.
    EXPECT_EQ(blocks[0].v.size(), 56u);
    EXPECT_EQ(blocks[0].primitive & 0xF8, GX_TRIANGLESTRIP);
}

TEST_F(eGeomTrailTest, FewerThanTwoParticlesDrawNothing) {
    Make();
    Frame(0.0f);
    DrawGeom(*trail);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(eGeomTrailTest, StraightEdgesRunFromTheNewestParticleAndStopAtTheOldest) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->nInterpolation = eGeomTrailTemplate::kStraight;
    trailTemplate->nSubdivisions = 2;
    trailTemplate->fWidth = 2.0f;
    Make();
    Frame(0.0f);
    Frame(10.0f);
    Frame(30.0f);
    // n = 3, P = 30, 10, 0. Pairs: P0, then intervals 0..3 at s = 1/2 and 1:
    // 20, 10, 5, 0, 0, 0, 0, 0 (intervals 2 and 3 stay on the oldest).
    DrawGeom(*trail);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    const float xs[] = {30, 20, 10, 5, 0, 0, 0, 0, 0};
    // (3 + 1) x 2 + 1 = 9 pairs. There is one interval more than there are particles, so the tail
    // ends in triangles without area on the oldest point.
    ASSERT_EQ(blocks[0].v.size(), 18u);
    for (int k = 0; k < 9; ++k) {
        const auto& a = blocks[0].v[2 * k];
        const auto& b = blocks[0].v[2 * k + 1];
        EXPECT_FLOAT_EQ(a.x, xs[k]) << k;
        EXPECT_FLOAT_EQ(b.x, xs[k]) << k;
        EXPECT_FLOAT_EQ(a.z, 1.0f) << k;
        EXPECT_FLOAT_EQ(b.z, -1.0f) << k;
        EXPECT_FLOAT_EQ(a.v, 0.0f) << k;
        EXPECT_FLOAT_EQ(b.v, 1.0f) << k;
        // Texture mode 0 repeats once per interval: u = k / 2.
        EXPECT_FLOAT_EQ(a.u, 0.5f * static_cast<float>(k)) << k;
    }
}

TEST_F(eGeomTrailTest, TheBSplineSmoothsBetweenParticlesWithClampedEnds) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->nSubdivisions = 1;
    Make();
    Frame(0.0f);
    Frame(6.0f);
    Frame(12.0f);
    // P = 12, 6, 0. Interval i at s = 1 weighs points i - 1, i, i + 1 (clamped) by
    // 1/6, 4/6, 1/6: i = 0: (12 + 4 x 12 + 6) / 6 = 11; i = 1: (12 + 24 + 0) / 6 = 6;
    // i = 2: (6 + 0 + 0) / 6 = 1; i = 3: 0.
    DrawGeom(*trail);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    // Straight interpolation would give 12, 6, 0, 0, 0, so these values also show that the
    // template smooths when nInterpolation is left alone.
    const float xs[] = {12, 11, 6, 1, 0};
    ASSERT_EQ(blocks[0].v.size(), 10u);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(blocks[0].v[2 * k].x, xs[k], 1e-5f) << k;
}

TEST_F(eGeomTrailTest, CameraFacingPairsLieAcrossTheViewAndThePath) {
    trailTemplate->nInterpolation = eGeomTrailTemplate::kStraight;
    trailTemplate->nSubdivisions = 1;
    trailTemplate->fWidth = 4.0f;
    Make();
    // A path along X at y = 100 seen from the origin (looking along +Y): the side is
    // view x travel = (0, 1, 0) x (-1, 0, 0) = (0, 0, 1) for the head pair.
    mOCS f = mOCS::Identity();
    // MoveTo() fixes y at 0, so this path at y = 100 sets its transforms by hand. One copy after
    // the second update is enough, as it carries both particles to the draw state.
    f.position = mVec3(0.0f, 100.0f, 0.0f);
    trail->SetLocalToParent(f);
    trail->Update(10, 10);
    f.position = mVec3(10.0f, 100.0f, 0.0f);
    trail->SetLocalToParent(f);
    trail->Update(10, 10);
    trail->CopyUpdateToDrawState();
    DrawGeom(*trail);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    const auto& v = blocks[0].v;
    // The head pair at P0 = (10, 100, 0): edge A below, edge B above, 2 each way.
    EXPECT_NEAR(v[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(v[0].z, -2.0f, 1e-3f);
    EXPECT_NEAR(v[1].z, 2.0f, 1e-3f);
    // The next pair at P1 = (0, 100, 0), the same side.
    EXPECT_NEAR(v[2].x, 0.0f, 1e-4f);
    EXPECT_NEAR(v[2].z, -2.0f, 1e-3f);
    EXPECT_NEAR(v[3].z, 2.0f, 1e-3f);
}

TEST_F(eGeomTrailTest, FadesGiveTheBaseAlphaOrRampUpFromTheEmitter) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->fHeadFade = 0.0f;
    trailTemplate->fTailFade = 0.0f;
    Make();
    for (int k = 0; k < 8; ++k) Frame(10.0f * static_cast<float>(k));
    DrawGeom(*trail, 0.5f);
    auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    for (const auto& v : blocks[0].v) EXPECT_EQ(Alpha(v), 127u);  // trunc(255 x 0.5)

    // Head fade 0.1 over 28 pairs at t = k / 27: k = 1 gives 255 x 10/27 = 94.4,
    // k = 2 gives 188.9, from k = 3 (t > 0.1) full.
    trailTemplate->fHeadFade = 0.1f;
    DrawGeom(*trail, 1.0f);
    blocks = Recorded();
    ASSERT_EQ(blocks.size(), 2u);
    const auto& v = blocks[1].v;
    EXPECT_EQ(Alpha(v[0]), 0u);
    EXPECT_EQ(Alpha(v[1]), 0u);
    EXPECT_EQ(Alpha(v[2]), 94u);
    EXPECT_EQ(Alpha(v[4]), 188u);
    // Two vertices share each pair's alpha, so vertex 6 is the first of pair 3, where t = 3 / 27 =
    // 0.111.
    for (size_t i = 6; i < v.size(); ++i) EXPECT_EQ(Alpha(v[i]), 255u) << i;
}

TEST_F(eGeomTrailTest, TheFadeInScalesTheBaseAlphaByTheTrailsAge) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->fHeadFade = 0.0f;
    trailTemplate->fTailFade = 0.0f;
    trailTemplate->fadeInTime = 160;
    Make();
    Frame(0.0f, 40);
    // The second frame also supplies the second particle, without which nothing would be drawn.
    // Half the fade-in gives 255 x 0.5 = 127.5, cut to 127.
    Frame(1.0f, 40);  // 80 of 160 ticks
    DrawGeom(*trail);
    auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Alpha(blocks[0].v[0]), 127u);
    // The age is now 180 ticks, and the scale stops at 1 instead of growing to 180 / 160.
    Frame(2.0f, 100);  // past the fade-in
    DrawGeom(*trail);
    blocks = Recorded();
    EXPECT_EQ(Alpha(blocks[1].v[0]), 255u);
}

TEST_F(eGeomTrailTest, TextureModesStartAndStepTheFirstCoordinate) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    Make();
    for (int k = 0; k < 4; ++k) Frame(10.0f * static_cast<float>(k));
    const struct {
        int mode;
        float u0, du;
    } cases[] = {
        {0, 0.0f, 1.0f / 3.0f},
        {1, 1.0f - 4.0f / 9.0f, 1.0f / 24.0f},  // n = 4, S = 8, sub = 3
        {2, 0.0f, 1.0f / 12.0f},
        {7, 0.0f, 1.0f / 3.0f},
    };
    size_t drawn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        trailTemplate->nTextureMode = c.mode;
        DrawGeom(*trail);
        const auto blocks = Recorded();
        ASSERT_EQ(blocks.size(), ++drawn);
        const auto& v = blocks.back().v;
        ASSERT_EQ(v.size(), 32u);  // 2 x ((4 + 1) x 3 + 1)
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(v[2 * k].u, c.u0 + c.du * static_cast<float>(k), 1e-5f) << k;
    }
}

TEST_F(eGeomTrailTest, TheRibbonCoversThePixelsBetweenItsEdges) {
    trailTemplate->nRibbonMode = eGeomTrailTemplate::kEdges;
    trailTemplate->nInterpolation = eGeomTrailTemplate::kStraight;
    // No fades, since a ramp would leave alpha below full near an end, for instance at x = 95
    // close to the newest particle, where plain white is expected.
    trailTemplate->fHeadFade = 0.0f;
    trailTemplate->fTailFade = 0.0f;
    trailTemplate->fWidth = 40.0f;
    Make();
    // Particles at x = 100, 0, -100 (newest first): the ribbon spans x -100..100
    // and z -20..20, pixels 220..419 across and 220..259 down.
    Frame(-100.0f);
    Frame(0.0f);
    Frame(100.0f);
    DrawGeom(*trail);
    // The points inside keep at least 2 units from an edge and those outside 5, so the checks do
    // not depend on how pixels exactly on an edge are rounded.
    for (const auto& p : {std::pair{-95.0f, 0.0f}, {95.0f, 15.0f}, {0.0f, -15.0f}, {50.0f, 18.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(IsWhite(At(p.first, p.second)));
    }
    for (const auto& p : {std::pair{-105.0f, 0.0f}, {105.0f, 0.0f}, {0.0f, 25.0f}, {0.0f, -25.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(IsGrey(At(p.first, p.second)));
    }
}

TEST_F(eGeomTrailTest, ACopyHasItsOwnHistory) {
    Make();
    Frame(1.0f);
    Frame(2.0f);
    auto* copy = static_cast<eGeomTrail*>(eGeomTrail::New(&pool, nullptr));
    copy->AssignCopy(trail);
    EXPECT_EQ(copy->GetParticleCount(), 2);
    EXPECT_EQ(copy->GetDrawParticleCount(), 2);
    EXPECT_EQ(copy->GetParticle(1).edgeA.x, 1.0f);
    Frame(3.0f);
    // The original has recorded x = 3 by now; shared storage would show 3 here instead of 2.
    EXPECT_EQ(copy->GetParticle(0).edgeA.x, 2.0f);
    // TearDown() frees only the fixture's trail, so the copy is deleted here.
    delete copy;
}

}  // namespace
