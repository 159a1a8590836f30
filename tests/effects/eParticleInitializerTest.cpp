// Particle initializer kinds: the values they give, the order and number of their
// random draws (so seeded runs repeat), their blocks and registrations, and the
// random helpers they use.
#include <cmath>
#include <functional>
#include <set>

#include "effects/eParticleMotionInitializers.h"
#include "effects/eParticlePositionInitializers.h"
#include "effects/eParticleScalarInitializers.h"
#include "math/mMath.h"
#include "tests/effects/ParticleFixture.h"

namespace {

using fixture::DataFileWriter;
using particle::Kind;

// Large enough for the checks that want both signs, four quadrants or a whole set of values to
// hold in practice: with even, independent draws, 300 particles miss one of four quadrants with a
// chance of about 4 x 0.75^300, near 1e-37.
constexpr int kCount = 300;

// Runs initializers over plain arrays of particles, outside any running particle system. The
// template lives for one test and belongs to the fixture. The initializers belong to the test that
// makes them, which is why the tests end by deleting what they made.
class eParticleInitializerTest : public ParticleTest {
protected:
    // `count` particles reset with the scale, then given their start values.
    std::vector<eParticle> Run(eParticleInitializer* init, int count = kCount, const mOCS& frame = mOCS::Identity(),
                               float scale = 1.0f) {
        // Fresh particles on each call, so nothing that an earlier initializer wrote carries over.
        // A test of two initializers working on the same particles must call Initialize itself on
        // one shared vector.
        std::vector<eParticle> ps(static_cast<size_t>(count));
        for (eParticle& p : ps) p.Reset(scale);
        // The scale has to go to both places: Reset gives it to the particle and the update info
        // gives it to the initializer. It stays in info after the call, so a later direct
        // Initialize works with the scale of the last Run.
        info.fParticleScale = scale;
        init->Initialize(ps.data(), count, &info, tmpl, frame);
        return ps;
    }
    void SetUp() override {
        // The base goes first so that NewTemplate runs on a fixture that is already set up.
        ParticleTest::SetUp();
        tmpl = NewTemplate();
    }
    void TearDown() override { delete tmpl; }

    // The next n draws of the internal stream, which is then put back.
    static std::vector<float> Draws(int n) {
        cSetIRandomSeed(0x42, 0);
        std::vector<float> r;
        for (int i = 0; i < n; ++i) r.push_back(mIRand());
        cSetIRandomSeed(0x42, 0);
        return r;
    }

    // Shared by all the calls within one test. Only the particle scale is ever written here; the
    // other fields keep the values they were constructed with.
    eParticleSystemUpdateInfo info;
    // Starts as null because googletest calls TearDown even after a fatal failure in SetUp, and
    // deleting null does nothing.
    eParticleSystemTemplate* tmpl = nullptr;
};

TEST_F(eParticleInitializerTest, PositionKindsPlaceParticlesWhereTheirShapesAre) {
    // The size is the full width, centred on the emitter: 2 along x gives -1 to 1. The two zero
    // sizes multiply the random factor away, so y and z can be compared with 0 exactly.
    auto* box = With(Make<eBoxPositionInitializer>(), [](auto& i) { i.vSize.Set(2.0f, 0.0f, 0.0f); });
    std::vector<eParticle> ps = Run(box);
    bool negative = false, positive = false;
    for (const eParticle& p : ps) {
        EXPECT_LE(std::abs(p.position.x), 1.0f);
        EXPECT_EQ(p.position.y, 0.0f);
        EXPECT_EQ(p.position.z, 0.0f);
        // Bounds alone would also pass if every particle sat at the centre or on one side. Needing
        // one particle beyond -0.5 and one beyond 0.5 proves that the box is filled both ways.
        negative |= p.position.x < -0.5f;
        positive |= p.position.x > 0.5f;
    }
    EXPECT_TRUE(negative && positive);

    // With heading and pitch left at their defaults the line runs from the emitter along +Y, so y
    // lies between 0 and the length and is never negative, unlike the centred box.
    auto* line = With(Make<eLinePositionInitializer>(), [](auto& i) { i.fLength = 5.0f; });
    for (const eParticle& p : Run(line)) {
        EXPECT_EQ(p.position.x, 0.0f);
        EXPECT_GE(p.position.y, 0.0f);
        EXPECT_LE(p.position.y, 5.0f);
        EXPECT_EQ(p.position.z, 0.0f);
    }
    // A positive heading turns the direction from +Y towards -X, as in (-sin h, cos h). At 90
    // degrees the line covers x from -5 to 0. The cosine of 90 degrees in floating point is not
    // quite 0, hence the small tolerance on y.
    line->fHeading = 90.0f;
    for (const eParticle& p : Run(line)) {
        EXPECT_LE(p.position.x, 0.0f);
        EXPECT_GE(p.position.x, -5.0f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
    }

    auto* sphere = With(Make<eSpherePositionInitializer>(), [](auto& i) { i.fRadius = 1.0f; });
    negative = positive = false;
    for (const eParticle& p : Run(sphere)) {
        // The distance from the centre is drawn too, so particles fill the inside and only the
        // upper bound is checked. The extra 1e-6 allows for rounding when the direction is scaled
        // to its length.
        EXPECT_LE(p.position.Length(), 1.0f + 1e-6f);
        negative |= p.position.z < 0.0f;
        positive |= p.position.z > 0.0f;
    }
    EXPECT_TRUE(negative && positive) << "on both sides of the emitter";

    auto* circle = With(Make<eCirclePositionInitializer>(), [](auto& i) { i.fRadius = 2.0f; });
    std::set<int> quadrants;
    for (const eParticle& p : Run(circle)) {
        // Unlike the sphere, every particle sits on the rim: the length equals the radius and is
        // not merely below it.
        EXPECT_NEAR(p.position.Length(), 2.0f, 1e-5f);
        EXPECT_EQ(p.position.z, 0.0f);
        // Packs the two signs into a number from 0 to 3: x above 0 adds 2 and y above 0 adds 1, so
        // (-1, 1) gives 1. Four different numbers in the set mean that all quadrants were reached.
        quadrants.insert((p.position.x > 0.0f) * 2 + (p.position.y > 0.0f));
    }
    EXPECT_EQ(quadrants.size(), 4u);

    auto* edge = With(Make<eBoxEdgePositionInitializer>(), [](auto& i) { i.vSize.Set(2.0f, 4.0f, 6.0f); });
    for (const eParticle& p : Run(edge)) {
        // Counts the coordinates lying exactly on a face, at half of 2, 4 and 6. A point on an
        // edge has two of them, and a corner has three, so the check is for at least 2. Exact
        // comparison works because these halves have no rounding.
        const int extremes = (std::abs(p.position.x) == 1.0f) + (std::abs(p.position.y) == 2.0f) +
                             (std::abs(p.position.z) == 3.0f);
        EXPECT_GE(extremes, 2);
        EXPECT_LE(std::abs(p.position.x), 1.0f);
        EXPECT_LE(std::abs(p.position.y), 2.0f);
        EXPECT_LE(std::abs(p.position.z), 3.0f);
    }
    // The casts give the braced list a single element type, which pointers to five different
    // classes would not have by themselves.
    for (cBase* b : {static_cast<cBase*>(box), static_cast<cBase*>(line), static_cast<cBase*>(sphere),
                     static_cast<cBase*>(circle), static_cast<cBase*>(edge)})
        delete b;
}

TEST_F(eParticleInitializerTest, EachKindDrawsItsRandomNumbersInItsOwnOrder) {
    // t(i) is draw i as a tolerance factor, r(i) as it came.
    struct {
        // Each row names the draw order, builds an initializer and compares one particle with the
        // recorded draws, where r[0] is the first number taken. A change in order or number of
        // draws breaks the formulas even if the spread of values stays the same.
        const char* what;
        std::function<eParticleInitializer*()> make;
        std::function<void(const eParticle&, const std::vector<float>&)> check;
    } cases[] = {
        {"box: x, y, z", [&] { return With(Make<eBoxPositionInitializer>(), [](auto& i) { i.vSize.Set(2.0f, 4.0f, 8.0f); }); },
         [](const eParticle& p, const std::vector<float>& r) {
             // Half the size times a factor from 1 down to -1: a draw of 0 gives +1, 0.5 gives 0
             // and 0.25 gives 0.5. The comparison is exact, so the expression keeps the float
             // arithmetic and order of operations that the result must match bit for bit.
             EXPECT_EQ(p.position.x, 2.0f / 2.0f * (1.0f - 2.0f * r[0]));
             EXPECT_EQ(p.position.y, 4.0f / 2.0f * (1.0f - 2.0f * r[1]));
             EXPECT_EQ(p.position.z, 8.0f / 2.0f * (1.0f - 2.0f * r[2]));
         }},
        {"sphere: z, y, x, then the distance",
         [&] { return With(Make<eSpherePositionInitializer>(), [](auto& i) { i.fRadius = 3.0f; }); },
         [](const eParticle& p, const std::vector<float>& r) {
             // The first draw goes to z and the third to x, so the indices run backwards here.
             mVec3 v(1.0f - 2.0f * r[2], 1.0f - 2.0f * r[1], 1.0f - 2.0f * r[0]);
             // The vector is brought to unit length, then multiplied by a signed distance. A
             // fourth draw of 0.75 gives 3 x -0.5 = -1.5, which puts the particle on the opposite
             // side of the centre from the drawn direction.
             v.Scale(3.0f / v.Length() * (1.0f - 2.0f * r[3]));
             EXPECT_NEAR(p.position.x, v.x, 1e-5f);
             EXPECT_NEAR(p.position.y, v.y, 1e-5f);
             EXPECT_NEAR(p.position.z, v.z, 1e-5f);
         }},
        {"circle: y, x, then the signs of x and y",
         [&] { return With(Make<eCirclePositionInitializer>(), [](auto& i) { i.fRadius = 1.0f; }); },
         [](const eParticle& p, const std::vector<float>& r) {
             // The coordinates are drawn y first, but their signs x first: r[1] is x and r[2]
             // decides whether it is flipped. With r[1] = 0.25 and r[2] = 0.3, x is 0.5 and comes
             // out as -0.5 / l.
             const float x = 1.0f - 2.0f * r[1], y = 1.0f - 2.0f * r[0];
             const float l = std::sqrt(x * x + y * y);
             EXPECT_NEAR(p.position.x, (r[2] >= 0.5f ? x : -x) / l, 1e-5f);
             EXPECT_NEAR(p.position.y, (r[3] >= 0.5f ? y : -y) / l, 1e-5f);
         }},
        {"random direction: z, y, x, then the speed",
         [&] {
             return With(Make<eRandomDirectionVelocityInitializer>(), [](auto& i) {
                 i.fSpeed = 10.0f;
                 i.fSpeedTolerance = 5.0f;
             });
         },
         [](const eParticle& p, const std::vector<float>& r) {
             mVec3 d(1.0f - 2.0f * r[2], 1.0f - 2.0f * r[1], 1.0f - 2.0f * r[0]);
             // Dividing by the length leaves only the direction, and the fourth draw sets a speed
             // from 5 to 15. A draw of 0.25 gives 10 + 5 x 0.5 = 12.5.
             d.Scale((10.0f + 5.0f * (1.0f - 2.0f * r[3])) / d.Length());
             EXPECT_NEAR(p.velocity.x, d.x, 1e-4f);
             EXPECT_NEAR(p.velocity.y, d.y, 1e-4f);
             EXPECT_NEAR(p.velocity.z, d.z, 1e-4f);
         }},
        {"heading/pitch with tolerance: pitch, heading, speed",
         [&] {
             return With(Make<eHPTolVelocityInitializer>(), [](auto& i) {
                 i.fHeadingTolerance = 90.0f;
                 i.fPitchTolerance = 45.0f;
                 i.fSpeed = 2.0f;
                 i.fSpeedTolerance = 1.0f;
             });
         },
         [](const eParticle& p, const std::vector<float>& r) {
             // The tolerances are applied around a heading and pitch of 0, the defaults this row
             // leaves in place. The expected values are worked out in double and compared with a
             // tolerance, so they needn't repeat the float steps.
             const double pitch = 45.0 * (1.0 - 2.0 * r[0]) * M_PI / 180.0;
             const double heading = 90.0 * (1.0 - 2.0 * r[1]) * M_PI / 180.0;
             const double speed = 2.0 + (1.0 - 2.0 * r[2]);
             // Heading 0 with pitch 0 points along +Y, positive heading turns towards -X and
             // positive pitch raises z. The cosine of the pitch shortens the horizontal part so
             // that the length remains the speed.
             EXPECT_NEAR(p.velocity.x, -std::sin(heading) * std::cos(pitch) * speed, 1e-5);
             EXPECT_NEAR(p.velocity.y, std::cos(heading) * std::cos(pitch) * speed, 1e-5);
             EXPECT_NEAR(p.velocity.z, std::sin(pitch) * speed, 1e-5);
         }},
        {"box edge: three signs, the axis, the place on the edge",
         [&] { return With(Make<eBoxEdgePositionInitializer>(), [](auto& i) { i.vSize.Set(2.0f, 4.0f, 6.0f); }); },
         [](const eParticle& p, const std::vector<float>& r) {
             // Starts from a corner, with half sizes 1, 2 and 3 and a draw of at least 0.5
             // choosing the positive side. All three signs are drawn, even the one that is
             // replaced below, so the axis is always draw 3.
             float c[3] = {r[0] >= 0.5f ? 1.0f : -1.0f, r[1] >= 0.5f ? 2.0f : -2.0f, r[2] >= 0.5f ? 3.0f : -3.0f};
             // Splits 0 to 1 into thirds: 0.5 gives 1.5, cut to axis 1. The limit of 2 keeps a
             // draw of exactly 1 from indexing past the array.
             const int axis = mMin(static_cast<int>(3.0f * r[3]), 2);
             // The half size along axis 0, 1 or 2 is 1, 2 or 3, which is axis + 1. On axis 1 a
             // draw of 0.25 gives 2 x 0.5 = 1, a place part of the way along that edge.
             c[axis] = (axis + 1.0f) * (1.0f - 2.0f * r[4]);
             EXPECT_EQ(p.position.x, c[0]);
             EXPECT_EQ(p.position.y, c[1]);
             EXPECT_EQ(p.position.z, c[2]);
         }},
        {"tolerance roll velocity: magnitude, then the random sign",
         [&] {
             return With(Make<eScalarToleranceRollVelocityInitializer>(), [](auto& i) {
                 i.fRollVelocity = 50.0f;
                 i.fTolerance = 20.0f;
             });
         },
         [](const eParticle& p, const std::vector<float>& r) {
             // A size between 30 and 70, drawn before the sign. The row sets no spin direction, so
             // it also depends on the default being the random one.
             const float magnitude = 50.0f + 20.0f * (1.0f - 2.0f * r[0]);
             // Small draws give the positive sign here, up to and including 0.5, whereas the
             // circle and box edge take the positive side from 0.5 upwards. The two rules must not
             // be merged into one helper, or seeded runs would change.
             EXPECT_EQ(p.rollVelocity, 1.0f - 2.0f * r[1] >= 0.0f ? magnitude : -magnitude);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several seeds make it likely that both outcomes of the sign tests and each edge axis
        // come up, which one seed could not do.
        for (unsigned int seed = 1; seed <= 20; ++seed) {
            cSetIRandomSeed(seed, seed * 7);
            std::vector<float> r;
            // The longest formula uses five draws, so six are enough for every row. A new kind
            // that draws more needs a higher count here.
            for (int i = 0; i < 6; ++i) r.push_back(mIRand());
            // The same seed again, so the initializer is handed the very numbers just recorded.
            // Nothing may draw between here and Initialize, which means that making the object
            // must not use the stream either.
            cSetIRandomSeed(seed, seed * 7);
            eParticleInitializer* init = c.make();
            const std::vector<eParticle> ps = Run(init, 1);
            c.check(ps[0], r);
            delete init;
        }
    }
}

TEST_F(eParticleInitializerTest, VelocityKindsMoveAlongTheirDirectionAtAClampedSpeed) {
    // Pitch 90 points straight up, so the whole speed goes into z and the horizontal parts are
    // only the rounding left by the cosine.
    auto* hp = With(Make<eHPVelocityInitializer>(), [](auto& i) {
        i.fSpeed = 5.0f;
        i.fPitch = 90.0f;
    });
    for (const eParticle& p : Run(hp, 10)) {
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(p.velocity.y, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(p.velocity.z, 5.0f);
    }
    hp->fPitch = 0.0f;
    hp->fSpeed = 250.0f;
    EXPECT_EQ(Run(hp, 1)[0].velocity, mVec3(0.0f, 100.0f, 0.0f)) << "speeds stop at 100";
    // A negative speed is held at 0 and does not send the particle backwards.
    hp->fSpeed = -3.0f;
    EXPECT_EQ(Run(hp, 1)[0].velocity.Length(), 0.0f) << "and at 0";

    // Outward after a circle: radially in the XY plane; without a position: none.
    auto* circle = With(Make<eCirclePositionInitializer>(), [](auto& i) { i.fRadius = 2.0f; });
    auto* outward = With(Make<eOutwardVelocityInitializer>(), [](auto& i) { i.fSpeed = 3.0f; });
    // Both initializers must work on this one vector: the outward kind takes its direction from
    // the position that the circle has just written, so the circle has to come first.
    std::vector<eParticle> ps(50);
    for (eParticle& p : ps) p.Reset(1.0f);
    circle->Initialize(ps.data(), 50, &info, tmpl, mOCS::Identity());
    outward->Initialize(ps.data(), 50, &info, tmpl, mOCS::Identity());
    for (const eParticle& p : ps) {
        // The position is 2 long, so the unit direction is position / 2, and at speed 3 the
        // velocity is position x 1.5. A particle at (2, 0, 0) moves at (3, 0, 0).
        EXPECT_NEAR(p.velocity.x, p.position.x * 1.5f, 1e-5f);
        EXPECT_NEAR(p.velocity.y, p.position.y * 1.5f, 1e-5f);
        EXPECT_EQ(p.velocity.z, 0.0f);
    }
    // Here no position kind has run first, so there is no outward direction to take; the result
    // must be a zero velocity and not the outcome of dividing by a zero length.
    for (const eParticle& p : Run(outward, 5)) EXPECT_EQ(p.velocity, mVec3(0.0f, 0.0f, 0.0f));
    delete hp;
    delete circle;
    delete outward;
}

TEST_F(eParticleInitializerTest, RollKindsAndTheSpinDirection) {
    auto* heading = Make<eHeadingRollInitializer>();
    // The roll is the offset minus the heading of the frame: 0 - 90 = -90.
    EXPECT_FLOAT_EQ(Run(heading, 1, Heading(90.0f))[0].roll, -90.0f);
    EXPECT_EQ(Run(heading, 1, Heading(0.0f))[0].roll, 0.0f);
    heading->fRollOffset = 30.0f;
    // 30 - (-45) = 75, which checks that the heading is subtracted and the offset added.
    EXPECT_FLOAT_EQ(Run(heading, 1, Heading(-45.0f))[0].roll, 75.0f);
    // Facing straight back reads as +180, never -180.
    EXPECT_FLOAT_EQ(Run(heading, 1, Heading(180.0f))[0].roll, 30.0f - 180.0f);

    auto* tolerance = With(Make<eScalarToleranceRollInitializer>(), [](auto& i) {
        i.fRoll = 10.0f;
        i.fTolerance = 5.0f;
    });
    for (const eParticle& p : Run(tolerance)) {
        EXPECT_GE(p.roll, 5.0f);
        EXPECT_LE(p.roll, 15.0f);
    }

    auto* spin = With(Make<eScalarRollVelocityInitializer>(), [](auto& i) { i.fRollVelocity = 30.0f; });
    // Direction 1 never gives a negative velocity, 2 always does, 0 picks at random, and a number
    // outside these, such as 7, behaves like 1. For the random case 150 of 300 are expected with a
    // standard deviation near 8.7, so a margin of 40 leaves room for more than four deviations.
    const struct {
        int direction;
        int negativesMin, negativesMax;
    } spins[] = {{1, 0, 0}, {2, kCount, kCount}, {0, kCount / 2 - 40, kCount / 2 + 40}, {7, 0, 0}};
    for (const auto& c : spins) {
        SCOPED_TRACE(c.direction);
        spin->nSpinDirection = c.direction;
        int negatives = 0;
        for (const eParticle& p : Run(spin)) {
            // The direction may change only the sign, never the amount.
            EXPECT_EQ(std::abs(p.rollVelocity), 30.0f);
            negatives += p.rollVelocity < 0.0f;
        }
        EXPECT_GE(negatives, c.negativesMin);
        EXPECT_LE(negatives, c.negativesMax);
    }

    // The values spread from 890 to 1090 before the limit. About 45 in 100 pass 1000 and are cut
    // back to it, so the largest of 300 is exactly 1000. The absolute value is used since the sign
    // is random.
    auto* capped = With(Make<eScalarToleranceRollVelocityInitializer>(), [](auto& i) {
        i.fRollVelocity = 990.0f;
        i.fTolerance = 100.0f;
    });
    float largest = 0.0f;
    for (const eParticle& p : Run(capped)) largest = mMax(largest, std::abs(p.rollVelocity));
    EXPECT_EQ(largest, 1000.0f);
    for (cBase* b : {static_cast<cBase*>(heading), static_cast<cBase*>(tolerance), static_cast<cBase*>(spin),
                     static_cast<cBase*>(capped)})
        delete b;
}

TEST_F(eParticleInitializerTest, ScalarAndToleranceKindsGiveTheirValuesWithinTheirLimits) {
    // Each row has its own particle scale, because the sizes depend on it. The check runs on each
    // of 50 particles, so the tolerance rows can only state limits, not fixed values.
    struct {
        const char* what;
        std::function<eParticleInitializer*()> make;
        float scale;
        std::function<void(const eParticle&)> check;
    } cases[] = {
        {"lifetime 600 ticks", [&] { return With(Make<eScalarLifetimeInitializer>(), [](auto& i) { i.lifetime = 600; }); },
         1.0f,
         [](const eParticle& p) {
             // The field counts ticks while the particle holds ticks / 600.
             EXPECT_EQ(p.lifetime, 1.0f);
             EXPECT_EQ(p.inverseLifetime, 1.0f);
         }},
        {"lifetime 0 never dies", [&] { return Make<eScalarLifetimeInitializer>(); }, 1.0f,
         [](const eParticle& p) {
             EXPECT_EQ(p.lifetime, 0.0f);
             // The inverse is a plain 0 here, not the infinity that 1 / 0 would give.
             EXPECT_EQ(p.inverseLifetime, 0.0f);
         }},
        {"tolerance lifetime at least 0.001", [&] { return Make<eScalarToleranceLifetimeInitializer>(); }, 1.0f,
         [](const eParticle& p) {
             // The tolerance kind treats a lifetime of 0 differently from the scalar kind: it is
             // raised to the minimum, so such a particle does die.
             EXPECT_EQ(p.lifetime, 0.001f);
             EXPECT_EQ(p.inverseLifetime, 1.0f / 0.001f);
         }},
        {"tolerance lifetime at most 100",
         [&] {
             return With(Make<eScalarToleranceLifetimeInitializer>(), [](auto& i) {
                 // 59400 ticks are 99 after the division by 600. The tolerance of 5 is in the
                 // converted unit, not in ticks, giving 94 to 104 before the upper limit of 100
                 // applies.
                 i.lifetime = 600 * 99;
                 i.fTolerance = 5.0f;
             });
         },
         1.0f,
         [](const eParticle& p) {
             EXPECT_GE(p.lifetime, 94.0f);
             EXPECT_LE(p.lifetime, 100.0f);
         }},
        {"size 2 at scale 0.5", [&] { return With(Make<eScalarSizeInitializer>(), [](auto& i) { i.fSize = 2.0f; }); },
         0.5f,
         [](const eParticle& p) {
             EXPECT_EQ(p.size, 1.0f);
             EXPECT_EQ(p.birthSize, 1.0f);
         }},
        {"tolerance size 600 stops at 500",
         [&] { return With(Make<eScalarToleranceSizeInitializer>(), [](auto& i) { i.fSize = 600.0f; }); }, 0.5f,
         [](const eParticle& p) {
             // The limit comes before the scale: 600 is cut to 500, and 500 x 0.5 = 250. Scaling
             // first would give 300, which is under the limit and would pass uncut.
             EXPECT_EQ(p.size, 250.0f);
             EXPECT_EQ(p.birthSize, 250.0f);
         }},
        {"tolerance alpha 0.9 +- 0.5 within 0.4 and 1",
         [&] {
             return With(Make<eScalarToleranceAlphaInitializer>(), [](auto& i) {
                 i.fAlpha = 0.9f;
                 i.fTolerance = 0.5f;
             });
         },
         1.0f,
         [](const eParticle& p) {
             // The tolerance alone reaches from 0.4 to 1.4, so the upper part is held at 1 while
             // the lower end needs no limit.
             EXPECT_GE(p.color.a, 102);  // round(255 x 0.4)
             EXPECT_EQ(p.birthColor.a, p.color.a);
             // Red keeps its value from Reset, as an alpha kind must leave the colour channels
             // alone.
             EXPECT_EQ(p.color.r, 255);
         }},
        {"scalar alpha sets both colours",
         [&] { return With(Make<eScalarAlphaInitializer>(), [](auto& i) { i.fAlpha = 0.5f; }); }, 1.0f,
         [](const eParticle& p) {
             // 0.5 x 255 = 127.5 is rounded up to 128. Alpha is the first argument of eColor.
             EXPECT_EQ(p.color, eColor(128, 255, 255, 255));
             EXPECT_EQ(p.birthColor, eColor(128, 255, 255, 255));
         }},
        {"aspect ratio", [&] { return With(Make<eScalarAspectRatioInitializer>(), [](auto& i) { i.fAspectRatio = 3.0f; }); },
         1.0f,
         [](const eParticle& p) {
             EXPECT_EQ(p.aspectRatio, 3.0f);
             EXPECT_EQ(p.birthAspectRatio, 3.0f);
         }},
        {"tolerance aspect ratio within 0 and 100",
         [&] {
             return With(Make<eScalarToleranceAspectRatioInitializer>(), [](auto& i) {
                 // Before the limits the range is -101 to 299, so both ends are really put to use.
                 i.fAspectRatio = 99.0f;
                 i.fTolerance = 200.0f;
             });
         },
         1.0f,
         [](const eParticle& p) {
             EXPECT_GE(p.aspectRatio, 0.0f);
             EXPECT_LE(p.aspectRatio, 100.0f);
             EXPECT_EQ(p.birthAspectRatio, p.aspectRatio);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleInitializer* init = c.make();
        for (const eParticle& p : Run(init, 50, mOCS::Identity(), c.scale)) c.check(p);
        delete init;
    }
}

TEST_F(eParticleInitializerTest, StartFramesComeFromTheTemplatesRange) {
    // Comparing whole sets catches a frame that is never picked as well as one outside the range.
    // In the reversed range 5 to 2 the random kind always gives the last frame, 2, while the fixed
    // kind still gives the first, 5.
    const struct {
        int first, last;
        std::set<int> frames;
    } cases[] = {{2, 5, {2, 3, 4, 5}}, {3, 3, {3}}, {5, 2, {2}}};
    auto* random = Make<eRandomAnimStartFrameInitializer>();
    auto* fixed = Make<eDefaultAnimStartFrameInitializer>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The template changes while the initializers stay the same, so they have to read the
        // range on each Initialize and must not keep it from an earlier one.
        tmpl->nFirstFrame = c.first;
        tmpl->nLastFrame = c.last;
        std::set<int> seen;
        for (const eParticle& p : Run(random)) seen.insert(p.startFrame);
        EXPECT_EQ(seen, c.frames);
        EXPECT_EQ(Run(fixed, 1)[0].startFrame, c.first);
    }
    delete random;
    delete fixed;
}

TEST_F(eParticleInitializerTest, AnAlphaAfterTheColourOverridesItsAlpha) {
    // The colour kind writes all four channels, alpha included. Run the other way round, its 128
    // would replace the alpha set before it.
    auto* colour = With(Make<eRGBColorInitializer>(), [](auto& i) { i.color = eColor(128, 255, 0, 0); });
    auto* alpha = With(Make<eScalarAlphaInitializer>(), [](auto& i) { i.fAlpha = 1.0f; });
    EXPECT_EQ(Run(colour, 1)[0].color, eColor(128, 255, 0, 0));
    // One particle passes through both kinds in turn; Run would reset it in between and lose the
    // colour.
    std::vector<eParticle> ps(1);
    ps[0].Reset(1.0f);
    colour->Initialize(ps.data(), 1, &info, tmpl, mOCS::Identity());
    alpha->Initialize(ps.data(), 1, &info, tmpl, mOCS::Identity());
    EXPECT_EQ(ps[0].color, eColor(255, 255, 0, 0));
    // The birth colour must follow as well, or the two would disagree about the alpha.
    EXPECT_EQ(ps[0].birthColor, eColor(255, 255, 0, 0));
    delete colour;
    delete alpha;
}

TEST_F(eParticleInitializerTest, IRandIntRangeStaysInItsRangeAndLowAboveHighGivesHigh) {
    // Both ends belong to the range, and the case from -2 to 1 covers values below zero. Set
    // equality needs every value to turn up and no other.
    const struct {
        int low, high;
        std::set<int> values;
    } cases[] = {{3, 3, {3}}, {0, 2, {0, 1, 2}}, {5, 2, {2}}, {-2, 1, {-2, -1, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        std::set<int> seen;
        for (int i = 0; i < kCount; ++i) seen.insert(mIRandIntRange(c.low, c.high));
        EXPECT_EQ(seen, c.values);
    }
    // low + trunc((high - low + 1) x r) of one draw.
    for (unsigned int seed = 1; seed < 50; ++seed) {
        cSetIRandomSeed(seed, 0);
        const float r = mIRand();
        cSetIRandomSeed(seed, 0);
        // The span is 19 - 10 + 1 = 10 values, so a draw of 0.37 gives 10 + trunc(3.7) = 13.
        // Seeding again first makes the helper use the same draw as r.
        EXPECT_EQ(mIRandIntRange(10, 19), 10 + static_cast<int>(10.0f * r));
    }
    // The widest range from data does not overflow.
    const int v = mIRandIntRange(-2147483647 - 1, 2147483647);
    (void)v;
}

// Every kind read from its record in a template, with its registration.
TEST_F(eParticleInitializerTest, EveryKindReadsItsFieldsAfterItsBasesBlock) {
    // One row for each kind: its registration, the template slot it belongs in, a record to read
    // and a check of the fields. The slot can't be worked out from the id: the roll velocity ids
    // contain 09 but use slot 4.
    struct {
        uint32_t id;
        const char* name;
        const char* display;
        int slot;
        particle::Record record;
        std::function<void(const eParticleInitializer*)> check;
    } cases[] = {
        {0x83420101u, "eScalarLifetimeInitializer", "Scalar Lifetime Initializer", 0,
         Kind(0x83420101u, [](DataFileWriter& w) { w.S32(450); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eScalarLifetimeInitializer*>(i)->lifetime, 450); }},
        {0x83420102u, "eScalarToleranceLifetimeInitializer", "Scalar w/ Tolerance Lifetime Initializer", 0,
         Kind(0x83420102u, [](DataFileWriter& w) { w.S32(30).F32(0.5f); }),
         [](const eParticleInitializer* i) {
             // Fields of one record get different values, so reading them in the wrong order fails
             // the check. The lifetime is read as ticks, without the conversion that happens in
             // Initialize.
             auto* k = static_cast<const eScalarToleranceLifetimeInitializer*>(i);
             EXPECT_EQ(k->lifetime, 30);
             EXPECT_EQ(k->fTolerance, 0.5f);
         }},
        {0x83420201u, "eBoxPositionInitializer", "Box Position Initializer", 1,
         Kind(0x83420201u, [](DataFileWriter& w) { w.F32(1.0f).F32(2.0f).F32(3.0f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eBoxPositionInitializer*>(i)->vSize, mVec3(1.0f, 2.0f, 3.0f));
         }},
        {0x83420202u, "eLinePositionInitializer", "Line Position Initializer", 1,
         Kind(0x83420202u, [](DataFileWriter& w) { w.F32(5.0f).F32(90.0f).F32(10.0f); }),
         [](const eParticleInitializer* i) {
             auto* k = static_cast<const eLinePositionInitializer*>(i);
             EXPECT_EQ(k->fLength, 5.0f);
             EXPECT_EQ(k->fHeading, 90.0f);
             EXPECT_EQ(k->fPitch, 10.0f);
         }},
        {0x83420203u, "eSpherePositionInitializer", "Sphere Position Initializer", 1,
         Kind(0x83420203u, [](DataFileWriter& w) { w.F32(7.0f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eSpherePositionInitializer*>(i)->fRadius, 7.0f); }},
        {0x83420204u, "eCirclePositionInitializer", "Circle Position Initializer", 1,
         Kind(0x83420204u, [](DataFileWriter& w) { w.F32(8.0f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eCirclePositionInitializer*>(i)->fRadius, 8.0f); }},
        {0x83420205u, "eBoxEdgePositionInitializer", "Box Edge Position Initializer", 1,
         Kind(0x83420205u, [](DataFileWriter& w) { w.F32(4.0f).F32(5.0f).F32(6.0f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eBoxEdgePositionInitializer*>(i)->vSize, mVec3(4.0f, 5.0f, 6.0f));
         }},
        {0x83420301u, "eHPVelocityInitializer", "Heading/Pitch Velocity Initializer", 2,
         particle::VelocityKind(0x83420301u, 4.0f, 1.0f, [](DataFileWriter& w) { w.F32(30.0f).F32(40.0f); }),
         [](const eParticleInitializer* i) {
             // The speed and its tolerance come from the block of the base class, which is read
             // before the heading and pitch. Checking all four shows that neither block runs into
             // the other.
             auto* k = static_cast<const eHPVelocityInitializer*>(i);
             EXPECT_EQ(k->fSpeed, 4.0f);
             EXPECT_EQ(k->fSpeedTolerance, 1.0f);
             EXPECT_EQ(k->fHeading, 30.0f);
             EXPECT_EQ(k->fPitch, 40.0f);
         }},
        {0x83420302u, "eHPTolVelocityInitializer", "Heading/Pitch w/ Tolerance Velocity Initializer", 2,
         particle::VelocityKind(0x83420302u, 4.0f, 1.0f,
                                [](DataFileWriter& w) { w.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f); }),
         [](const eParticleInitializer* i) {
             auto* k = static_cast<const eHPTolVelocityInitializer*>(i);
             // Each angle is followed directly by its own tolerance, unlike the plain heading and
             // pitch kind, where the two angles are neighbours.
             EXPECT_EQ(k->fHeading, 1.0f);
             EXPECT_EQ(k->fHeadingTolerance, 2.0f);
             EXPECT_EQ(k->fPitch, 3.0f);
             EXPECT_EQ(k->fPitchTolerance, 4.0f);
         }},
        {0x83420303u, "eRandomDirectionVelocityInitializer", "Random Direction Velocity Initializer", 2,
         particle::VelocityKind(0x83420303u, 6.0f, 2.0f),
         [](const eParticleInitializer* i) {
             // This kind adds no fields of its own, so the check goes through the velocity base
             // class.
             EXPECT_EQ(static_cast<const eParticleVelocityInitializer*>(i)->fSpeedTolerance, 2.0f);
         }},
        {0x83420304u, "eOutwardVelocityInitializer", "Outward Velocity Initializer", 2,
         particle::VelocityKind(0x83420304u, 6.0f, 2.0f),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eParticleVelocityInitializer*>(i)->fSpeed, 6.0f); }},
        {0x83420401u, "eScalarRollInitializer", "Scalar Roll Initializer", 3,
         Kind(0x83420401u, [](DataFileWriter& w) { w.F32(12.0f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eScalarRollInitializer*>(i)->fRoll, 12.0f); }},
        {0x83420402u, "eScalarToleranceRollInitializer", "Scalar w/ Tolerance Roll Initializer", 3,
         Kind(0x83420402u, [](DataFileWriter& w) { w.F32(12.0f).F32(3.0f); }),
         [](const eParticleInitializer* i) {
             // Checking only the second field is still a test of the layout, since it comes out
             // right only if the first was read with the right size.
             EXPECT_EQ(static_cast<const eScalarToleranceRollInitializer*>(i)->fTolerance, 3.0f);
         }},
        {0x83420403u, "eHeadingRollInitializer", "Heading Roll Initializer", 3,
         Kind(0x83420403u, [](DataFileWriter& w) { w.F32(-15.0f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eHeadingRollInitializer*>(i)->fRollOffset, -15.0f); }},
        {0x83420901u, "eScalarRollVelocityInitializer", "Scalar Roll Velocity Initializer", 4,
         particle::RollVelocityKind(0x83420901u, 1, [](DataFileWriter& w) { w.F32(-30.0f); }),
         [](const eParticleInitializer* i) {
             auto* k = static_cast<const eScalarRollVelocityInitializer*>(i);
             // The record holds -30. The sign of the spin is left to the spin direction, so the
             // stored amount may not be negative.
             EXPECT_EQ(k->fRollVelocity, 0.0f) << "a negative value reads as 0";
             EXPECT_EQ(k->nSpinDirection, 1);
         }},
        {0x83420902u, "eScalarToleranceRollVelocityInitializer", "Scalar w/ Tolerance Roll Velocity Initializer", 4,
         particle::RollVelocityKind(0x83420902u, 2, [](DataFileWriter& w) { w.F32(40.0f).F32(9.0f); }),
         [](const eParticleInitializer* i) {
             auto* k = static_cast<const eScalarToleranceRollVelocityInitializer*>(i);
             EXPECT_EQ(k->fRollVelocity, 40.0f);
             EXPECT_EQ(k->fTolerance, 9.0f);
             EXPECT_EQ(k->nSpinDirection, 2);
         }},
        {0x83420501u, "eRGBColorInitializer", "Scalar Color Initializer", 5,
         Kind(0x83420501u, [](DataFileWriter& w) { w.U32(0x11223344u); }),
         [](const eParticleInitializer* i) {
             // The high byte of the word is alpha, then red, green and blue: 0x11223344 has alpha
             // 0x11.
             EXPECT_EQ(static_cast<const eRGBColorInitializer*>(i)->color, eColor(0x11, 0x22, 0x33, 0x44));
         }},
        {0x83420601u, "eScalarAlphaInitializer", "Scalar Alpha Initializer", 6,
         Kind(0x83420601u, [](DataFileWriter& w) { w.F32(0.25f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eScalarAlphaInitializer*>(i)->fAlpha, 0.25f); }},
        {0x83420602u, "eScalarToleranceAlphaInitializer", "Scalar w/ Tolerance Alpha Initializer", 6,
         Kind(0x83420602u, [](DataFileWriter& w) { w.F32(0.25f).F32(0.125f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eScalarToleranceAlphaInitializer*>(i)->fTolerance, 0.125f);
         }},
        {0x83420701u, "eScalarSizeInitializer", "Scalar Size Initializer", 7,
         Kind(0x83420701u, [](DataFileWriter& w) { w.F32(1.5f); }),
         [](const eParticleInitializer* i) { EXPECT_EQ(static_cast<const eScalarSizeInitializer*>(i)->fSize, 1.5f); }},
        {0x83420702u, "eScalarToleranceSizeInitializer", "Scalar w/ Tolerance Size Initializer", 7,
         Kind(0x83420702u, [](DataFileWriter& w) { w.F32(1.5f).F32(0.5f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eScalarToleranceSizeInitializer*>(i)->fTolerance, 0.5f);
         }},
        {0x83420801u, "eScalarAspectRatioInitializer", "Scalar Aspect Ratio Initializer", 8,
         Kind(0x83420801u, [](DataFileWriter& w) { w.F32(2.0f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eScalarAspectRatioInitializer*>(i)->fAspectRatio, 2.0f);
         }},
        {0x83420802u, "eScalarToleranceAspectRatioInitializer", "Scalar w/ Tolerance Aspect Ratio Initializer", 8,
         Kind(0x83420802u, [](DataFileWriter& w) { w.F32(2.0f).F32(0.75f); }),
         [](const eParticleInitializer* i) {
             EXPECT_EQ(static_cast<const eScalarToleranceAspectRatioInitializer*>(i)->fTolerance, 0.75f);
         }},
        {0x83420A01u, "eDefaultAnimStartFrameInitializer", "Default Start Frame Initializer", 9, Kind(0x83420A01u),
         [](const eParticleInitializer*) {}},
        {0x83420A02u, "eRandomAnimStartFrameInitializer", "Random Start Frame Initializer", 9, Kind(0x83420A02u),
         [](const eParticleInitializer*) {}},
    };
    // Stops the build when a row is added or lost without this count being changed too.
    static_assert(sizeof(cases) / sizeof(cases[0]) == 25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is written twice in each row, so this guards against a slip between the two.
        EXPECT_EQ(c.id, c.record.typeId);
        const cType* type = cType::GetTypeFromId(c.id);
        // A fatal check, because the lines below use the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetName(), c.name);
        EXPECT_STREQ(type->GetFriendlyName(), c.display);
        // Holds for all 25 kinds, also for the two box kinds with a vector, although their objects
        // must still land on 16-byte boundaries.
        EXPECT_EQ(type->GetAlignment(), 4);
        EXPECT_TRUE(type->IsDerivedFrom(eParticleInitializer::Type()));
        // Its fields, then a roll kind in the next slot read after it.
        particle::Template data;
        data.initializers[c.slot] = c.record;
        eParticleSystemTemplate* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        ASSERT_TRUE(ReadTemplate(t, particle::TemplateFile(data)));
        const eParticleInitializer* read = t->GetInitializerSlot(c.slot);
        ASSERT_NE(read, nullptr);
        // Compares addresses, not names: the object has to report the very type that the id lookup
        // returned.
        EXPECT_EQ(read->GetType(), type);
        c.check(read);
        // A copy holds the same fields.
        cBase* copy = type->New(&pool, nullptr);
        ASSERT_NE(copy, nullptr);
        // The new object has only its defaults until this call, so the second check passes only if
        // the fields were carried over.
        copy->AssignCopy(read);
        c.check(static_cast<const eParticleInitializer*>(copy));
        // The copy is a separate object and is deleted by itself. The initializer that was read is
        // not deleted here but left to the template, so it must not be used after the template is
        // gone.
        delete copy;
        delete t;
    }
}

TEST_F(eParticleInitializerTest, KindsHoldingAVectorAreMadeOnSixteenByteBoundaries) {
    // The two kinds with a vector size field, made through their registered types as a template
    // file would make them.
    for (const cType* type : {eBoxPositionInitializer::Type(), eBoxEdgePositionInitializer::Type()}) {
        // The spacers are 4, 12, 20 and so on up to 60 bytes. Eight different sizes keep a single
        // lucky address from passing the test.
        for (int i = 0; i < 8; ++i) {
            // A block of another size first moves the heap off the last alignment.
            void* spacer = cMemPool::AllocFrom(&pool, static_cast<unsigned int>(4 + 8 * i), 4, nullptr, 0);
            cBase* made = type->New(&pool, nullptr);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
            // The spacer stays allocated until the object has been made and checked; freed
            // earlier, its space could be handed straight to the object.
            delete made;
            // The spacer is raw pool memory without a constructed object, so it goes back through
            // the pool and not through delete.
            cMemPool::FreeToOwner(spacer);
        }
    }
}

}  // namespace
