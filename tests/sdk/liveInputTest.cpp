// A person's input through the controller stand-in: keys, mouse buttons and the
// pointer as the window hands them over, game controllers through SDL's virtual
// joystick (plugged, pressed, tilted and pulled), and the input script giving
// controller 0 up at a person's first press.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/hostcontrol_wpad.h"
#include "sdk/kpad.h"
#include "sdk/os_reset.h"
#include "sdk/wpad.h"

namespace liveinput_test {
namespace {

// Feeds made-up input to the live input layer and checks what KPADRead and WPADProbe report. Keys
// and mouse events are built by hand and go straight in through Send, while virtual joysticks go
// through SDL and need host::PumpLiveInput before their changes count. Either way nothing shows
// until the next read of channel 0, which moves the input on by one pass. Connections and losses
// reach OnConnect, which adds them to g_heard in order. The controller tests build on the key
// tests' fixture and are skipped where SDL cannot start its game controllers.
void* Alloc(u32 size) { return std::aligned_alloc(32, (size + 31u) & ~31u); }
// The counterpart of Alloc: blocks from std::aligned_alloc are given back with std::free.
s32 Free(void* block) {
    std::free(block);
    return 1;
}

// One call of the connect callback. The defaulted comparison lets a test check a whole vector of
// them at once, order included.
struct Heard {
    long chan, result;
    bool operator==(const Heard&) const = default;
};
// A global, because the callback is a plain function that is handed no pointer of the test's own.
// Tests clear it before a step to see just the calls that step causes.
std::vector<Heard> g_heard;
void OnConnect(long chan, long result) { g_heard.push_back({chan, result}); }

// Everything but the type and the key stays zero, the modifier state included. Shift therefore has
// to be sent as a key of its own.
SDL_Event Key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = 0) {
    SDL_Event e{};
    e.type = type;
    // Motion and button events are different members of SDL's event union, so the position must go
    // into the one that matches the type.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return e;
}

// The window size handed over with each event; the expected pointer positions are worked out from
// it.
constexpr int kWidth = 640, kHeight = 480;

void Send(const SDL_Event& e) { host::LiveInputEvent(e, kWidth, kHeight); }

class LiveInputTest : public ::testing::Test {
protected:
    // The list is emptied after the reset, so that no call left over from an earlier test is
    // counted in this one.
    void SetUp() override {
        host::ResetWPAD();
        g_heard.clear();
        WPADRegisterAllocator(Alloc, Free);
        KPADInit();
        // Every channel reports to the same function, so a connection on the wrong channel shows
        // up too.
        for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) KPADSetConnectCallback(chan, OnConnect);
    }
    void TearDown() override { host::ResetWPAD(); }

    // One pass over the controllers: channel 0's newest sample (zero samples: false).
    static bool Read(KPADStatus* r, s32 chan = 0) {
        KPADStatus out[8];
        // Reading channel 0 is what counts as a pass; a read of another channel in between looks
        // at the same pass.
        const s32 n = KPADRead(chan, out, 8);
        // Without a sample the caller's status keeps its old contents, so the result must be
        // checked before using it.
        if (n > 0) *r = out[0];
        return n > 0;
    }
};

TEST_F(LiveInputTest, WithoutAScriptTheKeysAreControllerZeroAtOnceARemoteWithANunchuk) {
    // The result is not looked at in the key tests: it tells whether game controllers could be
    // started, and the keys work without them.
    host::StartLiveInput();
    KPADStatus r;
    ASSERT_TRUE(Read(&r));
    u32 type = 0;
    EXPECT_EQ(WPADProbe(0, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_NUNCHUK));
    EXPECT_EQ(g_heard, (std::vector<Heard>{{0, WPAD_ERR_NONE}}));
    EXPECT_EQ(r.hold, 0u);
    EXPECT_EQ(r.dpdValid, 0) << "no pointer before the mouse has been over the window";
    for (s32 chan = 1; chan < WPAD_MAX_CONTROLLERS; ++chan) EXPECT_EQ(WPADProbe(chan, nullptr), WPAD_ERR_NO_CONTROLLER);
}

TEST_F(LiveInputTest, EachKeyHoldsItsButtonUntilLetGo) {
    host::StartLiveInput();
    const struct {
        SDL_Keycode key;
        // Several keys may share a button. SDLK_x has none and expects 0, so an unbound key must
        // change nothing.
        u32 button;
    } cases[] = {
        {SDLK_RETURN, WPAD_BUTTON_A},   {SDLK_SPACE, WPAD_BUTTON_A},      {SDLK_b, WPAD_BUTTON_B},
        {SDLK_BACKSPACE, WPAD_BUTTON_B}, {SDLK_1, WPAD_BUTTON_1},          {SDLK_2, WPAD_BUTTON_2},
        {SDLK_EQUALS, WPAD_BUTTON_PLUS}, {SDLK_KP_PLUS, WPAD_BUTTON_PLUS}, {SDLK_p, WPAD_BUTTON_PLUS},
        {SDLK_MINUS, WPAD_BUTTON_MINUS}, {SDLK_HOME, WPAD_BUTTON_HOME},    {SDLK_h, WPAD_BUTTON_HOME},
        {SDLK_c, WPAD_BUTTON_C},         {SDLK_z, WPAD_BUTTON_Z},          {SDLK_x, 0},
    };
    KPADStatus r;
    // A first pass with nothing held, so that the press in the loop counts as new.
    ASSERT_TRUE(Read(&r));
    for (const auto& c : cases) {
        Send(Key(c.key, true));
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.hold, c.button) << SDL_GetKeyName(c.key);
        EXPECT_EQ(r.trigger, c.button) << SDL_GetKeyName(c.key);
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.hold, c.button) << "held: " << SDL_GetKeyName(c.key);
        // The trigger lasts for one pass: the button is still held, but no longer newly pressed.
        EXPECT_EQ(r.trigger, 0u) << SDL_GetKeyName(c.key);
        Send(Key(c.key, false));
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.hold, 0u) << SDL_GetKeyName(c.key);
        EXPECT_EQ(r.release, c.button) << SDL_GetKeyName(c.key);
    }
}

TEST_F(LiveInputTest, ATapBetweenTwoPassesIsHeldForOnePass) {
    host::StartLiveInput();
    KPADStatus r;
    ASSERT_TRUE(Read(&r));
    Send(Key(SDLK_EQUALS, true));
    // Down and up arrive before any pass. If just the latest state were kept, the game would never
    // see this press.
    Send(Key(SDLK_EQUALS, false));
    Send(Key(SDLK_UP, true));
    Send(Key(SDLK_UP, false));
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.trigger, static_cast<u32>(WPAD_BUTTON_PLUS));
    // A tapped direction key is kept for a pass in the same way as a button.
    EXPECT_EQ(r.nunchuk.stick.y, 1.0f);
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.hold, 0u);
    EXPECT_EQ(r.release, static_cast<u32>(WPAD_BUTTON_PLUS));
    EXPECT_EQ(r.nunchuk.stick.y, 0.0f);
}

TEST_F(LiveInputTest, DirectionKeysTiltTheStickFullyOrHalfWithShift) {
    host::StartLiveInput();
    // About 0.7071, the share of each axis on a diagonal: two of these squared add up to 1, so two
    // keys tilt no further than one. With shift the diagonal is half of it, about 0.354 on each
    // axis.
    const float d = std::sqrt(0.5f);
    const struct {
        std::vector<SDL_Keycode> keys;
        // Opposite keys cancel out to a stick at rest.
        float x, y;
    } cases[] = {
        {{SDLK_UP}, 0, 1},       {{SDLK_w}, 0, 1},          {{SDLK_DOWN}, 0, -1},         {{SDLK_s}, 0, -1},
        {{SDLK_LEFT}, -1, 0},    {{SDLK_a}, -1, 0},         {{SDLK_RIGHT}, 1, 0},         {{SDLK_d}, 1, 0},
        {{SDLK_UP, SDLK_RIGHT}, d, d},                      {{SDLK_s, SDLK_a}, -d, -d},
        {{SDLK_UP, SDLK_DOWN}, 0, 0},                       {{SDLK_LSHIFT, SDLK_LEFT}, -0.5f, 0},
        {{SDLK_RSHIFT, SDLK_w, SDLK_d}, 0.5f * d, 0.5f * d},
    };
    KPADStatus r;
    for (const auto& c : cases) {
        for (SDL_Keycode k : c.keys) Send(Key(k, true));
        ASSERT_TRUE(Read(&r));
        EXPECT_NEAR(r.nunchuk.stick.x, c.x, 1e-6f) << SDL_GetKeyName(c.keys.back());
        EXPECT_NEAR(r.nunchuk.stick.y, c.y, 1e-6f) << SDL_GetKeyName(c.keys.back());
        EXPECT_EQ(r.hold, 0u) << "the stick presses no button";
        // Every key goes up again before the next case, or its direction would add to that one.
        for (SDL_Keycode k : c.keys) Send(Key(k, false));
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.nunchuk.stick.x, 0.0f);
        EXPECT_EQ(r.nunchuk.stick.y, 0.0f);
    }
}

TEST_F(LiveInputTest, TheMouseOverThePictureIsThePointerItsButtonsAAndB) {
    host::StartLiveInput();
    KPADStatus r;
    // Pixel centres: the corner pixels lie half a pixel inside -1 and 1.
    const struct {
        int x, y;
        // The formula is (x + 0.5) * 2 / width - 1. For x = 480 that is 961 / 640 - 1, or 0.5 +
        // 1/640; y works the same way and grows downwards.
        float px, py;
    } cases[] = {
        {0, 0, -1.0f + 1.0f / kWidth, -1.0f + 1.0f / kHeight},
        {kWidth - 1, kHeight - 1, 1.0f - 1.0f / kWidth, 1.0f - 1.0f / kHeight},
        {480, 120, 0.5f + 1.0f / kWidth, -0.5f + 1.0f / kHeight},
    };
    for (const auto& c : cases) {
        Send(Mouse(SDL_MOUSEMOTION, c.x, c.y));
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.dpdValid, 1);
        EXPECT_NEAR(r.pos.x, c.px, 1e-6f);
        EXPECT_NEAR(r.pos.y, c.py, 1e-6f);
    }
    // Columns run from 0 to 639, so x = 640 is the first one outside.
    Send(Mouse(SDL_MOUSEMOTION, kWidth, 10));
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.dpdValid, 0) << "off the picture";
    // Back over the picture first, so that it is the leave event and not the last position that
    // takes the pointer away.
    Send(Mouse(SDL_MOUSEMOTION, 10, 10));
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    Send(leave);
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.dpdValid, 0) << "the mouse left the window";

    // A button event carries its own position, so the pointer comes back without a motion event.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT));
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_A));
    EXPECT_EQ(r.dpdValid, 1) << "a click over the picture points there";
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    // Both changes fall into one pass: B is newly held and A is released in the same sample.
    Send(Mouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_LEFT));
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_B));
    EXPECT_EQ(r.release, static_cast<u32>(WPAD_BUTTON_A));
}

// The walk plays until a person presses something; from then on the script's lines for
// controller 0 and its power press stop, and those for other channels play on.
TEST_F(LiveInputTest, TheScriptGivesControllerZeroUpAtThePersonsFirstPress) {
    // Static, because a lambda that becomes a plain function pointer cannot capture a local. It is
    // set to 0 apart from its definition so that a repeated run starts afresh.
    static int s_presses = 0;
    s_presses = 0;
    const OSPowerCallback previous = OSSetPowerCallback([] { ++s_presses; });
    std::string error;
    // Each line starts with the pass it belongs to and the channel it is for.
    ASSERT_TRUE(host::LoadInputScript("0 0 connect nunchuk\n"
                                      "0 0 stick 0 1\n"
                                      "0 0 hold a\n"
                                      "3 0 stick 1 0\n"
                                      "4 0 disconnect\n"
                                      "5 1 connect\n"
                                      "5 1 hold 2\n"
                                      "6 0 power\n",
                                      &error))
        << error;
    host::StartLiveInput();
    KPADStatus r;
    ASSERT_TRUE(Read(&r));  // pass 0
    EXPECT_EQ(r.nunchuk.stick.y, 1.0f);
    // Pointing and moving the mouse is no press: the script still plays.
    Send(Mouse(SDL_MOUSEMOTION, 10, 10));
    ASSERT_TRUE(Read(&r));  // pass 1
    EXPECT_EQ(r.nunchuk.stick.y, 1.0f);
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_A));
    // While the script has controller 0, the mouse position is not passed on.
    EXPECT_EQ(r.dpdValid, 0);
    Send(Key(SDLK_LEFT, true));
    ASSERT_TRUE(Read(&r));  // pass 2: the person's
    EXPECT_EQ(r.nunchuk.stick.x, -1.0f);
    EXPECT_EQ(r.nunchuk.stick.y, 0.0f);
    EXPECT_EQ(r.hold, 0u);
    EXPECT_EQ(r.release, static_cast<u32>(WPAD_BUTTON_A)) << "what the script held is let go";
    // No motion was sent since the takeover: the position given at pass 1 was remembered and
    // counts from now on.
    EXPECT_EQ(r.dpdValid, 1);
    ASSERT_TRUE(Read(&r));  // pass 3: the script's stick line is left out
    // The script's line would have set x to 1, so -1 shows that the key still rules the stick.
    EXPECT_EQ(r.nunchuk.stick.x, -1.0f);
    ASSERT_TRUE(Read(&r));  // pass 4: and its disconnect
    EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);
    ASSERT_TRUE(Read(&r));  // pass 5: channel 1 is still the script's
    ASSERT_TRUE(Read(&r, 1));
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_2));
    ASSERT_TRUE(Read(&r));  // pass 6
    // One pass beyond the script's power line, so that a late press would be noticed as well.
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(s_presses, 0) << "the person decides when to stop";
    OSSetPowerCallback(previous);
}

// --- Game controllers through SDL's virtual joystick -------------------------------------

class LiveControllerTest : public LiveInputTest {
protected:
    void SetUp() override {
        LiveInputTest::SetUp();
        // GTEST_SKIP leaves SetUp and the test body does not run, but TearDown still does; it then
        // finds both lists empty.
        if (!host::StartLiveInput()) GTEST_SKIP() << "SDL's game controllers cannot be started here";
    }
    void TearDown() override {
        // The joysticks are closed before their devices are detached, and the base class resets
        // the controllers last.
        for (SDL_Joystick* j : joysticks) SDL_JoystickClose(j);
        // Last first: detaching renumbers the devices after it.
        for (auto index = attached.rbegin(); index != attached.rend(); ++index) SDL_JoystickDetachVirtual(*index);
        LiveInputTest::TearDown();
    }

    // A controller SDL maps as a game controller (its buttons and axes in SDL's own
    // order), plugged in; its joystick for setting buttons and axes.
    SDL_Joystick* Plug() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted and
        // null is returned. The tests check for that null.
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0) return nullptr;
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        joysticks.push_back(j);
        attached.push_back(index);
        // SDL's notice of the new device is handled here, so the controller is known by the time
        // this returns.
        host::PumpLiveInput();
        return j;
    }
    void Pull(SDL_Joystick* j) {
        for (size_t k = 0; k < joysticks.size(); ++k) {
            if (joysticks[k] != j) continue;
            SDL_JoystickClose(j);
            // Detaching renumbers the devices after it.
            ASSERT_EQ(SDL_JoystickDetachVirtual(attached[k]), 0) << SDL_GetError();
            // Example: with devices 0, 1 and 2, pulling the second makes the third device 1. The
            // list goes from 0, 1, 2 to 0, 1, 1 and, after the erase below, to 0, 1.
            for (size_t m = k + 1; m < attached.size(); ++m) --attached[m];
            joysticks.erase(joysticks.begin() + static_cast<long>(k));
            attached.erase(attached.begin() + static_cast<long>(k));
        }
        host::PumpLiveInput();
    }

    // The two vectors run in parallel: entry k of the second is the current device index of
    // joystick k. Entries must be added and erased in both together.
    std::vector<SDL_Joystick*> joysticks;
    std::vector<int> attached;
};

TEST_F(LiveControllerTest, ButtonsAndTheLeftStickOfAControllerAreTheRemotesAndTheNunchuks) {
    KPADStatus r;
    ASSERT_TRUE(Read(&r));
    SDL_Joystick* pad = Plug();
    ASSERT_NE(pad, nullptr);
    const struct {
        SDL_GameControllerButton button;
        // 0 marks a button that the game must not see.
        u32 bit;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, WPAD_BUTTON_A},
        {SDL_CONTROLLER_BUTTON_B, WPAD_BUTTON_B},
        {SDL_CONTROLLER_BUTTON_X, WPAD_BUTTON_1},
        {SDL_CONTROLLER_BUTTON_Y, WPAD_BUTTON_2},
        {SDL_CONTROLLER_BUTTON_START, WPAD_BUTTON_PLUS},
        {SDL_CONTROLLER_BUTTON_BACK, WPAD_BUTTON_MINUS},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, WPAD_BUTTON_C},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, WPAD_BUTTON_Z},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
        // Last: SDL holds back the guide button's release for a quarter of a second.
        {SDL_CONTROLLER_BUTTON_GUIDE, WPAD_BUTTON_HOME},
    };
    for (const auto& c : cases) {
        SDL_JoystickSetVirtualButton(pad, c.button, 1);
        host::PumpLiveInput();
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.hold, c.bit) << SDL_GameControllerGetStringForButton(c.button);
        // The guide button is left pressed, which is why the stick checks below expect
        // WPAD_BUTTON_HOME to be held.
        if (c.button == SDL_CONTROLLER_BUTTON_GUIDE) break;
        SDL_JoystickSetVirtualButton(pad, c.button, 0);
        host::PumpLiveInput();
        ASSERT_TRUE(Read(&r));
        EXPECT_EQ(r.hold, 0u) << SDL_GameControllerGetStringForButton(c.button);
    }
    // SDL's axes run from -32768 to 32767, y downwards; the Nunchuk's from -1 to 1, y up.
    const struct {
        Sint16 x, y;
        float sx, sy;
    } sticks[] = {
        {32767, 0, 1, 0}, {-32768, 0, -1, 0}, {0, -32768, 0, 1}, {0, 32767, 0, -1}, {16384, -16384, 0.5f, 0.5f},
    };
    for (const auto& s : sticks) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, s.x);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, s.y);
        host::PumpLiveInput();
        ASSERT_TRUE(Read(&r));
        // The tolerance covers the uneven range: 16384 / 32767 is about 0.50002 and 32768 / 32767
        // about 1.00003.
        EXPECT_NEAR(r.nunchuk.stick.x, s.sx, 1e-4f) << s.x << ", " << s.y;
        EXPECT_NEAR(r.nunchuk.stick.y, s.sy, 1e-4f) << s.x << ", " << s.y;
        EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_HOME));
    }
    // The right stick is not the Nunchuk's.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // The left stick is centred first, so any tilt that is left would have to come from the right
    // one.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    host::PumpLiveInput();
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.nunchuk.stick.x, 0.0f);
    EXPECT_EQ(r.nunchuk.stick.y, 0.0f);
}

TEST_F(LiveControllerTest, PluggedControllersTakeTheNextChannelsAndPullingOneDisconnectsIt) {
    KPADStatus r;
    ASSERT_TRUE(Read(&r));
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    SDL_Joystick* third = Plug();
    ASSERT_TRUE(first && second && third);
    // Drops the earlier connection of channel 0, so the list shows just what the three controllers
    // bring.
    g_heard.clear();
    ASSERT_TRUE(Read(&r));
    // The first shares controller 0 with the keys, which was there already.
    EXPECT_EQ(g_heard, (std::vector<Heard>{{1, WPAD_ERR_NONE}, {2, WPAD_ERR_NONE}}));
    u32 type = 0;
    EXPECT_EQ(WPADProbe(2, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_NUNCHUK));
    EXPECT_EQ(WPADProbe(3, nullptr), WPAD_ERR_NO_CONTROLLER);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_Y, 1);
    host::PumpLiveInput();
    Send(Key(SDLK_RETURN, true));
    ASSERT_TRUE(Read(&r));
    // Two sources on one channel are joined: A comes from the return key and 2 from the
    // controller's Y button.
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_A | WPAD_BUTTON_2)) << "keys and the first controller together";
    ASSERT_TRUE(Read(&r, 1));
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_B));
    ASSERT_TRUE(Read(&r, 2));
    EXPECT_EQ(r.hold, 0u);
    Send(Key(SDLK_RETURN, false));

    // Pulled: the channel's controller goes on the next pass, as the game reads it.
    g_heard.clear();
    Pull(second);
    // Still connected right after the pull, because the loss takes effect with the next read of
    // channel 0.
    EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NONE);
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NO_CONTROLLER);
    EXPECT_FALSE(Read(&r, 1));
    EXPECT_EQ(g_heard, (std::vector<Heard>{{1, WPAD_ERR_NO_CONTROLLER}}));
    // Plugged again: it takes the free channel back.
    g_heard.clear();
    second = Plug();
    ASSERT_TRUE(Read(&r));
    // Channels 1 and 3 are both free at this point, and the lower one is taken.
    EXPECT_EQ(g_heard, (std::vector<Heard>{{1, WPAD_ERR_NONE}}));

    // Pulling the one that shares controller 0 takes controller 0 away (the game asks
    // for it back); a key brings the keyboard's remote back.
    g_heard.clear();
    Pull(first);
    EXPECT_FALSE(Read(&r));
    EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
    // A second pass shows that the keyboard's remote does not come back by itself; it waits for a
    // key.
    EXPECT_FALSE(Read(&r));
    Send(Key(SDLK_SPACE, true));
    ASSERT_TRUE(Read(&r));
    // The pulled controller still had Y pressed; its button 2 must not linger beside the new A.
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_A));
    EXPECT_EQ(g_heard, (std::vector<Heard>{{0, WPAD_ERR_NO_CONTROLLER}, {0, WPAD_ERR_NONE}}));
}

TEST_F(LiveControllerTest, AControllersPressTakesControllerZeroFromTheScript) {
    std::string error;
    // Here the live input was started first, in SetUp, and the script still gets controller 0
    // until a press.
    ASSERT_TRUE(host::LoadInputScript("0 0 connect nunchuk\n0 0 stick 0 1\n", &error)) << error;
    KPADStatus r;
    ASSERT_TRUE(Read(&r));
    SDL_Joystick* pad = Plug();
    ASSERT_NE(pad, nullptr);
    // A stick at rest, or nudged less than half way, is no touch.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 8000);
    host::PumpLiveInput();
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.nunchuk.stick.y, 1.0f) << "still the script's";
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    host::PumpLiveInput();
    ASSERT_TRUE(Read(&r));
    EXPECT_EQ(r.hold, static_cast<u32>(WPAD_BUTTON_A));
    // Once the person has taken over, the small tilt that was no touch before counts as it is:
    // 8000 / 32767, about 0.244.
    EXPECT_NEAR(r.nunchuk.stick.x, 8000.0f / 32767.0f, 1e-4f);
    EXPECT_EQ(r.nunchuk.stick.y, 0.0f);
}

}  // namespace
}  // namespace liveinput_test
