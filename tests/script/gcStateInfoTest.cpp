// The state machine runtime: dispatch order through the owner's handlers, the state,
// its overridden states and its parents; state changes with their exit and enter
// messages; the state timer and the update message; the bit-stream form.
#include <gtest/gtest.h>

#include <random>

#include "core/cStream.h"
#include "tests/script/StateInfoFixture.h"

namespace statetest {
namespace {

using K = gcStateHandlerBase::gcKind;
using M = gcStateMessages;

class gcStateInfoTest : public StateInfoTest {
protected:
    // A hook that asks the running runtime for a change.
    int Change(const gcStateRef& target, cTimeValue time = -1, float p0 = 0.0f, cBase* participant = nullptr) {
        // The hook runs long after this function has returned, so everything is captured by value.
        // It needs a running dispatch, because the runtime it asks is the one being processed at
        // that moment.
        return AddHook([=] {
            gcEventParams params(participant, nullptr, nullptr);
            gcStateInfo::s_pCurProcessingStateInfo->ChangeState(target, params, gcEventStackData(p0), time);
            return 1.0f;
        });
    }
};

// --- Dispatch --------------------------------------------------------------------------------

TEST_F(gcStateInfoTest, TheOwnersHandlerAnswersBeforeTheState) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    On(a, kMsgX, K::kRunEvent, {Log("state")});
    OwnerOn(kMsgX, gcMessageHandler::kRunEvent, {Log("owner")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, kMsgX);
    // Reading the log does not clear it. The second check therefore expects the same single word,
    // which shows that Y added nothing.
    EXPECT_EQ(Log(), "owner");
    Send(info, kMsgY);  // nobody answers Y
    EXPECT_EQ(Log(), "owner");
}

TEST_F(gcStateInfoTest, AnOverrideWithoutAHandlerPassesTheMessageToItsBaseBeforeTheParent) {
    gcStateMachine* base = Machine();
    const gcStateRef root = State(base, "Root");
    const gcStateRef p = State(base, "P", root);
    gcStateMachine* derived = Machine(base);
    // Q overrides P and names no parent of its own, so Root can be reached only by way of P.
    const gcStateRef q = State(derived, "Q", {}, p);
    Ready(derived);
    On(p, kMsgX, K::kRunEvent, {Log("P")});
    On(root, kMsgX, K::kRunEvent, {Log("Root")});
    On(root, kMsgY, K::kRunEvent, {Log("Root")});
    gcStateInfo info(nullptr, nullptr);
    // The base state is asked for, but the machine started is the derived one, which puts its
    // override in the place of P.
    Start(info, derived, p);
    EXPECT_EQ(info.GetCurrentState(), q);  // the derived machine runs its override
    Send(info, kMsgX);
    Send(info, kMsgY);
    // X is looked for in Q, then in P, where the search ends, so Root's handler for X stays
    // silent. Y is found in neither and goes on to Root.
    EXPECT_EQ(Log(), "P Root");
}

TEST_F(gcStateInfoTest, EnterAndExitReachTheStateAndWhatItOverridesButNeverParentsOrTheOwner) {
    gcStateMachine* base = Machine();
    const gcStateRef root = State(base, "Root");
    const gcStateRef p = State(base, "P", root);
    const gcStateRef s = State(base, "S", root);
    gcStateMachine* derived = Machine(base);
    State(derived, "Q", {}, p);
    Ready(derived);
    // Root would log both its entry and its exit, so a message wrongly passed up from S or Q would
    // show in the trace.
    Trace(root);
    On(p, M::kStateEntered, K::kRunEvent, {Log("+P")});
    OwnerOn(M::kStateEntered, gcMessageHandler::kRunEvent, {Log("owner+")});
    OwnerOn(M::kStateExited, gcMessageHandler::kRunEvent, {Log("owner-")});
    gcStateInfo info(nullptr, nullptr);
    // Reset() and Create() are called by hand because Start() leaves an empty log, and the first
    // enter message is wanted here.
    info.Reset(cHandleT<gcStateMachine>(derived), root);
    info.Create(&owner, gcEventParams());
    EXPECT_EQ(Log(), "+Root");
    On(s, kMsgX, K::kChangeState)->m_targetState = p;  // S has no enter or exit handler
    // Outside a dispatch this leaves a pending state. The unanswered Y that follows carries the
    // change out, so X then meets S as the current state.
    info.ChangeState(s, {}, {}, -1);
    Send(info, kMsgY);
    Send(info, kMsgX);
    // Q (over P) gets P's enter handler; Root hears nothing of S or Q.
    EXPECT_EQ(Log(), "+Root +P");
}

TEST_F(gcStateInfoTest, MessageSixReachesOnlyTheOwnersHandlers) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    // Would log "state" if the message went on from the owner to the state, as an ordinary one
    // does.
    On(a, M::kCreated, K::kRunEvent, {Log("state")});
    OwnerOn(M::kCreated, gcMessageHandler::kRunEvent, {Log("owner")});
    Trace(a);
    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(m), a);
    info.Create(&owner, gcEventParams());
    info.Create(&owner, gcEventParams());  // once only
    // The owner hears of the creation before the first state is entered, and the second Create()
    // adds neither message again.
    EXPECT_EQ(Log(), "owner +A");
    EXPECT_EQ(info.GetFlags() & gcStateInfo::kCreated, gcStateInfo::kCreated);

    // A first update creates the runtime with no handler array: nobody hears 6.
    log.clear();
    gcStateInfo second(nullptr, nullptr);
    second.Reset(cHandleT<gcStateMachine>(m), a);
    // The owner's handler is still set up, but Update() gets no owner to take it from. Entering
    // the first state does not depend on that, so "+A" is logged all the same.
    second.Update(10, {}, {});
    EXPECT_EQ(Log(), "+A");
}

TEST_F(gcStateInfoTest, AKindTwoOwnerHandlerSwallowsTheMessage) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    On(a, kMsgX, K::kRunEvent, {Log("state", 0.0f), AddHook([] {
                                    // The value travels in the record of the run; what Send()
                                    // gives back is this 7, not the 1 that the hook returns.
                                    gcEvent::GetCurStackData()->m_fReturnValue = 7.0f;
                                    return 1.0f;
                                })});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    // The state's handler returns 7 through the record...
    EXPECT_EQ(Send(info, kMsgX), 7.0f);
    // The handler has no actions, yet it counts as a match and so ends the search before the state
    // is asked. Without any owner handler the state would answer.
    OwnerOn(kMsgX, gcMessageHandler::kSwallow);
    log.clear();
    // ...until the owner swallows X.
    EXPECT_EQ(Send(info, kMsgX, {}, gcEventStackData()), 0.0f);
    EXPECT_EQ(Log(), "");
}

TEST_F(gcStateInfoTest, TheMatchedHandlerMovesOnePlaceForwardButNotPastOneOfItsMessage) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    gcStateHandler* x = On(a, kMsgX, K::kRunEvent, {Log("x")});
    gcStateHandler* y1 = On(a, kMsgY, K::kRunEvent, {Log("y1")});
    gcStateHandler* y2 = On(a, kMsgY, K::kRunEvent, {Log("y2")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    // The first send finds y1 at index 1 and swaps it with x. In the next two it is already at
    // index 0 and stays there.
    for (int i = 0; i < 3; ++i) Send(info, kMsgY);
    EXPECT_EQ(Log(), "y1 y1 y1");
    const cBaseArrayT<gcStateHandler>& h = S(a)->m_handlers;
    EXPECT_EQ(h.Get(0), y1);
    EXPECT_EQ(h.Get(1), x);
    // Among handlers of one message the first in the array answers, so their order to each other
    // must survive the moves. If y2 could pass y1, the answer to Y would change.
    EXPECT_EQ(h.Get(2), y2);
}

TEST_F(gcStateInfoTest, DisabledEventsOrAnUnknownMessageGiveZeroAndRunNothing) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    On(a, kMsgX, K::kRunEvent, {Log("x", 0.0f)});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    // The switch is global, not part of the runtime, so it has to be turned on again below or
    // later tests would run no events.
    gcEvent::SetEventsEnabled(0);
    EXPECT_EQ(Send(info, kMsgX), 0.0f);
    gcEvent::SetEventsEnabled(1);
    // Events are on again here, so the zero comes from the empty message reference alone.
    EXPECT_EQ(info.Send(gcMessageRef(), &owner, {}, {}), 0.0f);
    EXPECT_EQ(Log(), "");
}

TEST_F(gcStateInfoTest, NextHandlerFromTheOwnersHandlerGoesOnWithTheCurrentState) {
    gcStateMachine* m = Machine();
    const gcStateRef root = State(m, "Root");
    const gcStateRef a = State(m, "A", root);
    Ready(m);
    On(a, kMsgX, K::kRunEvent, {Log("A"), AddHook([] {
                                    // Goes on from the handler that is running, with the params
                                    // and the record of that same run. From the state's handler
                                    // the next stop is its parent.
                                    return gcStateInfo::s_pCurProcessingStateInfo->SendToNextHandler(
                                        false, *gcEvent::GetCurParams(), *gcEvent::GetCurStackData());
                                })});
    On(root, kMsgX, K::kRunEvent, {Log("Root")});
    OwnerOn(kMsgX, gcMessageHandler::kRunEvent,
            {Log("owner"), AddHook([] {
                 // From the owner's handler the search starts at the current state, so the whole
                 // chain is owner, A, Root.
                 return gcStateInfo::s_pCurProcessingStateInfo->SendToNextHandler(false, *gcEvent::GetCurParams(),
                                                                                   *gcEvent::GetCurStackData());
             })});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, kMsgX);
    EXPECT_EQ(Log(), "owner A Root");
    // Outside a dispatch there is nothing to go on with.
    EXPECT_EQ(info.SendToNextHandler(false, {}, {}), 0.0f);
}

// --- Changes ---------------------------------------------------------------------------------

struct ChangeCase {
    // From and to are names that named() looks up in the machine built for the row. In the trace
    // "-" marks an exit and "+" an entry, in the order in which they happen.
    const char* from;
    const char* to;
    const char* trace;
};

TEST_F(gcStateInfoTest, ChangesExitUpToTheCommonParentAndEnterDownFromIt) {
    // Root { A { A1 { A2 } }, B }
    const ChangeCase cases[] = {
        {"A", "B", "-A +B"},               // sibling
        {"A", "A2", "+A1 +A2"},            // descendant: only the states below
        {"A2", "A", "-A2 -A1"},            // ancestor: exits below it, enters nothing
        {"A2", "B", "-A2 -A1 -A +B"},
        {"B", "A2", "-B +A +A1 +A2"},
    };
    for (const ChangeCase& c : cases) {
        // A new machine for every row, so that the change handler added for one row cannot answer
        // in the next.
        gcStateMachine* m = Machine();
        const gcStateRef root = State(m, "Root");
        const gcStateRef a = State(m, "A", root);
        const gcStateRef a1 = State(m, "A1", a);
        const gcStateRef a2 = State(m, "A2", a1);
        const gcStateRef b = State(m, "B", root);
        Ready(m);
        // Root is traced as well, although no row expects it: leaving or entering the common
        // parent by mistake would show.
        for (const gcStateRef& s : {root, a, a1, a2, b}) Trace(s);
        auto named = [&](const char* n) {
            for (const gcStateRef& s : {root, a, a1, a2, b})
                if (std::string(S(s)->GetNameRef().Get()) == n) return s;
            return gcStateRef();
        };
        gcStateInfo info(nullptr, nullptr);
        // The starting state and its parents are traced and entered here, yet the expected traces
        // begin with the change. Start() has to leave the log empty for that.
        Start(info, m, named(c.from));
        // The handler sits on the starting state, so a single X makes the change from within a
        // dispatch. From A2 to B the common parent is Root: A2, A1 and A are left, innermost
        // first, then B is entered.
        On(named(c.from), kMsgX, K::kChangeState)->m_targetState = named(c.to);
        Send(info, kMsgX);
        EXPECT_EQ(Log(), c.trace) << c.from << " to " << c.to;
        EXPECT_EQ(info.GetCurrentState(), named(c.to));
    }
}

TEST_F(gcStateInfoTest, WithoutACurrentStateTheTargetIsEnteredFromItsRoot) {
    gcStateMachine* m = Machine();
    const gcStateRef root = State(m, "Root");
    const gcStateRef a = State(m, "A", root);
    Ready(m);
    Trace(root);
    Trace(a);
    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(m), a);
    // Reset() enters nothing: the target waits as the pending state until Create() or a first
    // update carries it out.
    EXPECT_TRUE(info.GetCurrentState().IsEmpty());
    EXPECT_EQ(info.GetPendingState(), a);
    // With no current state there is no common parent either, so the entry begins at the root. A
    // null owner is accepted.
    info.Create(nullptr, {});
    EXPECT_EQ(Log(), "+Root +A");
}

TEST_F(gcStateInfoTest, TheLastOfTwoRequestsIsCarriedOutWithItsOwnParamsAndTimer) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    const gcStateRef c = State(m, "C");
    Ready(m);
    Trace(b);
    gcStateInfo info(nullptr, nullptr);
    // Any object would do as the participant; it just has to be one that the first request did not
    // pass.
    cBase* who = S(c);
    float seen[3] = {};
    // The checks run inside the enter handler because params, record and timer have to be in place
    // by then. The captures are references to locals of the test, which outlive the sends.
    On(c, M::kStateEntered, K::kRunEvent, {AddHook([&] {
           seen[0] = gcEvent::GetCurParams()->m_pParticipants[0] == who ? 1.0f : 0.0f;
           seen[1] = gcEvent::GetCurStackData()->m_fParams[0];
           seen[2] = static_cast<float>(static_cast<int>(info.GetStateTimer()));
           return 1.0f;
       })});
    Start(info, m, a);
    // Both requests are made in one handler, before any change is carried out. The second replaces
    // the target, time, parameter and participant of the first together: 200 and 2.0 instead of
    // 100 and 1.0.
    On(a, kMsgX, K::kRunEvent, {Change(b, 100, 1.0f), Change(c, 200, 2.0f, who)});
    Send(info, kMsgX);
    EXPECT_EQ(Log(), "");  // B was never entered
    EXPECT_EQ(info.GetCurrentState(), c);
    EXPECT_EQ(seen[0], 1.0f);
    EXPECT_EQ(seen[1], 2.0f);
    EXPECT_EQ(seen[2], 200.0f);
}

TEST_F(gcStateInfoTest, ARequestForTheCurrentStateCancelsAPendingOne) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    Trace(a);
    Trace(b);
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    On(a, kMsgX, K::kRunEvent, {Change(b, 100), Change(a, 300)});
    Send(info, kMsgX);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(info.GetCurrentState(), a);
    EXPECT_TRUE(info.GetPendingState().IsEmpty());
    // The timer of the cancelled request goes with it, and the 300 of the second request is not
    // kept either. A value of -1 means that there is no timer.
    EXPECT_EQ(static_cast<int>(info.GetNextStateTimer()), -1);
    // Nothing is re-entered, so the running state keeps its own (absent) timer.
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), -1);
}

TEST_F(gcStateInfoTest, EnterHandlersAskingForEachOtherStopAfterThirtyTwoChanges) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    const gcStateRef start = State(m, "Start");
    Ready(m);
    int enters = 0;
    // Both enter handlers share this one hook, so enters counts the entries into A and B together.
    const int count = AddHook([&] { return static_cast<float>(++enters); });
    On(a, M::kStateEntered, K::kRunEvent, {count, Change(b)});
    On(b, M::kStateEntered, K::kRunEvent, {count, Change(a)});
    On(start, kMsgX, K::kChangeState)->m_targetState = a;
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, start);
    Send(info, kMsgX);
    // Each change enters exactly one state: the first goes from Start to A, the second to B, and
    // so on in turn until the limit is used up.
    EXPECT_EQ(enters, gcStateInfo::kMaxChangesPerDispatch);
    // The last enter handler has asked for yet another change, and that request is dropped. Left
    // pending, it would set the same loop going in the next dispatch, which the last check rules
    // out.
    EXPECT_TRUE(info.GetPendingState().IsEmpty());
    EXPECT_EQ(info.GetSendDepth(), 0);
    // The runtime goes on working: the next dispatch may change again.
    Send(info, kMsgY);
    EXPECT_EQ(enters, gcStateInfo::kMaxChangesPerDispatch);
}

TEST_F(gcStateInfoTest, CyclicParentsAndOverridesStillDispatchToAnEnd) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B", a);
    Ready(m);
    // State() takes a parent that already exists, so the ring can be closed only after B has been
    // made.
    S(a)->SetParentState(b);  // A and B are each other's parent
    Trace(a);
    Trace(b);
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, kMsgX);  // unhandled: walks the ring once
    // A change inside the ring has to look for a common parent and for the states to enter, and
    // both walks must end too. Only the final state is checked, not the order of the messages.
    On(a, kMsgX, K::kChangeState)->m_targetState = b;
    Send(info, kMsgX);
    EXPECT_EQ(info.GetCurrentState(), b);
}

// --- Timers ----------------------------------------------------------------------------------

TEST_F(gcStateInfoTest, AZeroTimeGivesAOneTickTimerThatFiresOnTheNextUpdateOnce) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    // This kind runs nothing and serves to set the timer. Zero seconds become 1 tick, because a
    // timer at 0 counts as spent and would not fire.
    On(a, kMsgX, K::kNone)->m_time = Seconds(0.0f);
    On(a, M::kStateTimer, K::kRunEvent, {Log("timer")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, kMsgX);
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), 1);
    info.Update(10, {}, {});
    // The first update takes 10 from a timer of 1 and fires; this one shows that it does not fire
    // again.
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "timer");
}

// Whole frames that bring the timer to exactly zero: it runs out in that update.
TEST_F(gcStateInfoTest, ATimerThatReachesZeroExactlyFiresInThatUpdate) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    // The time given with a change belongs to the state being entered, so the 30 ticks run in B.
    On(a, kMsgX, K::kRunEvent, {Change(b, 30)});
    On(b, M::kStateTimer, K::kRunEvent, {Log("timer")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, kMsgX);
    ASSERT_EQ(static_cast<int>(info.GetStateTimer()), 30);
    info.Update(10, {}, {});
    info.Update(10, {}, {});
    // Two updates of 10 bring the timer from 30 to 10, which is not yet due; the third brings it
    // to 0 and fires.
    EXPECT_EQ(Log(), "");
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "timer");
    // A spent timer rests at 0 instead of going back to -1, so the update after this must not take
    // that zero for a new expiry.
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), 0);
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "timer");
}

TEST_F(gcStateInfoTest, AKindZeroHandlerSetsTheTimerBeforeItsFunctionRuns) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    gcStateInfo info(nullptr, nullptr);
    gcStateFunction* f = new (&pool, __FILE__, __LINE__) gcStateFunction(nullptr);
    m->m_functions.Add(f);
    // The sub-handle has to exist before the reference below is built, since the reference finds
    // the function by machine and sub-handle.
    f->m_subHandle.Create(0, false);
    float seen = 0.0f;
    // The timer is read from within the function. Reading it after the send would not tell whether
    // it was set before or after the call.
    f->m_event.GetActions().Insert(0, Hook(AddHook([&] {
                                       seen = static_cast<float>(static_cast<int>(info.GetStateTimer()));
                                       return 1.0f;
                                   })));
    gcStateHandler* h = On(a, kMsgX, K::kCallFunction);
    h->m_function = gcStateFunctionRef(m, f->m_subHandle);
    h->m_time = Seconds(2.0f);
    Start(info, m, a);
    Send(info, kMsgX);
    // Two seconds at 600 ticks each. Had the function run first, it would have seen -1, the value
    // for no timer.
    EXPECT_EQ(seen, 1200.0f);
}

TEST_F(gcStateInfoTest, NeedsUpdateTurnsFalseAfterAnUnhandledUpdateWithNoTimer) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    On(b, M::kUpdate, K::kRunEvent, {Log("update")});
    On(a, kMsgX, K::kChangeState)->m_targetState = b;
    // The callback below is a lambda without captures and can reach the counter only if it is
    // static. It is set to 0 separately because a static keeps its value when the test is repeated
    // in one process.
    static int calls;
    calls = 0;
    gcStateInfo info(S(a), [](cBase* o) { calls += o != nullptr; });
    Start(info, m, a);
    EXPECT_TRUE(info.NeedsUpdate());
    info.Update(10, {}, {});
    // A has no handler for the update message and no timer is running, so further updates could do
    // nothing. One unanswered update is enough to settle that.
    EXPECT_FALSE(info.NeedsUpdate());
    EXPECT_EQ(info.Update(10, {}, {}), 0.0f);
    // Only that the callback was called with a real object is checked; how often is left open.
    EXPECT_GT(calls, 0);
    // A change clears the flag; the new state answers updates.
    Send(info, kMsgX);
    EXPECT_TRUE(info.NeedsUpdate());
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "update");
    EXPECT_TRUE(info.NeedsUpdate());
}

// --- Stream form ------------------------------------------------------------------------------

TEST_F(gcStateInfoTest, AWrittenRuntimeReadsBackWithoutEnterMessages) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    m->m_initialState = a;
    Trace(a);
    Trace(b);
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    // 1.5 seconds are 900 ticks, and the update of 10 that follows leaves the 890 expected after
    // reading.
    On(a, kMsgX, K::kNone)->m_time = Seconds(1.5f);
    Send(info, kMsgX);
    info.Update(10, {}, {});  // unhandled: flag 0x2
    info.ChangeState(b, {}, {}, 450);  // outside a dispatch: pending only
    // Makes sure that the flag is set in the source, as otherwise its absence after reading would
    // prove nothing.
    ASSERT_EQ(info.GetFlags() & gcStateInfo::kUpdateUnhandled, gcStateInfo::kUpdateUnhandled);

    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    info.Write(out);
    ASSERT_FALSE(out.IsOverflow());

    gcStateInfo back(nullptr, nullptr);
    back.Reset(cHandleT<gcStateMachine>(m), b);
    // The reader gets just the bytes that were written, so reading past the end of the form would
    // fail instead of finding zeros.
    cInStream in(buffer, out.NumBytesWritten());
    EXPECT_TRUE(back.Read(in));
    EXPECT_EQ(back.GetCurrentState(), a);
    EXPECT_EQ(back.GetPendingState(), b);
    EXPECT_EQ(static_cast<int>(back.GetStateTimer()), 890);
    EXPECT_EQ(static_cast<int>(back.GetNextStateTimer()), 450);
    // The flag is not carried over: a runtime that was read asks for updates again until one goes
    // unanswered.
    EXPECT_EQ(back.GetFlags() & gcStateInfo::kUpdateUnhandled, 0);
    // Both states are traced, so an empty log shows that the current state was put in place
    // without being entered.
    EXPECT_EQ(Log(), "");

    // Current state the initial one, nothing pending, no timers: a bit, a clear bit
    // and the empty reference (key 0 and sub-handle 0 in two-bit short forms), two bits.
    gcStateInfo fresh(nullptr, nullptr);
    Start(fresh, m, a);
    cOutStream small(buffer, sizeof(buffer), false);
    fresh.Write(small);
    // The offset counts bits: 8 in all for a runtime in its plainest form. A change to the layout
    // shows up here even if writer and reader still agree with each other.
    EXPECT_EQ(small.GetCurrentOffset(), 1 + 1 + 2 + 2 + 1 + 1);
}

TEST_F(gcStateInfoTest, DamagedRuntimeStreamsFailOrGiveARunnableState) {
    gcStateMachine* other = Machine();
    const gcStateRef foreign = State(other, "Foreign");
    Ready(other);
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    m->m_initialState = a;
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, b);
    // Both references and a running time go into the stream, and the current state b is not the
    // initial one. That gives the damage below more to hit than the short form would.
    info.ChangeState(a, {}, {}, 77);
    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    info.Write(out);
    const int bytes = out.NumBytesWritten();

    auto check = [&](const unsigned char* data, int size) {
        // Every call gets a new runtime, so nothing left by one damaged stream can affect the
        // next.
        gcStateInfo r(nullptr, nullptr);
        r.Reset(cHandleT<gcStateMachine>(m), a);
        cInStream in(data, size);
        const bool ok = r.Read(in);
        // Holds whether or not the read succeeded: each reference is empty or names a state of
        // this machine, so the runtime can be used afterwards.
        for (const gcStateRef* s : {&r.GetCurrentState(), &r.GetPendingState()})
            EXPECT_TRUE(s->IsEmpty() || *s == a || *s == b);
        return ok;
    };
    EXPECT_TRUE(check(buffer, bytes));
    // Every proper prefix has to fail, even one that lacks just the last byte.
    for (int n = 0; n < bytes; ++n) EXPECT_FALSE(check(buffer, n)) << "cut at " << n;
    std::mt19937 rng(5);
    // One pass per bit of the form, each with a single bit flipped: i = 13 is bit 5 of byte 1.
    for (int i = 0; i < bytes * 8; ++i) {
        unsigned char flipped[64];
        std::copy(buffer, buffer + sizeof(buffer), flipped);
        flipped[i / 8] ^= static_cast<unsigned char>(1u << (i % 8));
        // The result is ignored because some flips, such as one inside a time, leave a valid
        // stream. The check on the states inside the lambda is what counts.
        check(flipped, bytes);
    }
    // A state of another machine is refused whole.
    gcStateInfo stranger(nullptr, nullptr);
    stranger.Reset(cHandleT<gcStateMachine>(other), foreign);
    // Creating it makes Foreign the current state, so the stream names a state that is real but
    // belongs to the other machine.
    stranger.Create(nullptr, {});
    cOutStream out2(buffer, sizeof(buffer), false);
    stranger.Write(out2);
    gcStateInfo r(nullptr, nullptr);
    r.Reset(cHandleT<gcStateMachine>(m), a);
    cInStream in(buffer, out2.NumBytesWritten());
    EXPECT_FALSE(r.Read(in));
    EXPECT_TRUE(r.GetCurrentState().IsEmpty());
    // The refused read has changed nothing: the state set by Reset() is still pending and can be
    // entered as usual.
    EXPECT_EQ(r.GetPendingState(), a);
}

}  // namespace
}  // namespace statetest
