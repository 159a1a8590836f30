// Template, text and dialog values read from their writers' data and run against a
// dialog opened from a written template: the harness rows of the five classes, then
// the timers and clocks, the variable kinds, the text box numbers and properties.
#include "tests/script-nodes/ui/UIValueScene.h"

#include "game/gcPlayer.h"
#include "script-nodes/ui/gcUITemplateValues.h"
#include "ui/gcUITemplateWidget.h"

namespace uivaluetest {
namespace {

// Saves and restores the process-wide local controller ids around each test, since tests here
// write to that static array and pausing depends on how many ids are set.
class gcUITemplateValuesTest : public UIValueTest {
protected:
    void SetUp() override {
        UIValueTest::SetUp();
        // Fill with -1 first, then swap: every global slot ends up -1 (no local player) and this
        // array holds the previous ids. Swapping without the fill would put the initializer's
        // zeros into the globals, and 0 is an id that PausingReadsWhatTheDialogDecided uses for a
        // real player.
        for (int& id : savedControllers) id = -1;
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) std::swap(savedControllers[i], gcPlayer::s_nLocalControllerId[i]);
    }
    void TearDown() override {
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) gcPlayer::s_nLocalControllerId[i] = savedControllers[i];
        UIValueTest::TearDown();
    }
    // One frame of the interface (the viewports' layers, then the full-screen one):
    // timers, clocks and times advance by the ticks.
    static void Frame(int ticks) { gcViewport::UpdateAll(cTimeValue(ticks), false, false); }
    // The dialog itself as the first participant.
    static ValueInstance Self() { return ValueInstance{}; }
    // A default widget selection: the widget handed to Get or Put is the one the node works on, so
    // one node can be tried on several widgets.
    static ValueWidget Box() { return ValueWidget{}; }

    int savedControllers[gcPlayer::kMaxPlayers] = {};
};

TEST_F(gcUITemplateValuesTest, HarnessRows) {
    // At 600 ticks to the second this is 0.5 s on the timer and, below, 0.2 s on the clock, so the
    // rows that select these entries have something other than zero to find.
    dialog->SetTimer(gcEnumEntryPair(timers, timers->GetEntry(1)->GetHandle()), cTimeValue(300));
    dialog->SetTimeSince(gcEnumEntryPair(clocks, clocks->GetEntry(0)->GetHandle()), cTimeValue(120));
    auto* text = WidgetAs<gcUITextBoxInstance>(kText);
    text->SetTextParam(2, 6.5f);
    const EntrySel timer1 = Entry(timers, 1), clock0 = Entry(clocks, 0), var1 = Entry(vars, 1),
                   prop0 = Entry(props, 0);
    const ValueWidget named = Named(kText), host = Named(kHost);
    // Each lambda builds the node's block for whatever version the harness passes as v, and
    // captures the selections by copy. The text row gives the parameter number twice, as the
    // argument Num(2) and as the trailing 2, because version 2 blocks store a plain number where
    // later ones have an argument node; both reach the 6.5 set above.
    const nodeharness::NodeRow rows[] = {
        {"gcValUITimer", "UI Timer", 3921700184u, 109, 4, 0, 2, 2, [=](uint32_t v) { return UITimer({}, timer1, v); },
         2},
        {"gcValUITimeSince", "UI TimeSince", 1185555767, 109, 4, 0, 1, 1,
         [=](uint32_t v) { return UITimeSince({}, clock0, v); }, 2},
        {"gcValUIVar", "UI Variable", 152, 109, 4, 0, 3, 3, [=](uint32_t v) { return UIVar({}, 0, var1, v); }, 2},
        {"gcValUITextInfo", "UI Text Info", 151, 109, 4, 0, 2, 4,
         [=](uint32_t v) { return UITextInfo(named, 6, Num(2), v, 2); }, 2},
        {"gcValUIProperty", "UI Property", 735, 109, 4, 0, 2, 2, [=](uint32_t v) { return UIProperty(host, prop0, v); },
         2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// A time of 0.6 ticks would truncate to 0, and a zero timer never fires, so the write would be
// lost. The node raises it to one tick, which reads back as 1/600 s.
TEST_F(gcUITemplateValuesTest, APositiveTimeShorterThanATickArmsTheTimerForOne) {
    gcLValue* timer = Read(UITimer(Self(), Entry(timers, 0)));
    Put(timer, dialog, 0.001f);  // 0.6 ticks
    EXPECT_FLOAT_EQ(Get(timer, dialog), 1.0f / 600.0f);
    Frame(20);
    EXPECT_EQ(tCountRun::s_runs[0], 1) << "fired at the next update";
    EXPECT_EQ(Get(timer, dialog), 0.0f);
    // A fired timer stays at zero and does not rearm, so another frame must leave the count at 1.
    Frame(20);
    EXPECT_EQ(tCountRun::s_runs[0], 1) << "once";

    // Zero and negative times are stored as they are and never fire.
    Put(timer, dialog, 0.0f);
    EXPECT_EQ(Get(timer, dialog), 0.0f);
    Frame(20);
    Put(timer, dialog, -1.0f);
    EXPECT_FLOAT_EQ(Get(timer, dialog), -1.0f);
    Frame(20);
    EXPECT_EQ(tCountRun::s_runs[0], 1);

    // Half a second is 300 ticks: fifteen 20-tick frames.
    gcLValue* other = Read(UITimer(Self(), Entry(timers, 1)));
    Put(other, dialog, 0.5f);
    // 14 frames take 280 of the 300 ticks and leave 20, so the timer must still be silent. The
    // fifteenth frame brings it to exactly zero, and that is enough to fire.
    for (int i = 0; i < 14; ++i) Frame(20);
    EXPECT_EQ(tCountRun::s_runs[1], 0);
    Frame(20);
    EXPECT_EQ(tCountRun::s_runs[1], 1);
}

TEST_F(gcUITemplateValuesTest, ClocksOfNoSetOfTheTemplateReadZeroAndTakeNoWrite) {
    gcLValue* timer = Read(UITimer(Self(), Entry(stray, 0)));
    gcLValue* since = Read(UITimeSince(Self(), Entry(stray, 0)));
    // The entry exists in the template, but in its timer set, so a time-since node must not find
    // it.
    gcLValue* timerAsSince = Read(UITimeSince(Self(), Entry(timers, 0)));
    for (gcLValue* node : {timer, since, timerAsSince}) {
        Put(node, dialog, 2.0f);
        EXPECT_EQ(Get(node, dialog), 0.0f);
    }
    // The 2.0 written through the time-since node would be 1200 ticks here if it had reached the
    // timer of the same entry.
    EXPECT_EQ(dialog->GetTimer(gcEnumEntryPair(timers, timers->GetEntry(0)->GetHandle())), cTimeValue(0));
}

// Unlike a timer, 0.001 s (0.6 ticks) truncates to 0 here and is not raised to one tick. 2.5 s is
// exactly 1500 ticks, so it survives the round trip.
TEST_F(gcUITemplateValuesTest, TimeSinceStoresWholeTicksWithNoMinimum) {
    gcLValue* since = Read(UITimeSince(Self(), Entry(clocks, 1)));
    const gcEnumEntryPair entry(clocks, clocks->GetEntry(1)->GetHandle());
    Put(since, dialog, 0.001f);
    EXPECT_EQ(dialog->GetTimeSince(entry), cTimeValue(0));
    Put(since, dialog, 2.5f);
    EXPECT_EQ(dialog->GetTimeSince(entry), cTimeValue(1500));
    EXPECT_FLOAT_EQ(Get(since, dialog), 2.5f);
}

TEST_F(gcUITemplateValuesTest, VariableKindsReadAndWriteTheTemplateAndItsDialog) {
    // Kind 0: the template's variables.
    gcLValue* var = Read(UIVar(Self(), 0, Entry(vars, 1)));
    EXPECT_EQ(Get(var, dialog), 2.5f);
    Put(var, dialog, -4.0f);
    EXPECT_EQ(Get(var, dialog), -4.0f);
    EXPECT_EQ(Get(Read(UIVar(Self(), 0, Entry(stray, 0))), dialog), 0.0f) << "no such variable";

    // Kind 2: whether the initial update ran.
    gcLValue* initialized = Read(UIVar(Self(), 2));
    // Has to be read before the first Frame of this test, because that frame runs the initial
    // update and turns the value to 1.
    EXPECT_EQ(Get(initialized, dialog), 0.0f);
    Frame(20);
    EXPECT_EQ(Get(initialized, dialog), 1.0f);
    // Kinds 1 and 5: seconds open and with input; kinds 1, 2, 5 and 6 take no writes.
    Frame(40);
    // The two frames so far add up to 20 + 40 = 60 ticks, 0.1 s.
    EXPECT_FLOAT_EQ(Get(Read(UIVar(Self(), 1)), dialog), 60.0f / 600.0f);
    for (int kind : {1, 2, 5, 6}) {
        gcLValue* node = Read(UIVar(Self(), kind));
        // Comparing with the value read just before the write keeps the check independent of what
        // each kind currently holds.
        const float before = Get(node, dialog);
        Put(node, dialog, 7.0f);
        EXPECT_EQ(Get(node, dialog), before) << kind;
    }
    // A write of 7 that got through to the open time would show as 4200 ticks.
    EXPECT_EQ(dialog->GetTimeOpen(), cTimeValue(60));
    EXPECT_FALSE(dialog->IsClosing());

    // Kind 4: the controller id as stored, -1 until set.
    gcPlayer::s_nLocalControllerId[0] = 2;
    gcLValue* controller = Read(UIVar(Self(), 4));
    EXPECT_EQ(Get(controller, dialog), -1.0f);
    // The id is a whole number, so 3.9 is truncated to 3, not rounded to 4.
    Put(controller, dialog, 3.9f);
    EXPECT_EQ(Get(controller, dialog), 3.0f);

    // Kinds 3, 8 and 9: focus, hiding the parent, the pointer.
    gcLValue* focused = Read(UIVar(Self(), 3));
    Put(focused, dialog, 1.0f);
    EXPECT_TRUE(dialog->IsFocused());
    EXPECT_EQ(Get(focused, dialog), 1.0f);
    Put(focused, dialog, 0.0f);
    EXPECT_FALSE(dialog->IsFocused());
    EXPECT_EQ(Get(focused, dialog), 0.0f);
    // Off first, then on: both kinds are left at 1, which the two direct checks after the loop
    // rely on.
    for (int kind : {8, 9}) {
        gcLValue* node = Read(UIVar(Self(), kind));
        Put(node, dialog, 0.0f);
        EXPECT_EQ(Get(node, dialog), 0.0f) << kind;
        Put(node, dialog, 1.0f);
        EXPECT_EQ(Get(node, dialog), 1.0f) << kind;
    }
    EXPECT_TRUE(dialog->HidesParent());
    EXPECT_TRUE(dialog->WantsMouse());
    // Kinds on either side of the range 0 to 9 read 0.
    EXPECT_EQ(Get(Read(UIVar(Self(), 10)), dialog), 0.0f);
    EXPECT_EQ(Get(Read(UIVar(Self(), -1)), dialog), 0.0f);
}

// Writing kind 7 records a wish in kWantsPause, while reading it returns whether the dialog really
// pauses. The two agree with one local player and differ when the template refuses to pause
// several.
TEST_F(gcUITemplateValuesTest, PausingReadsWhatTheDialogDecided) {
    gcLValue* pauses = Read(UIVar(Self(), 7));
    // Exactly one player: slot 0 gets an id and SetUp left the others at -1.
    gcPlayer::s_nLocalControllerId[0] = 0;
    Put(pauses, dialog, 1.0f);
    EXPECT_NE(dialog->GetDialogFlags() & gcUIDialogInstance::kWantsPause, 0u);
    EXPECT_EQ(Get(pauses, dialog), 1.0f) << "one player: it pauses";
    Put(pauses, dialog, 0.0f);
    EXPECT_EQ(Get(pauses, dialog), 0.0f);

    // Two players and a template that does not pause them: wanted, yet not paused.
    CloseEverything();
    DialogData d;
    d.base = DialogTemplate();
    d.base.name = "NoMultiplayerPause";
    d.flags = gcUIDialog::kNoMultiplayerPause;
    gcUIDialog* t = ReadDialog(d);
    gcEventParams params;
    gcUIDialogInstance* other = gcUI::s_fullscreenUI.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    ASSERT_NE(other, nullptr);
    // The second id must be set before the write and the read below, otherwise the dialog would
    // still count a single player and pause.
    gcPlayer::s_nLocalControllerId[1] = 1;
    Put(pauses, other, 1.0f);
    EXPECT_NE(other->GetDialogFlags() & gcUIDialogInstance::kWantsPause, 0u);
    EXPECT_EQ(Get(pauses, other), 0.0f);
}

TEST_F(gcUITemplateValuesTest, DialogKindsNeedADialog) {
    // A free template instance (the nested one) has variables but no dialog.
    gcUITemplateInstance* nested = WidgetAs<gcUITemplateWidgetInstance>(kHost)->GetNested();
    ASSERT_NE(nested, nullptr);
    for (int kind = 0; kind <= 9; ++kind) {
        auto* node = Read<gcValUIVar>(UIVar(Self(), kind, Entry(vars, 0)));
        // Only kinds 0 and 2 can be answered by a plain template instance; 1 and 3 to 9 need a
        // dialog.
        EXPECT_EQ(node->NeedsDialog(), kind == 1 || kind >= 3) << kind;
    }
    EXPECT_EQ(Get(Read(UIVar(Self(), 0, Entry(vars, 0))), nested), 3.5f);
    // Expressed through NeedsInitialUpdate, so it holds whether or not the nested instance has had
    // its initial update.
    EXPECT_EQ(Get(Read(UIVar(Self(), 2)), nested), 1.0f - (nested->NeedsInitialUpdate() ? 1.0f : 0.0f));
    gcLValue* controller = Read(UIVar(Self(), 4));
    Put(controller, nested, 2.0f);
    // Reads 0, the value for a missing dialog, not the -1 of a dialog without a stored id.
    EXPECT_EQ(Get(controller, nested), 0.0f);
    EXPECT_EQ(dialog->GetStoredControllerId(), -1) << "not the containing dialog";
}

TEST_F(gcUITemplateValuesTest, TextInfoReadsAndWritesTheTextBox) {
    auto* box = WidgetAs<gcUITextBoxInstance>(kText);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->SetText(L"hello", -1));
    auto info = [&](int component, const fixture::Node& argument = nullptr) {
        return Read(UITextInfo(Box(), component, argument));
    };
    EXPECT_EQ(Get(info(0), box), 5.0f);
    Put(info(0), box, 9.0f);
    EXPECT_STREQ(box->GetText(), L"hello") << "the length is read-only";
    // Components 1 to 4 are width, height, maximum width and maximum height, in that order. The
    // writes below change one axis and must keep the other.
    const float sizes[4] = {40.0f, 12.0f, 200.0f, 50.0f};
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Get(info(c), box), sizes[c - 1]) << c;
    Put(info(2), box, 18.0f);
    EXPECT_EQ(box->GetLocalSize(), mVec2(40.0f, 18.0f));
    Put(info(3), box, 150.0f);
    EXPECT_EQ(box->GetLocalMaxSize(), mVec2(150.0f, 50.0f));

    // The password switch marks the size only when it changes.
    dialog->UpdateSize();
    gcLValue* password = info(5);
    Put(password, box, 0.0f);
    EXPECT_FALSE(box->IsDirtySize());
    // Any non-zero number switches it on, and it reads back as 1, not as the 3 written.
    Put(password, box, 3.0f);
    EXPECT_TRUE(box->IsPassword());
    EXPECT_TRUE(box->IsDirtySize());
    EXPECT_EQ(Get(password, box), 1.0f);

    // Numeric parameters 0 to 2 exist; others read 0 and take nothing.
    const struct {
        // The argument is truncated toward zero before the range check: 2.9 selects parameter 2
        // and -0.5 selects 0, while 3.0 and -1.0 fall outside.
        float argument;
        bool valid;
    } params[] = {{0.0f, true}, {2.9f, true}, {3.0f, false}, {-1.0f, false}, {-0.5f, true}};
    for (const auto& p : params) {
        gcLValue* node = info(6, Num(p.argument));
        Put(node, box, 4.5f + p.argument);
        EXPECT_EQ(Get(node, box), p.valid ? 4.5f + p.argument : 0.0f) << p.argument;
    }
    EXPECT_EQ(box->GetTextParam(2), 4.5f + 2.9f);
    // The last row overwrites the 4.5 that the first row put in parameter 0, leaving 4.0.
    // Parameter 1 is never addressed and stays 0.
    EXPECT_EQ(box->GetTextParam(0), 4.5f - 0.5f) << "-0.5 truncates to parameter 0";
    EXPECT_EQ(box->GetTextParam(1), 0.0f);
    EXPECT_EQ(Get(info(7), box), 0.0f);
    // Not a text box.
    EXPECT_EQ(Get(info(0), Widget(kSprite)), 0.0f);
}

// Blocks of versions 2 and 3 give component 0, which would mean the text length in a current
// block. The reader must set kParam instead, so these nodes keep reading numeric parameters.
TEST_F(gcUITemplateValuesTest, OlderTextInfoBlocksAlwaysReachTheNumericParameters) {
    auto* box = WidgetAs<gcUITextBoxInstance>(kText);
    box->SetTextParam(0, 1.0f);
    box->SetTextParam(1, 2.0f);
    box->SetTextParam(2, 3.0f);
    // Named selections are looked up through the dialog, so it has to be the participant for the
    // Eval and SetValue calls below.
    participants = {dialog};
    // Version 3: the argument; version 2: a stored number, none for 0.
    EXPECT_EQ(Eval(Read(UITextInfo(Named(kText), 0, Num(1), 3))), 2.0f);
    // The stored number 2 is turned into an argument node, so evaluation takes the same path as
    // for newer blocks and finds 3.0.
    auto* two = Read<gcValUITextInfo>(UITextInfo(Named(kText), 0, nullptr, 2, 2));
    ASSERT_NE(two->m_argument.Get(), nullptr);
    EXPECT_EQ(two->m_nComponent, gcValUITextInfo::kParam);
    EXPECT_EQ(Eval(two), 3.0f);
    auto* zero = Read<gcValUITextInfo>(UITextInfo(Named(kText), 0, nullptr, 2, 0));
    // With no argument the node falls back to parameter 0, for reading and for writing.
    EXPECT_TRUE(zero->m_argument.IsEmpty());
    EXPECT_EQ(Eval(zero), 1.0f);
    SetValue(zero, 8.0f);
    EXPECT_EQ(box->GetTextParam(0), 8.0f);

    // Read again from an older block, a node that read the length keeps nothing of it.
    auto* again = Read<gcValUITextInfo>(UITextInfo(Named(kText), gcValUITextInfo::kLength, Num(1)));
    ASSERT_EQ(again->m_nComponent, gcValUITextInfo::kLength);
    ReadAgain(again, UITextInfo(Named(kText), 0, nullptr, 2, 0));
    EXPECT_EQ(again->m_nComponent, gcValUITextInfo::kParam);
    EXPECT_TRUE(again->m_argument.IsEmpty());
    EXPECT_EQ(Eval(again), 8.0f);
}

// A property has no storage of its own here: the node goes from the template widget to its nested
// instance and on to the variable behind the property. A write that changes the value also sends
// the property's entry to the widget, counted in s_runs[2].
TEST_F(gcUITemplateValuesTest, APropertyIsReadAndWrittenOnTheNestedInstance) {
    gcUITemplateWidgetInstance* host = WidgetAs<gcUITemplateWidgetInstance>(kHost);
    ASSERT_NE(host, nullptr);
    gcLValue* property = Read(UIProperty(Box(), Entry(props, 0)));
    EXPECT_EQ(Get(property, host), 3.5f);
    Put(property, host, 3.5f);
    EXPECT_EQ(tCountRun::s_runs[2], 0) << "unchanged: no notice";
    Put(property, host, 6.0f);
    EXPECT_EQ(tCountRun::s_runs[2], 1) << "the template widget heard the property's entry";
    float v = 0.0f;
    // Reads the variable directly, without the node, to show where the write ended up.
    ASSERT_TRUE(host->GetNested()->GetVariable(gcEnumEntryPair(vars, vars->GetEntry(0)->GetHandle()), &v));
    EXPECT_EQ(v, 6.0f);
    EXPECT_EQ(Get(property, host), 6.0f);

    // No nested instance, no such property, no template widget: 0 and no change.
    auto* empty = WidgetAs<gcUITemplateWidgetInstance>(kEmptyHost);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetNested(), nullptr);
    EXPECT_EQ(Get(property, empty), 0.0f);
    Put(property, empty, 1.0f);
    gcLValue* missing = Read(UIProperty(Box(), Entry(props, 1)));
    EXPECT_EQ(Get(missing, host), 0.0f);
    Put(missing, host, 9.0f);
    EXPECT_EQ(Get(property, Widget(kSprite)), 0.0f);
    // None of the failed writes sent a notice or touched the host's value, which is still the 6.0
    // from before.
    EXPECT_EQ(tCountRun::s_runs[2], 1);
    EXPECT_EQ(Get(property, host), 6.0f);
    const gcUIProperty* found = nullptr;
    participants = {host};
    {
        // Calling the node's method directly bypasses Get, so the participants have to be made
        // current by hand for this scope. The qualified name is needed because the fixture has its
        // own Frame function.
        selecttest::Frame frame(participants);
        EXPECT_EQ(static_cast<gcValUIProperty*>(property)->GetTemplateInstanceAndProperty(&found), host->GetNested());
    }
    EXPECT_NE(found, nullptr);
}

}  // namespace
}  // namespace uivaluetest
