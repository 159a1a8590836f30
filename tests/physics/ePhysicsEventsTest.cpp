// The physics world's event queues: the full contact queue's overwrite rule, how
// contacts are marked by what was queued, the merging filter, the sleeping-contact
// queue, sleep and obliterate events, and what a geom leaving the world does to them.
#include <gtest/gtest.h>

#include "physics/ePhysics.h"
#include "physics/eSimBipedContact.h"
#include "physics/eSimulatedContact.h"
#include "tests/physics/PlainGeom.h"

namespace {

using Type = eContactEvent::eContactEventType;

// Drives the physics world's queues through its public calls: a test adds contact, biped, sleep or
// obliterate events, runs at most a few operations over them and reads the slots back by index.
// Contact builds the input, Fill repeats it to reach a wanted occupancy, and Event looks into a
// slot. The world is set up and torn down around each test, so slot numbers count from zero.
// AddContactEvent also writes to the contact it is given, so a contact used for several calls
// carries its marks and previous kind from one to the next.
class ePhysicsEventsTest : public ::testing::Test {
protected:
    // P() dereferences the world pointer unchecked, so the world must exist first. A fatal failure
    // here makes gtest skip the test body.
    void SetUp() override { ASSERT_TRUE(ePhysics::Initialize()); }
    void TearDown() override { ePhysics::Uninitialize(); }
    static ePhysics& P() { return *ePhysics::Get(); }

    // A contact of the given kind against `other` with distinct measures per kind.
    static eSimulatedContact Contact(int32_t kind, const eGeom* other) {
        eSimulatedContact c;
        c.kind = kind;
        c.otherGeom = other;
        // Each speed has its own number, so an event's value tells which field it was read from:
        // 1.5 is the approach, 2.5 the sliding and 30 the rolling speed.
        c.approachSpeed = 1.5f;
        c.slidingSpeed = 2.5f;
        c.rollingSpeed = 30.0f;
        c.impulse = 4.0f;
        c.load = 0.5f;
        c.headOnFactor = 0.25f;
        c.normal = mVec3(0.0f, 0.0f, 1.0f);
        c.flags = eSimulatedContact::kAlive;
        return c;
    }
    // The fatal assertion leaves only this helper, not the test that called it, so a test that
    // depends on an exact occupancy has to check the count itself.
    void Fill(Type type, int count) {
        eSimulatedContact c = Contact(eContactEvent::kSliding, &other);
        for (int i = 0; i < count; ++i) ASSERT_TRUE(P().AddContactEvent(type, &geom, c));
    }
    // Does no range check: the index must be below the number of queued events.
    const eContactEvent& Event(int i) { return P().GetContactEvents()[i]; }

    tPlainGeom geom;
    tPlainGeom other;
};

TEST_F(ePhysicsEventsTest, QueuesAreSizedFromTheConfiguration) {
    // The tests on a full queue depend on this capacity, since their fill counts are chosen to add
    // up to exactly 1024.
    EXPECT_EQ(P().GetMaxContactEvents(), 1024);
    EXPECT_EQ(P().GetSubStepCount(), 1);
    EXPECT_EQ(P().GetVelocityIterations(), 10);
    EXPECT_EQ(P().GetPositionIterations(), 10);
    EXPECT_FLOAT_EQ(P().GetGravity(), 9.8f);
}

TEST_F(ePhysicsEventsTest, EventsCarryTheMeasureOfTheirKindAndAnEndItsPreviousKind) {
    struct Case {
        int32_t kind;
        Type type;
        int32_t eventKind;
        float value;
    };
    // The input kind and the expected event kind differ only in the last row, where the type is an
    // end.
    const Case cases[] = {
        {eContactEvent::kTouching, eContactEvent::kStart, eContactEvent::kTouching, 0.0f},
        {eContactEvent::kImpact, eContactEvent::kStartAndEnd, eContactEvent::kImpact, 1.5f},
        {eContactEvent::kSoft, eContactEvent::kStartAndEnd, eContactEvent::kSoft, 1.5f},
        {eContactEvent::kSliding, eContactEvent::kUpdate, eContactEvent::kSliding, 2.5f},
        {eContactEvent::kRolling, eContactEvent::kStart, eContactEvent::kRolling, 30.0f},
        // An end reports the kind it started as: rolling, measured as rolling.
        {eContactEvent::kSliding, eContactEvent::kEnd, eContactEvent::kRolling, 30.0f},
    };
    for (const Case& k : cases) {
        eSimulatedContact c = Contact(k.kind, &other);
        // Set in every row, so the rows that are not ends also show that a previous kind of
        // rolling does not leak into their event.
        c.previousKind = eContactEvent::kRolling;
        // Without this the new event would land behind the earlier rows' events, and slot 0 would
        // still show the first case.
        P().ClearContactEvents();
        ASSERT_TRUE(P().AddContactEvent(k.type, &geom, c));
        const eContactEvent& e = Event(0);
        EXPECT_EQ(e.type, k.type);
        EXPECT_EQ(e.kind, k.eventKind) << k.kind << " " << k.type;
        EXPECT_FLOAT_EQ(e.value, k.value) << k.kind << " " << k.type;
        EXPECT_EQ(e.geom, &geom);
        EXPECT_EQ(e.otherGeom, &other);
        EXPECT_FLOAT_EQ(e.impulse, 4.0f);
        EXPECT_FLOAT_EQ(e.load, 0.5f);
        EXPECT_FLOAT_EQ(e.headOnFactor, 0.25f);
    }
}

TEST_F(ePhysicsEventsTest, AQueuedEventMarksItsContact) {
    eSimulatedContact c = Contact(eContactEvent::kSliding, &other);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, c));
    EXPECT_TRUE(c.CheckFlags(eSimulatedContact::kStarted));
    EXPECT_FALSE(c.CheckFlags(eSimulatedContact::kEnded));
    // The start stores the contact's kind here, which is what a later end reports, even if the
    // contact has changed kind in between.
    EXPECT_EQ(c.previousKind, eContactEvent::kSliding);

    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, c));
    EXPECT_FALSE(c.CheckFlags(eSimulatedContact::kEnded));

    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kEnd, &geom, c));
    EXPECT_TRUE(c.CheckFlags(eSimulatedContact::kEnded));
    // Ending uses up the stored kind: the event is queued under it and the contact is then left
    // with none.
    EXPECT_EQ(c.previousKind, eContactEvent::kKindNone);

    eSimulatedContact once = Contact(eContactEvent::kImpact, &other);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStartAndEnd, &geom, once));
    EXPECT_TRUE(once.CheckFlags(eSimulatedContact::kStarted | eSimulatedContact::kEnded));
}

TEST_F(ePhysicsEventsTest, AFullQueueGivesAStartOrEndTheNewestLesserSlotAndDropsTheRest) {
    // Slots: updates, then a type-4 event, a biped event, then starts to the brim.
    Fill(eContactEvent::kUpdate, 1000);
    Fill(eContactEvent::kStartAndEnd, 1);
    eSimBipedContact biped;
    ASSERT_TRUE(P().AddBipedContactEvent(&geom, biped));
    // Updates take slots 0 to 999, the two single events 1000 and 1001, and these starts 1002 to
    // 1023: 1000 + 1 + 1 + 22 = 1024.
    Fill(eContactEvent::kStart, 22);
    ASSERT_EQ(P().GetNumContactEvents(), 1024);

    // The newest event that is neither start nor end is the biped one (slot 1001),
    // then the type-4 one (1000), then update 999.
    eSimulatedContact c = Contact(eContactEvent::kRolling, &geom);
    // Reporter and other geom are swapped compared with the filling events, so an overwritten slot
    // can be told from an original start by its geom.
    EXPECT_TRUE(P().AddContactEvent(eContactEvent::kStart, &other, c));
    EXPECT_EQ(Event(1001).type, eContactEvent::kStart);
    EXPECT_EQ(Event(1001).geom, &other);
    // Slot 1001 now holds a start and is no longer open to overwriting, so the choice moves down
    // to 1000, and with the next call to 999.
    EXPECT_TRUE(P().AddContactEvent(eContactEvent::kEnd, &other, c));
    EXPECT_EQ(Event(1000).type, eContactEvent::kEnd);
    EXPECT_TRUE(P().AddContactEvent(eContactEvent::kStart, &other, c));
    EXPECT_EQ(Event(999).type, eContactEvent::kStart);
    EXPECT_EQ(Event(998).type, eContactEvent::kUpdate);
    // Overwriting replaces an event in place, so the count stays at the capacity.
    EXPECT_EQ(P().GetNumContactEvents(), 1024);

    // Other types are dropped, and leave the contact unmarked.
    eSimulatedContact dropped = Contact(eContactEvent::kImpact, &other);
    EXPECT_FALSE(P().AddContactEvent(eContactEvent::kUpdate, &geom, dropped));
    EXPECT_FALSE(P().AddContactEvent(eContactEvent::kStartAndEnd, &geom, dropped));
    EXPECT_FALSE(dropped.CheckFlags(eSimulatedContact::kStarted));
    EXPECT_FALSE(P().AddBipedContactEvent(&geom, biped));
}

TEST_F(ePhysicsEventsTest, AFullQueueOfStartsAndEndsDropsEvenAStart) {
    // 512 + 512 fills all 1024 slots with events that may not be overwritten, which leaves an
    // incoming start nowhere to go.
    Fill(eContactEvent::kStart, 512);
    Fill(eContactEvent::kEnd, 512);
    eSimulatedContact c = Contact(eContactEvent::kSliding, &other);
    EXPECT_FALSE(P().AddContactEvent(eContactEvent::kStart, &geom, c));
    // A contact is marked as started only when its event really got a slot.
    EXPECT_FALSE(c.CheckFlags(eSimulatedContact::kStarted));
}

TEST_F(ePhysicsEventsTest, ABipedEventHasKindZeroNoMeasuresAndTheGroundFlag) {
    eSimBipedContact biped;
    biped.point = mVec3(1.0f, 2.0f, 3.0f);
    biped.normal = mVec3(0.0f, 0.0f, -1.0f);  // into the floor
    biped.geom = &other;
    biped.flags = eSimBipedContact::kLive | eSimBipedContact::kGround;
    ASSERT_TRUE(P().AddBipedContactEvent(&geom, biped));
    const eContactEvent& e = Event(0);
    EXPECT_EQ(e.type, eContactEvent::kBiped);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.value, 0.0f);
    EXPECT_EQ(e.impulse, 0.0f);
    EXPECT_EQ(e.load, 0.0f);
    EXPECT_EQ(e.headOnFactor, 0.0f);
    // Compares the whole field, so the contact's kLive bit must not come through along with the
    // ground bit.
    EXPECT_EQ(e.flags, eContactEvent::kBipedFlag);
    EXPECT_EQ(e.otherGeom, &other);
    EXPECT_EQ(e.position, mVec3(1.0f, 2.0f, 3.0f));
    // Events point from the other body towards the reporting one: up, out of the floor.
    EXPECT_EQ(e.normal, mVec3(0.0f, 0.0f, 1.0f));
}

TEST_F(ePhysicsEventsTest, TheFilterFoldsRepeatedEventsIntoTheLaterCopy) {
    eSimulatedContact a = Contact(eContactEvent::kImpact, &other);
    // Copied before a is queued, so b starts without the marks that queueing leaves on a.
    eSimulatedContact b = a;
    b.approachSpeed = 3.5f;
    b.impulse = 6.0f;
    b.load = 1.5f;
    b.headOnFactor = 0.75f;
    eSimulatedContact started = Contact(eContactEvent::kSliding, &other);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, a));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, started));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, started));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, b));
    P().FilterContactEvents();
    // The earlier copy is blanked in place and not removed, so the other events keep their slots.
    // The pair is found although two other events lie between.
    EXPECT_EQ(Event(0).type, eContactEvent::kNone);
    const eContactEvent& merged = Event(3);
    EXPECT_EQ(merged.type, eContactEvent::kUpdate);
    // Impulse and load are summed, 4 + 6 and 0.5 + 1.5, while the value and the head-on factor are
    // averaged, the latter as (0.25 + 0.75) / 2.
    EXPECT_FLOAT_EQ(merged.impulse, 10.0f);
    EXPECT_FLOAT_EQ(merged.load, 2.0f);
    EXPECT_FLOAT_EQ(merged.value, 2.5f);  // (1.5 + 3.5) / 2
    EXPECT_FLOAT_EQ(merged.headOnFactor, 0.5f);
    // Two equal starts of a sliding contact are neither updates nor one-shot kinds.
    EXPECT_EQ(Event(1).type, eContactEvent::kStart);
    EXPECT_EQ(Event(2).type, eContactEvent::kStart);
}

TEST_F(ePhysicsEventsTest, EventsDifferingInGeomOrKindStayApart) {
    tPlainGeom third;
    eSimulatedContact a = Contact(eContactEvent::kImpact, &other);
    eSimulatedContact otherGeom = Contact(eContactEvent::kImpact, &third);
    eSimulatedContact otherKind = Contact(eContactEvent::kSliding, &other);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, a));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, otherGeom));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &geom, otherKind));
    // Differs from slot 0 only in the reporting geom. All four events are updates, so their type
    // cannot be what keeps them apart.
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kUpdate, &other, a));
    P().FilterContactEvents();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Event(i).type, eContactEvent::kUpdate) << i;
}

TEST_F(ePhysicsEventsTest, TouchingSoftAndBipedEventsMoveToTheSleepingQueueOnce) {
    tPlainGeom third;
    eSimulatedContact touching = Contact(eContactEvent::kTouching, &other);
    eSimulatedContact soft = Contact(eContactEvent::kSoft, &other);
    eSimulatedContact sliding = Contact(eContactEvent::kSliding, &other);
    eSimulatedContact elsewhere = Contact(eContactEvent::kTouching, &other);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, touching));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, touching));  // repeats the first
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStartAndEnd, &geom, soft));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, sliding));
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &third, elsewhere));
    P().MoveContactEventsToSleepingList(&geom);

    EXPECT_EQ(Event(0).type, eContactEvent::kNone);
    EXPECT_EQ(Event(1).type, eContactEvent::kNone);
    // Moved events leave blanked slots behind, so the events that stay keep their indices.
    EXPECT_EQ(Event(2).type, eContactEvent::kNone);
    EXPECT_EQ(Event(3).type, eContactEvent::kStart);  // sliding stays
    EXPECT_EQ(Event(4).type, eContactEvent::kStart);  // another geom's
    // Three slots were blanked but only two events arrived: the repeated touching event is
    // dropped, not queued twice.
    ASSERT_EQ(P().GetNumSleepingContactEvents(), 2);
    EXPECT_EQ(P().GetSleepingContactEvents()[0].kind, eContactEvent::kTouching);
    EXPECT_EQ(P().GetSleepingContactEvents()[1].kind, eContactEvent::kSoft);

    P().MoveContactEventsToSleepingList(&third);
    ASSERT_EQ(P().GetNumSleepingContactEvents(), 3);
    // Clearing one geom moves the queue's last event into the freed slots.
    P().ClearSleepingContactEvents(&geom);
    // The queue held geom's touching and soft events, then third's. Both of geom's go and third's
    // ends up in slot 0, so indices into this queue do not survive a clear.
    ASSERT_EQ(P().GetNumSleepingContactEvents(), 1);
    EXPECT_EQ(P().GetSleepingContactEvents()[0].geom, &third);
    // Null here means every geom, unlike in InvalidateCacheEntries, where it does nothing.
    P().ClearSleepingContactEvents(nullptr);
    EXPECT_EQ(P().GetNumSleepingContactEvents(), 0);
}

TEST_F(ePhysicsEventsTest, SleepEventsCarryWakeAndInitialBitsUpToTheirCapacity) {
    ASSERT_TRUE(P().AddSleepEvent(&geom, true, true));
    ASSERT_TRUE(P().AddSleepEvent(&geom, false, false));
    ASSERT_TRUE(P().AddSleepEvent(&other, true, false));
    // Bit 1 stands for waking, bit 2 for falling asleep and bit 4 for an initial event, so an
    // initial wake-up is 1 + 4 = 5.
    EXPECT_EQ(P().GetSleepEvent(0).flags, 5);
    EXPECT_TRUE(P().GetSleepEvent(0).IsWakeUpEvent());
    EXPECT_EQ(P().GetSleepEvent(1).flags, 2);
    EXPECT_FALSE(P().GetSleepEvent(1).IsWakeUpEvent());
    EXPECT_EQ(P().GetSleepEvent(2).flags, 1);
    // Three events are already queued, so 61 more reach the capacity of 64. The next one is
    // refused, with no overwriting as in the contact queue.
    for (int i = 3; i < 64; ++i) ASSERT_TRUE(P().AddSleepEvent(&other, true, false));
    EXPECT_FALSE(P().AddSleepEvent(&other, true, false));
    EXPECT_EQ(P().GetNumSleepEvents(), 64);
}

TEST_F(ePhysicsEventsTest, AGeomLeavingTheWorldFlagsItsContactEventsAndDropsItsSleepEvents) {
    tPlainGeom third;
    eSimulatedContact c = Contact(eContactEvent::kSliding, &other);
    eSimulatedContact d = Contact(eContactEvent::kSliding, &third);
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, c));   // other is the other geom
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &other, d));  // other reports
    ASSERT_TRUE(P().AddContactEvent(eContactEvent::kStart, &geom, d));   // neither
    // The sleeping queue gets its own entry for this event, which has to be flagged separately
    // from slot 0.
    ASSERT_TRUE(P().AddSleepingContactEvent(Event(0)));
    ASSERT_TRUE(P().AddSleepEvent(&other, true, false));
    ASSERT_TRUE(P().AddSleepEvent(&geom, true, false));
    // The leaving geom's sleep events lie on both sides of geom's, so removal has to cope with a
    // match at the first and at the last position.
    ASSERT_TRUE(P().AddSleepEvent(&other, false, false));
    ASSERT_TRUE(P().AddObliterateEvent(nullptr, &other, {}, {}, 5.0f, mVec3(0, 0, 0), mVec3(0, 0, 1)));

    P().InvalidateCacheEntries(&other);
    // Contact events stay in their slots and only gain a flag that says which of the two geoms has
    // left.
    EXPECT_EQ(Event(0).flags, eContactEvent::kOtherGeomLeftWorld);
    EXPECT_EQ(Event(1).flags, eContactEvent::kGeomLeftWorld);
    EXPECT_EQ(Event(2).flags, 0);
    EXPECT_EQ(P().GetSleepingContactEvents()[0].flags, eContactEvent::kOtherGeomLeftWorld);
    ASSERT_EQ(P().GetNumSleepEvents(), 1);
    EXPECT_EQ(P().GetSleepEvent(0).geom, &geom);
    ASSERT_EQ(P().GetNumObliterateEvents(), 1);
    // The obliterate event is neither dropped nor flagged: it stays queued with its pointer to the
    // leaving geom set to null.
    EXPECT_EQ(P().GetObliterateEvents()[0].other, nullptr);

    P().InvalidateCacheEntries(nullptr);  // nothing
    EXPECT_EQ(P().GetNumSleepEvents(), 1);
}

TEST_F(ePhysicsEventsTest, ResetEmptiesTheContactQueueAndTheWakeBoxes) {
    Fill(eContactEvent::kStart, 3);
    P().AddWakeBox(mBox(mVec3(0, 0, 0), mVec3(1, 1, 1)), false);
    P().Reset();
    EXPECT_EQ(P().GetNumContactEvents(), 0);
    EXPECT_EQ(P().GetNumWakeBoxes(), 0);
}

}  // namespace
