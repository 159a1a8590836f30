// Mouse and keyboard: absent devices on this console, the characters of the key
// map under shift, caps lock and num lock, the derived keys, trap nesting and the
// drag box.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/eInput.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "math/eRect.h"

namespace {

using K = eInputKeyboard;

// Drives the keyboard and mouse through their program-wide static state: a test writes raw values
// into the records, runs Update, then reads back values, edges, presence and idle time. Update's
// second argument decides the path. With false the written values stay and the derived keys are
// worked out from them; with true the read finds no device and drops the values to 0. The fixtures
// reset the shared state and put the input clock back around each test. Reset also switches a
// device off, so SetEnabled must follow it, and a disabled device's Update changes nothing.
class eKeyboard : public ::testing::Test {
protected:
    // The clock is pinned to 5000 so that press times can be compared exactly; updating the
    // keyboard alone does not advance it.
    void SetUp() override {
        m_savedTime = eInput::s_curTime;
        eInput::s_curTime = 5000;
        K::Reset();
    }
    void TearDown() override {
        K::Reset();
        eInput::s_curTime = m_savedTime;
    }

    // Assigning a float to a record stores its value only, so no edge flag or time changes here; a
    // press edge appears only once an update runs. The key numbers index the array unchecked.
    static void Hold(std::initializer_list<int> keys) {
        for (int k : keys) K::s_state.keys[k] = 1.0f;
    }
    static float Value(int key) { return K::s_state.keys[key].m_fValue; }

private:
    cTimeValue m_savedTime;
};

// --- Characters ---------------------------------------------------------------------

TEST_F(eKeyboard, KeyToASCIIFollowsShiftCapsLockAndNumLock) {
    const struct {
        int key;
        std::initializer_list<int> held;  // shift is key 62 as the update derives it
        char expected;
    } cases[] = {
        {K::kKeyComma, {K::kKeyShift}, '<'},
        {K::kKeyComma, {}, ','},
        {K::kKeyA, {K::kKeyCapsLock, K::kKeyShift}, 'a'},  // shift undoes caps lock on letters
        {K::kKeyA, {K::kKeyCapsLock}, 'A'},
        {K::kKeyZ, {K::kKeyShift}, 'Z'},
        {K::kKey1, {K::kKeyCapsLock}, '1'},  // caps lock leaves digits alone
        {K::kKey2, {K::kKeyShift}, '@'},
        {K::kKey0, {K::kKeyShift}, ')'},
        {K::kKeyApostrophe, {K::kKeyShift}, '"'},
        {K::kKeyBackslash, {}, '\\'},
        {K::kKeyBackspace, {K::kKeyShift}, 8},
        {K::kKeySpace, {K::kKeyShift}, ' '},
        {K::kKeyPad7, {}, 0},  // num lock off: the keypad types nothing
        {K::kKeyPad7, {K::kKeyNumLock}, '7'},
        {K::kKeyPad9, {K::kKeyNumLock, K::kKeyShift}, '9'},
        {K::kKeyPadDivide, {K::kKeyNumLock}, '/'},
        {K::kKeyPadDivide, {}, 0},
        {K::kKeyEnter, {}, 0},
        {K::kKeyF5, {K::kKeyShift}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        // Keys held by one case would leak into the next: the shift of the first case would turn
        // the ',' expected by the second into '<'.
        K::Reset();
        Hold(c.held);
        EXPECT_EQ(K::KeyToASCII(static_cast<K::eKey>(c.key)), c.expected);
    }
}

// Probes the first index on each side of the table, -1 and kKeys. The character lookup answers 0,
// the same as for a key that types nothing, while the record lookup answers a null pointer that
// callers have to check for.
TEST_F(eKeyboard, KeysOutsideTheTableHaveNoCharacterOrRecord) {
    EXPECT_EQ(K::KeyToASCII(static_cast<K::eKey>(-1)), 0);
    EXPECT_EQ(K::KeyToASCII(static_cast<K::eKey>(K::kKeys)), 0);
    EXPECT_EQ(K::GetKeyState(-1), nullptr);
    EXPECT_EQ(K::GetKeyState(K::kKeys), nullptr);
    EXPECT_EQ(K::GetKeyState(K::kKeyUIBack), &K::s_state.keys[108]);
}

// --- Derived keys (run by a frozen update, which keeps the values set here) -----------

TEST_F(eKeyboard, KeypadSevenWithNumLockOffSetsHomeButTypesNothing) {
    K::SetEnabled(true);
    Hold({K::kKeyPad7});
    K::Update(10, false, true);
    EXPECT_EQ(Value(K::kKeyHome), 1.0f);
    // The derived key went from 0 to 1 within this update, so it carries a press edge even though
    // the update read no device.
    EXPECT_TRUE(K::s_state.keys[K::kKeyHome].m_bPressed);
    EXPECT_EQ(K::s_state.lastChar, 0);

    K::Reset();
    // The Reset above also turned the keyboard off. Without enabling it again the update would do
    // nothing, and Home would read 0 for the wrong reason.
    K::SetEnabled(true);
    Hold({K::kKeyPad7, K::kKeyNumLock});
    K::Update(10, false, true);
    EXPECT_EQ(Value(K::kKeyHome), 0.0f);
}

// Num lock is never held here, so each keypad key acts as its second meaning.
TEST_F(eKeyboard, KeypadDoublesAsEditingAndArrowKeys) {
    const struct {
        int pad, key;
    } pairs[] = {{K::kKeyPad0, K::kKeyInsert}, {K::kKeyPad7, K::kKeyHome},      {K::kKeyPad9, K::kKeyPageUp},
                 {K::kKeyPadDecimal, K::kKeyDelete}, {K::kKeyPad1, K::kKeyEnd}, {K::kKeyPad3, K::kKeyPageDown},
                 {K::kKeyPad8, K::kKeyUp},      {K::kKeyPad4, K::kKeyLeft},      {K::kKeyPad2, K::kKeyDown},
                 {K::kKeyPad6, K::kKeyRight}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << "keypad key " << p.pad);
        K::Reset();
        K::SetEnabled(true);
        Hold({p.pad});
        K::Update(10, false, true);
        // Scans the whole range from Insert to Right, so a keypad key that sets a wrong key as
        // well fails too: for keypad 0, Insert must read 1 and the others 0. A target outside this
        // range would go unchecked.
        for (int k = K::kKeyInsert; k <= K::kKeyRight; ++k) EXPECT_EQ(Value(k), k == p.key ? 1.0f : 0.0f) << k;
    }
}

TEST_F(eKeyboard, ModifiersAndInterfaceKeysAreDerived) {
    const struct {
        std::initializer_list<int> held;
        std::initializer_list<int> set;  // of the derived keys 62, 68, 69 and 105-108
    } cases[] = {
        {{K::kKeyEnter}, {K::kKeyUIAny, K::kKeyUIAny2, K::kKeyUIConfirm}},
        {{K::kKeyPadEnter}, {K::kKeyUIAny, K::kKeyUIAny2, K::kKeyUIConfirm}},
        {{K::kKeyEscape}, {K::kKeyUIAny, K::kKeyUIAny2, K::kKeyUIBack}},
        {{K::kKeyEnter, K::kKeyRightControl}, {K::kKeyControl}},  // no interface key with a modifier
        {{K::kKeyEscape, K::kKeyLeftAlt}, {K::kKeyAlt}},
        {{K::kKeyPadEnter, K::kKeyRightShift}, {K::kKeyShift}},
        {{K::kKeyLeftShift, K::kKeyRightShift}, {K::kKeyShift}},
        {{K::kKeyLeftControl}, {K::kKeyControl}},
        {{K::kKeyRightAlt}, {K::kKeyAlt}},
        {{K::kKeySpace}, {}},
    };
    const int derived[] = {K::kKeyShift, K::kKeyControl, K::kKeyAlt, K::kKeyUIAny,
                           K::kKeyUIAny2, K::kKeyUIConfirm, K::kKeyUIBack};
    // Numbers the cases for the failure trace, as the key lists themselves are not printed.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n++);
        K::Reset();
        K::SetEnabled(true);
        Hold(c.held);
        K::Update(10, false, true);
        for (int k : derived) {
            // A derived key is expected down only if the case lists it. All the derived keys are
            // visited, so one set by mistake fails as well; Enter with right control must give
            // Control and leave the four interface keys at 0.
            bool expected = false;
            for (int s : c.set) expected |= s == k;
            EXPECT_EQ(Value(k), expected ? 1.0f : 0.0f) << "key " << k;
        }
    }
}

// --- Presence, enabling, reset --------------------------------------------------------

TEST_F(eKeyboard, DisabledKeyboardIsNotUpdated) {
    // SetUp left the keyboard disabled. Had this update read the device, A would have dropped to 0
    // and presence would have been lost.
    Hold({K::kKeyA});
    K::Update(10, true, true);
    EXPECT_TRUE(K::s_state.present);
    EXPECT_FALSE(K::s_state.changed);
    EXPECT_EQ(Value(K::kKeyA), 1.0f);
}

TEST_F(eKeyboard, FirstReadFindsNoKeyboardAndDropsEveryKey) {
    K::SetEnabled(true);
    Hold({K::kKeyA, K::kKeyEscape});
    K::s_state.idleTime = 100;
    // Reset left the keyboard marked present, so this read sees presence change from true to
    // false. That one change is still processed, which takes A from 1 to 0 and gives it a release
    // edge.
    K::Update(10, true, true);
    EXPECT_FALSE(K::IsPresent());
    EXPECT_TRUE(K::s_state.changed);
    EXPECT_EQ(Value(K::kKeyA), 0.0f);
    EXPECT_TRUE(K::s_state.keys[K::kKeyA].m_bReleased);
    EXPECT_EQ(static_cast<int>(K::GetIdleTime()), 0);  // a release is a change

    // From now on updates stop after the presence check.
    Hold({K::kKeyB});
    // Presence was already false, so nothing is processed and the 1 written to B stays, without an
    // edge.
    K::Update(10, true, true);
    EXPECT_FALSE(K::s_state.changed);
    EXPECT_EQ(Value(K::kKeyB), 1.0f);
    EXPECT_FALSE(K::s_state.keys[K::kKeyB].m_bPressed);

    // Until someone asks for presence again: then the next update reports a change.
    K::RecheckPresent();
    K::Update(10, true, true);
    EXPECT_TRUE(K::s_state.changed);
    EXPECT_EQ(Value(K::kKeyB), 0.0f);
}

TEST_F(eKeyboard, IdleTimeCountsWhileNothingChanges) {
    K::SetEnabled(true);
    K::s_state.idleTime = 100;
    K::Update(10, true, true);  // finds the keyboard gone; no key was down
    EXPECT_EQ(static_cast<int>(K::GetIdleTime()), 110);
    // Marks the keyboard present again so that the next update gets past the presence check. The
    // idle time then stays at 110 because counting is off, not because the update stopped early.
    K::RecheckPresent();
    K::Update(10, true, false);
    EXPECT_EQ(static_cast<int>(K::GetIdleTime()), 110);
    K::ResetIdleTime();
    EXPECT_EQ(static_cast<int>(K::GetIdleTime()), 0);
}

TEST_F(eKeyboard, ResetLeavesTheKeyboardOffAndPresent) {
    K::SetEnabled(true);
    // Each field is moved off its reset value first, so the checks below can only pass if Reset
    // restores it.
    K::s_state.present = false;
    K::s_state.lastChar = 'x';
    Hold({K::kKeyQ});
    K::Reset();
    EXPECT_FALSE(K::IsEnabled());
    EXPECT_TRUE(K::IsPresent());
    EXPECT_EQ(K::s_state.lastChar, 0);
    EXPECT_EQ(Value(K::kKeyQ), 0.0f);
}

TEST_F(eKeyboard, ResetUIDropsConfirmAndBackEdges) {
    K::SetEnabled(true);
    Hold({K::kKeyEnter});
    // Derives the confirm key from Enter; its step from 0 to 1 supplies the press edge that
    // ResetUI has to drop.
    K::Update(10, false, true);
    ASSERT_TRUE(K::s_state.keys[K::kKeyUIConfirm].m_bPressed);
    K::ResetUI();
    const eInput::eButtonState& confirm = K::s_state.keys[K::kKeyUIConfirm];
    EXPECT_EQ(confirm.m_fValue, 1.0f);
    EXPECT_FALSE(confirm.m_bPressed);
    EXPECT_FALSE(confirm.m_bRepeat);
    EXPECT_EQ(static_cast<int>(confirm.m_pressTime), 5000);
    // Enter itself keeps its record.
    EXPECT_EQ(K::s_state.keys[K::kKeyEnter].m_fValue, 1.0f);
}

// --- Mouse ----------------------------------------------------------------------------

using M = eInputMouse;

// The frame-buffer size the cursor is clamped by, without a configuration (so no
// virtual resolution); the previous size comes back at the end of the scope.
class ScreenSize {
public:
    // The old values are saved in the initialiser list, before the body overwrites them. The
    // object must be alive while the update under test runs.
    ScreenSize(int w, int h)
        : m_w(eVideoPlatform::s_nFBWidth), m_h(eVideoPlatform::s_nFBHeight), m_config(eConfigBase::s_pInstance) {
        eVideoPlatform::s_nFBWidth = w;
        eVideoPlatform::s_nFBHeight = h;
        eConfigBase::s_pInstance = nullptr;
    }
    // Runs on every exit from the scope, including an early return by a fatal assertion, so later
    // tests see the former size and configuration.
    ~ScreenSize() {
        eVideoPlatform::s_nFBWidth = m_w;
        eVideoPlatform::s_nFBHeight = m_h;
        eConfigBase::s_pInstance = m_config;
    }

private:
    int m_w, m_h;
    // Held only to be put back; this class does not own the configuration.
    eConfigBase* m_config;
};

class eMouse : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedTime = eInput::s_curTime;
        eInput::s_curTime = 2000;
        M::Reset();
        // The trap count is zeroed separately from Reset, here and in TearDown, so a test that
        // leaves a trap open cannot affect the next one.
        M::s_state.trapCount = 0;
    }
    void TearDown() override {
        M::Reset();
        M::s_state.trapCount = 0;
        eInput::s_curTime = m_savedTime;
    }

private:
    cTimeValue m_savedTime;
};

// The limit is strict and applies to either side alone: 1.5 by 0 is a box, while 1 by 1 is still
// empty. Dragging from (10, 10) to (9, 11) gives sides of length 1 and is empty too, so direction
// does not matter.
TEST_F(eMouse, DragBoxIsEmptyUntilASideExceedsOneUnit) {
    const struct {
        mVec2 start, end;
        bool empty;
    } cases[] = {
        {{0.0f, 0.0f}, {0.5f, 0.5f}, true},
        {{0.0f, 0.0f}, {1.5f, 0.0f}, false},
        {{0.0f, 0.0f}, {0.0f, -1.5f}, false},
        {{0.0f, 0.0f}, {1.0f, 1.0f}, true},
        {{10.0f, 10.0f}, {9.0f, 11.0f}, true},
    };
    for (const auto& c : cases) {
        M::BeginDrag(0, c.start, eColor(0xFF, 0xFF, 0, 0), cHandleT<eMaterial>());
        M::UpdateDrag(0, c.end);
        EXPECT_EQ(M::IsDragEmpty(0), c.empty) << c.end.x << ", " << c.end.y;
    }
}

// Dragging from (3, 4) to (1, 7) runs left but towards larger y. The rectangle takes the smaller
// coordinate on each axis, (1, 4), and the positive differences, 2 and 3, as its size.
TEST_F(eMouse, DragRectIsNormalisedWhateverTheDirection) {
    M::BeginDrag(0, mVec2(3.0f, 4.0f), eColor(0xFF, 0, 0, 0xFF), cHandleT<eMaterial>());
    M::UpdateDrag(0, mVec2(1.0f, 7.0f));
    eRect r;
    M::GetDragRect(0, &r);
    EXPECT_EQ(r.position.x, 1.0f);
    EXPECT_EQ(r.position.y, 4.0f);
    EXPECT_EQ(r.size.x, 2.0f);
    EXPECT_EQ(r.size.y, 3.0f);
    EXPECT_TRUE(M::s_state.dragging);
    EXPECT_EQ(M::s_state.dragColor.b, 0xFF);
    M::EndDrag(0);
    EXPECT_FALSE(M::s_state.dragging);
}

// Traps are counted: two requests and one release leave a count of 1, still trapped, and only the
// second release frees the mouse.
TEST_F(eMouse, TrapsNest) {
    M::Trap(0, true);
    M::Trap(0, true);
    M::Trap(0, false);
    EXPECT_TRUE(M::IsTrapped(0));
    M::Trap(0, false);
    EXPECT_FALSE(M::IsTrapped(0));
}

TEST_F(eMouse, ResetValuesAndNothingToDraw) {
    EXPECT_TRUE(M::IsPresent(0));
    EXPECT_FALSE(M::IsEnabled(0));
    EXPECT_EQ(M::s_state.dragColor.a, 0xFF);
    EXPECT_EQ(M::s_state.dragColor.r, 0x00);
    EXPECT_EQ(M::s_state.dragColor.g, 0xFF);
    EXPECT_EQ(M::s_state.dragColor.b, 0x00);
    // No cursor sprite and no drag material resolve.
    EXPECT_FALSE(M::WillDraw());
    // A drag is now active, but its handle names no material, so dragging alone does not ask for a
    // draw.
    M::BeginDrag(0, mVec2(0.0f, 0.0f), eColor(), cHandleT<eMaterial>());
    EXPECT_FALSE(M::WillDraw());
}

TEST_F(eMouse, DisabledMouseIsNotUpdated) {
    M::s_state.buttons[0] = 1.0f;
    M::Update(10, true, true);
    EXPECT_TRUE(M::s_state.present);
    EXPECT_FALSE(M::s_state.changed);
    EXPECT_EQ(M::s_state.buttons[0].m_fValue, 1.0f);
}

TEST_F(eMouse, FirstReadFindsNoMouseReleasesButtonsAndClampsTheCursor) {
    ScreenSize screen(640, 480);
    M::SetEnabled(0, true);
    M::s_state.buttons[0] = 1.0f;
    M::s_state.buttons[6] = 1.0f;
    M::s_state.frameFlag = true;
    // Far outside on both axes and in opposite directions, so the upper and the lower limit are
    // both exercised.
    M::s_state.position[0] = 10000.0f;
    M::s_state.position[1] = -10000.0f;
    M::Update(10, true, true);

    EXPECT_FALSE(M::IsPresent(0));
    EXPECT_TRUE(M::s_state.changed);
    EXPECT_FALSE(M::s_state.frameFlag);
    EXPECT_EQ(M::s_state.buttons[0].m_fValue, 0.0f);
    EXPECT_TRUE(M::s_state.buttons[0].m_bReleased);
    EXPECT_EQ(M::s_state.buttons[6].m_fValue, 0.0f);
    EXPECT_FALSE(M::s_state.buttons[6].m_bReleased);  // only cleared, never updated
    // Clamping shifted the cursor from 10000 to 320, yet that does not count as movement.
    EXPECT_FALSE(M::s_state.moved);

    // A 640 x 480 buffer without a virtual resolution: half sides 320 and 240.
    EXPECT_EQ(M::s_state.position[0], 320.0f);
    EXPECT_EQ(M::s_state.position[1], -240.0f);
}

TEST_F(eMouse, WithoutAScreenSizeTheCursorStaysAtTheCentre) {
    // Before the video mode is set the buffer has no size; the update must not divide by it.
    ScreenSize screen(0, 0);
    M::SetEnabled(0, true);
    // Starts off centre, so the 0 below shows that the update itself moved the cursor there.
    M::s_state.position[0] = 5.0f;
    M::Update(10, true, true);
    EXPECT_EQ(M::s_state.position[0], 0.0f);
    EXPECT_EQ(M::s_state.delta[0], 0.0f);
}

TEST_F(eMouse, ReleasingButtonOneEndsTheDragOnTheNextProcessedUpdate) {
    M::SetEnabled(0, true);
    M::BeginDrag(0, mVec2(0.0f, 0.0f), eColor(), cHandleT<eMaterial>());
    M::s_state.buttons[1] = 1.0f;
    // The release is only noted in this update; the drag stays active until the next one that is
    // processed.
    M::Update(10, true, true);  // the lost mouse releases button 1
    EXPECT_TRUE(M::s_state.dragReleased);
    EXPECT_TRUE(M::s_state.dragging);

    // Without this the mouse would stay absent, the next update would stop at the presence check
    // and the drag would never end.
    M::RecheckPresent();
    M::Update(10, true, true);
    EXPECT_FALSE(M::s_state.dragging);
    EXPECT_FALSE(M::s_state.dragReleased);
}

// A held button falls from 1 to 0 when the mouse is found gone. That changes a record and clears
// the idle time whether or not counting is on. With nothing held, 100 grows by the 10 ticks passed
// in to 110, or stays at 100 when not counting.
TEST_F(eMouse, IdleTimeCountsOnlyWhenNoRecordChanged) {
    const struct {
        float held;
        bool countIdle;
        int idle;
    } cases[] = {{0.0f, true, 110}, {0.0f, false, 100}, {1.0f, true, 0}, {1.0f, false, 0}};
    for (const auto& c : cases) {
        // Also restores presence, which the previous case's update cleared; otherwise this case's
        // update would not be processed.
        M::Reset();
        M::SetEnabled(0, true);
        M::s_state.idleTime = 100;
        M::s_state.buttons[4] = c.held;
        M::Update(10, true, c.countIdle);
        EXPECT_EQ(static_cast<int>(M::GetIdleTime(0)), c.idle) << c.held << " " << c.countIdle;
    }
    M::ResetIdleTime(-1);
    EXPECT_EQ(static_cast<int>(M::GetIdleTime(0)), 0);
}

// Checks both answers: 6, 7 and 9 must report a touch screen, and the other numbers from 0 to 11
// must not.
TEST(ePlatformHasTouchScreen, OnlyThePlatformsWithATouchScreen) {
    for (unsigned int p = 0; p < 12; ++p) EXPECT_EQ(ePlatformHasTouchScreen(p), p == 6 || p == 7 || p == 9) << p;
}

}  // namespace
