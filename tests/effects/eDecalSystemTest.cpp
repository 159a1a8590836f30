// The decal system: texture matrices and clipping worked by hand, spawning onto
// static floors (draw lists, recycling, fades by angle, lifetimes, replacement,
// limits), ageing and fading as drawn, invalidation, drawing in a dynamic model's
// collider frame through its seam, the rasterised sprite, and a draw thread racing
// the main thread's changes.
#include "effects/eDecalSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "math/mFrustum.h"
#include "render/eMaterialProperty.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "tests/effects/RibbonFixture.h"
#include "tests/collision/SurfaceFixture.h"
#include "tools/lib/TextureEncoder.h"

namespace {

using fixture::MeshSourceTriangle;

// Floor triangles in the plane z = h over x, y in [-s, s], facing +Z.
std::vector<MeshSourceTriangle> Floor(float s, float h = 0.0f) {
    return {{{-s, -s, h}, {s, -s, h}, {s, s, h}, 0}, {{-s, -s, h}, {s, s, h}, {-s, s, h}, 0}};
}

// Projects down onto a floor: Y (projection) -Z, X along +X, Z along +Y.
mOCS Down(float x, float y, float z = 0.5f) {
    mOCS f = mOCS::Identity();
    f.basis.X = mVec3(1, 0, 0);
    f.basis.Y = mVec3(0, 0, -1);
    f.basis.Z = mVec3(0, 1, 0);
    f.position = mVec3(x, y, z);
    return f;
}

class eDecalSystemTest : public RibbonFixture {
protected:
    void SetUp() override {
        RibbonFixture::SetUp();
        BeforeWorld();
        world.emplace();
        world->Start();
        decals = static_cast<eDecalSystem*>(eDecalSystem::New(&pool, nullptr));
        decals->Reset(&pool, true);
    }
    void TearDown() override {
        eDecalSystem::s_pDynamicSurfaces = nullptr;
        delete decals;
        world.reset();
        RibbonFixture::TearDown();
    }
    // Work that needs the render data's disc, before the surfaces take over.
    virtual void BeforeWorld() {}

    // A simple sprite over a texture of the size; its material is blended and
    // two-sided like the fixture's.
    // Without a texture the sprite names one of that size with no texels, which the
    // material does not apply.
    eSpriteSimple* Sprite(uint32_t n, eTexture* texture = nullptr, int w = 64, int h = 32) {
        const bool applied = texture != nullptr;
        if (!texture) {
            texture = Create<eTextureMap>(n);
            texture->SetSize(w, h);
        }
        eMaterialTemplate* t = Create<eMaterialTemplate>(n + 1);
        t->m_materialType = cHandleT<eMaterialType>(type);
        t->GetRenderState()->m_nDepthFunc = 0;
        t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        t->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
        p->m_texture = cHandleT<eTexture>(texture);
        t->m_properties.Add(p);
        t->RebuildShaders(cMemPool::GetPoolFromPtr(t));
        eMaterial* m = Create<eMaterial>(n + 2);
        m->m_template = cHandleT<eMaterialTemplate>(t);
        if (applied) m->EditPlatformData().textures[0] = cHandleT<eTexture>(texture);
        eSpriteSimple* s = Create<eSpriteSimple>(n + 3);
        s->SetMaterial(cHandleT<eMaterial>(m));
        s->SetTexCoords(mVec2(0.0f, 0.0f), mVec2(1.0f, 1.0f));
        return s;
    }
    void Spawn(eSpriteSimple* sprite, const mOCS& frame, float w = 2.0f, float h = 1.0f, int lifetime = 0,
               int fade = 0, bool fadeByAngle = false, bool onStatic = true, float roll = 0.0f) {
        decals->SpawnDecal(0xFFFFFFFFu, frame, w, h, false, roll, lifetime, fade, cHandleT<eSprite>(sprite),
                           fadeByAngle, onStatic, true);
    }
    int Decals(int list) const { return eDecalSystem::CountDecals(decals->GetDrawList(list)); }
    // The list index of the sprite's decals, or -1.
    int ListOf(const eSpriteSimple* sprite) const {
        for (int i = 0; i < decals->GetNumDrawLists(); ++i)
            if (decals->GetDrawList(i).first && decals->GetDrawList(i).sprite.Get() == sprite) return i;
        return -1;
    }
    // Draws the sprite's list and answers the recorded vertices.
    std::vector<fixture::RecordedVertex> DrawList(const eSpriteSimple* sprite) {
        const size_t before = Recorded().size();
        const int list = ListOf(sprite);
        if (list < 0) return {};
        DrawGeom(*decals, 1.0f, static_cast<unsigned int>(list), sprite->GetMaterial().Get());
        const auto blocks = Recorded();
        return blocks.size() > before ? blocks.back().v : std::vector<fixture::RecordedVertex>();
    }
    eConfigBase& Config() { return *eConfigBase::s_pInstance; }

    cDynamicMemPool pool{"DecalTest", 1u << 22, 0, 1.0f};
    std::optional<SurfaceSetup> world;
    eDecalSystem* decals = nullptr;
};

// --- Texture matrix and clipping -----------------------------------------------------------------

TEST(eDecalTexMatrix, TheSpritesCornersSpanTheDecalsWidthAndHeight) {
    // A decal of width 2, height 1 lying on a floor (its frame projecting down), the
    // sprite's corners (0, 0) and (64, 32) on a 64 x 32 texture.
    eDecalTexMatrix m;
    eDecalSystem::MakeTextureProjectionMatrix(&m, Down(3, 4, 0), mOCS::Identity(), 2.0f, 1.0f, mVec2(0, 0),
                                              mVec2(64, 32), mVec2(64, 32));
    const mVec2 centre = m.Apply(mVec3(3, 4, 0));
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    // Decal-frame x = 1, z = 0.5: world (4, 4.5).
    const mVec2 corner = m.Apply(mVec3(4, 4.5f, 0));
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    // In a surface frame moved by (1, 0, 0), the same world point is local (3, 4.5).
    mOCS surface = mOCS::Identity();
    surface.position = mVec3(1, 0, 0);
    eDecalSystem::MakeTextureProjectionMatrix(&m, Down(3, 4, 0), surface, 2.0f, 1.0f, mVec2(16, 0), mVec2(48, 32),
                                              mVec2(64, 32));
    const mVec2 c = m.Apply(mVec3(3, 4.5f, 0));
    EXPECT_FLOAT_EQ(c.x, 0.75f);  // 0.25 + 1 x 0.5
    EXPECT_FLOAT_EQ(c.y, 1.0f);
}

TEST(eDecalClip, OutsideOnePlaneGivesNothingAndACoveringTriangleGivesTheRectangle) {
    mFrustum local, volume;
    local.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, -0.5f);
    volume.Xform(local, Down(0, 0, 0));
    const mVec3 n[3] = {mVec3(0, 0, 1), mVec3(0, 0, 1), mVec3(0, 0, 1)};
    mVec3 p[eDecalSystem::kMaxPolygon], pn[eDecalSystem::kMaxPolygon];
    // Wholly beyond x = 1.
    const mVec3 away[3] = {mVec3(2, 0, 0), mVec3(3, 0, 0), mVec3(2, 1, 0)};
    EXPECT_EQ(eDecalSystem::ClipTriangle(volume, mOCS::Identity(), away, n, p, pn), 0);
    // Covering the whole x-y rectangle of the box: its four corners.
    const mVec3 big[3] = {mVec3(-10, -10, 0), mVec3(30, -10, 0), mVec3(-10, 30, 0)};
    const int count = eDecalSystem::ClipTriangle(volume, mOCS::Identity(), big, n, p, pn);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(std::fabs(p[i].x), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(std::fabs(p[i].y), 0.5f, 1e-5f) << i;
        EXPECT_NEAR(pn[i].z, 1.0f, 1e-6f) << i;
    }
}

TEST(eDecalClip, TrianglesAcrossTheBoxCutOffACornerOrAHexagon) {
    mFrustum local;
    local.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    const mVec3 n[3] = {mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1)};
    const struct {
        float sum;   // the triangle lies in the plane x + y + z = sum
        float reach; // its corners are (reach, b, b) and turns, with b = (sum - reach) / 2
        int count;
    } cases[] = {
        // Only the corner (1, 1, 1) lies beyond x + y + z = 1.5: a triangle.
        {1.5f, 2.5f, 3},
        // Through the centre: the regular hexagon of the cube's middle.
        {0.0f, 4.0f, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        const float b = 0.5f * (c.sum - c.reach);
        const mVec3 tri[3] = {mVec3(c.reach, b, b), mVec3(b, c.reach, b), mVec3(b, b, c.reach)};
        mVec3 p[eDecalSystem::kMaxPolygon], pn[eDecalSystem::kMaxPolygon];
        const int count = eDecalSystem::ClipTriangle(local, mOCS::Identity(), tri, n, p, pn);
        EXPECT_EQ(count, c.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_LE(std::fabs(p[i].x), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(p[i].y), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(p[i].z), 1.0f + 1e-5f);
            EXPECT_NEAR(p[i].x + p[i].y + p[i].z, c.sum, 1e-4f);
            EXPECT_NEAR(pn[i].Length(), 1.0f, 1e-5f);
        }
    }
}

// --- Spawning ------------------------------------------------------------------------------------

TEST_F(eDecalSystemTest, ADecalOnAFloorHoldsTheClippedRectangleRaisedByTheOffset) {
    world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(100);
    Spawn(s, Down(0, 0), 2.0f, 1.0f);
    ASSERT_EQ(decals->GetNumLiveDecals(), 1);
    const eDecal* d = decals->GetFirstLiveDecal();
    EXPECT_EQ(d->surface, world->Models()[0]);
    EXPECT_EQ(static_cast<int>(d->lifetime), 18000);
    // The floor's diagonal y = x cuts the rectangle into two quadrilaterals, two
    // triangles each.
    EXPECT_EQ(d->triCount, 4);
    EXPECT_NEAR(d->radius, std::sqrt(1.0f + 0.25f + 0.25f), 1e-4f);
    const eDecalTri* t = d->firstTri;
    do {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t->positions[k].z, 0.01f, 1e-6f);
            EXPECT_LE(std::fabs(t->positions[k].x), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(t->positions[k].y), 0.5f + 1e-5f);
            // u runs with x and v with y across the sprite.
            EXPECT_NEAR(t->texCoords[k].x, t->positions[k].x / 2.0f + 0.5f, 1e-5f);
            EXPECT_NEAR(t->texCoords[k].y, t->positions[k].y + 0.5f, 1e-5f);
            EXPECT_EQ(t->colors[k].a, 255);
        }
        t = t->next;
    } while (t != d->firstTri);
    EXPECT_EQ(decals->GetNumFreeTris(), decals->GetNumTriSlots() - 4);
}

TEST_F(eDecalSystemTest, ASeventeenthSpriteWaitsUntilAListIsFree) {
    world->AddModel(Floor(10.0f));
    std::vector<eSpriteSimple*> sprites;
    for (uint32_t i = 0; i < 17; ++i) sprites.push_back(Sprite(200 + 10 * i));
    // Sprite 3's decal lives 100 ticks, the others the longest time.
    for (int i = 0; i < 16; ++i) Spawn(sprites[static_cast<size_t>(i)], Down(0, 0), 2.0f, 1.0f, i == 3 ? 100 : 0);
    EXPECT_EQ(decals->GetNumLiveDecals(), 16);
    // Lists are handed out from the highest index down.
    EXPECT_EQ(ListOf(sprites[0]), 15);
    EXPECT_EQ(ListOf(sprites[3]), 12);
    EXPECT_EQ(ListOf(sprites[15]), 0);
    Spawn(sprites[16], Down(0, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 16);
    EXPECT_EQ(ListOf(sprites[16]), -1);

    // Once sprite 3's decal is gone its list serves the new sprite.
    decals->Update(100);
    EXPECT_EQ(decals->GetNumLiveDecals(), 15);
    Spawn(sprites[16], Down(0, 0));
    EXPECT_EQ(ListOf(sprites[16]), 12);
    EXPECT_EQ(decals->GetNumLiveDecals(), 16);
}

TEST_F(eDecalSystemTest, TheHundredAndFirstDecalRecyclesTheOldestOfAnySprite) {
    world->AddModel(Floor(100.0f));
    eSpriteSimple* a = Sprite(300);
    eSpriteSimple* b = Sprite(310);
    Spawn(a, Down(-50, 0));
    const eDecal* oldest = decals->GetFirstLiveDecal();
    for (int i = 1; i < 100; ++i) Spawn(b, Down(static_cast<float>(i % 40), 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 100);
    EXPECT_EQ(decals->GetNumFreeDecals(), 0);
    Spawn(b, Down(60, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 100);
    EXPECT_EQ(ListOf(a), -1);
    EXPECT_EQ(Decals(ListOf(b)), 100);
    // The slot came back as the newest.
    EXPECT_EQ(decals->GetFirstLiveDecal()->prev, oldest);
    EXPECT_NEAR(oldest->frame.position.x, 60.0f, 1e-6f);
}

TEST_F(eDecalSystemTest, FadingByAngleSkipsSurfacesFacingAwayAndKeepsThoseFacingTheProjector) {
    eSpriteSimple* s = Sprite(400);
    // A floor facing the projector: alpha 255.
    world->AddModel(Floor(10.0f));
    Spawn(s, Down(0, 0), 2.0f, 1.0f, 0, 0, true);
    ASSERT_EQ(decals->GetNumLiveDecals(), 1);
    EXPECT_EQ(decals->GetFirstLiveDecal()->firstTri->colors[0].a, 255);
    // A floor facing down (along the projection): alpha 0, no triangles, no decal.
    std::vector<MeshSourceTriangle> under = {{{-10, -10, 20}, {10, 10, 20}, {10, -10, 20}, 0}};
    world->AddModel(under);
    Spawn(s, Down(0, 0, 20.5f), 2.0f, 1.0f, 0, 0, true);
    EXPECT_EQ(decals->GetNumLiveDecals(), 1);
    // Without the fade the same surface takes a decal.
    Spawn(s, Down(0, 0, 20.5f), 2.0f, 1.0f, 0, 0, false);
    EXPECT_EQ(decals->GetNumLiveDecals(), 2);
}

TEST_F(eDecalSystemTest, LifetimesAreCutToTheLongestAndMinusOneLastsOneUse) {
    world->AddModel(Floor(10.0f));
    const struct {
        int asked, kept;
    } cases[] = {{0, 18000}, {30000, 18000}, {600, 600}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        decals->FreeAllDecals();
        Spawn(Sprite(500 + static_cast<uint32_t>(c.asked & 0xFFFF) * 4), Down(0, 0), 2.0f, 1.0f, c.asked);
        ASSERT_EQ(decals->GetNumLiveDecals(), 1);
        EXPECT_EQ(static_cast<int>(decals->GetFirstLiveDecal()->lifetime), c.kept);
    }
    // -1 expires at 60 ticks.
    decals->Update(59);
    EXPECT_EQ(decals->GetNumLiveDecals(), 1);
    decals->Update(1);
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
}

TEST_F(eDecalSystemTest, AMinusOneSpawnReplacesTheSpritesOlderDecalsUnlessItMakesNone) {
    world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(600);
    eSpriteSimple* other = Sprite(610);
    Spawn(other, Down(0, 0), 2.0f, 1.0f, -1);
    Spawn(s, Down(0, 0), 2.0f, 1.0f, -1);
    Spawn(s, Down(1, 0), 2.0f, 1.0f, -1);
    EXPECT_EQ(Decals(ListOf(s)), 1);
    EXPECT_NEAR(decals->GetDrawList(ListOf(s)).first->frame.position.x, 1.0f, 1e-6f);
    EXPECT_EQ(Decals(ListOf(other)), 1) << "another sprite's decals stay";
    // A spawn onto nothing still leaves the older decals.
    decals->SpawnDecal(0xFFFFFFFFu, Down(2, 0), 2.0f, 1.0f, false, 0.0f, -1, 0, cHandleT<eSprite>(s), false, false,
                       false);
    EXPECT_EQ(Decals(ListOf(s)), 1);
}

TEST_F(eDecalSystemTest, ARollTurnsTheWidthAboutTheProjectionAxis) {
    world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(700);
    Spawn(s, Down(0, 0), 2.0f, 1.0f, 0, 0, false, true, 90.0f);
    ASSERT_EQ(decals->GetNumLiveDecals(), 1);
    const mOCS& f = decals->GetFirstLiveDecal()->frame;
    EXPECT_EQ(f.basis.Y, mVec3(0, 0, -1));
    EXPECT_NEAR(std::fabs(f.basis.X.y), 1.0f, 1e-6f);
    EXPECT_NEAR(f.basis.X.Dot(f.basis.Z), 0.0f, 1e-6f);
    // The clipped triangles now reach 1 along y and 0.5 along x.
    float maxX = 0, maxY = 0;
    const eDecalTri* t = decals->GetFirstLiveDecal()->firstTri;
    do {
        for (const mVec3& p : t->positions) {
            maxX = std::fmax(maxX, std::fabs(p.x));
            maxY = std::fmax(maxY, std::fabs(p.y));
        }
        t = t->next;
    } while (t != decals->GetFirstLiveDecal()->firstTri);
    EXPECT_NEAR(maxX, 0.5f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);
}

TEST_F(eDecalSystemTest, APolygonOverThePerDecalLimitDropsThatDecal) {
    world->AddModel(Floor(10.0f));
    Config().nDecalTrisPerDecal = 1;  // each clipped quadrilateral needs 2
    Spawn(Sprite(800), Down(0, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
    EXPECT_EQ(decals->GetNumFreeTris(), decals->GetNumTriSlots());
    EXPECT_EQ(decals->GetNumFreeDecals(), decals->GetNumDecalSlots());
}

TEST_F(eDecalSystemTest, NoDecalSlotsSpawnNothing) {
    world->AddModel(Floor(10.0f));
    Config().nMaxDecals = 0;
    decals->Reset(&pool, true);
    Spawn(Sprite(900), Down(0, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
}

TEST_F(eDecalSystemTest, ATemplateRefusingDecalsOrAMaskThatMissesTakesNone) {
    eStaticModel* refusing = world->AddModel(Floor(10.0f));
    world->Templates().back()->SetFlag(true);
    eSpriteSimple* s = Sprite(950);
    Spawn(s, Down(0, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
    world->AddModel(Floor(10.0f, 3.0f));
    // The floor's surface has mask bit 1.
    decals->SpawnDecal(0x4u, Down(0, 0, 3.5f), 2, 1, false, 0, 0, 0, cHandleT<eSprite>(s), false, true, true);
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
    Spawn(s, Down(0, 0, 3.5f));
    EXPECT_EQ(decals->GetNumLiveDecals(), 1);
    EXPECT_NE(decals->GetFirstLiveDecal()->surface, refusing);
}

TEST_F(eDecalSystemTest, InvalidateRemovesExactlyThatModelsDecals) {
    eStaticModel* a = world->AddModel(Floor(10.0f));
    eStaticModel* b = world->AddModel(Floor(10.0f, 3.0f));
    eSpriteSimple* s = Sprite(1000);
    Spawn(s, Down(0, 0));
    Spawn(s, Down(0, 0, 3.5f));
    Spawn(Sprite(1010), Down(0, 0));
    EXPECT_EQ(decals->GetNumLiveDecals(), 3);
    decals->Invalidate(a);
    EXPECT_EQ(decals->GetNumLiveDecals(), 1);
    EXPECT_EQ(decals->GetFirstLiveDecal()->surface, b);
}

// --- Ageing and drawing --------------------------------------------------------------------------

TEST_F(eDecalSystemTest, ADecalFadesOverItsLastFadeTimeAndGoesAtItsLifetime) {
    world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(1100);
    Spawn(s, Down(0, 0), 2.0f, 1.0f, 600, 300);
    world->Models()[0]->CopyUpdateToDrawState();
    const struct {
        int age;
        unsigned int alpha;
    } steps[] = {{300, 255}, {301, 254}, {599, 0}};
    int age = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.age);
        decals->Update(step.age - age);
        age = step.age;
        const auto v = DrawList(s);
        ASSERT_EQ(v.size(), 12u);
        for (const auto& x : v) EXPECT_EQ(x.colour & 0xFFu, step.alpha);
    }
    decals->Update(1);
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
}

TEST_F(eDecalSystemTest, DecalsDrawInTheirSurfacesDrawFrame) {
    eStaticModel* floor = world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(1200);
    Spawn(s, Down(0, 0));
    // The model moves after the spawn: the decal goes with it once copied.
    mOCS moved = mOCS::Identity();
    moved.position = mVec3(100, 0, 0);
    floor->SetLocalToWorld(moved);
    floor->CopyUpdateToDrawState();
    const auto v = DrawList(s);
    ASSERT_EQ(v.size(), 12u);
    for (const auto& x : v) EXPECT_NEAR(x.x, 100.0f, 1.0f + 1e-4f);
}

// A dynamic-model seam that places one geom's collider 0 at a frame.
class tDynamicSurfaces : public eDecalDynamicSurfaces {
public:
    bool IsDynamicModel(const eGeom* geom) const override { return geom == model; }
    void GetColliderToWorld(const eGeom*, int collider, mOCS* out) const override {
        *out = frame;
        colliders.push_back(collider);
    }
    bool RefusesDecals(const eGeom*) const override { return false; }
    const eGeom* model = nullptr;
    mOCS frame = mOCS::Identity();
    mutable std::vector<int> colliders;
};

TEST_F(eDecalSystemTest, ADecalOnADynamicModelFollowsItsColliderFrame) {
    eStaticModel* floor = world->AddModel(Floor(10.0f));
    eSpriteSimple* s = Sprite(1300);
    Spawn(s, Down(0, 0));
    floor->CopyUpdateToDrawState();
    tDynamicSurfaces seam;
    seam.model = floor;
    seam.frame.position = mVec3(0, 0, 50);
    eDecalSystem::s_pDynamicSurfaces = &seam;
    const auto v = DrawList(s);
    ASSERT_EQ(v.size(), 12u);
    for (const auto& x : v) EXPECT_NEAR(x.z, 50.01f, 1e-4f);
    ASSERT_FALSE(seam.colliders.empty());
    EXPECT_EQ(seam.colliders[0], 0);
}

TEST_F(eDecalSystemTest, CullQueuesOneInfoPerListWithDecals) {
    world->AddModel(Floor(10.0f));
    eSpriteSimple* a = Sprite(1400);
    eSpriteSimple* b = Sprite(1410);
    Spawn(a, Down(0, 0));
    Spawn(b, Down(0, 0));
    Spawn(b, Down(1, 0));
    View();
    decals->Cull(*context, camera, 9, full, camera.GetWorldFrustum(), 0x7F, 2);
    decals->Cull(*context, camera, 9, full, camera.GetWorldFrustum(), 0x7F, 2);
    const auto infos = Queued();
    ASSERT_EQ(infos.size(), 2u);
    for (const auto* info : infos) {
        EXPECT_EQ(info->geom, decals);
        EXPECT_EQ(info->opacity, 1.0f);
        EXPECT_EQ(info->clipMask, 127);
        const int list = static_cast<int>(info->index);
        EXPECT_TRUE(list == ListOf(a) || list == ListOf(b));
        EXPECT_EQ(info->material, static_cast<const eSpriteSimple*>(decals->GetDrawList(list).sprite.Get())
                                      ->GetMaterial()
                                      .Get());
    }
}

TEST_F(eDecalSystemTest, ADrawThreadSeesWholeRingsWhileTheMainThreadChangesThem) {
    eStaticModel* floor = world->AddModel(Floor(50.0f));
    floor->CopyUpdateToDrawState();
    eSpriteSimple* s = Sprite(1500);
    Spawn(s, Down(0, 0));
    const int list = ListOf(s);
    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    // The draw thread draws the list as the render thread would, into its own
    // vertex chunks; the main thread spawns, ages and invalidates.
    std::thread drawer([&] {
        while (!stop.load() && draws.load() < 5000) {
            DrawGeom(*decals, 1.0f, static_cast<unsigned int>(list), s->GetMaterial().Get());
            ++draws;
        }
    });
    for (int i = 0; i < 200; ++i) {
        Spawn(s, Down(static_cast<float>(i % 40) - 20.0f, 0), 2.0f, 1.0f, 30);
        decals->Update(7);
        if (i % 50 == 49) decals->Invalidate(floor);
    }
    while (draws.load() < 3 && draws.load() < 5000) std::this_thread::yield();
    stop = true;
    drawer.join();
    EXPECT_GE(draws.load(), 3);
}

TEST_F(eDecalSystemTest, ACullThreadSeesWholeRingsWhileTheMainThreadChangesThem) {
    eStaticModel* floor = world->AddModel(Floor(50.0f));
    eSpriteSimple* s = Sprite(1600);
    Spawn(s, Down(0, 0));
    std::atomic<bool> stop{false};
    std::atomic<int> culls{0};
    std::atomic<int> strays{0};
    // The cull thread culls as the render thread does, a fresh cull id each time, into
    // its own context; the main thread spawns, ages and invalidates meanwhile.
    std::thread culler([&] {
        for (unsigned int id = 100; !stop.load() && culls.load() < 5000; ++id) {
            View();
            decals->Cull(*context, camera, id, full, camera.GetWorldFrustum(), 0x7F, 1);
            for (const auto* info : Queued())
                if (info->geom == decals && info->material != s->GetMaterial().Get()) ++strays;
            ++culls;
        }
    });
    for (int i = 0; i < 200; ++i) {
        Spawn(s, Down(static_cast<float>(i % 40) - 20.0f, 0), 2.0f, 1.0f, 30);
        decals->Update(7);
        if (i % 50 == 49) decals->Invalidate(floor);
    }
    while (culls.load() < 3 && culls.load() < 5000) std::this_thread::yield();
    stop = true;
    culler.join();
    EXPECT_GE(culls.load(), 3);
    EXPECT_EQ(strays.load(), 0);
}

// --- Pixels --------------------------------------------------------------------------------------

class eDecalDrawTest : public eDecalSystemTest {
protected:
    // A 64 x 32 texture: red left half, blue right half.
    void BeforeWorld() override {
        render::TextureMapDesc d;
        d.texture.width = 64;
        d.texture.height = 32;
        d.format = 3;
        d.mipMapped = false;
        d.width = 64;
        d.height = 32;
        std::vector<texenc::Rgba> texels(64 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) texels[static_cast<size_t>(y * 64 + x)] = x < 32 ? texenc::Rgba{255, 0, 0, 255} : texenc::Rgba{0, 0, 255, 255};
        d.image = texenc::EncodeRGBA8(64, 32, texels);
        Write(eTexture::Type(), render::kTextureMapTypeId, 50,
              [&](DataFileWriter& w) { render::WriteTextureMap(w, d); });
        texture = Load<eTextureMap>(50);
        ASSERT_NE(texture, nullptr);
    }
    eTextureMap* texture = nullptr;
};

TEST_F(eDecalDrawTest, ADecalShowsItsSpriteInsideItsRectangleOnly) {
    // A wall in the plane y = 100 facing the camera (-Y), the decal projected along
    // +Y onto it: width 200 across x, height 100 along z, so pixels 220..419 across
    // and 190..289 down, red on the left half and blue on the right.
    world->AddModel({{{-300, 100, -300}, {300, 100, -300}, {-300, 100, 300}, 0},
                     {{300, 100, -300}, {300, 100, 300}, {-300, 100, 300}, 0}});
    world->Models()[0]->CopyUpdateToDrawState();
    eSpriteSimple* s = Sprite(1600, texture);
    mOCS frame = mOCS::Identity();
    frame.position = mVec3(0, 100, 0);
    Spawn(s, frame, 200.0f, 100.0f);
    ASSERT_EQ(decals->GetNumLiveDecals(), 1);
    DrawGeom(*decals, 1.0f, static_cast<unsigned int>(ListOf(s)), s->GetMaterial().Get());
    auto red = [](const GXColor& c) { return c.r > 200 && c.g < 50 && c.b < 50; };
    auto blue = [](const GXColor& c) { return c.b > 200 && c.r < 50 && c.g < 50; };
    for (const auto& p : {std::pair{-95.0f, 45.0f}, {-5.0f, -45.0f}, {-50.0f, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(red(At(p.first, p.second)));
    }
    for (const auto& p : {std::pair{95.0f, 45.0f}, {5.0f, -45.0f}, {50.0f, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(blue(At(p.first, p.second)));
    }
    for (const auto& p : {std::pair{-105.0f, 0.0f}, {105.0f, 0.0f}, {0.0f, 55.0f}, {0.0f, -55.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(IsGrey(At(p.first, p.second)));
    }

    // Rolled by 90 degrees the width runs along z: x -50..50, z -100..100.
    ClearPicture();
    decals->FreeAllDecals();
    Spawn(s, frame, 200.0f, 100.0f, 0, 0, false, true, 90.0f);
    DrawGeom(*decals, 1.0f, static_cast<unsigned int>(ListOf(s)), s->GetMaterial().Get());
    EXPECT_FALSE(IsGrey(At(0.0f, 95.0f)));
    EXPECT_FALSE(IsGrey(At(0.0f, -95.0f)));
    EXPECT_TRUE(IsGrey(At(-75.0f, 0.0f)));
    EXPECT_TRUE(IsGrey(At(75.0f, 0.0f)));
    EXPECT_NE(red(At(0.0f, 90.0f)), red(At(0.0f, -90.0f))) << "one end red, the other blue";
}

}  // namespace
