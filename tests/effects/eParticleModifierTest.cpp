// Particle modifier kinds: how position and velocity modifiers move particles (the
// collision kind through the world's queries), what the appearance kinds make of
// ages and birth values, their blocks, copies, visits and registrations, and
// damaged template files holding them.
#include <cmath>
#include <functional>

#include "core/cReferenceVisitor.h"
#include "effects/eParticleAppearanceModifiers.h"
#include "effects/eParticlePositionModifiers.h"
#include "math/eGraphObject.h"
#include "tests/collision/SurfaceFixture.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/support/FloatTraps.h"

namespace {

using fixture::DataFileWriter;
using particle::Kind;
using particle::Record;

// First half of the GUID of curves made by DataCurve() and ColorCurve(); the second half is their
// n. Records that write w.Reference(type, kCurveGuid, 21) therefore mean DataCurve(21), so both
// sides must use this constant and the same n.
constexpr uint32_t kCurveGuid = 0x44A0u;

// A particle at rest at a position, reset as a birth does.
eParticle At(const mVec3& position, const mVec3& velocity = mVec3(0.0f, 0.0f, 0.0f), float size = 1.0f) {
    // Reset() comes before the assignments, so nothing it sets can overwrite the position and
    // velocity asked for.
    eParticle p;
    p.Reset(size);
    p.position = position;
    p.velocity = velocity;
    return p;
}

// Keeps inverseLifetime in step with lifetime: a lifetime of 4 gives 0.25, while 0 or a negative
// one gives 0 instead of a division by zero. The kinds that work over a life are tested with both,
// so set the three fields through here.
void SetLife(eParticle& p, float lifetime, float age) {
    p.lifetime = lifetime;
    p.inverseLifetime = lifetime > 0.0f ? 1.0f / lifetime : 0.0f;
    p.age = age;
}

// The next n draws of the internal stream, which is then put back at the seed.
std::vector<float> Draws(unsigned int seed, int n) {
    // Seeding twice lets a test know the numbers before the code under test draws them. Nothing
    // may draw between this call and Run(). Tests ask for one draw more than they expect to be
    // used: if Run() takes 6, the next mIRand() must equal r[6].
    cSetIRandomSeed(seed, 0);
    std::vector<float> r;
    for (int i = 0; i < n; ++i) r.push_back(mIRand());
    cSetIRandomSeed(seed, 0);
    return r;
}

// Compares component by component within tol, since the expected values are worked out by hand and
// the modifiers round. Pass a wider tol where a sweep computes the result.
void ExpectVec(const mVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Gives each test an empty template to pass to Update() and a particle set that makes the curves.
// Modifiers made in a test and not put into the template are deleted by that test.
class eParticleModifierTest : public ParticleTest {
protected:
    // The base runs first, because the template and the set are built on what it prepares. The set
    // becomes the pool's factory only once its groups exist.
    void SetUp() override {
        ParticleTest::SetUp();
        tmpl = NewTemplate();
        set = static_cast<tParticleSet*>(tParticleSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    // The template goes first, while the set and the curves its modifiers may refer to still
    // exist. The pool lets go of its factory before the set is deleted, so it holds no pointer to
    // a dead object.
    void TearDown() override {
        delete tmpl;
        pool.SetFactory(nullptr);
        delete set;
    }

    // Runs the modifier once over the particles with the step and the set's scale.
    void Run(eParticleModifier* m, std::vector<eParticle>& ps, float step, const mOCS& frame = mOCS::Identity()) {
        // The particles change in place, so a test that needs the old values copies them first.
        // The shared info and tmpl go along, which is how a test sets the particle scale or the
        // local flag for a run.
        m->Update(ps.data(), static_cast<int>(ps.size()), step, &info, tmpl, frame);
    }

    // A loaded curve of the data set, linear between its keys.
    eDataGraphObject* DataCurve(unsigned int n, std::vector<std::pair<float, float>> keys) {
        // The set makes the object and the tests never delete it. Use a different n for each curve
        // within a test, because the GUID is built from it.
        auto* o = static_cast<eDataGraphObject*>(set->CreateObject(eDataGraphObject::Type(), cGUID(kCurveGuid, n),
                                                                   false, 0, false));
        // Without this flag the graph kinds ignore the curve, which is what the test of missing
        // curves relies on.
        o->SetFlags(cObject::kLoaded);
        for (const auto& [x, v] : keys) o->GetDataGraph().AddPoint(x, v);
        // A curve type belongs to the stretch between a key and the next, so the last key gets
        // none. Three keys set types 0 and 1, and a single key sets none.
        for (int i = 0; i + 1 < o->GetDataGraph().GetNumPoints(); ++i)
            o->GetDataGraph().SetCurveType(i, eGraph::kLinear);
        return o;
    }
    // The colour counterpart of DataCurve(), with the same rules for n, the loaded flag and the
    // linear stretches.
    eColorGraphObject* ColorCurve(unsigned int n, std::vector<std::pair<float, eColor>> keys) {
        auto* o = static_cast<eColorGraphObject*>(set->CreateObject(eColorGraphObject::Type(),
                                                                    cGUID(kCurveGuid, n), false, 0, false));
        o->SetFlags(cObject::kLoaded);
        for (const auto& [x, c] : keys) o->GetColorGraph().AddPoint(x, c);
        for (int i = 0; i + 1 < o->GetColorGraph().GetNumPoints(); ++i)
            o->GetColorGraph().SetCurveType(i, eGraph::kLinear);
        return o;
    }

    // Lives as long as the test, so the jitter timer carries over from one Run() to the next, and
    // a particle scale holds until it is set again.
    eParticleSystemUpdateInfo info;
    eParticleSystemTemplate* tmpl = nullptr;
    tParticleSet* set = nullptr;
};

// --- Position and velocity -------------------------------------------------------------------

TEST_F(eParticleModifierTest, PositionAndVelocityKindsMoveParticlesByTheirRules) {
    // Each case builds its modifier only when its turn comes. Expected values are worked by hand:
    // drag 1 over 1/30 s multiplies by 1 - 1/30, so 30, -60 and 3 become 29, -58 and 2.9, and an
    // acceleration of -9.8 over 0.5 s adds -4.9. The velocity kinds leave the position where it
    // was, as moving is the position modifier's work.
    struct {
        const char* what;
        std::function<eParticleModifier*()> make;
        eParticle particle;
        float step;
        mVec3 position, velocity;
    } cases[] = {
        {"ballistic rises by v x d", [&] { return Make<eBallisticPositionModifier>(); },
         At(mVec3(1, 2, 3), mVec3(0, 0, 10)), 0.5f, mVec3(1, 2, 8), mVec3(0, 0, 10)},
        {"ballistic with a step of 0 stays", [&] { return Make<eBallisticPositionModifier>(); },
         At(mVec3(1, 2, 3), mVec3(0, 0, 10)), 0.0f, mVec3(1, 2, 3), mVec3(0, 0, 10)},
        {"drag 1 over a thirtieth keeps 29/30",
         [&] { return With(Make<eDragVelocityModifier>(), [](auto& m) { m.fDrag = 1.0f; }); },
         At(mVec3(0, 0, 0), mVec3(30, -60, 3)), 1.0f / 30.0f, mVec3(0, 0, 0), mVec3(29, -58, 2.9f)},
        {"constant acceleration",
         [&] { return With(Make<eConstantAccelerationVelocityModifier>(), [](auto& m) { m.vAcceleration.Set(0, 0, -9.8f); }); },
         At(mVec3(0, 0, 0), mVec3(1, 0, 0)), 0.5f, mVec3(0, 0, 0), mVec3(1, 0, -4.9f)},
        {"an attractor at the particle leaves it alone",
         [&] {
             // The direction to the point has length zero here and cannot be normalised, so the
             // velocity must stay exactly as it was.
             return With(Make<eAttractorVelocityModifier>(), [](auto& m) {
                 m.vAttractorPoint.Set(4, 5, 6);
                 m.fStrength = 2.0f;
             });
         },
         At(mVec3(4, 5, 6), mVec3(1, 1, 1)), 0.5f, mVec3(4, 5, 6), mVec3(1, 1, 1)},
        {"an attractor 10 above pulls by strength x d",
         [&] {
             // The offset (0, 0, 10) becomes the unit vector (0, 0, 1), and 2 x 0.5 adds 1 to z.
             // The distance of 10 plays no part in the strength.
             return With(Make<eAttractorVelocityModifier>(), [](auto& m) {
                 m.vAttractorPoint.Set(1, 2, 13);
                 m.fStrength = 2.0f;
             });
         },
         At(mVec3(1, 2, 3)), 0.5f, mVec3(1, 2, 3), mVec3(0, 0, 1)},
        {"an attractor pulls along the unit direction",
         [&] {
             // The offset (3, 4, 0) has length 5 and unit direction (0.6, 0.8, 0). Strength 10
             // over 0.5 s adds 5 along it, which gives (3, 4, 0).
             return With(Make<eAttractorVelocityModifier>(), [](auto& m) {
                 m.vAttractorPoint.Set(3, 4, 0);
                 m.fStrength = 10.0f;
             });
         },
         At(mVec3(0, 0, 0)), 0.5f, mVec3(0, 0, 0), mVec3(3, 4, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleModifier* m = c.make();
        std::vector<eParticle> ps = {c.particle};
        Run(m, ps, c.step);
        // Position and velocity are both checked in every case, so a kind that also changes the
        // one it should leave alone fails.
        ExpectVec(ps[0].position, c.position.x, c.position.y, c.position.z);
        ExpectVec(ps[0].velocity, c.velocity.x, c.velocity.y, c.velocity.z);
        delete m;
    }
}

TEST_F(eParticleModifierTest, JitterComesEveryThirdUpdateOfATenthAgainstAPeriodOfAFifthWithThreeDrawsEach) {
    // The three amplitudes differ, so a mix-up of the axes shows in the positions.
    auto* m = With(Make<eJitterPositionModifier>(), [](auto& j) {
        j.fJitterPeriod = 0.2f;
        j.vJitterAmplitude.Set(1.0f, 2.0f, 3.0f);
    });
    // Two particles, one moving and one still, show that each gets its own draws and that the
    // jitter comes on top of the ballistic move.
    std::vector<eParticle> ps = {At(mVec3(0, 0, 0), mVec3(10, 0, 0)), At(mVec3(5, 5, 5))};
    // The timer expected after each update. It stands at 0.2 after the second without a jitter.
    // The third jitters and sets it back to 0, not to a remainder, so the pattern repeats every
    // three updates.
    const float timers[] = {0.1f, 0.2f, 0.0f, 0.1f, 0.2f, 0.0f};
    for (int update = 0; update < 6; ++update) {
        SCOPED_TRACE(update);
        // Two particles at three draws each use six, and the seventh shows where the stream stands
        // afterwards. Each update has its own seed, so the numbers differ from one to the next.
        const std::vector<float> r = Draws(100 + update, 7);
        std::vector<eParticle> before = ps;
        Run(m, ps, 0.1f);
        EXPECT_FLOAT_EQ(info.fJitterTimer, timers[update]);
        const bool jitters = update % 3 == 2;
        for (size_t i = 0; i < ps.size(); ++i) {
            mVec3 expected = before[i].position;
            // The ballistic part happens in every update: a velocity of 10 over 0.1 s moves the
            // first particle by 1 in x.
            expected.AddScaled(before[i].velocity, 0.1f);
            if (jitters) {
                // Draws are used particle by particle in the order x, y, z: particle 0 takes 0 to
                // 2 and particle 1 takes 3 to 5. Another order in the modifier would give other
                // positions from the same seed.
                const float* d = &r[3 * i];
                // Maps a draw from 0..1 to +amplitude..-amplitude, falling as the draw grows. With
                // an amplitude of 2, a draw of 0.25 gives +1, 0.5 gives 0 and 1 gives -2.
                expected.x += 1.0f * (1.0f - 2.0f * d[0]);
                expected.y += 2.0f * (1.0f - 2.0f * d[1]);
                expected.z += 3.0f * (1.0f - 2.0f * d[2]);
            }
            ExpectVec(ps[i].position, expected.x, expected.y, expected.z);
        }
        // Six draws in a jittering update, none otherwise.
        EXPECT_EQ(mIRand(), r[jitters ? 6 : 0]);
    }
    delete m;
}

TEST_F(eParticleModifierTest, ConstantAccelerationOfALocalSetTurnsWorldDownIntoTheSystemsFrame) {
    auto* m = With(Make<eConstantAccelerationVelocityModifier>(), [](auto& a) { a.vAcceleration.Set(0, 0, -9.8f); });
    // Rolled upside down: x and z point the other way.
    const mOCS upsideDown(mVec3(3, 4, 5), mBasis(mVec3(-1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, -1)));
    // Both cases start from -9.8 x 0.5 = -4.9 in z. The frame's z axis points down, so in local
    // coordinates the same pull reads +4.9, while a world-space set ignores the frame and keeps
    // -4.9.
    struct {
        const char* what;
        bool local;
        float localZ;
    } cases[] = {{"local", true, 4.9f}, {"world", false, -4.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The modifier learns from the template's flags whether particles live in the system's
        // frame, so they must be set before Run().
        tmpl->nFlags = c.local ? eParticleSystemTemplate::kLocal : 0;
        std::vector<eParticle> ps = {At(mVec3(0, 0, 0))};
        Run(m, ps, 0.5f, upsideDown);
        ExpectVec(ps[0].velocity, 0.0f, 0.0f, c.localZ);
        if (c.local) {
            mVec3 world;
            // Turning the local result back must give the world acceleration again. The frame's
            // position (3, 4, 5) must not come in, since a velocity is a direction and not a
            // point.
            world.XformVec(ps[0].velocity, upsideDown);
            ExpectVec(world, 0.0f, 0.0f, -4.9f);
        }
    }
    delete m;
}

// --- Collision through the world queries -----------------------------------------------------

// Surfaces of the ground table: 0 stone (hard), 1 mud (soft).
constexpr uint16_t kStone = 0, kMud = 1;

// Runs the collision kind against a world of triangles. The fixture holds one modifier at a time.
class eCollisionModifierTest : public SurfaceFixture {
protected:
    // A floor at z = 0 over x, y in [-10, 10], and a post far off that makes the
    // list's box tall enough for a particle's sphere above the floor to meet it.
    void AddFloor(uint16_t surface) {
        // The first two triangles share a diagonal and make up the square. Both wind
        // counter-clockwise seen from above, so by the right-hand rule their normals point up at
        // the falling particles.
        world->AddModel({{{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, surface},
                         {{10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, surface},
                         {{50, 0, 0}, {50, 1, 0}, {50, 0, 5}, surface}});
    }
    // The chance is a percentage from 0 to 100, and the bounce is the factor on the reflected
    // velocity. The pointer is simply overwritten, so a test that calls this twice must delete the
    // first modifier itself.
    eCollisionPositionModifier* Modifier(float chance, float bounce) {
        modifier = static_cast<eCollisionPositionModifier*>(eCollisionPositionModifier::New(&world->pool, nullptr));
        modifier->fCollisionChance = chance;
        modifier->fBounceFactor = bounce;
        // All bits are set, so the mask plays no part in which surface stops a particle.
        modifier->nCollisionMask = 0xFFFFFFFFu;
        return modifier;
    }
    void Run(std::vector<eParticle>& ps, float step) {
        // The template is null here, so the collision kind must be able to update without one.
        modifier->Update(ps.data(), static_cast<int>(ps.size()), step, &info, nullptr, mOCS::Identity());
    }
    void TearDown() override {
        // The modifier was made from the world's pool, so it goes before the base tears the world
        // down. Deleting null is harmless when a test has already deleted it.
        delete modifier;
        SurfaceFixture::TearDown();
    }

    eCollisionPositionModifier* modifier = nullptr;
    eParticleSystemUpdateInfo info;
};

// The sphere of a particle of size 1: half the diagonal of the unit square.
const float kRadius = 0.5f * std::sqrt(2.0f);

TEST_F(eCollisionModifierTest, AFallingParticleBouncesOffAHardFloorAndRestsOnIt) {
    AddFloor(kStone);
    Modifier(100.0f, 0.5f);
    // Unhindered it would go from z = 1 to 1 - 10 x 0.5 = -4, well through the floor, so a check
    // of the end point alone could miss the crossing.
    std::vector<eParticle> ps = {At(mVec3(1, 2, 1), mVec3(0, 0, -10))};
    Run(ps, 0.5f);
    // The centre stops one radius above the floor. The rest of the step is not spent on the way
    // back up, or z would be higher.
    ExpectVec(ps[0].position, 1.0f, 2.0f, kRadius, 1e-4f);
    // The downward 10 is turned round and halved by the bounce factor, which leaves 5 upwards.
    ExpectVec(ps[0].velocity, 0.0f, 0.0f, 5.0f, 1e-4f);
    EXPECT_TRUE(eCollisionPositionModifier::s_bCollided);
}

TEST_F(eCollisionModifierTest, ASoftFloorNeitherReflectsNorSlowsNorStops) {
    AddFloor(kMud);
    Modifier(100.0f, 0.5f);
    std::vector<eParticle> ps = {At(mVec3(1, 2, 1), mVec3(0, 0, -10))};
    Run(ps, 0.5f);
    // The full ballistic move, 1 - 10 x 0.5 = -4, as if the floor were not there.
    ExpectVec(ps[0].position, 1.0f, 2.0f, -4.0f, 1e-4f);
    ExpectVec(ps[0].velocity, 0.0f, 0.0f, -10.0f);
    // The flag is static and so outlives the modifier that set it. It must read false here even
    // when a test with a hard floor ran just before.
    EXPECT_FALSE(eCollisionPositionModifier::s_bCollided);
}

TEST_F(eCollisionModifierTest, TheChanceDecidesPerParticleWithOneDrawEach) {
    AddFloor(kStone);
    const unsigned int seed = 77;
    // The seed is the same for the three chances, so the same twelve draws are compared with the
    // limits 0, 0.5 and 1.
    for (float chance : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(chance);
        Modifier(chance, 1.0f);
        std::vector<eParticle> ps;
        // The x values run from -5 to 6, all over the floor, so only the draw can decide whether a
        // particle falls through.
        for (int i = 0; i < 12; ++i) ps.push_back(At(mVec3(-5.0f + static_cast<float>(i), 0, 1), mVec3(0, 0, -10)));
        // One draw for each of the twelve particles, and a thirteenth to check the stream's
        // position.
        const std::vector<float> r = Draws(seed, 13);
        Run(ps, 0.5f);
        int swept = 0;
        for (size_t i = 0; i < ps.size(); ++i) {
            // A swept particle stops on the floor and turns up; the rest fall through.
            const bool sweeps = r[i] <= chance * 0.01f;
            // Counts the swept particles, as a true adds 1.
            swept += sweeps;
            EXPECT_NEAR(ps[i].position.z, sweeps ? kRadius : -4.0f, 1e-4f) << i;
            EXPECT_NEAR(ps[i].velocity.z, sweeps ? 10.0f : -10.0f, 1e-4f) << i;
        }
        // A chance of 100 must sweep all of them, and 50 must give a mix, or the loop would have
        // tested one outcome only. A chance of 0 gets no count, since the comparison is <= and a
        // draw of exactly 0 would still sweep.
        if (chance == 100.0f) {
            EXPECT_EQ(swept, 12);
        } else if (chance == 50.0f) {
            EXPECT_TRUE(swept > 0 && swept < 12);
        }
        // The draw is made even when the chance is 0 or 100 and the outcome looks settled.
        // Skipping it there would shift the random numbers for whatever draws next.
        EXPECT_EQ(mIRand(), r[12]) << "one draw per particle";
        // Modifier() overwrites the pointer in the next round, so the old one must go now. The
        // null keeps TearDown() from deleting the last one a second time.
        delete modifier;
        modifier = nullptr;
    }
}

TEST_F(eCollisionModifierTest, AStillParticleOrAStepOfZeroIsSweptWithAMoveOfLengthZero) {
    AddFloor(kStone);
    Modifier(100.0f, 0.5f);
    // Two ways to a move of length zero: no velocity, or no time. Neither gives a direction that
    // could be normalised.
    const struct {
        const char* what;
        mVec3 velocity;
        float step;
    } cases[] = {{"at rest", mVec3(0, 0, 0), 0.5f}, {"step 0", mVec3(0, 0, -10), 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<eParticle> ps = {At(mVec3(1, 2, 1), c.velocity)};
        const std::vector<float> r = Draws(5, 2);
        Run(ps, c.step);
        // Compared exactly, not within a tolerance: nothing may move at all, and a NaN from
        // dividing by the length would fail here too.
        EXPECT_EQ(ps[0].position, mVec3(1, 2, 1));
        EXPECT_EQ(ps[0].velocity, c.velocity);
        // Even a particle that goes nowhere uses its one draw.
        EXPECT_EQ(mIRand(), r[1]);
    }
}

TEST_F(eCollisionModifierTest, WithoutAnythingNearAParticleMovesBallistically) {
    AddFloor(kStone);
    Modifier(100.0f, 0.5f);
    // Far above the floor's box: the cull finds nothing, the sweep meets nothing.
    std::vector<eParticle> ps = {At(mVec3(1, 2, 20), mVec3(0, 0, -10))};
    Run(ps, 0.5f);
    // It ends at 20 - 10 x 0.5 = 15, still far above the post's top at z = 5, so the whole path is
    // free.
    ExpectVec(ps[0].position, 1.0f, 2.0f, 15.0f);
    ExpectVec(ps[0].velocity, 0.0f, 0.0f, -10.0f);
}

// --- Appearance ------------------------------------------------------------------------------

TEST_F(eParticleModifierTest, AppearanceKindsComputeTheirPropertyFromAgeAndBirthValues) {
    // Keys lie on ages in seconds, not on the share of the life gone by: at age 3 the ramp gives 3
    // and the fade 1 - 3/4 = 0.25. A graph therefore also works without a lifetime, as the aspect
    // ratio case shows at age 2.5.
    eDataGraphObject* ramp = DataCurve(1, {{0.0f, 0.0f}, {4.0f, 4.0f}});
    eDataGraphObject* fade = DataCurve(2, {{0.0f, 1.0f}, {4.0f, 0.0f}});
    eColorGraphObject* colours = ColorCurve(3, {{0.0f, eColor(0, 0, 0, 0)}, {4.0f, eColor(0, 200, 100, 40)}});
    // Setup changes a fresh particle of size 1 before the run, and check looks at one property
    // after it. Lerps go from the birth value by age / lifetime: an aspect ratio a quarter of the
    // way from 1 to 3 is 1 + 0.25 x 2 = 1.5. Without a lifetime that share is 0, so the birth
    // value stays.
    struct {
        const char* what;
        std::function<eParticleModifier*()> make;
        std::function<void(eParticle&)> setup;
        float step;
        std::function<void(const eParticle&)> check;
    } cases[] = {
        {"lerp size: 1 + 0.5 x (3 x 2 - 1)",
         [&] { return With(Make<eLerpSizeModifier>(), [](auto& m) { m.fEndSize = 3.0f; }); },
         [](eParticle& p) { SetLife(p, 2.0f, 1.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_FLOAT_EQ(p.size, 3.5f); }},
        {"lerp size without a lifetime keeps the birth size",
         [&] { return With(Make<eLerpSizeModifier>(), [](auto& m) { m.fEndSize = 3.0f; }); },
         [](eParticle& p) { SetLife(p, 0.0f, 7.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_EQ(p.size, 1.0f); }},
        {"lerp aspect ratio",
         [&] { return With(Make<eLerpAspectRatioModifier>(), [](auto& m) { m.fEndAspectRatio = 3.0f; }); },
         [](eParticle& p) { SetLife(p, 4.0f, 1.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_FLOAT_EQ(p.aspectRatio, 1.5f); }},
        {"lerp aspect ratio without a lifetime",
         [&] { return With(Make<eLerpAspectRatioModifier>(), [](auto& m) { m.fEndAspectRatio = 3.0f; }); },
         [](eParticle& p) { SetLife(p, -1.0f, 3.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_EQ(p.aspectRatio, 1.0f); }},
        {"lerp colour halfway from red to blue keeps the alpha the alpha slot set",
         [&] { return With(Make<eLerpColorModifier>(), [](auto& m) { m.endColor = eColor(255, 0, 0, 255); }); },
         [](eParticle& p) {
             // Half of 255 is 127.5 and rounds to 128 for both red and blue. The current colour
             // has alpha 64 and the birth and end colours have 255, so the result shows which
             // alpha the kind keeps.
             SetLife(p, 2.0f, 1.0f);
             p.birthColor = eColor(255, 255, 0, 0);
             p.color = eColor(64, 255, 0, 0);
         },
         0.1f, [](const eParticle& p) { EXPECT_EQ(p.color, eColor(64, 128, 0, 128)); }},
        {"lerp colour without a lifetime",
         [&] { return With(Make<eLerpColorModifier>(), [](auto& m) { m.endColor = eColor(255, 0, 0, 255); }); },
         [](eParticle& p) {
             SetLife(p, 0.0f, 1.0f);
             p.birthColor = p.color = eColor(200, 255, 0, 0);
         },
         0.1f, [](const eParticle& p) { EXPECT_EQ(p.color, eColor(200, 255, 0, 0)); }},
        {"lerp alpha a quarter of the way from 1 to 0",
         [&] { return With(Make<eLerpAlphaModifier>(), [](auto& m) { m.fEndAlpha = 0.0f; }); },
         [](eParticle& p) { SetLife(p, 4.0f, 1.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_EQ(p.color, eColor(191, 255, 255, 255)); }},  // round(0.75 x 255)
        {"lerp alpha without a lifetime",
         [&] { return With(Make<eLerpAlphaModifier>(), [](auto& m) { m.fEndAlpha = 0.0f; }); },
         [](eParticle& p) { SetLife(p, 0.0f, 1.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_EQ(p.color.a, 255); }},
        {"roll integrates the roll velocity", [&] { return Make<eRollVelocityRollModifier>(); },
         [](eParticle& p) {
             // 10 + 90 x 0.5 = 55 degrees. The roll builds on its last value, unlike the lerps,
             // which start again from birth values each time.
             p.roll = 10.0f;
             p.rollVelocity = 90.0f;
         },
         0.5f, [](const eParticle& p) { EXPECT_EQ(p.roll, 55.0f); }},
        {"graph roll at age 3 of a 4-second life reads x = 3",
         [&] { return With(Make<eGraphRollModifier>(), [&](auto& m) { m.hCurve = ramp; }); },
         [](eParticle& p) { SetLife(p, 4.0f, 3.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_FLOAT_EQ(p.roll, 3.0f); }},
        {"graph size times the particle scale",
         [&] { return With(Make<eGraphSizeModifier>(), [&](auto& m) { m.hCurve = ramp; }); },
         [](eParticle& p) { SetLife(p, 4.0f, 3.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_FLOAT_EQ(p.size, 6.0f); }},
        {"graph aspect ratio",
         [&] { return With(Make<eGraphAspectRatioModifier>(), [&](auto& m) { m.hCurve = ramp; }); },
         [](eParticle& p) { SetLife(p, 0.0f, 2.5f); }, 0.1f,
         [](const eParticle& p) { EXPECT_FLOAT_EQ(p.aspectRatio, 2.5f); }},
        {"graph alpha at age 3 is 0.25",
         [&] { return With(Make<eGraphAlphaModifier>(), [&](auto& m) { m.hCurve = fade; }); },
         [](eParticle& p) { SetLife(p, 4.0f, 3.0f); }, 0.1f,
         [](const eParticle& p) { EXPECT_EQ(p.color, eColor(64, 255, 255, 255)); }},
        {"graph colour sets red, green and blue and keeps the alpha",
         [&] { return With(Make<eGraphColorModifier>(), [&](auto& m) { m.hCurve = colours; }); },
         [](eParticle& p) {
             // Age 2 lies midway between the keys at 0 and 4, so (200, 100, 40) is halved to (100,
             // 50, 20). The keys' own alpha of 0 must not replace the 17.
             SetLife(p, 4.0f, 2.0f);
             p.color.a = 17;
         },
         0.1f, [](const eParticle& p) { EXPECT_EQ(p.color, eColor(17, 100, 50, 20)); }},
    };
    // Holds for the whole table, so it also shows what the scale must not touch. The same ramp
    // value of 3 becomes a size of 6 but stays a roll of 3, and the lerp's end size is scaled to 6
    // while its birth size is not.
    info.fParticleScale = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleModifier* m = c.make();
        // Three equal particles, so a kind that treats only the first or the last of the array
        // fails.
        std::vector<eParticle> ps(3, At(mVec3(0, 0, 0)));
        for (eParticle& p : ps) c.setup(p);
        Run(m, ps, c.step);
        for (const eParticle& p : ps) c.check(p);
        delete m;
    }
}

TEST_F(eParticleModifierTest, RollDragSlowsTheSpinWithinAThousandAndNeverTurnsItRound) {
    auto* m = With(Make<eDragRollVelocityModifier>(), [](auto& d) { d.fDrag = 2.0f; });
    // With a step of 0.1, drag 2 multiplies by 1 - 0.2 = 0.8, so 90 becomes 72. 1500 would become
    // 1200 and is held at 1000, with the same limit on the negative side. Drag 20 would give a
    // factor of -1, which counts as 0: the spin stops and does not reverse.
    const struct {
        float drag, from, to;
    } cases[] = {{2.0f, 90.0f, 72.0f},    {2.0f, -90.0f, -72.0f}, {2.0f, 1500.0f, 1000.0f}, {2.0f, -1500.0f, -1000.0f},
                 {2.0f, 0.0f, 0.0f},      {20.0f, 90.0f, 0.0f},   {20.0f, -90.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // One modifier serves all cases, because its update keeps nothing from earlier runs that
        // could affect the result.
        m->fDrag = c.drag;
        std::vector<eParticle> ps = {At(mVec3(0, 0, 0))};
        ps[0].rollVelocity = c.from;
        Run(m, ps, 0.1f);
        EXPECT_FLOAT_EQ(ps[0].rollVelocity, c.to);
    }
    delete m;
}

TEST_F(eParticleModifierTest, FadeInAndOutOverTheLifeAndOnlyInWithoutOne) {
    // The fade-out time given here is replaced by each case, while the fade-in time of 0.5 stays.
    auto* m = With(Make<eFadeInOutAlphaModifier>(), [](auto& f) {
        f.fFadeInTime = 0.5f;
        f.fFadeOutTime = 1.0f;
    });
    // At age 0.25 half of the fade-in has passed, so 204 becomes 102. At age 2.5 of 3, half a
    // second is left of a one-second fade-out, which is again a half. In between the factor is 1,
    // and at age 0 it is 0.
    const struct {
        float fadeOut, lifetime, age;
        int alpha;  // bytes of a0 = 0.8 (204) x the worked factor
    } cases[] = {
        {1.0f, 3.0f, 0.25f, 102}, {1.0f, 3.0f, 1.0f, 204},  {1.0f, 3.0f, 2.5f, 102}, {1.0f, 3.0f, 0.0f, 0},
        // Without a lifetime: the fade-in, then a0 for ever, whatever the fade-out.
        {1.0f, 0.0f, 0.25f, 102}, {1.0f, 0.0f, 0.5f, 204}, {1.0f, 0.0f, 100.0f, 204}, {0.0f, 0.0f, 3.0f, 204},
        {1.0f, -2.0f, 1.0f, 204},
        // A fade-out of 0 has nothing to blend over.
        {0.0f, 3.0f, 2.9f, 204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifetime << " " << c.age << " " << c.fadeOut);
        m->fFadeOutTime = c.fadeOut;
        std::vector<eParticle> ps = {At(mVec3(0, 0, 0))};
        // Only the birth colour gets the 0.8. The expected bytes come from it, so a kind that
        // started from the current alpha would fail and would also fade further with each update.
        ps[0].birthColor.SetAlpha(0.8f);
        SetLife(ps[0], c.lifetime, c.age);
        Run(m, ps, 0.1f);
        EXPECT_EQ(ps[0].color.a, c.alpha);
    }
    delete m;
}

TEST_F(eParticleModifierTest, AGraphKindWhoseCurveIsMissingChangesNothing) {
    // A placeholder of a curve that did not load holds no curve, however it looks.
    eDataGraphObject* placeholder = DataCurve(7, {{0.0f, 5.0f}, {1.0f, 5.0f}});
    placeholder->ClearFlags(cObject::kLoaded);
    placeholder->SetFlags(cObject::kLoadFailed);
    eColorGraphObject* colourPlaceholder = ColorCurve(9, {{0.0f, eColor(0, 1, 2, 3)}});
    // This one lacks the loaded flag and is not marked as failed either, so being not loaded is
    // enough to be passed over.
    colourPlaceholder->ClearFlags(cObject::kLoaded);

    auto* roll = Make<eGraphRollModifier>();
    auto* size = Make<eGraphSizeModifier>();
    auto* alpha = Make<eGraphAlphaModifier>();
    auto* aspect = Make<eGraphAspectRatioModifier>();
    auto* colour = Make<eGraphColorModifier>();
    const eParticleModifier* kinds[] = {roll, size, alpha, aspect, colour};
    // Two rounds over the five kinds: first with empty handles, then with handles to the
    // placeholders.
    for (const cHandleT<eDataGraphObject>& curve : {cHandleT<eDataGraphObject>(), cHandleT<eDataGraphObject>(placeholder)}) {
        roll->hCurve = size->hCurve = alpha->hCurve = aspect->hCurve = curve;
        // The data handle tells which round it is, so the colour kind gets the matching sort of
        // missing curve.
        colour->hCurve = curve.Get() ? cHandleT<eColorGraphObject>(colourPlaceholder) : cHandleT<eColorGraphObject>();
        for (const eParticleModifier* k : kinds) {
            SCOPED_TRACE(k->GetType()->GetName());
            std::vector<eParticle> ps = {At(mVec3(0, 0, 0))};
            SetLife(ps[0], 4.0f, 0.5f);
            // Values other than the usual starting ones, so a kind that writes a 0 or a 1 for want
            // of a curve is caught as well.
            ps[0].roll = 30.0f;
            ps[0].aspectRatio = 2.0f;
            ps[0].color = eColor(10, 20, 30, 40);
            const eParticle before = ps[0];
            // Update() is not const, but the array holds const pointers, as it is mostly used for
            // looking at the types.
            Run(const_cast<eParticleModifier*>(k), ps, 0.1f);
            EXPECT_EQ(ps[0].roll, before.roll);
            EXPECT_EQ(ps[0].size, before.size);
            EXPECT_EQ(ps[0].aspectRatio, before.aspectRatio);
            EXPECT_EQ(ps[0].color, before.color);
        }
    }
    for (const eParticleModifier* k : kinds) delete k;
}

TEST_F(eParticleModifierTest, SlotsRunInOrderSoTheAlphaSlotHasTheLastWordOnAlpha) {
    // Colour lerps towards opaque blue, then the alpha slot fades in.
    tmpl->pColorModifier = With(Make<eLerpColorModifier>(), [](auto& m) { m.endColor = eColor(255, 0, 0, 255); });
    tmpl->pAlphaModifier = With(Make<eFadeInOutAlphaModifier>(), [](auto& m) { m.fFadeInTime = 2.0f; });
    tmpl->pSizeModifier = With(Make<eLerpSizeModifier>(), [](auto& m) { m.fEndSize = 5.0f; });
    // Reset() comes after the slots are filled and before GetModifiers() is walked, so that the
    // list below reflects them.
    tmpl->Reset(&pool, false);
    std::vector<eParticle> ps = {At(mVec3(0, 0, 0))};
    SetLife(ps[0], 2.0f, 1.0f);
    ps[0].birthColor = ps[0].color = eColor(255, 255, 0, 0);
    // The lerp multiplies its end size by this scale, so it must be 1 for the worked size below.
    info.fParticleScale = 1.0f;
    // Walks the template's own list, so the order of the slots is what is tested and not an order
    // chosen here.
    for (int i = 0; i < tmpl->GetModifiers().GetSize(); ++i) Run(tmpl->GetModifiers()[i], ps, 0.1f);
    // Halfway from red to blue gives 128 for both. Alpha is 255 x 1/2 of the fade-in, rounded to
    // 128, and the 255 in the birth and end colours does not show. The size is 1 + 0.5 x (5 - 1) =
    // 3.
    EXPECT_EQ(ps[0].color, eColor(128, 128, 0, 128));
    EXPECT_FLOAT_EQ(ps[0].size, 3.0f);
}

// --- Blocks, copies, visits and registrations --------------------------------------------------

// Where a kind goes in a template: -1 the position modifier, -2 the velocity list,
// 0..5 the appearance slots.
eParticleModifier* Placed(const eParticleSystemTemplate* t, int slot) {
    if (slot == -1) return t->pPositionModifier.Get();
    // An empty list gives null instead of reading past its end, so the caller's check for null
    // covers every slot.
    if (slot == -2) return t->aVelocityModifiers.GetSize() ? t->aVelocityModifiers.Get(0) : nullptr;
    return t->GetModifierSlot(slot);
}

void Place(particle::Template& t, int slot, const Record& r) {
    // Slot -2 replaces the whole velocity list, so anything meant to follow in it must be pushed
    // after this call. The other slots leave the list alone.
    if (slot == -1)
        t.positionModifier = r;
    else if (slot == -2)
        t.velocityModifiers = {r};
    else
        t.modifiers[slot] = r;
}

TEST_F(eParticleModifierTest, EveryKindReadsItsFieldsAfterItsBasesBlock) {
    // The curves must exist before any template is read, because the records refer to them by GUID
    // and the checks compare the handles with these very objects.
    eDataGraphObject* data = DataCurve(21, {{0.0f, 1.0f}});
    eColorGraphObject* colour = ColorCurve(22, {{0.0f, eColor(1, 2, 3, 4)}});
    const uint32_t dataType = eDataGraphObject::Type()->GetTypeId();
    const uint32_t colourType = eColorGraphObject::Type()->GetTypeId();
    // Returns a writer for one curve reference. It captures by value, as the record is written
    // long after the call's arguments are gone.
    auto curve = [](uint32_t type, uint32_t n) { return [=](DataFileWriter& w) { w.Reference(type, kCurveGuid, n); }; };
    // One row per kind. The check runs twice, on the modifier read from the file and on its copy,
    // so it may look only at fields that both must share.
    struct {
        uint32_t id;
        const char* name;
        const char* display;
        const cType* base;
        int slot;
        Record record;
        std::function<void(const eParticleModifier*)> check;
    } cases[] = {
        {0x32810101u, "eBallisticPositionModifier", "Ballistic Position Modifier", eParticlePositionModifier::Type(), -1,
         Kind(0x32810101u), [](const eParticleModifier*) {}},
        {0x32810102u, "eJitterPositionModifier", "Ballistic w/ Jitter Position Modifier",
         eParticlePositionModifier::Type(), -1,
         Kind(0x32810102u, [](DataFileWriter& w) { w.F32(0.25f).F32(1.0f).F32(2.0f).F32(3.0f); }),
         [](const eParticleModifier* m) {
             // Within a record the values all differ, so fields read in the wrong order cannot
             // pass. Here the period comes first and then the amplitudes in x, y, z.
             auto* k = static_cast<const eJitterPositionModifier*>(m);
             EXPECT_EQ(k->fJitterPeriod, 0.25f);
             EXPECT_EQ(k->vJitterAmplitude, mVec3(1.0f, 2.0f, 3.0f));
         }},
        {0x32810103u, "eCollisionPositionModifier", "Ballistic w/ Collision Position Modifier",
         eParticlePositionModifier::Type(), -1,
         Kind(0x32810103u, [](DataFileWriter& w) { w.F32(40.0f).F32(0.5f).U32(0x8001u); }),
         [](const eParticleModifier* m) {
             auto* k = static_cast<const eCollisionPositionModifier*>(m);
             EXPECT_EQ(k->fCollisionChance, 40.0f);
             EXPECT_EQ(k->fBounceFactor, 0.5f);
             EXPECT_EQ(k->nCollisionMask, 0x8001u);
         }},
        {0x32810201u, "eConstantAccelerationVelocityModifier", "Constant Acceleration Velocity Modifier",
         eParticleVelocityModifier::Type(), -2,
         Kind(0x32810201u, [](DataFileWriter& w) { w.F32(0.0f).F32(-1.0f).F32(-9.8f); }),
         [](const eParticleModifier* m) {
             EXPECT_EQ(static_cast<const eConstantAccelerationVelocityModifier*>(m)->vAcceleration,
                       mVec3(0.0f, -1.0f, -9.8f));
         }},
        {0x32810202u, "eAttractorVelocityModifier", "Attractor Velocity Modifier", eParticleVelocityModifier::Type(), -2,
         Kind(0x32810202u, [](DataFileWriter& w) { w.F32(4.0f).F32(5.0f).F32(6.0f).F32(7.0f); }),
         [](const eParticleModifier* m) {
             // The point comes before the strength: 4, 5 and 6 are its coordinates and 7 is the
             // strength.
             auto* k = static_cast<const eAttractorVelocityModifier*>(m);
             EXPECT_EQ(k->vAttractorPoint, mVec3(4.0f, 5.0f, 6.0f));
             EXPECT_EQ(k->fStrength, 7.0f);
         }},
        {0x32810203u, "eDragVelocityModifier", "Drag Velocity Modifier", eParticleVelocityModifier::Type(), -2,
         Kind(0x32810203u, [](DataFileWriter& w) { w.F32(1.5f); }),
         [](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eDragVelocityModifier*>(m)->fDrag, 1.5f); }},
        {0x32810301u, "eRollVelocityRollModifier", "Roll Velocity Roll Modifier", eParticleRollModifier::Type(), 0,
         Kind(0x32810301u), [](const eParticleModifier*) {}},
        {0x32810302u, "eGraphRollModifier", "Graph Roll Modifier", eParticleRollModifier::Type(), 0,
         Kind(0x32810302u, curve(dataType, 21)),
         [&](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eGraphRollModifier*>(m)->hCurve.Get(), data); }},
        {0x32810401u, "eDragRollVelocityModifier", "Drag Roll Velocity Modifier", eParticleRollVelocityModifier::Type(),
         1, Kind(0x32810401u, [](DataFileWriter& w) { w.F32(2.5f); }),
         [](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eDragRollVelocityModifier*>(m)->fDrag, 2.5f); }},
        {0x32810501u, "eLerpColorModifier", "Lerp Color Modifier", eParticleColorModifier::Type(), 2,
         Kind(0x32810501u, [](DataFileWriter& w) { w.U32(0x11223344u); }),
         [](const eParticleModifier* m) {
             // The colour is one packed number with alpha in its highest byte, then red, green and
             // blue.
             EXPECT_EQ(static_cast<const eLerpColorModifier*>(m)->endColor, eColor(0x11, 0x22, 0x33, 0x44));
         }},
        {0x32810502u, "eGraphColorModifier", "Graph Color Modifier", eParticleColorModifier::Type(), 2,
         Kind(0x32810502u, curve(colourType, 22)),
         [&](const eParticleModifier* m) {
             EXPECT_EQ(static_cast<const eGraphColorModifier*>(m)->hCurve.Get(), colour);
         }},
        {0x32810601u, "eLerpAlphaModifier", "Lerp Alpha Modifier", eParticleAlphaModifier::Type(), 3,
         Kind(0x32810601u, [](DataFileWriter& w) { w.F32(0.25f); }),
         [](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eLerpAlphaModifier*>(m)->fEndAlpha, 0.25f); }},
        {0x32810602u, "eGraphAlphaModifier", "Graph Alpha Modifier", eParticleAlphaModifier::Type(), 3,
         Kind(0x32810602u, curve(dataType, 21)),
         [&](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eGraphAlphaModifier*>(m)->hCurve.Get(), data); }},
        {0x32810603u, "eFadeInOutAlphaModifier", "Fade In/Out Alpha Modifier", eParticleAlphaModifier::Type(), 3,
         Kind(0x32810603u, [](DataFileWriter& w) { w.F32(0.5f).F32(1.5f); }),
         [](const eParticleModifier* m) {
             auto* k = static_cast<const eFadeInOutAlphaModifier*>(m);
             EXPECT_EQ(k->fFadeInTime, 0.5f);
             EXPECT_EQ(k->fFadeOutTime, 1.5f);
         }},
        {0x32810701u, "eLerpSizeModifier", "Lerp Size Modifier", eParticleSizeModifier::Type(), 4,
         Kind(0x32810701u, [](DataFileWriter& w) { w.F32(3.0f); }),
         [](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eLerpSizeModifier*>(m)->fEndSize, 3.0f); }},
        {0x32810702u, "eGraphSizeModifier", "Graph Size Modifier", eParticleSizeModifier::Type(), 4,
         Kind(0x32810702u, curve(dataType, 21)),
         [&](const eParticleModifier* m) { EXPECT_EQ(static_cast<const eGraphSizeModifier*>(m)->hCurve.Get(), data); }},
        {0x32810801u, "eLerpAspectRatioModifier", "Lerp Aspect Ratio Modifier", eParticleAspectRatioModifier::Type(), 5,
         Kind(0x32810801u, [](DataFileWriter& w) { w.F32(0.5f); }),
         [](const eParticleModifier* m) {
             EXPECT_EQ(static_cast<const eLerpAspectRatioModifier*>(m)->fEndAspectRatio, 0.5f);
         }},
        {0x32810802u, "eGraphAspectRatioModifier", "Graph Aspect Ratio Modifier",
         eParticleAspectRatioModifier::Type(), 5, Kind(0x32810802u, curve(dataType, 21)),
         [&](const eParticleModifier* m) {
             EXPECT_EQ(static_cast<const eGraphAspectRatioModifier*>(m)->hCurve.Get(), data);
         }},
    };
    // A kind added to or dropped from the table must change this number too, so a row cannot go
    // missing unnoticed.
    static_assert(sizeof(cases) / sizeof(cases[0]) == 18);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks the kind up by id, as a file names it. This works only for a registered type, and
        // the rest of the round needs it, hence the ASSERT.
        const cType* type = cType::GetTypeFromId(c.id);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetName(), c.name);
        EXPECT_STREQ(type->GetFriendlyName(), c.display);
        EXPECT_EQ(type->GetParent(), c.base);
        EXPECT_EQ(type->GetAlignment(), 4);
        EXPECT_FALSE(type->IsAbstract());
        // Read in its place, then a drag modifier after it in the list, which
        // reads only when the kind's block ended where it should.
        particle::Template t;
        // Place() goes first, because for a velocity kind it replaces the list. The list then
        // holds the kind and the drag record, and for the other slots the drag record alone.
        Place(t, c.slot, c.record);
        t.velocityModifiers.push_back(Kind(0x32810203u, [](DataFileWriter& w) { w.F32(9.0f); }));
        auto* read = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        ASSERT_TRUE(ReadTemplate(read, particle::TemplateFile(t)));
        const eParticleModifier* m = Placed(read, c.slot);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetType(), type);
        c.check(m);
        // Taken from the end of the list, since a velocity kind stands before it. For the drag
        // kind's own row this tells the 9.0 of the follower from the 1.5 of the tested record.
        auto* drag = dcast<eDragVelocityModifier*>(read->aVelocityModifiers.Get(read->aVelocityModifiers.GetSize() - 1));
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->fDrag, 9.0f);
        // A copy holds the same fields.
        cBase* copy = type->New(&pool, nullptr);
        ASSERT_NE(copy, nullptr);
        // For the graph kinds the copy must refer to the same curve object, as the check compares
        // pointers.
        copy->AssignCopy(m);
        c.check(static_cast<const eParticleModifier*>(copy));
        delete copy;
        // Another version of the kind's block is skipped and leaves its place empty.
        Record other = c.record;
        // Only the version number changes. The block's bytes stay the same, so the reader must get
        // past them without using them.
        other.kindVersion = 2;
        Place(t, c.slot, other);
        // Place() has just cut the list down to one record for a velocity kind, so the follower
        // must be added again. For the other slots it is still there from the first file.
        if (c.slot == -2) t.velocityModifiers.push_back(Kind(0x32810203u, [](DataFileWriter& w) { w.F32(9.0f); }));
        auto* skipped = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        ASSERT_TRUE(ReadTemplate(skipped, particle::TemplateFile(t)));
        // The index comes from the size after reading, so it does not matter whether the skipped
        // record left an entry in the list.
        drag = dcast<eDragVelocityModifier*>(
            skipped->aVelocityModifiers.Get(skipped->aVelocityModifiers.GetSize() - 1));
        ASSERT_NE(drag, nullptr) << "the next record reads after the skipped block";
        EXPECT_EQ(drag->fDrag, 9.0f);
        delete skipped;
        delete read;
    }
}

TEST_F(eParticleModifierTest, GraphKindsReportThemselvesThenTheirCurve) {
    eDataGraphObject* data = DataCurve(31, {{0.0f, 1.0f}});
    eColorGraphObject* colour = ColorCurve(32, {{0.0f, eColor(1, 2, 3, 4)}});
    struct Visit {
        cBase* from;
        cBase* to;
    };
    // Collects the reported pairs in order. The callback captures nothing, since it is passed with
    // a separate user pointer, and the vector travels through that pointer instead.
    auto visit = [](cBase* m) {
        std::vector<Visit> seen;
        m->VisitReferences(
            0x100000, nullptr,
            [](cBase* from, cBase* to, void* user) { static_cast<std::vector<Visit>*>(user)->push_back({from, to}); },
            &seen, 0);
        return seen;
    };
    // These live on the stack and have no pool, which is enough because they are only visited
    // here.
    eGraphSizeModifier size(nullptr);
    size.hCurve = data;
    eGraphColorModifier colourKind(nullptr);
    colourKind.hCurve = colour;
    eGraphAlphaModifier empty(nullptr);
    for (auto [m, curve] : {std::pair<cBase*, cBase*>{&size, data}, {&colourKind, colour}, {&empty, nullptr}}) {
        const std::vector<Visit> seen = visit(m);
        // The curves outlive each visit, so their visited marks are cleared with the same value
        // the visit was given. Otherwise a marked curve could be left out of a later visit.
        data->ClearVisitedReferences(0x100000);
        colour->ClearVisitedReferences(0x100000);
        // At least two and not exactly two, as a curve may report references of its own after
        // itself. The ASSERT guards the indexing below.
        ASSERT_GE(seen.size(), curve ? 2u : 1u);
        // The object the visit starts from is reported first, with nothing pointing to it.
        EXPECT_EQ(seen[0].from, nullptr);
        EXPECT_EQ(seen[0].to, m);
        if (curve) {
            EXPECT_EQ(seen[1].from, m);
            EXPECT_EQ(seen[1].to, curve);
        } else {
            // An empty handle must not be reported, not even as a null target.
            EXPECT_EQ(seen.size(), 1u);
        }
    }
}

// Three templates that hold every kind between them, with curves that resolve.
std::vector<particle::Template> EveryKind() {
    const uint32_t dataType = eDataGraphObject::Type()->GetTypeId();
    const uint32_t colourType = eColorGraphObject::Type()->GetTypeId();
    auto curve = [](uint32_t type, uint32_t n) { return [=](DataFileWriter& w) { w.Reference(type, kCurveGuid, n); }; };
    particle::Template a;
    a.maxParticles = 20;
    a.birthRate = 100.0f;
    a.initializers[0] = Kind(0x83420101u, [](DataFileWriter& w) { w.S32(300); });
    a.positionModifier = Kind(0x32810103u, [](DataFileWriter& w) { w.F32(50.0f).F32(0.5f).U32(0xFFFFFFFFu); });
    a.velocityModifiers = {Kind(0x32810201u, [](DataFileWriter& w) { w.F32(0).F32(0).F32(-9.8f); }),
                           Kind(0x32810202u, [](DataFileWriter& w) { w.F32(1).F32(2).F32(3).F32(4); }),
                           Kind(0x32810203u, [](DataFileWriter& w) { w.F32(0.5f); })};
    // Curves 41 and 42 are not made here. The caller must create them before reading these
    // templates, or the graph kinds stay without a curve.
    a.modifiers[0] = Kind(0x32810302u, curve(dataType, 41));
    a.modifiers[1] = Kind(0x32810401u, [](DataFileWriter& w) { w.F32(2.0f); });
    a.modifiers[2] = Kind(0x32810502u, curve(colourType, 42));
    a.modifiers[3] = Kind(0x32810602u, curve(dataType, 41));
    a.modifiers[4] = Kind(0x32810702u, curve(dataType, 41));
    a.modifiers[5] = Kind(0x32810802u, curve(dataType, 41));
    // Starts as a copy, so it keeps the particle count, birth rate, initializer and roll drag of
    // the first and replaces only the slots that need another kind.
    particle::Template b = a;
    b.positionModifier = Kind(0x32810102u, [](DataFileWriter& w) { w.F32(0.1f).F32(1).F32(1).F32(1); });
    // An empty list among filled slots also puts that form of the block through the damage below.
    b.velocityModifiers = {};
    b.modifiers[0] = Kind(0x32810301u);
    b.modifiers[2] = Kind(0x32810501u, [](DataFileWriter& w) { w.U32(0xFF0000FFu); });
    b.modifiers[3] = Kind(0x32810603u, [](DataFileWriter& w) { w.F32(0.1f).F32(0.2f); });
    b.modifiers[4] = Kind(0x32810701u, [](DataFileWriter& w) { w.F32(3.0f); });
    b.modifiers[5] = Kind(0x32810801u, [](DataFileWriter& w) { w.F32(2.0f); });
    // Starts fresh, so its other slots are empty records and the damage reaches those too.
    particle::Template c;
    c.positionModifier = Kind(0x32810101u);
    c.modifiers[3] = Kind(0x32810601u, [](DataFileWriter& w) { w.F32(0.5f); });
    return {a, b, c};
}

TEST_F(eParticleModifierTest, CutOrFlippedTemplatesWithEveryKindFailCleanly) {
    // Made before the memory is measured, so the curves count equally in both readings.
    DataCurve(41, {{0.0f, 1.0f}, {1.0f, 2.0f}});
    ColorCurve(42, {{0.0f, eColor(255, 255, 0, 0)}, {1.0f, eColor(255, 0, 0, 255)}});
    for (const particle::Template& data : EveryKind()) {
        const std::vector<uint8_t> good = particle::TemplateFile(data);
        const unsigned int before = pool.GetAllocator()->GetUsedSize();
        // Whatever was read runs: a system is updated over a few frames (damaged
        // numbers may overflow, so the damaged runs go without traps).
        auto runs = [&](eParticleSystemTemplate* t) {
            // Reset() prepares the modifiers before a system uses them, and the system goes before
            // the template it was made from.
            t->Reset(&pool, false);
            eParticleSystem* s = NewSystem(t);
            for (int frame = 0; frame < 2; ++frame) {
                // The frame number moves on before each update, so the two updates count as
                // different frames.
                ++eVideo::s_nCurFrame;
                s->Update(20, 20);
            }
            delete s;
        };
        {
            auto* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
            // The undamaged file comes first, with the float traps still on. It proves that later
            // failures come from the damage and that sound data raises no float error.
            ASSERT_TRUE(ReadTemplate(t, good));
            runs(t);
            delete t;
        }
        // The modifier records close the block: damage from just before them on (the
        // template's own fields have their own test). Without modifiers the block
        // ends in 32 bytes of empty records.
        particle::Template bare = data;
        bare.positionModifier = Record();
        bare.velocityModifiers.clear();
        for (Record& r : bare.modifiers) r = Record();
        // The 32 bytes of empty records and 8 bytes before them. Both files are alike up to the
        // first record, so the offset found in the bare file also fits the full one.
        const size_t from = particle::TemplateFile(bare).size() - 40;
        // Lasts to the end of this round of the outer loop, so the next template's undamaged run
        // has its traps back.
        FloatTrapsOff damaged;
        // Tries each length that leaves out at least 5 bytes: of 200 bytes the longest cut keeps
        // 195. Cuts of 1 to 4 bytes are not covered.
        for (size_t size = from; size + 4 < good.size(); ++size) {
            auto* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
            EXPECT_FALSE(ReadTemplate(t, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))))
                << size;
            // A failed read leaves a partly filled template, which must still run and be deleted
            // without trouble.
            runs(t);
            delete t;
        }
        // Every other byte: file reads are what these loops spend their time on.
        for (size_t at = from; at < good.size(); at += 2) {
            std::vector<uint8_t> bad = good;
            // The XOR flips four bits, so the byte always differs from the good one.
            bad[at] ^= 0x5A;
            auto* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
            // The result is ignored on purpose: a changed number may still make a valid file, so
            // either answer is right. What counts is that the template runs and gives its memory
            // back.
            ReadTemplate(t, bad);
            // Keep damaged sets small and their pre-warm short, to run quickly.
            if (t->nMaxParticles > 50 || t->nMaxParticles < 0) t->nMaxParticles = 50;
            // Both limits must be in place before runs(), which is where the template is put to
            // use.
            if (static_cast<int>(t->preWarmTime) > 100) t->preWarmTime = 100;
            runs(t);
            delete t;
        }
        // Every template and system of this round is gone by now, so memory left over would come
        // from a read that failed halfway or from a modifier nobody deleted.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before) << "every byte went back";
    }
}

}  // namespace
