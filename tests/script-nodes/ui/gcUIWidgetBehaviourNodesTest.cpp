// Widget behaviour actions read from their writers' data and run on a dialog opened
// from a written template: the harness rows of the six classes, then messages and
// their recipients, fades and their completion, animation blends and speeds, the
// walk over a widget's children, and list and edit box operations.
#include "tests/script-nodes/ui/WidgetNodeScene.h"

#include "core/cFile.h"
#include "core/cListSubscriber.h"
#include "script-nodes/ui/gcUIWidgetBehaviourNodes.h"
#include "script/gcFlowControl.h"
#include "script/gcValOperators.h"
#include "tests/script/ScriptFixture.h"
#include "tools/lib/StateMachineWriter.h"
#include "ui/gcUIPropertyInitializer.h"

namespace uiwidgetnodes {
namespace {

using namespace fixture;

// Tests share one opened dialog and read results back from its widgets, faders and animation
// handler, because several actions return 0 whether or not they acted. Every record goes through
// the same path: a writer fills it, the reader builds a node from it, and the node is evaluated.
class gcUIWidgetBehaviourNodesTest : public WidgetNodeScene {
protected:
    void SetUp() override {
        WidgetNodeScene::SetUp();
        // The base SetUp has to run first. The id is kAnimation + 3 because the blend test's
        // record refers to the second animation by that same id.
        second = Make<gcUIAnimation>(kAnimation + 3);
    }
    // Builds a node from the written record and evaluates it at once. Tests that must look at the
    // node's fields, or need their own stack frame, build the node themselves instead.
    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }
    // The animation state of the dialog's handler for the animation, or null.
    gcUIAnimationState* State(const gcUIAnimation* a) {
        // The states form a ring, so the walk ends on coming back to the head rather than on a
        // null link. The null check on the head covers a handler with nothing playing, which the
        // do-while could not handle by itself.
        gcUIAnimationState* head = dialog->GetAnimationHandler().GetHead();
        if (gcUIAnimationState* s = head) do {
                if (s->animation.Get() == a) return s;
                s = s->next;
            } while (s != head);
        return nullptr;
    }
    std::vector<int> Pivots() {
        // Listed in the order the loop visits the children, so a result such as 1, 1, 5 shows at
        // once which passes ran.
        return {At(kChildA)->m_nPivotOrigin, At(kChildB)->m_nPivotOrigin, At(kChildC)->m_nPivotOrigin};
    }
    // Selector 5 stands for the current loop object. Inside a for-each body it picks the child of
    // the present pass, so one written body can act on a different widget each time.
    static UIWidgetRef LoopObject() { return ByParticipant(5); }

    // Played after the scene's own animation, so that the blend test can tell the newcomer's state
    // from that of the animation already on the channel.
    gcUIAnimation* second = nullptr;
};

TEST_F(gcUIWidgetBehaviourNodesTest, HarnessRows) {
    // Each row ends in a builder that takes the block version, so the same settings can be written
    // in any version the check asks for. A builder therefore has to fill in the fields of older
    // layouts as well as those of the newest one.
    const nodeharness::NodeRow rows[] = {
        {"gcDoUISendMessage", "UI Send Message", 514, 107, 4, 0x180, 1, 3,
         [this](uint32_t v) {
             SendMessageData d;
             d.version = v;
             d.widget = ByParticipant(2);
             d.message = Message(0);
             d.params = {Num(2)};
             return UISendMessage(d);
         },
         3},
        {"gcDoUIFade", "UI Fade", 353, 107, 4, 0, 3, 5,
         [this](uint32_t v) {
             FadeData d;
             d.version = v;
             d.flags = 0x3;  // fade in; the full-screen layer for the older blocks
             // Version 5 picks the layer by this number, older blocks by flag 0x1. Both are set to
             // mean the full screen, so the builder describes the same fade whichever version is
             // written.
             d.placement = 1;
             d.material = R<eMaterial>(kMaterial);
             d.duration = Num(1);
             d.barFraction = Num(0.5f);
             return UIFade(d);
         },
         5},
        {"gcDoUIPlayAnimation", "UI PlayAnimation", 516, 107, 4, 0, 4, 7,
         [this](uint32_t v) {
             PlayAnimationData d;
             d.version = v;
             d.animation = R<gcUIAnimation>(kAnimation);
             d.channel = Num(1);
             return UIPlayAnimation(d);
         },
         3},
        {"gcDoUIWidgetForEach", "UI For Each Widget in Group", 466, 107, 4, 0, 1, 2,
         [](uint32_t v) { return UIWidgetForEach(ByParticipant(3), {UISetPivot(LoopObject(), 2)}, v); }, 2},
        {"gcDoUIListBoxOp", "UI List Box Op", 478, 107, 4, 0, 2, 4,
         [this](uint32_t v) { return UIListBoxOp(Named(kList), gcDoUIListBoxOp::kSetSize, Num(3), Num(1), v); },
         3},
        {"gcDoUIEditBoxOp", "UI EditBox Op", 372, 107, 4, 0, 2, 3,
         [](uint32_t v) { return UIEditBoxOp(ByParticipant(4), gcDoUIEditBoxOp::kSetCursor, nullptr, Num(1), v); },
         2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Messages ----------------------------------------------------------------------------------

TEST_F(gcUIWidgetBehaviourNodesTest, AMessageGivesItsHandlersValueWithTheRecipientFirst) {
    // A result of 0 doubles as the sign that no handler ran, which works because the handlers used
    // here return 7.5 and 4. The recipient field holds a small number in version 3, while versions
    // 1 and 2 use it as a yes or no: 1 for the template instance, 0 for the widget.
    struct Case {
        const char* what;
        uint32_t version;
        int message;
        int recipient;
        float result;
        bool toWidget;  // else to the dialog, when a handler ran
    };
    const Case cases[] = {
        {"the widget's handler", 3, 0, gcDoUISendMessage::kWidget, 7.5f, true},
        {"a message the widget has no handler for", 3, 2, gcDoUISendMessage::kWidget, 0.0f, true},
        {"the template's message to the widget", 3, 1, gcDoUISendMessage::kWidget, 0.0f, true},
        {"the template instance", 3, 1, gcDoUISendMessage::kTemplateInstance, 4.0f, false},
        {"the dialog", 3, 1, gcDoUISendMessage::kDialog, 4.0f, false},
        {"recipient 3 names nothing", 3, 1, 3, 0.0f, false},
        {"recipient -1 names nothing", 3, 0, -1, 0.0f, false},
        {"version 2, true: the template instance", 2, 1, 1, 4.0f, false},
        {"version 1, false: the widget", 1, 0, 0, 7.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record of what the handler saw is static and outlives a case. Without this reset the
        // run count would carry over from the case before.
        tWidgetSee::s_seen = SeenRun();
        SendMessageData d;
        d.version = c.version;
        d.widget = ByParticipant(2);
        d.message = Message(c.message);
        d.params = {Num(1.5f), Num(-2)};
        d.recipient = c.recipient;
        // The surrounding event's own parameters are 9 and 9. The handler must see 1.5 and -2
        // instead, so a 9 turning up there would mean that the caller's values had leaked into the
        // message.
        selecttest::Frame frame(participants, gcEventStackData(9.0f, 9.0f));
        EXPECT_EQ(Node<gcExpression>(UISendMessage(d))->Evaluate(), c.result);
        EXPECT_EQ(tWidgetSee::s_seen.runs, c.result != 0.0f ? 1 : 0);
        // With no handler run there is nothing recorded to compare, so the remaining checks are
        // skipped.
        if (c.result == 0.0f) continue;
        // The template instance and the dialog are the same object in this scene, so both of those
        // recipients expect the dialog here. The cast only gives the two pointers a common type.
        EXPECT_EQ(tWidgetSee::s_seen.first, c.toWidget ? static_cast<cBase*>(text()) : dialog);
        EXPECT_EQ(tWidgetSee::s_seen.params[0], 1.5f) << "a fresh record with the expressions";
        EXPECT_EQ(tWidgetSee::s_seen.params[1], -2.0f);
    }
}

TEST_F(gcUIWidgetBehaviourNodesTest, TheEventParametersFillWhatTheyNameAndTheTextIsCutToTheEventSize) {
    SendMessageData d;
    d.widget = ByParticipant(2);
    d.message = Message(0);
    // No first selector: the recipient stays first; the second is the group; the text
    // is the table's 200-character string.
    d.eventParams = EventParams({None(), DesiredWidget(3, 0)}, {}, TextOf(3));
    // The first entry of the event parameters selects nothing, and that must not overwrite the
    // recipient with null. An entry that does select something, here the group as second object,
    // is passed on.
    EXPECT_EQ(Run(UISendMessage(d)), 7.5f);
    EXPECT_EQ(tWidgetSee::s_seen.first, text());
    EXPECT_EQ(tWidgetSee::s_seen.second, At(kGroup));
    EXPECT_EQ(tWidgetSee::s_seen.textLength, 127) << "128 characters with the terminator";
    d.eventParams = nullptr;
    // The record is not reset in this test between the two runs. It held the group and a length of
    // 127 before, so null and -1 must come from this second message.
    EXPECT_EQ(Run(UISendMessage(d)), 7.5f);
    EXPECT_EQ(tWidgetSee::s_seen.second, nullptr) << "the others are none";
    EXPECT_EQ(tWidgetSee::s_seen.textLength, -1);
}

TEST_F(gcUIWidgetBehaviourNodesTest, OnlySixParameterExpressionsReachTheHandler) {
    SendMessageData d;
    d.widget = ByParticipant(2);
    d.message = Message(0);
    // Each marked expression notes its number when it is evaluated, which shows both how many were
    // evaluated and in what order.
    for (int i = 1; i <= 8; ++i) d.params.push_back(scripttest::Mark(i));
    auto* node = Node<gcDoUISendMessage>(UISendMessage(d));
    // Reading keeps all eight expressions. The limit of six applies when the message is sent, so
    // the seventh and eighth are stored but not evaluated.
    ASSERT_EQ(node->m_params.GetSize(), 8);
    // The log is shared between runs, so it is emptied right before the evaluation that counts.
    scripttest::Ran().clear();
    EXPECT_EQ(Eval(node), 7.5f);
    EXPECT_EQ(scripttest::Ran(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// --- Fades -------------------------------------------------------------------------------------

TEST_F(gcUIWidgetBehaviourNodesTest, AFadeNeedsAMaterialALayerAndAFader) {
    // Two cases go to the layer of the viewport whose camera the record selects, so viewport 2 is
    // switched on before any of them runs.
    gcViewport::Get(2)->SetActive(true);
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t flags;
        int placement;
        int fader;
        ObjRef material;
        // The one fader that should be running afterwards, or null when the fade is refused. It
        // also decides the expected result: 1 for a fade that started, 0 otherwise.
        gcUI::gcFader* started;
    };
    gcUI& full = gcUI::s_fullscreenUI;
    gcUI& two = gcViewport::Get(2)->GetUI();
    const Case cases[] = {
        {"no material", 5, 0x2, 1, 0, {}, nullptr},
        {"the full-screen screen fader", 5, 0x2, 1, 0, R<eMaterial>(kMaterial), &full.GetScreenFader()},
        {"the letterbox fader", 5, 0x2, 1, 1, R<eMaterial>(kMaterial), &full.GetLetterboxFader()},
        {"no third fader", 5, 0x2, 1, 2, R<eMaterial>(kMaterial), nullptr},
        {"no fourth layer", 5, 0x2, 3, 0, R<eMaterial>(kMaterial), nullptr},
        {"the camera's layer", 5, 0x2, 2, 0, R<eMaterial>(kMaterial), &two.GetScreenFader()},
        {"version 4 with 0x1: full screen", 4, 0x3, 0, 0, R<eMaterial>(kMaterial), &full.GetScreenFader()},
        {"version 3 without: the camera's", 3, 0x2, 1, 0, R<eMaterial>(kMaterial), &two.GetScreenFader()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The activity checks below expect every other fader to be idle, so a fade started by the
        // previous case has to be gone first.
        Restore();
        FadeData d;
        d.version = c.version;
        d.flags = c.flags;
        d.placement = c.placement;
        d.fader = c.fader;
        d.camera = CameraSel(4, EntitySel(0));  // viewport 2's camera
        d.material = c.material;
        d.duration = Num(1);
        EXPECT_EQ(Run(UIFade(d)), c.started ? 1.0f : 0.0f);
        // All four faders are looked at, not just the expected one, so a fade that starts on the
        // wrong layer or in the wrong slot fails even though the action returned 1.
        for (gcUI* ui : {&full, &two})
            for (gcUI::gcFader* f : {&ui->GetScreenFader(), &ui->GetLetterboxFader()}) {
                EXPECT_EQ(f->IsActive(), f == c.started);
            }
    }
}

TEST_F(gcUIWidgetBehaviourNodesTest, AOneSecondFadeInRunsItsEventOnceWithTheSubjectAndTheParameters) {
    // The entity's id matches the reference in the subject selector below, which is how the
    // completion event gets this very object as its first one.
    gcEntity* subject = MakeEntity(70);
    FadeData d;
    // Bit 0x2 makes it a fade in. Bit 0x1 stays clear because this block selects the full-screen
    // layer by its placement number.
    d.flags = 0x2 | 0x4 | 0x8;
    d.placement = 1;
    d.material = R<eMaterial>(kMaterial);
    d.duration = Num(1);
    d.completed = {WidgetSee()};
    d.subject = DesiredEntity(9, 0, 0, R<gcEntity>(70));
    d.params = {Num(3), Num(4)};
    auto* node = Node<gcDoUIFade>(UIFade(d));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->GetFlag(0x8));
    EXPECT_FALSE(node->GetFlag(0x1 | 0x10));
    EXPECT_EQ(Eval(node), 1.0f);
    gcUI::gcFader& f = gcUI::s_fullscreenUI.GetScreenFader();
    ASSERT_TRUE(f.IsActive());
    EXPECT_TRUE(f.IsFadingIn());
    EXPECT_TRUE(f.PausesGame());
    // The duration is written in seconds and held in ticks of 1/600 second, so 1 second becomes
    // 600.
    EXPECT_EQ(f.GetRemainingTime(), 600);
    EXPECT_EQ(f.GetOpacity(), 0.0f) << "restarted from clear";
    // 600 ticks end on the thirtieth update of 20.
    for (int i = 1; i <= 31; ++i) {
        f.Update(20);
        EXPECT_EQ(tWidgetSee::s_seen.runs, i >= 30 ? 1 : 0) << i;
    }
    EXPECT_EQ(f.GetOpacity(), 1.0f);
    EXPECT_EQ(tWidgetSee::s_seen.first, subject);
    EXPECT_EQ(tWidgetSee::s_seen.params[0], 3.0f);
    EXPECT_EQ(tWidgetSee::s_seen.params[1], 4.0f);
}

// --- Animations --------------------------------------------------------------------------------

TEST_F(gcUIWidgetBehaviourNodesTest, ABusyChannelBlendsOverTheGivenTimeOrSixUpdates) {
    struct Case {
        const char* what;
        bool resume;
        fixture::Node blend;
        // Blend length counted in updates, at 30 to the second: 0.5 seconds gives 15. A missing
        // expression differs from one that yields 0: the first falls back to 6 updates, the second
        // means no blend at all.
        int frames;
    };
    const Case cases[] = {
        {"continue, no blend time", true, nullptr, 6},
        {"continue, half a second", true, Num(0.5f), 15},
        {"continue, a blend time of 0", true, Num(0), 0},
        {"no continue: none whatever the time", false, Num(0.5f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        // The first animation occupies the channel beforehand, since only then is there something
        // to blend from. Neither record sets a channel, so both land on the same one.
        PlayAnimationData busy;
        busy.animation = R<gcUIAnimation>(kAnimation);
        // The action gives 0 even when the animation starts, so success has to be read from the
        // handler's states.
        EXPECT_EQ(Run(UIPlayAnimation(busy)), 0.0f);
        ASSERT_NE(State(animation), nullptr);
        PlayAnimationData d;
        d.animation = R<gcUIAnimation>(kAnimation + 3);
        d.blendTime = c.blend;
        d.resume = c.resume;
        EXPECT_EQ(Run(UIPlayAnimation(d)), 0.0f);
        gcUIAnimationState* s = State(second);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->blendCounter, c.frames);
        EXPECT_EQ(s->speed, 1.0f) << "no speed expression";
        EXPECT_EQ(s->instance, dialog);
    }
}

TEST_F(gcUIWidgetBehaviourNodesTest, SpeedReverseChannelAndTheOldHandleForm) {
    PlayAnimationData d;
    d.animation = R<gcUIAnimation>(kAnimation);
    d.speed = Num(-2);
    // The channel expression yields a float and the fraction is dropped, so 2.8 becomes channel 2.
    d.channel = Num(2.8f);
    d.reverse = true;
    EXPECT_EQ(Run(UIPlayAnimation(d)), 0.0f);
    gcUIAnimationState* s = State(animation);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->speed, 0.0f) << "a negative speed holds the animation still";
    EXPECT_EQ(s->channel, 2);
    EXPECT_TRUE(s->IsReversed());
    // Versions 4 to 6 name the animation by its record alone; 4 has no reverse and
    // no speed.
    Restore();
    // The reverse setting from above is still on, and a speed of 3 is added. A version 4 block has
    // room for neither, so the node must come out with an empty speed and no reverse, and then
    // play forwards at speed 1.
    d.version = 4;
    d.speed = Num(3);
    auto* old = Node<gcDoUIPlayAnimation>(UIPlayAnimation(d));
    ASSERT_NE(old, nullptr);
    // The bare reference of the old layout is turned into a selection with primary 7, so an old
    // block ends up in the same field as a new one.
    EXPECT_EQ(old->m_animation.m_selection.m_primary, 7);
    EXPECT_TRUE(old->m_speed.IsEmpty());
    EXPECT_FALSE(old->m_bReverse);
    Eval(old);
    // Restore clears the handler's states, so the pointer found before it must not be used again.
    s = State(animation);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->speed, 1.0f);
    EXPECT_FALSE(s->IsReversed());
    // Without a template instance nothing plays.
    Restore();
    d.version = 7;
    d.instance = [](DataFileWriter& w) { WriteDesiredTemplateInstance(w, 0); };
    // The return value is 0 for a played animation too. Only the empty handler on the next line
    // proves that nothing started.
    EXPECT_EQ(Run(UIPlayAnimation(d)), 0.0f);
    EXPECT_EQ(dialog->GetAnimationHandler().GetHead(), nullptr);
}

// --- For each ----------------------------------------------------------------------------------

TEST_F(gcUIWidgetBehaviourNodesTest, ForEachVisitsTheChildrenInOrderUntilABreak) {
    using B = gcValBinaryOp;
    // Count the pass in local 0, mark the child, break on the second.
    const Nodes body = {Set(gcDoSetValue::kAdd, Local(0), Num(1)), UISetPivot(LoopObject(), 1),
                        If(Binary(B::kEqual, Local(0), Num(2)), {Break()})};
    gcEventStackData data;
    cBase* loopBefore = At(kOther);
    data.m_pLoopObject = loopBefore;
    // The loop's value is first stored in local 1 and then returned, so the loop is used here as
    // an expression inside a larger action list rather than evaluated alone.
    const float r = RunWith({Set(gcDoSetValue::kSet, Local(1), UIWidgetForEach(ByParticipant(3), {UISetPivot(LoopObject(), 1)})),
                             Return(Local(1))},
                            participants, data);
    EXPECT_EQ(r, 0.0f) << "no body returned a value";
    EXPECT_EQ(Pivots(), (std::vector<int>{1, 1, 1}));

    Restore();
    // A frame held by the test itself lets it inspect the locals, the loop object and the flags
    // after the loop has finished.
    selecttest::Frame frame(participants);
    frame.data.m_pLoopObject = loopBefore;
    auto* node = Node<gcDoUIWidgetForEach>(UIWidgetForEach(ByParticipant(3), body));
    EXPECT_EQ(node->Evaluate(), 0.0f) << "no body returned a value";
    // Pass one counts to 1 and marks the first child. Pass two counts to 2, marks the second child
    // and only then breaks. The third child therefore keeps its starting pivot of 5.
    EXPECT_EQ(Pivots(), (std::vector<int>{1, 1, 5}));
    EXPECT_EQ(frame.data.m_fLocals[0], 2.0f);
    EXPECT_EQ(frame.data.m_pLoopObject, loopBefore);
    // The loop must use up the break it was ended by. Left set on the frame, the flag would still
    // be there for whatever runs next on it.
    EXPECT_EQ(frame.data.m_nFlags & (gcEventStackData::kBreak | gcEventStackData::kContinue), 0u);

    // The last body's value.
    Restore();
    // A new frame starts local 0 at zero again. The count of 2 left in the other frame would make
    // the comparison with 3 come true on the first pass.
    selecttest::Frame third(participants);
    auto* counting = Node<gcDoUIWidgetForEach>(
        UIWidgetForEach(ByParticipant(3), {Set(gcDoSetValue::kAdd, Local(0), Num(1)), If(Binary(B::kEqual, Local(0), Num(3)), {Return(Num(8))})}));
    // Only the third pass returns a value, so 8 also proves that all three children were visited.
    EXPECT_EQ(counting->Evaluate(), 8.0f);
}

TEST_F(gcUIWidgetBehaviourNodesTest, ForEachOverNoChildrenGivesZeroAndKeepsTheLoopObject) {
    selecttest::Frame frame(participants);
    frame.data.m_pLoopObject = At(kOther);
    // A leftover return value is planted on the frame. If the loop handed back what it found there
    // instead of a value of its own, the result would be 6.
    frame.data.m_fReturnValue = 6.0f;
    auto* node = Node<gcDoUIWidgetForEach>(UIWidgetForEach(Named(kOther), {Return(Num(3))}));
    EXPECT_EQ(node->Evaluate(), 0.0f);
    EXPECT_EQ(frame.data.m_pLoopObject, At(kOther));
    // Participant 0 selects no widget at all, unlike the case above, where the widget exists but
    // has no children. Both must give 0 without running the body.
    auto* none = Node<gcDoUIWidgetForEach>(UIWidgetForEach(ByParticipant(0), {Return(Num(3))}));
    EXPECT_EQ(none->Evaluate(), 0.0f);
    // Version 1 holds the bare selection.
    auto* old = Node<gcDoUIWidgetForEach>(UIWidgetForEach(ByParticipant(3), {UISetPivot(LoopObject(), 2)}, 1));
    old->Evaluate();
    EXPECT_EQ(Pivots(), (std::vector<int>{2, 2, 2}));
}

// --- List and edit boxes -----------------------------------------------------------------------

TEST_F(gcUIWidgetBehaviourNodesTest, ListOperationsReachTheListAndGiveZero) {
    cListSubscriber* s = list()->GetSource();
    ASSERT_NE(s, nullptr);
    // Each call writes and runs a complete record against the same list. The steps of this test
    // build on each other, so their order matters to the counts expected along the way.
    auto op = [&](int operation, const fixture::Node& v, const fixture::Node& w = nullptr, uint32_t version = 4) {
        return Run(UIListBoxOp(Named(kList), operation, v, w, version));
    };
    // A list item holds the bits of the float, not its rounded value. Comparing it with a plain
    // integer 7 would fail where 7.0 is meant.
    auto item = [](float f) { return gcListItem(cFloatToIntBits(f)); };
    EXPECT_EQ(op(gcDoUIListBoxOp::kAdd, Num(1.5f)), 0.0f);
    EXPECT_EQ(op(gcDoUIListBoxOp::kAdd, Num(2.5f)), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 2);
    EXPECT_EQ(s->GetItem(1), item(2.5f));
    // The first value is the index, with its fraction dropped (1.9 gives 1), and the second is the
    // new datum.
    EXPECT_EQ(op(gcDoUIListBoxOp::kSetData, Num(1.9f), Num(7)), 0.0f);
    EXPECT_EQ(s->GetItem(1), item(7.0f));
    // A version-3 block has no second value: the datum is 0.
    EXPECT_EQ(op(gcDoUIListBoxOp::kSetData, Num(1), nullptr, 3), 0.0f);
    EXPECT_EQ(s->GetItem(1), item(0.0f));
    EXPECT_EQ(op(gcDoUIListBoxOp::kSelect, Num(1.6f)), 0.0f);
    EXPECT_EQ(s->GetSelected(), 1);
    // This looks for the value, not the position. The list holds 1.5 and 0, so the entry equal to
    // 1.5 goes and one item is left.
    EXPECT_EQ(op(gcDoUIListBoxOp::kRemoveData, Num(1.5f)), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 1);
    // Growing from one item to four keeps the first and adds indices 1, 2 and 3, each new item
    // holding its own index as a float.
    EXPECT_EQ(op(gcDoUIListBoxOp::kSetSize, Num(4)), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 4);
    EXPECT_EQ(s->GetItem(3), item(3.0f)) << "new items valued by their index";
    EXPECT_EQ(op(gcDoUIListBoxOp::kRemoveIndex, Num(0)), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 3);
    EXPECT_EQ(op(7, Num(0)), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 3) << "an operation outside the table";
    EXPECT_EQ(op(gcDoUIListBoxOp::kRemoveAll, nullptr, nullptr, 2), 0.0f);
    EXPECT_EQ(s->GetNumItems(), 0);
    // The selected widget is an edit box and not a list, which also gives 0: the return value does
    // not tell a refusal from success.
    EXPECT_EQ(Run(UIListBoxOp(Named(kEdit), gcDoUIListBoxOp::kAdd, Num(1))), 0.0f);
}

TEST_F(gcUIWidgetBehaviourNodesTest, EditOperationsWorkAtTheCursor) {
    struct Case {
        const char* what;
        int operation;
        bool withText;
        fixture::Node value;
        // In these cases 0 comes only from append or insert without a text. An operation number
        // outside the table gives 1 and leaves both text and cursor alone.
        float result;
        std::wstring text;
        int cursor;
    };
    // Each starts from "abc" with the cursor after "a".
    const Case cases[] = {
        {"append: the cursor stays", 0, true, nullptr, 1.0f, L"abcone", 1},
        {"append without a text", 0, false, nullptr, 0.0f, L"abc", 1},
        {"insert at the cursor", 1, true, nullptr, 1.0f, L"aonebc", 4},
        {"insert without a text", 1, false, nullptr, 0.0f, L"abc", 1},
        {"delete at the cursor", 2, false, nullptr, 1.0f, L"ac", 1},
        {"backspace", 3, false, nullptr, 1.0f, L"bc", 0},
        {"cursor to 2.7", 4, false, Num(2.7f), 1.0f, L"abc", 2},
        {"cursor on by 5: clamped", 5, false, Num(5), 1.0f, L"abc", 3},
        {"an operation outside the table", 6, true, nullptr, 1.0f, L"abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        // The starting cursor of 1 separates the operations. Inserting "one" there gives "aonebc"
        // and moves the cursor to 1 + 3 = 4, delete takes the "b" after it, and backspace takes
        // the "a" before it. Moving on by 5 would reach 6 and is held at the length, 3.
        edit()->SetCursorPos(1);
        EXPECT_EQ(Run(UIEditBoxOp(ByParticipant(4), c.operation, c.withText ? TextOf(1) : nullptr, c.value)),
                  c.result);
        EXPECT_EQ(Str(edit()->GetText()), c.text);
        EXPECT_EQ(edit()->GetCursorPos(), c.cursor);
    }
    EXPECT_EQ(Run(UIEditBoxOp(ByParticipant(2), 0, TextOf(1))), 0.0f) << "a text box is no edit box";
    EXPECT_EQ(Run(UIEditBoxOp(ByParticipant(4), 3, nullptr, nullptr, 2)), 1.0f) << "version 2";
}

}  // namespace
}  // namespace uiwidgetnodes
