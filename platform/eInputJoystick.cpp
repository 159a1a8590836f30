// The generic half of the game controllers: the frame update over the 95 input
// records (sticks, spins, edge-tracked buttons, pointer, idle, battery, rumble
// pulses) and the operations scripts and the interface call.
#include "platform/eInputJoystick.h"

#include <climits>

#include "core/cCommandLine.h"
#include "math/mMath.h"
#include "math/mVec.h"
#include "platform/eConfigBase.h"
#include "platform/eConfigWii.h"
#include "platform/eVideo.h"

// Turns each controller's raw readings into sticks, spins, button edges and a pointer position,
// all kept in s_state. Update copies last frame's state, lets the platform half write new raw
// values, and then works through the steps in order, because later ones read what earlier ones
// stored: spins use the scaled stick axes, the simulated pointer uses the right stick, and the
// idle test looks at every value. Rumble goes out last, and only while both the master count and
// the controller's own flag allow it.
eInputJoystick::eInputState eInputJoystick::s_state[kMaxControllers];
// A count rather than a flag: the motors may run while it is above 0.
int eInputJoystick::s_nMasterRumbleEnabled = 1;
bool eInputJoystick::s_bSimulatedPointerEnabled = false;

// The row of -1 ends the loop in Update. The row number also indexes spinAngles, so another stick
// needs another element there.
const eInputJoystick::eThumbStick eInputJoystick::s_thumbSticks[3] = {
    {kLeftStickX, kLeftStickY, kLeftStickMagnitude, kLeftStickAngle, kLeftSpinCW, kLeftSpinCCW},
    {kRightStickX, kRightStickY, kRightStickMagnitude, kRightStickAngle, kRightSpinCW, kRightSpinCCW},
    {-1, -1, -1, -1, -1, -1},
};

// Both ends of a range are included, and the row of -1 ends the loop.
const eInputJoystick::eButtonRange eInputJoystick::s_buttonRanges[4] = {
    {kUnused4, kSelect},
    {kConfirm, kAnyButton},
    {kRemoteHome, kClassicHome},
    {-1, -1},
};

namespace {

// Stops at exactly 0, which the battery timers test for: 5 ticks less 10 gives 0, not -5.
cTimeValue Max0(cTimeValue t, cTimeValue dt) {
    t -= dt;
    return static_cast<int>(t) < 0 ? cTimeValue(0) : t;
}

}  // namespace

void eInputJoystick::eInputState::Reset() {
    for (eButtonState& b : buttons) b = eButtonState();
    lastPressed = kAnyButton;
    // Starting as present gives an absent controller one update with changed set; starting as
    // absent, it would be skipped without a report.
    present = true;
    changed = false;
    extensionChanged = false;
    batteryLow = false;
    batteryWarningTimer = 0;
    batteryCheckTimer = 0;
    rumbleEnabled = true;
    pointerEnabled = false;
    pointerMoved = false;
    pointerOnScreen = false;
    simulatedPointer[0] = simulatedPointer[1] = 0.0f;
    idleTime = 0;
    rumbleIntensity = 0.0f;
    spinAngles[0] = spinAngles[1] = 0.0f;
}

// Read anew on each call, so a changed configuration takes effect at the next update. Without one,
// or with one that is not an eConfigWii, the fields concerned keep the defaults of eTuning.
eInputJoystick::eTuning eInputJoystick::GetTuning() {
    eTuning t;
    const eConfigBase* base = eConfigBase::s_pInstance;
    if (base) {
        t.stickDeadZone = base->fStickDeadZone;
        t.stickSaturation = base->fStickSaturation;
        t.buttonDeadZone = base->fButtonDeadZone;
        t.pointerSpeed = base->fPointerSpeed;
        t.batteryInterval = base->fBatteryInterval;
    }
    if (const eConfigWii* wii = dcast<const eConfigWii*>(base)) {
        t.maxControllers = wii->nMaxControllers;
        t.classicController = wii->bClassicController;
        t.sidewaysRemote = wii->bSidewaysRemote;
    }
    return t;
}

// --- Life and frame ----------------------------------------------------------------

bool eInputJoystick::Initialize() {
    if (!PlatformInitialize()) return false;
    // This takes the count from its initial 1 to 0, which also stops every motor.
    if (cGetCommandLineValue("noRumble", nullptr)) SetMasterRumbleEnabled(false);
    return true;
}

void eInputJoystick::Reset() {
    for (eInputState& s : s_state) s.Reset();
    StopRumble(-1);
}

void eInputJoystick::RecheckPresent() {
    for (eInputState& s : s_state) s.present = true;
}

void eInputJoystick::ResetUI() {
    for (eInputState& s : s_state)
        for (int b = kConfirm; b <= kAnyButton; ++b) ResetUIButton(s.buttons[b]);
}

cTimeValue eInputJoystick::GetIdleTime(int i) {
    // For -1 the least idle time wins, so one controller in use keeps the answer low: 900, 0 and
    // 400 give 0.
    if (i == -1) {
        cTimeValue least = s_state[0].idleTime;
        for (int k = 1; k < kMaxControllers; ++k)
            if (static_cast<int>(s_state[k].idleTime) < static_cast<int>(least)) least = s_state[k].idleTime;
        return least;
    }
    return ValidController(i) ? s_state[i].idleTime : cTimeValue(0);
}

void eInputJoystick::ResetIdleTime(int i) {
    ForControllers(i, [](int k) { s_state[k].idleTime = 0; });
}

int eInputJoystick::GetFirstPresentController() {
    // Asks the platform directly, so the answer can be newer than the present flag stored by the
    // last Update.
    for (int i = 0; i < kMaxControllers; ++i)
        if (PlatformControllerPresent(i)) return i;
    return -1;
}

eInput::eButtonState* eInputJoystick::GetButtonState(int i, eButton b) {
    if (!ValidController(i) || b < 0 || b >= kNumButtons) return nullptr;
    // Points into the live state, so what the caller sees changes with the next Update.
    return &s_state[i].buttons[b];
}

bool eInputJoystick::IsPointerEnabled(int i) {
    return ValidController(i) && s_state[i].present && s_state[i].pointerEnabled;
}

void eInputJoystick::Update(cTimeValue dt, bool readDevices, bool countIdle) {
    PlatformPreUpdate();
    const eTuning tuning = GetTuning();

    for (int i = 0; i < kMaxControllers; ++i) {
        eInputState& s = s_state[i];
        eInputState previous;

        // 1. Presence and the raw values.
        if (readDevices) {
            // A controller that has just gone passes once more with its values cleared, which
            // gives held buttons their release; from the next update on it is skipped entirely.
            if (!CheckPresent(PlatformControllerPresent(i), s.present, s.changed)) continue;
            // Has to come before ClearValues: the edges, the spin and the pointer movement are all
            // worked out against these old values.
            previous = s;
            ClearValues(s.buttons, kNumButtons);
            if (ShouldHandleBatteryChecking()) UpdateBattery(i, dt);
            if (s.present) PlatformUpdate(i, dt);
        } else {
            previous = s;
            FreezePressTimes(s.buttons, kNumButtons);
        }

        // 2. Thumb sticks.
        const float d = tuning.stickDeadZone;
        const float sat = tuning.stickSaturation;
        for (int k = 0; s_thumbSticks[k].x != -1; ++k) {
            const eThumbStick& st = s_thumbSticks[k];
            const float x = s.buttons[st.x].m_fValue;
            const float y = s.buttons[st.y].m_fValue;
            // The dead zone applies to the length of the stick vector, not to each axis, so the
            // direction is kept. With d and sat both 0.2, x 0.3 and y 0.4 have length 0.5, m is
            // 0.3 / 0.6 = 0.5, and the axes become 0.15 and 0.2.
            const float range = (1.0f - sat) - d;
            float m = 0.0f;
            // Zones that meet or overlap (bad tuning data) leave nothing to stretch.
            if (range > 0.0f) m = (mClamp(mSqrt(x * x + y * y), d, 1.0f - sat) - d) / range;
            s.buttons[st.magnitude] = m;
            s.buttons[st.x] = x * m;
            s.buttons[st.y] = y * m;
            // The zones are 0 because the axis is already shaped; this call only adds edges and
            // times.
            s.buttons[st.x].Update(previous.buttons[st.x], 0.0f, 0.0f);
            s.buttons[st.y].Update(previous.buttons[st.y], 0.0f, 0.0f);
            // Degrees from the positive y axis, growing towards negative x: x = 1, y = 0 gives
            // -90. The next line turns -180 into 180, so that direction has a single value.
            float angle = mATan2(-x, y);
            if (angle <= -180.0f) angle += 360.0f;
            // Stored without Update, which would clamp the degrees to the range -1 to 1.
            s.buttons[st.angle] = angle;
            s.spinAngles[k] = CheckThumb360(s.spinAngles[k], &s, &previous, st);
            s.buttons[st.spinCW].Update(previous.buttons[st.spinCW], 0.0f, 0.0f);
            s.buttons[st.spinCCW].Update(previous.buttons[st.spinCCW], 0.0f, 0.0f);
        }

        // 3. The edge-tracked buttons.
        for (int r = 0; s_buttonRanges[r].first != -1; ++r)
            UpdateButtons(s.buttons, previous.buttons, s_buttonRanges[r].first, s_buttonRanges[r].last,
                          tuning.buttonDeadZone, 0.0f, &s.lastPressed);

        // 4. Pointer.
        if (s.present && s.pointerEnabled) UpdatePointer(i, previous);

        // 5. Idle: any value that moved counts as use.
        bool unchanged = true;
        // Compares values only. The held time of a button grows while it is down, so comparing
        // whole records would never find a steadily held button idle.
        for (int b = 0; b < kNumButtons && unchanged; ++b)
            unchanged = s.buttons[b].m_fValue == previous.buttons[b].m_fValue;
        UpdateIdle(s.idleTime, unchanged, dt, countIdle);
        PlatformUpdateIdle(i, countIdle);

        // 6. Rumble pulse.
        if (static_cast<int>(s.rumblePulse) > 0) {
            // The timer is tested before it is reduced, so a pulse of 5 ticks still drives one
            // update of 10 ticks.
            s.rumbleIntensity += 1.0f;
            s.rumblePulse = Max0(s.rumblePulse, dt);
        }

        // 7. Motor.
        if (s.present && s_nMasterRumbleEnabled > 0 && s.rumbleEnabled) PlatformUpdateRumble(i);
    }
}

// Adds up how far the stick has turned, in degrees, and returns the new total; clockwise counts as
// negative. At 270 either way it sets that spin input to 1 and starts again from 0. The next
// update then writes 0, so the press lasts one update.
float eInputJoystick::CheckThumb360(float spin, eInputState* current, const eInputState* previous,
                                    const eThumbStick& stick) {
    mVec2 p(previous->buttons[stick.x].m_fValue, previous->buttons[stick.y].m_fValue);
    mVec2 c(current->buttons[stick.x].m_fValue, current->buttons[stick.y].m_fValue);
    const float cl = mSqrt(c.LengthSquared());
    // The axes are 0 inside the dead zone, so letting the stick return to the centre loses the
    // turn made so far.
    if (cl <= 0.00001f) {
        spin = 0.0f;
    } else {
        c.Scale(1.0f / cl);
        const float pl = mSqrt(p.LengthSquared());
        // A previous position at the centre stays zero and makes s zero, so the step out of the
        // centre adds no angle.
        if (pl > 0.0f) p.Scale(1.0f / pl);
        // The cross product of two unit vectors is the sine of the step. From (0, 1) to (1, 0) s
        // is 1 and a is 90, so the total drops by 90, and three such steps reach -270. An arcsine
        // never exceeds 90, which limits what one step can add.
        const float s = mClamp(c.x * p.y - c.y * p.x, -1.0f, 1.0f);
        const float a = mASin(s);
        // Turning the other way starts the count again from this step.
        if (s > 0.0f) spin = spin > 0.0f ? -a : spin - a;
        if (s < 0.0f) spin = spin < 0.0f ? -a : spin - a;
    }
    if (spin >= 270.0f) {
        current->buttons[stick.spinCCW] = 1.0f;
        current->buttons[stick.spinCW] = 0.0f;
        spin = 0.0f;
    } else if (spin <= -270.0f) {
        current->buttons[stick.spinCW] = 1.0f;
        current->buttons[stick.spinCCW] = 0.0f;
        spin = 0.0f;
    } else {
        current->buttons[stick.spinCW] = 0.0f;
        current->buttons[stick.spinCCW] = 0.0f;
    }
    return spin;
}

void eInputJoystick::UpdatePointer(int i, const eInputState& previous) {
    eInputState& s = s_state[i];
    const eTuning tuning = GetTuning();
    if (s_bSimulatedPointerEnabled) {
        const float dx = tuning.pointerSpeed * eButtonState::ComputeNormalized(s.buttons[kRightStickX].m_fValue,
                                                                               tuning.stickDeadZone,
                                                                               tuning.stickSaturation);
        const float dy = tuning.pointerSpeed * eButtonState::ComputeNormalized(s.buttons[kRightStickY].m_fValue,
                                                                               tuning.stickDeadZone,
                                                                               tuning.stickSaturation);
        // The position is summed in its own field because the button values are cleared at each
        // device read. The speed is a distance per update: at 0.02 and full deflection, crossing
        // from -1 to 1 takes 100 updates.
        s.simulatedPointer[0] = mClamp(s.simulatedPointer[0] + dx, -1.0f, 1.0f);
        s.simulatedPointer[1] = mClamp(s.simulatedPointer[1] + dy, -1.0f, 1.0f);
        s.buttons[kPointerX] = s.simulatedPointer[0];
        s.buttons[kPointerY] = s.simulatedPointer[1];
    }

    float w = 0.0f, h = 0.0f;
    eVideo::GetVirtualWidthHeight(&w, &h, nullptr, false);
    // Halved because the origin is at the centre: with a virtual width of 640, a px of 0.5 becomes
    // 160.
    w *= 0.5f;
    h *= 0.5f;

    const float px = s.buttons[kPointerX].m_fValue;
    const float py = s.buttons[kPointerY].m_fValue;
    // Tested on the unclamped position; the clamped one below stays at the edge when the pointer
    // leaves the screen.
    s.pointerOnScreen = px >= -1.0f && px < 1.0f && py >= -1.0f && py <= 1.0f;

    const float sx = mClamp(px * w, -w, w);
    const float sy = mClamp(py * h, -h, h);
    // Against the last update's position: this update's values were cleared
    // before the device was read.
    s.pointerMoved = sx != previous.buttons[kPointerScreenX].m_fValue || sy != previous.buttons[kPointerScreenY].m_fValue;
    s.buttons[kPointerScreenX] = sx;
    s.buttons[kPointerScreenY] = sy;
}

void eInputJoystick::UpdateBattery(int i, cTimeValue dt) {
    const float interval = GetTuning().batteryInterval;
    // An interval of 0 turns off both the battery check and the warning timer.
    if (interval == 0.0f) return;
    eInputState& s = s_state[i];

    // The platform is asked only when the timer has run out, and batteryLow keeps its answer in
    // between.
    if (static_cast<int>(s.batteryCheckTimer) == 0) {
        s.batteryLow = PlatformControllerBatteryLow(i);
        s.batteryCheckTimer = 9000;  // 15 s
    } else {
        s.batteryCheckTimer = Max0(s.batteryCheckTimer, dt);
    }

    if (s.batteryLow) {
        if (static_cast<int>(s.batteryWarningTimer) == 0) {
            // The interval is data: keep the tick count inside what a time value holds.
            const float ticks = interval * 600.0f;
            // The limits are tested before the cast, since converting a float too large for an int
            // is undefined. An interval of 30 gives 18000 ticks, and a negative one gives 0.
            s.batteryWarningTimer = ticks <= 0.0f ? 0 : ticks >= static_cast<float>(INT_MAX) ? INT_MAX
                                                                                               : static_cast<int>(ticks);
        } else {
            s.batteryWarningTimer = Max0(s.batteryWarningTimer, dt);
        }
    } else {
        // With the timer at 0, the next low reading loads a full interval at once.
        s.batteryWarningTimer = 0;
    }
}

// --- Drawing -------------------------------------------------------------------------

bool eInputJoystick::WillDraw() {
    // Uses the same three conditions as DrawPointer, so true means that at least one pointer gets
    // as far as DrawCursor.
    for (const eInputState& s : s_state)
        if (s.present && s.pointerEnabled && s.pointerSprite.Resolves()) return true;
    return false;
}

void eInputJoystick::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    for (int i = 0; i < kMaxControllers; ++i) DrawPointer(i, dc, camera, frame);
}

void eInputJoystick::DrawPointer(int i, eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    if (!ValidController(i)) return;
    const eInputState& s = s_state[i];
    if (!s.present || !s.pointerEnabled || !s.pointerSprite.Resolves()) return;
    eInput::DrawCursor(dc, camera, frame, s.pointerSprite,
                       mVec2(s.buttons[kPointerScreenX].m_fValue, s.buttons[kPointerScreenY].m_fValue));
}

// --- Rumble --------------------------------------------------------------------------

void eInputJoystick::SetMasterRumbleEnabled(bool enabled) {
    if (enabled) {
        // Calls have to balance: after two disables the count is -1, and it takes two enables to
        // get the motors running again. They are stopped just once, on the step to 0.
        ++s_nMasterRumbleEnabled;
    } else if (--s_nMasterRumbleEnabled == 0) {
        StopRumble(-1);
    }
}

void eInputJoystick::SetRumbleEnabled(int i, bool on) {
    if (!ValidController(i)) return;
    s_state[i].rumbleEnabled = on;
    // Update no longer calls PlatformUpdateRumble once the flag is off, so a running motor has to
    // be stopped here.
    if (!on) StopRumble(i);
}

// Reports the controller's own flag; the master count may still hold the motor off.
bool eInputJoystick::IsRumbleEnabled(int i) { return ValidController(i) && s_state[i].rumbleEnabled; }
