// Functions, constants and variables read from their blocks, the call with its
// arguments and context, the value nodes on a server and a client, registrations of
// the data types and their groups, and damaged data.
#include "script/gcFunction.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math/mOCS.h"
#include "network/netgame/gcNetGame.h"
#include "tests/script/MachineFixture.h"

namespace machinetest {
namespace {

using namespace fixture::machine_id;

// Builds functions, constants and variables from written data blocks, runs them through event
// nodes and checks what each run left behind. An object is made under a number with Function or
// Make, and a node names it by the same number through R, so the object has to exist before the
// node runs. The nodes Capture, Mark and Pick exchange data with the tests through the shared
// Captured(), Ran() and Picks(), and a test that runs several cases sets these back between them.
// The later tests turn to type registration, refused versions, copies and damaged bytes.
class gcFunctionTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // A test whose function never reaches Capture would otherwise compare values that an
        // earlier test left behind.
        Captured() = Seen();
        Picks().clear();
    }
    void TearDown() override {
        // The flags are static and would outlive the test that set them. Clearing them here also
        // covers a test that an ASSERT ended early.
        gcNetGame::s_nFlags = 0;
        MachineTest::TearDown();
    }

    // Function n read from its block with the actions.
    gcFunction* Function(unsigned int n, const Nodes& actions) {
        // The object is returned even when the read fails, because EXPECT_TRUE records the failure
        // without leaving the method.
        gcFunction* f = Make<gcFunction>(n);
        fixture::DataFileWriter w;
        fixture::WriteFunction(w, "Fn", actions);
        EXPECT_TRUE(ReadInto(f, w.Finish()));
        return f;
    }
};

TEST_F(gcFunctionTest, ArgumentsZeroToFiveBecomeParametersAnEmptyOneCountsZero) {
    // The 9 tells a call that really returned from one that found no function, which would give 0.
    Function(1, {Capture(), Return(Num(9))});
    const struct {
        Nodes arguments;
        float params[6];
    } cases[] = {
        {{Num(1), Num(2), Num(3)}, {1, 2, 3, 0, 0, 0}},
        // The seventh has no parameter to go to and is not evaluated: no mark runs.
        {{Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Mark(7)}, {1, 2, 3, 4, 5, 6}},
        {{Num(1), None(), Num(3)}, {1, 0, 3, 0, 0, 0}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    // In the first case only three arguments are given, so parameters 3 to 5 must be 0; a leak
    // from the caller would show there as the 7s of its stack data. In the second, six values fill
    // all parameters and Mark(7) must leave Ran() empty.
    for (const auto& c : cases) {
        Captured() = Seen();
        Ran().clear();
        // The caller's own parameters do not leak into the call.
        EXPECT_EQ(Run({Return(CallFunction(R<gcFunction>(1), c.arguments))}, gcEventStackData(7, 7, 7, 7)), 9.0f);
        ASSERT_EQ(Captured().runs, 1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Captured().params[i], c.params[i]) << i;
        EXPECT_TRUE(Ran().empty());
    }
}

TEST_F(gcFunctionTest, CallGetsTheFirstParticipantAndTransformOrWhatTheSelectorNames) {
    Function(1, {Capture()});
    cBase* a = MakeLive<gcEntity>(50);
    cBase* b = MakeLive<gcEntity>(51);
    cBase* c = MakeLive<gcEntity>(52);
    mOCS transform;
    // Without a selector the call passes on a and the transform, while b is dropped although the
    // caller has it.
    Load(2, {CallFunction(R<gcFunction>(1), {})})->Apply(gcEventParams(a, b, &transform), gcEventStackData());
    EXPECT_EQ(Captured().participants[0], a);
    EXPECT_EQ(Captured().participants[1], nullptr);
    EXPECT_EQ(Captured().transform, &transform);
    EXPECT_EQ(Captured().text, L"(none)");

    // Pick(0) looks up this list when the call runs, so the entity must be in place before Apply.
    // The selector leaves slot 0 empty, which falls back to the caller's a, and its slot 1 gives c
    // instead of b.
    Picks() = {c};
    Load(2, {CallFunction(R<gcFunction>(1), {}, fixture::EventParams({None(), Pick(0)}, {}, Text()))})
        ->Apply(gcEventParams(a, b, nullptr), gcEventStackData());
    EXPECT_EQ(Captured().participants[0], a);
    EXPECT_EQ(Captured().participants[1], c);
    EXPECT_EQ(Captured().text, kText);
}

TEST_F(gcFunctionTest, MissingFunctionGivesZeroAndRunsNothing) {
    // A record naming no object there is, and the null record.
    EXPECT_EQ(Run({Return(CallFunction(R<gcFunction>(77), {Mark(1)}))}), 0.0f);
    // Mark(1) stands as an argument in both calls, so the empty Ran() below shows that arguments
    // are not evaluated when there is no function to take them.
    EXPECT_EQ(Run({Return(CallFunction({}, {Mark(1)}))}), 0.0f);
    EXPECT_TRUE(Ran().empty());
}

TEST_F(gcFunctionTest, FunctionCallingItselfEndsAtTheDepthLimit) {
    // The mark comes before the inner call, so each entry into the function is counted even when
    // the call it makes is refused. The Return after it still runs, which is why the outermost
    // call gives 1.
    Function(1, {Mark(1), CallFunction(R<gcFunction>(1), {}), Return(Num(1))});
    EXPECT_EQ(Run({Return(CallFunction(R<gcFunction>(1), {}))}), 1.0f);
    // The caller's frame is the first; the function runs in every further one.
    EXPECT_EQ(Ran().size(), static_cast<size_t>(gcEvent::kMaxDepth - 1));
    // The depth is a static counter. A frame left counted here would take room from every run that
    // follows.
    EXPECT_EQ(gcEvent::gcStack::s_nDepth, 0);
}

TEST_F(gcFunctionTest, ConstantsAndVariablesReadAndSet) {
    gcConstant* k = Make<gcConstant>(1);
    fixture::DataFileWriter w;
    fixture::WriteConstant(w, "K", 2.5f);
    ASSERT_TRUE(ReadInto(k, w.Finish()));
    EXPECT_EQ(Eval(ValConstant(R<gcConstant>(1))), 2.5f);
    EXPECT_EQ(Eval(ValConstant(R<gcConstant>(78))), 0.0f);

    gcVariable* v = Make<gcVariable>(2);
    gcExternalVariable* x = Make<gcExternalVariable>(3);
    const Node setBoth = Set(0, ValVariable(R<gcVariable>(2)), Num(5));
    const Node setExternal = Set(0, ValVariable(R<gcExternalVariable>(3), kValExternalVariable), Num(6));
    // Only a client in a network game is kept from setting the plain variable, so it stays at 1.
    // The other two roles, a network game without the client flag and no network game, set it to
    // 5. The external variable becomes 6 in all three.
    const struct {
        unsigned int role;
        float variable;
    } cases[] = {{gcNetGame::kNetworkGame | gcNetGame::kClient, 1.0f}, {gcNetGame::kNetworkGame, 5.0f}, {0, 5.0f}};
    for (const auto& c : cases) {
        gcNetGame::s_nFlags = c.role;
        // Both start from 1 in each round, so a refused set shows as 1 and not as the value of the
        // round before.
        v->m_fValue = 1.0f;
        x->m_fValue = 1.0f;
        Run({setBoth, setExternal});
        EXPECT_EQ(v->m_fValue, c.variable) << c.role;
        EXPECT_EQ(x->m_fValue, 6.0f) << c.role;
        // Reading through the node is not limited by the role: a client sees the unchanged 1.
        EXPECT_EQ(Eval(ValVariable(R<gcVariable>(2))), c.variable);
    }
    // Without a variable: reads 0.0, takes no value.
    EXPECT_EQ(Run({Set(0, ValVariable({}), Num(5)), Return(ValVariable({}))}), 0.0f);
    EXPECT_EQ(Run({Set(0, ValVariable({}, kValExternalVariable), Num(5)), Return(ValVariable({}, kValExternalVariable))}),
              0.0f);
}

TEST_F(gcFunctionTest, ExternalVariablesOfVersionOneAreNotSentToPeers) {
    // The first case asks for sending in a version 1 block and must still come out false. From
    // version 2 on the flag is taken as written, which the other two cases show with both values.
    const struct {
        uint32_t version;
        bool sent;
        bool expected;
    } cases[] = {{1, true, false}, {2, true, true}, {2, false, false}};
    unsigned int n = 1;
    for (const auto& c : cases) {
        gcExternalVariable* x = Make<gcExternalVariable>(n++);
        fixture::DataFileWriter w;
        fixture::WriteExternalVariable(w, "X", 4.0f, c.sent, c.version);
        ASSERT_TRUE(ReadInto(x, w.Finish()));
        EXPECT_EQ(x->m_bSentToPeers, c.expected) << c.version;
        EXPECT_EQ(x->m_fValue, 4.0f);
    }
}

TEST_F(gcFunctionTest, TypesAndGroupsRegisterAsTheirFilesNeedThem) {
    const struct {
        const cType* type;
        unsigned int id;
        unsigned int flags;
        const char* directory;
        const char* extension;
    } data[] = {
        {gcFunction::Type(), 116, 5, "Functions", "fn"},
        {gcConstant::Type(), 123, 5, "Constants", "k"},
        {gcVariable::Type(), 121, 4, "Variables", "kv"},
        {gcExternalVariable::Type(), 357, 0x21, "External Variables", "ekv"},
        {gcStateMachine::Type(), 182, 5, "StateMachines", "sm"},
    };
    for (const auto& d : data) {
        // The lookup by id must give the very same type object as Type(), not merely an equal one.
        EXPECT_EQ(cType::GetTypeFromId(d.id), d.type);
        EXPECT_EQ(d.type->GetFlags(), d.flags) << d.id;
        EXPECT_STREQ(d.type->GetDataDirectory(), d.directory);
        EXPECT_STREQ(d.type->GetFileExtension(), d.extension);
    }
    const struct {
        unsigned int id;
        const cType* managed;
        unsigned int flags;
    } groups[] = {{183, gcStateMachine::Type(), 0x10},
                  {117, gcFunction::Type(), 0x10},
                  {124, gcConstant::Type(), 0x10},
                  {122, gcVariable::Type(), 0},
                  {359, gcExternalVariable::Type(), 0x30}};
    for (const auto& g : groups) {
        const cType* type = cType::GetTypeFromId(g.id);
        ASSERT_NE(type, nullptr) << g.id;
        EXPECT_EQ(type->GetFlags(), g.flags) << g.id;
        // The group is found through the type it manages, and its own type must then be the one
        // registered under the id, so the pairing is checked from both sides.
        cGroup* group = set->FindGroup(g.managed);
        ASSERT_NE(group, nullptr) << g.id;
        EXPECT_EQ(group->GetType(), type);
        // Among these five only the group with id 122, which manages gcVariable, is internal.
        EXPECT_EQ(group->IsInternal(), g.id == 122);
    }
    EXPECT_FALSE(gcExternalVariableGroup::CanManagedTypeAutoCreateGroup());
    EXPECT_TRUE(gcExternalVariableGroup::IsManagedTypeExternalStatic());
    EXPECT_FALSE(gcVariableGroup::IsManagedTypeExternalStatic());
}

TEST_F(gcFunctionTest, BlocksOfOtherVersionsFail) {
    const struct {
        const cType* type;
        uint32_t version;
    } cases[] = {{gcFunction::Type(), 2}, {gcConstant::Type(), 2}, {gcVariable::Type(), 0},
                 {gcExternalVariable::Type(), 3}};
    unsigned int n = 1;
    for (const auto& c : cases) {
        fixture::DataFileWriter w;
        w.Begin(c.version);
        fixture::WriteObjectBlock(w, "Bad");
        w.F32(1.0f).End();
        cGroup* group = set->FindGroup(c.type);
        // The type is known only at run time here, so the object comes from its group and not from
        // Make. The number goes up each round to keep the objects apart.
        cObject* object = group->CreateObject(c.type, G(n++), &objects, false, false);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(ReadInto(object, w.Finish())) << c.type->GetTypeId();
    }
    // Starts true, so a read that left it alone would fail the check that follows.
    bool ok = true;
    ReadRecordFile(RecordFile(fixture::Versioned(kDoFunction, 1, true)), gcDoFunction::Type(), &ok);
    EXPECT_FALSE(ok);
    ReadRecordFile(RecordFile(fixture::Versioned(kValVariable, 2, false)), gcValVariable::Type(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcFunctionTest, CopiedCallKeepsItsArgumentsAndSelector) {
    Function(1, {Capture(), Return(Num(3))});
    Picks() = {MakeLive<gcEntity>(50)};
    gcDoFunction* call = ReadAs<gcDoFunction>(
        CallFunction(R<gcFunction>(1), {Num(4), Num(5), None(), None()}, fixture::EventParams({Pick(0)}, {})));
    ASSERT_NE(call, nullptr);
    // Empty arguments at the end were dropped.
    EXPECT_EQ(call->m_arguments.GetSize(), 2);
    gcDoFunction* copy = static_cast<gcDoFunction*>(call->Copy(&pool, nullptr));
    ASSERT_NE(copy, nullptr);
    read.push_back(copy);
    // Different pointers show that the copy has argument nodes of its own and does not share those
    // of the source.
    EXPECT_NE(copy->m_arguments.Get(0), call->m_arguments.Get(0));
    gcEventStackData data;
    gcEventParams params;
    // Evaluate is called directly here and not by a running event, so the test sets up the frame
    // itself. The frame is declared after params and data and therefore goes away before them.
    gcEvent::gcStack frame(params, data, nullptr);
    EXPECT_EQ(copy->Evaluate(), 3.0f);
    // The second argument and the picked participant both arrive, so the copy took over the
    // arguments and the selector alike.
    EXPECT_EQ(Captured().params[1], 5.0f);
    EXPECT_EQ(Captured().participants[0], Picks()[0]);
}

TEST_F(gcFunctionTest, DamagedFunctionsAndCallsFailOrStaySafe) {
    fixture::DataFileWriter w;
    fixture::WriteFunction(w, "Fn", {Return(Binary(8, Param(0), Num(1)))});
    // Each damaged copy gets a fresh number from 100 up. After the increment n - 1 is the number
    // of the function just made.
    unsigned int n = 100;
    ReadDamagedCopies(w.Finish(), 1, [&](const std::vector<uint8_t>& bytes) {
        gcFunction* f = Make<gcFunction>(n++);
        const bool ok = ReadInto(f, bytes);
        // The call is made whether or not the read succeeded, because a function whose read failed
        // can still be named by a record and must withstand being run.
        Load(2, {CallFunction(R<gcFunction>(n - 1), {Num(1)})})->Apply(gcEventParams(), gcEventStackData());
        delete f;
        return ok;
    });
    // An intact function stands behind the number, so in this half the damage lies in the call
    // record alone.
    Function(1, {Return(Num(1))});
    const std::vector<uint8_t> call = RecordFile(
        CallFunction(R<gcFunction>(1), {Num(1), Num(2)}, fixture::EventParams({Pick(0)}, {EntrySel{}}, Text())));
    ReadDamagedCopies(call, 1, [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        cBase* node = ReadRecordFile(bytes, gcDoFunction::Type(), &ok);
        // Damage can leave a node of another class or none, so the cast decides whether there is a
        // call to evaluate.
        if (const gcDoFunction* f = dcast<const gcDoFunction*>(node)) {
            gcEventStackData data;
            gcEventParams params;
            gcEvent::gcStack frame(params, data, nullptr);
            f->Evaluate();
        }
        return ok;
    });
}

}  // namespace
}  // namespace machinetest
