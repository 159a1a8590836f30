// State machine data read from its blocks: the virtual table and the derived-state
// lookups of a machine and its base, sub-objects, the old forms and their
// conversion, rings in the data, copies, and damaged files.
#include "script/gcStateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "script/gcFlowControl.h"
#include "tests/script/MachineFixture.h"

namespace machinetest {
namespace {

// The low 16 bits hold the slot and the high 16 bits the salt, so 0x00010001 splits into salt 1
// and slot 1.
constexpr uint32_t kDefaultSub = 0x00010001u;  // "Default" made in slot 1: salt 1

class gcStateMachineTest : public MachineTest {};

TEST_F(gcStateMachineTest, MachineWithoutBaseOrStatesHasEmptyTable) {
    gcStateMachine* m = Machine(1, MachineData{});
    // This machine exists so that the lookup below can be given a reference that names a real
    // state but belongs to a machine m does not derive from.
    gcStateMachine* other = Machine(2, Data({State("A", 0)}));
    EXPECT_EQ(m->GetVirtualTable().GetSize(), 0);
    EXPECT_TRUE(m->GetVirtualState(Ref(m, Sub(0))).IsEmpty());
    EXPECT_TRUE(m->GetVirtualState(Ref(other, Sub(0))).IsEmpty());
    EXPECT_TRUE(m->GetInitialState().IsEmpty());
}

// Base B: P (slot 0), R (slot 1, child of P). Derived D: Q overrides P, X is a child of
// P, Y a child of R. Tables worked out by hand: B [B.P, B.R]; D [D.Q, B.R, D.X, D.Y].
class DerivedMachine : public MachineTest {
protected:
    // The base is made first because the derived machine's data refers to machine 1, both as its
    // base and in its states' links.
    void SetUp() override {
        MachineTest::SetUp();
        // R's link carries no override flag, so it names a parent: P in slot 0 of the same
        // machine.
        base = Machine(1, Data({State("P", 0), State("R", 1, SR(1, Sub(0)))}, {}, SR(1, Sub(0))));
        // With the last flag set, Q's link names the state it overrides; X and Y have no flag, so
        // their links name parents. The links and the initial state all point into machine 1, so
        // the tests get machine 2's own states back only if the overrides are followed.
        derived = Machine(2, Data({State("Q", 0, SR(1, Sub(0)), true), State("X", 1, SR(1, Sub(0))), State("Y", 2, SR(1, Sub(1)))},
                                  R<gcStateMachine>(1), SR(1, Sub(0))));
        // It has no base and nothing derives from it, so its state Z is a valid reference that
        // lies off the chain of both other machines.
        other = Machine(3, Data({State("Z", 0)}));
    }
    gcStateMachine* base = nullptr;
    gcStateMachine* derived = nullptr;
    gcStateMachine* other = nullptr;
};

TEST_F(DerivedMachine, TablesPlaceOverridesAtTheirBaseStatesIndex) {
    ASSERT_EQ(base->GetVirtualTable().GetSize(), 2);
    EXPECT_EQ(base->GetVirtualTable()[0], Ref(base, Sub(0)));
    EXPECT_EQ(base->GetVirtualTable()[1], Ref(base, Sub(1)));
    // Q takes index 0 because P had it, and R keeps index 1 by inheritance. X and Y override
    // nothing, so they are appended after the base's two entries, in slot order, at 2 and 3.
    const gcStateRef expected[] = {Ref(derived, Sub(0)), Ref(base, Sub(1)), Ref(derived, Sub(1)), Ref(derived, Sub(2))};
    ASSERT_EQ(derived->GetVirtualTable().GetSize(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(derived->GetVirtualTable()[i], expected[i]) << i;
    // An override shares the table index of the state it replaces; this is what lets one index
    // lead to either version, depending on the machine whose table is used.
    EXPECT_EQ(derived->GetState(0)->GetVirtualTableIndex(), 0);
}

TEST_F(DerivedMachine, VirtualStateIsTheMostDerivedVersion) {
    EXPECT_EQ(derived->GetVirtualState(Ref(base, Sub(0))), Ref(derived, Sub(0)));
    EXPECT_EQ(base->GetVirtualState(Ref(base, Sub(0))), Ref(base, Sub(0)));
    // R has no override in the derived machine, so the most derived version is still the base's
    // own state.
    EXPECT_EQ(derived->GetVirtualState(Ref(base, Sub(1))), Ref(base, Sub(1)));
    // The override takes its base state's name.
    EXPECT_EQ(Name(Ref(derived, Sub(0))), "P");
    // Not on the chain: an unrelated machine's state, or the derived one asked of the base.
    EXPECT_TRUE(derived->GetVirtualState(Ref(other, Sub(0))).IsEmpty());
    EXPECT_TRUE(base->GetVirtualState(Ref(derived, Sub(0))).IsEmpty());
    // A wrong salt names nothing.
    EXPECT_TRUE(derived->GetVirtualState(Ref(base, fixture::SubHandle(0, 99))).IsEmpty());
}

TEST_F(DerivedMachine, ParentsResolveToTheRunningMachinesOverride) {
    EXPECT_EQ(derived->GetParentState(Ref(derived, Sub(1))), Ref(derived, Sub(0)));
    // R's stored parent is the base's P, but asked through the derived machine the answer is Q.
    // The next check asks the base about the same state and gets P, so the machine asked decides
    // the result, not the machine owning the state.
    EXPECT_EQ(derived->GetParentState(Ref(base, Sub(1))), Ref(derived, Sub(0)));
    EXPECT_EQ(base->GetParentState(Ref(base, Sub(1))), Ref(base, Sub(0)));
    // Y's parent R is not overridden, so the answer stays in the base machine even though the
    // derived machine is asked.
    EXPECT_EQ(derived->GetParentState(Ref(derived, Sub(2))), Ref(base, Sub(1)));
    // The override keeps the place of P, a root.
    EXPECT_TRUE(derived->GetParentState(Ref(derived, Sub(0))).IsEmpty());
    // Overrides have no parent link of their own, so X's link was turned into the
    // derived machine's P, which is Q.
    EXPECT_EQ(derived->GetState(1)->m_link, Ref(derived, Sub(0)));
}

TEST_F(DerivedMachine, InitialStateAndFindDerivedState) {
    // The data gives machine 1's P as the initial state of both machines. The derived one answers
    // with Q, so the stored state has been carried over to its override.
    EXPECT_EQ(derived->GetInitialState(), Ref(derived, Sub(0)));
    EXPECT_EQ(base->GetInitialState(), Ref(base, Sub(0)));
    EXPECT_EQ(derived->FindDerivedState(Ref(base, Sub(0))), Ref(derived, Sub(0)));
    EXPECT_EQ(derived->FindDerivedState(Ref(base, Sub(1))), Ref(base, Sub(1)));
    EXPECT_TRUE(derived->FindDerivedState(Ref(other, Sub(0))).IsEmpty());
    // This goes the opposite way to the lookups above: from the override Q back along its link to
    // P, which overrides nothing.
    EXPECT_EQ(derived->GetState(0)->GetBaseMostState(), Ref(base, Sub(0)));
}

TEST_F(DerivedMachine, CopyNamesItsOwnStates) {
    // The derived machine, with a handler and a state function, copied into a machine
    // of its own: references into the source machine name the copy.
    MachineData data = Data({State("Q", 0, SR(1, Sub(0)), true), State("X", 1, SR(1, Sub(0)))}, R<gcStateMachine>(1),
                            SR(2, Sub(1)));
    // Functions have slots of their own: F uses Sub(0) although state Q uses Sub(0) too. The
    // handler below relies on that, naming X by Sub(1) as its target and F by Sub(0) as its
    // function.
    data.functions = {StateFunctionData{"F", Sub(0), {Return(Num(4))}}};
    HandlerData h;
    h.kind = 2;
    h.target = SR(2, Sub(1));
    h.function = SR(2, Sub(0));
    data.states[1]->handlers.push_back(h);
    // Reading under an id already in use fills the existing machine, so derived still points to it
    // and now holds the handler and the function. The returned pointer is not needed.
    Machine(2, data);
    cGroup* group = set->FindGroup(gcStateMachine::Type());
    gcStateMachine* copy = static_cast<gcStateMachine*>(group->CopyObject(derived, G(9), &objects));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBaseMachine(), base);
    // The source names its own state X, machine 2 slot 1, as initial. In the copy the same slot is
    // named, but in the copy itself.
    EXPECT_EQ(copy->GetInitialState(), Ref(copy, Sub(1)));
    ASSERT_EQ(copy->GetNumStates(), 2);
    // The states must be separate objects; if they were shared, rewriting the references for the
    // copy would change the source as well.
    EXPECT_NE(copy->GetState(1), derived->GetState(1));
    const gcStateHandler* handler = copy->GetState(1)->m_handlers.Get(0);
    ASSERT_NE(handler, nullptr);
    // Target, function and parent link all named machine 2 in the source. Each must name the copy
    // now, or running the copy would lead back into the machine it was made from.
    EXPECT_EQ(handler->m_targetState, Ref(copy, Sub(1)));
    EXPECT_EQ(handler->m_function.Get(), copy);
    EXPECT_EQ(copy->GetState(1)->m_link, Ref(copy, Sub(0)));
    // The override still names the base machine's state.
    EXPECT_EQ(copy->GetState(0)->m_link, Ref(base, Sub(0)));
    // Lookups by base state work on the copy as well, so it has a virtual table with its own Q in
    // P's place.
    EXPECT_EQ(copy->GetVirtualState(Ref(base, Sub(0))), Ref(copy, Sub(0)));
    EXPECT_EQ(copy->GetParentState(Ref(copy, Sub(1))), Ref(copy, Sub(0)));
    ASSERT_NE(copy->GetFunction(0), nullptr);
    EXPECT_EQ(copy->GetFunction(0)->m_subHandle.GetValue(), Sub(0));
    // The test frees the copy itself, after the last check that reads from it.
    delete copy;
}

TEST_F(DerivedMachine, VisitsReachBaseStatesFunctionsAndHandlers) {
    std::vector<cBase*> seen;
    // The lambda captures nothing; the list reaches it through the user pointer and must be cast
    // back to exactly the type passed in.
    derived->VisitReferences(0x100000, nullptr, [](cBase*, cBase* to, void* user) {
        static_cast<std::vector<cBase*>*>(user)->push_back(to);
    }, &seen, 0);
    // Only presence is checked, so the order of the visits and repeated visits do not matter. The
    // casts give the three pointers one common type for the list.
    for (cBase* expected : {static_cast<cBase*>(base), static_cast<cBase*>(derived->GetState(0)),
                            static_cast<cBase*>(derived->GetState(2))})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end());
}

TEST_F(gcStateMachineTest, ReadingAgainKeepsTheStatesOfPresentSlots) {
    gcStateMachine* m = Machine(1, Data({State("A", 0), State("B", 1), State("C", 2)}));
    gcState* a = m->GetState(0);
    gcState* c = m->GetState(2);
    // Slot 1 is left out this time. A and C get new names, while the pointers taken before the
    // second read must stay valid, because other objects may hold them.
    Machine(1, Data({State("A2", 0), std::nullopt, State("C2", 2)}));
    // The count is of slots, not of live states: the hole at slot 1 is still counted, and C keeps
    // its slot number and so its handle.
    ASSERT_EQ(m->GetNumStates(), 3);
    EXPECT_EQ(m->GetState(0), a);
    EXPECT_EQ(m->GetState(1), nullptr);
    EXPECT_EQ(m->GetState(2), c);
    EXPECT_EQ(Name(Ref(m, Sub(2))), "C2");
    // Empty slots get no table entry, so three slots with one hole give two entries.
    ASSERT_EQ(m->GetVirtualTable().GetSize(), 2);
}

TEST_F(gcStateMachineTest, SubObjectsAreCheckedBySaltAndSlot) {
    gcStateMachine* m = Machine(1, Data({State("A", 0), std::nullopt, State("C", 2)}));
    using H = cSubHandleT<gcState>;
    // With a handle to slot 0, the second argument chooses the slot reached: 0 gives A, 2 gives C,
    // and 1 hits the hole and gives null. The values 3 and -1 lie just past either end of the
    // array.
    EXPECT_EQ(m->GetSubObject(H(Sub(0)), 0), m->GetState(0));
    EXPECT_EQ(m->GetSubObject(H(Sub(0)), 2), m->GetState(2));
    EXPECT_EQ(m->GetSubObject(H(Sub(0)), 1), nullptr);
    EXPECT_FALSE(m->IsValid(H(Sub(0)), 1));
    EXPECT_TRUE(m->IsValid(H(Sub(0)), 2));
    EXPECT_EQ(m->GetSubObject(H(Sub(0)), 3), nullptr);
    EXPECT_EQ(m->GetSubObject(H(Sub(0)), -1), nullptr);
    // Adding 0x20000 raises the salt by 2 and leaves the slot and the salt's lowest bit as they
    // were, so the salt mismatch alone makes this null.
    EXPECT_EQ(m->GetSubObject(H(Sub(2) + 0x20000u), 0), nullptr);
    EXPECT_EQ(m->GetSubObject(H(), 0), nullptr);
    // A handle is made only for a slot that holds a state; the hole and the index one past the end
    // both give an empty reference.
    EXPECT_EQ(m->GetStateHandle(2), Ref(m, Sub(2)));
    EXPECT_TRUE(m->GetStateHandle(1).IsEmpty());
    EXPECT_TRUE(m->GetStateHandle(3).IsEmpty());
}

TEST_F(gcStateMachineTest, NewStatesFillTheFirstEmptySlotWithAnOddSalt) {
    // Two slots with a hole at 1: the first new state must fill the hole before the array grows.
    gcStateMachine* m = Machine(1, Data({State("A", 0), std::nullopt}));
    gcStateRef ref;
    gcState* s = m->CreateSubObject(gcState::Type(), &ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m->GetState(1), s);
    EXPECT_EQ(s->m_subHandle.GetIndex(), 1);
    // The salt is the upper half of the handle; its lowest bit must be set in a newly made one.
    EXPECT_EQ((s->m_subHandle.GetValue() >> 16) & 1u, 1u);
    EXPECT_EQ(ref.GetSubObject(0), s);
    // No hole is left, so this state goes to the end, at slot 2.
    gcState* appended = m->CreateSubObject(gcState::Type(), &ref);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(m->GetState(2), appended);
    // The machine does not make a state function through this call. The reference still names the
    // appended state at this point, so the check after it shows that failure clears the result.
    EXPECT_EQ(m->CreateSubObject(gcStateFunction::Type(), &ref), nullptr);
    EXPECT_TRUE(ref.IsEmpty());
}

// --- Old forms ---------------------------------------------------------------------------------

TEST_F(gcStateMachineTest, Version3StatesMoveToTheirSlotsUnderADefaultState) {
    // The states are listed as E, A, C on purpose: the slot in each handle, not the place in the
    // list, must decide where a state goes.
    gcStateMachine* m =
        Machine(1, Data({State("E", 5), State("A", 0), State("C", 2)}, {}, {}, 3));
    // The highest slot is 5, so there are six slots. A, C and E take 0, 2 and 5, and "Default"
    // goes into the first hole, slot 1, leaving 3 and 4 empty.
    ASSERT_EQ(m->GetNumStates(), 6);
    const char* names[] = {"A", "Default", "C", nullptr, nullptr, "E"};
    for (int i = 0; i < 6; ++i) {
        if (!names[i]) {
            EXPECT_EQ(m->GetState(i), nullptr) << i;
            continue;
        }
        ASSERT_NE(m->GetState(i), nullptr) << i;
        EXPECT_STREQ(m->GetState(i)->GetNameRef().Get(), names[i]);
    }
    EXPECT_EQ(m->GetState(1)->m_subHandle.GetValue(), kDefaultSub);
    // None of the three states had a parent in the data, so each is put under "Default", which is
    // itself a root.
    for (int slot : {0, 2, 5}) EXPECT_EQ(m->GetParentState(Ref(m, Sub(slot))), Ref(m, kDefaultSub)) << slot;
    EXPECT_TRUE(m->GetParentState(Ref(m, kDefaultSub)).IsEmpty());
}

TEST_F(gcStateMachineTest, Version4WithoutDefaultHandlersStillMakesDefault) {
    // The table's entry for slot 50 lies outside what the old table can address and
    // is dropped: the array does not grow to 51 slots.
    MachineData data = Data({State("A", 0), State("B", 1)}, {}, {}, 4);
    // The handle in an entry gives the slot, not the entry's position: the third entry, at
    // position 2, describes slot 1. The unused second entry adds nothing.
    data.oldTable = {OldTableEntry{true, Sub(0), {}}, OldTableEntry{false, 0, {}}, OldTableEntry{true, Sub(1), {}},
                     OldTableEntry{true, fixture::SubHandle(50, 3), {}}};
    gcStateMachine* m = Machine(1, data);
    // Slots 0 and 1 are taken and there is no hole, so "Default" is appended at 2. The data has no
    // default handlers, and the state is made all the same.
    ASSERT_EQ(m->GetNumStates(), 3);
    ASSERT_NE(m->GetState(2), nullptr);
    EXPECT_STREQ(m->GetState(2)->GetNameRef().Get(), "Default");
    const uint32_t defaultSub = fixture::SubHandle(2, 1);
    EXPECT_EQ(m->GetParentState(Ref(m, Sub(0))), Ref(m, defaultSub));
    EXPECT_EQ(m->GetParentState(Ref(m, Sub(1))), Ref(m, defaultSub));
}

TEST_F(gcStateMachineTest, Version4TableLinksOverrideTheBaseMachinesStates) {
    gcStateMachine* base = Machine(1, Data({State("P", 0)}));
    // Slot 1 comes from the table alone; its link names the base machine's P, so it
    // overrides P. "Default" goes after it.
    MachineData data = Data({State("A", 0)}, R<gcStateMachine>(1), {}, 4);
    data.oldTable = {OldTableEntry{true, Sub(0), {}}, OldTableEntry{true, Sub(1), SR(1, Sub(0))}};
    gcStateMachine* m = Machine(2, data);
    // A is at 0, the state known only from the table at 1, and "Default" at 2. The table must be
    // applied before "Default" picks its slot, or it would take slot 1 and clash with the table's
    // handle.
    ASSERT_EQ(m->GetNumStates(), 3);
    ASSERT_NE(m->GetState(1), nullptr);
    EXPECT_EQ(m->GetState(1)->m_subHandle.GetValue(), Sub(1));
    EXPECT_TRUE(m->GetState(1)->OverridesBase());
    EXPECT_EQ(m->GetVirtualState(Ref(base, Sub(0))), Ref(m, Sub(1)));
    EXPECT_EQ(Name(Ref(m, Sub(1))), "P");
    EXPECT_STREQ(m->GetState(2)->GetNameRef().Get(), "Default");
}

TEST_F(gcStateMachineTest, ConvertedEventHandlerStartsWithOldCommentsAndRunsNothing) {
    HandlerData h;
    h.isDefault = true;
    h.kind = 1;
    h.event = fixture::EventRecord({Mark(1)});
    h.exclusiveTo = {SR(1, Sub(0))};
    h.exceptIn = {SR(1, Sub(7))};
    HandlerData plain;
    plain.isDefault = true;
    plain.kind = 2;
    plain.exclusiveTo = {SR(1, Sub(0))};
    MachineData data = Data({State("Shut", 0)}, {}, {}, 3);
    data.name = "Door";
    // The empty middle entry is dropped in conversion, so the two real handlers end up next to
    // each other, at 0 and 1.
    data.defaultHandlers = {h, std::nullopt, plain};
    gcStateMachine* m = Machine(1, data);
    const gcState* fallback = m->GetState(1);
    ASSERT_NE(fallback, nullptr);
    ASSERT_EQ(fallback->m_handlers.GetSize(), 2);
    const gcStateHandler* converted = fallback->m_handlers.Get(0);
    EXPECT_EQ(converted->m_nKind, 1);
    gcEvent* event = converted->m_event.Get();
    ASSERT_NE(event, nullptr);
    // Two comments record the old state lists, with the exceptions first, and one more action
    // follows them.
    ASSERT_EQ(event->GetActions().GetSize(), 3);
    const gcDoComment* first = dcast<const gcDoComment*>(event->GetActions().Get(0));
    const gcDoComment* second = dcast<const gcDoComment*>(event->GetActions().Get(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetString(), "{Old} Except in: [Door.???]");
    EXPECT_STREQ(second->GetString(), "{Old} Exclusive to: [Door.Shut]");
    // The event holds Mark(1), yet applying it leaves the list of marks empty: the old actions
    // must not take effect after conversion.
    event->Apply(gcEventParams(), gcEventStackData());
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(fallback->m_handlers.Get(1)->m_nKind, 2);
}

TEST_F(gcStateMachineTest, DerivedOldMachineDefaultOverridesTheBasesDefault) {
    Machine(1, Data({State("A", 0)}, {}, {}, 3));
    gcStateMachine* base = static_cast<gcStateMachine*>(set->FindGroup(gcStateMachine::Type())->FindObject(G(1)));
    // Each machine has one state in slot 0, so each "Default" lands in slot 1. The two have the
    // same sub-handle, and only the machine in the reference tells them apart.
    gcStateMachine* m = Machine(2, Data({State("B", 0)}, R<gcStateMachine>(1), {}, 3));
    const gcState* fallback = m->GetState(1);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->OverridesBase());
    // The derived "Default" takes over the base's table entry, so a lookup starting from the
    // base's default state ends in this machine.
    EXPECT_EQ(m->GetVirtualState(Ref(base, kDefaultSub)), Ref(m, kDefaultSub));
    EXPECT_EQ(m->GetParentState(Ref(m, Sub(0))), Ref(m, kDefaultSub));
}

// --- Bad data ------------------------------------------------------------------------------------

TEST_F(gcStateMachineTest, RingsOfMachinesAndStatesLoadAndEnd) {
    // A machine deriving from itself whose two states override each other.
    Empty(1);
    gcStateMachine* self = Machine(1, Data({State("A", 0, SR(1, Sub(1)), true), State("B", 1, SR(1, Sub(0)), true)},
                                           R<gcStateMachine>(1)));
    // The ring is cut: the machine counts as having no base, both states are its own.
    EXPECT_EQ(self->GetVirtualTable().GetSize(), 2);
    // The results are not compared. What counts is that both calls return although each state's
    // link leads to the other.
    for (int i = 0; i < 2; ++i) {
        self->GetParentState(Ref(self, Sub(i)));
        self->GetState(i)->GetBaseMostState();
    }
    // Two states that are each other's parent.
    gcStateMachine* loop = Machine(2, Data({State("A", 0, SR(2, Sub(1))), State("B", 1, SR(2, Sub(0)))}));
    // A parent lookup takes a single step, so even in a ring it simply gives the other state.
    EXPECT_EQ(loop->GetParentState(Ref(loop, Sub(0))), Ref(loop, Sub(1)));
    EXPECT_EQ(loop->GetParentState(Ref(loop, Sub(1))), Ref(loop, Sub(0)));
    // Two machines deriving from each other.
    Empty(3);
    // Both machines exist before either is read, so the data of 3 can refer to 4 while 4 is still
    // empty.
    Empty(4);
    Machine(3, Data({State("C", 0)}, R<gcStateMachine>(4)));
    gcStateMachine* four = Machine(4, Data({State("D", 0)}, R<gcStateMachine>(3)));
    // Four's chain is [4, 3]: three's state first, then four's own.
    EXPECT_EQ(four->GetVirtualTable().GetSize(), 2);
}

TEST_F(gcStateMachineTest, OverrideOfAStateWithoutTableIndexIsPlacedAsItsOwn) {
    gcStateMachine* loose = Empty(3);
    gcStateRef looseRef;
    // The state is added without building a table afterwards, so its index is still -1, as the
    // next check confirms before the test relies on it.
    ASSERT_NE(loose->CreateSubObject(gcState::Type(), &looseRef), nullptr);
    ASSERT_EQ(looseRef.GetSubObject(0)->GetVirtualTableIndex(), -1);
    Machine(1, Data({State("P", 0)}));
    gcStateMachine* d = Machine(2, Data({State("Q", 0)}, R<gcStateMachine>(1)));
    // The new base state belongs to machine 3, which is not on this machine's chain. The table was
    // built before this change, so it must be built again for the link to count.
    d->GetState(0)->SetBaseState(looseRef);
    d->BuildVirtualTable();
    // P keeps index 0. The -1 from the loose state must not be used as a position; Q is appended
    // at index 1 instead.
    ASSERT_EQ(d->GetVirtualTable().GetSize(), 2);
    EXPECT_EQ(d->GetVirtualTable()[1], Ref(d, Sub(0)));
    EXPECT_EQ(d->GetState(0)->GetVirtualTableIndex(), 1);
}

TEST_F(gcStateMachineTest, VersionsOutsideTheirWindowsFail) {
    bool ok = true;
    // Versions 2 and 6 lie just outside the range 3 to 5 that the other tests read successfully.
    Machine(1, Data({}, {}, {}, 2), &ok);
    EXPECT_FALSE(ok);
    Machine(2, Data({}, {}, {}, 6), &ok);
    EXPECT_FALSE(ok);
    // A state block of version 3 is stepped over: the state stays as the table made it.
    StateData bad = State("A", 0);
    bad.version = 3;
    gcStateMachine* three = Machine(3, Data({bad}), &ok);
    EXPECT_TRUE(ok);
    ASSERT_NE(three->GetState(0), nullptr);
    EXPECT_EQ(three->GetState(0)->m_subHandle.GetValue(), Sub(0));
    // The name "A" is inside the skipped state block, so it is not read; the handle survives
    // because it comes from the machine's table.
    EXPECT_STREQ(three->GetState(0)->GetNameRef().Get(), "");
    // A handler whose base block has another version stays as made: no message, kind 4.
    HandlerData h;
    h.kind = 1;
    h.baseVersion = 4;
    StateData s = State("B", 0);
    s.handlers = {h};
    gcStateMachine* m = Machine(4, Data({s}), &ok);
    ASSERT_NE(m->GetState(0), nullptr);
    ASSERT_EQ(m->GetState(0)->m_handlers.GetSize(), 1);
    EXPECT_EQ(m->GetState(0)->m_handlers.Get(0)->m_nKind, 4);
}

TEST_F(gcStateMachineTest, CountsLargerThanTheBlockFailTheRead) {
    const struct {
        // Each version is tried with a count far too large and with a negative one, because the
        // current and the old form are separate cases.
        uint32_t version;
        int32_t count;
    } cases[] = {{5, 0x00FFFFFF}, {4, 0x00FFFFFF}, {5, -1}, {4, -2}};
    unsigned int n = 1;
    for (const auto& c : cases) {
        fixture::DataFileWriter w;
        w.Begin(c.version);
        fixture::WriteObjectBlock(w, "Machine");
        // Only one table entry follows the count. The read must refuse the count against the bytes
        // left, rather than make room for millions of slots first.
        w.S32(c.count).U8(1).U32(Sub(0)).End();
        // A new machine for each case keeps the slot count of 0 from depending on an earlier case.
        gcStateMachine* m = Empty(n++);
        EXPECT_FALSE(ReadInto(m, w.Finish())) << c.version << " " << c.count;
        EXPECT_EQ(m->GetNumStates(), 0) << c.version << " " << c.count;
    }
    // A default handler's list of states.
    fixture::DataFileWriter w;
    w.Begin(2).Begin(5);
    fixture::WriteObjRef(w, {});
    w.U32(0).S32(4);
    fixture::WriteStateRef(w, {});
    w.NoObject();
    fixture::WriteStateRef(w, {});
    fixture::Param(w, nullptr);
    // The first End closes the base block; the count belongs to the outer block, which then ends
    // with no list entries behind it.
    w.End().S32(0x00FFFFFF).End();
    gcStateDefaultHandler handler(nullptr);
    EXPECT_FALSE(ReadInto(&handler, w.Finish()));
    EXPECT_EQ(handler.m_exclusiveTo.GetSize(), 0);
}

// Every cut fails; every flipped bit gives a machine whose lookups run to an end.
TEST_F(gcStateMachineTest, DamagedFilesFailOrGiveAUsableMachine) {
    HandlerData h;
    h.kind = 2;
    h.target = SR(1, Sub(1));
    h.time = Num(1.5f);
    h.event = fixture::EventRecord({Mark(1)});
    StateData a = State("A", 0);
    a.handlers = {h};
    // The data covers handlers, an event, parents two levels deep, an initial state and a
    // function, so that damage can hit each of these parts.
    MachineData current = Data({a, State("B", 1, SR(1, Sub(0))), State("C", 2, SR(1, Sub(1)))}, {}, SR(1, Sub(0)));
    current.functions = {StateFunctionData{"F", Sub(0), {Return(Num(2))}}};
    HandlerData old = h;
    old.isDefault = true;
    old.kind = 1;
    old.exclusiveTo = {SR(1, Sub(0))};
    MachineData older = Data({a, State("B", 1)}, {}, SR(1, Sub(0)), 4);
    older.oldTable = {OldTableEntry{true, Sub(0), {}}, OldTableEntry{true, Sub(1), {}}};
    older.defaultHandlers = {old};
    Empty(1);
    // Each damaged copy is read into a machine with an id of its own, so nothing read from one
    // copy carries over to the next.
    unsigned int n = 100;
    for (const MachineData* data : {&current, &older}) {
        ReadDamagedCopies(fixture::MachineFile(*data), 3, [&](const std::vector<uint8_t>& bytes) {
            gcStateMachine* m = Empty(n++);
            const bool ok = ReadInto(m, bytes);
            // This and the lookups run even when the read failed: a machine that was only partly
            // filled must be usable too.
            m->Reset(&objects, false);
            for (int i = 0; i < m->GetNumStates(); ++i) {
                // Holes give empty references here, and these are passed on to both lookups as
                // well.
                const gcStateRef ref = m->GetStateHandle(i);
                m->GetParentState(ref);
                m->GetVirtualState(ref);
            }
            delete m;
            return ok;
        });
    }
}

}  // namespace
}  // namespace machinetest
