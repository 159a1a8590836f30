// Dialogs in real layers: their data block, opening and closing with the shown and
// hidden messages and game events, the hide parameters of a close that waits for its
// animation, children, pausing, focus between dialogs and widgets, the input steps
// and the pointers of controller 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/cFile.h"
#include "core/cManager.h"
#include "render/eMaterial.h"
#include "game/gcGame.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eInputJoystick.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "tests/support/PlatformFixture.h"
#include "tests/ui/UIFixture.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcViewport.h"

namespace uitest {
namespace {

using fixture::DialogData;

// An action that keeps what its run was given: participants, text and the stack's
// parameters; it yields 1.
struct Seen {
    // Counts evaluations, so a test can tell an action that never ran (0) from one that ran twice.
    // The other fields hold just the latest run.
    int runs = 0;
    cBase* participants[4] = {};
    // A copy of the characters, not the pointer, so a test can still compare it after the caller's
    // text buffer is gone.
    std::wstring text;
    gcEventStackData stack;
};

// Records go into a static array rather than into the object, because Evaluate is const and the
// action itself sits inside event data that a test holds no pointer to. The id read from the data
// is the only link between an action and its record.
class tUIRecord : public gcAction {
    cDECLARE_TYPE(tUIRecord)
    explicit tUIRecord(cBase* owner) : gcAction(owner) {}
    // Takes the fields in the order RecordNode writes them: the action base, then the id. Changing
    // one of the two without the other makes the read fail or puts a wrong number in m_nId.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
        block.Read(m_nId);
        return !block.IsDamaged();
    }
    float Evaluate() const override {
        // The current stack item is static and valid during a run, so everything wanted from it
        // has to be copied here. Without an item, or with an id outside 0 to 7, nothing is
        // recorded and the result is still 1.
        const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem;
        if (!s || m_nId < 0 || m_nId >= 8) return 1.0f;
        Seen& seen = s_seen[m_nId];
        ++seen.runs;
        for (int i = 0; i < 4; ++i) seen.participants[i] = s->m_pParams->m_pParticipants[i];
        // A null text is stored as an empty string, so a record can't tell the two apart.
        seen.text = s->m_pParams->m_pText ? s->m_pParams->m_pText : L"";
        seen.stack = *s->m_pStackData;
        return 1.0f;
    }
    // The id has to be carried over by hand: a copy without it would keep 0 and record into the
    // slot of the shown event. A source of another type leaves this object unchanged.
    void AssignCopy(const cBase* source) override {
        if (const tUIRecord* o = dcast<const tUIRecord*>(source)) {
            AssignAction(*o);
            m_nId = o->m_nId;
        }
    }
    int m_nId = 0;
    static Seen s_seen[8];
};
cDEFINE_TYPE(tUIRecord, gcAction, 0x7E5A0888u, "Test UI Record", nullptr, nullptr, 4, 0);
Seen tUIRecord::s_seen[8];

// Returns a writer that emits one record action with this id. The type number has to equal the one
// given to cDEFINE_TYPE, and Begin(1) matches the version that Read asks of its block.
fixture::Node RecordNode(int id) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(0x7E5A0888u).Begin(1);
        fixture::ActionBase(w);
        w.S32(id).End();
    };
}

// Game events, by slot: 0 shown, 1 hidden, 2 confirm, 3 back, 4 focus changed.
constexpr gcGame::gcGameEvent kGameEvents[5] = {gcGame::kOnUIShown, gcGame::kOnUIHidden, gcGame::kOnUIConfirm,
                                                 gcGame::kOnUIBack, gcGame::kOnUIFocusedChanged};

// Record slots 0 to 4 belong to the game events and 5 to 7 to the handlers of the dialog under
// test. Slots are shared by every dialog opened in a test, so participant 0 is what tells which
// dialog a record came from.
class gcUIDialogTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The records are static and outlive a test, so they start empty here or counts from an
        // earlier test would add up.
        for (Seen& s : tUIRecord::s_seen) s = Seen();
        // Only entry 0 is saved, because TearDown puts the others back to -1. During a test,
        // player 0 on controller 0 is the single local player unless the test changes that.
        savedLocal = gcPlayer::s_nLocalControllerId[0];
        for (int& id : gcPlayer::s_nLocalControllerId) id = -1;
        gcPlayer::s_nLocalControllerId[0] = 0;
        savedNetFlags = gcNetGame::s_nFlags;
        savedMaxConnections = gcNetGame::GetMaxConnections();
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        // Each game event gets an event file of its own with one record action, whose id is the
        // position in kGameEvents. Runs(1), for example, then counts kOnUIHidden. The assertion
        // stops the set-up at the first file that fails to open or read.
        for (int i = 0; i < 5; ++i) {
            const std::string name = "g" + std::to_string(i) + ".dat";
            disc.Write(name, fixture::EventFile(2, {RecordNode(i)}));
            cFile f;
            ASSERT_TRUE(f.Open(name.c_str()) && game->GetEvent(kGameEvents[i]).Read(f, &gcGame::s_gamePool));
        }
        ClearInput();
        // The full-screen layer is a static object shared by the tests, so dialogs left in it
        // would take focus or block updates here.
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
    }
    // Dialogs are closed while the game object still exists, since a close can run the game's
    // hidden event. The saved globals go back after that, and the base fixture is torn down last.
    void TearDown() override {
        ClearInput();
        for (gcUI* ui : openedIn) ui->CloseAllDialogs(true);
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
        gcUI::s_fullscreenUI.HandleDrawListCmds();
        gcUI::s_fullscreenUI.GetScreenFader().Reset();
        delete game;
        gcNetGame::s_nFlags = savedNetFlags;
        gcNetGame::SetMaxConnections(savedMaxConnections);
        for (int& id : gcPlayer::s_nLocalControllerId) id = -1;
        gcPlayer::s_nLocalControllerId[0] = savedLocal;
        UITest::TearDown();
        // The count is static and a system modal dialog in one layer silences dialogs in the
        // others. A count left above zero would therefore stop the dialogs of later tests from
        // updating.
        EXPECT_EQ(gcUI::s_nSystemModalDialogs, 0);
    }
    static void ClearInput() {
        for (eInputJoystick::eInputState& s : eInputJoystick::s_state)
            for (eInput::eButtonState& b : s.buttons) b = eInput::eButtonState();
    }
    // The flag stays set until ClearInput, as Frame updates only the layer and not the joystick.
    // One press is thus seen by every following frame, which lets a test show that the opening
    // frame ignores it and the next one takes it.
    static void Press(int controller, int button) { eInputJoystick::s_state[controller].buttons[button].m_bPressed = true; }
    // Sets the repeat flag instead of the pressed one; the navigation test moves the focus with
    // it.
    static void Repeat(int controller, int button) { eInputJoystick::s_state[controller].buttons[button].m_bRepeat = true; }

    static int Runs(int slot) { return tUIRecord::s_seen[slot].runs; }
    // A dialog of these widgets with a handler per (message, answer) pair, each
    // recording into slot 5 + its index.
    static DialogData Dialog(std::vector<WidgetData> children, unsigned int flags = 0,
                             std::vector<std::pair<int, float>> handled = {}) {
        DialogData d;
        d.base = Root(std::move(children));
        d.flags = flags;
        // Handler i records into slot 5 + i, so three handlers fill slots 5, 6 and 7. A fourth
        // would get id 8, which Evaluate ignores, and Runs must not be asked for it as the array
        // ends at 7.
        for (size_t i = 0; i < handled.size(); ++i) {
            fixture::Nodes actions{RecordNode(5 + static_cast<int>(i))};
            // The record action comes before the return, so the call is counted before the handler
            // gives its answer. An answer of 1 counts as handled and keeps the default game event
            // from running; 0 lets it run.
            actions.push_back(fixture::Return(fixture::Num(handled[i].second)));
            d.base.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(handled[i].first), actions));
        }
        return d;
    }
    // A focusable logging sprite 10 x 10 at (x, z), with its neighbours' sub-handles.
    static WidgetData Button(const char* name, int index, float x = 0, float z = 0, std::array<int, 4> near = {}) {
        WidgetData d = W(kLogSprite, name, index);
        d.flags = 3 | gcUIWidget::kFocusable | gcUIWidget::kWantsMouse;
        d.size = {10, 10};
        d.position = {x, 0, z};
        // The order is left, right, up, down, as the navigation tests use it: {0, 2, 0, 3} puts
        // widget 2 to the right and widget 3 below. A 0 means no neighbour, so a widget with index
        // 0 can't be linked this way.
        for (int k = 0; k < 4; ++k) d.neighbors[k] = near[k] ? Sub(near[k]) : 0;
        return d;
    }
    // Message indices in the order the widget received them. The log runs on until it is cleared,
    // so clear it first when just one step is of interest.
    std::vector<int> Sent(const gcUIWidgetInstance* w) const {
        std::vector<int> out;
        for (const SentMessage& m : log)
            if (m.widget == w) out.push_back(m.index);
        return out;
    }
    // One frame of 20 time units, the step that GetTimeWithInput is compared with.
    void Frame(gcUI& ui) { ui.Update(20, false); }

    gcGame* game = nullptr;
    int savedLocal = -1;
    unsigned int savedNetFlags = 0;
    int savedMaxConnections = 0;
};

// --- The data block ---

TEST_F(gcUIDialogTest, DialogBlocksReadTheirFieldsByVersionAndRefuseOthers) {
    // Animation records naming objects the data set does not hold: read and stepped
    // over; the speeds after them land in place.
    ObjRef anim[4];
    for (int i = 0; i < 4; ++i) anim[i] = {gcUIAnimation::Type()->GetTypeId(), kGuid, 0x900u + i};
    for (uint32_t version : {11u, 12u, 13u, 14u}) {
        DialogData d = Dialog({Button("b", 1)}, 0x1402);
        d.version = version;
        d.firstFocus = Sub(1);
        for (int i = 0; i < 4; ++i) d.anims[i] = anim[i];
        d.speeds = {2.0f, 3.0f, 4.0f, 5.0f};
        // The flag starts at the opposite of the expected result, here false and true in the
        // failing reads below, so a read that left it untouched would not pass unnoticed.
        bool ok = false;
        gcUIDialog* t = ReadDialog(d, &ok);
        ASSERT_TRUE(ok) << version;
        EXPECT_EQ(t->GetDialogFlags(), 0x1402u);
        EXPECT_TRUE(t->IsSystemModal());
        EXPECT_TRUE(t->IsGameState());
        EXPECT_EQ(t->GetFirstFocus().GetValue(), Sub(1));
        ASSERT_NE(t->GetRoot(), nullptr);
        EXPECT_NE(t->GetRoot()->GetFirstChild(), nullptr) << "the template's block inside";
        // Version 14 is the first with speeds in the block: animation 2 then reads 4.0. Versions
        // 11 to 13 give 1.0 for each animation, although the test data sets other speeds for them
        // too.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(t->GetAnimationSpeed(i), version >= 14 ? 2.0f + i : 1.0f) << version;
    }
    // The versions just outside the accepted range of 11 to 14, one on each side.
    for (uint32_t version : {10u, 15u}) {
        DialogData d = Dialog({});
        d.version = version;
        bool ok = true;
        ReadDialog(d, &ok);
        EXPECT_FALSE(ok) << version;
    }
    // Cut anywhere inside, or with the inner template's version flipped, the read fails.
    const std::vector<uint8_t> whole = DialogBytes(Dialog({Button("b", 1)}, 0x2));
    // Cuts at 16, 24, 32 and so on, while more than 4 bytes are missing from the end. Each cut
    // uses a fresh copy, so one failed read can't influence the next.
    for (size_t cut = 16; cut + 4 < whole.size(); cut += 8) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        bool ok = true;
        ReadDialog(bytes, &ok);
        EXPECT_FALSE(ok) << "cut at " << cut;
    }
}

// --- Opening, showing, closing ---

TEST_F(gcUIDialogTest, OpeningSendsShownThenTheGameEventUnlessHandledOrSuppressed) {
    struct Case {
        unsigned int flags;
        float answer;
        // Message 22 is sent in each case, even under kNoShownEvent. Only the game event depends
        // on the answer and the flag: unhandled gives 1 run, handled gives 0, and the flag gives 0
        // even though the message was not handled.
        int gameEvents;
    } cases[] = {{0, 0.0f, 1}, {0, 1.0f, 0}, {gcUIDialog::kNoShownEvent, 0.0f, 0}};
    for (const Case& c : cases) {
        // Both slots are emptied for each case, because the counts compared below are absolute and
        // not differences.
        tUIRecord::s_seen[0] = tUIRecord::s_seen[5] = Seen();
        gcUIDialogInstance* d = Open(layer, Dialog({}, c.flags, {{22, c.answer}}));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Runs(5), 1) << "message 22";
        EXPECT_EQ(tUIRecord::s_seen[5].participants[0], d);
        EXPECT_EQ(Runs(0), c.gameEvents) << c.flags << " " << c.answer;
        if (c.gameEvents) { EXPECT_EQ(tUIRecord::s_seen[0].participants[0], d); }
        EXPECT_TRUE(d->IsFocused());
        EXPECT_FALSE(d->IsOpening());
        d->Close();
    }
}

TEST_F(gcUIDialogTest, ClosingWithoutAnimationHidesDetachesAndDestroysAtOnceAndFreesLater) {
    // The handler answers 0 to the hidden message, so the close goes on to the game's OnUIHidden
    // event and both slots 5 and 1 record.
    gcUIDialogInstance* d = Open(layer, Dialog({}, 0, {{23, 0.0f}}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(layer.GetFirstUpdate(), d);
    gcEventParams params;
    gcUIDialogInstance* other = Open(layer, Dialog({}));
    // Participant 0 is left empty: the close fills it with the dialog being closed, while
    // participant 1 and the stack value 7 arrive at the event as given.
    params.m_pParticipants[1] = other;
    layer.CloseDialog(d, nullptr, params, gcEventStackData(7.0f));
    EXPECT_EQ(Runs(5), 1) << "hidden";
    EXPECT_EQ(Runs(1), 1) << "OnUIHidden";
    EXPECT_EQ(tUIRecord::s_seen[1].participants[0], d);
    EXPECT_EQ(tUIRecord::s_seen[1].participants[1], other);
    EXPECT_EQ(tUIRecord::s_seen[1].stack.m_fParams[0], 7.0f);
    // The closed dialog can still be read here, because closing only moves it to the destroyed
    // list. FreeAllDestroyed below releases it, and d must not be used after that.
    EXPECT_TRUE(d->IsClosing());
    EXPECT_TRUE(d->NeedsDestroy());
    EXPECT_EQ(layer.GetFirstUpdate(), other) << "detached";
    EXPECT_EQ(layer.GetFirstDestroyed(), d);
    layer.CloseDialog(d, nullptr, params, gcEventStackData());
    EXPECT_EQ(Runs(1), 1) << "a second close does nothing";
    gcUI::FreeAllDestroyed();
    EXPECT_EQ(layer.GetFirstDestroyed(), nullptr);
}

TEST_F(gcUIDialogTest, AnAnimationEndOnChannelZeroCompletesAPendingCloseWithTheStoredRecords) {
    gcUIDialogInstance* d = Open(layer, Dialog({}, 0, {{23, 0.0f}}));
    gcUIDialogInstance* p[3] = {Open(layer, Dialog({})), Open(layer, Dialog({})), Open(layer, Dialog({}))};
    ASSERT_NE(d, nullptr);
    // The longest forms: four participants, a transform, a full text, every stack field.
    wchar_t text[gcEventParams::kTextSize];
    for (int i = 0; i < gcEventParams::kTextSize - 1; ++i) text[i] = static_cast<wchar_t>(L'A' + i % 26);
    text[gcEventParams::kTextSize - 1] = 0;
    mOCS transform(mVec3(1.0f, 2.0f, 3.0f), mOCS::Identity().basis);
    gcEventParams params(nullptr, p[0], &transform);
    params.m_pParticipants[2] = p[1];
    params.m_pParticipants[3] = p[2];
    params.m_pText = text;
    const gcEventStackData::gcEnumParam e0 = Msg(20), e1 = Msg(21);
    gcEventStackData stack(1.5f, -2.25f, 3.0f, 4.0f, e0, e1);
    stack.m_fParams[4] = 5.5f;
    stack.m_fParams[5] = 1e6f;
    // The records are kept in the dialog itself until the close completes, and HideParamsValid
    // tells whether they are waiting. Completing the close uses them once and makes them invalid.
    d->SetHideParams(params, stack);
    EXPECT_TRUE(d->HideParamsValid());
    // As the close would leave it while its animation plays.
    d->SetDialogFlag(gcUIDialogInstance::kClosing, true);
    // Of the three calls only the last, channel 0 with message 49, completes the close. Checking
    // the count after each of the others shows that neither of them has already used up the stored
    // parameters.
    d->OnAnimationEvent(cHandleT<gcUIAnimation>(), 1, Msg(14));
    EXPECT_EQ(Runs(1), 0) << "channel 1 does not end the close";
    d->OnAnimationEvent(cHandleT<gcUIAnimation>(), 0, Msg(26));
    EXPECT_EQ(Runs(1), 0) << "nor another message";
    d->OnAnimationEvent(cHandleT<gcUIAnimation>(), 0, Msg(49));
    ASSERT_EQ(Runs(1), 1);
    EXPECT_FALSE(d->HideParamsValid());
    EXPECT_TRUE(d->NeedsDestroy());
    const Seen& seen = tUIRecord::s_seen[1];
    // The parameters were built with null as participant 0, yet the event sees the dialog there.
    // The other three come back in their places from p[0], p[1] and p[2].
    EXPECT_EQ(seen.participants[0], d);
    EXPECT_EQ(seen.participants[1], p[0]);
    EXPECT_EQ(seen.participants[2], p[1]);
    EXPECT_EQ(seen.participants[3], p[2]);
    EXPECT_EQ(seen.text, std::wstring(text));
    // These values can be held exactly in a float, so they are compared for equality: storing them
    // must not round or reorder anything.
    const float expected[6] = {1.5f, -2.25f, 3.0f, 4.0f, 5.5f, 1e6f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen.stack.m_fParams[i], expected[i]) << i;
    EXPECT_EQ(seen.stack.m_enumParams[0], e0);
    EXPECT_EQ(seen.stack.m_enumParams[1], e1);
}

TEST_F(gcUIDialogTest, ChildrenAreRefusedBesideALiveOnlyChildAndPastFiftyEight) {
    gcUIDialogInstance* parent = Open(layer, Dialog({}));
    ASSERT_NE(parent, nullptr);
    gcUIDialogInstance* first = Open(layer, Dialog({}), parent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParentDialog(), parent);
    // An only-child dialog is refused while first is alive, and a refused open returns null. Once
    // first has been closed it no longer counts, although its memory has not been freed yet.
    EXPECT_EQ(Open(layer, Dialog({}, gcUIDialog::kOnlyChild), parent), nullptr);
    first->Close();
    EXPECT_NE(Open(layer, Dialog({}, gcUIDialog::kOnlyChild), parent), nullptr) << "the other child is destroyed";
    // A fresh parent is needed for the count, since the first one now holds an only child.
    gcUIDialogInstance* other = Open(layer, Dialog({}));
    for (int i = 0; i < gcUIDialogInstance::kMaxChildren; ++i) ASSERT_NE(Open(layer, Dialog({}), other), nullptr) << i;
    EXPECT_EQ(other->GetNumChildren(), 58);
    EXPECT_EQ(Open(layer, Dialog({}), other), nullptr) << "a 59th child";
}

TEST_F(gcUIDialogTest, AChildThatHidesItsParentHidesItAtTheNextCopyUntilItDetaches) {
    gcUIDialogInstance* parent = Open(layer, Dialog({}));
    // Visibility for drawing lives in the draw state, which takes over changes of the update state
    // at this copy. That is why each opening or closing below is followed by a copy before the
    // parent's visibility is expected to change.
    layer.CopyUpdateToDrawState();
    EXPECT_TRUE(parent->IsDrawVisible());
    gcUIDialogInstance* child = Open(layer, Dialog({}, gcUIDialog::kHidesParent), parent);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(parent->IsDrawVisible()) << "only at the copy";
    layer.CopyUpdateToDrawState();
    EXPECT_FALSE(parent->IsDrawVisible());
    child->Close();
    layer.CopyUpdateToDrawState();
    EXPECT_TRUE(parent->IsDrawVisible());
}

// --- Pausing ---

TEST_F(gcUIDialogTest, PausingFollowsTheNetworkGameAndTheLocalPlayers) {
    constexpr unsigned int kPause = gcUIDialog::kPausesGame;
    // Each limiting flag matters only in its own situation. kNoNetworkPause stops the pause in a
    // network game, and kNoMultiplayerPause stops it with two local players but not with one.
    // Without kPausesGame there is no pause at all.
    struct Case {
        bool network;
        int players;
        unsigned int flags;
        bool pauses;
    } cases[] = {
        {true, 1, kPause | gcUIDialog::kNoNetworkPause, false},
        {true, 1, kPause, true},
        {false, 2, kPause | gcUIDialog::kNoMultiplayerPause, false},
        {false, 1, kPause | gcUIDialog::kNoMultiplayerPause, true},
        {false, 2, kPause, true},
        {false, 1, 0, false},
    };
    for (const Case& c : cases) {
        gcNetGame::s_nFlags = c.network ? static_cast<unsigned int>(gcNetGame::kNetworkGame) : 0u;
        gcNetGame::SetMaxConnections(c.network ? 8 : 0);
        // Player i gets controller i and the rest get -1, so two players give ids 0 and 1 and then
        // only -1. The number of ids other than -1 is the number of local players.
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) gcPlayer::s_nLocalControllerId[i] = i < c.players ? i : -1;
        gcUIDialogInstance* d = Open(layer, Dialog({}, c.flags));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->PausesGame(), c.pauses) << c.network << " " << c.players << " " << c.flags;
        // The layer keeps a count of its pausing dialogs. It has to return to 0 on each close, or
        // the layer would go on pausing the game with nothing open.
        EXPECT_EQ(layer.GetPausingCount(), c.pauses ? 1 : 0);
        EXPECT_EQ(layer.PausesGame(), c.pauses);
        d->Close();
        EXPECT_EQ(layer.GetPausingCount(), 0);
    }
}

// --- Focus between dialogs and inside them ---

TEST_F(gcUIDialogTest, UnderAFocusedSystemModalDialogANewOneGoesBehindItWithoutUnfocusingIt) {
    // The handler for message 25 is there to stay silent: slot 5 would count an unfocus message
    // sent to the modal dialog.
    gcUIDialogInstance* modal = Open(layer, Dialog({}, gcUIDialog::kSystemModal, {{25, 0.0f}}));
    ASSERT_NE(modal, nullptr);
    layer.CopyUpdateToDrawState();
    gcUIDialogInstance* plain = Open(layer, Dialog({}));
    EXPECT_EQ(layer.GetFirstFocus(), modal);
    EXPECT_EQ(Runs(5), 0) << "no 25 to the modal dialog";
    layer.CopyUpdateToDrawState();
    EXPECT_EQ(layer.GetFirstDrawn(), plain) << "drawn below it";
    // The ring is walked in drawing order, so the plain dialog comes first and the modal one is
    // drawn over it. Focus order is the reverse, with the modal dialog in front.
    EXPECT_EQ(gcDrawRing::Next(layer.GetFirstDrawn(), plain), modal);
    EXPECT_FALSE(plain->CanUpdate());
}

TEST_F(gcUIDialogTest, UnfocusingAParentWhoseChildHasFocusPassesFocusAlong) {
    gcUIDialogInstance* a = Open(layer, Dialog({}));
    gcUIDialogInstance* parent = Open(layer, Dialog({}));
    // Each newly opened dialog takes the focus, so the order is now child, parent, a. With the
    // parent and then the child gone, a is the first one left.
    gcUIDialogInstance* child = Open(layer, Dialog({}), parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(layer.GetFirstFocus(), child);
    // The parent leaves the list, then its focused child: the dialog after them takes it.
    layer.UnfocusDialog(parent);
    EXPECT_EQ(layer.GetFirstFocus(), a);
    EXPECT_EQ(a->GetTimeOpen(), 0);
    EXPECT_FALSE(child->IsFocused());
}

TEST_F(gcUIDialogTest, ARememberedWidgetRegainsFocusWithItsDialog) {
    gcUIDialogInstance* d = Open(layer, Dialog({Button("a", 1, 0, 0, {0, 2, 0, 0}), Button("b", 2)}));
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* b = Find(d, "b");
    // Focus is set on b by hand so that the remembered widget can't be confused with a, the first
    // button of the dialog.
    EXPECT_TRUE(d->FocusWidget(b));
    EXPECT_EQ(d->GetFocusedWidget(), b);
    gcUIDialogInstance* other = Open(layer, Dialog({}));
    EXPECT_EQ(layer.GetFirstFocus(), other);
    // A dialog without focus has no focused widget. The widget is moved to the remembered one
    // instead, and Focus turns it back into the focused widget.
    EXPECT_EQ(d->GetFocusedWidget(), nullptr);
    EXPECT_EQ(d->GetRememberedWidget(), b);
    EXPECT_FALSE(b->IsFocused());
    d->Focus();
    EXPECT_EQ(d->GetFocusedWidget(), b);
    EXPECT_TRUE(b->IsFocused());
}

TEST_F(gcUIDialogTest, ACleanedSystemModalDialogLeavesTheCountAtZero) {
    gcUIDialog* t = ReadDialog(Dialog({}, gcUIDialog::kSystemModal));
    gcEventParams params;
    // Opened directly on the layer because the test needs the template pointer to delete it. The
    // layer is then added to openedIn by hand, so that TearDown closes what is left there.
    gcUIDialogInstance* d = layer.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    ASSERT_NE(d, nullptr);
    openedIn.push_back(&layer);
    EXPECT_EQ(gcUI::s_nSystemModalDialogs, 1);
    // The template goes; cleaning destroys the dialog, whose detach takes back its count.
    dialogTemplates.erase(std::find(dialogTemplates.begin(), dialogTemplates.end(), t));
    delete t;
    layer.CleanDynamic(0);
    EXPECT_EQ(gcUI::s_nSystemModalDialogs, 0);
    EXPECT_EQ(layer.GetFirstDestroyed(), nullptr);
}

// --- Input ---

TEST_F(gcUIDialogTest, OnlyTheFocusedDialogReadsAndTheOpeningPressIsIgnored) {
    gcUIDialogInstance* a = Open(layer, Dialog({}, 0, {{20, 1.0f}}));
    gcUIDialogInstance* b = Open(layer, Dialog({}, 0, {{20, 1.0f}}));
    ASSERT_NE(b, nullptr);
    // Pressed once and not cleared. The first frame passes over it for the newly opened dialogs,
    // and the second sees the same flag and confirms.
    Press(0, 30);
    Frame(layer);
    EXPECT_EQ(Runs(5), 0) << "both opened outside the update: the press is not taken";
    Frame(layer);
    EXPECT_EQ(tUIRecord::s_seen[5].participants[0], b);
    EXPECT_EQ(Runs(5), 1) << "only the focused dialog confirms";
    EXPECT_EQ(a->GetTimeWithInput(), 0);
    // Two frames ran but just one of them counted as input time, so the value is 20 and not 40.
    // The unfocused dialog stays at 0.
    EXPECT_EQ(b->GetTimeWithInput(), 20);
}

TEST_F(gcUIDialogTest, APausingFaderStopsItsLayersDialogsButNotTheFullScreenLayers) {
    gcUIDialogInstance* d = Open(layer, Dialog({}, 0, {{27, 0.0f}}));
    gcUIDialogInstance* f = Open(gcUI::s_fullscreenUI, Dialog({}, 0, {{27, 0.0f}}));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<eMaterial> material(static_cast<eMaterial*>(eMaterial::New(nullptr, nullptr)));
    // The fader is given a handle, so the material gets a GUID and is added to the manager first.
    material->SetGUID(cGUID(kGuid, nextGuid++));
    cManager::Add(material.get());
    for (gcUI* ui : {&layer, &gcUI::s_fullscreenUI})
        ui->GetScreenFader().Fade(true, true, true, cHandleT<eMaterial>(material.get()), 0.0f, 6000, nullptr, cHandle(),
                                  gcEventStackData());
    EXPECT_FALSE(d->CanUpdate());
    EXPECT_TRUE(f->CanUpdate()) << "the full-screen layer is exempt from its own fader";
    // Both faders are reset before the end of the test destroys the material they were given.
    for (gcUI* ui : {&layer, &gcUI::s_fullscreenUI}) ui->GetScreenFader().Reset();
    EXPECT_TRUE(d->CanUpdate());
}

TEST_F(gcUIDialogTest, ASystemModalDialogAnywhereSilencesTheOthers) {
    gcUIDialogInstance* d = Open(layer, Dialog({}));
    EXPECT_TRUE(d->CanUpdate());
    // The modal dialog is in another layer than d, which shows that the block works across layers.
    // The modal dialog itself goes on updating, and closing it lifts the block at once.
    gcUIDialogInstance* m = Open(gcUI::s_fullscreenUI, Dialog({}, gcUIDialog::kSystemModal));
    EXPECT_FALSE(d->CanUpdate());
    EXPECT_TRUE(m->CanUpdate());
    m->Close();
    EXPECT_TRUE(d->CanUpdate());
}

TEST_F(gcUIDialogTest, UnhandledConfirmAndBackRunTheGameEventsUnlessTheTemplateSaysNo) {
    // Button 30 is confirm and leads to slot 2, button 31 is back and leads to slot 3. The dialogs
    // have no handlers, so only the template flag decides whether the game event runs.
    struct Case {
        int button;
        unsigned int flags;
        int slot;
        int runs;
    } cases[] = {{30, 0, 2, 1}, {30, gcUIDialog::kNoConfirmEvent, 2, 0}, {31, 0, 3, 1}, {31, gcUIDialog::kNoBackEvent, 3, 0}};
    for (const Case& c : cases) {
        tUIRecord::s_seen[c.slot] = Seen();
        gcUIDialogInstance* d = Open(layer, Dialog({}, c.flags));
        // This frame uses up the one in which a new dialog ignores input; a press made before it
        // would still be ignored there.
        Frame(layer);
        Press(0, c.button);
        Frame(layer);
        // The press would otherwise still be set when the next case opens its dialog.
        ClearInput();
        EXPECT_EQ(Runs(c.slot), c.runs) << c.button << " " << c.flags;
        if (c.runs) { EXPECT_EQ(tUIRecord::s_seen[c.slot].participants[0], d); }
        d->Close();
    }
}

TEST_F(gcUIDialogTest, NavigationFollowsNeighbourLinksOnly) {
    // 1 -> 2 (not focusable) -> 3; 4 <-> 5 a ring of unfocusable ones; 6 -> 7 -> 8 -> 7.
    auto dead = [](WidgetData w) {
        w.flags &= ~gcUIWidget::kFocusable;
        return w;
    };
    gcUIDialogInstance* d = Open(layer, Dialog({Button("w1", 1, 0, 0, {0, 2, 0, 0}), dead(Button("w2", 2, 0, 0, {0, 3, 0, 0})),
                                                Button("w3", 3), Button("w9", 9, 0, 0, {0, 4, 0, 0}),
                                                dead(Button("w4", 4, 0, 0, {0, 5, 0, 0})),
                                                dead(Button("w5", 5, 0, 0, {0, 4, 0, 0})),
                                                Button("w6", 6, 0, 0, {0, 7, 0, 0}),
                                                dead(Button("w7", 7, 0, 0, {0, 8, 0, 0})),
                                                dead(Button("w8", 8, 0, 0, {0, 7, 0, 0}))}));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->FocusWidget(Find(d, "w1")));
    Frame(layer);
    // Button 37 moves to the right, which is link 1. From w1 the walk reaches w2, can't stop
    // there, follows its own right link and ends on w3.
    Repeat(0, 37);
    Frame(layer);
    EXPECT_EQ(d->GetFocusedWidget(), Find(d, "w3")) << "past the unfocusable one";
    EXPECT_FALSE(d->FocusNextWidget(0, nullptr)) << "no left neighbour";
    ASSERT_TRUE(d->FocusWidget(Find(d, "w9")));
    // From w9 the walk goes to w4, w5 and back to w4, and never returns to its start. It has to
    // end by itself, report false and leave the focus where it was.
    EXPECT_FALSE(d->FocusNextWidget(1, nullptr)) << "a ring of unfocusable widgets";
    EXPECT_EQ(d->GetFocusedWidget(), Find(d, "w9"));
    ASSERT_TRUE(d->FocusWidget(Find(d, "w6")));
    EXPECT_FALSE(d->FocusNextWidget(1, nullptr)) << "a loop that never comes back ends";
    EXPECT_EQ(d->GetFocusedWidget(), Find(d, "w6"));
}

TEST_F(gcUIDialogTest, AFocusedWidgetThatCanNoLongerTakeFocusHandsItToTheNearest) {
    // a's neighbours: right b, down c. Down is tried first.
    gcUIDialogInstance* d = Open(layer, Dialog({Button("a", 1, 0, 0, {0, 2, 0, 3}), Button("b", 2), Button("c", 3)}));
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* a = Find(d, "a");
    ASSERT_TRUE(d->FocusWidget(a));
    // Losing the ability to take focus while focused starts a search through the neighbours. Both
    // b and c could take it here, so ending on c proves that down comes before right.
    a->SetFocusable(false);
    EXPECT_EQ(d->GetFocusedWidget(), Find(d, "c"));
    // c has no neighbour: its parent, the root, cannot take focus either.
    Find(d, "c")->SetFocusable(false);
    EXPECT_EQ(d->GetFocusedWidget(), nullptr);
    // Focusable again, with nothing focused, it takes focus.
    Find(d, "b")->SetFocusable(false);
    Find(d, "b")->SetFocusable(true);
    EXPECT_EQ(d->GetFocusedWidget(), Find(d, "b"));
}

TEST_F(gcUIDialogTest, AWidgetThatBecomesFocusableLeavesTheFocusWhereItIs) {
    // Here another widget holds the focus when b becomes focusable, unlike at the end of the test
    // before, where nothing was focused and b took it.
    WidgetData off = Button("b", 2);
    off.flags &= ~gcUIWidget::kFocusable;
    gcUIDialogInstance* d = Open(layer, Dialog({Button("a", 1), off}));
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* a = Find(d, "a");
    gcUIWidgetInstance* b = Find(d, "b");
    ASSERT_TRUE(d->FocusWidget(a));
    ASSERT_FALSE(b->CanFocus());
    // Drops the messages sent while opening the dialog and focusing a, so the empty lists below
    // speak of SetFocusable alone.
    log.clear();
    b->SetFocusable(true);
    ASSERT_TRUE(b->CanFocus());
    EXPECT_EQ(d->GetFocusedWidget(), a) << "the player stays on a";
    EXPECT_TRUE(Sent(a).empty()) << "a hears no unfocus";
    EXPECT_TRUE(Sent(b).empty()) << "b hears no focus";
}

// --- Pointers ---

// Controller 0's pointer over the full-screen layer, through real KPAD reports.
class gcUIDialogPointerTest : public gcUIDialogTest {
protected:
    void SetUp() override {
        gcUIDialogTest::SetUp();
        // Everything changed below is global, so the old values are read first. TearDown also runs
        // when an assertion here fails, and it then has values to put back.
        savedMode = eVideo::s_videoMode;
        savedW = eVideoPlatform::s_nFBWidth;
        savedH = eVideoPlatform::s_nFBHeight;
        savedTime = eInput::s_curTime;
        savedConfig = eConfigBase::s_pInstance;
        eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
        // The picture size has to agree with PointAt, which divides by 320 and 240, the halves of
        // these numbers.
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        host::ResetWPAD();
        ASSERT_TRUE(fixture::StartControllers(config));
        eInputJoystick::EnablePointer(0, true);
        gcUI& full = gcUI::s_fullscreenUI;
        full.SetViewport(static_cast<const eViewport*>(nullptr));
        full.SetLocalToWorld(eCamera::kDefaultFOV);
    }
    void TearDown() override {
        // The joystick platform is shut down while its configuration still exists. The
        // configuration is destroyed next, and only then does the saved instance pointer go back.
        eInputJoystick::PlatformUninitialize();
        config.reset();
        eConfigBase::s_pInstance = savedConfig;
        host::ResetWPAD();
        eInput::s_curTime = savedTime;
        eVideo::s_videoMode = savedMode;
        eVideoPlatform::s_nFBWidth = savedW;
        eVideoPlatform::s_nFBHeight = savedH;
        // Without this, later tests would see an available pointer over the full-screen layer
        // although no controller moves it.
        gcViewport::s_bMouseAvailable = false;
        gcUIDialogTest::TearDown();
    }
    // The pointer at screen (x, z) from the centre, z up; then button 30's edges as
    // given, and one update of the full-screen layer.
    void PointAt(float x, float z, bool press = false, bool release = false) {
        KPADStatus report = host::RestingReport(WPAD_DEV_CORE);
        // Turns screen units into the report's range, where y grows downwards. For example, (160,
        // -120) becomes (0.5, 0.5), and the centre stays (0, 0).
        report.pos = {x / 320.0f, -z / 240.0f};
        report.dpdValid = 1;
        ASSERT_TRUE(host::PushReport(0, report));
        eInput::s_curTime += 20;
        eInputJoystick::Update(20, true, true);
        // The order matters: the report goes through the joystick first, then the viewport takes
        // the pointer from it, and the layer's update at the end hits widgets with the new
        // position.
        gcViewport::UpdateMouse();
        // The edges are written after the joystick update, which works on the same button states
        // and could otherwise overwrite them.
        eInput::eButtonState& b = eInputJoystick::s_state[0].buttons[30];
        b.m_bPressed = press;
        b.m_bReleased = release;
        b.m_fValue = press ? 1.0f : 0.0f;
        // Cleared just before the layer's update, so after each PointAt the log holds the messages
        // of that one frame.
        log.clear();
        gcUI::s_fullscreenUI.Update(20, false);
    }
    gcUIDialogInstance* Screen(std::vector<WidgetData> children, std::vector<std::pair<int, float>> handled = {}) {
        gcUIDialogInstance* d = Open(gcUI::s_fullscreenUI, Dialog(std::move(children), 0, std::move(handled)));
        // Ties the dialog to controller 0, whose pointer PointAt moves. A failed open is passed on
        // as null for the test to assert.
        if (d) d->SetControllerId(0);
        return d;
    }

    std::optional<eConfigWii> config;
    eVideo::eVideoMode savedMode{};
    int savedW = 0, savedH = 0;
    cTimeValue savedTime;
    eConfigBase* savedConfig = nullptr;
};

TEST_F(gcUIDialogPointerTest, APressFocusesAndAReleaseOverTheSameWidgetConfirmsOnce) {
    WidgetData label = Button("label", 3, 100, -100);
    label.flags &= ~gcUIWidget::kFocusable;
    gcUIDialogInstance* d = Screen({Button("a", 1, 100, 50), Button("b", 2, -100, 50), label}, {{20, 1.0f}});
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* a = Find(d, "a");
    gcUIWidgetInstance* b = Find(d, "b");
    PointAt(0, 0);  // the opening frame takes no input
    // Widget a is 10 wide around (100, 50), so it covers 95 to 105 and 45 to 55. The point (102,
    // 53) lies inside it, 2 right of and 3 above the centre.
    PointAt(102, 53);
    EXPECT_EQ(Sent(a), std::vector<int>{47});
    // Button 1 of a controller's pointer is also its confirm button; pressed on a
    // widget it focuses it and waits for the release to confirm.
    PointAt(102, 53, true);
    EXPECT_EQ(d->GetFocusedWidget(), a);
    EXPECT_EQ(Runs(5), 0) << "the press alone does not confirm";
    std::vector<int> sent = Sent(a);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 31), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 20), sent.end());
    // Its hit point (2, 0, 3) and the pointer's index travel in the parameters.
    for (const SentMessage& m : log)
        if (m.widget == a && m.index == 31) { EXPECT_NEAR(m.param0, 2.0f, 0.05f); }
    PointAt(102, 53, false, true);
    sent = Sent(a);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 32), sent.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 20), 1) << "the widget hears confirm first";
    EXPECT_EQ(Runs(5), 1) << "the click confirms once: the dialog handles it";
    // A frame with neither edge, to show that the finished click leaves nothing behind that
    // confirms again.
    PointAt(102, 53);
    EXPECT_EQ(Runs(5), 1);
    // Pressed on a, released on b: 32 to b and no confirm at all.
    PointAt(102, 53, true);
    PointAt(-98, 53);
    PointAt(-98, 53, false, true);
    sent = Sent(b);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 32), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 20), sent.end());
    EXPECT_EQ(Runs(5), 1) << "neither the press nor the release confirmed";
    // Pointing at no widget, the press is a plain confirm of the focused widget: at
    // once, and the release adds nothing.
    PointAt(0, -150);
    PointAt(0, -150, true);
    EXPECT_EQ(Runs(5), 2);
    PointAt(0, -150, false, true);
    EXPECT_EQ(Runs(5), 2);
    // Over a widget that cannot take focus no click can follow: the same.
    PointAt(100, -100);
    ASSERT_EQ(Sent(Find(d, "label")), std::vector<int>{47});
    PointAt(100, -100, true);
    EXPECT_EQ(Runs(5), 3);
    PointAt(100, -100, false, true);
    EXPECT_EQ(Runs(5), 3);
}

TEST_F(gcUIDialogPointerTest, EnterAndExitGoOnlyToTheWidgetsThatWereLeftOrEntered) {
    // p (40 x 40 at (100, 50)) holds c (10 x 10 at its centre); s beside them.
    WidgetData c = Button("c", 2);
    WidgetData p = Button("p", 1, 100, 50);
    p.size = {40, 40};
    p.kind = ui_id::kGroup;
    p.recordType = 0;
    p.children = {c};
    gcUIDialogInstance* d = Screen({p, Button("s", 3, -100, 50)});
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* child = Find(d, "c");
    gcUIWidgetInstance* sibling = Find(d, "s");
    PointAt(0, 0);
    PointAt(100, 50);
    EXPECT_EQ(Sent(child), std::vector<int>{47});
    // c covers 95 to 105 across and p covers 80 to 120, so 112 is inside the parent alone; the
    // same holds for 62 upwards.
    PointAt(112, 62);  // inside p, outside c
    EXPECT_EQ(Sent(child), std::vector<int>{48}) << "child to parent: the child only";
    PointAt(100, 50);
    EXPECT_EQ(Sent(child), std::vector<int>{47}) << "parent to child: the child only";
    PointAt(-100, 50);
    EXPECT_EQ(Sent(child), std::vector<int>{48});
    EXPECT_EQ(Sent(sibling), std::vector<int>{47});
    // Asserted before log[0] is read. One exit and one enter are the entire log of this frame, so
    // their order can be checked by position.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].widget, child) << "exit before enter";
}

}  // namespace
}  // namespace uitest
