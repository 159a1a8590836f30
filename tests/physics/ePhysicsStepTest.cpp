// The physics world's frame: the update's sub-steps and frame numbers, the order of
// a sub-step's stages, and the rings of controllers it walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/eBroadphase.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "platform/eConfigBase.h"
#include "tests/support/FixedMassController.h"

namespace {

// An awake controller that writes down each stage the world runs on it, and what
// the world looked like then.
class StageRecorder : public eSimulatedController {
public:
    explicit StageRecorder(std::vector<std::string>* log)
        : eSimulatedController(nullptr), m_template(nullptr), m_log(log) {
        // A config that reports contacts, so that the analysis stage runs.
        auto* config = static_cast<eSimulatedControllerConfig*>(eSimulatedControllerConfig::New(nullptr, &m_template));
        config->SetOptions(eSimulatedControllerConfig::kReportsContacts);
        m_template.GetConfigs().Add(config);
        SetTemplate(&m_template);
    }

    bool IsSleeping() const override { return asleep; }
    void SetSleepState(bool, bool) override {}
    bool NeedsExtraContacts() const override { return true; }
    bool NeedsPreSolvePostSolve() const override { return true; }

    void PrePhysicsStep(float dt) override {
        Log("PrePhysicsStep", dt);
        // The solver was cleared and the broadphase locked before this stage; the
        // wake box queued below is handled after it.
        rowsAtPreStep = ePhysics::Get()->GetSolver()->GetNumVelocityRows();
        lockedAtPreStep = ePhysics::Get()->GetBroadphase()->IsLocked();
        ePhysics::Get()->AddWakeBox(mBox(mVec3(100, 100, 100), mVec3(101, 101, 101)), true);
    }
    void GenerateContinuousContacts(eConstraintSolver*, float dt) override {
        Log("GenerateContinuousContacts", dt);
        wakeBoxesAfterHandling = ePhysics::Get()->GetNumWakeBoxes();
    }
    void RemoveContinuousHits(eGeom*) override { Log("RemoveContinuousHits", m_dt); }
    void GenerateExtraContacts(float dt) override { Log("GenerateExtraContacts", dt); }
    void AddExternalForces(float dt, float gravity) override {
        Log("AddExternalForces", dt);
        gravitySeen = gravity;
    }
    void IntegrateVelocity(float dt) override { Log("IntegrateVelocity", dt); }
    void UpdatePreSolve(float dt) override { Log("UpdatePreSolve", dt); }
    void AddConstraints(eConstraintSolver* solver, float dt) override {
        Log("AddConstraints", dt);
        // A body falling at 1 onto the world; the solve between this stage and the
        // next fills the contact's accumulator.
        accumulator = 0.0f;
        falling.state.SetLinearVelocity(mVec3(0.0f, 0.0f, -1.0f));
        const mVec3 p(0.0f, 0.0f, 0.0f);
        solver->AddNonPenetrationConstraint(&falling.state, nullptr, 0.0f, mVec3(0.0f, 0.0f, 1.0f), p, p, dt,
                                            &accumulator, 0, false);
    }
    void UpdatePostSolve(float dt) override {
        Log("UpdatePostSolve", dt);
        lockedAtPostSolve = ePhysics::Get()->GetBroadphase()->IsLocked();
    }
    void AnalyzeReportedContacts(float dt) override {
        Log("AnalyzeReportedContacts", dt);
        lockedAtAnalysis = ePhysics::Get()->GetBroadphase()->IsLocked();
    }
    void ClearExternalForces() override { Log("ClearExternalForces", m_dt); }
    void IntegrateLocalToWorld(float dt) override { Log("IntegrateLocalToWorld", dt); }
    void CheckContinuousCollision(float dt) override { Log("CheckContinuousCollision", dt); }
    void UpdateSleeping(float dt) override { Log("UpdateSleeping", dt); }

    bool asleep = false;
    int rowsAtPreStep = -1;
    bool lockedAtPreStep = false, lockedAtPostSolve = false, lockedAtAnalysis = true;
    int wakeBoxesAfterHandling = -1;
    float gravitySeen = 0.0f;
    float accumulator = 0.0f;
    FixedMassBody falling{1.0f, mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.5f), mVec3(0.0f, 0.0f, -1.0f)};
    std::vector<float> dts;

private:
    eSimulatedControllerTemplate m_template;
    void Log(const char* stage, float dt) {
        m_log->push_back(stage);
        m_dt = dt;
        dts.push_back(dt);
    }
    std::vector<std::string>* m_log;
    float m_dt = 0.0f;
};

class ePhysicsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        ePhysics::s_nPhysicsFrame = 0;
    }
    void TearDown() override {
        for (StageRecorder* c : {&a, &b, &c})
            if (c->IsInUpdateList()) P().RemoveFromUpdateList(c);
        ePhysics::Uninitialize();
    }
    static ePhysics& P() { return *ePhysics::Get(); }

    std::vector<std::string> log;
    StageRecorder a{&log}, b{&log}, c{&log};
};

TEST_F(ePhysicsStepTest, ASubStepRunsTheStagesInOrder) {
    P().AddToUpdateList(&a);
    P().Update(cTimeValue::FromSeconds(1.0f / 60.0f));
    const std::vector<std::string> expected = {
        "PrePhysicsStep",  "GenerateContinuousContacts", "RemoveContinuousHits",    "GenerateExtraContacts",
        "AddExternalForces", "IntegrateVelocity",        "UpdatePreSolve",          "AddConstraints",
        "UpdatePostSolve", "AnalyzeReportedContacts",    "ClearExternalForces",     "IntegrateLocalToWorld",
        "CheckContinuousCollision", "UpdateSleeping",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(a.rowsAtPreStep, 0);
    EXPECT_TRUE(a.lockedAtPreStep);
    EXPECT_EQ(a.wakeBoxesAfterHandling, 0);
    EXPECT_FLOAT_EQ(a.gravitySeen, 9.8f);
    EXPECT_GT(a.accumulator, 0.0f);  // solved between AddConstraints and UpdatePostSolve
    EXPECT_TRUE(a.lockedAtPostSolve);
    EXPECT_FALSE(a.lockedAtAnalysis);
    EXPECT_EQ(P().GetStepCounter(), 1);
    EXPECT_EQ(ePhysics::s_nPhysicsFrame, 1);

    // The next sub-step finds the solver cleared of the last one's row.
    log.clear();
    P().Update(cTimeValue::FromSeconds(1.0f / 60.0f));
    EXPECT_EQ(a.rowsAtPreStep, 0);
}

TEST_F(ePhysicsStepTest, AnUpdateWithNothingToStepLeavesTheFrameNumber) {
    ePhysics::s_nPhysicsFrame = 7;
    P().Update(cTimeValue::FromSeconds(1.0f / 60.0f));
    EXPECT_EQ(ePhysics::s_nPhysicsFrame, 7);
    EXPECT_EQ(P().GetStepCounter(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ePhysicsStepTest, SubStepsDivideTheTimeAndTheFrameNumberSkipsZero) {
    P().SetSubStepCount(3);
    P().AddToUpdateList(&a);
    ePhysics::s_nPhysicsFrame = 65533;
    P().Update(cTimeValue::FromSeconds(0.1f));
    EXPECT_EQ(ePhysics::s_nPhysicsFrame, 1);  // 65,534, 65,535, then 1
    EXPECT_EQ(P().GetStepCounter(), 3);
    int prePhysics = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] != "PrePhysicsStep") continue;
        ++prePhysics;
        EXPECT_FLOAT_EQ(a.dts[i], 0.1f / 3.0f);
    }
    EXPECT_EQ(prePhysics, 3);
}

TEST_F(ePhysicsStepTest, TheSettersKeepCountsAtLeastOne) {
    P().SetSubStepCount(0);
    P().SetVelocityIterations(-3);
    P().SetPositionIterations(0);
    EXPECT_EQ(P().GetSubStepCount(), 1);
    EXPECT_EQ(P().GetVelocityIterations(), 1);
    EXPECT_EQ(P().GetPositionIterations(), 1);
    P().SetErrorCorrectionFactor(0.25f);
    P().SetUnembedFactor(0.5f);
    EXPECT_FLOAT_EQ(P().GetSolver()->GetErrorCorrectionFactor(), 0.25f);
    EXPECT_FLOAT_EQ(P().GetSolver()->GetUnembedFactor(), 0.5f);
}

TEST_F(ePhysicsStepTest, ARingTakesNewcomersAfterItsFirstAndHandsFirstBackwards) {
    P().AddToUpdateList(&a);
    P().AddToUpdateList(&b);
    P().AddToUpdateList(&c);
    // a, then c, then b: each newcomer right after the first.
    ASSERT_EQ(P().GetUpdateList(), &a);
    EXPECT_EQ(a.GetNextInList(), &c);
    EXPECT_EQ(c.GetNextInList(), &b);
    EXPECT_EQ(b.GetNextInList(), &a);
    EXPECT_EQ(P().GetNumUpdateList(), 3);
    EXPECT_TRUE(a.IsInUpdateList());
    EXPECT_FALSE(a.IsInSleepList());

    // Removing the first makes its predecessor first.
    P().RemoveFromUpdateList(&a);
    EXPECT_EQ(P().GetUpdateList(), &b);
    EXPECT_EQ(b.GetNextInList(), &c);
    EXPECT_EQ(c.GetNextInList(), &b);
    EXPECT_FALSE(a.IsInUpdateList());
    P().RemoveFromUpdateList(&b);
    P().RemoveFromUpdateList(&c);
    EXPECT_EQ(P().GetUpdateList(), nullptr);
    EXPECT_EQ(P().GetNumUpdateList(), 0);
}

TEST_F(ePhysicsStepTest, SleepingControllersJoinTheSleepRingAndAreNotStepped) {
    b.asleep = true;
    P().AddToUpdateList(&b);
    EXPECT_EQ(P().GetSleepList(), &b);
    EXPECT_EQ(P().GetNumSleepList(), 1);
    EXPECT_TRUE(b.IsInUpdateList());
    EXPECT_TRUE(b.IsInSleepList());
    EXPECT_EQ(P().GetUpdateList(), nullptr);
    // Nothing awake: the update does nothing.
    P().Update(cTimeValue::FromSeconds(1.0f / 60.0f));
    EXPECT_TRUE(log.empty());
    P().RemoveFromUpdateList(&b);
    EXPECT_EQ(P().GetSleepList(), nullptr);
    EXPECT_EQ(P().GetNumSleepList(), 0);
}

// A ring member that writes its name down when the first stage visits it, and may
// take a member (itself or another) out of the ring then.
class RingMember : public StageRecorder {
public:
    RingMember(char name, std::string* visits, std::vector<std::string>* log)
        : StageRecorder(log), m_name(name), m_visits(visits) {}
    void PrePhysicsStep(float) override {
        *m_visits += m_name;
        if (leaver) ePhysics::Get()->RemoveFromUpdateList(leaver);
    }
    eSimulatedController* leaver = nullptr;

private:
    char m_name;
    std::string* m_visits;
};

TEST_F(ePhysicsStepTest, AStageVisitsEveryMemberStillInTheRingOnce) {
    // The ring walks a, c, b (newcomers go after the first). Who takes whom out
    // during the first stage, and the members that stage visits: every one awake
    // when it began that is still in the ring, and none that has left.
    struct Case {
        char who, whom;  // '-' for nobody
        const char* visited;
    };
    const Case cases[] = {
        {'-', '-', "acb"},
        {'a', 'a', "acb"},  // the first leaves: its predecessor b becomes first
        {'c', 'c', "acb"},
        {'b', 'b', "acb"},  // the last leaves on its own visit
        {'a', 'c', "ab"},   // the next one to visit goes
        {'a', 'b', "ac"},   // the last one goes before its turn
        {'c', 'a', "acb"},  // the first goes after its visit
        {'c', 'b', "ac"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, k.who) + " takes out " + k.whom);
        std::string visits;
        std::vector<std::string> stages;
        RingMember ra('a', &visits, &stages), rb('b', &visits, &stages), rc('c', &visits, &stages);
        RingMember* byName[] = {&ra, &rb, &rc};
        if (k.who != '-') byName[k.who - 'a']->leaver = byName[k.whom - 'a'];
        P().AddToUpdateList(&ra);
        P().AddToUpdateList(&rb);
        P().AddToUpdateList(&rc);
        ASSERT_EQ(P().GetUpdateList(), &ra);
        ASSERT_EQ(ra.GetNextInList(), &rc);

        P().Update(cTimeValue::FromSeconds(1.0f / 60.0f));
        EXPECT_EQ(visits, k.visited);
        EXPECT_EQ(P().GetNumUpdateList(), k.who == '-' ? 3 : 2);
        // The later stages walk what is left, each member once.
        int checks = 0;
        for (const std::string& s : stages) checks += s == "CheckContinuousCollision";
        EXPECT_EQ(checks, k.who == '-' ? 3 : 2);
        for (RingMember* m : byName)
            if (m->IsInUpdateList()) P().RemoveFromUpdateList(m);
        EXPECT_EQ(P().GetUpdateList(), nullptr);
    }
}

TEST(ePhysicsConfigTest, AConfiguredSubStepCountBelowOneStepsOnce) {
    eConfigBase* saved = eConfigBase::s_pInstance;
    bool made = false;
    {
        eConfigBase config(nullptr);  // the engine's configuration while it lives
        config.nPhysicsSettingA = 0;
        made = ePhysics::Initialize();
    }
    eConfigBase::s_pInstance = saved;
    ASSERT_TRUE(made);
    std::vector<std::string> log;
    StageRecorder a(&log);
    ePhysics::Get()->AddToUpdateList(&a);
    ePhysics::Get()->Update(cTimeValue::FromSeconds(0.05f));
    EXPECT_EQ(ePhysics::Get()->GetStepCounter(), 1);
    ASSERT_FALSE(a.dts.empty());
    EXPECT_FLOAT_EQ(a.dts[0], 0.05f);
    ePhysics::Get()->RemoveFromUpdateList(&a);
    ePhysics::Uninitialize();
}

}  // namespace
