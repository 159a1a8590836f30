// Entity variables, timers, time-since stamps and template constants read from
// ScriptWriter data and run on entities built from their template: the node harness
// rows of the nine classes, the variable kinds, the network gates and the timers.
#include "script-nodes/entity/gcValEntityVariable.h"

#include <gtest/gtest.h>

#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcMessageHandler.h"
#include "script/gcNamedSet.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/ScriptNodeWriter.h"

namespace nodetest {
namespace {

using namespace fixture;
using V = gcValEntityVariable;

// Shared scene: template 20 carries one variable, one constant, one timer and one time-since set.
// Entity 30 and its child 31 are spawned from it, and player 2 drives the entity. Nodes reach an
// entity through participant 1, so changing participants changes what a node reads, and an empty
// list stands for a missing entity.
class gcEntityValueTest : public NodeSceneTest {
protected:
    void SetUp() override {
        NodeSceneTest::SetUp();
        vars = MakeEnum(10, 3);
        // Only entry 1 is replicated, so entries 0 and 1 show both sides of the network gate on
        // variables.
        vars->GetEntry(1)->SetFlags(cEnumerationEntry::kReplicated);
        timers = MakeEnum(11, 2);
        since = MakeEnum(12, 2);
        consts = MakeEnum(13, 2);
        tmpl = Make<gcEntityTemplate>(20);
        // The template must hold its sets before Spawn runs, because a spawned entity starts with
        // these values: entry 0 of its variables reads 1.5.
        tmpl->m_variableSets.Add(FloatSet(vars, {1.5f, 2.5f, 3.5f}));
        tmpl->m_constantSets.Add(FloatSet(consts, {7.0f, 8.0f}));
        // Timer and time-since sets are bare enumeration handles without starting values, so the
        // entity gets its times from the setters below.
        ASSERT_TRUE(tmpl->m_timerSets.SetSize(1, cHandleT<cEnumeration>(timers)));
        ASSERT_TRUE(tmpl->m_timeSinceSets.SetSize(1, cHandleT<cEnumeration>(since)));
        entity = Spawn(30);
        child = Spawn(31);
        ASSERT_TRUE(child->AttachToParent(entity, 3, mOCS::Identity(), false));
        // Player 2 gives the index 2.0 that the kind table expects. The player is global state, so
        // TearDown has to detach the entity again.
        gcPlayer::Get(2)->SetEntity(entity);
        // Times are kept in ticks, 600 to the second: timer entry 0 holds one second and
        // time-since entry 0 two. Entry 1 of each is left for the tests that write.
        entity->SetTimer(Pair(timers, 0), 600);
        entity->SetTimeSince(Pair(since, 0), 1200);
        participants = {entity};
        // The update clock is static and one test moves it forward, so TearDown puts this value
        // back.
        savedTime = gcEntity::s_updateTime;
    }
    // The network flags, the update clock and player 2's entity outlive the fixture. They are
    // restored before the base class tears the scene down, so that the next test does not start as
    // a client or with a player that points at an old entity.
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        gcEntity::s_updateTime = savedTime;
        gcPlayer::Get(2)->SetEntity(nullptr);
        NodeSceneTest::TearDown();
    }

    // Values go in by entry index, so the list needs one number for each entry of the enumeration.
    // Call it only once tmpl is made, since the new set is created with tmpl.
    gcFloatSet* FloatSet(cEnumeration* e, std::vector<float> values) {
        auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(&objects, tmpl));
        set->m_enumeration = cHandleT<cEnumeration>(e);
        set->m_values.SetSize(static_cast<int>(values.size()), 0.0f);
        for (size_t i = 0; i < values.size(); ++i) set->m_values[static_cast<int>(i)] = values[i];
        return set;
    }
    // Reset follows MakeEntity at once, so callers get an entity that is ready to use. Call it
    // only after the template's sets are filled.
    gcEntity* Spawn(unsigned int n) {
        gcEntity* e = MakeEntity(n, tmpl);
        e->Reset(&objects, true);
        return e;
    }
    static gcEnumEntryPair Pair(cEnumeration* e, int i) { return e->Get(i); }
    // The entry is named by its sub-handle, not by its index. The number and the pointer must mean
    // the same enumeration: 10 goes with vars, 11 with timers, 12 with since and 13 with consts.
    EntrySel Entry(unsigned int enumeration, cEnumeration* e, int i) {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, R<cEnumeration>(enumeration),
                        e->Get(i).GetSubHandle().GetValue()};
    }
    // The entity selector naming a test object by GUID.
    Embed Named(unsigned int n) { return EntitySel(gcDesiredEntityHelper::kNamed, R<gcEntity>(n)); }
    Embed Participant() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }

    // Reads one kind on the given entity by making it participant 1 for a single evaluation.
    // Afterwards the list is set to the fixture's entity, not to what it held before, so a test
    // that empties participants must do so after this call.
    float Variable(gcEntity* on, int kind, int entry = 0) {
        participants = {on};
        const float value = Eval(Node<V>(EntityVariable(Participant(), Entry(10, vars, entry), kind)));
        participants = {entity};
        return value;
    }

    cEnumeration* vars = nullptr;
    cEnumeration* timers = nullptr;
    cEnumeration* since = nullptr;
    cEnumeration* consts = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
    gcEntity* child = nullptr;
    cTimeValue savedTime;
};

// --- Harness rows -----------------------------------------------------------------------------

TEST_F(gcEntityValueTest, HarnessRows) {
    const ObjRef tmplRef = R<gcEntityTemplate>(20);
    // Each builder takes the block version to write, so that one row can produce the older layouts
    // of its node as well as the newest.
    const nodeharness::NodeRow rows[] = {
        {"gcValEntityVariable", "Entity Variable", 210, 109, 4, 0, 2, 3,
         [&](uint32_t v) { return EntityVariable(Participant(), Entry(10, vars, 0), 0, v); }, 2},
        {"gcValEntityTimer", "Entity Timer", 3123865617u, 109, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityTimer(Participant(), Entry(11, timers, 0), v); }, 2},
        {"gcValEntityTimeSince", "Entity TimeSince", 272, 109, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityTimeSince(Participant(), Entry(12, since, 0), v); }, 2},
        {"gcValEntityHasVariables", "Entity Has Variables", 211, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityHasVariables(Participant(), R<cEnumeration>(10), v); }, 2},
        {"gcValEntityHasTimer", "Entity Has Timer Set", 3017299233u, 108, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityHasTimer(Participant(), Entry(11, timers, 1), v); }, 2},
        {"gcValEntityHasTimeSince", "Entity Has Time Since Set", 274, 108, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityHasTimeSince(Participant(), Entry(12, since, 1), v); }, 2},
        {"gcValEntityTemplateVariable", "Entity Template Variable", 1507341734, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityTemplateVariable(TemplateSel(tmplRef), Entry(10, vars, 2), v); }, 2},
        {"gcValEntityConstant", "Entity Template Constant", 212, 108, 4, 0, 2, 3,
         [&](uint32_t v) {
             // Version 3 begins with a template selector, while older blocks hold an entity
             // selector there. The builder has to switch, or the selector would not fit the
             // version being read.
             return EntityConstant(v >= 3 ? TemplateSel(tmplRef) : Participant(), Entry(13, consts, 1), v);
         },
         2},
        {"gcValEntityHasConstants", "Entity Template Has Constants", 213, 108, 4, 0, 1, 2,
         [&](uint32_t v) {
             // The same change of selector as for the constant node, but here it comes with
             // version 2.
             return EntityHasConstants(v >= 2 ? TemplateSel(tmplRef) : Participant(), R<cEnumeration>(13), v);
         },
         2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Variable kinds ---------------------------------------------------------------------------

TEST_F(gcEntityValueTest, KindsReadTheEntityItsPlayerAndItsAttachment) {
    // The ancestor kinds skip the entity itself. The child has no player, yet its
    // kParentPlayerIndex is 2 because its parent is player 2's entity; that parent has no ancestor
    // and reads -1. Having no index or node reads -1, while an unmet condition reads 0.
    const struct {
        const char* what;
        bool onChild;
        int kind;
        float expected;
    } cases[] = {
        {"own player controls", false, V::kPlayerControlled, 1.0f},
        {"own player index", false, V::kPlayerIndex, 2.0f},
        {"an ancestor's player controls", true, V::kParentPlayerControlled, 1.0f},
        {"an ancestor's player index", true, V::kParentPlayerIndex, 2.0f},
        {"no ancestor: not controlled", false, V::kParentPlayerControlled, 0.0f},
        {"no ancestor: no index", false, V::kParentPlayerIndex, -1.0f},
        {"the child has no player of its own", true, V::kPlayerControlled, 0.0f},
        // The parent's model has no nodes: node 3 is refused for its root.
        {"attached at the parent's root", true, V::kParentNode, -1.0f},
        {"not attached", false, V::kParentNode, -1.0f},
        {"not marked for destruction", false, V::kMarkedForDestroy, 0.0f},
        {"no animation plays", false, V::kAnimationPosition, 0.0f},
        {"kind 11 is no kind", false, 11, 0.0f},
        {"kind 0 names the variable", false, V::kVariable, 1.5f},
    };
    for (const auto& c : cases) EXPECT_EQ(Variable(c.onChild ? child : entity, c.kind), c.expected) << c.what;
}

TEST_F(gcEntityValueTest, DestroyMarksTheEntity) {
    // A separate entity is destroyed here, so the fixture's entity and child stay unmarked. The
    // mark is readable as soon as Destroy returns, without an update in between.
    gcEntity* doomed = Spawn(32);
    EXPECT_EQ(Variable(doomed, V::kMarkedForDestroy), 0.0f);
    doomed->Destroy(600, false);
    EXPECT_EQ(Variable(doomed, V::kMarkedForDestroy), 1.0f);
}

TEST_F(gcEntityValueTest, AVersionTwoBlockHasNoKindAndReadsTheVariable) {
    // The kind word written after the entry is not part of a version-2 block.
    const float v2 = Eval(Node<V>(EntityVariable(Participant(), Entry(10, vars, 2), V::kPlayerIndex, 2)));
    // 3.5 is the template's value for entry 2. Had the kind word been used, the result would be
    // the player index, 2.
    EXPECT_EQ(v2, 3.5f);
}

TEST_F(gcEntityValueTest, VariableWritesStoreTheNumber) {
    V* node = Node<V>(EntityVariable(Participant(), Entry(10, vars, 1), V::kVariable));
    SetValue(node, 4.25f);
    // The first index picks the variable set, of which the template has one, and the second the
    // entry. Looking at the storage directly shows that the write reached the entity and not just
    // the node.
    EXPECT_EQ(entity->GetVariables()[0][1], 4.25f);
    EXPECT_EQ(Eval(node), 4.25f);
    // A read-only kind and a missing entity change nothing.
    SetValue(Node<V>(EntityVariable(Participant(), Entry(10, vars, 1), V::kPlayerIndex)), 9.0f);
    // With no participant the same node has nothing to write to. The last check covers both
    // refused writes: entry 1 must still hold 4.25, neither the 9 sent to the player index nor
    // this 6.
    participants = {};
    SetValue(node, 6.0f);
    EXPECT_EQ(entity->GetVariables()[0][1], 4.25f);
}

TEST_F(gcEntityValueTest, ModelSetKindsWithoutASkinReadMinusOne) {
    // The write of 2.7 is dropped without an error, and the reading is -1 rather than 0 or a
    // rounded 2 or 3.
    for (int kind : {V::kMaterialSet, V::kCollisionMaskSet, V::kSurfaceSet}) {
        V* node = Node<V>(EntityVariable(Participant(), Entry(10, vars, 0), kind));
        SetValue(node, 2.7f);
        EXPECT_EQ(Eval(node), -1.0f) << kind;
    }
}

// --- Network gates ----------------------------------------------------------------------------

TEST_F(gcEntityValueTest, OnAnotherMachinesEntityOnlyUnreplicatedVariablesAreWritten) {
    for (bool client : {true, false}) {
        SCOPED_TRACE(client ? "a client; the entity is another's" : "no network game");
        // The client pass also gives up local control of the entity. The second pass has no
        // network flags and controls it locally, so there every write must succeed.
        gcNetGame::s_nFlags = client ? (gcNetGame::kNetworkGame | gcNetGame::kClient) : 0u;
        entity->SetLocallyControlled(!client);
        // Both entries start each pass from their template values. Otherwise the 10 written in the
        // first pass would satisfy the check in the second even if that write were lost.
        entity->GetVariables()[0][0] = 1.5f;
        entity->GetVariables()[0][1] = 2.5f;
        SetValue(Node<V>(EntityVariable(Participant(), Entry(10, vars, 0), V::kVariable)), 10.0f);
        SetValue(Node<V>(EntityVariable(Participant(), Entry(10, vars, 1), V::kVariable)), 20.0f);
        EXPECT_EQ(entity->GetVariables()[0][0], 10.0f) << "not replicated: written everywhere";
        EXPECT_EQ(entity->GetVariables()[0][1], client ? 2.5f : 20.0f) << "replicated";

        // Neither the timer nor the time-since enumeration has a replicated entry, yet the
        // client's writes are refused. These nodes therefore do not share the exception made for
        // unreplicated variables. Without a network game, 2 seconds are stored as 1200 ticks.
        entity->SetTimer(Pair(timers, 1), 0);
        SetValue(Node<gcValEntityTimer>(EntityTimer(Participant(), Entry(11, timers, 1))), 2.0f);
        EXPECT_EQ(static_cast<int>(entity->GetTimer(Pair(timers, 1))), client ? 0 : 1200);

        entity->SetTimeSince(Pair(since, 1), 0);
        SetValue(Node<gcValEntityTimeSince>(EntityTimeSince(Participant(), Entry(12, since, 1))), 3.0f);
        // 3 seconds make 1800 ticks. The clock does not move within the loop, so the reading is
        // exactly what was written.
        EXPECT_EQ(static_cast<int>(entity->GetTimeSince(Pair(since, 1))), client ? 0 : 1800);
    }
}

// --- Timers -----------------------------------------------------------------------------------

TEST_F(gcEntityValueTest, TimerWritesRoundAPositiveTimeUpToOneTick) {
    gcValEntityTimer* node = Node<gcValEntityTimer>(EntityTimer(Participant(), Entry(11, timers, 1)));
    const struct {
        float seconds;
        int ticks;
    } cases[] = {{0.001f, 1}, {0.0f, 0}, {-1.0f, -600}, {2.5f, 1500}};
    // At 600 ticks to the second, 0.001 s is 0.6 of a tick and would be cut to 0, which is no
    // running timer; a positive time therefore becomes at least 1 tick. Zero and negative times
    // are kept: -1 s gives -600. Reading divides the ticks by 600 again, so 0.001 comes back as
    // 1/600.
    for (const auto& c : cases) {
        SetValue(node, c.seconds);
        EXPECT_EQ(static_cast<int>(entity->GetTimer(Pair(timers, 1))), c.ticks) << c.seconds;
        EXPECT_FLOAT_EQ(Eval(node), static_cast<float>(c.ticks) / 600.0f) << c.seconds;
    }
}

TEST_F(gcEntityValueTest, AStartedTimerSendsItsEntryOnceAtTheNextUpdate) {
    gcEntity* owner = Spawn(33);
    // A handler of timer entry 1's message that marks 7.
    auto* handler = static_cast<gcMessageHandler*>(gcMessageHandler::New(&objects, owner));
    // The timer's own enumeration entry serves as the message, so this handler answers timer entry
    // 1 and no other.
    handler->m_message = timers->Get(1);
    auto* event = static_cast<gcEvent*>(gcEvent::New(&objects, handler));
    disc.Write("handler.dat", EventFile(2, {Mark(7)}));
    cFile file;
    ASSERT_TRUE(file.Open("handler.dat"));
    ASSERT_TRUE(event->Read(file, &pool));
    file.Close(true);
    handler->m_event = event;
    owner->GetMessageHandlers().Add(handler);
    // The handler is in place before the first update. Marks left by these two updates are cleared
    // below, so only what the timer sends is counted.
    owner->Update(0);  // the first update
    owner->Update(0);
    Ran().clear();

    participants = {owner};
    gcValEntityTimer* node = Node<gcValEntityTimer>(EntityTimer(Participant(), Entry(11, timers, 1)));
    // A timer set to zero or to a negative time has not been started, so the following update
    // sends nothing.
    for (float seconds : {0.0f, -1.0f}) {
        SetValue(node, seconds);
        owner->Update(1);
        EXPECT_TRUE(Ran().empty()) << seconds;
    }
    SetValue(node, 0.001f);
    // The write alone sends nothing; the message comes from the update. The 0.001 s became one
    // tick, which a single Update(1) uses up.
    EXPECT_TRUE(Ran().empty());
    owner->Update(1);
    EXPECT_EQ(Ran(), std::vector<int>{7});
    // The timer has run out by now, and another update must not send the entry again: the list
    // still holds a single 7.
    owner->Update(1);
    EXPECT_EQ(Ran(), std::vector<int>{7}) << "once";
}

TEST_F(gcEntityValueTest, TimeSinceIsNotRoundedUp) {
    gcValEntityTimeSince* node = Node<gcValEntityTimeSince>(EntityTimeSince(Participant(), Entry(12, since, 1)));
    // 0.001 s is 0.6 of a tick and is cut to 0, where a timer would have kept 1 tick.
    SetValue(node, 0.001f);
    EXPECT_EQ(Eval(node), 0.0f);
    // Moving the global clock by 600 ticks makes the node read one second without any entity
    // update, so the age is measured against s_updateTime. The later write of 2 reads back as 2,
    // which shows that a write counts from the current clock.
    gcEntity::s_updateTime += cTimeValue(600);
    EXPECT_EQ(Eval(node), 1.0f);
    SetValue(node, 2.0f);
    EXPECT_EQ(Eval(node), 2.0f);
}

TEST_F(gcEntityValueTest, SetPredicatesLookOnlyAtTheEnumeration) {
    // An entry past the enumeration's entries still names the timer set.
    EntrySel beyond = Entry(11, timers, 1);
    beyond.offset = Num(5);
    // The entity has both a timer and a time-since set, and each predicate searches only its own
    // kind. An entry of enumeration 12 therefore gives 0 for the timer predicate, and one of 11
    // gives 0 for the other.
    EXPECT_EQ(Eval(Node<gcValEntityHasTimer>(EntityHasTimer(Participant(), Entry(11, timers, 0)))), 1.0f);
    EXPECT_EQ(Eval(Node<gcValEntityHasTimer>(EntityHasTimer(Participant(), Entry(12, since, 0)))), 0.0f);
    EXPECT_EQ(Eval(Node<gcValEntityHasTimeSince>(EntityHasTimeSince(Participant(), Entry(12, since, 0)))), 1.0f);
    EXPECT_EQ(Eval(Node<gcValEntityHasTimeSince>(EntityHasTimeSince(Participant(), Entry(11, timers, 0)))), 0.0f);
    // Enumeration 13 belongs to the template's constants, and a constant set does not count as
    // variables.
    EXPECT_EQ(Eval(Node<gcValEntityHasVariables>(EntityHasVariables(Participant(), R<cEnumeration>(13)))), 0.0f);
}

// --- Template values --------------------------------------------------------------------------

TEST_F(gcEntityValueTest, OlderConstantBlocksNameAnEntityWhoseTemplateIsMeant) {
    const ObjRef tmplRef = R<gcEntityTemplate>(20);
    // With no participants, an older block must find entity 30 by its own selector, and a newer
    // one needs no entity at all. Both routes end at template 20, whose constant entry 1 is 8.
    participants = {};
    const float byEntity = Eval(Node<gcValEntityConstant>(EntityConstant(Named(30), Entry(13, consts, 1), 2)));
    const float byTemplate = Eval(Node<gcValEntityConstant>(EntityConstant(TemplateSel(tmplRef), Entry(13, consts, 1), 3)));
    EXPECT_EQ(byEntity, 8.0f);
    EXPECT_EQ(byTemplate, 8.0f);
    EXPECT_EQ(Eval(Node<gcValEntityHasConstants>(EntityHasConstants(Named(30), R<cEnumeration>(13), 1))), 1.0f);
    EXPECT_EQ(Eval(Node<gcValEntityHasConstants>(EntityHasConstants(TemplateSel(tmplRef), R<cEnumeration>(13), 2))),
              1.0f);
    // A selector that finds no entity finds no template.
    EXPECT_EQ(Eval(Node<gcValEntityConstant>(EntityConstant(Named(99), Entry(13, consts, 1), 2))), 0.0f);
    // The value comes from the template's own variable set, so entry 1 gives 2.5 with no entity
    // selected.
    EXPECT_EQ(Eval(Node<gcValEntityTemplateVariable>(EntityTemplateVariable(TemplateSel(tmplRef), Entry(10, vars, 1)))),
              2.5f);
}

}  // namespace
}  // namespace nodetest
