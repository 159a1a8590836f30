// Console-user, player and console-information nodes read from ScriptWriter data: the
// node harness rows of the eight classes, then what each operation and question does.
#include <gtest/gtest.h>

#include <string>

#include "core/cCommandLine.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eInputJoystick.h"
#include "platform/eUser.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "script-nodes/world/gcConsoleNodes.h"
#include "script-nodes/world/gcDoUserOp.h"
#include "script-nodes/world/gcPlayerNodes.h"
#include "script-nodes/world/gcValUserStatus.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/ScriptNodeWriter.h"

namespace nodetest {
namespace {

using namespace fixture;

// Builds each node from a written record, evaluates it, and compares the returned number and the
// engine state left behind with the expected ones. Run reads a record and evaluates it once, while
// tests that write to a node or ask it again keep the pointer from Node. The state involved is
// process-wide: user masks, joystick states, player slots, network flags, the command line and the
// simulated drive. Restore therefore sets a fixed start, and TearDown undoes what Restore doesn't
// cover. Digest folds much of that state into one number, so that a test can show that a refused
// operation changed nothing.
class gcSystemNodesTest : public NodeSceneTest {
protected:
    // The base scene comes first because MakeEntity builds inside it. The entity is then the one
    // participant, which is what the kParticipant1 selector finds in the player tests.
    void SetUp() override {
        NodeSceneTest::SetUp();
        // The core keeps the pointer it is given: put the same one back.
        commandLine = cGetCommandLine();
        entity = MakeEntity(30);
        participants = {entity};
        Restore();
    }
    // Network flags, command line and drive are not part of Restore, so they are put back here.
    // Restore leaves a script number in slot 2, hence the further ResetAll after it, and the
    // players are reset before the base class takes down the scene that holds their entity.
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        cSetCommandLine(commandLine);
        host::ResetDVD();
        Restore();
        gcPlayer::ResetAll();
        NodeSceneTest::TearDown();
    }

    // The users and players as every test starts them: nobody signed in or signing in,
    // no controller pressed or assigned, slot 2's script number 4.5.
    void Restore() override {
        eUser::s_nSignedInMask = eUser::s_nUserChangedMask = eUser::s_nSigninChangedMask = 0;
        eUser::s_nProfileStorageRemovedMask = 0;
        eUser::s_bIsSigningIn = false;
        eUser::s_nNumUsers = 1;
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        gcPlayer::ResetAll();
        // These two arrays are written slot by slot after ResetAll, so that the start doesn't
        // depend on whether ResetAll covers them. A controller id of -1 means that none is
        // assigned.
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
            gcPlayer::s_fLocalJoinParam[i] = 0.0f;
            gcPlayer::s_nLocalControllerId[i] = -1;
        }
        // Must follow ResetAll. The number is neither zero nor whole, so a read of slot 2 can't be
        // mistaken for the 0.0 that a bad slot or variable gives.
        gcPlayer::Get(2)->SetScriptValue(4.5f);
    }
    // The signing-in flag weighs 1000, each counted user 100, and a mask bit its value in
    // thousandths: user 3's bit 0x8 adds 0.008. The signed-in and online masks and the joystick
    // states are left out, so an equal digest says nothing about them.
    double Digest() override {
        double d = (eUser::s_bIsSigningIn ? 1000.0 : 0.0) + eUser::s_nNumUsers * 100.0 +
                   (eUser::s_nUserChangedMask + eUser::s_nSigninChangedMask + eUser::s_nProfileStorageRemovedMask) *
                       1e-3;
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
            // The factor i + 1 makes the same change in two slots give different sums. Binding an
            // entity to slot 3 adds 4 * 10 = 40, and slot 2's script number 4.5 adds 3 * 0.01 *
            // 4.5 = 0.135. The + 1 on viewport and controller lets an unset -1 count as zero.
            const gcPlayer* p = gcPlayer::Get(i);
            d += (i + 1) * (10.0 * !p->GetEntity().IsNull() + 0.1 * (p->GetViewport() + 1) +
                            gcPlayer::s_fLocalJoinParam[i] + 0.01 * p->GetScriptValue() +
                            1e-4 * (p->GetController() + 1));
        }
        return d;
    }

    // Every call reads the record into a node again, so nothing carries over between two calls
    // except the engine state.
    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }

    // Belongs to the scene; tests compare a player's bound entity with this pointer.
    gcEntity* entity = nullptr;
    const char* commandLine = nullptr;
};

TEST_F(gcSystemNodesTest, HarnessRows) {
    // Each lambda writes its record for the version it is handed. The operands are picked to leave
    // a trace: a join value of 0.5 in slot 2 moves the digest by 3 * 0.5 = 1.5, signing in with 5
    // moves it by 1000, and the two readers of slot 2 and kind 39 answer 4.5 and 1.0.
    const nodeharness::NodeRow rows[] = {
        {"gcDoUserOp", "User Operation", 648, 107, 4, 0, 1, 1,
         [](uint32_t v) { return UserOp(gcDoUserOp::kSetSigningIn, Num(5), v); }, 1},
        {"gcValUserStatus", "User Status", 649, 108, 4, 0, 1, 1,
         [](uint32_t v) { return UserStatus(gcValUserStatus::kMainUser, Num(3), v); }, 1},
        {"gcDoPlayerSetEntity", "Player Set Entity", 167, 107, 4, 0, 2, 2,
         [](uint32_t v) { return PlayerSetEntity(Num(3), EntitySel(gcDesiredEntityHelper::kParticipant1), v); }, 2},
        {"gcDoPlayerSetViewport", "Player Set Viewport", 168, 107, 4, 0, 4, 4,
         [](uint32_t v) { return PlayerSetViewport(Num(1), Num(3), v); }, 2},
        {"gcDoPlayerAssignController", "Player Assign Controller", 331, 107, 4, 0x80, 5, 5,
         [](uint32_t v) { return PlayerAssignController(gcDoPlayerAssignController::kSetJoinValue, Num(2), Num(0.5f), v); },
         2},
        {"gcValPlayerVariable", "Player Variable", 2050058417u, 109, 4, 0, 1, 1,
         [](uint32_t v) { return PlayerVariable(Num(2), gcValPlayerVariable::kScriptValue, v); }, 1},
        {"gcValConsoleInfo", "Console Info", 480, 108, 4, 0, 1, 5,
         [](uint32_t v) { return ConsoleInfo({v, 39, 7, Num(1), nullptr, Num(2), 3}); }, 2},
        {"gcValDriveStatus", "Drive Status", 523, 108, 4, 0, 1, 1, [](uint32_t v) { return DriveStatus(2, v); }, 0},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Console users ----------------------------------------------------------------------------

TEST_F(gcSystemNodesTest, UserStatusOfUsersZeroToFifteenAndElevenStatuses) {
    using S = gcValUserStatus;
    // The flag is on for the whole first group, so the 0.0 for user 16 under kSigningIn can come
    // only from the range check. The flag is shared by all users, yet the user is still checked
    // before it is read.
    eUser::s_bIsSigningIn = true;
    EXPECT_EQ(S::Evaluate(S::kSignedIn, 16), 0.0f);
    EXPECT_EQ(S::Evaluate(S::kSignedIn, -1), 0.0f);
    EXPECT_EQ(S::Evaluate(static_cast<S::gcStatus>(11), 0), 0.0f);
    EXPECT_EQ(S::Evaluate(S::kSigningIn, 16), 0.0f);
    EXPECT_EQ(S::Evaluate(S::kSigningIn, 3), 1.0f);
    eUser::s_bIsSigningIn = false;
    EXPECT_EQ(S::Evaluate(S::kSigningIn, 3), 0.0f);
    // The signed-in mask is zero here, so being a main user doesn't depend on being signed in.
    for (int u = 0; u < 16; ++u) EXPECT_EQ(S::Evaluate(S::kMainUser, u), 1.0f) << u;
    // The node truncates its user: 3.9 is user 3.
    eUser::s_nUserChangedMask = 0x8;
    // 3.9 becomes 3, and bit 3 is 0x8, which is set. 4.0 asks for bit 4, 0x10, which is not.
    EXPECT_EQ(Run(UserStatus(S::kUserChanged, Num(3.9f))), 1.0f);
    EXPECT_EQ(Run(UserStatus(S::kUserChanged, Num(4.0f))), 0.0f);
}

TEST_F(gcSystemNodesTest, AcknowledgingClearsOneUsersBitOfTheThreeMasksOnly) {
    // All bits start set so that each cleared one shows: 0xFFFF without bit 3 is 0xFFF7.
    // Acknowledging drops the three notices of a change, while the signed-in and online masks
    // describe the present state and stay whole.
    eUser::s_nSignedInMask = eUser::s_nUserChangedMask = eUser::s_nSigninChangedMask = 0xFFFF;
    eUser::s_nProfileStorageRemovedMask = eUser::s_nOnlineMask = 0xFFFF;
    EXPECT_EQ(Run(UserOp(gcDoUserOp::kAcknowledge, Num(3))), 0.0f);
    EXPECT_EQ(eUser::s_nUserChangedMask, 0xFFF7);
    EXPECT_EQ(eUser::s_nSigninChangedMask, 0xFFF7);
    EXPECT_EQ(eUser::s_nProfileStorageRemovedMask, 0xFFF7);
    EXPECT_EQ(eUser::s_nSignedInMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nOnlineMask, 0xFFFF);
    // Restore doesn't touch the online mask, so the test clears it itself.
    eUser::s_nOnlineMask = 0;
    // User 16 is out of range for the checked operations.
    EXPECT_EQ(Run(UserOp(gcDoUserOp::kAcknowledge, Num(16))), 0.0f);
    EXPECT_EQ(eUser::s_nUserChangedMask, 0xFFF7);
}

TEST_F(gcSystemNodesTest, SigningInFlagAndSignIn) {
    eUser::s_bIsSigningIn = true;
    // For this operation the number is a truth value and not a user: 0 turns the flag off, 5 turns
    // it on.
    Run(UserOp(gcDoUserOp::kSetSigningIn, Num(0)));
    EXPECT_FALSE(eUser::s_bIsSigningIn);
    Run(UserOp(gcDoUserOp::kSetSigningIn, Num(5)));
    EXPECT_TRUE(eUser::s_bIsSigningIn);
    // Operation 0 takes any user to the service, which keeps only 0 to 15.
    EXPECT_EQ(Run(UserOp(gcDoUserOp::kSignIn, Num(2))), 0.0f);
    // Restore set the count to 1, so the accepted sign-in shows as 2. The node answers 0.0 for
    // user 20 as well, which is why the count is what tells the two calls apart.
    EXPECT_EQ(eUser::s_nNumUsers, 2);
    EXPECT_EQ(Run(UserOp(gcDoUserOp::kSignIn, Num(20))), 0.0f);
    EXPECT_EQ(eUser::s_nNumUsers, 2);
    // The answer is 0.0 whether or not the operation is carried out, so the refusal of user 16 is
    // shown by an unchanged flag, count and masks.
    const double before = Digest();
    EXPECT_EQ(Run(UserOp(gcDoUserOp::kSignInMainUser, Num(16))), 0.0f);
    EXPECT_EQ(Digest(), before);
}

// --- Players ----------------------------------------------------------------------------------

TEST_F(gcSystemNodesTest, SetEntityBindsUnbindsAndDoesNothingOnAClient) {
    EXPECT_EQ(Run(PlayerSetEntity(Num(1), EntitySel(gcDesiredEntityHelper::kParticipant1))), 1.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetEntity().Get(), entity);
    // Slot 8 lies past the last player and is answered with 0.0, where an accepted slot gives 1.0.
    EXPECT_EQ(Run(PlayerSetEntity(Num(8), EntitySel(gcDesiredEntityHelper::kParticipant1))), 0.0f);

    // With no participant the selector finds nothing.
    participants = {};
    // The selector is empty both here and in the repeat below. With the client flags set the call
    // answers 0.0 and the binding stays; with the flags cleared the same call answers 1.0 and
    // unbinds the slot. An empty entity is thus a valid operand, and it is the client state that
    // stops the first call.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    EXPECT_EQ(Run(PlayerSetEntity(Num(1), EntitySel(gcDesiredEntityHelper::kParticipant1))), 0.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetEntity().Get(), entity);
    gcNetGame::s_nFlags = 0;
    EXPECT_EQ(Run(PlayerSetEntity(Num(1), EntitySel(gcDesiredEntityHelper::kParticipant1))), 1.0f);
    EXPECT_TRUE(gcPlayer::Get(1)->GetEntity().IsNull());
}

TEST_F(gcSystemNodesTest, SetViewportAlwaysGivesZero) {
    // Viewport 3 is stored and viewport 6 refused, both with the answer 0.0, so a script can't
    // learn the outcome from this node. The test reads the viewport back from the player instead.
    EXPECT_EQ(Run(PlayerSetViewport(Num(1), Num(3))), 0.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetViewport(), 3);
    EXPECT_EQ(Run(PlayerSetViewport(Num(1), Num(6))), 0.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetViewport(), 3);
    EXPECT_EQ(Run(PlayerSetViewport(Num(-1), Num(2))), 0.0f);
}

TEST_F(gcSystemNodesTest, AssignControllerOperations) {
    using A = gcDoPlayerAssignController;
    // Null operands suffice for the operations that use neither slot nor value. With no button
    // down the answer is -1, and with confirm down on pad 2 it is that pad's index.
    EXPECT_EQ(Run(PlayerAssignController(A::kStartingController, nullptr, nullptr)), -1.0f);
    eInputJoystick::s_state[2].buttons[eInputJoystick::kConfirm].m_bPressed = true;
    EXPECT_EQ(Run(PlayerAssignController(A::kStartingController, nullptr, nullptr)), 2.0f);
    eInputJoystick::s_state[2].buttons[eInputJoystick::kConfirm].m_bPressed = false;
    EXPECT_EQ(Run(PlayerAssignController(A::kAssignNew, nullptr, nullptr)), -1.0f) << "no controller is free";

    EXPECT_EQ(Run(PlayerAssignController(A::kSetController, Num(1), Num(3))), 1.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetController(), 3);
    const double before = Digest();
    // These answer 1.0 like the call that worked, so the digest is the evidence. Slot 1 holding
    // controller 3 counts 2 * 0.0001 * 4 = 0.0008; taking controller 5 would have made it 0.0012.
    EXPECT_EQ(Run(PlayerAssignController(A::kSetController, Num(9), Num(2))), 1.0f);
    EXPECT_EQ(Run(PlayerAssignController(A::kSetController, Num(1), Num(5))), 1.0f);
    EXPECT_EQ(Digest(), before) << "slot 9 and controller 5 change nothing";

    EXPECT_EQ(Run(PlayerAssignController(A::kSetJoinValue, Num(2), Num(0.5f))), 1.0f);
    EXPECT_EQ(gcPlayer::s_fLocalJoinParam[2], 0.5f);
    EXPECT_EQ(Run(PlayerAssignController(A::kSetJoinValue, Num(8), Num(0.5f))), 1.0f);
    // Slot 1 has held controller 3 since the earlier assignment, so the reset has something to
    // take away.
    EXPECT_EQ(Run(PlayerAssignController(A::kResetOtherControllers, nullptr, nullptr)), 1.0f);
    EXPECT_EQ(gcPlayer::Get(1)->GetController(), -1);
    EXPECT_EQ(Run(PlayerAssignController(77, nullptr, nullptr)), 1.0f);
}

TEST_F(gcSystemNodesTest, PlayerVariables) {
    using P = gcValPlayerVariable;
    // Scripts see seconds and the player stores ticks, 600 to the second: 2.5 * 600 = 1500, and
    // 1500 / 600 reads back as 2.5.
    P* played = Node<P>(PlayerVariable(Num(1), P::kTimePlayed));
    SetValue(played, 2.5f);
    EXPECT_EQ(static_cast<int>(gcPlayer::Get(1)->GetTimePlayed()), 1500);
    EXPECT_EQ(Eval(played), 2.5f);
    // A negative time is not stored as -1800 ticks; it becomes the largest 32-bit integer.
    SetValue(played, -3.0f);
    EXPECT_EQ(static_cast<int>(gcPlayer::Get(1)->GetTimePlayed()), 2147483647);

    P* number = Node<P>(PlayerVariable(Num(2), P::kScriptValue));
    EXPECT_EQ(Eval(number), 4.5f);
    // The script number, unlike the time played, takes a negative value as it is.
    SetValue(number, -7.0f);
    EXPECT_EQ(gcPlayer::Get(2)->GetScriptValue(), -7.0f);

    // Controller 4 stands for keyboard and mouse. It is still reported as an assigned, local
    // controller, so the four questions below all have an answer other than zero.
    gcPlayer::SetController(4, 4);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(4), P::kKeyboardAndMouse))), 1.0f);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(4), P::kController))), 4.0f);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(4), P::kLocalController))), 4.0f);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(4), P::kIsLocal))), 1.0f);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(1), P::kKeyboardAndMouse))), 0.0f);
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(8), P::kScriptValue))), 0.0f);
    // Slot 2 holds -7 by now, so the 0.0 comes from the unknown variable 6 and not from the slot.
    EXPECT_EQ(Eval(Node<P>(PlayerVariable(Num(2), 6))), 0.0f);
    // Read-only variables are not written.
    P* controller = Node<P>(PlayerVariable(Num(4), P::kController));
    SetValue(controller, 1.0f);
    EXPECT_EQ(gcPlayer::Get(4)->GetController(), 4);
}

// --- Console information ----------------------------------------------------------------------

TEST_F(gcSystemNodesTest, FixedAnswers) {
    // In these records the first member is the version, the second the kind asked for and the last
    // the pool. The kinds here need no operands, so the nodes are null.
    for (int kind : {39, 40}) EXPECT_EQ(Run(ConsoleInfo({5, kind, 0, nullptr, nullptr, nullptr, 0})), 1.0f) << kind;
    for (int kind : {17, 18, 19, 20, 21, 22, 23, 24, 25, 43, 1000}) EXPECT_EQ(Run(ConsoleInfo({5, kind, 0, nullptr, nullptr, nullptr, 0})), 0.0f) << kind;
}

TEST_F(gcSystemNodesTest, DemoSwitchInEachForm) {
    // The switch counts after a slash or a plus, in any letter case, anywhere in the line, and
    // with a value or argument behind it. A bare word or a longer one such as /demos doesn't
    // count.
    const char* lines[] = {"/demo ", "+demo ", "-x /DEMO ", "/demo=1 ", "+Demo \"a b\" "};
    for (const char* line : lines) {
        // The core keeps this pointer without copying the text, so it has to outlive the
        // evaluation; string literals do.
        cSetCommandLine(line);
        EXPECT_EQ(Run(ConsoleInfo({5, 0, 0, nullptr, nullptr, nullptr, 0})), 1.0f) << line;
    }
    for (const char* line : {"demo ", "/demos ", ""}) {
        cSetCommandLine(line);
        EXPECT_EQ(Run(ConsoleInfo({5, 0, 0, nullptr, nullptr, nullptr, 0})), 0.0f) << line;
    }
}

TEST_F(gcSystemNodesTest, FrameBufferSizeAndOlderKinds) {
    // Restore doesn't cover the frame buffer size, so the test saves it and puts it back at its
    // end.
    const int savedWidth = eVideoPlatform::s_nFBWidth, savedHeight = eVideoPlatform::s_nFBHeight;
    // Width and height differ so that a mix-up shows: kind 11 must give 456 from version 3 on, but
    // 640 in versions 1 and 2.
    const int width = 640, height = 456;
    eVideoPlatform::s_nFBWidth = width;
    eVideoPlatform::s_nFBHeight = height;
    EXPECT_EQ(Run(ConsoleInfo({5, 10, 0, nullptr, nullptr, nullptr, 0})), static_cast<float>(width));
    EXPECT_EQ(Run(ConsoleInfo({5, 11, 0, nullptr, nullptr, nullptr, 0})), static_cast<float>(height));
    // Before version 3 kinds 11 and 12 were the width.
    for (int kind : {11, 12}) {
        EXPECT_EQ(Run(ConsoleInfo({2, kind, 0, nullptr, nullptr, nullptr, 0})), static_cast<float>(width)) << kind;
        EXPECT_EQ(Run(ConsoleInfo({1, kind, 0, nullptr, nullptr, nullptr, 0})), static_cast<float>(width)) << kind;
    }
    EXPECT_EQ(Run(ConsoleInfo({3, 11, 0, nullptr, nullptr, nullptr, 0})), static_cast<float>(height));
    eVideoPlatform::s_nFBWidth = savedWidth;
    eVideoPlatform::s_nFBHeight = savedHeight;
}

TEST_F(gcSystemNodesTest, PoolSizesOfTheGameAndMapPools) {
    // Stand-ins for the game and the map: the pool that holds each is what is measured.
    cDynamicMemPool gamePool{"NodeGame", 1u << 16, 0, 1.0f};
    // Made with half the game pool's size, so that an answer taken from the wrong pool is noticed.
    cDynamicMemPool videoPool{"NodeVideo", 1u << 15, 0, 1.0f};
    // No game is constructed in this block. Its address is enough, because it leads to the pool it
    // was allocated from.
    void* game = gamePool.GetAllocator()->Malloc(100, 4, nullptr, 0);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 0})), 0.0f) << "no game";
    gcGame::s_pGame = static_cast<gcGame*>(game);
    // Both figures are taken after the allocation above, so the used size includes the block. Kind
    // 42 answers the total and kind 41 the used part.
    const float total = static_cast<float>(gamePool.GetAllocator()->GetSize());
    const float used = static_cast<float>(gamePool.GetAllocator()->GetUsedSize());
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 0})), total);
    EXPECT_EQ(Run(ConsoleInfo({5, 41, 0, nullptr, nullptr, nullptr, 0})), used);
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 1})), 0.0f) << "no video sub-pool";
    // A sub-pool is found through a value stored on the game pool under the video pool's id. Until
    // this line pool 1 answers 0.0.
    gamePool.SetValue(eVideo::GetVideoPoolId(), &videoPool);
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 1})),
              static_cast<float>(videoPool.GetAllocator()->GetSize()));
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 2})), 0.0f) << "no audio sub-pool";
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 3})), 0.0f) << "no map";
    EXPECT_EQ(Run(ConsoleInfo({5, 42, 0, nullptr, nullptr, nullptr, 6})), 0.0f) << "no such pool";
    // Before version 5 there is no pool field: the game pool.
    EXPECT_EQ(Run(ConsoleInfo({4, 42, 0, nullptr, nullptr, nullptr, 3})), total);
    // The pointer is cleared before its block goes back to the pool, so it never refers to freed
    // memory, and before the local pools end with the test.
    gcGame::s_pGame = nullptr;
    gamePool.GetAllocator()->Free(game);
}

TEST_F(gcSystemNodesTest, DriveStatus) {
    // Read before the cover opens: an open cover holds every read.
    gcExpression* ready = Node<gcExpression>(DriveStatus(5));
    gcExpression* open = Node<gcExpression>(DriveStatus(2));
    gcExpression* never = Node<gcExpression>(DriveStatus(6));
    gcExpression* negative = Node<gcExpression>(DriveStatus(-1));
    EXPECT_EQ(Eval(ready), 1.0f);
    EXPECT_EQ(Eval(open), 0.0f);
    EXPECT_EQ(Eval(never), 0.0f);
    // The same nodes are asked again and swap their answers: status 5 goes from 1.0 to 0.0 and
    // status 2 from 0.0 to 1.0. The drive is therefore queried at each evaluation and not when the
    // node is read.
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    EXPECT_EQ(Eval(ready), 0.0f);
    EXPECT_EQ(Eval(open), 1.0f);
    EXPECT_EQ(Eval(never), 0.0f);
    EXPECT_EQ(Eval(negative), 0.0f);
    host::ResetDVD();
}

}  // namespace
}  // namespace nodetest
