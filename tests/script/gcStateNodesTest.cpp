// The state machine script nodes, read from their data blocks and run inside (and
// outside) a message dispatch.
#include <gtest/gtest.h>

#include "script/gcFlowControl.h"
#include "script/gcStateNodes.h"
#include "tests/script/StateInfoFixture.h"

namespace statetest {
namespace {

using K = gcStateHandlerBase::gcKind;
using M = gcStateMessages;

// These ids are written ahead of each node's block and tell the reader which class of node to
// create.
constexpr uint32_t kChangeStateId = 194;
constexpr uint32_t kParentHandlerId = 694;
constexpr uint32_t kStateFunctionId = 201;
constexpr uint32_t kStateTimerId = 279;

// The count comes first, then the records. A missing argument is still written as a record, so the
// positions of those after it are kept.
void Arguments(DataFileWriter& w, const Nodes& args) {
    w.S32(static_cast<int32_t>(args.size()));
    for (const Node& a : args) Record(w, a);
}

Node ChangeState(ObjRef machine, uint32_t sub, const Node& time, const Nodes& args = {}, uint32_t version = 5) {
    // The capture is by value because the record is written later, when the file is built and the
    // function's parameters are gone.
    return [=](DataFileWriter& w) {
        w.Object(kChangeStateId).Begin(version);
        ActionBase(w);
        WriteObjRef(w, machine);
        w.U32(sub);
        Param(w, time);
        Arguments(w, args);
        w.NoObject();  // no event-params selector
        // Version 4 has one more byte at the end of the block than version 5.
        if (version == 4) w.U8(1);
        w.End();
    };
}

Node NextHandler(int mode, const Nodes& args = {}, uint32_t version = 2) {
    return [=](DataFileWriter& w) {
        w.Object(kParentHandlerId).Begin(version);
        ActionBase(w);
        // Version 1 has no mode field, so the mode passed in is dropped for it and the arguments
        // follow the base directly.
        if (version >= 2) w.S32(mode);
        Arguments(w, args);
        w.NoObject();
        w.End();
    };
}

Node StateFunction(ObjRef machine, uint32_t sub, const Nodes& args, uint32_t version = 2) {
    return [=](DataFileWriter& w) {
        w.Object(kStateFunctionId).Begin(version);
        ActionBase(w);
        WriteObjRef(w, machine);
        w.U32(sub);
        Arguments(w, args);
        w.NoObject();
        w.End();
    };
}

Node StateTimer(uint32_t version = 1) {
    return [=](DataFileWriter& w) {
        w.Object(kStateTimerId).Begin(version);
        LValueBase(w);
        w.End();
    };
}

class gcStateNodesTest : public StateInfoTest {
protected:
    // A hook that runs the actions (read from data) as a nested run with the
    // running event's records.
    int Script(const Nodes& actions) {
        // The actions are loaded once, here; the hook keeps just the pointer, so the event must
        // live as long as the hook can run.
        const gcEvent* event = Load(2, actions);
        // The current parameters and stack record are fetched when the hook runs, not when it is
        // made. Both are dereferenced, so the hook may run only while an event is running.
        return AddHook([event] { return event->Apply(*gcEvent::GetCurParams(), *gcEvent::GetCurStackData()); });
    }
    // Reads one node record; Read's answer.
    bool ReadNode(const Node& node) {
        DataFileWriter w;
        w.Begin(1);
        node(w);
        w.End();
        // The counter gives each record its own file name, so one test can read many nodes.
        const std::string name = "node" + std::to_string(files++) + ".dat";
        disc.Write(name, w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        bool result = false;
        {
            // The inner scope ends the outer block before the file is closed. A node that cannot
            // be created leaves the result false, and Skip then passes over whatever of the block
            // was not read.
            cReadBlock outer(file, 1);
            if (outer.CreateBase(&pool, nullptr, object, gcExpression::Type()) && object)
                result = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(true);
        delete object;
        return result;
    }
    // A hook that logs the running record's six parameters.
    int LogParams(const std::string& tag) {
        return AddHook([this, tag] {
            const gcEventStackData* d = gcEvent::GetCurStackData();
            std::string text = tag;
            // Values are cut to whole numbers to keep the log text short, so the tests pass whole
            // numbers as arguments.
            for (float p : d->m_fParams) text += " " + std::to_string(static_cast<int>(p));
            log.push_back(text);
            return 1.0f;
        });
    }
};

TEST_F(gcStateNodesTest, ChangeStateRequestsTheTargetWithItsTimeAndArguments) {
    struct Case {
        Node time;
        uint32_t version;
        int ticks;
    };
    // A second is 600 ticks: 2.5 gives 1500 and -0.01 gives -6. No time at all gives -1, which
    // differs from a time of 0.
    const Case cases[] = {{Num(2.5f), 5, 1500}, {nullptr, 5, -1}, {Num(-0.01f), 4, -6}, {Num(0.0f), 5, 0}};
    for (const Case& c : cases) {
        gcStateMachine* m = Machine();
        const gcStateRef a = State(m, "A");
        const gcStateRef b = State(m, "B");
        Ready(m);
        gcStateInfo info(nullptr, nullptr);
        int ticks = 99;
        // The timer is read while B is being entered, so the new time must already be set by then.
        // The starting value 99 would remain if the hook did not run.
        On(b, M::kStateEntered, K::kRunEvent, {LogParams("+B"), AddHook([&] {
                                                   ticks = info.GetStateTimer();
                                                   return 1.0f;
                                               })});
        const uint32_t sub = b.GetSubHandle().GetValue();
        // Empty arguments arrive as 0, and so do the two parameters beyond the four given, which
        // makes the log "4 0 6 0 0 0".
        On(a, kMsgX, K::kRunEvent,
           {Script({ChangeState(Ref(m), sub, c.time, {Num(4), None(), Num(6), None()}, c.version)})});
        Start(info, m, a);
        Send(info, kMsgX);
        EXPECT_EQ(info.GetCurrentState(), b) << c.version;
        EXPECT_EQ(ticks, c.ticks) << c.version;
        EXPECT_EQ(Log(), "+B 4 0 6 0 0 0");
        log.clear();
    }
}

TEST_F(gcStateNodesTest, OutsideADispatchTheRuntimeNodesYieldZeroAndChangeNothing) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    const gcStateRef b = State(m, "B");
    Ready(m);
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    const uint32_t sub = b.GetSubHandle().GetValue();
    EXPECT_EQ(Eval(Num(1)), 1.0f);  // the harness itself answers
    EXPECT_EQ(Run({Return(Num(5)), ChangeState(Ref(m), sub, Num(1))}), 5.0f);
    // Each node's value is stored in local 0 and returned from there, so the 0 is what the node
    // itself gave.
    for (const Node& n : {ChangeState(Ref(m), sub, Num(1)), NextHandler(0), StateTimer()})
        EXPECT_EQ(Run({Set(gcDoSetValue::kSet, Local(0), n), Return(Local(0))}), 0.0f);
    // Storing to the timer with no machine dispatching has no effect, and the action after it
    // still runs and gives 2.
    EXPECT_EQ(Run({Set(gcDoSetValue::kSet, StateTimer(), Num(3)), Return(Num(2))}), 2.0f);
    EXPECT_EQ(info.GetCurrentState(), a);
    EXPECT_TRUE(info.GetPendingState().IsEmpty());
    // The timer still reads -1, so neither the state change nor the timer store reached this
    // machine.
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), -1);
}

TEST_F(gcStateNodesTest, StateTimerReadsSecondsAndSettingZeroFiresOnTheNextUpdate) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    float seen = 0.0f;
    // The hook reads local 0 from the record of the running event, where the script has put the
    // timer's value, so it must come after that store.
    const int read = AddHook([&] {
        seen = gcEvent::GetCurStackData()->m_fLocals[0];
        return 1.0f;
    });
    On(a, kMsgX, K::kRunEvent, {Script({Set(gcDoSetValue::kSet, StateTimer(), Num(0))})});
    On(a, kMsgY, K::kRunEvent, {Script({Set(gcDoSetValue::kSet, StateTimer(), Num(-1))})});
    // The value goes in as 2.5 seconds, is held as 1500 ticks and comes back as 2.5, so both
    // directions use the same scale.
    On(a, 42, K::kRunEvent, {Script({Set(gcDoSetValue::kSet, StateTimer(), Num(2.5f)),
                                     Set(gcDoSetValue::kSet, Local(0), StateTimer()), HookNode(read)})});
    On(a, M::kStateTimer, K::kRunEvent, {Log("timer")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    Send(info, 42);
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), 1500);
    EXPECT_EQ(seen, 2.5f);
    Send(info, kMsgX);
    // A zero is stored as 1 tick, so the timer still counts as running and the next update uses it
    // up.
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), 1);
    info.Update(10, {}, {});
    // The second update shows that the timer fires once: the log still holds a single entry.
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "timer");
    // The timer is set to 1500 again first, so the negative value has to replace a running timer.
    // It is kept as -600 and the following update does not fire it.
    Send(info, 42);
    Send(info, kMsgY);
    EXPECT_EQ(static_cast<int>(info.GetStateTimer()), -600);
    info.Update(10, {}, {});
    EXPECT_EQ(Log(), "timer");
    EXPECT_FALSE(info.NeedsUpdate());
}

TEST_F(gcStateNodesTest, NextHandlerWithModeOneSkipsTheBaseHandler) {
    struct Case {
        int mode;
        uint32_t version;
        const char* ran;
    };
    // Mode 0 goes to P, the state Q overrides, while mode 1 passes over it to P's parent Root. In
    // the last case mode 1 is not written, because version 1 has no such field, and the node acts
    // as with mode 0.
    for (const Case& c : {Case{0, 2, "P"}, Case{1, 2, "Root"}, Case{1, 1, "P"}}) {
        gcStateMachine* base = Machine();
        const gcStateRef root = State(base, "Root");
        const gcStateRef p = State(base, "P", root);
        gcStateMachine* derived = Machine(base);
        // Q has no parent of its own; it overrides P, so Root is reached through P's place in the
        // tree.
        const gcStateRef q = State(derived, "Q", {}, p);
        Ready(derived);
        On(q, kMsgX, K::kRunEvent, {Script({NextHandler(c.mode, {}, c.version)})});
        On(p, kMsgX, K::kRunEvent, {Log("P")});
        On(root, kMsgX, K::kRunEvent, {Log("Root")});
        gcStateInfo info(nullptr, nullptr);
        Start(info, derived, q);
        Send(info, kMsgX);
        EXPECT_EQ(Log(), c.ran) << c.mode << " v" << c.version;
        log.clear();
    }
}

TEST_F(gcStateNodesTest, NextHandlerWithTwoArgumentsKeepsTheCallersOtherParameters) {
    gcStateMachine* m = Machine();
    const gcStateRef root = State(m, "Root");
    const gcStateRef a = State(m, "A", root);
    Ready(m);
    On(a, kMsgX, K::kRunEvent, {Script({NextHandler(0, {Num(10), Num(11)})})});
    On(root, kMsgX, K::kRunEvent, {LogParams("Root")});
    gcStateInfo info(nullptr, nullptr);
    Start(info, m, a);
    gcEventStackData data(1, 2, 3, 4);
    // The constructor takes four values, so the last two parameters are set by hand. The node
    // replaces the first two with 10 and 11, and 3 to 6 must pass through, unlike a state change,
    // where parameters not given become 0.
    data.m_fParams[4] = 5;
    data.m_fParams[5] = 6;
    Send(info, kMsgX, {}, data);
    EXPECT_EQ(Log(), "Root 10 11 3 4 5 6");
}

TEST_F(gcStateNodesTest, StateFunctionPassesAtMostSixArgumentsAndNeedsNoDispatch) {
    gcStateMachine* m = Machine();
    gcStateFunction* f = new (&pool, __FILE__, __LINE__) gcStateFunction(nullptr);
    m->m_functions.Add(f);
    // The handle must be made before its value is taken for the nodes below, which find the
    // function by it.
    f->m_subHandle.Create(0, false);
    f->m_event.GetActions().Insert(0, Hook(LogParams("f")));
    // This hook is the seventh argument and would write to the log if evaluated; its absence there
    // shows that extra arguments are not even computed.
    const int seventh = Log("seventh evaluated");
    const uint32_t sub = f->m_subHandle.GetValue();
    Run({StateFunction(Ref(m), sub, {Num(1), None(), Num(3), Num(4), Num(5), Num(6), HookNode(seventh)})});
    // The second call gives three arguments after a call with six. The last three must be 0, not
    // values left from the first call.
    Run({StateFunction(Ref(m), sub, {Num(7), Num(8), Num(9)})});
    EXPECT_EQ(Log(), "f 1 0 3 4 5 6 f 7 8 9 0 0 0");
    // A missing function, or the wrong salt, gives 0.0.
    EXPECT_EQ(Run({Return(Num(3)), StateFunction(Ref(m), sub ^ 0x20000u, {})}), 3.0f);
    EXPECT_EQ(Run({Set(gcDoSetValue::kSet, Local(0), StateFunction(Ref(m), 0, {})), Return(Local(0))}), 0.0f);
}

TEST_F(gcStateNodesTest, BlocksOfOtherVersionsFailAndDamagedOnesFailOrRead) {
    gcStateMachine* m = Machine();
    const gcStateRef a = State(m, "A");
    Ready(m);
    const uint32_t sub = a.GetSubHandle().GetValue();
    // Each version lies just outside what its node accepts: 4 and 5 for a state change, 1 and 2
    // for the next handler, 2 for a function call and 1 for the timer.
    for (const Node& n : {ChangeState(Ref(m), sub, Num(1), {}, 3), ChangeState(Ref(m), sub, Num(1), {}, 6),
                          NextHandler(0, {}, 3), StateFunction(Ref(m), 0, {}, 1), StateTimer(2)})
        EXPECT_FALSE(ReadNode(n));
    for (const Node& n : {ChangeState(Ref(m), sub, Num(1), {}, 4), NextHandler(0, {}, 1), StateFunction(Ref(m), 0, {}),
                          StateTimer()})
        EXPECT_TRUE(ReadNode(n));
    // One file holds all four node types, with the timer as the target of a store, so the damage
    // below reaches each of their readers.
    const std::vector<uint8_t> good =
        EventFile(2, {ChangeState(Ref(m), sub, Num(1.5f), {Num(1), Num(2)}), NextHandler(1, {Num(3)}),
                      StateFunction(Ref(m), 0, {Num(4)}), Set(gcDoSetValue::kSet, StateTimer(), Num(2))});
    bool read = false;
    Load(good, &read);
    // The undamaged file must read first; otherwise failures of the damaged copies would show
    // nothing.
    EXPECT_TRUE(read);
    ReadDamagedCopies(good, 7, [&](const std::vector<uint8_t>& bytes) {
        bool r = false;
        gcEvent* e = Load(bytes, &r);
        // Whatever was read runs to an end outside a dispatch.
        e->Apply(gcEventParams(), gcEventStackData());
        return r;
    });
}

}  // namespace
}  // namespace statetest
