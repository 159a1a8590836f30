// Script nodes read from data: the type records of the node classes, action lists
// with their commented-out actions and empty entries, refused node blocks, trimmed
// arrays, numeric parameters, node texts, and deep copies of whole scripts.
#include "script/gcExpression.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/gcFlowControl.h"
#include "script/gcValNumber.h"
#include "script/gcValOperators.h"
#include "tests/script/ScriptFixture.h"

namespace scripttest {
namespace {

// Most tests here write a small script as file bytes, load it and then check two things: the node
// list as it was read, and what a run of it logs and answers. The registry test needs no fixture
// and only looks types up by id. Others build arrays and numeric parameters directly, to check
// trimming, reading, ownership and deep copying. The run log comes from the fixture, while Tags
// shows the whole list, including entries that do not run.
class gcExpressionTest : public ScriptTest {
protected:
    // An entry that is no tMark shows as -1, so the result keeps the length and the order of the
    // list.
    std::vector<int> Tags(const gcExpressionList& list) {
        std::vector<int> tags;
        for (int i = 0; i < list.GetSize(); ++i) {
            const tMark* m = dcast<const tMark*>(list.Get(i));
            tags.push_back(m ? m->m_nTag : -1);
        }
        return tags;
    }
};

TEST(gcNodeTypes, EveryNodeClassIsRegisteredUnderItsIdWithItsParentAndFlags) {
    // Parents are given by id, so a chain can be followed in the table: 114 has parent 108, that
    // has 106, and that has 1. Scripts in data name their node classes by these ids, so a changed
    // id would leave stored nodes unreadable.
    const struct {
        unsigned int id;
        const char* name;
        const char* display;
        unsigned int parent;
        unsigned int flags;
        bool abstract;
    } types[] = {
        {106, "gcExpression", "Expression", 1, 0, true},
        {107, "gcAction", "Action", 106, 0, true},
        {108, "gcValue", "Value", 106, 0x80, true},
        {109, "gcLValue", "L-Value", 108, 0x80, true},
        {105, "gcEvent", "Event", 1, 0, false},
        {300, "gcDesiredObject", "Desired Object", 1, 0, true},
        {118, "gcDoEvaluation", "Evaluation", 107, 2, false},
        {465, "gcDoWhile", "While", 107, 2, false},
        {214, "gcDoSwitch", "Switch", 107, 2, false},
        {215, "gcDoSwitchCase", "Switch Case", 107, 2, false},
        {208, "gcValSwitchCaseRange", "Case Range", 108, 2, false},
        {120, "gcDoSetValue", "Set Value", 107, 2, false},
        {119, "gcDoReturn", "Return Number", 107, 0, false},
        {3733425430u, "gcDoReturnObject", "Return Object", 107, 0, false},
        {245, "gcDoBreak", "Break", 107, 0, false},
        {250, "gcDoContinue", "Continue", 107, 0, false},
        {113, "gcDoComment", "Comment", 107, 0, false},
        {110, "gcValUnaryOp", "Unary Op", 108, 2, false},
        {111, "gcValBinaryOp", "Binary Op", 108, 2, false},
        {112, "gcValTrinaryOp", "Trinary Op", 108, 2, false},
        {114, "gcValNumber", "Number", 108, 0x80, false},
        {2625379990u, "gcValNumberArray", "Number Array", 108, 0x80, false},
        {282, "gcValRandomNumber", "Random Number", 108, 0x80, false},
        {159, "gcValEventVar", "Event Variable", 109, 0x80, false},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        const cType* type = cType::GetTypeFromId(t.id);
        // The pointer is dereferenced below, hence the assert. It ends the whole test, so the rows
        // after a missing type are not checked.
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetName(), t.name);
        EXPECT_STREQ(type->GetFriendlyName(), t.display);
        ASSERT_NE(type->GetParent(), nullptr);
        EXPECT_EQ(type->GetParent()->GetTypeId(), t.parent);
        EXPECT_EQ(type->GetFlags(), t.flags);
        EXPECT_EQ(type->IsAbstract(), t.abstract);
        EXPECT_EQ(type->GetDataDirectory(), nullptr);
        EXPECT_EQ(type->GetFileExtension(), nullptr);
    }
}

TEST_F(gcExpressionTest, CommentedOutActionsMoveBehindInReverseAndNeverRun) {
    gcEvent* e = Load(2, {Mark(1), Mark(10, true), Mark(2), Mark(20, true), Mark(3)});
    // The active actions keep their order, and the commented-out 10 and 20 follow as 20, 10. The
    // move matters because a list ends at its first commented-out action: left in place, 10 would
    // have kept 2 and 3 from running.
    EXPECT_EQ(Tags(e->GetActions()), (std::vector<int>{1, 2, 3, 20, 10}));
    e->Apply(gcEventParams(), gcEventStackData());
    EXPECT_EQ(Ran(), (std::vector<int>{1, 2, 3}));
}

TEST_F(gcExpressionTest, ACommentedOutActionInFrontStopsTheList) {
    gcEventStackData data;
    data.m_fReturnValue = 4.0f;
    gcEvent* e = Load(2, {Mark(1), Mark(2)});
    tMark* off = new (&pool, __FILE__, __LINE__) tMark(nullptr);
    off->CommentOut(true);
    // An insert after loading does not reorder the list, so the commented-out mark stays in front
    // and ends the run at once. The answer is then the record's own 4.0. Insert also makes the
    // event the owner of the node.
    e->GetActions().Insert(0, off);
    EXPECT_EQ(off->GetOwner(), e);
    EXPECT_EQ(e->Apply(gcEventParams(), data), 4.0f);
    EXPECT_TRUE(Ran().empty());
}

TEST_F(gcExpressionTest, EmptyEntriesArePassedOverAndValueNodesRun) {
    // A value node whose evaluation runs an action: the and evaluates its second operand.
    gcEvent* e = Load(2, {Unknown(), Mark(1), None(), Binary(gcValBinaryOp::kAnd, Num(1), Set(0, Local(0), Num(5))),
                          Return(Local(0))});
    // An unknown class and an empty entry both keep their place as null, so the count stays five.
    // Unlike a commented-out action, a null entry does not end the list: Mark 1 runs, the second
    // operand sets local 0 to 5, and the return answers it.
    ASSERT_EQ(e->GetActions().GetSize(), 5);
    EXPECT_EQ(e->GetActions().Get(0), nullptr);
    EXPECT_EQ(e->GetActions().Get(2), nullptr);
    EXPECT_EQ(e->Apply(gcEventParams(), gcEventStackData()), 5.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{1}));
}

TEST_F(gcExpressionTest, ARefusedNodeBlockLeavesADefaultNodeInItsPlace) {
    using namespace script_id;
    // A Break whose action block has a version no reader accepts: its stored
    // commented-out byte is never read, and the default Break still breaks.
    const Node badBase = [](DataFileWriter& w) { w.Object(kDoBreak).Begin(1).Begin(2).Begin(1).End().U8(1).End().End(); };
    // The refused Set Value and While keep their places but have no target and no condition, so
    // they do nothing. Mark 1 then runs, and the default Break ends the list before Mark 2. That
    // is also why the record ends with only the break flag and with all its locals at zero.
    gcEvent* e = Load(2, {Versioned(kDoSetValue, 3, true), Versioned(kDoWhile, 2, true), Mark(1), badBase, Mark(2)});
    const gcExpressionList& list = e->GetActions();
    ASSERT_EQ(list.GetSize(), 5);
    EXPECT_TRUE(list.Get(0)->IsExactlyA(gcDoSetValue::Type()));
    EXPECT_TRUE(list.Get(1)->IsExactlyA(gcDoWhile::Type()));
    EXPECT_TRUE(list.Get(3)->IsExactlyA(gcDoBreak::Type()));
    EXPECT_FALSE(static_cast<const gcAction*>(list.Get(3))->IsCommentedOut());
    gcEventStackData data;
    e->Apply(gcEventParams(), data);
    EXPECT_EQ(Ran(), (std::vector<int>{1}));
    EXPECT_EQ(data.m_nFlags, static_cast<unsigned int>(gcEventStackData::kBreak));
    for (float l : data.m_fLocals) EXPECT_EQ(l, 0.0f);

    EXPECT_EQ(Eval(Versioned(kValNumber, 2, false)), 0.0f) << "a number with its default value";
}

// Starting from x, null, y, null, null, the two trailing nulls go and the size becomes 3. The null
// between x and y stays, so y keeps index 2. Once x and y are cleared as well, the trim removes
// everything.
TEST_F(gcExpressionTest, TrimmingDropsOnlyTheEmptyEntriesAtTheEnd) {
    gcValNumber* holder = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr);
    cBaseArrayT<gcExpression> array(holder);
    gcValNumber* x = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 1.0f);
    gcValNumber* y = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 2.0f);
    array.SetSize(5);
    array.Set(0, x);
    array.Set(2, y);
    gcExpression::TrimExpressionArray(array);
    ASSERT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array.Get(0), x);
    EXPECT_EQ(array.Get(1), nullptr);
    EXPECT_EQ(array.Get(2), y);
    array.Set(0, nullptr);
    array.Set(2, nullptr);
    gcExpression::TrimExpressionArray(array);
    EXPECT_EQ(array.GetSize(), 0);
    delete holder;
}

TEST_F(gcExpressionTest, NumericParametersReadTheirBlocksAndDescribeThemselves) {
    DataFileWriter w;
    w.Begin(1);
    Param(w, nullptr);
    Param(w, Num(2.5f));
    Param(w, Unary(gcValUnaryOp::kNegate, Num(3)));
    Param(w, Num(9.0f));
    // A marker behind the four parameters: it reads back correctly only if each parameter, the
    // skipped one included, consumed exactly its own block.
    w.S32(0x1234).End();
    disc.Write("params.dat", w.Finish());
    cFile file;
    ASSERT_TRUE(file.Open("params.dat"));
    gcValNumber* owner = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr);
    gcDesiredValue empty(owner), number(owner), negated(owner), skipped(owner);
    {
        cReadBlock outer(file);
        EXPECT_TRUE(empty.Read(outer));
        EXPECT_TRUE(number.Read(outer));
        EXPECT_TRUE(negated.Read(outer));
        // Skipping steps over the stored 9.0 without creating a node, so this parameter stays
        // empty.
        skipped.SkipRead(outer);
        int tail = 0;
        outer.Read(tail);
        EXPECT_EQ(tail, 0x1234);
    }
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Evaluate(), 0.0f);
    EXPECT_EQ(number.Evaluate(), 2.5f);
    EXPECT_EQ(number.Get()->GetOwner(), owner);
    EXPECT_EQ(negated.Evaluate(), -3.0f);
    EXPECT_TRUE(skipped.IsEmpty());
    // The text calls append to what the buffer already holds, so it must start as a valid string.
    // The empty parameter adds "0", and the nodes add the display names of their types: "[" + "0"
    // + "Number" + "Unary Op".
    char text[64] = "[";
    empty.GetText(text);
    number.GetText(text);
    negated.Get()->GetTextRecursive(text);
    EXPECT_STREQ(text, "[0NumberUnary Op");

    // A copy is deep; a bare node handed over is owned and takes the owner.
    empty = number;
    // Two different nodes with the same value: replacing the node in number with 6.0 below
    // therefore leaves the 2.5 in empty untouched.
    EXPECT_NE(empty.Get(), number.Get());
    number = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 6.0f);
    EXPECT_EQ(number.Get()->GetOwner(), owner);
    EXPECT_EQ(empty.Evaluate(), 2.5f);
    EXPECT_EQ(number.Evaluate(), 6.0f);
    // The cast selects assignment from a node pointer. A null node empties the parameter, which
    // then evaluates to 0.0.
    empty = static_cast<gcExpression*>(nullptr);
    EXPECT_EQ(empty.Evaluate(), 0.0f);
    file.Close(true);
    delete owner;
}

TEST_F(gcExpressionTest, AScriptOfEveryNodeRunsAndItsCopyRunsAlikeWithoutIt) {
    gcEvent* source = Load(2, EveryNode());
    EXPECT_EQ(source->Apply(gcEventParams(), gcEventStackData()), kEveryNodeAnswer);
    gcEvent* copy = events.emplace_back(new (&pool, __FILE__, __LINE__) gcEvent(nullptr));
    *copy = *source;
    // The source was loaded first and so is the first entry. It is taken out and deleted before
    // the copy runs, so a node still shared with it would show up here.
    events.erase(events.begin());
    delete source;
    gcEventStackData data;
    EXPECT_EQ(copy->Apply(gcEventParams(), data), kEveryNodeAnswer);
    // The locals are compared as well as the answer, because a wrong step in the middle of the
    // script could still end in the right answer.
    EXPECT_EQ(data.m_fLocals[0], 43.0f);
    EXPECT_EQ(data.m_fLocals[1], 5.0f);
}

}  // namespace
}  // namespace scripttest
