// Flow-control actions run from data: branches, loops and the loop scope, switches
// with cases and ranges, assignments, the early exits, return of objects, comments,
// and nodes evaluated without a run.
#include "script/gcFlowControl.h"

#include <gtest/gtest.h>

#include <limits>

#include "script/gcValNumber.h"
#include "script/gcValOperators.h"
#include "tests/script/ScriptFixture.h"

namespace scripttest {
namespace {

using B = gcValBinaryOp;

// An action that notes the loop object it sees; its block is the action block alone.
std::vector<const cBase*> s_seen;
class tSeeLoop : public gcAction {
    cDECLARE_TYPE(tSeeLoop)
    explicit tSeeLoop(cBase* owner) : gcAction(owner) {}
    // Null is logged like any other value, so a loop that hides the object shows up as a nullptr
    // entry. The record is not checked, so this action needs a run in progress.
    float Evaluate() const override {
        s_seen.push_back(gcEvent::GetCurStackData()->m_pLoopObject);
        return 1.0f;
    }
    void AssignCopy(const cBase*) override {}
};
constexpr uint32_t kSeeLoopId = 0x7E5A0311u;
cDEFINE_TYPE(tSeeLoop, gcAction, kSeeLoopId, "Test See Loop", nullptr, nullptr, 4, 0);

// The class has no Read of its own, so the inherited one is used, and the data holds just the id
// and the action block.
Node SeeLoop() {
    return [](DataFileWriter& w) {
        w.Object(kSeeLoopId);
        ActionBase(w);
    };
}

// A selector that hands out the object it was given, noting the flag it was asked with.
cBase* s_selected = nullptr;
std::vector<bool> s_validate;
class tSelector : public gcDesiredObject {
    cDECLARE_TYPE(tSelector)
    explicit tSelector(cBase* owner) : gcDesiredObject(owner) {}
    // The selector stores nothing. Skipping to the end of its block leaves the file where the next
    // node begins.
    bool Read(cFile& file, cMemPool*) override {
        cReadBlock block(file, 1);
        block.Skip();
        return true;
    }
    // The object is not owned by the selector: a test points s_selected at one of its locals and
    // must reset it before that local goes.
    cBase* GetObject(bool validate) const override {
        s_validate.push_back(validate);
        return s_selected;
    }
    const cType* GetDesiredType() const override { return cBase::Type(); }
    void AssignCopy(const cBase*) override {}
};
constexpr uint32_t kSelectorId = 0x7E5A0312u;
cDEFINE_TYPE(tSelector, gcDesiredObject, kSelectorId, "Test Selector", nullptr, nullptr, 4, 0);

class gcFlowControlTest : public ScriptTest {
protected:
    // The two logs are static and outlive a test, so they are emptied here. s_selected is not
    // reset here; the test that sets it does so itself.
    void SetUp() override {
        ScriptTest::SetUp();
        s_seen.clear();
        s_validate.clear();
    }
};

// --- Branches and loops ------------------------------------------------------------------------

TEST_F(gcFlowControlTest, EvaluationTakesThenForEveryConditionButZero) {
    // Only zero, of either sign, and a missing condition take the else branch. NaN differs from
    // zero in a comparison, so it counts as true.
    const struct {
        Node condition;
        int branch;
    } cases[] = {{Num(-0.0f), 2}, {Num(0.0f), 2}, {Num(0.5f), 1}, {Num(kNaN), 1}, {None(), 2}, {Num(-3.0f), 1}};
    for (const auto& c : cases) {
        Ran().clear();
        Run({If(c.condition, {Mark(1)}, {Mark(2)})});
        EXPECT_EQ(Ran(), (std::vector<int>{c.branch}));
    }
}

TEST_F(gcFlowControlTest, WhileStopsSilentlyAfterTenThousandPasses) {
    gcEventStackData data;
    // The first argument of Set is the operation, and 1 adds. Local 0 therefore counts the passes,
    // and 10000 is still exact in a float. Hitting the limit raises no flag, so Mark 1 after the
    // loop runs as usual.
    Run({While(Num(1.0f), {Set(1, Local(0), Num(1))}), Mark(1)}, data);
    EXPECT_EQ(data.m_fLocals[0], 10000.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{1}));
    EXPECT_EQ(data.m_nFlags, 0u);
}

TEST_F(gcFlowControlTest, BreakEndsTheLoopAndTheActionsAfterItRun) {
    gcEventStackData data;
    // Passes one and two log 0. In the third, local 0 has become 3, and the break comes before
    // Mark 0, which gives 0, 0 and then the 1 from after the loop.
    Run({While(Num(1.0f), {Set(1, Local(0), Num(1)), If(Binary(B::kEqual, Local(0), Num(3)), {Break()}), Mark(0)}),
         Mark(1)},
        data);
    EXPECT_EQ(data.m_fLocals[0], 3.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(data.m_nFlags, 0u);
}

TEST_F(gcFlowControlTest, ContinueSkipsTheRestOfThePassAndIsClearAfterTheLoop) {
    gcEventStackData data;
    // The counter is raised before the Continue; behind it, it would never change and the loop
    // would run to its pass limit. Local 1 stays 0 because its increment is skipped in all three
    // passes.
    Run({While(Binary(B::kLess, Local(0), Num(3)), {Set(1, Local(0), Num(1)), Continue(), Set(1, Local(1), Num(1))}),
         Mark(1)},
        data);
    EXPECT_EQ(data.m_fLocals[0], 3.0f);
    EXPECT_EQ(data.m_fLocals[1], 0.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{1}));
    EXPECT_EQ(data.m_nFlags, 0u);
}

TEST_F(gcFlowControlTest, ReturnInALoopBodyEndsTheWholeEvent) {
    gcEventStackData data;
    // The return flag ends the inner list, both loops and the event's own list, so neither Mark 0
    // nor Mark 1 runs. Unlike a break, it is still set in the record afterwards.
    EXPECT_EQ(Run({While(Num(1.0f), {While(Num(1.0f), {Return(Num(8)), Mark(0)}), Mark(0)}), Mark(1)}, data), 8.0f);
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(data.m_nFlags, static_cast<unsigned int>(gcEventStackData::kReturn));
}

// The loops stand here as the value of an assignment to local 1. Without a condition the value is
// 0.0, which replaces the 9.0 stored there. The second loop makes two passes, and its value is the
// 6.0 that the record holds as its return value.
TEST_F(gcFlowControlTest, WhileWithoutAConditionDoesNothingAndYieldsZero) {
    gcEventStackData data;
    data.m_fReturnValue = 6.0f;
    data.m_fLocals[1] = 9.0f;
    Run({Set(0, Local(1), While(None(), {Mark(1)}))}, data);
    EXPECT_EQ(data.m_fLocals[1], 0.0f);
    // A loop's value is that of its last pass: the run's return value.
    Run({Set(0, Local(1), While(Binary(B::kLess, Local(0), Num(2)), {Set(1, Local(0), Num(1))}))}, data);
    EXPECT_EQ(data.m_fLocals[1], 6.0f);
    EXPECT_TRUE(Ran().empty());
}

TEST_F(gcFlowControlTest, AWhileHidesTheLoopObjectOfAnEnclosingLoopAndPutsItBack) {
    gcEvent* e = Load(2, {SeeLoop(), While(Binary(B::kLess, Local(0), Num(2)), {Set(1, Local(0), Num(1)), SeeLoop()}),
                          SeeLoop()});
    gcValNumber outer(nullptr), first(nullptr), second(nullptr);
    gcEventStackData data;
    data.m_pLoopObject = &outer;
    gcEventParams params;
    // Pushing a frame by hand creates the run that gcLoop and the nodes need. It is declared after
    // the parameters and the record it refers to, so it is removed before they go.
    gcEvent::gcStack frame(params, data, nullptr);
    {
        gcEvent::gcLoop loop;
        // An object loop runs the event's actions as its body, once per object.
        EXPECT_TRUE(loop.Update(&first, e->GetActions()));
        // The While counts in local 0, which the first pass left at 2. Without this reset it would
        // make no pass for the second object.
        data.m_fLocals[0] = 0.0f;
        // A continue flag left from the pass before must not cut the next one short: the second
        // object still gets its full four entries in the log.
        data.m_nFlags |= gcEventStackData::kContinue;
        EXPECT_TRUE(loop.Update(&second, e->GetActions()));
        EXPECT_EQ(data.m_pLoopObject, &second);
    }
    // The end of the loop scope puts back the object that was current before it.
    EXPECT_EQ(data.m_pLoopObject, &outer);
    // For each object the list logs the object, then null in each of the two While passes, then
    // the object again once the While has ended.
    EXPECT_EQ(s_seen, (std::vector<const cBase*>{&first, nullptr, nullptr, &first, &second, nullptr, nullptr, &second}));
}

TEST_F(gcFlowControlTest, ALoopPassGoesOnAfterContinueAndEndsOnBreakOrReturn) {
    const struct {
        Node action;
        bool goesOn;
        // Break and continue belong to the loop and are gone when its scope ends. A return has to
        // reach the caller of the event, so it stays set.
        unsigned int flagsAfterScope;
    } cases[] = {
        {Mark(1), true, 0},
        {Continue(), true, 0},
        {Break(), false, 0},
        {Return(Num(2)), false, gcEventStackData::kReturn},
    };
    for (const auto& c : cases) {
        gcEvent* e = Load(2, {c.action});
        gcEventStackData data;
        gcEventParams params;
        gcEvent::gcStack frame(params, data, nullptr);
        {
            gcEvent::gcLoop loop;
            EXPECT_EQ(loop.Update(nullptr, e->GetActions()), c.goesOn);
        }
        EXPECT_EQ(data.m_nFlags, c.flagsAfterScope);
    }
}

// --- Switches ----------------------------------------------------------------------------------

TEST_F(gcFlowControlTest, SwitchRunsOnlyTheFirstMatchingCase) {
    // The second case matches through its first value. The third would match 2 as well but is not
    // tried, and the default is left out too. The list then goes on with Mark 4.
    EXPECT_EQ(Run({Switch(Num(2), {Case({Num(1)}, {Mark(1)}), Case({Num(2), Num(3)}, {Mark(2)}), Case({Num(2)}, {Mark(3)})},
                          {Mark(9)}),
                   Mark(4)}),
              0.0f);
    EXPECT_EQ(Ran(), (std::vector<int>{2, 4}));
}

TEST_F(gcFlowControlTest, WithoutAMatchingCaseTheDefaultRuns) {
    // Each row must reach the default. A case without values matches nothing, and NaN does not
    // even match a NaN case value, because it compares unequal to itself.
    const Nodes switches[] = {
        {Switch(Num(1), {}, {Mark(9)})},
        {Switch(Num(1), {Case({Num(1)}, {Mark(1)}, true), Case({Num(1)}, {Mark(1)}, true)}, {Mark(9)})},
        {Switch(Num(1), {Case({}, {Mark(1)})}, {Mark(9)})},
        {Switch(Num(kNaN), {Case({Num(kNaN)}, {Mark(1)})}, {Mark(9)})},
        // Only cases take part: an action among them is passed over.
        {Switch(Num(1), {Mark(1), None()}, {Mark(9)})},
    };
    for (const Nodes& s : switches) {
        Ran().clear();
        Run(s);
        EXPECT_EQ(Ran(), (std::vector<int>{9}));
    }
}

TEST_F(gcFlowControlTest, MissingPartsOfASwitchCountAsZeroAndMissingCaseValuesNeverMatch) {
    Run({Switch(None(), {Case({Num(0)}, {Mark(1)})}, {Mark(9)})});
    EXPECT_EQ(Ran(), (std::vector<int>{1}));
    // A version-1 case holds three slots, any of them empty.
    const struct {
        Node a, b, c;
        float value;
        int ran;
    } old[] = {
        {None(), Num(5), None(), 5.0f, 1},
        {Num(1), None(), Num(2), 2.0f, 1},
        {None(), None(), None(), 0.0f, 9},
        {Range(None(), Num(1)), None(), None(), 0.5f, 1},
    };
    for (const auto& o : old) {
        Ran().clear();
        Run({Switch(Num(o.value), {CaseV1(o.a, o.b, o.c, {Mark(1)})}, {Mark(9)})});
        EXPECT_EQ(Ran(), (std::vector<int>{o.ran})) << o.value;
    }
}

// The break leaves out Mark 1 but is used up by the switch, so Mark 2 runs in all three passes.
// The second run reuses the record: local 0 goes on from 3, and both remaining passes are cut
// short by the continue before Mark 2. The return in the default branch then ends the run before
// Mark 4.
TEST_F(gcFlowControlTest, BreakInACaseEndsTheSwitchOnlyAndTheLoopGoesOn) {
    gcEventStackData data;
    Run({While(Binary(B::kLess, Local(0), Num(3)),
               {Set(1, Local(0), Num(1)), Switch(Num(1), {Case({Num(1)}, {Break(), Mark(1)})}), Mark(2)})},
        data);
    EXPECT_EQ(Ran(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(data.m_nFlags, 0u);
    // Continue and return pass through a switch to the loop and the run.
    Ran().clear();
    Run({While(Binary(B::kLess, Local(0), Num(5)),
               {Set(1, Local(0), Num(1)), Switch(Num(1), {Case({Num(1)}, {Continue()})}), Mark(2)}),
         Switch(Num(0), {}, {Return(Num(3))}), Mark(4)},
        data);
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(data.m_fReturnValue, 3.0f);
    EXPECT_EQ(data.m_nFlags, static_cast<unsigned int>(gcEventStackData::kReturn));
}

TEST_F(gcFlowControlTest, CaseRangesIncludeBothEnds) {
    // Reversed bounds are not swapped: from 3 to 1 nothing matches, not even 3 itself. A NaN value
    // or bound fails the comparison. Two missing bounds count as zero, so that range holds exactly
    // 0.0.
    const struct {
        Node minimum, maximum;
        float value;
        bool match;
    } cases[] = {
        {Num(1), Num(3), 1.0f, true},   {Num(1), Num(3), 3.0f, true},  {Num(1), Num(3), 3.5f, false},
        {Num(1), Num(3), 0.5f, false},  {Num(3), Num(1), 2.0f, false}, {Num(3), Num(1), 3.0f, false},
        {Num(1), Num(3), kNaN, false},  {Num(kNaN), Num(3), 2.0f, false}, {None(), None(), 0.0f, true},
    };
    for (const auto& c : cases) {
        Ran().clear();
        Run({Switch(Num(c.value), {Case({Range(c.minimum, c.maximum)}, {Mark(1)})}, {Mark(0)})});
        EXPECT_EQ(Ran(), (std::vector<int>{c.match ? 1 : 0})) << c.value;
    }
    EXPECT_EQ(Eval(Range(Num(1), Num(3))), 0.0f) << "as a node a range is 0.0";
}

// --- Assignments and exits ---------------------------------------------------------------------

TEST_F(gcFlowControlTest, SetValueAppliesItsOperationAndYieldsTheValue) {
    // Each row starts with 3.0 in local 0. Operations 0 to 4 set, add, subtract, multiply and
    // divide, so a value of 2 gives 2, 5, 1, 6 and 1.5. A division by zero of either sign and the
    // numbers outside that range leave the 3.0 alone. The value is yielded in every row, also when
    // nothing was stored.
    const struct {
        int op;
        float value;
        float after;
    } cases[] = {
        {0, 2.0f, 2.0f}, {1, 2.0f, 5.0f}, {2, 2.0f, 1.0f}, {3, 2.0f, 6.0f}, {4, 2.0f, 1.5f},
        {4, 0.0f, 3.0f}, {4, -0.0f, 3.0f}, {5, 2.0f, 3.0f}, {7, 2.0f, 3.0f}, {-1, 2.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        gcEventStackData data;
        data.m_fLocals[0] = 3.0f;
        // The assignment's own value is kept in local 1.
        Run({Set(0, Local(1), Set(c.op, Local(0), Num(c.value)))}, data);
        EXPECT_EQ(data.m_fLocals[0], c.after);
        EXPECT_EQ(data.m_fLocals[1], c.value);
    }
}

TEST_F(gcFlowControlTest, SetValueReadsItsTargetBeforeTheValueAndNeedsNoTarget) {
    gcEventStackData data;
    data.m_fLocals[0] = 3.0f;
    // add: t = 3 is read, then the value sets local 0 to 10 and yields 10.
    Run({Set(1, Local(0), Set(0, Local(0), Num(10)))}, data);
    // 3 + 10 = 13. If the target were read after the value, the sum would be 10 + 10 = 20.
    EXPECT_EQ(data.m_fLocals[0], 13.0f);
    // With no target nothing is stored, but the value 4.0 is still yielded to the outer
    // assignment.
    Run({Set(0, Local(1), Set(1, None(), Num(4)))}, data);
    EXPECT_EQ(data.m_fLocals[1], 4.0f);
    // A target that is no assignable value is refused when read.
    Run({Set(0, Num(1), Num(4)), Set(0, Local(2), Set(0, Num(1), Num(4)))}, data);
    // The refused number leaves the inner assignment without a target, and it still yields its
    // 4.0. The list also went on past the first refused assignment.
    EXPECT_EQ(data.m_fLocals[2], 4.0f);
}

TEST_F(gcFlowControlTest, ReturnAndTheLoneExitsStopTheRun) {
    const struct {
        Node exit;
        float answer;
        unsigned int flags;
    } cases[] = {
        {Return(Num(2.5f)), 2.5f, gcEventStackData::kReturn},
        {Return(None()), 0.0f, gcEventStackData::kReturn},
        // Outside loops, break and continue end the run like a return without a value.
        {Break(), 5.0f, gcEventStackData::kBreak},
        {Continue(), 5.0f, gcEventStackData::kContinue},
    };
    for (const auto& c : cases) {
        Ran().clear();
        gcEventStackData data;
        data.m_fReturnValue = 5.0f;
        EXPECT_EQ(Run({c.exit, Mark(1)}, data), c.answer);
        EXPECT_EQ(data.m_nFlags, c.flags);
        EXPECT_TRUE(Ran().empty());
    }
}

TEST_F(gcFlowControlTest, ReturnObjectHandsTheSelectedObjectToTheCaller) {
    gcValNumber target(nullptr);
    s_selected = &target;
    const Node selector = [](DataFileWriter& w) { w.Object(kSelectorId).Begin(1).End(); };
    gcEventStackData data;
    data.m_fReturnValue = 5.0f;
    // The object travels through the static s_pLastRetObject, so the numeric answer stays the
    // record's 5.0. The return flag ends the list before Mark 1.
    EXPECT_EQ(Run({ReturnObject(selector), Mark(1)}, data), 5.0f);
    EXPECT_EQ(gcEvent::gcStack::s_pLastRetObject, &target);
    // The selector is asked exactly once, with validation off.
    EXPECT_EQ(s_validate, (std::vector<bool>{false}));
    EXPECT_EQ(data.m_nFlags, static_cast<unsigned int>(gcEventStackData::kReturn));
    EXPECT_TRUE(Ran().empty());
    // The next run clears it; one without a selector hands back nothing.
    Run({Mark(1)});
    EXPECT_EQ(gcEvent::gcStack::s_pLastRetObject, nullptr);
    // A leftover is planted so that the null checked afterwards has to come from this run.
    gcEvent::gcStack::s_pLastRetObject = &target;
    Run({Set(0, Local(0), ReturnObject(None()))}, data);
    EXPECT_EQ(gcEvent::gcStack::s_pLastRetObject, nullptr);
    // As a value the node yields 1.0 even without a selector, and the assignment around it still
    // completes after the return flag has been raised.
    EXPECT_EQ(data.m_fLocals[0], 1.0f);
    // The target is a local of this test, so the static pointer must not keep it.
    s_selected = nullptr;
}

// --- Comments ----------------------------------------------------------------------------------

TEST_F(gcFlowControlTest, CommentsReadTheirTextAlwaysEndInZeroAndNeverRun) {
    // In the rows with 1 after the text, the next number chooses the suffix: 0 adds none, 1 adds
    // LogInfo, and 2 and 7 add LogAlert. The text ends at its first zero, so "ab\0cd" gives "ab"
    // before the suffix is added. Those strings are built with an explicit length, since a plain
    // literal would already be cut at that zero.
    const struct {
        Node comment;
        const char* text;
    } cases[] = {
        {Comment("text", 1, 1, 6), "text {Old} LogInfo"},
        {Comment("text", 1, 0, 3), "text"},
        {Comment("text", 1, 7), "text {Old} LogAlert"},
        {Comment(std::string("text\0", 5)), "text"},
        {Comment("text"), "text"},
        {Comment(std::string("ab\0cd", 5), 1, 1), "ab {Old} LogInfo"},
        {Comment(""), ""},
        {Comment("", 1, 2), " {Old} LogAlert"},
        {Comment("text", 3), ""},
    };
    for (const auto& c : cases) {
        gcEvent* e = Load(2, {c.comment, Mark(1)});
        // Stored active, read commented out, and moved behind the mark.
        ASSERT_EQ(e->GetActions().GetSize(), 2);
        // The mark now comes first, so the comment is found at index 1.
        const gcDoComment* comment = dcast<const gcDoComment*>(e->GetActions().Get(1));
        ASSERT_NE(comment, nullptr);
        EXPECT_TRUE(comment->IsCommentedOut());
        EXPECT_STREQ(comment->GetString(), c.text);
        Ran().clear();
        e->Apply(gcEventParams(), gcEventStackData());
        EXPECT_EQ(Ran(), (std::vector<int>{1})) << "the list goes on after the comment's block";
    }
}

TEST_F(gcFlowControlTest, ACommentStaysCommentedOutAndCopiesItsText) {
    gcDoComment* comment = new (&pool, __FILE__, __LINE__) gcDoComment(nullptr);
    EXPECT_TRUE(comment->IsCommentedOut());
    // The call has no effect. An active comment would no longer be moved behind the other actions
    // when read.
    comment->CommentOut(false);
    EXPECT_TRUE(comment->IsCommentedOut());
    comment->SetString("note");
    gcDoComment* copy = static_cast<gcDoComment*>(comment->Copy(&pool, nullptr));
    // The original is cleared after the copy was made, so the copy can only keep "note" if it has
    // its own text. A null string is stored as an empty one.
    comment->SetString(nullptr);
    EXPECT_STREQ(comment->GetString(), "");
    EXPECT_STREQ(copy->GetString(), "note");
    EXPECT_TRUE(copy->IsCommentedOut());
    EXPECT_EQ(comment->Evaluate(), 0.0f);
    delete comment;
    delete copy;
}

// --- Without a run -----------------------------------------------------------------------------

TEST_F(gcFlowControlTest, NodesEvaluatedOutsideAnyRunTouchNothing) {
    gcEvent* e = Load(2, {Set(0, Local(0), Num(3)), Return(Num(2)), Break(), Continue(), While(Num(1), {Mark(1)}),
                          Switch(Num(1), {Case({Num(1)}, {Mark(1)})}, {Mark(2)}), If(Num(1), {Mark(1)}),
                          Return(Local(0)), ReturnObject(None())});
    // In list order: the assignment and the first return yield their operands, break and continue
    // 1.0, and the loop, the switch and the branch 0.0 without running their bodies.
    // Return(Local(0)) gives 0.0 because there is no record to read a local from, even though the
    // first node was asked to set it to 3. Returning an object yields 1.0.
    const float values[] = {3.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Without a current record there is nothing to store flags or locals in, which is the
    // condition that the rest of the test depends on.
    ASSERT_EQ(gcEvent::GetCurStackData(), nullptr);
    for (int i = 0; i < e->GetActions().GetSize(); ++i) EXPECT_EQ(e->GetActions().Get(i)->Evaluate(), values[i]) << i;
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(e->GetActions().Evaluate(), 0.0f);
    gcEvent::gcLoop loop;
    // A loop outside a run must report that it does not go on, or an object loop would keep
    // calling it for nothing. The body is not run either.
    EXPECT_FALSE(loop.Update(nullptr, e->GetActions()));
    EXPECT_TRUE(Ran().empty());
}

}  // namespace
}  // namespace scripttest
