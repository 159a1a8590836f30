// Entities in a map: messages posted for the next frame, the trigger volumes they
// enter, stay in and leave, and the physics step's events.
#include <gtest/gtest.h>

#include "core/cStream.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedContact.h"
#include "tests/game/EntityWorldFixture.h"

namespace {

using entityworld::EntityWorldTest;
using entityworld::Runs;
using entityworld::Tags;
using entityworld::tProbe;

// --- Posted messages -------------------------------------------------------------------------

using gcEntityPostTest = EntityWorldTest;

// Covers both the delay and the single delivery. Runs is empty right after Post, holds one run
// after the first NextFrame and still one after the second, so a record that has been read must
// not be read again. The stack data travels with the record: 2.5 and -1.0 come back as parameters
// 0 and 2, and p1 is the entity that the message was posted to.
TEST_F(gcEntityPostTest, APostedMessageRunsAtTheStartOfTheNextFrame) {
    cEnumeration* m = Enum(2, 1);
    gcEntity* e = Make();
    Handle(e, Entry(m, 1), 7);
    e->Post(Entry(m, 1), gcEventParams(), gcEventStackData(2.5f, 0.0f, -1.0f), false, false);
    EXPECT_TRUE(Runs().empty()) << "never at once";
    NextFrame();
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].p1, e);
    EXPECT_EQ(Runs()[0].params[0], 2.5f);
    EXPECT_EQ(Runs()[0].params[2], -1.0f);
    NextFrame();
    EXPECT_EQ(Runs().size(), 1u) << "delivered once";
}

// The doomed entity posts first, so its record stands in front of the other one in the stream. The
// reader has to step over exactly the length of that record though there is nobody to deliver it
// to. A wrong step would garble the 4.0 that follows.
TEST_F(gcEntityPostTest, ARecordForAnEntityFreedMeanwhileIsReadAndDropped) {
    cEnumeration* m = Enum(1, 2);
    gcEntity* gone = Make();
    gcEntity* kept = Make();
    Handle(gone, Entry(m, 0), 1);
    Handle(kept, Entry(m, 0), 2);
    gone->Post(Entry(m, 0), gcEventParams(), gcEventStackData(), false, false);
    kept->Post(Entry(m, 0), gcEventParams(), gcEventStackData(4.0f), false, false);
    // gone was made first and so is the front of the list. It is taken out before the delete so
    // that the list keeps no pointer to a freed entity.
    entities.erase(entities.begin());
    delete gone;
    NextFrame();
    ASSERT_EQ(Tags(), std::vector<int>{2});
    EXPECT_EQ(Runs()[0].params[0], 4.0f) << "the record after the dropped one is read whole";
}

// Fills the map's message stream to its end, then checks that the record which failed left no
// trace and that the earlier ones arrive complete and in order. The float in each record is its
// serial number 0, 1, 2 and so on, so a lost or swapped record shows in the last loop.
TEST_F(gcEntityPostTest, ARecordThatDoesNotFitIsDroppedWholeAndThoseBeforeItArrive) {
    cEnumeration* m = Enum(1, 3);
    gcEntity* e = Make();
    Handle(e, Entry(m, 0), 1);
    cOutStream& out = map->GetMessageStream();
    int posted = 0;
    for (;;) {
        const int before = out.GetCurrentOffset();
        e->Post(Entry(m, 0), gcEventParams(), gcEventStackData(static_cast<float>(posted)), false, false);
        // An unchanged offset is the sign that the post was dropped, since a record that fits
        // moves it forward. The break comes before the count goes up, so posted holds the records
        // that fit.
        if (out.GetCurrentOffset() == before) break;
        EXPECT_EQ(out.GetCurrentOffset() % 8, 0) << "records end on a byte boundary";
        ++posted;
        // Ends the test if the stream keeps taking records, where the loop would otherwise run on
        // without end.
        ASSERT_LT(posted, 100000);
    }
    // The write that failed has to be undone along with its overflow mark, not just moved back to
    // the old offset.
    EXPECT_FALSE(out.IsOverflow());
    // The size is in bytes and the offset in bits, hence the factor 8. Bits left over mean that
    // the last record was refused partway, not because the stream was exactly full.
    EXPECT_GT(out.GetSize() * 8 - out.GetCurrentOffset(), 0) << "the dropped record began to be written";
    NextFrame();
    ASSERT_EQ(static_cast<int>(Runs().size()), posted);
    for (int i = 0; i < posted; ++i) ASSERT_EQ(Runs()[i].params[0], static_cast<float>(i));
}

// Send differs from Post in that it runs the handler at once, as the last lines show without a
// NextFrame. For an entity controlled elsewhere it runs nothing and answers 0.0, but still fills
// in the first participant of the caller's params.
TEST_F(gcEntityPostTest, SendingToAnEntityAnotherMachineControlsAnswersZeroButNamesIt) {
    cEnumeration* m = Enum(1, 4);
    gcEntity* e = Make();
    Handle(e, Entry(m, 0), 1);
    e->SetLocallyControlled(false);
    gcEventParams params;
    EXPECT_EQ(e->Send(Entry(m, 0), params, gcEventStackData()), 0.0f);
    EXPECT_EQ(params.m_pParticipants[0], e);
    EXPECT_TRUE(Runs().empty());
    // Nor is anything posted for it.
    const int before = map->GetMessageStream().GetCurrentOffset();
    e->Post(Entry(m, 0), gcEventParams(), gcEventStackData(), false, false);
    // Comparing offsets shows that no record was written at all. Waiting a frame and finding no
    // run could not tell that from a record dropped on reading.
    EXPECT_EQ(map->GetMessageStream().GetCurrentOffset(), before);
    e->SetLocallyControlled(true);
    e->Send(Entry(m, 0), params, gcEventStackData());
    EXPECT_EQ(Tags(), std::vector<int>{1});
}

// A handler that posts to its own entity would keep a reader busy for good if it read until the
// stream was empty, so the number of runs in a frame has a limit. One post starts runs 1 to 10.
// The tenth run's own post is held over and starts the next ten, which gives 20 in all.
TEST_F(gcEntityPostTest, AHandlerThatPostsToItselfRunsTenTimesAFrame) {
    cEnumeration* m = Enum(1, 5);
    gcEntity* e = Make();
    Handle(e, Entry(m, 0), 1);
    tProbe::s_onRun = [&](int) { e->Post(Entry(m, 0), gcEventParams(), gcEventStackData(), false, false); };
    e->Post(Entry(m, 0), gcEventParams(), gcEventStackData(), false, false);
    NextFrame();
    EXPECT_EQ(Runs().size(), 10u);
    NextFrame();
    EXPECT_EQ(Runs().size(), 20u) << "the rest waits for the next frame";
}

// --- Triggers --------------------------------------------------------------------------------

using gcEntityTriggerTest = EntityWorldTest;

TEST_F(gcEntityTriggerTest, ActivationEntersAndLeavingTheActiveListExits) {
    // The last number is the base of the trigger's tags: 10 marks its exit, 11 its enter and 12
    // its inside event. The trigger tests below read their results by this scheme.
    gcTrigger* tr = Trigger({0, 0, 0}, 2.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* e = Make({0.5f, 0, 0});
    e->Activate(true, false);
    EXPECT_EQ(Tags(), (std::vector<int>{11, 12})) << "enter, then inside";
    EXPECT_EQ(Runs()[0].p1, e);
    EXPECT_EQ(Runs()[0].p2, tr);
    Runs().clear();
    // Switching an entity off leaves it on the active list until RemoveAllInactive takes it out,
    // and the exit event belongs to that second step. Code that expects an exit directly after
    // Activate(false) would miss it.
    e->Activate(false, false);
    EXPECT_TRUE(Runs().empty()) << "only when it leaves the list";
    gcEntity::RemoveAllInactive();
    EXPECT_EQ(Tags(), std::vector<int>{10});
}

TEST_F(gcEntityTriggerTest, AnInactiveTriggerStillRunsItsExitButNeverItsEnterOrInside) {
    gcTrigger* tr = Trigger({0, 0, 0}, 2.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* e = Make({0.5f, 0, 0});
    e->Activate(true, false);
    e->Activate(false, false);  // inactive: the switch-off walk passes it over
    tr->Activate(false);
    Runs().clear();
    const mVec3 at{0.5f, 0, 0};
    // Start and end are the same point because the entity does not move. Mode 1 asks for the enter
    // and inside events and mode 2 for the exit; the last argument limits the query to this one
    // trigger.
    e->QueryTriggers(at, at, 1, tr);
    EXPECT_TRUE(Runs().empty());
    e->QueryTriggers(at, at, 2, tr);
    EXPECT_EQ(Tags(), std::vector<int>{10});
    gcEntity::RemoveAllInactive();
}

// Covers switching a trigger on and off with entities already inside. Three stand within the
// radius of 5 and one at 50 stays out, so a switch-off gives three exits in the order of
// activation. Repeating a switch that changes nothing runs nothing.
TEST_F(gcEntityTriggerTest, SwitchingOffExitsEachEntityInsideUntilAHandlerSwitchesItBackOn) {
    gcTrigger* tr = Trigger({0, 0, 0}, 5.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* a = Make({1, 0, 0});
    gcEntity* b = Make({2, 0, 0});
    gcEntity* c = Make({-1, 0, 0});
    a->Activate(true, false);
    b->Activate(true, false);
    c->Activate(true, false);
    gcEntity* outside = Make({50, 0, 0});
    outside->Activate(true, false);
    Runs().clear();
    tr->Activate(false);
    EXPECT_EQ(Tags(), (std::vector<int>{10, 10, 10}));
    EXPECT_EQ(Runs()[0].p1, a);
    EXPECT_EQ(Runs()[2].p1, c);
    tr->Activate(false);
    EXPECT_EQ(Runs().size(), 3u) << "already off: nothing";

    tr->Activate(true);
    // The three exits from before are still in Runs. Switching on adds an enter and an inside
    // event for each of the three entities: 3 + 3 * 2 = 9.
    EXPECT_EQ(Tags().size(), 9u);
    Runs().clear();
    tr->Activate(true);
    EXPECT_TRUE(Runs().empty()) << "already on: nothing";

    // Limits the handler to the first exit. If the outer walk failed to stop after it, the fault
    // would show as further tags of 10 and not as more switching on.
    bool once = false;
    tProbe::s_onRun = [&](int tag) {
        if (tag == 10 && !once) {
            once = true;
            tr->Activate(true);
        }
    };
    tr->Activate(false);
    // a leaves and switches it on again: the inner walk enters all three, the outer stops.
    EXPECT_EQ(Tags(), (std::vector<int>{10, 11, 12, 11, 12, 11, 12}));
    EXPECT_EQ(Runs()[0].p1, a);
    // Run 0 is a's exit, 1 and 2 are a's enter and inside, 3 and 4 are b's, so 5 is the enter of
    // c.
    EXPECT_EQ(Runs()[5].p1, c);
    EXPECT_TRUE(tr->IsActive());
    for (gcEntity* e : {a, b, c, outside}) e->Activate(false, false);
    // RemoveAllInactive runs the exits of the entities still inside, which would call the handler
    // again, so the handler is taken away first.
    tProbe::s_onRun = nullptr;
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityTriggerTest, FilterKindsDecideWhoFindsTheTrigger) {
    struct Case {
        int kind;
        bool player;
        bool vanishedFilterEntity;
        bool found;
    } cases[] = {
        {gcTrigger::kFilterPlayer, false, false, false},
        {gcTrigger::kFilterPlayer, true, false, true},
        {gcTrigger::kFilterNobody, true, false, false},
        {gcTrigger::kFilterNobody, false, false, false},
        {gcTrigger::kFilterEntity, false, false, false},  // another entity is named
        {gcTrigger::kFilterEntity, false, true, true},   // the named one is gone
    };
    for (const Case& c : cases) {
        // Gives the cases different labels: the kind counts in tens, a player adds 2 and a
        // vanished filter entity adds 1.
        SCOPED_TRACE(c.kind * 10 + c.player * 2 + c.vanishedFilterEntity);
        // The final false makes the trigger start switched off, so that the search under test is
        // the one Activate(true) starts below, after Runs has been cleared.
        gcTrigger* tr = Trigger({0, 0, 0}, 2.0f, c.kind, 10, false);
        gcEntity* named = Make({100, 0, 0});
        tr->SetFilterEntity(named);
        // The filter keeps naming an entity that no longer exists. It then counts as no filter and
        // lets e through, whereas a living entity other than e keeps it out. pop_back matches
        // named because it was the last one made.
        if (c.vanishedFilterEntity) {
            entities.pop_back();
            delete named;
        }
        gcEntity* e = Make();
        if (c.player) e->SetPlayerIndex(0);
        e->Activate(true, false);
        Runs().clear();
        tr->Activate(true);
        EXPECT_EQ(!Runs().empty(), c.found);
        tr->Activate(false);
        e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

// The template carries entry 1 alone, and the trigger's list is compared with that. An empty list
// passes, {0} and {2} do not, and {0, 1} does because one shared entry is enough. Each case
// switches on and off, so the filter is seen to hold for the exit as well as for enter and inside.
TEST_F(gcEntityTriggerTest, CategoriesFilterEveryEventAndAnEmptyListLetsAllThrough) {
    cEnumeration* cats = Enum(3, 10);
    t->AddCategory(Entry(cats, 1));
    gcEntity* e = Make();
    e->Activate(true, false);
    struct Case {
        std::vector<int> categories;
        bool runs;
    } cases[] = {{{}, true}, {{0}, false}, {{0, 1}, true}, {{2}, false}};
    for (const Case& c : cases) {
        gcTrigger* tr = Trigger({0, 0, 0}, 2.0f, gcTrigger::kFilterEntity, 10, false);
        for (int i : c.categories) tr->GetCategories().InsertAt(tr->GetCategories().GetSize(), Entry(cats, i));
        Runs().clear();
        tr->Activate(true);
        tr->Activate(false);
        EXPECT_EQ(Tags(), c.runs ? std::vector<int>({11, 12, 10}) : std::vector<int>()) << c.categories.size();
    }
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityTriggerTest, MovingThroughAVolumeEntersAndLeavesIt) {
    Trigger({5, 0, 0}, 1.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* e = Make();
    e->Activate(true, false);
    Runs().clear();
    // Mode 0: a crossing enters and leaves; standing inside is only inside.
    e->QueryTriggers({0, 0, 0}, {10, 0, 0}, 0, nullptr);
    std::vector<int> tags = Tags();
    EXPECT_EQ(tags, (std::vector<int>{10, 11}));
    Runs().clear();
    // Both ends, 5 and 5.5, lie within 4 to 6, so no border is crossed and the inside event is the
    // single result.
    e->QueryTriggers({5, 0, 0}, {5.5f, 0, 0}, 0, nullptr);
    EXPECT_EQ(Tags(), std::vector<int>{12});
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityTriggerTest, AVolumeNoTriggerOwnsIsPassedOver) {
    Trigger({0, 0, 0}, 2.0f, gcTrigger::kFilterEntity, 10);
    eVolume stray(t);  // owned by something that is not a trigger
    stray.SetKind(eVolume::kSphere);
    stray.SetRadius(2.0f);
    // The stray volume is set up to match e in place, shape, filter and active flag, so that its
    // owner is what rules it out. Treating that owner as a trigger without checking its type would
    // read the template as something it is not.
    stray.SetFilter(gcTrigger::kFilterEntity, nullptr);
    stray.SetWorld(map->GetWorld());
    stray.SetVolumeFlagsOnOff(eVolume::kActive, 0);
    gcEntity* e = Make();
    e->Activate(true, false);
    // One enter and one inside event, both from the real trigger at the same spot.
    EXPECT_EQ(Tags(), (std::vector<int>{11, 12}));
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// --- Sounds and animation --------------------------------------------------------------------

TEST_F(gcEntityPostTest, SoundNotificationsAndAnimationCompletionAreSystemMessages) {
    gcEntity* e = Make();
    Handle(e, System(51), 51);
    Handle(e, System(52), 52);
    Handle(e, System(14), 14);
    // The handle says which entity hears of the sound, and the last argument comes back as
    // parameter 0. A start sends message 51 and a stop sends 52.
    gcEntity::OnSoundEvent(eSound::kEventStarted, nullptr, nullptr, cHandle(e), 5);
    gcEntity::OnSoundEvent(eSound::kEventStopped, nullptr, nullptr, cHandle(e), 6);
    gcEntity::OnSoundEvent(eSound::kEventStarted, nullptr, nullptr, cHandle(t), 7);  // not an entity
    ASSERT_EQ(Tags(), (std::vector<int>{51, 52}));
    EXPECT_EQ(Runs()[0].params[0], 5.0f);
    EXPECT_EQ(Runs()[1].params[0], 6.0f);
    EXPECT_EQ(Runs()[0].p2, nullptr) << "no voice-over, no subtitle";
    Runs().clear();
    // Completion on layer 0 sends message 14. The call for layer 2 sends nothing, which is why one
    // run is expected from two calls.
    gcEntity::StaticOnAnimationCompleted(&e->GetModel(), 0);
    gcEntity::StaticOnAnimationCompleted(&e->GetModel(), 2);  // a partial layer's
    EXPECT_EQ(Tags(), std::vector<int>{14});
    // Indices outside the sound array.
    EXPECT_EQ(e->GetSound(-1), nullptr);
    // The number of sounds is the first index past the end; together with -1 above, both sides of
    // the array are covered.
    EXPECT_EQ(e->PlaySound(e->GetNumSounds(), eSound::ePlayInfo(cHandleT<eSoundEffect>(), 0)), nullptr);
    EXPECT_FALSE(e->IsSoundChannelReplicated(e->GetNumSounds()));
    EXPECT_EQ(e->GetAnimation(), nullptr);
}

// --- Physics events --------------------------------------------------------------------------

class gcEntityPhysicsEventTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // The four contact events are reached by counting up from the first, so this relies on
        // their enumerators being consecutive. The tags become 100 for a start, 101 for an update,
        // 102 for an end and 103 for a biped contact.
        for (int i = 0; i < 4; ++i)
            Probe(game->GetEvent(static_cast<gcGame::gcGameEvent>(gcGame::kOnContactStartRigidBody + i)), 100 + i);
    }
    // A contact event of this step between the two entities' models.
    eContactEvent& Contact(gcEntity* a, gcEntity* b, eContactEvent::eContactEventType type) {
        ePhysics* physics = ePhysics::Get();
        eSimulatedContact contact;
        contact.otherGeom = &b->GetModel();
        EXPECT_TRUE(physics->AddContactEvent(type, &a->GetModel(), contact));
        // The new event is the last in the array. The reference leads into the physics' own
        // storage, so what the caller sets through it is what the report reads. Don't use it after
        // ReportAllPhysicsEvents, which empties the array.
        eContactEvent& ev = physics->GetContactEvents()[physics->GetNumContactEvents() - 1];
        ev.type = type;
        return ev;
    }
};

TEST_F(gcEntityPhysicsEventTest, ContactsBecomeTheGamesEventsByPhaseWithTheirValuesInOrder) {
    gcEntity* a = Make();
    gcEntity* b = Make();
    struct Case {
        eContactEvent::eContactEventType type;
        int kind;
        uint16_t flags;
        int tag;  // -1: no event
        // For a start or update: a number for the kind (touching 0, impact 1, sliding 2, rolling
        // 3), then value, load, impulse and head-on factor, so 0.5, 3, 2, 4 with the values set
        // below. For an end: 4 for a soft contact, then 1 or 0 for whether each of the two models
        // is still in the world. For a biped contact: 1 or 0 for its flag.
        float params[5];
        // A model that has left the world is reported as null, in step with the 0 in its
        // parameter.
        cBase* p1;
        cBase* p2;
    } cases[] = {
        {eContactEvent::kStart, eContactEvent::kImpact, 0, 100, {1, 0.5f, 3, 2, 4}, a, b},
        {eContactEvent::kStartAndEnd, eContactEvent::kSliding, 0, 100, {2, 0.5f, 3, 2, 4}, a, b},
        {eContactEvent::kUpdate, eContactEvent::kRolling, 0, 101, {3, 0.5f, 3, 2, 4}, a, b},
        {eContactEvent::kUpdate, eContactEvent::kTouching, 0, 101, {0, 0.5f, 3, 2, 4}, a, b},
        {eContactEvent::kEnd, eContactEvent::kSoft, 0, 102, {4, 1, 1, 0, 0}, a, b},
        {eContactEvent::kEnd, eContactEvent::kSoft, eContactEvent::kGeomLeftWorld, 102, {4, 0, 1, 0, 0}, nullptr, b},
        {eContactEvent::kEnd, eContactEvent::kSoft, eContactEvent::kOtherGeomLeftWorld, 102, {4, 1, 0, 0, 0}, a,
         nullptr},
        {eContactEvent::kBiped, 0, eContactEvent::kBipedFlag, 103, {1, 0, 0, 0, 0}, a, b},
        {eContactEvent::kBiped, 0, 0, 103, {0, 0, 0, 0, 0}, a, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.kind);
        Runs().clear();
        eContactEvent& ev = Contact(a, b, c.type);
        ev.kind = c.kind;
        ev.flags = c.flags;
        // The four values all differ, so a parameter passed in the wrong place cannot match by
        // chance.
        ev.value = 0.5f;
        ev.impulse = 2.0f;
        ev.load = 3.0f;
        ev.headOnFactor = 4.0f;
        gcEntity::ReportAllPhysicsEvents();
        ASSERT_EQ(Runs().size(), 1u);
        EXPECT_EQ(Runs()[0].tag, c.tag);
        EXPECT_EQ(Runs()[0].p1, c.p1);
        EXPECT_EQ(Runs()[0].p2, c.p2);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Runs()[0].params[i], c.params[i]) << i;
        EXPECT_EQ(ePhysics::Get()->GetNumContactEvents(), 0);
    }
}

TEST_F(gcEntityPhysicsEventTest, AnImpactWithoutImpulseAppliesNothingAndSleepingContactsStay) {
    gcEntity* a = Make();
    gcEntity* b = Make();
    eContactEvent& ev = Contact(a, b, eContactEvent::kStart);
    ev.kind = eContactEvent::kImpact;
    ev.impulse = 0.0f;
    // A copy, so that changing its kind and type leaves the impact in the contact array as it was.
    // It keeps the same two models.
    eContactEvent sleeping = ev;
    sleeping.kind = eContactEvent::kTouching;
    sleeping.type = eContactEvent::kUpdate;
    ASSERT_TRUE(ePhysics::Get()->AddSleepingContactEvent(sleeping));
    gcEntity::ReportAllPhysicsEvents();
    EXPECT_EQ(Tags(), std::vector<int>{101}) << "only the sleeping body's contact";
    EXPECT_EQ(ePhysics::Get()->GetNumContactEvents(), 0);
    // The report empties the contact array but not the sleeping one. That is why the second report
    // gives tag 101 again though nothing was added in between.
    EXPECT_EQ(ePhysics::Get()->GetNumSleepingContactEvents(), 1);
    gcEntity::ReportAllPhysicsEvents();
    EXPECT_EQ(Tags(), (std::vector<int>{101, 101})) << "reported again the next step";
}

TEST_F(gcEntityPhysicsEventTest, WakeUpsSleepsAndObliterationsAreSystemMessages) {
    gcEntity* e = Make();
    gcEntity* other = Make();
    Handle(e, System(58), 58);
    Handle(e, System(59), 59);
    Handle(e, System(60), 60);
    ePhysics* physics = ePhysics::Get();
    // The second argument tells a wake-up (message 58) from a falling asleep (59). The third is
    // passed on as parameter 0, so the two wake-ups arrive with 1.0 and 0.0.
    physics->AddSleepEvent(&e->GetModel(), true, true);
    physics->AddSleepEvent(&e->GetModel(), true, false);
    physics->AddSleepEvent(&e->GetModel(), false, false);
    physics->AddObliterateEvent(&e->GetModel(), &other->GetModel(), eSurfacePropertyHandle(), eSurfacePropertyHandle(),
                                7.5f, {1, 2, 3}, {0, 0, 1});
    gcEntity::ReportAllPhysicsEvents();
    // The obliteration was added last but is reported first; the sleep events follow in the order
    // they were added.
    ASSERT_EQ(Tags(), (std::vector<int>{60, 58, 58, 59}));
    EXPECT_EQ(Runs()[0].p2, other);
    EXPECT_EQ(Runs()[0].params[0], 7.5f);
    EXPECT_EQ(Runs()[1].params[0], 1.0f) << "the wake-up's own mark";
    EXPECT_EQ(Runs()[2].params[0], 0.0f);
    EXPECT_EQ(physics->GetNumSleepEvents(), 0);
    EXPECT_EQ(physics->GetNumObliterateEvents(), 0);
}

}  // namespace
