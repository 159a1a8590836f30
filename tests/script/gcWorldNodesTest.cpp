// Trigger, timer, point and data-curve nodes, and the trigger and timer operations
// they drive.
#include <cmath>

#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "math/eGraphObject.h"
#include "navigation/ePoint.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcValOperators.h"
#include "script-nodes/world/gcWorldNodes.h"
#include "tests/script/MachineFixture.h"
#include "tools/lib/SystemNodeWriter.h"

namespace selecttest {
namespace {

using machinetest::Captured;
using machinetest::tCapture;

class gcWorldNodesTest : public SelectionTest {
protected:
    void TearDown() override {
        // The network flags are static, so a test that plays the client would otherwise pass that
        // role on to the next one.
        gcNetGame::s_nFlags = 0;
        for (cFactory* f : factories) {
            // The groups, with the triggers that TriggerIn put in them, go first, then the data
            // set itself, and both before the base fixture.
            f->DeleteGroups();
            delete f;
        }
        SelectionTest::TearDown();
    }

    // A data set with every group, as a map or a region.
    template <typename T>
    T* Factory() {
        T* f = static_cast<T*>(T::New(&objects, nullptr));
        f->CreateGroups(true, true, true, nullptr);
        // The list takes ownership here, so the tests do not delete a map or region themselves.
        factories.push_back(f);
        return f;
    }
    // A trigger with the group bits in the data set's trigger group, GUID n.
    gcTrigger* TriggerIn(cFactory* f, unsigned int n, unsigned int bits) {
        // Relies on Factory having made the groups: without a trigger group there is nothing to
        // add to.
        cGroup* group = f->FindGroup(gcTrigger::Type());
        gcTrigger* t = static_cast<gcTrigger*>(gcTrigger::New(&objects, group));
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(group->AddObject(t, G(n), false, false));
        t->SetGroupBits(bits);
        return t;
    }
    // An action of the test's own kind appended to the event.
    void Append(gcEvent& event, cBase* node) {
        // Inserting at the current size appends, so actions run in the order in which a test adds
        // them.
        event.GetActions().Insert(event.GetActions().GetSize(), static_cast<gcExpression*>(node));
    }
    void AppendMark(gcEvent& event, int tag) {
        // The mark records its tag when it runs, and Ran() lists the tags in order, which shows
        // which events fired and how often.
        tMark* mark = static_cast<tMark*>(tMark::New(&pool, nullptr));
        mark->m_nTag = tag;
        Append(event, mark);
    }

    std::vector<cFactory*> factories;
};

// --- Triggers --------------------------------------------------------------------------------

TEST_F(gcWorldNodesTest, GroupModeSwitchesTheTriggersWhoseBitsMeetTheMaskInTheMapAndBothRegions) {
    // The regions exist from the start but are not loaded into the map yet, so the first switch
    // must pass them by.
    gcMap* map = Factory<gcMap>();
    gcRegion* region0 = Factory<gcRegion>();
    gcRegion* region1 = Factory<gcRegion>();
    gcMap::s_pMap = map;
    // Position plus one equals the GUID, which lets active() report triggers by number. The bits
    // cover an exact match, overlaps with further bits, no overlap and no bits at all.
    const std::vector<gcTrigger*> all = {TriggerIn(map, 1, 0x4), TriggerIn(map, 2, 0x5), TriggerIn(map, 3, 0x2),
                                         TriggerIn(map, 4, 0),   TriggerIn(region0, 5, 0x4), TriggerIn(region0, 6, 0x1),
                                         TriggerIn(region1, 7, 0xC)};
    const auto active = [&] {
        std::vector<int> on;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->IsActive()) on.push_back(static_cast<int>(i) + 1);
        return on;
    };

    // No region loaded: only the map's own triggers count.
    EXPECT_EQ(Eval(fixture::TriggerActivate(0, {}, true, 0x4, 1)), 1.0f);
    // Triggers 1 (0x4) and 2 (0x5) share a bit with the mask. Trigger 5 would match too, but its
    // region is not loaded.
    EXPECT_EQ(active(), (std::vector<int>{1, 2}));

    map->SetLoadedRegion(0, region0);
    map->SetLoadedRegion(1, region1);
    EXPECT_EQ(Eval(fixture::TriggerActivate(0, {}, true, 0, 1)), 1.0f) << "an empty mask switches nothing";
    EXPECT_EQ(active(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Eval(fixture::TriggerActivate(0, {}, true, 0x4, 1)), 1.0f);
    // With both regions loaded the same mask also reaches 5 (0x4) and 7 (0xC). 6 has only 0x1 and
    // stays off.
    EXPECT_EQ(active(), (std::vector<int>{1, 2, 5, 7}));
    EXPECT_EQ(Eval(fixture::TriggerActivate(0, {}, false, 0x9, 1)), 1.0f);
    // One shared bit is enough to switch off: 0x9 meets 2 through 0x1 and 7 through 0x8. Triggers
    // 1 and 5 have only 0x4 and stay on.
    EXPECT_EQ(active(), (std::vector<int>{1, 5}));

    gcMap::s_pMap = nullptr;
    EXPECT_EQ(Eval(fixture::TriggerActivate(0, {}, true, 0xF, 1)), 0.0f) << "no map";
    // The node answers 0 without a map and leaves the triggers as they were, those in the regions
    // included.
    EXPECT_EQ(active(), (std::vector<int>{1, 5}));
    // The regions are the test's to delete, not the map's.
    map->SetLoadedRegion(0, nullptr);
    map->SetLoadedRegion(1, nullptr);
}

TEST_F(gcWorldNodesTest, SelectedTriggerSwitchesOnlyOnAChangeAndSetsItsFilter) {
    gcTrigger* trigger = Make<gcTrigger>(1);
    // The kind is set while the trigger is off. The mask of 4 checked below is there once the
    // trigger has been switched on.
    trigger->SetFilterKind(gcTrigger::kFilterPlayer);
    EXPECT_FALSE(trigger->IsActive());
    // In these nodes selector 1 takes the first participant handed to EvalWith, and selector 7 the
    // object named by the reference.
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(1, {}, true), {trigger}), 1.0f);
    EXPECT_TRUE(trigger->IsActive());
    EXPECT_EQ(trigger->GetVolume().GetFilterMask(), 4u);
    // Switching on again changes nothing, not even a filter changed meanwhile.
    trigger->GetVolume().SetFilter(0x80, nullptr);
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(7, R<gcTrigger>(1), true), {}), 1.0f);
    // Had the trigger been activated a second time, the player filter would have replaced 0x80
    // with 4. The node still answers 1, since it found its trigger.
    EXPECT_EQ(trigger->GetVolume().GetFilterMask(), 0x80u);
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(1, {}, false), {trigger}), 1.0f);
    EXPECT_FALSE(trigger->IsActive());
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(1, {}, true), {}), 0.0f) << "no trigger";
    // A version-1 block has no mode: it switches the selected trigger.
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(1, {}, true, 0x4, 1, 1), {trigger}), 1.0f);
    EXPECT_TRUE(trigger->IsActive());
}

TEST_F(gcWorldNodesTest, WithoutFullAuthorityTheActionsChangeNothing) {
    // Everything the actions need is in place (a map, a matching trigger, a selected trigger and a
    // timer), so only the network role can hold them back.
    gcMap* map = Factory<gcMap>();
    gcMap::s_pMap = map;
    gcTrigger* inMap = TriggerIn(map, 1, 0x1);
    gcTrigger* trigger = Make<gcTrigger>(2);
    gcTimer* timer = Make<gcTimer>(3);
    AppendMark(timer->GetStartEvent(), 1);
    // A client in a network game does not have full authority.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(0, {}, true, 0x1, 1), {}), 0.0f);
    EXPECT_EQ(EvalWith(fixture::TriggerActivate(1, {}, true), {trigger}), 0.0f);
    EXPECT_EQ(EvalWith(fixture::TimerActivate(1, {}, true, false), {timer}), 0.0f);
    EXPECT_FALSE(inMap->IsActive());
    EXPECT_FALSE(trigger->IsActive());
    EXPECT_FALSE(timer->IsActive());
    // The timer's start event must not run either, not just leave the active state alone.
    EXPECT_TRUE(Ran().empty());
    // The variable sets without asking.
    EvalWith(Set(0, fixture::TriggerVariable(1, {}, 0), Num(1)), {trigger});
    EXPECT_TRUE(trigger->IsActive());
}

TEST_F(gcWorldNodesTest, TriggerVariableZeroIsTheActiveStateAndOthersAreNothing) {
    gcTrigger* trigger = Make<gcTrigger>(1);
    EXPECT_EQ(EvalWith(fixture::TriggerVariable(1, {}, 0), {trigger}), 0.0f);
    // The assignment answers with the value it assigned, 1, and switches the trigger on as a side
    // effect.
    EXPECT_EQ(EvalWith(Set(0, fixture::TriggerVariable(1, {}, 0), Num(1)), {trigger}), 1.0f);
    EXPECT_TRUE(trigger->IsActive());
    EXPECT_EQ(EvalWith(fixture::TriggerVariable(1, {}, 0), {trigger}), 1.0f);
    // The trigger is on at this point, so a 0 shows that variable 1 does not fall back to the
    // active state.
    EXPECT_EQ(EvalWith(fixture::TriggerVariable(1, {}, 1), {trigger}), 0.0f);
    EvalWith(Set(0, fixture::TriggerVariable(1, {}, 1), Num(0)), {trigger});
    EXPECT_TRUE(trigger->IsActive()) << "variable 1 ignores Set";
    // Switches off through a named reference, so assignment is covered for both ways of selecting
    // the trigger.
    EvalWith(Set(0, fixture::TriggerVariable(7, R<gcTrigger>(1), 0), Num(0)), {});
    EXPECT_FALSE(trigger->IsActive());
    EXPECT_EQ(EvalWith(fixture::TriggerVariable(1, {}, 0), {}), 0.0f) << "no trigger";
}

// --- Timers ----------------------------------------------------------------------------------

TEST_F(gcWorldNodesTest, TimerStartFiresOnceWithItsTimesAndStopFiresTheStopEvent) {
    gcTimer* timer = Make<gcTimer>(1);
    // Time values count 600 to the second: 300 is the 0.5 and 1200 the 2.0 that the start event
    // receives below.
    timer->SetElapsed(cTimeValue(300));
    timer->SetDuration(cTimeValue(1200));
    // The mark shows that the start event ran, and the capture added after it keeps the
    // participants and parameters it ran with.
    AppendMark(timer->GetStartEvent(), 1);
    Append(timer->GetStartEvent(), tCapture::New(&pool, nullptr));
    AppendMark(timer->GetStopEvent(), 2);
    // The capture record is shared between tests, so it is emptied before the runs are counted.
    Captured() = {};

    EXPECT_EQ(EvalWith(fixture::TimerActivate(1, {}, true, false), {timer}), 1.0f);
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(Captured().runs, 1);
    // The timer is the first participant of its own event, so actions in that event can select it.
    EXPECT_EQ(Captured().participants[0], timer);
    EXPECT_EQ(Captured().params[0], 0.5f) << "elapsed seconds";
    EXPECT_EQ(Captured().params[1], 2.0f) << "duration seconds";
    // A running timer does not start again; a reset still rewinds it.
    EXPECT_EQ(EvalWith(fixture::TimerActivate(1, {}, true, true), {timer}), 1.0f);
    // The rewind happens although the timer was already running. The list of marks below still has
    // a single 1, so the start event was not fired again.
    EXPECT_EQ(static_cast<int>(timer->GetElapsed()), 0);
    EXPECT_EQ(Ran(), std::vector<int>{1});

    EXPECT_EQ(EvalWith(fixture::TimerActivate(7, R<gcTimer>(1), false, false), {}), 1.0f);
    EXPECT_FALSE(timer->IsActive());
    // Stopping a stopped timer still answers 1, because the timer was found, but adds no second
    // mark 2.
    EXPECT_EQ(EvalWith(fixture::TimerActivate(1, {}, false, false), {timer}), 1.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{1, 2})) << "a stopped timer stops once";
    EXPECT_EQ(EvalWith(fixture::TimerActivate(1, {}, true, false), {}), 0.0f) << "no timer";
}

// --- Point values ----------------------------------------------------------------------------

mOCS Pose(const mVec3& x, const mVec3& y, const mVec3& z, const mVec3& position = mVec3(0, 0, 0)) {
    // The position comes last here so that it can be left out, while mOCS takes it first.
    return mOCS(position, mBasis(x, y, z));
}

TEST_F(gcWorldNodesTest, PointAnglesAndCoordinatesComeFromItsFrame) {
    // Sine and cosine of 25 degrees build the frames whose Y axis points straight up: X = (c, s,
    // 0) and Z = (s, -c, 0), so atan2(Z.x, X.x) = atan2(s, c) gives back 25.
    const float s = std::sin(25.0f * 3.14159265f / 180.0f), c = std::cos(25.0f * 3.14159265f / 180.0f);
    // A basis built from heading 30, pitch 20 and roll 10 reads them back (the roll
    // from atan2(-X.z, Z.z) away from vertical).
    mBasis hpr;
    // The three angles differ, so a component that returns the wrong one cannot pass.
    hpr.SetHPR(30.0f, 20.0f, 10.0f);
    struct Case {
        mOCS frame;
        int component;
        float expected;
    };
    // Components 0 to 2 are heading, pitch and roll in degrees, 3 to 5 the x, y and z of the
    // position, and others give 0. Heading follows the Y axis: toward -x it is 90, toward +x it is
    // -90, and toward -y it is 180.
    const Case cases[] = {
        {Pose({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), 0, 180.0f},
        {Pose({0, -1, 0}, {-1, 0, 0}, {0, 0, 1}), 0, 90.0f},
        {Pose({0, 1, 0}, {1, 0, 0}, {0, 0, -1}), 0, -90.0f},
        // Straight up: roll from atan2(Z.x, X.x).
        {Pose({c, s, 0}, {0, 0, 1}, {s, -c, 0}), 1, 90.0f},
        {Pose({c, s, 0}, {0, 0, 1}, {s, -c, 0}), 2, 25.0f},
        {mOCS(mVec3(0, 0, 0), hpr), 0, 30.0f},
        {mOCS(mVec3(0, 0, 0), hpr), 1, 20.0f},
        {mOCS(mVec3(0, 0, 0), hpr), 2, 10.0f},
        {Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 3}), 3, 1.5f},
        {Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 3}), 4, -2.0f},
        {Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 3}), 5, 3.0f},
        {Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 3}), 6, 0.0f},
        {Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 3}), -1, 0.0f},
    };
    ePoint* point = Make<ePoint>(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "component " << k.component << " expected " << k.expected);
        // One point serves all rows, so the value has to come from the frame it has now.
        point->SetFrame(k.frame);
        EXPECT_NEAR(EvalWith(fixture::PointValue(0, k.component, 7, R<ePoint>(1)), {}), k.expected, 1e-3f);
        EXPECT_NEAR(EvalWith(fixture::PointValue(0, k.component, 1), {point}), k.expected, 1e-3f);
    }
    // Selector 7 with an empty reference finds nothing, even though a point is among the
    // participants.
    EXPECT_EQ(EvalWith(fixture::PointValue(0, 3, 7), {point}), 0.0f) << "no point";
    EXPECT_EQ(EvalWith(fixture::PointValue(2, 3, 1), {point}), 0.0f) << "unknown source";
}

TEST_F(gcWorldNodesTest, EventSourceReadsTheRunsTransformAndNothingWithoutOne) {
    mOCS transform = Pose({0, -1, 0}, {-1, 0, 0}, {0, 0, 1}, {4, 5, 6});
    // The parameters carry no participants, only the transform, so the value can come from nowhere
    // else. The event is loaded anew for each call.
    const auto run = [&](int component, mOCS* frame) {
        gcEventParams params(nullptr, nullptr, frame);
        return Load(2, {Return(fixture::PointValue(1, component))})->Apply(params, gcEventStackData());
    };
    EXPECT_NEAR(run(0, &transform), 90.0f, 1e-4f);
    EXPECT_EQ(run(4, &transform), 5.0f);
    EXPECT_EQ(run(4, nullptr), 0.0f);
    // Evaluated directly, outside a run, there are no current parameters to read, and the node
    // must answer 0 rather than follow a null pointer.
    EXPECT_EQ(ReadAs<gcValPointValue>(fixture::PointValue(1, 4))->Evaluate(), 0.0f) << "no running event";
}

// --- Data curves -----------------------------------------------------------------------------

TEST_F(gcWorldNodesTest, GraphValueBlendsTheKeysAroundX) {
    eDataGraph& single = Make<eDataGraphObject>(1)->GetDataGraph();
    single.AddPoint(2.0f, 5.0f);
    eDataGraph& line = Make<eDataGraphObject>(2)->GetDataGraph();
    line.AddPoint(0.0f, 2.0f);
    line.AddPoint(10.0f, 6.0f);
    // The curve type belongs to a key and covers the stretch after it. Linear makes the values
    // between easy to check: x = 2.5 gives 2 + 4 * 0.25 = 3.
    ASSERT_TRUE(line.SetCurveType(0, eGraph::kLinear));
    eDataGraph& loop = Make<eDataGraphObject>(3)->GetDataGraph();
    loop.AddPoint(0.0f, 0.0f);
    loop.AddPoint(10.0f, 10.0f);
    ASSERT_TRUE(loop.SetCurveType(0, eGraph::kLinear));
    // A looping curve wraps x by its length of 10 instead of holding the end value: 15 reads at 5
    // and 27.5 at 7.5.
    loop.SetLooping(true);
    Make<eDataGraphObject>(4);
    // A colour curve can be named by the same kind of reference, but it has no single number to
    // give, so the result is 0.
    eColorGraphObject* colours = Make<eColorGraphObject>(5);
    colours->GetColorGraph().AddPoint(0.0f, eColor(1, 2, 3, 4));

    struct Case {
        unsigned int graph;
        float x;
        float expected;
    };
    const Case cases[] = {
        {1, -10.0f, 5.0f}, {1, 2.0f, 5.0f}, {1, 100.0f, 5.0f},  // one key: its value everywhere
        {2, 5.0f, 4.0f},   {2, 2.5f, 3.0f}, {2, -1.0f, 2.0f},  {2, 11.0f, 6.0f},
        {3, 15.0f, 5.0f},  {3, 27.5f, 7.5f},                    // wrapped into the curve
        {4, 1.0f, 0.0f},                                        // no keys
        {5, 0.0f, 0.0f},                                        // not a data curve
        {6, 0.0f, 0.0f},                                        // nothing named
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "graph " << c.graph << " at " << c.x);
        // The reference is to the common base type, so rows 1 to 5 name an object and the node
        // itself has to tell data curves from others. Row 6 names an object that was not made.
        EXPECT_FLOAT_EQ(EvalWith(fixture::EvaluateGraph(7, R<eGraphObject>(c.graph), Num(c.x)), {}), c.expected);
    }
}

// --- Copies and damaged blocks ---------------------------------------------------------------

fixture::Nodes EveryWorldNode() {
    // The order matters, since later nodes build on earlier ones. The group switch turns the
    // trigger on, the version-1 block turns it off by name, and the variable turns it on again.
    // Locals 0 and 1 are filled before the last node adds them to get its x.
    return {fixture::TriggerActivate(1, {}, true, 0x4, 1),
            fixture::TriggerActivate(7, {gcTrigger::Type()->GetTypeId(), 0x5E1EC700u, 1}, false, 0, 0, 1),
            fixture::TimerActivate(2, {}, true, true),
            Set(0, fixture::TriggerVariable(1, {}, 0), Num(1)),
            Set(0, Local(0), fixture::PointValue(1, 3)),
            Set(0, Local(1), fixture::PointValue(0, 5, 7, {ePoint::Type()->GetTypeId(), 0x5E1EC700u, 2})),
            Return(fixture::EvaluateGraph(7, {eGraphObject::Type()->GetTypeId(), 0x5E1EC700u, 3},
                                          Binary(gcValBinaryOp::kAdd, Local(0), Local(1))))};
}

TEST_F(gcWorldNodesTest, CopiesRunAsTheOriginalsAndTruncatedOrFlippedBlocksReadSafely) {
    gcMap* map = Factory<gcMap>();
    gcMap::s_pMap = map;
    gcTrigger* trigger = TriggerIn(map, 1, 0x4);
    ePoint* point = Make<ePoint>(2);
    // The z of 3 goes into local 1. With the transform's x of 1 in local 0 the curve is read at 4.
    point->SetFrame(Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 3}));
    eDataGraph& graph = Make<eDataGraphObject>(3)->GetDataGraph();
    graph.AddPoint(0.0f, 0.0f);
    graph.AddPoint(10.0f, 20.0f);
    ASSERT_TRUE(graph.SetCurveType(0, eGraph::kLinear));
    gcTimer* timer = Make<gcTimer>(4);
    mOCS transform = Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});

    // The bytes are kept because the damaged versions are made from them at the end.
    const std::vector<uint8_t> good = EventFile(2, EveryWorldNode());
    bool ok = false;
    gcEvent* event = Load(good, &ok);
    EXPECT_TRUE(ok);
    // The copy comes from the same pool as loaded events and joins the events list, so the fixture
    // frees it along with them.
    gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
    copy->AssignCopy(event);
    events.push_back(copy);
    // x = 1 + 3 = 4 on a line from 0 to 20 over 10.
    gcEventParams params(trigger, timer, &transform);
    EXPECT_FLOAT_EQ(event->Apply(params, gcEventStackData()), 8.0f);
    trigger->Activate(true);
    // The timer is stopped again so that the copy has to start it itself. Otherwise the check
    // below would pass on what the original left behind.
    timer->Activate(false, false);
    EXPECT_FLOAT_EQ(copy->Apply(params, gcEventStackData()), 8.0f);
    EXPECT_TRUE(trigger->IsActive());
    EXPECT_TRUE(timer->IsActive());

    const auto check = [&](const std::vector<uint8_t>& bytes) {
        // Load hands back an event even for damaged bytes and reports the outcome in ok, so the
        // checks below cover half-read events as well.
        gcEvent* damaged = Load(bytes, &ok);
        gcEvent* twin = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        // Copying what was read runs the copy code on missing or odd operands too, and applying
        // the twin then evaluates them.
        twin->AssignCopy(damaged);
        {
            // Flipped bits can turn numbers into NaN or huge values, so floating-point traps are
            // off while the twin runs. The inner block ends before the deletes and puts them back.
            FloatTrapsOff off;
            twin->Apply(params, gcEventStackData());
        }
        delete twin;
        delete damaged;
        // Load put the damaged event on the list. It has just been deleted, so its entry has to
        // go, or TearDown would delete it a second time.
        events.pop_back();
        return ok;
    };
    ReadDamagedCopies(good, 3, check);
    // The runs on damaged copies may have left the timer running, so it is stopped before the
    // fixture is torn down.
    timer->Activate(false, false);
}

}  // namespace
}  // namespace selecttest
