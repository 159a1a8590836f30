// Particle systems: the emission clock, births and the world-space carry, ageing,
// bounds, the setters, spawning, pre-warm, instancing, copies and resets.
#include "effects/eParticleSystem.h"

#include <cmath>

#include "core/cFactory.h"
#include "effects/eParticleMotionInitializers.h"
#include "effects/eParticleScalarInitializers.h"
#include "render/eMaterial.h"
#include "tests/effects/ParticleFixture.h"

namespace {

// Time runs at 600 ticks per second, so 20 ticks are 1/30 s. Most tests pass this value both as
// the step and as the base step of Update.
constexpr int kStep = 20;  // ticks of a 30 Hz frame

// Systems made here run on templates from NewTemplate(maximum, rate). A test that fills slots
// afterwards calls the template's Reset again, because the simulation works from the lists built
// there and not from the slots.
class eParticleSystemTest : public ParticleTest {
protected:
    // Frames of 20 ticks until `frames` have run; the elapsed time of every frame
    // in which the live count grew.
    std::vector<int> RunFrames(eParticleSystem* s, int frames) {
        std::vector<int> births;
        for (int i = 0; i < frames; ++i) {
            const int before = s->GetUpdateInfo()->nLiveCount;
            s->Update(kStep, kStep);
            // Just net growth counts: a frame in which as many particles die as are born is not
            // recorded. The time noted is the elapsed time after the update, so a birth in the
            // first frame would be noted as 20.
            if (s->GetUpdateInfo()->nLiveCount > before) births.push_back(s->GetUpdateInfo()->elapsed);
        }
        return births;
    }
    static bool OnUpdate(const eParticleSystem* s) { return (s->GetUpdateFlags() & eParticleSystem::kUpdateParticles) != 0; }
};

TEST_F(eParticleSystemTest, WithoutInitializersAParticleStartsWhiteImmortalAtTheEmitterScaledByTheSet) {
    // 1000 births per second over a 20-tick frame ask for about 33 particles, so the set of 10 is
    // full after the first update. The other 99 frames show that nobody dies.
    eParticleSystemTemplate* t = NewTemplate(10, 1000.0f);
    eParticleSystem* s = NewSystem(t);
    s->SetLocalToParent(Heading(0.0f, mVec3(1.0f, 2.0f, 3.0f)));
    // The scale is set before the first update because it is applied at birth: both size and
    // birthSize carry the 2.5, with no size initializer present.
    s->SetParticleScale(2.5f);
    RunFrames(s, 100);
    const eParticleSystemUpdateInfo* info = s->GetUpdateInfo();
    ASSERT_EQ(info->nLiveCount, 10) << "births fill the set and nobody dies";
    for (int i = 0; i < info->nLiveCount; ++i) {
        const eParticle& p = s->GetParticles()[i];
        // The template is not local, so particles are stored in world space and a particle born at
        // the emitter's origin has the emitter's translation as its position.
        EXPECT_EQ(p.position, mVec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(p.velocity, mVec3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(p.color, eColor(255, 255, 255, 255));
        EXPECT_EQ(p.birthColor, eColor(255, 255, 255, 255));
        EXPECT_EQ(p.size, 2.5f);
        EXPECT_EQ(p.birthSize, 2.5f);
        EXPECT_EQ(p.aspectRatio, 1.0f);
        EXPECT_EQ(p.lifetime, 0.0f);
        // A lifetime of 0 means no death, and its inverse is kept at 0 instead of being the result
        // of a division by zero.
        EXPECT_EQ(p.inverseLifetime, 0.0f);
        EXPECT_EQ(p.startFrame, 0);
        EXPECT_GT(p.age, 0.0f);
    }
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, OneBirthPerSecondComesAfterTheSecondAndTheNextWaitsForTheCarriedDebt) {
    eParticleSystemTemplate* t = NewTemplate(10, 1.0f);
    eParticleSystem* s = NewSystem(t);
    const std::vector<int> births = RunFrames(s, 70);
    ASSERT_GE(births.size(), 2u);
    // Elapsed 600 is a debt of exactly one interval, which is not more than it.
    EXPECT_EQ(births[0], 620) << "the 31st update";
    // The mark moved ahead of 620 by the remaining debt, so the gap is over a second.
    EXPECT_GE(births[1], 1240);
    // At 620 the debt is 20 ticks over one interval, so the mark goes to about 640. The next birth
    // needs more than 600 ticks from there; 1240 is exactly that distance, so float rounding
    // decides between 1240 and the next frame, 1260.
    EXPECT_LE(births[1], 1260);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, AnEmissionDurationStopsBirthsAndTheSystemLeavesTheUpdateAfterTheLastDeath) {
    eParticleSystemTemplate* t = NewTemplate(50, 10.0f);
    t->emissionDuration = 1200;
    auto* life = Make<eScalarLifetimeInitializer>();
    life->lifetime = 300;
    t->pLifetimeInitializer = life;
    // Reset puts the lifetime initializer into the run-time list; until then it would sit in its
    // slot without being run.
    t->Reset(&pool, false);
    eParticleSystem* s = NewSystem(t);
    int lastBirth = 0;
    int leftAt = -1;
    // The limit of 200 frames, 4000 ticks, ends the loop for a system that never leaves the
    // update, and leftAt is then still -1 for the ASSERT below.
    for (int frame = 0; frame < 200 && leftAt < 0; ++frame) {
        const int before = s->GetUpdateInfo()->nLiveCount;
        s->Update(kStep, kStep);
        const eParticleSystemUpdateInfo* info = s->GetUpdateInfo();
        if (info->nLiveCount > before) lastBirth = info->elapsed;
        if (!OnUpdate(s)) leftAt = info->elapsed;
        else EXPECT_TRUE(info->elapsed < 1200 || info->nLiveCount > 0);
    }
    EXPECT_LT(lastBirth, 1200);
    // At 10 births per second the interval is 60 ticks, a little more with the carried debt, so
    // the last birth before the end at 1200 has to fall within its final 100 ticks.
    EXPECT_GE(lastBirth, 1100);
    ASSERT_GT(leftAt, 0) << "the system left the update";
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 0);
    // The last particle, born before 1200 and living 300 ticks, died after 1200.
    EXPECT_GT(leftAt, 1200);
    // The last particle lives 300 ticks and its death is noticed at the end of a frame. With a
    // last birth at 1180, for example, the system has to be gone by 1500.
    EXPECT_LE(leftAt, lastBirth + 300 + kStep);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, BirthRateZeroStopsBirthsWhileTheLiveAgeAndANegativeRateRestoresTheTemplates) {
    eParticleSystemTemplate* t = NewTemplate(100, 10.0f);
    eParticleSystem* s = NewSystem(t);
    RunFrames(s, 30);
    const int live = s->GetUpdateInfo()->nLiveCount;
    ASSERT_GT(live, 0);
    const float age = s->GetParticles()[0].age;
    s->SetBirthRate(0.0f);
    EXPECT_TRUE(s->GetUpdateInfo()->nStateFlags & eParticleSystemUpdateInfo::kEmissionOff);
    EXPECT_TRUE(RunFrames(s, 60).empty());
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, live);
    // 60 frames of 20 ticks are 1200 ticks or 2 seconds, so the particle must be exactly that much
    // older. Turning emission off must not freeze the particles that are already alive.
    EXPECT_NEAR(s->GetParticles()[0].age, age + 60.0f * kStep / 600.0f, 1e-5f);
    EXPECT_TRUE(OnUpdate(s)) << "live particles keep it on the update";

    s->SetBirthRate(5.0f);
    // The mask leaves aside state bits that have nothing to do with the rate. A positive rate must
    // clear the earlier stop and mark the override; the negative rate below must remove that mark
    // as well.
    EXPECT_EQ(s->GetUpdateInfo()->nStateFlags & 0x6, eParticleSystemUpdateInfo::kBirthRateOverridden);
    EXPECT_FLOAT_EQ(s->GetUpdateInfo()->fBirthInterval, 0.2f);
    s->SetBirthRate(-1.0f);
    EXPECT_EQ(s->GetUpdateInfo()->nStateFlags & 0x6, 0);
    EXPECT_FLOAT_EQ(s->GetUpdateInfo()->fBirthInterval, 0.1f);
    EXPECT_FALSE(RunFrames(s, 30).empty());

    // A template without emission stays off when restored.
    t->fBirthRate = 0.0f;
    s->SetBirthRate(-1.0f);
    EXPECT_TRUE(s->GetUpdateInfo()->nStateFlags & eParticleSystemUpdateInfo::kEmissionOff);
    EXPECT_EQ(s->GetUpdateInfo()->fBirthInterval, 0.0f);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, ASpawnNeverTakesTheLastFreeRecordButBirthsDo) {
    eParticleSystemTemplate* t = NewTemplate(10, 0.0f);
    eParticleSystem* s = NewSystem(t);
    auto* place = Make<tPlaceInitializer>();
    auto* log = Make<tLogModifier>();
    t->pPositionInitializer = place;
    t->aVelocityModifiers.Add(log);
    t->Reset(&pool, false);
    // The set holds 10. Nine spawns succeed, and the last three find a single free record and do
    // nothing; the counts below show that they do not reach the initializer or the modifier
    // either.
    for (int i = 0; i < 12; ++i) s->SpawnParticle();
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 9);
    EXPECT_EQ(place->counts, std::vector<int>(9, 1));
    EXPECT_EQ(log->counts, std::vector<int>(9, 1));
    // A spawn runs the modifiers once on the new particle alone with a step of 0 seconds, so they
    // can set its starting look without ageing it.
    EXPECT_EQ(log->steps, std::vector<float>(9, 0.0f));
    EXPECT_TRUE(OnUpdate(s));

    // At 1000 per second the next update wants about 33 births but has room for one. Births may
    // use the last record, unlike spawns.
    s->SetBirthRate(1000.0f);
    s->Update(kStep, kStep);
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 10) << "the update fills the tenth record";
    s->Update(kStep, kStep);
    s->SpawnParticle();
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 10);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, AStepOfZeroChangesNothingAndStaysOnTheUpdate) {
    eParticleSystemTemplate* t = NewTemplate(10, 10.0f);
    eParticleSystem* s = NewSystem(t);
    RunFrames(s, 20);
    // This has to be a copy, since GetUpdateInfo returns a pointer to the live state and comparing
    // through it would compare the state with itself.
    const eParticleSystemUpdateInfo before = *s->GetUpdateInfo();
    const float age = s->GetParticles()[0].age;
    ASSERT_TRUE(OnUpdate(s));
    // The step is 0 while the base step is not, as in a paused game. The system must stay on the
    // update, or it would not resume when time runs again.
    s->Update(0, kStep);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, before.elapsed);
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, before.nLiveCount);
    EXPECT_EQ(s->GetUpdateInfo()->emissionMark, before.emissionMark);
    EXPECT_EQ(s->GetParticles()[0].age, age);
    EXPECT_TRUE(OnUpdate(s));
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, PreWarmRunsStepsOfTwiceTheBaseStepBeforeTheFramesOwn) {
    eParticleSystemTemplate* t = NewTemplate(100, 1000.0f);
    t->preWarmTime = 600;
    auto* log = Make<tLogModifier>();
    t->aVelocityModifiers.Add(log);
    t->Reset(&pool, false);
    eParticleSystem* s = NewSystem(t);
    s->Update(kStep, kStep);
    // Steps of twice the base step, 40 ticks, cover the pre-warm time of 600 in 15 rounds. The
    // frame's own 20 ticks follow, which makes 620.
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, 15 * 40 + 20);
    // The expected seconds go through the same tick conversion as the simulation, so the floats
    // can be compared exactly. The modifier logs one entry per step, 16 in this one update.
    std::vector<float> expected(15, cTimeValue(40).GetSeconds());
    expected.push_back(cTimeValue(20).GetSeconds());
    EXPECT_EQ(log->steps, expected);
    s->Update(kStep, kStep);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, 640) << "once per reset";
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, ABaseStepOfZeroSkipsThePreWarm) {
    eParticleSystemTemplate* t = NewTemplate(10, 1.0f);
    t->preWarmTime = 600;
    t->Reset(&pool, false);
    eParticleSystem* s = NewSystem(t);
    // The pre-warm step would be 2 x 0 = 0 ticks and would never use up the 600. The pre-warm is
    // dropped and its flag cleared, so it does not start in a later frame either.
    s->Update(kStep, 0);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, kStep);
    EXPECT_FALSE(s->GetUpdateInfo()->nStateFlags & eParticleSystemUpdateInfo::kPreWarmPending);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, TheSkipFlagMakesTheNextUpdateOnlyClearIt) {
    eParticleSystemTemplate* t = NewTemplate();
    eParticleSystem* s = NewSystem(t);
    s->SetSkipNextUpdate(true);
    // The skipped update does not save up its time: elapsed stays 0, and the following update adds
    // its own 20 ticks and no more.
    s->Update(kStep, kStep);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, 0);
    EXPECT_FALSE(s->GetSkipNextUpdate());
    s->Update(kStep, kStep);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, kStep);
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, InstancedSystemsAdvanceTheSharedSetOncePerVideoFrame) {
    eParticleSystemTemplate* t = NewTemplate(10, 30.0f);
    t->nFlags |= eParticleSystemTemplate::kInstanced;
    t->preWarmTime = 600;
    t->Reset(&pool, false);
    eParticleSystem* a = NewSystem(t);
    eParticleSystem* b = NewSystem(t);
    EXPECT_EQ(a->GetParticles(), t->GetSharedParticles());
    // The frame number is set by hand because the shared set uses it to tell whether it has
    // already advanced. Without a change of the number, later updates would do nothing to the set.
    eVideo::s_nCurFrame = 100;
    a->Update(kStep, kStep);
    b->Update(kStep, kStep);
    // The pre-warm's first step advanced the set; every later step in the frame
    // reused its bounds.
    EXPECT_EQ(t->sharedInfo.elapsed, 40);
    EXPECT_GT(t->sharedInfo.nLiveCount, 0);
    EXPECT_EQ(a->GetVisVolume().radius, t->sharedBounds.radius);
    EXPECT_EQ(b->GetVisVolume().radius, t->sharedBounds.radius);
    eVideo::s_nCurFrame = 101;
    // The order is reversed in the second frame: whichever system comes first moves the shared set
    // on by 20, from 40 to 60, and the other one reuses the result.
    b->Update(kStep, kStep);
    a->Update(kStep, kStep);
    EXPECT_EQ(t->sharedInfo.elapsed, 60);
    // The setters leave the shared set alone.
    a->SetParticleScale(3.0f);
    // The shared set belongs to the template, so a setter on one instance would change what the
    // others show. On an instanced system these calls have no effect on it.
    a->SetBirthRate(0.0f);
    EXPECT_EQ(t->sharedInfo.fParticleScale, 1.0f);
    EXPECT_FALSE(t->sharedInfo.nStateFlags & eParticleSystemUpdateInfo::kEmissionOff);
    // The systems go first because they use arrays owned by the template.
    delete a;
    delete b;
    delete t;
}

TEST_F(eParticleSystemTest, WorldSpaceBirthsAreTurnedByTheEmitterAndInheritTheOwnersVelocity) {
    struct {
        const char* what;
        float heading;
        mVec3 inherit;
        float factor;
        mVec3 velocity;
    } cases[] = {
        {"heading 90 turns +Y to -X", 90.0f, mVec3(0.0f, 0.0f, 0.0f), 0.0f, mVec3(-1.0f, 0.0f, 0.0f)},
        {"half the inherited velocity", 0.0f, mVec3(2.0f, 0.0f, 0.0f), 0.5f, mVec3(1.0f, 1.0f, 0.0f)},
        {"no factor, nothing inherited", 0.0f, mVec3(2.0f, 0.0f, 0.0f), 0.0f, mVec3(0.0f, 1.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleSystemTemplate* t = NewTemplate(10, 0.0f);
        auto* v = Make<eHPVelocityInitializer>();
        // Heading and pitch keep their defaults, so the particle leaves along +Y at speed 1, and
        // the emitter's turn and the inheritance are the remaining influences on its velocity.
        v->fSpeed = 1.0f;
        t->pVelocityInitializer = v;
        t->Reset(&pool, false);
        eParticleSystem* s = NewSystem(t);
        s->SetLocalToParent(Heading(c.heading));
        s->SetInheritVelocity(c.inherit);
        // Despite its name the setter takes a fraction: 0.5 of the owner's velocity (2, 0, 0) adds
        // (1, 0, 0) to the particle's own (0, 1, 0).
        s->SetInheritVelocityPercent(c.factor);
        s->SpawnParticle();
        ASSERT_EQ(s->GetUpdateInfo()->nLiveCount, 1);
        const mVec3& got = s->GetParticles()[0].velocity;
        EXPECT_FLOAT_EQ(got.x, c.velocity.x);
        // The cosine of 90 degrees in floats is a tiny number and not 0. The exact comparison
        // demands that such a remainder is cleared from the velocity.
        EXPECT_EQ(got.y, c.velocity.y) << "rounding noise of the turn is cleared exactly";
        EXPECT_EQ(got.z, c.velocity.z);
        delete s;
        delete t;
    }
}

TEST_F(eParticleSystemTest, BoundsSurroundEveryParticleByItsRadiusInTheSystemsSpace) {
    struct {
        const char* what;
        int mode;
        float stretch;
        mVec3 at;
        bool local;
        float radius;
    } cases[] = {
        // Box (0..4, 0, 0) grown by 1: 6 x 2 x 2.
        {"sizes", 0, 0.0f, mVec3(0.0f, 0.0f, 0.0f), false, std::sqrt(44.0f) / 2.0f},
        // Each radius 1 x 2 = 2 (within 0..3): 8 x 4 x 4.
        {"stretched", 4, 2.0f, mVec3(0.0f, 0.0f, 0.0f), false, std::sqrt(96.0f) / 2.0f},
        // Each radius 5 lowered to 3: 10 x 6 x 6.
        {"stretch clamped to 3", 4, 5.0f, mVec3(0.0f, 0.0f, 0.0f), false, std::sqrt(172.0f) / 2.0f},
        {"world space, back to local", 0, 0.0f, mVec3(10.0f, 5.0f, 0.0f), false, std::sqrt(44.0f) / 2.0f},
        {"local space", 0, 0.0f, mVec3(10.0f, 5.0f, 0.0f), true, std::sqrt(44.0f) / 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleSystemTemplate* t = NewTemplate(10, 0.0f);
        // The stretch applies in mode 4 and not in mode 0. The cases with mode 0 have a stretch of
        // 0, which would shrink the radius to nothing if it were used; they still expect the full
        // size of 1.
        t->nOrientationMode = c.mode;
        t->fStretchFactor = c.stretch;
        t->fMinStretch = 0.0f;
        t->fMaxStretch = 3.0f;
        if (c.local) t->nFlags |= eParticleSystemTemplate::kLocal;
        auto* place = Make<tPlaceInitializer>();
        place->positions = {mVec3(0.0f, 0.0f, 0.0f), mVec3(4.0f, 0.0f, 0.0f)};
        t->pPositionInitializer = place;
        t->Reset(&pool, false);
        eParticleSystem* s = NewSystem(t);
        s->SetLocalToParent(Heading(0.0f, c.at));
        s->SpawnParticle();
        s->SpawnParticle();
        // The bounds are computed in the update. The rate is 0 and the particles have no velocity,
        // so the two spawned ones are still at their places.
        s->Update(kStep, kStep);
        // The sphere surrounds the box of the particles, and its radius is half the box diagonal:
        // for 6 x 2 x 2 that is sqrt(36 + 4 + 4) / 2, about 3.32. The centre is x = (-1 + 5) / 2 =
        // 2 in the system's space, also for an emitter at (10, 5, 0), whose world-space particles
        // lie from x = 10 to 14.
        const mSphere& v = s->GetVisVolume();
        EXPECT_FLOAT_EQ(v.x, 2.0f);
        EXPECT_NEAR(v.y, 0.0f, 1e-6f);
        EXPECT_NEAR(v.z, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(v.radius, c.radius);
        delete s;
        delete t;
    }
}

TEST_F(eParticleSystemTest, AParticleDyingInTheMiddleLeavesTheOthersInOrder) {
    eParticleSystemTemplate* t = NewTemplate(10, 0.0f);
    auto* place = Make<tPlaceInitializer>();
    place->sizes = {1.0f, 2.0f, 3.0f, 4.0f};
    // A life of 0.02 s is shorter than the step of 1/30 s, so the second and third particle die in
    // the same update. Being neighbours, they also test that the record behind a removed one is
    // checked too.
    place->lifetimes = {10.0f, 0.02f, 0.02f, 10.0f};
    t->pPositionInitializer = place;
    t->Reset(&pool, false);
    eParticleSystem* s = NewSystem(t);
    for (int i = 0; i < 4; ++i) s->SpawnParticle();
    s->Update(kStep, kStep);
    ASSERT_EQ(s->GetUpdateInfo()->nLiveCount, 2);
    EXPECT_EQ(s->GetParticles()[0].size, 1.0f);
    EXPECT_EQ(s->GetParticles()[1].size, 4.0f);
    // The last survivor moves from index 3 to 1. Its age must be one step: 0 would mean it was
    // passed over in the move, two steps that it was handled twice.
    EXPECT_FLOAT_EQ(s->GetParticles()[1].age, cTimeValue(kStep).GetSeconds()) << "each survivor aged once";
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, InitializersRunOncePerBatchInSlotOrderThenModifiersInListOrder) {
    eParticleSystemTemplate* t = NewTemplate(50, 1000.0f);
    std::vector<std::string> order;
    auto* place = Make<tPlaceInitializer>();
    t->pPositionInitializer = place;
    auto* position = Make<tPositionModifier>();
    position->order = &order;
    position->tag = "position";
    t->pPositionModifier = position;
    auto* second = Make<tLogModifier>();
    second->order = &order;
    second->tag = "velocity 2";
    auto* first = Make<tLogModifier>();
    first->order = &order;
    first->tag = "velocity 1";
    // The object named first is created after second but added before it, so the expected order
    // follows the list and not the order of creation.
    t->aVelocityModifiers.Add(first);
    t->aVelocityModifiers.Add(nullptr);
    t->aVelocityModifiers.Add(second);
    auto* size = Make<tSizeModifier>();
    size->order = &order;
    size->tag = "size";
    t->pSizeModifier = size;
    t->Reset(&pool, false);
    ASSERT_EQ(t->GetModifiers().GetSize(), 4) << "the null velocity modifier is skipped";
    eParticleSystem* s = NewSystem(t);
    s->Update(kStep, kStep);
    // 1000 per second over 20 ticks: 33 births in one batch.
    EXPECT_EQ(place->counts, std::vector<int>{33});
    EXPECT_EQ(first->counts, std::vector<int>{33});
    EXPECT_EQ(order, (std::vector<std::string>{"position", "velocity 1", "velocity 2", "size"}));
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, ResetKeepsArraysOfAnUnchangedMaximumAndAFailedAllocationLeavesNoStorage) {
    eParticleSystemTemplate* t = NewTemplate(10, 10.0f);
    eParticleSystem* s = NewSystem(t);
    const eParticle* first = s->GetParticles();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->GetDrawParticles()) % 16, 0u);
    // The arrays come from the module's own pool, whatever pool the system object was created in
    // or Reset is given.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(first), &eParticleSystemTemplate::s_pool);
    s->SetParticleScale(2.0f);
    RunFrames(s, 10);
    // The maximum is still 10, so the arrays are kept and just the state starts over. Counts and
    // elapsed time return to 0.
    s->Reset(&pool, true);
    EXPECT_EQ(s->GetParticles(), first);
    EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 0);
    EXPECT_EQ(s->GetUpdateInfo()->elapsed, 0);
    EXPECT_EQ(s->GetUpdateInfo()->fParticleScale, 2.0f) << "the owner's scale stays";

    // Maxima that give no storage: none, negative, and beyond what the pool holds.
    for (int maximum : {0, -5, 0x7FFFFFFF, 100000}) {
        SCOPED_TRACE(maximum);
        t->nMaxParticles = maximum;
        // The first pass has to give up the arrays for 10 particles. The maximum of 100000 fails
        // on size: position and velocity alone need 2.4 million bytes, more than the 0x100000
        // bytes the module gives the pool.
        s->Reset(&pool, true);
        EXPECT_EQ(s->GetParticles(), nullptr);
        EXPECT_EQ(s->GetDrawParticles(), nullptr);
        // An update without storage must not touch the null arrays. It leaves empty bounds and
        // takes the system off the update, where it would have nothing to do.
        s->Update(kStep, kStep);
        EXPECT_TRUE(s->GetVisVolume().IsEmpty());
        EXPECT_FALSE(OnUpdate(s)) << "without storage the system leaves the update";
        s->SpawnParticle();
        EXPECT_EQ(s->GetUpdateInfo()->nLiveCount, 0);
    }
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, ACopyTakesTheRunStateButGetsArraysOfItsOwnAtItsReset) {
    eParticleSystemTemplate* t = NewTemplate(10, 10.0f);
    eParticleSystem* s = NewSystem(t);
    s->SetParticleScale(3.0f);
    RunFrames(s, 10);
    eParticleSystem* copy = static_cast<eParticleSystem*>(s->Copy(&pool, nullptr));
    ASSERT_NE(copy, nullptr);
    // Sharing the array pointers would let two systems write to the same records and free them
    // twice, so the copy starts without storage.
    EXPECT_EQ(copy->GetParticles(), nullptr);
    EXPECT_EQ(copy->GetOwnUpdateInfo().fParticleScale, 3.0f);
    copy->Update(kStep, kStep);  // no storage: nothing is simulated
    // Reset allocates the copy's arrays and takes the maximum of 10 from the template that both
    // systems use.
    copy->Reset(&pool, true);
    ASSERT_NE(copy->GetParticles(), nullptr);
    EXPECT_NE(copy->GetParticles(), s->GetParticles());
    EXPECT_EQ(copy->GetUpdateInfo()->nMaxParticles, 10);
    delete copy;
    delete s;
    delete t;
}

TEST_F(eParticleSystemTest, WithoutATemplateNothingRuns) {
    eParticleSystem* s = static_cast<eParticleSystem*>(eParticleSystem::New(&pool, nullptr));
    // The flags are set to a value that Reset must replace: without a template there is no
    // material to take them from, and they become 0.
    s->SetCullFlags(7);
    s->Reset(&pool, true);
    EXPECT_EQ(s->GetCullFlags(), 0u);
    s->SetBirthRate(5.0f);
    s->SetParticleScale(2.0f);
    s->SpawnParticle();
    s->Update(kStep, kStep);
    EXPECT_EQ(s->GetOwnUpdateInfo().fParticleScale, 1.0f);
    // Without a template there is no choice between an own and a shared set, so the result is null
    // and callers have to check it. GetOwnUpdateInfo still works and shows that the setters
    // changed nothing.
    EXPECT_EQ(s->GetUpdateInfo(), nullptr);
    delete s;
}

TEST_F(eParticleSystemTest, ReadsItsBlockOfVersionOneOnly) {
    for (uint32_t version : {1u, 2u, 0u}) {
        SCOPED_TRACE(version);
        fixture::DataFileWriter w;
        // Three nested blocks are written, closed from the inside out. The two inner ones stay at
        // version 1, so the result depends on the outermost version alone.
        w.Begin(version).Begin(1).Begin(1).End().End().End();
        disc.Write("system.bin", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("/system.bin"));
        eParticleSystem* s = static_cast<eParticleSystem*>(eParticleSystem::New(&pool, nullptr));
        EXPECT_EQ(s->Read(file, &pool), version == 1);
        // The file is closed before the next pass writes system.bin again.
        file.Close(false);
        delete s;
    }
}

TEST_F(eParticleSystemTest, TheEmissionClockWrapsLikeTimeValuesAtTheEndOfTheTickRange) {
    eParticleSystemTemplate* t = NewTemplate(10, 0.0f);
    eParticle particles[10];
    eParticleSystemUpdateInfo info;
    // InitializeInfo comes first because it resets the elapsed time that the next line sets. It
    // also takes the maximum of 10 from the template, which has to match the size of the local
    // array.
    t->InitializeInfo(&info);
    info.elapsed = 0x7FFFFF00;
    eParticleSystem::Update(t, mOCS::Identity(), particles, &info, kStep);
    // Emission off: the mark runs ahead by what it lagged, 2 x 0x7FFFFF14 ticks,
    // which wraps to -472.
    EXPECT_EQ(static_cast<int>(info.emissionMark), -472);
    delete t;
}

TEST_F(eParticleSystemTest, CullFlagsComeFromTheTemplatesMaterial) {
    auto* set = static_cast<tParticleSet*>(tParticleSet::New(&pool, nullptr));
    set->CreateGroups(true, true, true, nullptr);
    // The pool refers to the set as its factory while the materials are in use. The test has to
    // take it out again before deleting the set, or the pool would keep a dangling pointer.
    pool.SetFactory(set);
    auto* plain = static_cast<eMaterial*>(set->CreateObject(eMaterial::Type(), cGUID(0x42, 1), false, 0, false));
    auto* culled = static_cast<eMaterial*>(set->CreateObject(eMaterial::Type(), cGUID(0x42, 2), false, 0, false));
    ASSERT_TRUE(plain && culled);
    auto* state = static_cast<eMaterialRenderState*>(eMaterialRenderState::New(&pool, culled));
    state->m_nCullFlags = 0x6;
    culled->m_renderState = state;
    const struct {
        const char* what;
        eMaterial* material;
        unsigned int flags;
    } cases[] = {
        {"no material", nullptr, 0u},
        {"a material without a render state", plain, 0x1Fu},
        {"the material's render state", culled, 0x6u},
    };
    eParticleSystemTemplate* t = NewTemplate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t->hMaterial = cHandleT<eMaterial>(c.material);
        // The cull flags are taken when the system is set up, so each material gets a new system.
        // A material without a render state gives 0x1F, while no material at all gives 0.
        eParticleSystem* s = NewSystem(t);
        EXPECT_EQ(s->GetCullFlags(), c.flags);
        delete s;
    }
    // The template goes first, as it still holds a handle to a material from the set.
    delete t;
    pool.SetFactory(nullptr);
    delete set;
}

}  // namespace
