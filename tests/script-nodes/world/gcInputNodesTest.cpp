// Controller, mouse and keyboard values and the input and mouse actions, read from
// ScriptWriter data: the harness rows, whose controller each source reads, the mouse
// and keyboard tables, and what the actions change in the input services.
#include <gtest/gtest.h>

#include "entity/gcEntity.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwConnection.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "render/eSpriteSimple.h"
#include "script-nodes/world/gcInputNodes.h"
#include "script-nodes/world/gcValControllerState.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "ui/gcUITemplateInstance.h"

namespace nodetest {
namespace {

using namespace fixture;
using CS = gcValControllerState;

// Evaluates controller, mouse and keyboard nodes against input state that the tests write straight
// into the static state of the input services. Run turns a written record into a node and
// evaluates it; value nodes are judged by the number they return, action nodes by the state they
// leave. Because the state is static and outlives a test, Restore brings it back to a known start
// before and after each one. Restore and Digest also serve the harness rows, where Digest reduces
// what an action can change to a single number.
class gcInputNodesTest : public NodeSceneTest {
protected:
    // The base scene has to exist before MakeEntity is called. The entity becomes the only
    // participant, which is what EntitySel(1) selects in the records below.
    void SetUp() override {
        NodeSceneTest::SetUp();
        entity = MakeEntity(31);
        participants = {entity};
        Restore();
    }
    void TearDown() override {
        // Restore does not touch the network flags, so they are cleared separately.
        gcNetGame::s_nFlags = 0;
        Restore();
        NodeSceneTest::TearDown();
    }
    // The mouse and keyboard are reset as a whole before the few values for the rows are written;
    // the other way round the reset would wipe them.
    void Restore() override {
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        eInputJoystick::s_bSimulatedPointerEnabled = false;
        eInputMouse::s_state = eInputMouse::eInputState();
        eInputKeyboard::s_state = eInputKeyboard::eInputState();
        // What the rows read: the cursor's x and key 5 held.
        eInputMouse::s_state.position[0] = 3.0f;
        eInputMouse::s_state.enabled = true;
        eInputKeyboard::s_state.keys[5].m_fValue = 1.0f;
        gcPlayer::ResetAll();
        // With -1 no local player has a controller until a test assigns one.
        for (int& id : gcPlayer::s_nLocalControllerId) id = -1;
    }
    // Gives each piece of state its own weight. Right after Restore the enabled mouse contributes
    // 0.25; switching on the pointer of controller 2 adds 3 * 1 = 3, and a 200 tick pulse on it
    // adds 3 * 0.01 * 200 = 6.
    double Digest() override {
        double d = eInputJoystick::s_bSimulatedPointerEnabled ? 1000.0 : 0.0;
        for (int c = 0; c < 4; ++c)
            d += (c + 1) * (eInputJoystick::s_state[c].pointerEnabled + 0.01 * eInputJoystick::s_state[c].rumblePulse);
        return d + 0.5 * eInputMouse::s_state.trapCount + 0.25 * eInputMouse::s_state.enabled;
    }
    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }
    // Sets the pressed flag only and leaves the analog value alone. The default button is the
    // input number that the controller records below ask for.
    static void Press(int c, int button = 30) { eInputJoystick::s_state[c].buttons[button].m_bPressed = true; }

    gcEntity* entity = nullptr;
};

TEST_F(gcInputNodesTest, HarnessRows) {
    // Each builder takes the block version as its argument and passes it on to the record, so one
    // row can write its node at different versions.
    const nodeharness::NodeRow rows[] = {
        {"gcValControllerState", "Controller State", 137, 108, 4, 0, 2, 3,
         [](uint32_t v) { return ControllerState(2, CS::kIndex, 30, EntitySel(1), Num(3), v); }, 2},
        {"gcValMouseState", "Mouse State", 526, 108, 4, 0, 1, 3,
         [](uint32_t v) { return MouseState(Num(0), 9, 1, Num(2), v); }, 2},
        {"gcValKeyboardState", "Keyboard State", 525, 108, 4, 0, 1, 2,
         [](uint32_t v) { return KeyboardState(1, 5, Num(5), v); }, 1},
        {"gcDoInputOp", "Input Op", 529, 107, 4, 0, 2, 6,
         [](uint32_t v) {
             InputOpData d;
             d.version = v;
             d.entity = EntitySel(1);
             d.source = 2;
             d.operation = 9;
             d.number = Num(1);
             d.first = Num(1);
             return InputOp(d);
         },
         4},
        {"gcDoMouseOp", "Mouse Operation", 524, 107, 4, 0, 1, 3, [](uint32_t v) { return MouseOp(Num(0), 8, 0xFFFFFFFFu, {}, 0, {}, v); },
         2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// The steps build on one another: controller 2 stays pressed throughout, while the local
// controller and the players are moved around it to show which path a source takes.
TEST_F(gcInputNodesTest, EachSourceReadsItsController) {
    Press(2);
    gcPlayer::s_nLocalControllerId[0] = 2;
    EXPECT_EQ(Run(ControllerState(CS::kLocal, CS::kPressed, 30, EntitySel(0))), 1.0f);
    // Rounding would pick controller 3, which is not pressed, and give 0.
    EXPECT_EQ(Run(ControllerState(CS::kNumber, CS::kPressed, 30, EntitySel(0), Num(2.9f))), 1.0f) << "truncated";
    EXPECT_EQ(Run(ControllerState(CS::kNumber, CS::kPressed, 30, EntitySel(0), Num(5))), 0.0f) << "past the four";
    EXPECT_EQ(Run(ControllerState(CS::kNumber, CS::kPressed, 200, EntitySel(0), Num(2))), 0.0f) << "no input 200";
    // Source 1 without a selection reads the local controller; a version-2 block has source 1.
    EXPECT_EQ(Run(ControllerState(CS::kEntity, CS::kPressed, 30, EntitySel(0))), 1.0f);
    EXPECT_EQ(Run(ControllerState(0, CS::kPressed, 30, EntitySel(0), nullptr, 2)), 1.0f);
    EXPECT_EQ(Run(ControllerState(0, CS::kIndex, 30, EntitySel(0), nullptr, 2)), 2.0f);
    // The participant's player holds controller 2; on a client the player is another machine's.
    gcPlayer::Get(1)->SetEntity(entity);
    gcPlayer::Get(1)->SetController(2);
    // Controller 0 is not pressed, so the 1 below can only come through player 1's controller 2.
    gcPlayer::s_nLocalControllerId[0] = 0;
    EXPECT_EQ(Run(ControllerState(CS::kEntity, CS::kPressed, 30, EntitySel(1))), 1.0f);
    gcPlayer::Reset();
    ASSERT_TRUE(gcPlayer::AssignClientPlayerId(nwConnectionHandle(), 2, 0.0f, L"peer"));
    gcPlayer* remote = gcPlayer::Get(0);
    ASSERT_FALSE(remote->IsLocallyControlled());
    remote->SetEntity(entity);
    EXPECT_EQ(Run(ControllerState(CS::kEntity, CS::kPressed, 30, EntitySel(1))), 0.0f);
    // The index of another machine's player is 0 here, not the -1 that a player without a
    // controller gives below, so it must not be taken for controller 0.
    EXPECT_EQ(Run(ControllerState(CS::kEntity, CS::kIndex, 30, EntitySel(1))), 0.0f);
    gcPlayer::Reset();
    // Source 4: player 3 has no controller.
    EXPECT_EQ(Run(ControllerState(CS::kPlayer, CS::kIndex, 30, EntitySel(0), Num(3))), -1.0f);
    EXPECT_EQ(Run(ControllerState(CS::kPlayer, CS::kPresent, 30, EntitySel(0), Num(3))), 0.0f);
    gcPlayer::Get(3)->SetController(2);
    EXPECT_EQ(Run(ControllerState(CS::kPlayer, CS::kPressed, 30, EntitySel(0), Num(3))), 1.0f);
    // Sources 3 and 6: any controller, every player's.
    Press(0);
    // The pressed flags are summed: controllers 0 and 2 give 2.
    EXPECT_EQ(Run(ControllerState(CS::kAll, CS::kPressed, 30, EntitySel(0))), 2.0f);
    EXPECT_EQ(Run(ControllerState(CS::kPlayers, CS::kPressed, 30, EntitySel(0))), 1.0f) << "only player 3's";
    // Idle time is kept in ticks, 600 to the second. Player 3 holds controller 2 at 1200 ticks and
    // player 4 gets controller 0 at 600, so the least is 1.0 second. Controller 1 would give 0.5,
    // but no player holds it.
    eInputJoystick::s_state[0].idleTime = 600;
    eInputJoystick::s_state[1].idleTime = 300;
    eInputJoystick::s_state[2].idleTime = 1200;
    gcPlayer::Get(4)->SetController(0);
    EXPECT_FLOAT_EQ(Run(ControllerState(CS::kPlayers, CS::kIdleTime, 30, EntitySel(0))), 1.0f)
        << "the least of controllers 2 and 0";
}

TEST_F(gcInputNodesTest, SourceFiveReadsTheDialogBeingUpdated) {
    Press(3);
    // Local controller 1 and dialog controller 3 differ, so the index tells which of them
    // answered.
    gcPlayer::s_nLocalControllerId[0] = 1;
    const fixture::Node record = ControllerState(CS::kCurrentDialog, CS::kIndex, 30, EntitySel(0));
    EXPECT_EQ(Run(record), 1.0f) << "no dialog: the local controller";
    gcUIDialogInstance dialog(nullptr);
    dialog.SetControllerId(3);
    {
        // The dialog is current only while this object lives; leaving the block puts s_pCurrent
        // back to null, as the last check confirms.
        const gcUIDialogInstance::gcSetCurrent current(&dialog);
        EXPECT_EQ(Run(record), 3.0f);
        EXPECT_EQ(Run(ControllerState(CS::kCurrentDialog, CS::kPressed, 30, EntitySel(0))), 1.0f);
    }
    EXPECT_EQ(gcUIDialogInstance::s_pCurrent, nullptr);
}

TEST_F(gcInputNodesTest, MouseAndKeyboardValues) {
    eInputMouse::eInputState& m = eInputMouse::s_state;
    m.buttons[2].m_bPressed = true;
    m.buttons[2].m_fValue = 1.0f;
    m.position[0] = 12.0f;
    m.position[1] = -7.0f;
    m.trapCount = 1;
    EXPECT_EQ(Run(MouseState(Num(0), 0, 2)), 1.0f);
    // The record's own button is 1, which is not held; the expression overrides it, with 2.5 cut
    // to 2.
    EXPECT_EQ(Run(MouseState(Num(0), 4, 1, Num(2.5f))), 1.0f) << "the expression names button 2";
    EXPECT_EQ(Run(MouseState(Num(1), 0, 2)), 0.0f) << "mouse 1";
    EXPECT_EQ(Run(MouseState(nullptr, 0, 2, nullptr, 1)), 1.0f) << "version 1 reads mouse 0";
    EXPECT_EQ(Run(MouseState(Num(0), 9, 0)), 12.0f);
    EXPECT_EQ(Run(MouseState(Num(1), 9, 0)), 0.0f);
    EXPECT_EQ(Run(MouseState(Num(0), 10, 0)), -7.0f);
    EXPECT_EQ(Run(MouseState(Num(0), 16, 0)), 1.0f);
    EXPECT_EQ(Run(MouseState(Num(0), 0, 7)), 0.0f) << "no input 7";
    EXPECT_EQ(Run(MouseState(Num(0), 18, 2)), 0.0f);
    eInputKeyboard::s_state.keys[12].m_bPressed = true;
    eInputKeyboard::s_state.keys[12].m_heldTime = 300;
    // The expression replaces key 72, and 12.7 is cut to 12; rounding to 13 would find a key that
    // is not pressed.
    EXPECT_EQ(Run(KeyboardState(0, 72, Num(12.7f))), 1.0f) << "key 12";
    EXPECT_EQ(Run(KeyboardState(0, 13)), 0.0f);
    // A held time of 300 ticks is 300 / 600 = 0.5 seconds. Without an expression the key comes
    // from the record's own field.
    EXPECT_FLOAT_EQ(Run(KeyboardState(5, 12, nullptr, 1)), 0.5f);
    EXPECT_EQ(Run(KeyboardState(0, 109)), 0.0f) << "past the keys";
    // A negative key from the expression answers 0, just as an index past the end does.
    EXPECT_EQ(Run(KeyboardState(0, 0, Num(-1))), 0.0f);
}

TEST_F(gcInputNodesTest, InputOperationsActOnTheResolvedController) {
    // Version 4 operation 11: the pointer switch of the controller its first parameter
    // numbers, switched by the second.
    InputOpData old;
    old.version = 4;
    old.operation = 11;
    old.first = Num(2);
    old.second = Num(1);
    // Reading the old block rewrites it: operation 11 becomes 9 with a numbered source, the first
    // parameter (2) now picks the controller and the second (1) is the switch.
    auto* converted = Node<gcDoInputOp>(InputOp(old));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->m_nOperation, 9);
    EXPECT_EQ(converted->m_nSource, gcDoInputOp::kNumber);
    eInputJoystick::s_state[2].present = true;
    // The action returns 0 although it takes effect, so success has to be read from the joystick
    // state.
    EXPECT_EQ(Eval(converted), 0.0f);
    EXPECT_TRUE(eInputJoystick::s_state[2].pointerEnabled);
    EXPECT_FALSE(eInputJoystick::s_state[1].pointerEnabled);
    // Operation 22 pulses controller 2 for 200 ticks; a controller past 3 does nothing.
    InputOpData pulse;
    pulse.source = 2;
    pulse.operation = 22;
    pulse.number = Num(2);
    Run(InputOp(pulse));
    EXPECT_EQ(eInputJoystick::s_state[2].rumblePulse, 200);
    InputOpData far = pulse;
    far.number = Num(7);
    far.operation = 9;
    far.first = Num(1);
    Run(InputOp(far));
    // Controller 2 still has its pointer on from the converted node. Number 7 is neither clamped
    // nor wrapped to one of the four, so the others stay off.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(eInputJoystick::s_state[c].pointerEnabled, c == 2) << c;
    // Slot 9 is no player: -1, every controller.
    InputOpData all = far;
    all.source = 3;
    all.number = Num(9);
    // Until here only controller 2 was marked present; now all four are, before the operation is
    // sent to every one of them.
    for (auto& s : eInputJoystick::s_state) s.present = true;
    Run(InputOp(all));
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(eInputJoystick::s_state[c].pointerEnabled) << c;
    // 14 needs no controller.
    InputOpData simulated;
    simulated.operation = 14;
    simulated.first = Num(1);
    Run(InputOp(simulated));
    EXPECT_TRUE(eInputJoystick::s_bSimulatedPointerEnabled);
}

// Operations 5 and 6 raise and lower the trap count by one, and 8 and 7 switch the mouse off and
// on. Restore leaves the mouse enabled, so 8 has something to change and 7 something to undo.
TEST_F(gcInputNodesTest, MouseOperationsOnMouseZeroOnly) {
    EXPECT_EQ(Run(MouseOp(Num(1), 5)), 0.0f);
    EXPECT_EQ(eInputMouse::s_state.trapCount, 0) << "mouse 1 is none";
    Run(MouseOp(Num(0), 5));
    EXPECT_EQ(eInputMouse::s_state.trapCount, 1);
    // A version 2 block without a mouse number acts on mouse 0.
    Run(MouseOp(nullptr, 6, 0xFFFFFFFFu, {}, 0, {}, 2));
    EXPECT_EQ(eInputMouse::s_state.trapCount, 0);
    Run(MouseOp(Num(0), 8));
    EXPECT_FALSE(eInputMouse::IsEnabled(0));
    Run(MouseOp(Num(0), 7));
    EXPECT_TRUE(eInputMouse::IsEnabled(0));
}

}  // namespace
}  // namespace nodetest
