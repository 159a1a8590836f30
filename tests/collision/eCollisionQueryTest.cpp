// World queries over static models in the physics world's collision tree: the walk's
// ordering, mask, ignore and soft rules, the culls and their bins, a body's pairs,
// the casts and their hit records, and walks over damaged node trees. Each model is
// read from data: a static mesh whose collision record is a mesh shape.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eContactCollector.h"
#include "collision/eMeshShape.h"
#include "collision/eRayCast.h"
#include "collision/eSphereShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mCollideHit.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/scene/MeshFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ShapeWriter.h"

using fixture::DataFileWriter;
using fixture::MeshShapeData;
using fixture::MeshSourceTriangle;
using mathtest::ExpectVec;

namespace {

constexpr float kQueryTol = 1e-4f;
// Surfaces: 0 stone (bits 0x1), 1 mud (soft, bits 0x2), 2 wood (bits 0x4).
constexpr uint16_t kStone = 0, kMud = 1, kWood = 2;

// A triangle in the plane z = h facing +z over x, y in [x0, x0 + 2] below the diagonal.
MeshSourceTriangle FloorAt(float x0, float h, uint16_t surface = kStone) {
    return {{x0, 0, h}, {x0 + 2, 0, h}, {x0, 2, h}, surface};
}

mRay RayFromTo(const mVec3& start, const mVec3& end) { return mRay(start, end); }

class eCollisionQueryTest : public ::testing::Test, public meshtest::MeshSetup {
protected:
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        statics = std::make_unique<coltest::StaticModels>(*this);
    }
    void TearDown() override {
        statics.reset();
        ePhysics::Uninitialize();
    }

    // An active static model of the mesh shape, placed by the frame.
    eStaticModel* AddModel(const MeshShapeData& shape, const mOCS& frame = mOCS::Identity()) {
        return statics->Add(shape, frame);
    }
    eStaticModel* AddModel(const std::vector<MeshSourceTriangle>& tris, const mOCS& frame = mOCS::Identity(),
                           int leafSize = 8) {
        return statics->Add(tris, frame, leafSize);
    }

    std::unique_ptr<coltest::StaticModels> statics;
};

// What a cull reports, in order.
struct Recorder {
    static void Record(const eCollisionInfo& info, void* user) { static_cast<Recorder*>(user)->infos.push_back(info); }
    std::vector<eCollisionInfo> infos;
};

// --- Casts ------------------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, RayReportsTheNearestPieceInWorldSpace) {
    // A floor at z = 1 under one at z = 3 that a quarter turn about z carries to x in [-2, 0].
    const mOCS turned(mVec3(0, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    AddModel({FloorAt(-2.0f, 1.0f, kStone)});
    const eStaticModel* upper = AddModel({FloorAt(0.0f, 3.0f, kWood)}, turned);
    eRayCast cast(mVec3(-0.5f, 0.5f, 10.0f), mVec3(-0.5f, 0.5f, -10.0f), 0xFFFFFFFFu, 0, false);
    ASSERT_TRUE(cast.Intersect());
    const eRayHit& hit = cast.GetHit();
    EXPECT_NEAR(hit.distance, 7.0f, kQueryTol);
    ExpectVec(hit.position, -0.5f, 0.5f, 3.0f, kQueryTol);
    ExpectVec(hit.normal, 0.0f, 0.0f, 1.0f, kQueryTol);
    EXPECT_EQ(hit.geom, upper);
    EXPECT_EQ(hit.pieceIndex, 0);
    EXPECT_EQ(hit.colliderIndex, 0);
    EXPECT_NE(hit.shape, nullptr);
    ASSERT_NE(hit.mask.Get(), nullptr);
    EXPECT_EQ(hit.mask.Get()->GetCollisionBits(), 0x4u);
}

TEST_F(eCollisionQueryTest, RayFromAPointToItselfLeavesTheHit) {
    AddModel({FloorAt(0.0f, 1.0f)});
    eRayCast cast(mVec3(0.5f, 0.5f, 1.0f), mVec3(0.5f, 0.5f, 1.0f), 0xFFFFFFFFu, 0, false);
    EXPECT_FALSE(cast.Intersect());
    EXPECT_EQ(cast.GetHit().distance, FLT_MAX);
    EXPECT_EQ(cast.GetHit().geom, nullptr);
}

TEST_F(eCollisionQueryTest, DefaultCastsPassSoftSurfaces) {
    AddModel({FloorAt(0.0f, 3.0f, kMud), FloorAt(0.0f, 1.0f, kStone)}, mOCS::Identity(), 1);
    eRayCast cast(mVec3(0.5f, 0.5f, 10.0f), mVec3(0.5f, 0.5f, -10.0f), 0xFFFFFFFFu, 0, false);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 9.0f, kQueryTol) << "through the mud to the stone";
    cast.SetIgnoreSoft(false);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 7.0f, kQueryTol) << "without a collector the mud stops it";
    EXPECT_EQ(cast.GetHit().mask.Get()->GetCollisionBits(), 0x2u);
}

TEST_F(eCollisionQueryTest, SoftHitsGoToTheCollectorUntilAHardHitPassesThem) {
    // Mud at z = 5 and z = 2, stone at z = 3: from above, the mud at 5 is kept, the
    // stone is the answer, the mud at 2 lies beyond it.
    AddModel({FloorAt(0.0f, 5.0f, kMud), FloorAt(0.0f, 3.0f, kStone), FloorAt(0.0f, 2.0f, kMud)}, mOCS::Identity(), 1);
    eRayHit hit;
    eRaySoftHitCollector soft;
    eRayCollisionIterator it(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0,
                             RayFromTo(mVec3(0.5f, 0.5f, 10.0f), mVec3(0.5f, 0.5f, -10.0f)), &hit, &soft);
    it.Traverse();
    ASSERT_TRUE(it.Found());
    EXPECT_NEAR(hit.distance, 7.0f, kQueryTol);
    ASSERT_EQ(soft.GetNumHits(), 1);
    EXPECT_NEAR(soft.GetHit(0).distance, 5.0f, kQueryTol);
}

TEST_F(eCollisionQueryTest, LineOfSightStopsAtTheFirstReportedHitEvenASoftOne) {
    // One leaf: the mud list (surface 1) comes before the wood (surface 2) in the leaf.
    AddModel({FloorAt(0.0f, 1.0f, kWood), FloorAt(0.0f, 5.0f, kMud)});
    eRayHit hit;
    eRaySoftHitCollector soft;
    eRayCollisionIterator it(0xFFFFFFFFu, 0, 0xFFFFFFFFu, kCollideLineOfSight,
                             RayFromTo(mVec3(0.5f, 0.5f, 10.0f), mVec3(0.5f, 0.5f, -10.0f)), &hit, &soft);
    it.Traverse();
    EXPECT_TRUE(it.IsLOSHit());
    EXPECT_FALSE(it.Found()) << "the wood was never cast against";
    EXPECT_EQ(soft.GetNumHits(), 1);
    EXPECT_EQ(hit.distance, FLT_MAX);

    eRayCast los(mVec3(0.5f, 0.5f, 10.0f), mVec3(0.5f, 0.5f, -10.0f), 0xFFFFFFFFu, 0, true);
    ASSERT_TRUE(los.Intersect());
    EXPECT_NEAR(los.GetHit().distance, 9.0f, kQueryTol) << "a default cast passes the mud";
}

TEST_F(eCollisionQueryTest, SphereCastReportsTheCentresTravel) {
    AddModel({FloorAt(0.0f, 1.0f)}, mOCS(mVec3(10, 0, 0), mBasis::Identity()));
    eSphereCast cast(mVec3(10.5f, 0.5f, 10.0f), mVec3(10.5f, 0.5f, -10.0f), 0.5f, 0xFFFFFFFFu, 0);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 8.5f, kQueryTol);
    ExpectVec(cast.GetHit().position, 10.5f, 0.5f, 1.5f, kQueryTol);
    ExpectVec(cast.GetHit().normal, 0.0f, 0.0f, 1.0f, kQueryTol);
    EXPECT_NE(cast.GetHit().shape, nullptr);
    eSphereCast still(mVec3(10.5f, 0.5f, 10.0f), mVec3(10.5f, 0.5f, -10.0f), 0.0f, 0xFFFFFFFFu, 0);
    EXPECT_FALSE(still.Intersect()) << "radius 0";
}

TEST_F(eCollisionQueryTest, SlidingSphereCastStopsWithItsSurfaceOnTheFloor) {
    AddModel({FloorAt(0.0f, 1.0f)}, mOCS(mVec3(10, 0, 0), mBasis::Identity()));
    eSphereCast cast(mVec3(10.5f, 0.5f, 10.0f), mVec3(10.5f, 0.5f, -10.0f), 0.5f, 0xFFFFFFFFu, 0);
    cast.SetMethod(1);
    ASSERT_TRUE(cast.Intersect());
    // The rest of the move runs straight into the floor: nothing is left to slide.
    ExpectVec(cast.GetHit().position, 10.5f, 0.5f, 1.5f, kQueryTol);
    EXPECT_NEAR(cast.GetHit().distance, 8.5f, kQueryTol);
    ExpectVec(cast.GetHit().normal, 0.0f, 0.0f, 1.0f, kQueryTol);
    EXPECT_EQ(cast.GetHit().pieceIndex, 0);
    EXPECT_EQ(cast.GetHit().geom, statics->models[0]);

    eSphereCast miss(mVec3(20.5f, 0.5f, 10.0f), mVec3(20.5f, 0.5f, -10.0f), 0.5f, 0xFFFFFFFFu, 0);
    miss.SetMethod(1);
    EXPECT_FALSE(miss.Intersect());
    ExpectVec(miss.GetHit().position, 20.5f, 0.5f, -10.0f, kQueryTol);  // moved the whole way
}

TEST_F(eCollisionQueryTest, SlidingSphereCastSlidesDownASlope) {
    // The slope z = x, facing (-1, 0, 1) / sqrt 2.
    AddModel({{{0, -20, 0}, {20, -20, 20}, {0, 20, 0}, kStone}});
    eSphereCast cast(mVec3(5.0f, 0.0f, 10.0f), mVec3(5.0f, 0.0f, 0.0f), 0.5f, 0xFFFFFFFFu, 0);
    cast.SetMethod(1);
    ASSERT_TRUE(cast.Intersect());
    // Met where the centre is 0.5 off the plane: z - 5 = 0.5 sqrt 2, 4.2929 down.
    const float metZ = 5.0f + 0.5f * std::sqrt(2.0f);
    EXPECT_NEAR(cast.GetHit().distance, 10.0f - metZ, kQueryTol);
    ExpectVec(cast.GetHit().normal, -std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), kQueryTol);
    // The rest, (0, 0, -metZ), less its part along the normal slides down the slope
    // by metZ / 2 in x and in z.
    ExpectVec(cast.GetHit().position, 5.0f - metZ / 2.0f, 0.0f, metZ / 2.0f, kQueryTol);
}

// Stands for a model: casts go to the info's shape, as the models' casts do.
class tCastGeom : public coltest::tGeom {
public:
    explicit tCastGeom(cBase* owner) : coltest::tGeom(owner) {}
    bool CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const override {
        return info.shape->CastRay(ray, info, &hit->position, &hit->normal, &hit->distance);
    }
};

TEST(eCollisionQueryCasts, SwitchesReachTheShapeFromInsideASphere) {
    // A ray from the centre of a sphere of radius 2 at the origin, along +x.
    eSphereShape ball(nullptr);
    ball.SetRadius(2.0f);
    tCastGeom geom(nullptr);
    eCollisionCullBins bins;
    bins.AddInfo(eCollisionInfo(&geom, &ball, 0, 0, 0, mOCS::Identity(), false, false), true);
    const struct {
        unsigned int options;
        bool found;
        float distance;
    } cases[] = {
        {kCollideHitFromInside, true, 0.0f},
        {kCollideCheckBackfaces, true, 2.0f},
        {kCollideHitFromInside | kCollideCheckBackfaces, true, 2.0f},
        {0, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        eRayHit hit;
        eRayCollisionIterator it(&bins, c.options, RayFromTo(mVec3(0, 0, 0), mVec3(5, 0, 0)), &hit, nullptr);
        it.Traverse();
        EXPECT_EQ(it.Found(), c.found);
        if (c.found) {
            EXPECT_NEAR(hit.distance, c.distance, kQueryTol);
        }
    }
}

// --- Walk rules -------------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, IgnoreMaskAppliesToStaticPiecesUnless0x200) {
    AddModel({FloorAt(0.0f, 1.0f, kWood)});
    const mBox everything(mVec3(-10, -10, -10), mVec3(10, 10, 10));
    for (unsigned int options : {0u, unsigned(kCollideNoStaticIgnoreMask)}) {
        eCollisionCullBins bins;
        eBoxCullCollisionIterator it(0x4, 0x4, 0, options, &bins, everything);
        it.Traverse();
        EXPECT_EQ(bins.GetNumStatic(), options ? 1 : 0) << options;
    }
    eCollisionCullBins bins;
    eBoxCullCollisionIterator other(0x1, 0, 0, 0, &bins, everything);
    other.Traverse();
    EXPECT_EQ(bins.GetNumStatic(), 0) << "the wood's bits miss the hit mask";
}

TEST_F(eCollisionQueryTest, OriginOrdersTheChildrenOfASplitNode) {
    // Six models along x (their spheres about their origins): the root splits at
    // x = 0 (the mean centre) into three below and three above, each child too small
    // to split again.
    std::vector<const eGeom*> below, above;
    for (int i = 0; i < 6; ++i) {
        const float x = -50.0f + 20.0f * static_cast<float>(i);
        const eGeom* g = AddModel({FloorAt(0.0f, 0.0f)}, mOCS(mVec3(x, 0, 0), mBasis::Identity()));
        (x < 0.0f ? below : above).push_back(g);
    }
    const mBox everything(mVec3(-100, -100, -100), mVec3(100, 100, 100));
    const struct {
        float originX;
        bool aboveFirst;
    } cases[] = {{-100.0f, true}, {100.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.originX);
        Recorder r;
        eBoxCullCollisionIterator it(mVec3(c.originX, 0, 0), 0xFFFFFFFFu, 0, 0, 0, nullptr, everything);
        it.SetProcessFunction(&Recorder::Record, &r);
        it.Traverse();
        ASSERT_EQ(r.infos.size(), 6u);
        // Pushed 0, 1, 2 from below the split point and popped in reverse: the far
        // side comes first.
        const std::vector<const eGeom*>& first = c.aboveFirst ? above : below;
        for (int i = 0; i < 3; ++i) {
            bool inFirst = false;
            for (const eGeom* g : first) inFirst = inFirst || r.infos[static_cast<size_t>(i)].geom == g;
            EXPECT_TRUE(inFirst) << i;
        }
    }
}

// --- Culls ------------------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, BinsKeepTheFirst500StaticPieces) {
    std::vector<MeshSourceTriangle> many;
    for (int i = 0; i < 600; ++i) many.push_back(FloorAt(0.0f, static_cast<float>(i) * 0.01f));
    AddModel(many, mOCS::Identity(), 1);
    const mBox everything(mVec3(-10, -10, -10), mVec3(10, 10, 10));
    eCollisionCullBins bins;
    eBoxCullCollisionIterator it(0xFFFFFFFFu, 0, 0, 0, &bins, everything);
    it.Traverse();
    EXPECT_EQ(bins.GetNumStatic(), 500);
    EXPECT_EQ(bins.GetNumDynamic(), 0);
    Recorder r;
    eCollisionCullBins unused;
    eBoxCullCollisionIterator counted(0xFFFFFFFFu, 0, 0, 0, &unused, everything);
    counted.SetProcessFunction(&Recorder::Record, &r);
    counted.Traverse();
    EXPECT_EQ(r.infos.size(), 600u);
    EXPECT_EQ(unused.GetNumStatic(), 0) << "a process function fills no bins";
    // The bins hold the walk's first 500 pieces in its order.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(bins.GetStatic(i).pieceIndex, r.infos[static_cast<size_t>(i)].pieceIndex);
}

TEST_F(eCollisionQueryTest, SphereCullTestsObjectsAndTakesWhollyInsideOnes) {
    // Two lists 4 apart in one model, and a second model far away.
    AddModel({FloorAt(0.0f, 0.0f, kStone), FloorAt(4.0f, 0.0f, kWood)}, mOCS::Identity(), 1);
    AddModel({FloorAt(0.0f, 0.0f)}, mOCS(mVec3(0, 0, 50), mBasis::Identity()));
    const struct {
        mSphere sphere;
        size_t pieces;
    } cases[] = {
        {mSphere(mVec3(0.5f, 0.5f, 0.0f), 1.0f), 1},     // the first list only
        {mSphere(mVec3(3.0f, 1.0f, 0.0f), 100.0f), 3},   // both models wholly inside
        {mSphere(mVec3(0.5f, 0.5f, 50.0f), 0.5f), 1},    // the far model's one list
        {mSphere(mVec3(0.5f, 0.5f, 25.0f), 1.0f), 0},    // between them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sphere.radius);
        Recorder r;
        eSphereCullCollisionIterator it(0xFFFFFFFFu, 0, 0, 0, nullptr, c.sphere);
        it.SetProcessFunction(&Recorder::Record, &r);
        it.Traverse();
        EXPECT_EQ(r.infos.size(), c.pieces);
    }
}

// The box cull's tests against the unit box: 0 outside, 1 overlapping, 2 inside. A
// sphere off a corner can be outside by the sum of its axes while no single axis puts
// it out, and a sphere off one face by that axis alone.
TEST(eBoxCullCollisionIterator, SpheresAndBoxesAgainstTheCullBox) {
    const mBox unit(mVec3(0, 0, 0), mVec3(1, 1, 1));
    eBoxCullCollisionIterator it(0xFFFFFFFFu, 0, 0, 0, nullptr, unit);
    const struct {
        mVec3 centre;
        float radius;
        int expected;
    } spheres[] = {
        {mVec3(0.5f, 0.5f, 0.5f), 0.25f, 2},    // clear of every face
        {mVec3(0.5f, 0.5f, 0.9f), 0.25f, 1},    // inside, crossing the top
        {mVec3(1.5f, 0.5f, 0.5f), 0.4f, 0},     // 0.5 off +x, radius short of it
        {mVec3(1.5f, 0.5f, 0.5f), 0.6f, 1},     // and reaching it
        {mVec3(-2.0f, 0.5f, 0.5f), 1.0f, 0},    // 2 off -x
        {mVec3(0.5f, 0.5f, -0.7f), 0.6f, 0},    // 0.7 below
        {mVec3(1.3f, 1.3f, 1.3f), 0.5f, 0},     // corner: 3 x 0.09 = 0.27 > 0.25
        {mVec3(1.3f, 1.3f, 1.3f), 0.53f, 1},    // 0.27 < 0.2809
        {mVec3(1.3f, 0.5f, 1.3f), 0.43f, 1},    // edge: 0.18 < 0.1849
        {mVec3(1.3f, 0.5f, 1.3f), 0.42f, 0},    // 0.18 > 0.1764
    };
    for (const auto& c : spheres) {
        SCOPED_TRACE(testing::Message() << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius);
        EXPECT_EQ(it.ContainsWorldSphere(mSphere(c.centre, c.radius)), c.expected);
    }
    mBox empty;
    empty.SetEmpty();
    eBoxCullCollisionIterator none(0xFFFFFFFFu, 0, 0, 0, nullptr, empty);
    EXPECT_EQ(none.ContainsWorldSphere(mSphere(mVec3(0, 0, 0), 10.0f)), 0);

    const struct {
        mBox box;
        int expected;
    } boxes[] = {
        {mBox(mVec3(0.2f, 0.2f, 0.2f), mVec3(0.8f, 0.8f, 0.8f)), 2},
        {unit, 2},
        {mBox(mVec3(0.5f, 0.5f, 0.5f), mVec3(1.5f, 0.8f, 0.8f)), 1},  // out past +x only
        {mBox(mVec3(0.2f, 0.2f, -1.0f), mVec3(0.8f, 0.8f, 0.5f)), 1},  // out past -z only
        {mBox(mVec3(1.0f, 0.0f, 0.0f), mVec3(2.0f, 1.0f, 1.0f)), 1},   // sharing the +x face
        {mBox(mVec3(0.0f, 2.0f, 0.0f), mVec3(1.0f, 3.0f, 1.0f)), 0},   // apart along y
        {mBox(mVec3(0.0f, 0.0f, -3.0f), mVec3(1.0f, 1.0f, -2.0f)), 0},  // apart along z
    };
    for (const auto& c : boxes) {
        SCOPED_TRACE(testing::Message() << c.box.min.x << " " << c.box.min.y << " " << c.box.min.z);
        EXPECT_EQ(it.ContainsWorldBox(c.box), c.expected);
    }
}

TEST(eCollisionCullBins, FullBinsDropQuietly) {
    eCollisionCullBins bins;
    const eCollisionInfo info(nullptr, nullptr, 0, 0, 0, mOCS::Identity(), false, false);
    for (int i = 0; i < 600; ++i) bins.AddInfo(info, true);
    for (int i = 0; i < 300; ++i) bins.AddInfo(info, false);
    EXPECT_EQ(bins.GetNumStatic(), 500);
    EXPECT_EQ(bins.GetNumDynamic(), 250);
}

// --- A body's pairs ---------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, BodyFormWalksEachPairOnce) {
    const eStaticModel* model =
        AddModel({FloorAt(0.0f, 0.0f, kStone), FloorAt(4.0f, 0.0f, kWood)}, mOCS::Identity(), 1);
    const eShape* shape = dcast<const eShape*>(model->GetMesh()->GetCollisionShape());
    eRigidBodyState body;
    body.SetCullAABB(mBox(mVec3(-1, -1, -1), mVec3(1, 1, 1)));
    eCollisionPair first(&body, 0, model, shape, 0, 0), second(&body, 0, model, shape, 1, 0);
    body.AddToPair(&first);
    body.AddToPair(&second);
    const mSphere everywhere(mVec3(0, 0, 0), 100.0f);
    Recorder r;
    eSphereCullCollisionIterator it(&body, 0, nullptr, everywhere);
    it.SetProcessFunction(&Recorder::Record, &r);
    it.Traverse();
    ASSERT_EQ(r.infos.size(), 2u);
    EXPECT_EQ(r.infos[0].pieceIndex, 0u);
    EXPECT_EQ(r.infos[1].pieceIndex, 1u);
    EXPECT_EQ(r.infos[1].surfaceIndex, kWood);
    r.infos.clear();
    eSphereCullCollisionIterator skip(&body, kCollideSkipStatic, nullptr, everywhere);
    skip.SetProcessFunction(&Recorder::Record, &r);
    skip.Traverse();
    EXPECT_TRUE(r.infos.empty());
    body.SetCullAABB(mBox(mVec3(1, 1, 1), mVec3(-1, -1, -1)));
    eSphereCullCollisionIterator empty(&body, 0, nullptr, everywhere);
    empty.SetProcessFunction(&Recorder::Record, &r);
    empty.Traverse();
    EXPECT_TRUE(r.infos.empty()) << "a body with an empty box walks nothing";
}

// --- Ignore lists -----------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, IgnoredParentsHideChildrenAndANinthIsDropped) {
    std::vector<tDynamicGeom*> geoms;
    for (int i = 0; i < 10; ++i) geoms.push_back(static_cast<tDynamicGeom*>(tDynamicGeom::New(&pool, nullptr)));
    geoms[0]->AddChild(geoms[1], 0);
    eCollisionIgnore ignore;
    ignore.AddIgnoreGeom(geoms[0]);
    EXPECT_TRUE(ignore.IsDynamicGeomIgnored(geoms[1])) << "a child of a listed geom";
    EXPECT_FALSE(ignore.IsDynamicGeomIgnored(geoms[2]));
    for (int i = 2; i < 10; ++i) ignore.AddIgnoreGeom(geoms[static_cast<size_t>(i)]);
    EXPECT_EQ(ignore.GetNumIgnoreGeoms(), 8);
    EXPECT_TRUE(ignore.IsDynamicGeomIgnored(geoms[8]));
    EXPECT_FALSE(ignore.IsDynamicGeomIgnored(geoms[9])) << "the ninth had no effect";
    geoms[1]->Detach();
    for (tDynamicGeom* g : geoms) delete g;
}

// --- Damaged trees ----------------------------------------------------------------------------

TEST_F(eCollisionQueryTest, CyclesAndDeepTreesEndTheirWalks) {
    // Node 0 has children 1 (a leaf) and 2; node 2 names nodes 0 and 1 again.
    MeshShapeData cycle = fixture::BuildMeshShape({FloorAt(0.0f, 0.0f)});
    const uint32_t box = cycle.nodes[0][1];
    cycle.nodes = {{0xC0000001u, box}, {0u, box}, {0xC0000000u, box}};
    AddModel(cycle);

    // A chain of 200 inner nodes, each with two leaves before the next inner node:
    // the walk holds two leaves per level, 400 in all, on a stack of 256.
    MeshShapeData deep = fixture::BuildMeshShape({FloorAt(0.0f, 0.0f)});
    deep.nodes.clear();
    for (uint32_t i = 0; i < 601; ++i) {
        const bool inner = i % 3 == 0 && i < 600;
        deep.nodes.push_back({inner ? (0xE0000000u | (i + 1)) : 0u, box});
    }
    AddModel(deep, mOCS(mVec3(0, 0, 10), mBasis::Identity()));

    Recorder r;
    eBoxCullCollisionIterator it(0xFFFFFFFFu, 0, 0, 0, nullptr, mBox(mVec3(-5, -5, -5), mVec3(5, 5, 15)));
    it.SetProcessFunction(&Recorder::Record, &r);
    it.Traverse();
    EXPECT_GT(r.infos.size(), 1u);
    EXPECT_LT(r.infos.size(), 402u) << "pushes onto the full stack were refused";
}

// --- Hit records ------------------------------------------------------------------------------

TEST(eRaySoftHitCollector, KeepsThirtyTwoAndDropsFartherOnes) {
    eRaySoftHitCollector soft;
    for (int i = 0; i < 33; ++i) {
        eRayHit h;
        h.distance = static_cast<float>(i);
        soft.AddHit(h);
    }
    ASSERT_EQ(soft.GetNumHits(), 32);
    soft.ClearFartherHits(10.0f);
    ASSERT_EQ(soft.GetNumHits(), 11);
    for (int i = 0; i < soft.GetNumHits(); ++i) EXPECT_LE(soft.GetHit(i).distance, 10.0f);
    const eRayHit fresh;
    EXPECT_EQ(fresh.distance, FLT_MAX);
    ExpectVec(fresh.normal, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(fresh.pieceIndex, -1);
    EXPECT_EQ(fresh.colliderIndex, -1);
}

TEST(eSphereCastContactCallback, CopiesTheFirstContact) {
    eContact contacts[2] = {};
    contacts[0].point = mVec3(1, 2, 3);
    contacts[0].normal = mVec3(0, 1, 0);
    contacts[0].distance = 4.5f;
    contacts[0].colliderIndex = 3;
    contacts[0].pieceIndex = 7;
    contacts[1].distance = 1.0f;
    eRayHit hit;
    eSphereCastContactCallback(nullptr, &hit, contacts, 0);
    EXPECT_EQ(hit.distance, FLT_MAX) << "nothing for no contacts";
    eSphereCastContactCallback(nullptr, &hit, contacts, 2);
    EXPECT_EQ(hit.distance, 4.5f);
    ExpectVec(hit.position, 1, 2, 3, 0.0f);
    ExpectVec(hit.normal, 0, 1, 0, 0.0f);
    EXPECT_EQ(hit.pieceIndex, 0);
    EXPECT_EQ(hit.colliderIndex, 3);
    EXPECT_EQ(hit.shape, nullptr);
}

}  // namespace
