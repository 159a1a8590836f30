// A simulated controller's contacts: which reports it keeps, how each contact is
// classified, and the events its life makes: one-shot impacts, starts after four
// sightings, updates, ends after six unseen steps, and a kind change that must last.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/eCollisionMask.h"
#include "core/cManager.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedContact.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/physics/PlainGeom.h"
#include "tests/support/FixedMassController.h"
#include "tests/physics/PhysicsStep.h"

namespace {

// Seconds per analysis. It enters the load, where one step's weight is mass x 9.8 x 0.1.
constexpr float kContactStep = 0.1f;

// A body's controller that reports fixed velocities.
class MovingController : public FixedMassController {
public:
    // The velocity at a point is the linear part plus angular x (point - centre). The spinning
    // tests touch at the origin, which is also the centre, so their spin adds nothing here and
    // shows only as rolling.
    void GetVelocity(int, const mVec3& point, mVec3* out) const override {
        mVec3 spin;
        spin.Cross(angular, point - centre);
        *out = linear + spin;
    }
    void GetVelocity(int, mVec3* l, mVec3* a) const override {
        *l = linear;
        *a = angular;
    }
    mVec3 linear{0.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 0.0f}, centre{0.0f, 0.0f, 0.0f};
};

// An awake controller with one config whose report options the test picks.
class tContactController : public eSimulatedController {
public:
    // The base is built before the member m_template exists, so it gets nullptr first and the
    // template only in the body, once the config has been added.
    tContactController() : eSimulatedController(nullptr), m_template(nullptr) {
        m_config = static_cast<eSimulatedControllerConfig*>(eSimulatedControllerConfig::New(nullptr, &m_template));
        m_config->SetOptions(eSimulatedControllerConfig::kReportsContacts);
        m_template.GetConfigs().Add(m_config);
        SetTemplate(&m_template);
        // Shares the bit 0x4 with the fixture mask's 0x6, so contacts are kept unless a test
        // changes the mask.
        SetContactReportMask(0x4);
    }
    // The contacts go while m_template and its config are still alive; by the time the base
    // destructor runs, both members have been destroyed.
    ~tContactController() override { RemoveContacts(nullptr); }
    bool IsSleeping() const override { return asleep; }
    // Changes the config the template already holds, so it works at any time after construction.
    void Report(unsigned int options) { m_config->SetReportOptions(options); }

    bool asleep = false;

private:
    eSimulatedControllerTemplate m_template;
    eSimulatedControllerConfig* m_config;
};

class eSimulatedControllerContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because P() dereferences ePhysics::Get().
        ASSERT_TRUE(ePhysics::Initialize());
        mask.SetCollisionBits(0x6);
        ASSERT_TRUE(cManager::Add(&mask));
        // Two controllers take part: the body's own one, moving, supplies velocities and mass,
        // while the fixture's controller keeps the contacts and makes the events.
        body.SetController(&moving);
        body.SetSimulated(true);
    }
    void TearDown() override {
        // Removing a started contact queues an end event, so this must happen while ePhysics still
        // exists. The controller's destructor then finds no contacts left.
        controller.RemoveContacts(nullptr);
        cManager::Remove(&mask);
        ePhysics::Uninitialize();
    }
    static ePhysics& P() { return *ePhysics::Get(); }

    // The pair reports the contact against the world, normal up.
    void Touch(float approach = 0.0f, eSolverRow* rows = nullptr, int count = 0, bool soft = false,
               const mVec3& at = mVec3(0.0f, 0.0f, 0.0f)) {
        // Only records the contact; kind, speeds and impulse are worked out at the analysis. With
        // the normal along +z, a body velocity with negative z presses in.
        controller.AddContact(at, mVec3(0.0f, 0.0f, 1.0f), approach, 0.0f, 1.0f, &other, {}, {}, {},
                              cHandleT<eCollisionMask>(&mask), &body, nullptr, rows, count, soft, 0);
    }
    // One step's analysis; the events it queued, then the queue emptied.
    std::vector<eContactEvent> Analyze() {
        controller.AnalyzeReportedContacts(kContactStep);
        // The events are copied out before the queue is cleared, so each call returns those of its
        // own step and nothing older.
        std::vector<eContactEvent> events(P().GetContactEvents(), P().GetContactEvents() + P().GetNumContactEvents());
        P().ClearContactEvents();
        return events;
    }

    eCollisionMask mask{nullptr};
    MovingController moving;
    eRigidBodyState body;
    tContactController controller;
    tPlainGeom other;  // static geometry
};

TEST_F(eSimulatedControllerContactsTest, AnImpactReportsOnceAndIsFreedInTheSameStep) {
    controller.Report(eSimulatedControllerConfig::kReportImpact);
    moving.linear = mVec3(0.0f, 0.0f, -0.5f);  // un = -0.5
    // Just above the 0.05 at which an approach counts as an impact. The event must carry this
    // approach, not the body's speed of 0.5.
    Touch(0.06f);
    ASSERT_EQ(controller.GetNumContacts(), 1);
    const std::vector<eContactEvent> events = Analyze();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, eContactEvent::kStartAndEnd);
    EXPECT_EQ(events[0].kind, eContactEvent::kImpact);
    EXPECT_FLOAT_EQ(events[0].value, 0.06f);
    // An impact does not wait for the six unseen steps of a lasting contact.
    EXPECT_EQ(controller.GetNumContacts(), 0);
}

TEST_F(eSimulatedControllerContactsTest, ARestingContactNeverReports) {
    // Every kind asked for here is enabled, so the silence must come from the classification, not
    // from the options.
    controller.Report(eSimulatedControllerConfig::kReportSoft | eSimulatedControllerConfig::kReportImpact |
                      eSimulatedControllerConfig::kReportRolling | eSimulatedControllerConfig::kReportSliding);
    // Sliding at 0.1 and rolling at 2 degrees a second, barely pressing.
    moving.linear = mVec3(0.1f, 0.0f, -0.01f);
    moving.angular = mVec3(2.0f * phystest::kPi / 180.0f, 0.0f, 0.0f);
    // Far more than the five analyses after which a lasting contact would start.
    for (int step = 0; step < 20; ++step) {
        Touch();
        EXPECT_TRUE(Analyze().empty()) << step;
    }
}

TEST_F(eSimulatedControllerContactsTest, ClassificationByRelativeMotion) {
    struct Case {
        float approach;
        mVec3 linear, angular;
        int32_t kind;
        float sliding, rolling;
    };
    const float w = 10.0f * phystest::kPi / 180.0f;  // 10 degrees a second
    // The sliding speed is the length of the motion across the normal: (0.3, 0.4) gives sqrt(0.09
    // + 0.16) = 0.5. In the third row sliding at 0.1 is still measured, but the 10 degrees a
    // second decide the kind.
    const Case cases[] = {
        {0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, eContactEvent::kTouching, 0.0f, 0.0f},
        {0.0f, {0.3f, 0.4f, 0.0f}, {0.0f, 0.0f, 0.0f}, eContactEvent::kSliding, 0.5f, 0.0f},
        {0.0f, {0.1f, 0.0f, 0.0f}, {0.0f, w, 0.0f}, eContactEvent::kRolling, 0.1f, 10.0f},
        // Spin about the normal is no rolling.
        {0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, eContactEvent::kTouching, 0.0f, 0.0f},
        // Approaching fast and still pressing in: an impact.
        {0.2f, {0.0f, 0.0f, -0.2f}, {0.0f, 0.0f, 0.0f}, eContactEvent::kImpact, 0.0f, 0.0f},
        // A fast approach that already stopped along the normal takes the motion's kind.
        {0.2f, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, eContactEvent::kSliding, 1.0f, 0.0f},
    };
    for (const Case& k : cases) {
        // The surfaces are the same in each case, so without this a new touch could reuse the
        // previous case's contact and its history.
        controller.RemoveContacts(nullptr);
        moving.linear = k.linear;
        moving.angular = k.angular;
        Touch(k.approach);
        eSimulatedContact* c = controller.GetFirstContact();
        ASSERT_NE(c, nullptr);
        // Called on the contact itself, because the controller's analysis can free an impact
        // before its fields are read.
        c->Analyze(kContactStep);
        EXPECT_EQ(c->kind, k.kind) << k.linear.x << " " << k.angular.y;
        EXPECT_NEAR(c->slidingSpeed, k.sliding, 1e-5f);
        EXPECT_NEAR(c->rollingSpeed, k.rolling, 1e-4f);
        // The flag depends on the approach alone: the last case is classed as sliding yet has it
        // set.
        EXPECT_EQ(c->CheckFlags(eSimulatedContact::kImpactThisStep), k.approach >= 0.05f);
    }
}

TEST_F(eSimulatedControllerContactsTest, ImpulseSumsTheRowsAndLoadIsItInUnitsOfWeight) {
    float accumulated[2] = {2.0f, 1.0f};
    eSolverRow rows[2];
    // The rows point at the accumulated values instead of holding them, and the analysis sums what
    // it finds there: 2 + 1 = 3.
    rows[0].impulse = &accumulated[0];
    rows[1].impulse = &accumulated[1];
    // A mass of 2, whose weight over one step is 2 x 9.8 x 0.1 = 1.96, so the load is 3 / 1.96,
    // about 1.53.
    moving.invMass = 0.5f;
    Touch(0.0f, rows, 2);
    eSimulatedContact* c = controller.GetFirstContact();
    c->Analyze(kContactStep);
    EXPECT_FLOAT_EQ(c->impulse, 3.0f);
    EXPECT_FLOAT_EQ(c->load, 3.0f * 0.5f / (kContactStep * 9.8f));

    // Without gravity there is no weight: load 0, not a division by zero.
    P().SetGravity(0.0f);
    c->Analyze(kContactStep);
    // Still 3 and not 6: a repeated analysis sums afresh instead of adding to the last result.
    EXPECT_FLOAT_EQ(c->impulse, 3.0f);
    EXPECT_EQ(c->load, 0.0f);

    // An immovable body, and a soft contact, carry no load.
    P().SetGravity(9.8f);
    moving.invMass = 0.0f;
    c->Analyze(kContactStep);
    EXPECT_EQ(c->load, 0.0f);
    c->SetFlagsOnOff(eSimulatedContact::kSoft, 0);
    c->Analyze(kContactStep);
    EXPECT_EQ(c->kind, eContactEvent::kSoft);
    // The rows are still attached, but a soft contact ignores them.
    EXPECT_EQ(c->impulse, 0.0f);
}

TEST_F(eSimulatedControllerContactsTest, ASlidingContactStartsOnItsFifthAnalysisAndEndsAfterSixUnseenSteps) {
    controller.Report(eSimulatedControllerConfig::kReportSliding);
    moving.linear = mVec3(1.0f, 0.0f, 0.0f);
    // These four analyses only count sightings; the fifth, below, sends the start.
    for (int step = 1; step <= 4; ++step) {
        Touch();
        EXPECT_TRUE(Analyze().empty()) << step;
    }
    Touch();
    std::vector<eContactEvent> events = Analyze();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, eContactEvent::kStart);
    EXPECT_EQ(events[0].kind, eContactEvent::kSliding);
    EXPECT_FLOAT_EQ(events[0].value, 1.0f);
    for (int step = 6; step <= 7; ++step) {
        Touch();
        events = Analyze();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, eContactEvent::kUpdate);
    }
    ASSERT_EQ(controller.GetNumContacts(), 1);

    // No longer reported: six quiet steps, then the end.
    for (int unseen = 1; unseen <= 6; ++unseen) EXPECT_TRUE(Analyze().empty()) << unseen;
    // The seventh analysis without a touch. The end names the kind that was started, and the
    // contact is freed with it.
    events = Analyze();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, eContactEvent::kEnd);
    EXPECT_EQ(events[0].kind, eContactEvent::kSliding);
    EXPECT_EQ(controller.GetNumContacts(), 0);
}

TEST_F(eSimulatedControllerContactsTest, AChangeToRollingWaitsFourAnalysesThenEndsAndStartsAnew) {
    controller.Report(eSimulatedControllerConfig::kReportSliding | eSimulatedControllerConfig::kReportRolling);
    moving.linear = mVec3(1.0f, 0.0f, 0.0f);
    for (int step = 1; step <= 5; ++step) {
        Touch();
        Analyze();
    }
    // The rest depends on a contact that has already started, since only such a contact has a kind
    // to change from.
    ASSERT_TRUE(controller.GetFirstContact()->CheckFlags(eSimulatedContact::kStarted));

    moving.linear = mVec3(0.0f, 0.0f, 0.0f);
    moving.angular = mVec3(0.0f, 1.0f, 0.0f);  // about 57 degrees a second
    // The motion is already rolling, but the updates keep the old kind until the change has
    // lasted, so whoever reads the events still sees one unbroken slide.
    for (int wait = 1; wait <= 4; ++wait) {
        Touch();
        const std::vector<eContactEvent> events = Analyze();
        ASSERT_EQ(events.size(), 1u) << wait;
        EXPECT_EQ(events[0].type, eContactEvent::kUpdate) << wait;
        EXPECT_EQ(events[0].kind, eContactEvent::kSliding) << wait;
    }
    Touch();
    const std::vector<eContactEvent> events = Analyze();
    // Both events fall in the same step, the end first, so that the two kinds never overlap.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, eContactEvent::kEnd);
    EXPECT_EQ(events[0].kind, eContactEvent::kSliding);
    EXPECT_EQ(events[1].type, eContactEvent::kStart);
    EXPECT_EQ(events[1].kind, eContactEvent::kRolling);
    EXPECT_NEAR(events[1].value, 180.0f / phystest::kPi, 1e-3f);
}

TEST_F(eSimulatedControllerContactsTest, WithoutReportOptionsNothingIsQueued) {
    // Report is not called in this test. First comes a plain impact, then sliding for ten steps,
    // twice what a start needs.
    moving.linear = mVec3(0.0f, 0.0f, -1.0f);
    Touch(1.0f);
    EXPECT_TRUE(Analyze().empty());
    moving.linear = mVec3(1.0f, 0.0f, 0.0f);
    for (int step = 0; step < 10; ++step) {
        Touch();
        EXPECT_TRUE(Analyze().empty());
    }
}

TEST_F(eSimulatedControllerContactsTest, ReportsAreKeptOnlyAwakeAndForTheReportMask) {
    controller.asleep = true;
    // A sleeping controller drops the report as it arrives, so there is no contact even before an
    // analysis.
    Touch();
    EXPECT_EQ(controller.GetNumContacts(), 0);
    controller.asleep = false;
    controller.SetContactReportMask(0x1);  // the mask's bits are 0x6
    Touch();
    EXPECT_EQ(controller.GetNumContacts(), 0);
    // One common bit is enough: 0x2 & 0x6 is 0x2, while 0x1 & 0x6 above is 0.
    controller.SetContactReportMask(0x2);
    Touch();
    EXPECT_EQ(controller.GetNumContacts(), 1);
    // Seen again in a later step, the same surfaces reuse the contact.
    Analyze();
    Touch();
    EXPECT_EQ(controller.GetNumContacts(), 1);
    EXPECT_TRUE(controller.GetFirstContact()->CheckFlags(eSimulatedContact::kSeenThisStep));
}

TEST_F(eSimulatedControllerContactsTest, PiecesOfOneTouchInAStepMerge) {
    controller.Report(eSimulatedControllerConfig::kReportSliding);
    moving.linear = mVec3(1.0f, 0.0f, 0.0f);
    float accumulated[2] = {2.0f, 4.0f};
    eSolverRow rows[2];
    rows[0].impulse = &accumulated[0];
    rows[1].impulse = &accumulated[1];
    Touch(0.0f, &rows[0], 1, false, mVec3(-1.0f, 0.0f, 0.0f));
    Touch(0.0f, &rows[1], 1, false, mVec3(1.0f, 0.0f, 0.0f));
    // The pieces are joined by the analysis, not when they are added.
    ASSERT_EQ(controller.GetNumContacts(), 2);
    Analyze();
    ASSERT_EQ(controller.GetNumContacts(), 1);
    const eSimulatedContact* c = controller.GetFirstContact();
    EXPECT_FLOAT_EQ(c->impulse, 6.0f);
    // The plain midpoint of -1 and 1. Weighted by the impulses 2 and 4 it would lie at x = 1/3.
    EXPECT_EQ(c->position, mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(eSimulatedControllerContactsTest, RemovingContactsEndsTheStartedOnes) {
    controller.Report(eSimulatedControllerConfig::kReportSliding);
    moving.linear = mVec3(1.0f, 0.0f, 0.0f);
    for (int step = 1; step <= 5; ++step) {
        Touch();
        Analyze();
    }
    // The end is queued at once, with no wait for unseen steps. Analyze emptied the queue after
    // the last touch, so this is the only event in it.
    controller.RemoveContacts(&other);
    ASSERT_EQ(P().GetNumContactEvents(), 1);
    EXPECT_EQ(P().GetContactEvents()[0].type, eContactEvent::kEnd);
    EXPECT_EQ(controller.GetNumContacts(), 0);
}

}  // namespace
