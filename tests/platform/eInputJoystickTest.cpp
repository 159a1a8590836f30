// The game controllers over the controller stand-in: the mapping of every holding
// style onto the generic inputs, sticks and spins, pointer, presence, battery,
// rumble, the platform layer's reading, connection and extension handling, and the
// range checks of the indexed operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "core/cCommandLine.h"
#include "platform/eConfigBase.h"
#include "platform/eConfigWii.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/eVideoPlatform.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/PlatformFixture.h"

namespace {

using Joy = eInputJoystick;
using Platform = eInputJoystickPlatform;

// Backs the hook below. Start clears it, so a test that wants the menu open sets it after the
// fixture has started.
bool g_menuShown = false;
// A plain function, so its address can go into the s_menuShown hook. It reads the flag at call
// time, which lets a test open and close the menu without installing the hook again.
bool MenuShown() { return g_menuShown; }

// The controller layer lives in static arrays and globals, so nothing resets itself between tests.
// SetUp saves the globals it changes, Start builds a known state, and Stop and TearDown undo both
// in reverse order.
class JoystickTest : public ::testing::Test {
protected:
    // Saving comes first, because Start builds a configuration of its own and moves the clock.
    // Saving after that would keep the test's values instead of the caller's.
    void SetUp() override {
        m_savedInstance = eConfigBase::s_pInstance;
        m_savedTime = eInput::s_curTime;
        m_savedUpdate = eConfigBase::s_updateTime;
        m_savedCommandLine = cGetCommandLine();
        m_savedWidth = eVideoPlatform::s_nFBWidth;
        m_savedHeight = eVideoPlatform::s_nFBHeight;
        m_savedWide = eVideoPlatform::s_bWidescreen;
        // A 640 x 480 buffer without widescreen gives the half extents of 320 x 240 that the
        // pointer tests compute with.
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        eVideoPlatform::s_bWidescreen = false;
        // The same 20 ticks that Frame adds to the clock and passes to Update. At 600 ticks a
        // second this is a thirtieth of a second.
        eConfigBase::s_updateTime = 20;
        // Must be set before Start, because Initialize reads the command line: with /noRumble
        // there it starts with master rumble at 0.
        cSetCommandLine("");
        Start();
    }

    // Stop runs first, while the test's own configuration still exists. Only then do the saved
    // globals go back, so the shutdown cannot overwrite them.
    void TearDown() override {
        Stop();
        eConfigBase::s_pInstance = m_savedInstance;
        eInput::s_curTime = m_savedTime;
        eConfigBase::s_updateTime = m_savedUpdate;
        cSetCommandLine(m_savedCommandLine);
        eVideoPlatform::s_nFBWidth = m_savedWidth;
        eVideoPlatform::s_nFBHeight = m_savedHeight;
        eVideoPlatform::s_bWidescreen = m_savedWide;
    }

    // A fresh library, configuration and controller layer.
    void Start() {
        // Restarting the clock makes tick counts the same in each test, whatever ran before.
        eInput::s_curTime = 0;
        host::ResetWPAD();
        fixture::StartControllerLibrary();
        m_config.emplace(nullptr);
        // All four channels are allowed by default. Tests of the limit lower this to 1 after Start
        // has run.
        config().nMaxControllers = 4;
        // These arrays are static and keep the last test's reports, edges and timers, so each slot
        // is put back by hand before Initialize.
        for (int i = 0; i < Joy::kMaxControllers; ++i) {
            Platform::s_controllers[i] = Platform::eController();
            Joy::s_state[i].Reset();
            Joy::s_state[i].rumblePulse = 0;
        }
        // A number and not a flag: Initialize may bring it down to 0, and SetMasterRumbleEnabled
        // works on it afterwards.
        Joy::s_nMasterRumbleEnabled = 1;
        Joy::s_bSimulatedPointerEnabled = false;
        g_menuShown = false;
        // Comes last, since the library, the configuration and the cleared slots have to be in
        // place. A failed ASSERT leaves only Start, so the calling code carries on with the test
        // already marked as failed.
        ASSERT_TRUE(Joy::Initialize());
    }

    // Also called in the middle of a test, paired with Start. The controller layer shuts down
    // while the configuration still exists, and the host records are wiped last so that the
    // shutdown's own commands do not reach the next run.
    void Stop() {
        Joy::PlatformUninitialize();
        eHomeButtonHooks::s_menuShown = nullptr;
        m_config.reset();
        host::ResetWPAD();
    }

    // Valid only between Start and Stop. Start builds a new object, so a setting made before a
    // Stop and Start pair is lost and has to be made again.
    eConfigWii& config() { return *m_config; }

    // The host's change and its callbacks are separate steps. Delivering them here means that the
    // extension, data format and speaker are already handled when this returns, before any Frame.
    static void Connect(int chan, u32 dev = WPAD_DEV_CORE) {
        host::ConnectController(chan, dev);
        host::DeliverWPADCallbacks();
    }

    // Begins with a resting report and fills in only the remote's mask, which also carries the
    // Nunchuk's C and Z. Classic Controller buttons go into classic.hold, which callers set
    // themselves.
    static KPADStatus Report(u32 dev, u32 hold = 0) {
        KPADStatus r = host::RestingReport(dev);
        r.hold = hold;
        return r;
    }

    // One frame: the report (if any) arrives, then the controllers update.
    static void Frame(const KPADStatus* report = nullptr, int chan = 0, bool read = true, bool countIdle = true) {
        // With no report the update still runs, and a connected controller keeps the values of its
        // last report.
        if (report) {
            // If the queue refuses the report, this ASSERT leaves Frame before the clock or the
            // controllers move.
            ASSERT_TRUE(host::PushReport(chan, *report));
        }
        // The clock moves before the update and by the same amount, so times taken from s_curTime
        // agree with the elapsed ticks given to Update.
        eInput::s_curTime += 20;
        Joy::Update(20, read, countIdle);
    }
    // Lets a test pass a temporary report, whose address it could not take itself; the temporary
    // lives until the call ends. Tests that need the read or idle flags use the pointer form.
    static void Frame(const KPADStatus& report, int chan = 0) { Frame(&report, chan); }

    // Indexes the state directly without a range check, so b must be 0 to 94 and chan 0 to 3.
    static float Value(int b, int chan = 0) { return Joy::s_state[chan].buttons[b].m_fValue; }
    // Returns a reference to the live state: the next Frame changes what it shows.
    static const eInput::eButtonState& Button(int b, int chan = 0) { return Joy::s_state[chan].buttons[b]; }

    // The inputs among the buttons and interface inputs (0-41) and the two Home
    // inputs that read non-zero.
    static std::set<int> Active(int chan = 0) {
        // Comparing whole sets catches inputs that should have stayed off as well as those that
        // should be on.
        std::set<int> on;
        // Stops at 41 because later inputs can read non-zero with nothing pressed: a stick inside
        // its dead zone still reports an angle, for example.
        for (int b = 0; b <= Joy::kAnyButton; ++b)
            if (Value(b, chan) != 0.0f) on.insert(b);
        // The two Home inputs, 85 and 86, lie outside that range and are added one by one.
        for (int b : {Joy::kRemoteHome, Joy::kClassicHome})
            if (Value(b, chan) != 0.0f) on.insert(b);
        return on;
    }

private:
    // An optional, so that the configuration can be destroyed and built again within one test.
    std::optional<eConfigWii> m_config;
    eConfigBase* m_savedInstance = nullptr;
    cTimeValue m_savedTime, m_savedUpdate;
    // Only the pointer is kept, not a copy, so the text it points to must outlive the test.
    const char* m_savedCommandLine = nullptr;
    int m_savedWidth = 0, m_savedHeight = 0;
    bool m_savedWide = false;
};

// --- Mapping ------------------------------------------------------------------------

struct MappingCase {
    // Shown by SCOPED_TRACE, so that a failure names its row.
    const char* name;
    bool sideways;
    u32 dev;
    u32 hold;
    // The exact set of inputs that Active must return, derived inputs included.
    std::set<int> expected;
};

// One physical button can light several inputs. Upright A gives 14, from it 30, and also 40 and
// 41, so 40 comes with confirm as well as with start. Held sideways the pad turns by a quarter, so
// that Right becomes 6 and Up becomes 8.
TEST_F(JoystickTest, RemoteButtonsMapUprightAndSideways) {
    // Navigation (36-39) follows the direction inputs; 41 is any of 10-21; 30/31
    // follow 14/15; 34/35 follow 18/19 upright and 17/16 sideways; 32, 33 and 40
    // follow start.
    const MappingCase cases[] = {
        {"up", false, WPAD_DEV_CORE, WPAD_BUTTON_UP, {6, 38}},
        {"down", false, WPAD_DEV_CORE, WPAD_BUTTON_DOWN, {7, 39}},
        {"left", false, WPAD_DEV_CORE, WPAD_BUTTON_LEFT, {8, 36}},
        {"right", false, WPAD_DEV_CORE, WPAD_BUTTON_RIGHT, {9, 37}},
        {"A", false, WPAD_DEV_CORE, WPAD_BUTTON_A, {14, 30, 40, 41}},
        {"B", false, WPAD_DEV_CORE, WPAD_BUTTON_B, {15, 31, 41}},
        {"1", false, WPAD_DEV_CORE, WPAD_BUTTON_1, {18, 34, 41}},
        {"2", false, WPAD_DEV_CORE, WPAD_BUTTON_2, {19, 35, 41}},
        {"plus", false, WPAD_DEV_CORE, WPAD_BUTTON_PLUS, {20, 32, 33, 40, 41}},
        {"minus", false, WPAD_DEV_CORE, WPAD_BUTTON_MINUS, {21, 41}},
        {"home", false, WPAD_DEV_CORE, WPAD_BUTTON_HOME, {85}},
        {"nunchuk C", false, WPAD_DEV_NUNCHUK, WPAD_BUTTON_C, {16, 41}},
        {"nunchuk Z", false, WPAD_DEV_NUNCHUK, WPAD_BUTTON_Z, {17, 41}},
        {"sideways right", true, WPAD_DEV_CORE, WPAD_BUTTON_RIGHT, {6, 38}},
        {"sideways left", true, WPAD_DEV_CORE, WPAD_BUTTON_LEFT, {7, 39}},
        {"sideways up", true, WPAD_DEV_CORE, WPAD_BUTTON_UP, {8, 36}},
        {"sideways down", true, WPAD_DEV_CORE, WPAD_BUTTON_DOWN, {9, 37}},
        {"sideways 2", true, WPAD_DEV_CORE, WPAD_BUTTON_2, {14, 30, 40, 41}},
        {"sideways 1", true, WPAD_DEV_CORE, WPAD_BUTTON_1, {15, 31, 41}},
        {"sideways A", true, WPAD_DEV_CORE, WPAD_BUTTON_A, {16, 35, 41}},
        {"sideways B", true, WPAD_DEV_CORE, WPAD_BUTTON_B, {17, 34, 41}},
        // A Nunchuk stick in use keeps the remote upright whatever the setting.
        {"sideways setting with nunchuk", true, WPAD_DEV_NUNCHUK, WPAD_BUTTON_RIGHT, {9, 37}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each row, so that no value, extension or connection from the row
        // before can show up in the set.
        Stop();
        Start();
        // Has to follow Start, which replaces the configuration.
        config().bSidewaysRemote = c.sideways;
        Connect(0, c.dev);
        Frame(Report(c.dev, c.hold));
        EXPECT_EQ(Active(), c.expected);
    }
}

// The face buttons differ from the remote: a gives 15 and b gives 14, yet confirm stays with a and
// back with b. On the remote 30 goes with 14, here it goes with 15.
TEST_F(JoystickTest, ClassicControllerMapsItsOwnButtons) {
    config().bClassicController = true;
    const struct {
        const char* name;
        u32 hold;
        std::set<int> expected;
    } cases[] = {
        {"a is face 2 and confirm", WPAD_CL_BUTTON_A, {15, 30, 40, 41}},
        {"b is face 1 and back", WPAD_CL_BUTTON_B, {14, 31, 41}},
        {"y", WPAD_CL_BUTTON_Y, {16, 41}},
        {"x", WPAD_CL_BUTTON_X, {17, 41}},
        {"L is alternate 1", WPAD_CL_TRIGGER_L, {10, 34, 41}},
        {"ZL", WPAD_CL_TRIGGER_ZL, {11, 41}},
        {"R is alternate 2", WPAD_CL_TRIGGER_R, {12, 35, 41}},
        {"ZR", WPAD_CL_TRIGGER_ZR, {13, 41}},
        {"plus", WPAD_CL_BUTTON_PLUS, {20, 32, 33, 40, 41}},
        {"minus", WPAD_CL_BUTTON_MINUS, {21, 41}},
        {"up", WPAD_CL_BUTTON_UP, {6, 38}},
        {"right", WPAD_CL_BUTTON_RIGHT, {9, 37}},
        {"home", WPAD_CL_BUTTON_HOME, {86}},
    };
    // One connection serves all rows. Each report replaces the last, so the button of the row
    // before must also drop back to zero for the sets to match.
    Connect(0, WPAD_DEV_CLASSIC);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KPADStatus r = Report(WPAD_DEV_CLASSIC);
        r.classic.hold = c.hold;
        Frame(r);
        EXPECT_EQ(Active(), c.expected);
    }
    // The remote's own buttons are not read, except its Home.
    Frame(Report(WPAD_DEV_CLASSIC, WPAD_BUTTON_A | WPAD_BUTTON_HOME));
    // If the remote's A were read here, 14, 30, 40 and 41 would be on as well.
    EXPECT_EQ(Active(), std::set<int>({85}));
}

// The report holds A on the remote and b on the Classic Controller. Both light 14, so the rest
// tells them apart: the remote adds 30 and 40, the Classic Controller would add 31.
TEST_F(JoystickTest, ClassicControllerIsReadAsTheRemoteUnlessSwitchedOn) {
    Connect(0, WPAD_DEV_CLASSIC);
    KPADStatus r = Report(WPAD_DEV_CLASSIC, WPAD_BUTTON_A);
    r.classic.hold = WPAD_CL_BUTTON_B;
    Frame(r);
    EXPECT_EQ(Active(), std::set<int>({14, 30, 40, 41}));

    // Switched on but with extensions off: the remote again.
    config().bClassicController = true;
    // Both conditions are needed for the Classic mapping: the setting and enabled extensions. With
    // either one missing the remote's buttons are used.
    Joy::SetExtensionEnabled(0, false);
    Frame(r);
    EXPECT_EQ(Active(), std::set<int>({14, 30, 40, 41}));
}

// Cancelling happens only in the derived navigation inputs. The direction inputs 8 and 9 still
// both read 1.
TEST_F(JoystickTest, OppositeDirectionsCancelNavigation) {
    Connect(0, WPAD_DEV_NUNCHUK);
    Frame(Report(WPAD_DEV_NUNCHUK, WPAD_BUTTON_LEFT | WPAD_BUTTON_RIGHT));
    EXPECT_EQ(Value(8), 1.0f);
    EXPECT_EQ(Value(9), 1.0f);
    EXPECT_EQ(Value(Joy::kNavigateLeft), 0.0f);
    EXPECT_EQ(Value(Joy::kNavigateRight), 0.0f);

    // The stick past 0.5 against the opposite pad button: neither either.
    KPADStatus r = Report(WPAD_DEV_NUNCHUK, WPAD_BUTTON_LEFT);
    // Right on the stick against Left on the pad: the two sources are combined before opposite
    // directions are compared.
    r.nunchuk.stick = {0.8f, 0.0f};
    Frame(r);
    EXPECT_EQ(Value(Joy::kNavigateLeft), 0.0f);
    EXPECT_EQ(Value(Joy::kNavigateRight), 0.0f);

    r = Report(WPAD_DEV_NUNCHUK, WPAD_BUTTON_UP);
    // Stick y is positive upwards, so this is down against the pad's Up.
    r.nunchuk.stick = {0.0f, -0.6f};
    Frame(r);
    EXPECT_EQ(Value(Joy::kNavigateUp), 0.0f);
    EXPECT_EQ(Value(Joy::kNavigateDown), 0.0f);

    // The stick alone navigates.
    r = Report(WPAD_DEV_NUNCHUK);
    // The dead zone turns -0.6 into a kLeftStickX of about -0.366, since m = 0.5 / 0.82 = 0.61. It
    // still navigates, so the limit of 0.5 is not applied to that shaped value.
    r.nunchuk.stick = {-0.6f, 0.0f};
    Frame(r);
    EXPECT_EQ(Value(Joy::kNavigateLeft), 1.0f);
}

// A controller that goes away must let go of what it held. The frame after the loss zeroes the
// values and gives release edges, so that code waiting for a release is not left hanging.
TEST_F(JoystickTest, DisappearingControllerReportsAChangeAndZeroesItsValues) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE, WPAD_BUTTON_A));
    EXPECT_TRUE(Joy::s_state[0].present);
    // The first appearance after Start is not flagged as a change; the reconnection at the end of
    // the test is.
    EXPECT_FALSE(Joy::s_state[0].changed);
    EXPECT_TRUE(Button(14).m_bPressed);

    host::DisconnectController(0);
    host::DeliverWPADCallbacks();
    // No report is pushed. The loss arrives through the callback alone, although the last report
    // still had A held.
    Frame();
    EXPECT_FALSE(Joy::s_state[0].present);
    EXPECT_TRUE(Joy::s_state[0].changed);
    EXPECT_EQ(Value(14), 0.0f);
    EXPECT_TRUE(Button(14).m_bReleased);
    // Derived inputs get their release edge too, not just the physical button.
    EXPECT_TRUE(Button(Joy::kConfirm).m_bReleased);
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].idleTime), 0);

    // Skipped entirely from now on: no change flag, no idle time.
    Frame();
    EXPECT_FALSE(Joy::s_state[0].changed);
    EXPECT_EQ(Value(14), 0.0f);
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].idleTime), 0);

    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    EXPECT_TRUE(Joy::s_state[0].present);
    EXPECT_TRUE(Joy::s_state[0].changed);
}

// Both flags last for a single update. A reader that skips a frame misses the change.
TEST_F(JoystickTest, ExtensionChangeIsReportedOnce) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    Frame(Report(WPAD_DEV_CORE));
    EXPECT_FALSE(Joy::s_state[0].changed);
    // The new extension is taken over when the callbacks are delivered; the flags appear with the
    // next update.
    host::ChangeExtension(0, WPAD_DEV_NUNCHUK);
    host::DeliverWPADCallbacks();
    Frame(Report(WPAD_DEV_NUNCHUK));
    EXPECT_TRUE(Joy::s_state[0].changed);
    EXPECT_TRUE(Joy::s_state[0].extensionChanged);
    Frame(Report(WPAD_DEV_NUNCHUK));
    EXPECT_FALSE(Joy::s_state[0].changed);
    EXPECT_FALSE(Joy::s_state[0].extensionChanged);
}

// --- Sticks ----------------------------------------------------------------------

TEST_F(JoystickTest, StickMagnitudeAndAngle) {
    // Dead zone 0.1 and saturation 0.08: m = (clamp(L, 0.1, 0.92) - 0.1) / 0.82.
    const struct {
        // The output is the input scaled by the magnitude, not a unit direction: for 0.5 it is 0.5
        // x 0.48780488 = 0.24390244. Angles count from up, positive counter-clockwise, and are
        // computed inside the dead zone too.
        float x, y, magnitude, outX, outY, angle;
    } cases[] = {
        {0.5f, 0.0f, 0.48780488f, 0.24390244f, 0.0f, -90.0f},  // m = 0.4 / 0.82; right is -90
        {0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},                  // beyond 0.92: full
        {-1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 90.0f},               // left is 90
        {0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 180.0f},              // straight down: 180, never -180
        {0.06f, 0.08f, 0.0f, 0.0f, 0.0f, -36.869898f},         // length 0.1: inside the dead zone
        {-0.6f, 0.8f, 1.0f, -0.6f, 0.8f, 36.869898f},
    };
    Connect(0, WPAD_DEV_NUNCHUK);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.x << ", " << c.y);
        KPADStatus r = Report(WPAD_DEV_NUNCHUK);
        r.nunchuk.stick = {c.x, c.y};
        Frame(r);
        EXPECT_NEAR(Value(Joy::kLeftStickMagnitude), c.magnitude, 1e-5f);
        EXPECT_NEAR(Value(Joy::kLeftStickX), c.outX, 1e-5f);
        EXPECT_NEAR(Value(Joy::kLeftStickY), c.outY, 1e-5f);
        EXPECT_NEAR(Value(Joy::kLeftStickAngle), c.angle, 1e-3f);
        // A Nunchuk has one stick and it feeds the left inputs, so the right ones stay at zero.
        EXPECT_EQ(Value(Joy::kRightStickMagnitude), 0.0f);
    }
}

// A frame without reading does not simply hold the stick: its output becomes the next input. One
// more such frame would give 0, because 0.0428 lies inside the dead zone.
TEST_F(JoystickTest, FrozenStickShrinksByItsMagnitude) {
    Connect(0, WPAD_DEV_NUNCHUK);
    KPADStatus r = Report(WPAD_DEV_NUNCHUK);
    r.nunchuk.stick = {0.5f, 0.0f};
    Frame(r);
    EXPECT_NEAR(Value(Joy::kLeftStickX), 0.24390244f, 1e-6f);
    // Not reading: the held 0.24390244 runs through the stick pass again:
    // m = (0.24390244 - 0.1) / 0.82 = 0.17549078, x = 0.24390244 * m.
    Frame(nullptr, 0, false);
    EXPECT_NEAR(Value(Joy::kLeftStickX), 0.04280263f, 1e-6f);
    // The value changed, yet no edge is reported while reading is off.
    EXPECT_FALSE(Button(Joy::kLeftStickX).m_bPressed);
    EXPECT_FALSE(Button(Joy::kLeftStickX).m_bReleased);
}

// Nunchuk stick at `deg` degrees counter-clockwise from up, full deflection.
KPADStatus StickAt(float deg) {
    // Up is (0, 1) and left is (-1, 0), hence the negative sine: 90 degrees gives (-1, 0). Angles
    // beyond 360 simply wrap, so callers can pass running totals.
    KPADStatus r = host::RestingReport(WPAD_DEV_NUNCHUK);
    const double rad = deg * 3.14159265358979323846 / 180.0;
    r.nunchuk.stick = {static_cast<float>(-std::sin(rad)), static_cast<float>(std::cos(rad))};
    return r;
}

// The total has to survive the wrap of the stick angle. Step 15 reads 180 and step 16, at 192
// degrees, reads -168; this raw difference of -348 must count as +12, or the total would not reach
// 270.
TEST_F(JoystickTest, CounterClockwiseSpinFiresAt270) {
    Connect(0, WPAD_DEV_NUNCHUK);
    // Gives the count its starting angle, so the first step adds exactly 12.
    Frame(StickAt(0.0f));
    for (int k = 1; k <= 30; ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        // Full deflection keeps the stick out of the dead zone, which would clear the count.
        Frame(StickAt(12.0f * k));
        // 12 x 23 = 276 is the first total at or past 270.
        EXPECT_EQ(Value(Joy::kLeftSpinCCW), k == 23 ? 1.0f : 0.0f);
        // The spin input is on for one frame only, so it acts as a pulse and not as a held button.
        EXPECT_EQ(Button(Joy::kLeftSpinCCW).m_bPressed, k == 23);
        EXPECT_EQ(Value(Joy::kLeftSpinCW), 0.0f);
    }
    // The count restarted at 23: seven more steps.
    EXPECT_NEAR(Joy::s_state[0].spinAngles[0], 84.0f, 1e-2f);
}

// The count is signed, counter-clockwise positive. A turn in the other direction starts again from
// zero instead of first working off the old total.
TEST_F(JoystickTest, ReversingTheSpinRestartsTheCount) {
    Connect(0, WPAD_DEV_NUNCHUK);
    Frame(StickAt(0.0f));
    // Stops at 200 degrees, short of 270, so no spin has fired before the reversal.
    for (int k = 1; k <= 20; ++k) Frame(StickAt(10.0f * k));
    EXPECT_NEAR(Joy::s_state[0].spinAngles[0], 200.0f, 1e-2f);
    // Back the other way in 12 degree steps: without the restart the clockwise total
    // would first reach -270 after 40 steps; with it after 23 (-276).
    for (int j = 1; j <= 30; ++j) {
        SCOPED_TRACE(testing::Message() << "back " << j);
        Frame(StickAt(200.0f - 12.0f * j));
        // Had the 200 degrees been kept, the total after all 30 steps would be 200 - 360 = -160
        // and no clockwise spin would fire.
        EXPECT_EQ(Value(Joy::kLeftSpinCW), j == 23 ? 1.0f : 0.0f);
        EXPECT_EQ(Value(Joy::kLeftSpinCCW), 0.0f);
    }
}

TEST_F(JoystickTest, ReleasedStickForgetsItsSpin) {
    Connect(0, WPAD_DEV_NUNCHUK);
    Frame(StickAt(0.0f));
    // Reaches 240 degrees, 30 short of a spin. If this were kept, a small turn after the next push
    // of the stick would fire one.
    for (int k = 1; k <= 20; ++k) Frame(StickAt(12.0f * k));
    Frame(Report(WPAD_DEV_NUNCHUK));  // centred
    EXPECT_EQ(Joy::s_state[0].spinAngles[0], 0.0f);
}

// --- Pointer -----------------------------------------------------------------------

TEST_F(JoystickTest, PointerScreenEdges) {
    // 640 x 480 buffer and no virtual resolution: half extents 320 x 240. Report y
    // points down, input 79 up.
    const struct {
        // Screen positions have their origin in the centre, with y upwards. A report of (0.5,
        // -0.25) gives 0.5 x 320 = 160 and 0.25 x 240 = 60.
        float x, y;  // report
        bool onScreen;
        float sx, sy;
    } cases[] = {
        {1.0f, 0.0f, false, 320.0f, 0.0f},  // x = 1 is off the right edge
        {0.0f, -1.0f, true, 0.0f, 240.0f},  // y = 1 is still on screen
        {-1.0f, 1.0f, true, -320.0f, -240.0f},
        {0.5f, -0.25f, true, 160.0f, 60.0f},
        {1.5f, 0.0f, false, 320.0f, 0.0f},
        {0.0f, -1.25f, false, 0.0f, 240.0f},
        {0.0f, 1.01f, false, 0.0f, -240.0f},
    };
    Connect(0);
    // The pointer must be enabled for the screen position to be filled in;
    // PointerOffLeavesScreenPositionAlone covers the other case.
    Joy::EnablePointer(0, true);
    EXPECT_TRUE(host::GetWPADChannel(0).pointerOn);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.x << ", " << c.y);
        KPADStatus r = Report(WPAD_DEV_CORE);
        r.pos = {c.x, c.y};
        // Feeds kPointerValid. Being valid and being on screen are separate: the rows off screen
        // still read valid.
        r.dpdValid = 1;
        Frame(r);
        // The pointer input keeps the full report value, such as 1.5, while the screen position
        // below is limited to the half extent of 320.
        EXPECT_EQ(Value(Joy::kPointerX), c.x);
        EXPECT_EQ(Value(Joy::kPointerY), -c.y);
        EXPECT_EQ(Value(Joy::kPointerValid), 1.0f);
        EXPECT_EQ(Joy::s_state[0].pointerOnScreen, c.onScreen);
        EXPECT_FLOAT_EQ(Value(Joy::kPointerScreenX), c.sx);
        EXPECT_FLOAT_EQ(Value(Joy::kPointerScreenY), c.sy);
    }
}

// Movement is judged against the position of the frame before, so an identical report clears the
// flag.
TEST_F(JoystickTest, PointerHeldStillHasNotMoved) {
    Connect(0);
    Joy::EnablePointer(0, true);
    KPADStatus r = Report(WPAD_DEV_CORE);
    r.pos = {0.5f, -0.25f};
    Frame(r);
    EXPECT_TRUE(Joy::s_state[0].pointerMoved);
    Frame(r);
    EXPECT_FALSE(Joy::s_state[0].pointerMoved);
    // A change in y alone is enough.
    r.pos = {0.5f, -0.3f};
    Frame(r);
    EXPECT_TRUE(Joy::s_state[0].pointerMoved);
}

// Without the pointer enabled the report still reaches kPointerX, but the screen position stays at
// zero; enabled, it would read 160.
TEST_F(JoystickTest, PointerOffLeavesScreenPositionAlone) {
    Connect(0);
    KPADStatus r = Report(WPAD_DEV_CORE);
    r.pos = {0.5f, -0.25f};
    Frame(r);
    EXPECT_EQ(Value(Joy::kPointerX), 0.5f);
    EXPECT_EQ(Value(Joy::kPointerScreenX), 0.0f);
    EXPECT_FALSE(Joy::IsPointerEnabled(0));
}

// Needs three switches at once: the Classic Controller setting so that its right stick is read,
// the simulation flag, and the pointer itself.
TEST_F(JoystickTest, SimulatedPointerFollowsTheRightStick) {
    config().bClassicController = true;
    Joy::s_bSimulatedPointerEnabled = true;
    Connect(0, WPAD_DEV_CLASSIC);
    Joy::EnablePointer(0, true);
    KPADStatus r = Report(WPAD_DEV_CLASSIC);
    r.classic.rstick = {1.0f, -0.5f};
    // Length 1.118 is past 0.92, so m = 1 and the stick values stay (1, -0.5).
    // x: full deflection, 0.12 a frame; y: normalised (-0.5 + 0.1) / 0.82, times 0.12.
    for (int k = 0; k < 3; ++k) Frame(r);
    // Each frame adds to the position, so the stick sets a speed: 3 x 0.12 = 0.36. The y axis has
    // its own dead zone and moves more slowly, by about 0.0585 a frame.
    EXPECT_NEAR(Value(Joy::kPointerX), 0.36f, 1e-5f);
    EXPECT_NEAR(Value(Joy::kPointerY), -3 * 0.12f * 0.48780488f, 1e-5f);
    for (int k = 0; k < 10; ++k) Frame(r);
    // Thirteen frames would add up to 1.56, so the position is limited to 1. Exactly 1 already
    // lies off the right edge, hence the off-screen flag.
    EXPECT_EQ(Value(Joy::kPointerX), 1.0f);
    EXPECT_FALSE(Joy::s_state[0].pointerOnScreen);
}

// --- Idle, battery, rumble -------------------------------------------------------

TEST_F(JoystickTest, IdleTimeCountsFramesWithoutChange) {
    Connect(0);
    // Reused unchanged, because any difference between two frames would count as activity.
    const KPADStatus held = Report(WPAD_DEV_CORE, WPAD_BUTTON_A);
    // A remote put down moves its motion values for a few frames (gravity becomes
    // valid, integration starts and stops); let it settle.
    for (int k = 0; k < 10; ++k) Frame(held);
    Joy::ResetIdleTime(0);
    Frame(held);  // held: no value changed
    Frame(held);
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].idleTime), 40);
    // Uses the pointer form to switch off idle counting. The time is kept as it was: neither
    // increased nor cleared.
    Frame(&held, 0, true, false);  // not counting
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].idleTime), 40);
    Frame(Report(WPAD_DEV_CORE));
    // Letting go of A changes values, which is activity just like a press.
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].idleTime), 0);

    // Written directly, so controllers 1 to 3 need no connection; they count in the minimum all
    // the same.
    Joy::s_state[1].idleTime = 500;
    Joy::s_state[2].idleTime = 30;
    Joy::s_state[3].idleTime = 90;
    // For -1 the answer is the smallest of the four times, here 0 from controller 0. Once that one
    // is set to 70, controller 2 with 30 is the smallest.
    EXPECT_EQ(static_cast<int>(Joy::GetIdleTime(-1)), 0);
    Joy::s_state[0].idleTime = 70;
    EXPECT_EQ(static_cast<int>(Joy::GetIdleTime(-1)), 30);
    Joy::ResetIdleTime(-1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int>(Joy::s_state[i].idleTime), 0);
}

// Two timers run side by side. The check timer, 9000 ticks or 15 seconds, decides when the library
// is asked; the warning timer repeats the warning from the last known answer without asking again.
TEST_F(JoystickTest, BatteryWarningRepeatsEveryInterval) {
    config().fBatteryInterval = 1.0f;  // 600 ticks
    Connect(0);
    host::SetBatteryLow(0, true);
    const Joy::eInputState& s = Joy::s_state[0];
    for (int k = 1; k <= 32; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        Frame(Report(WPAD_DEV_CORE));
        // Comes from the stored answer: after the question on frame 1 none follows within these 32
        // frames.
        EXPECT_TRUE(s.batteryLow);
        // 600 at the first check, then down by 20 a frame to 0 at frame 31, and a
        // fresh warning at frame 32.
        const int expected = k <= 31 ? 600 - 20 * (k - 1) : 600;
        EXPECT_EQ(static_cast<int>(s.batteryWarningTimer), expected);
    }
    // Set to 9000 on frame 1 and lowered on each of the 31 frames after it, leaving 8380. The
    // fresh warning on frame 32 did not restart it.
    EXPECT_EQ(static_cast<int>(s.batteryCheckTimer), 9000 - 31 * 20);

    // Charged: noticed at the next check, 15 s after the last.
    host::SetBatteryLow(0, false);
    // 9000 ticks after frame 1 the timer reaches 0 at frame 451; frame 452 checks.
    for (int k = 33; k <= 451; ++k) Frame(Report(WPAD_DEV_CORE));
    // The battery is already charged here, but the old answer stands until the next check.
    EXPECT_TRUE(s.batteryLow);
    EXPECT_EQ(static_cast<int>(s.batteryCheckTimer), 0);
    Frame(Report(WPAD_DEV_CORE));
    EXPECT_FALSE(s.batteryLow);
    // The new answer also clears the running warning timer.
    EXPECT_EQ(static_cast<int>(s.batteryWarningTimer), 0);
}

// An interval of zero switches off the check itself and not just the warning: the check timer
// stays at 0, where a first check would have set it to 9000.
TEST_F(JoystickTest, BatteryIntervalZeroNeverAsks) {
    config().fBatteryInterval = 0.0f;
    Connect(0);
    host::SetBatteryLow(0, true);
    for (int k = 0; k < 3; ++k) Frame(Report(WPAD_DEV_CORE));
    EXPECT_FALSE(Joy::s_state[0].batteryLow);
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].batteryCheckTimer), 0);
}

// Asks the library directly, with no Frame in between. An error reads as not low, so a failed
// query cannot raise a warning, and the failure is not remembered.
TEST_F(JoystickTest, BatteryQueryFailsQuietly) {
    Connect(0);
    host::SetBatteryLow(0, true);
    host::SetInfoError(0, WPAD_ERR_TRANSFER);
    EXPECT_FALSE(Joy::PlatformControllerBatteryLow(0));
    host::SetInfoError(0, WPAD_ERR_NONE);
    EXPECT_TRUE(Joy::PlatformControllerBatteryLow(0));
    EXPECT_FALSE(Joy::PlatformControllerBatteryLow(1));   // nothing connected
    EXPECT_FALSE(Joy::PlatformControllerBatteryLow(-1));
    EXPECT_FALSE(Joy::PlatformControllerBatteryLow(4));
}

TEST_F(JoystickTest, ConstantRumbleRunsTheMotorOnAlternateFrames) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    // Drops the commands logged so far, so the comparison below starts with the first rumble
    // request.
    host::ClearWPADCommandLogs();
    std::vector<bool> on;
    for (int k = 0; k < 4; ++k) {
        // Requests are added up, since Update uses the intensity and sets it back to 0. Constant
        // rumble therefore has to be asked for on each frame.
        Joy::s_state[0].rumbleIntensity += 1.0f;
        Frame(Report(WPAD_DEV_CORE));
        on.push_back(host::GetWPADChannel(0).motorOn);
        EXPECT_EQ(Joy::s_state[0].rumbleIntensity, 0.0f);
    }
    // A full request runs the motor for half the time: each frame with the motor on is followed by
    // one with it off, even while requests go on.
    EXPECT_EQ(on, std::vector<bool>({true, false, true, false}));
    EXPECT_EQ(host::GetWPADChannel(0).motorCommands,
              std::vector<u32>({WPAD_MOTOR_RUMBLE, WPAD_MOTOR_STOP, WPAD_MOTOR_RUMBLE, WPAD_MOTOR_STOP}));
}

TEST_F(JoystickTest, RumblePulseRequestsFullStrengthUntilItRunsOut) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    host::ClearWPADCommandLogs();
    // Goes 50, 30, 10, 0. The last step is cut short at zero instead of going to -10.
    Joy::s_state[0].rumblePulse = 50;  // 20 + 20 + 10: three frames
    for (int k = 0; k < 5; ++k) Frame(Report(WPAD_DEV_CORE));
    EXPECT_EQ(static_cast<int>(Joy::s_state[0].rumblePulse), 0);
    // Requests on frames 1-3: on, off, on; frame 4 has none and stops the motor.
    EXPECT_EQ(host::GetWPADChannel(0).motorCommands,
              std::vector<u32>({WPAD_MOTOR_RUMBLE, WPAD_MOTOR_STOP, WPAD_MOTOR_RUMBLE, WPAD_MOTOR_STOP}));
}

TEST_F(JoystickTest, NoRumbleOnTheCommandLineSilencesEveryMotor) {
    // The option is read in Initialize, so the layer set up by the fixture is shut down first and
    // started again with the new command line.
    Joy::PlatformUninitialize();
    cSetCommandLine("/noRumble ");
    // Set to 1 to show that it is Initialize that brings it down to 0.
    Joy::s_nMasterRumbleEnabled = 1;
    ASSERT_TRUE(Joy::Initialize());
    EXPECT_EQ(Joy::s_nMasterRumbleEnabled, 0);
    Connect(0);
    host::ClearWPADCommandLogs();
    for (int k = 0; k < 4; ++k) {
        Joy::s_state[0].rumbleIntensity = 1.0f;
        Frame(Report(WPAD_DEV_CORE));
    }
    // A skipped cinematic brackets itself with a disable and an enable.
    Joy::SetMasterRumbleEnabled(false);
    Joy::SetMasterRumbleEnabled(true);
    // The pair has to cancel out. If the disable were held at 0, the enable after it would bring
    // the number to 1 and undo /noRumble.
    EXPECT_EQ(Joy::s_nMasterRumbleEnabled, 0);
    for (int k = 0; k < 4; ++k) {
        Joy::s_state[0].rumbleIntensity = 1.0f;
        Frame(Report(WPAD_DEV_CORE));
    }
    EXPECT_TRUE(host::GetWPADChannel(0).motorCommands.empty());
}

TEST_F(JoystickTest, MasterRumbleReachingZeroStopsConnectedMotors) {
    Connect(0);
    Connect(2);
    Frame(Report(WPAD_DEV_CORE));
    // Pushed without a Frame, so that the next update finds reports for both controllers.
    host::PushReport(2, Report(WPAD_DEV_CORE));
    Frame(Report(WPAD_DEV_CORE));
    host::ClearWPADCommandLogs();
    // Takes the number from 1 to 0 and sends the stops at once, without waiting for an update.
    // They go out even though neither motor is running.
    Joy::SetMasterRumbleEnabled(false);
    EXPECT_EQ(host::GetWPADChannel(0).motorCommands, std::vector<u32>({WPAD_MOTOR_STOP}));
    EXPECT_EQ(host::GetWPADChannel(2).motorCommands, std::vector<u32>({WPAD_MOTOR_STOP}));
    EXPECT_TRUE(host::GetWPADChannel(1).motorCommands.empty());  // never connected
}

// With a Classic Controller attached the update neither sends nor clears the request. On a plain
// remote the intensity would be back at 0 after this frame.
TEST_F(JoystickTest, ClassicControllerKeepsTheRumbleRequest) {
    Connect(0, WPAD_DEV_CLASSIC);
    Frame(Report(WPAD_DEV_CLASSIC));
    host::ClearWPADCommandLogs();
    Joy::s_state[0].rumbleIntensity = 1.0f;
    Frame(Report(WPAD_DEV_CLASSIC));
    EXPECT_TRUE(host::GetWPADChannel(0).motorCommands.empty());
    EXPECT_EQ(Joy::s_state[0].rumbleIntensity, 1.0f);
}

TEST_F(JoystickTest, ClassicControllerStopsARunningMotor) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    Joy::s_state[0].rumbleIntensity = 1.0f;
    Frame(Report(WPAD_DEV_CORE));
    ASSERT_TRUE(host::GetWPADChannel(0).motorOn);
    // There is no Frame after this: the motor is stopped while the extension change is handled.
    // Later updates send no rumble commands for a Classic Controller, so one left running would
    // stay on.
    host::ChangeExtension(0, WPAD_DEV_CLASSIC);
    host::DeliverWPADCallbacks();
    EXPECT_FALSE(host::GetWPADChannel(0).motorOn);
    // The layer's own record of the motor must agree with the hardware.
    EXPECT_EQ(Platform::s_controllers[0].motor, 0);
}

// --- Range checks --------------------------------------------------------------------

TEST_F(JoystickTest, IndexedOperationsRefuseIndicesOutOfRange) {
    EXPECT_EQ(Joy::GetButtonState(-1, Joy::kConfirm), nullptr);
    EXPECT_EQ(Joy::GetButtonState(4, Joy::kConfirm), nullptr);
    // There are 95 inputs, so 94 is the last valid index and 95 the first one refused.
    EXPECT_EQ(Joy::GetButtonState(0, static_cast<Joy::eButton>(95)), nullptr);
    EXPECT_EQ(Joy::GetButtonState(0, static_cast<Joy::eButton>(-1)), nullptr);
    // The result points into the live state and is not a copy. Controller 3 is not connected, so
    // only the index matters here.
    EXPECT_EQ(Joy::GetButtonState(3, Joy::kExtIntegrationValid), &Joy::s_state[3].buttons[94]);

    Connect(0);
    Frame(Report(WPAD_DEV_CORE));
    host::ClearWPADCommandLogs();
    // -1 is not "all" here: nothing changes and the answer is false.
    Joy::SetRumbleEnabled(-1, false);
    Joy::SetRumbleEnabled(4, false);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Joy::s_state[i].rumbleEnabled);
    EXPECT_TRUE(host::GetWPADChannel(0).motorCommands.empty());
    // Out of range reads as false, although all four controllers have rumble enabled.
    EXPECT_FALSE(Joy::IsRumbleEnabled(-1));
    EXPECT_FALSE(Joy::IsRumbleEnabled(4));
    EXPECT_TRUE(Joy::IsRumbleEnabled(3));
    Joy::SetRumbleEnabled(0, false);
    EXPECT_FALSE(Joy::IsRumbleEnabled(0));
    // Switching off one controller sends a stop at once.
    EXPECT_EQ(host::GetWPADChannel(0).motorCommands, std::vector<u32>({WPAD_MOTOR_STOP}));

    EXPECT_FALSE(Joy::IsPointerEnabled(-1));
    // Unlike -1, which asks for the smallest time, 4 is refused and gives 0.
    EXPECT_EQ(static_cast<int>(Joy::GetIdleTime(4)), 0);
    Joy::ResetIdleTime(9);
    EXPECT_EQ(Joy::GetControllerExtension(-1), 0);
    EXPECT_FALSE(Joy::IsControllerSpeakerEnabled(-1));
    EXPECT_FALSE(Joy::IsControllerCalibrating(4));
    EXPECT_FALSE(Joy::PlatformControllerPresent(-1));
    // Starts out non-null, so the null below proves that the function wrote it.
    KPADStatus* status = &Platform::s_controllers[0].report;
    eInputJoystickGetKPADStatus(4, &status);
    EXPECT_EQ(status, nullptr);
    eInputJoystickGetKPADStatus(1, &status);
    // Controller 1 has no connection, yet its report is handed out: a caller has to look at
    // wpadErr to know whether it means anything.
    EXPECT_EQ(status, &Platform::s_controllers[1].report);
}

// No controller is connected in this test. These settings are stored for each channel and reach
// the library without one.
TEST_F(JoystickTest, MinusOneAddressesAllFourWhereAllowed) {
    Joy::EnablePointer(-1, true);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(host::GetWPADChannel(i).pointerOn);
    Joy::EnablePointer(5, false);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Joy::s_state[i].pointerEnabled);
    // One call sets three library parameters: position, horizon and distance all receive the same
    // pair of values.
    Joy::SetPointerParam(-1, 0.25f, 0.5f);
    Joy::SetAccelParam(2, 0.125f, 0.75f);
    Joy::EnableAimingMode(-1, true);
    for (int i = 0; i < 4; ++i) {
        const host::WPADChannelRecord r = host::GetWPADChannel(i);
        EXPECT_EQ(r.posParam[0], 0.25f);
        EXPECT_EQ(r.horiParam[1], 0.5f);
        EXPECT_EQ(r.distParam[0], 0.25f);
        // An index of 2 changes only that channel; the others keep 0.
        EXPECT_EQ(r.accParam[0], i == 2 ? 0.125f : 0.0f);
        EXPECT_TRUE(r.aimingMode);
    }
    Joy::SetExtensionEnabled(-1, false);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Platform::s_controllers[i].extensionEnabled);
}

// --- Interface -------------------------------------------------------------------

TEST_F(JoystickTest, ResetUIDropsTheEdgesOfHeldInterfaceInputs) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE, WPAD_BUTTON_A));
    ASSERT_TRUE(Button(Joy::kConfirm).m_bPressed);
    // Time passes without an update, so a held time of 0 afterwards shows that the hold is counted
    // from the reset on.
    eInput::s_curTime += 500;
    Joy::ResetUI();
    // The value stays at 1 because the button is still down. Only the press edge, the repeat and
    // the held time are dropped, so a screen opened by this press does not react to it again.
    EXPECT_EQ(Value(Joy::kConfirm), 1.0f);
    EXPECT_FALSE(Button(Joy::kConfirm).m_bPressed);
    EXPECT_FALSE(Button(Joy::kConfirm).m_bRepeat);
    EXPECT_EQ(static_cast<int>(Button(Joy::kConfirm).m_heldTime), 0);
    EXPECT_TRUE(Button(Joy::kFace1).m_bPressed);  // outside 30-41: untouched
}

TEST_F(JoystickTest, FirstPresentController) {
    EXPECT_EQ(Joy::GetFirstPresentController(), -1);
    Connect(2);
    // The lowest index wins, not the order of connection: controller 1, connected later, takes
    // over from 2.
    EXPECT_EQ(Joy::GetFirstPresentController(), 2);
    host::SetProbeError(1, WPAD_ERR_BUSY);
    Connect(1);
    EXPECT_EQ(Joy::GetFirstPresentController(), 1);  // busy still counts as there
}

// --- Platform layer: reading -------------------------------------------------------

TEST_F(JoystickTest, SeventeenReportsInAFrameUseTheNewestSixteen) {
    Connect(0);
    KPADStatus oldest = Report(WPAD_DEV_CORE);
    oldest.acc = {100.0f, -1.0f, 0.0f};
    oldest.accValue = 100.0f;
    oldest.accSpeed = 50.0f;
    oldest.distSpeed = 50.0f;
    ASSERT_TRUE(host::PushReport(0, oldest));
    for (int k = 0; k < 16; ++k) {
        KPADStatus r = Report(WPAD_DEV_CORE, k == 15 ? WPAD_BUTTON_A : 0);
        r.acc = {k % 2 ? 1.5f : 0.5f, -1.0f, 0.0f};  // averages to 1.0
        r.accValue = 2.0f;
        r.accSpeed = 0.5f;
        r.distSpeed = 0.25f;
        r.nunchuk.acc = {0.0f, 0.0f, k % 2 ? 3.0f : 1.0f};
        r.nunchuk.accSpeed = 1.0f;
        ASSERT_TRUE(host::PushReport(0, r));
    }
    // Pushes nothing more: all 17 reports are already queued and are used up by this one update.
    Frame();
    KPADStatus* s = nullptr;
    eInputJoystickGetKPADStatus(0, &s);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->acc.x, 1.0f);
    EXPECT_FLOAT_EQ(s->acc.y, -1.0f);
    // Accelerations and their magnitude are averaged, while speeds are summed, since each speed is
    // the change from one report to the next.
    EXPECT_FLOAT_EQ(s->accValue, 2.0f);
    EXPECT_FLOAT_EQ(s->accSpeed, 8.0f);   // summed: 16 x 0.5
    EXPECT_FLOAT_EQ(s->distSpeed, 4.0f);  // 16 x 0.25
    EXPECT_FLOAT_EQ(s->nunchuk.acc.z, 2.0f);
    EXPECT_FLOAT_EQ(s->nunchuk.accSpeed, 16.0f);
    EXPECT_EQ(s->hold, WPAD_BUTTON_A);  // the rest is the newest report
    EXPECT_EQ(Value(Joy::kFace1), 1.0f);
    // The sum, not a single report's value, reaches the input.
    EXPECT_FLOAT_EQ(Value(Joy::kPointerDistanceSpeed), 4.0f);
    // The seventeenth report is thrown away and not left over for the next frame.
    EXPECT_EQ(host::QueuedReports(0), 0);
}

TEST_F(JoystickTest, FailedReadLeavesTheControllerAsItWas) {
    Connect(0);
    Frame(Report(WPAD_DEV_CORE, WPAD_BUTTON_B));
    KPADStatus bad = Report(WPAD_DEV_CORE, WPAD_BUTTON_A);
    bad.wpadErr = WPAD_ERR_TRANSFER;
    // The report is taken from the queue but ignored because of its error. B, from the frame
    // before, stays held and A does not appear.
    Frame(bad);
    EXPECT_EQ(Platform::s_controllers[0].report.hold, WPAD_BUTTON_B);
    EXPECT_EQ(Value(Joy::kFace2), 1.0f);
    Frame();  // nothing read: the last report still stands
    EXPECT_EQ(Value(Joy::kFace2), 1.0f);
}

TEST_F(JoystickTest, OnlyControllersBelowTheLimitAreRead) {
    config().nMaxControllers = 1;
    Connect(0);
    // A controller above the limit is disconnected as soon as it connects, unless the menu is open
    // at that moment, so the flag must be set before Connect.
    g_menuShown = true;  // keep controller 1 through its connection
    eHomeButtonHooks::s_menuShown = MenuShown;
    Connect(1);
    g_menuShown = false;
    host::PushReport(1, Report(WPAD_DEV_CORE, WPAD_BUTTON_A));
    Frame(Report(WPAD_DEV_CORE));
    // The unread report stays queued; opening the menu below makes the same report arrive.
    EXPECT_EQ(host::QueuedReports(1), 1);  // not read
    EXPECT_EQ(Value(Joy::kFace1, 1), 0.0f);

    // With the menu open the limit no longer applies to reading, and all channels are served.
    g_menuShown = true;
    Frame(Report(WPAD_DEV_CORE));
    EXPECT_EQ(host::QueuedReports(1), 0);
    EXPECT_EQ(Value(Joy::kFace1, 1), 1.0f);
}

// --- Platform layer: connection and extensions -----------------------------------

TEST_F(JoystickTest, ControllerAboveTheLimitIsDisconnectedUnlessTheMenuIsOpen) {
    config().nMaxControllers = 1;
    eHomeButtonHooks::s_menuShown = MenuShown;
    Connect(0);
    Connect(1);
    EXPECT_TRUE(host::GetWPADChannel(0).connected);
    EXPECT_EQ(host::GetWPADChannel(0).disconnects, 0);
    // The limit of 1 allows index 0 only. Connecting channel 1 is refused within the callbacks
    // that Connect delivers, with no Frame needed.
    EXPECT_FALSE(host::GetWPADChannel(1).connected);
    EXPECT_EQ(host::GetWPADChannel(1).disconnects, 1);
    // The drop came back through the callback: the mapping skips it.
    EXPECT_EQ(Platform::s_controllers[1].report.wpadErr, WPAD_ERR_NO_CONTROLLER);

    g_menuShown = true;
    Connect(2);
    EXPECT_TRUE(host::GetWPADChannel(2).connected);
    EXPECT_EQ(host::GetWPADChannel(2).disconnects, 0);
    EXPECT_EQ(Platform::s_controllers[2].report.wpadErr, WPAD_ERR_NONE);
}

TEST_F(JoystickTest, ExtensionBeingIdentifiedIsProbedAgainAfterHalfASecond) {
    // Has to be set before Connect, because the first probe happens while the connection is
    // handled.
    host::SetProbeError(0, WPAD_ERR_BUSY);
    Connect(0, WPAD_DEV_NUNCHUK);
    EXPECT_EQ(Joy::GetControllerExtension(0), Platform::kExtensionIdentifying);
    // No data format is chosen while the extension is unknown.
    EXPECT_EQ(host::GetWPADChannel(0).dataFormatCalls, 0);

    // Holds two buttons that behave differently: Home is mapped during identification, A only
    // after it.
    const u32 held = WPAD_BUTTON_A | WPAD_BUTTON_HOME;
    Frame(Report(WPAD_DEV_NUNCHUK, held));
    // The controller answers from now on, but is not asked until its time is up.
    host::SetProbeError(0, WPAD_ERR_NONE);
    for (int k = 2; k <= 16; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        Frame(Report(WPAD_DEV_NUNCHUK, held));
        // 20 ticks a frame: the timer reaches 300 after frame 15.
        const bool identified = k == 16;
        EXPECT_EQ(Joy::GetControllerExtension(0), identified ? Platform::kExtensionNunchuk
                                                              : Platform::kExtensionIdentifying);
        EXPECT_EQ(Value(Joy::kFace1), identified ? 1.0f : 0.0f);
        EXPECT_EQ(Value(Joy::kRemoteHome), 1.0f);
    }
    // The format is set by the successful probe. The pointer is off, so it is the variant without
    // pointer data.
    EXPECT_EQ(host::GetWPADChannel(0).dataFormat, WPAD_FMT_NUNCHUK_ACC);
}

TEST_F(JoystickTest, FailedProbeAfterTheWaitStartsTheWaitAgain) {
    host::SetProbeError(0, WPAD_ERR_BUSY);
    Connect(0);
    // Fifteen frames of 20 ticks reach 300, and the sixteenth probes.
    for (int k = 0; k < 16; ++k) Frame(Report(WPAD_DEV_CORE));
    // Frame 16 probed, failed and reset the timer; the mapping ran as upright.
    EXPECT_EQ(static_cast<int>(Platform::s_controllers[0].identifyTimer), 0);
    EXPECT_EQ(Joy::GetControllerExtension(0), Platform::kExtensionIdentifying);
    Frame(Report(WPAD_DEV_CORE, WPAD_BUTTON_A));
    // Back to counting from zero: the next probe comes only after another full wait, not on the
    // following frame.
    EXPECT_EQ(static_cast<int>(Platform::s_controllers[0].identifyTimer), 20);
    EXPECT_EQ(Value(Joy::kFace1), 0.0f);
}

TEST_F(JoystickTest, DeviceTypesChooseKindAndDataFormat) {
    // Marks rows in which no data format call may happen at all.
    const u32 kUnchanged = 0xFFFFFFFFu;
    const struct {
        u32 dev;
        // The extension kind after the change. Rows with -1 keep the Nunchuk's kind 1 from before.
        int kind;  // -1: unchanged
        u32 formatOff, formatOn;
    } cases[] = {
        {WPAD_DEV_CORE, 0, WPAD_FMT_CORE_ACC, WPAD_FMT_CORE_ACC_DPD},
        {WPAD_DEV_NUNCHUK, 1, WPAD_FMT_NUNCHUK_ACC, WPAD_FMT_NUNCHUK_ACC_DPD},
        {WPAD_DEV_CLASSIC, 2, WPAD_FMT_CLASSIC_ACC, WPAD_FMT_CLASSIC_ACC_DPD},
        {WPAD_DEV_MOTION_PLUS, 4, WPAD_FMT_MOTION_PLUS, WPAD_FMT_MOTION_PLUS},
        {WPAD_DEV_MPLS_FUTURE, 4, WPAD_FMT_MOTION_PLUS, WPAD_FMT_MOTION_PLUS},
        {WPAD_DEV_MPLS_NUNCHUK, 4, WPAD_FMT_MOTION_PLUS, WPAD_FMT_MOTION_PLUS},
        {WPAD_DEV_MPLS_CLASSIC, 5, WPAD_FMT_CLASSIC_ACC, WPAD_FMT_CLASSIC_ACC_DPD},
        {WPAD_DEV_FUTURE, 7, WPAD_FMT_CORE_ACC, WPAD_FMT_CORE_ACC_DPD},
        {WPAD_DEV_NOT_SUPPORTED, 7, WPAD_FMT_CORE_ACC, WPAD_FMT_CORE_ACC_DPD},
        {WPAD_DEV_UNKNOWN, 6, kUnchanged, kUnchanged},
        {WPAD_DEV_BALANCE_BOARD, -1, kUnchanged, kUnchanged},
        {WPAD_DEV_NONE, -1, kUnchanged, kUnchanged},
        {4, -1, kUnchanged, kUnchanged},
    };
    for (bool pointer : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "device " << c.dev << (pointer ? " pointer on" : " pointer off"));
            // Set before connecting, since the pointer decides between the two format variants.
            // The MotionPlus format is the same either way.
            Joy::EnablePointer(0, pointer);
            Connect(0, WPAD_DEV_NUNCHUK);
            // A copy taken before the change. The call count is compared as well, because in the
            // Nunchuk row the format value stays the same and only the count shows that it was set
            // again.
            const host::WPADChannelRecord before = host::GetWPADChannel(0);
            ASSERT_EQ(Joy::GetControllerExtension(0), 1);
            host::ChangeExtension(0, c.dev);
            host::DeliverWPADCallbacks();
            const host::WPADChannelRecord after = host::GetWPADChannel(0);
            EXPECT_EQ(Joy::GetControllerExtension(0), c.kind == -1 ? 1 : c.kind);
            const u32 format = pointer ? c.formatOn : c.formatOff;
            if (format == kUnchanged) {
                EXPECT_EQ(after.dataFormatCalls, before.dataFormatCalls);
                EXPECT_EQ(after.dataFormat, before.dataFormat);
            } else {
                EXPECT_EQ(after.dataFormatCalls, before.dataFormatCalls + 1);
                EXPECT_EQ(after.dataFormat, format);
            }
            // Disconnects so that the next row's Connect is a new connection and starts with kind
            // 1 again.
            host::DisconnectController(0);
            host::DeliverWPADCallbacks();
        }
    }
}

// The speaker is set up step by step, each command following the one before, and ends up muted
// until something wants to play.
TEST_F(JoystickTest, SpeakerIsSwitchedOnAndMutedWhenAControllerConnects) {
    Connect(0);
    EXPECT_EQ(host::GetWPADChannel(0).speakerCommands,
              std::vector<u32>({WPAD_SPEAKER_ON, WPAD_SPEAKER_PLAY, WPAD_SPEAKER_MUTE}));
    EXPECT_TRUE(Joy::IsControllerSpeakerEnabled(0));

    // When switching on fails, the speaker is switched off again and neither play nor mute is
    // sent.
    host::SetSpeakerResult(1, WPAD_ERR_TRANSFER);
    Connect(1);
    EXPECT_EQ(host::GetWPADChannel(1).speakerCommands, std::vector<u32>({WPAD_SPEAKER_ON, WPAD_SPEAKER_OFF}));
    EXPECT_FALSE(Joy::IsControllerSpeakerEnabled(1));

    Joy::EnableControllerSpeaker(0, false);
    EXPECT_FALSE(Joy::IsControllerSpeakerEnabled(0));
    EXPECT_EQ(host::GetWPADChannel(0).speakerCommands.back(), WPAD_SPEAKER_OFF);
}

// The setting belongs to the slot and not to the connection: it is made here with nothing
// connected, and the connection then picks the format with pointer data.
TEST_F(JoystickTest, PointerSettingSurvivesReconnection) {
    Joy::EnablePointer(0, true);
    Connect(0);
    EXPECT_EQ(host::GetWPADChannel(0).dataFormat, WPAD_FMT_CORE_ACC_DPD);
    EXPECT_TRUE(host::GetWPADChannel(0).pointerOn);
}

// --- Platform layer: MotionPlus -------------------------------------------------------

TEST_F(JoystickTest, EnableMplsChoosesTheModeByExtension) {
    const struct {
        u32 dev;
        u8 mode;  // 0: not enabled
    } cases[] = {
        {WPAD_DEV_CORE, KPAD_MPLS_MODE_MPLS_ONLY},
        {WPAD_DEV_NUNCHUK, KPAD_MPLS_MODE_MPLS_NUNCHUK},
        {WPAD_DEV_CLASSIC, KPAD_MPLS_MODE_MPLS_CLASSIC},
        {WPAD_DEV_NOT_SUPPORTED, KPAD_MPLS_MODE_MPLS_ONLY},
        {WPAD_DEV_MOTION_PLUS, 0},
        {WPAD_DEV_MPLS_CLASSIC, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.dev);
        Connect(0, c.dev);
        Joy::EnableMpls(0, true);
        EXPECT_EQ(host::GetWPADChannel(0).mplsMode, c.mode);
        EXPECT_EQ(Platform::s_controllers[0].mplsEnabled, c.mode != 0);
        // Also runs for rows in which nothing was enabled, so switching off must work without a
        // mode set.
        Joy::EnableMpls(0, false);
        EXPECT_EQ(host::GetWPADChannel(0).mplsMode, 0);
        EXPECT_FALSE(Platform::s_controllers[0].mplsEnabled);
    }
}

TEST_F(JoystickTest, MplsOptionsNeedMplsOnButSwitchOffAnyway) {
    Connect(0);
    // Refused because MotionPlus is not enabled yet; the request is not kept for later either.
    Joy::EnableMplsZeroPlay(0, true, 90.0f);
    Joy::EnableMplsPointerCorrection(0, true, 0.5f);
    EXPECT_FALSE(host::GetWPADChannel(0).zeroPlay);
    EXPECT_FALSE(host::GetWPADChannel(0).dpdRevise);

    Joy::EnableMpls(0, true);
    // Stands in for the last direction read. Attitude correction uses it as its base, and since
    // each axis points elsewhere, swapped rows would show.
    Platform::s_controllers[0].mplsDirection = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    Joy::EnableMplsZeroPlay(0, true, 90.0f);
    Joy::EnableMplsAttitudeCorrection(0, true, 0.3f);
    Joy::EnableMplsAccelCorrection(0, true, 0.4f, 0.6f);
    Joy::EnableMplsPointerCorrection(0, true, 0.5f);
    host::WPADChannelRecord r = host::GetWPADChannel(0);
    EXPECT_TRUE(r.zeroPlay);
    // The angle is given in degrees and passed on in turns: 90 / 360 = 0.25.
    EXPECT_EQ(r.zeroPlayParam, 0.25f);  // turns
    EXPECT_TRUE(r.dirRevise);
    EXPECT_EQ(r.dirReviseParam, 0.3f);
    EXPECT_EQ(r.dirReviseBase.X.z, 1.0f);
    EXPECT_EQ(r.dirReviseBase.Y.x, 1.0f);
    EXPECT_TRUE(r.accRevise);
    EXPECT_EQ(r.accReviseParam[0], 0.4f);
    EXPECT_EQ(r.accReviseParam[1], 0.6f);
    EXPECT_TRUE(r.dpdRevise);
    EXPECT_EQ(r.dpdReviseParam, 0.5f);

    // Switched off first, to show that the options can still be turned off without MotionPlus;
    // otherwise they could stay on in the library.
    Joy::EnableMpls(0, false);
    Joy::EnableMplsZeroPlay(-1, false, 0.0f);
    Joy::EnableMplsAttitudeCorrection(-1, false, 0.0f);
    Joy::EnableMplsAccelCorrection(-1, false, 0.0f, 0.0f);
    Joy::EnableMplsPointerCorrection(-1, false, 0.0f);
    // The record is a copy, so it has to be fetched again.
    r = host::GetWPADChannel(0);
    EXPECT_FALSE(r.zeroPlay || r.dirRevise || r.accRevise || r.dpdRevise);
}

TEST_F(JoystickTest, CalibrationHoldsBackMplsRates) {
    host::SetCalibrationSteps(3);
    Connect(0);
    // Enabled while the controller still reports as a plain remote. Once it reports as MotionPlus,
    // EnableMpls would no longer take effect.
    Joy::EnableMpls(0, true);
    host::ChangeExtension(0, WPAD_DEV_MOTION_PLUS);
    host::DeliverWPADCallbacks();
    ASSERT_EQ(Joy::GetControllerExtension(0), Platform::kExtensionMotionPlus);
    Joy::Calibrate(0);
    EXPECT_TRUE(Joy::IsControllerCalibrating(0));
    EXPECT_TRUE(host::GetWPADChannel(0).calibrating);

    KPADStatus r = Report(WPAD_DEV_MOTION_PLUS);
    r.mpls.angularVelocity = {0.1f, 0.2f, 0.25f};  // turns per second
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        Frame(r);
        // The third frame ends the calibration, but its rates are still held back; the fourth
        // frame is the first whose rates count.
        EXPECT_EQ(Joy::IsControllerCalibrating(0), k < 3);
        EXPECT_FALSE(Platform::s_controllers[0].remoteMotion.gyroEnabled);
        EXPECT_EQ(Value(Joy::kMplsRateZ), 0.0f);
    }
    Frame(r);
    EXPECT_TRUE(Platform::s_controllers[0].remoteMotion.gyroEnabled);
    // (360 wy, -360 wx, 360 wz) degrees per second.
    EXPECT_FLOAT_EQ(Value(Joy::kMplsRateX), 72.0f);
    EXPECT_FLOAT_EQ(Value(Joy::kMplsRateY), -36.0f);
    EXPECT_FLOAT_EQ(Value(Joy::kMplsRateZ), 90.0f);

    Joy::Calibrate(0);
    Joy::StopCalibration(-1);
    EXPECT_FALSE(Joy::IsControllerCalibrating(0));
    EXPECT_FALSE(host::GetWPADChannel(0).calibrating);
}

// Without MotionPlus enabled the request does not even reach the library, as the count of starts
// shows.
TEST_F(JoystickTest, CalibrationNeedsMplsOn) {
    Connect(0);
    Joy::Calibrate(0);
    EXPECT_FALSE(Joy::IsControllerCalibrating(0));
    EXPECT_EQ(host::GetWPADChannel(0).calibrationStarts, 0);
}

TEST_F(JoystickTest, MplsOrientationComesFromTheLibrary) {
    Connect(0, WPAD_DEV_MOTION_PLUS);
    KPADStatus r = Report(WPAD_DEV_MOTION_PLUS);
    // Library axes turned 90 degrees: X = (0, 0, -1), Y = (0, 1, 0), Z = (1, 0, 0).
    r.mpls.dir = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    Frame(r);
    // Rows C(X) = (0, 1, 0), -C(Z) = (-1, 0, 0), -C(Y) = (0, 0, 1): a heading of 90.
    const mBasis& o = Platform::s_controllers[0].remoteMotion.orientation;
    EXPECT_TRUE(o.X.ApproxEqual(mVec3(0, 1, 0), 1e-6f));
    EXPECT_TRUE(o.Y.ApproxEqual(mVec3(-1, 0, 0), 1e-6f));
    EXPECT_TRUE(o.Z.ApproxEqual(mVec3(0, 0, 1), 1e-6f));
    EXPECT_NEAR(Value(Joy::kMplsHeading), 90.0f, 1e-4f);
    // The library's own axes are kept unconverted, because they go back to the library as the base
    // for attitude correction.
    EXPECT_EQ(Platform::s_controllers[0].mplsDirection.X.z, -1.0f);
    Joy::ZeroMpls(-1);
    // Zeroing reaches channel 3 too, although only channel 0 is connected.
    EXPECT_EQ(host::GetWPADChannel(3).mplsDirection.Y.y, 1.0f);
}

TEST_F(JoystickTest, MotionInputsFollowTheAccelerometer) {
    Connect(0, WPAD_DEV_NUNCHUK);
    KPADStatus r = Report(WPAD_DEV_NUNCHUK);
    r.acc = {0.0f, -1.0f, 0.0f};          // engine sample (0, 0, 1)
    r.nunchuk.acc = {0.6f, 0.0f, -0.8f};  // engine sample (0.6, 0.8, 0)
    Frame(r);
    EXPECT_FLOAT_EQ(Value(Joy::kRemoteAccelX + 2), 1.0f);
    // The fourth value of each group is the length of the sample: for the Nunchuk, 0.36 + 0.64 =
    // 1.
    EXPECT_FLOAT_EQ(Value(Joy::kRemoteAccelX + 3), 1.0f);
    EXPECT_FLOAT_EQ(Value(Joy::kExtAccelX), 0.6f);
    EXPECT_FLOAT_EQ(Value(Joy::kExtAccelX + 1), 0.8f);
    EXPECT_FLOAT_EQ(Value(Joy::kExtAccelX + 3), 1.0f);

    // Without a Nunchuk its motion is cleared: no acceleration.
    Joy::SetExtensionEnabled(0, false);
    Frame(r);
    // The report still carries the Nunchuk's acceleration, but with extensions off it is not used.
    // The remote's motion carries on.
    EXPECT_EQ(Value(Joy::kExtAccelX + 3), 0.0f);
    EXPECT_FLOAT_EQ(Value(Joy::kRemoteAccelX + 3), 1.0f);
}

TEST_F(JoystickTest, ZeroAccelPosVelResetsIntegration) {
    // Different slots are prepared, so that the call for all controllers and the one for a single
    // extension are checked apart from each other.
    Platform::s_controllers[1].remoteMotion.integrationState = 2;
    Platform::s_controllers[1].remoteMotion.integrationTime = 1.0f;
    Platform::s_controllers[2].extensionMotion.integrationState = 3;
    Joy::ZeroMainAccelPosVel(-1);
    Joy::ZeroExtAccelPosVel(2);
    EXPECT_EQ(Platform::s_controllers[1].remoteMotion.integrationState, 0);
    EXPECT_FALSE(Platform::s_controllers[1].remoteMotion.IntegrationValid());
    EXPECT_EQ(Platform::s_controllers[2].extensionMotion.integrationState, 0);
}

TEST_F(JoystickTest, UninitializeStopsMotorsAndReleasesTheWorkArea) {
    ASSERT_NE(host::KPADWorkArea(), nullptr);
    EXPECT_EQ(host::KPADWorkArea(), Platform::s_pWorkArea);
    EXPECT_TRUE(host::GetWPADChannel(3).connectCallbackSet);
    Joy::PlatformUninitialize();
    EXPECT_EQ(host::KPADWorkArea(), nullptr);
    // Shutting down sends the stop to an unconnected channel too, unlike the master switch, which
    // leaves those out.
    EXPECT_EQ(host::GetWPADChannel(3).motorCommands, std::vector<u32>({WPAD_MOTOR_STOP}));
    // Stop shuts the layer down once more, so it is brought back up to keep the calls paired.
    ASSERT_TRUE(Joy::PlatformInitialize());  // for TearDown
}

}  // namespace
