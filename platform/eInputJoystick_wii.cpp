// The console half of the game controllers: reading the controller library once a
// frame, the mapping of its reports onto the generic inputs, extensions and data
// formats, MotionPlus, rumble motors, speakers and the library's callbacks.
#include "platform/eInputJoystick_wii.h"

#include "core/cMem.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "platform/eInputJoystick.h"
#include "sdk/os_interrupt.h"
#include "sdk/wpad.h"

// Shared by the frame code and the library callbacks: the callbacks set the extension kind, the
// error state and the speaker flag, and the next PlatformUpdate acts on them.
eInputJoystickPlatform::eController eInputJoystickPlatform::s_controllers[4];
void* eInputJoystickPlatform::s_pWorkArea = nullptr;
bool eInputJoystickPlatform::s_bInitialized = false;

using Platform = eInputJoystickPlatform;
using Joy = eInputJoystick;

namespace {

// The allocation and the release of the MotionPlus work area both pass this same tag.
const char kWorkAreaTag[] = "KPADWorkArea";


// Index check for the library callbacks, which pass the channel as a long. Here -1 is simply out
// of range; it does not mean all four as it does in ForControllers.
bool ValidChannel(long i) { return i >= 0 && i < Joy::kMaxControllers; }

// Clears the motor flag together with the stop command, because PlatformUpdateRumble starts a
// motor only while the flag is 0. Stopping the motor without clearing the flag would swallow the
// next request.
void StopMotor(int i) {
    Platform::s_controllers[i].motor = 0;
    WPADControlMotor(i, WPAD_MOTOR_STOP);
}

// Library axes to engine axes.
mVec3 C(const Vec& v) { return mVec3(v.x, -v.z, -v.y); }

float Flag(bool on) { return on ? 1.0f : 0.0f; }
// Tests one button of a hold mask and gives exactly 0 or 1: a mask of 0x0C tested with 0x08 gives
// 1.0, with 0x02 it gives 0.0.
float Bit(u32 mask, u32 bit) { return Flag((mask & bit) != 0); }

// Fills four consecutive inputs, the components and then the length. With first = 42 and the
// vector (3, 4, 0), inputs 42 to 45 become 3, 4, 0 and 5.
void PutVector(eInput::eButtonState* b, int first, const mVec3& v) {
    b[first] = v.x;
    b[first + 1] = v.y;
    b[first + 2] = v.z;
    b[first + 3] = v.Length();
}

// Writes eighteen inputs, four vectors of four and two angles, in the order of the enum. Starting
// at kExtAccelX (60) the last one is 77, just below kPointerX (78), so a value added here would
// overwrite the pointer unless the enum moves too.
void PutMotion(eInput::eButtonState* b, int first, const eMotionTrackingState& m) {
    PutVector(b, first, m.meanAccel);
    PutVector(b, first + 4, m.meanLinearAccel);
    PutVector(b, first + 8, m.velocity);
    PutVector(b, first + 12, m.position);
    b[first + 16] = m.GetGravityPitch();
    b[first + 17] = m.GetGravityRoll();
}

}  // namespace

// --- Life -----------------------------------------------------------------------------

bool eInputJoystick::PlatformInitialize() {
    // A second start keeps the area it already has.
    if (!Platform::s_pWorkArea) Platform::s_pWorkArea = cPlatformMalloc(KPADGetMplsWorkSize(), 32, false, kWorkAreaTag);
    // Without the work area the start fails before any library call that depends on it, and no
    // callback is installed.
    if (!Platform::s_pWorkArea) return false;
    KPADSetMplsWorkarea(Platform::s_pWorkArea);
    KPADReset();
    for (int i = 0; i < kMaxControllers; ++i) {
        Platform::eController& c = Platform::s_controllers[i];
        KPADSetConnectCallback(i, Platform::ConnectCallback);
        c.reserved = 0.0f;
        c.motor = 0;
        c.extensionKind = Platform::kExtensionNone;
        // Extensions start out allowed; SetExtensionEnabled can mask them later without the
        // library being told.
        c.extensionEnabled = true;
    }
    Platform::s_bInitialized = true;
    return true;
}

void eInputJoystick::PlatformUninitialize() {
    for (int i = 0; i < kMaxControllers; ++i) StopMotor(i);
    // The library lets go of the work area before it is freed.
    KPADSetMplsWorkarea(nullptr);
    if (Platform::s_pWorkArea) cPlatformFree(Platform::s_pWorkArea, false, kWorkAreaTag);
    Platform::s_pWorkArea = nullptr;
}

// --- Reading ---------------------------------------------------------------------------

void eInputJoystick::PlatformPreUpdate() {
    eHomeButtonHooks::CheckButtonPressed();
    const eTuning tuning = GetTuning();

    // Reads every allowed channel into its record. PlatformUpdate later maps that record onto the
    // inputs, so this has to run first in a frame for the inputs to be current.
    for (int i = 0; i < kMaxControllers; ++i) {
        // Channels above the configured limit are read only while the Home Button menu is up. With
        // the default limit of 1, the loop normally ends after channel 0.
        if (i >= tuning.maxControllers && !Platform::HomeMenuShown()) break;
        Platform::eController& c = Platform::s_controllers[i];

        KPADStatus reports[Platform::kReadReports];
        int n = KPADRead(i, reports, Platform::kReadReports);
        // Keeps the loops below inside the local array, whatever count the library returns.
        if (n > Platform::kReadReports) n = Platform::kReadReports;
        // No new report, or a failed one: the record keeps its last contents. From here on n is at
        // least 1, which the division further down relies on.
        if (n <= 0 || reports[0].wpadErr != WPAD_ERR_NONE) continue;

        // Starts as unknown, so a probe that does not fill in a type sends the controller through
        // SetExtension into the identifying state instead of guessing a kind.
        u32 type = WPAD_DEV_UNKNOWN;
        const bool connected = WPADProbe(i, &type) != WPAD_ERR_NO_CONTROLLER;
        // Only the step from unconnected to connected sets up the extension and the speaker; doing
        // it each frame would keep sending the data format and speaker commands again.
        if (connected && !c.connected) {
            Platform::SetExtension(i, type);
            WPADSetExtensionCallback(i, Platform::ExtensionCallback);
            if (!Platform::HomeMenuShown()) EnableControllerSpeaker(i, true);
        }
        c.connected = connected;

        // The newest report, with the accelerometer values taken over the whole frame.
        c.report = reports[0];
        KPADStatus& r = c.report;
        // The copy already holds the values of report 0, and the loop below adds report 0 again.
        // Without clearing these fields first it would count twice.
        r.acc = {0, 0, 0};
        r.accValue = r.accSpeed = r.distSpeed = 0.0f;
        r.nunchuk.acc = {0, 0, 0};
        r.nunchuk.accValue = r.nunchuk.accSpeed = 0.0f;
        for (int k = 0; k < n; ++k) {
            const KPADStatus& s = reports[k];
            r.acc.x += s.acc.x;
            r.acc.y += s.acc.y;
            r.acc.z += s.acc.z;
            r.accValue += s.accValue;
            r.accSpeed += s.accSpeed;
            r.nunchuk.acc.x += s.nunchuk.acc.x;
            r.nunchuk.acc.y += s.nunchuk.acc.y;
            r.nunchuk.acc.z += s.nunchuk.acc.z;
            r.nunchuk.accValue += s.nunchuk.accValue;
            r.nunchuk.accSpeed += s.nunchuk.accSpeed;
            r.distSpeed += s.distSpeed;
        }
        // Accelerations become averages, while accSpeed and distSpeed stay sums, the change over
        // the whole frame. Three reports with acc.x of 0.9, 1.0 and 1.1 give 1.0; three with an
        // accSpeed of 0.1 give 0.3.
        const float inv = 1.0f / static_cast<float>(n);
        r.acc = {r.acc.x * inv, r.acc.y * inv, r.acc.z * inv};
        r.accValue *= inv;
        r.nunchuk.acc = {r.nunchuk.acc.x * inv, r.nunchuk.acc.y * inv, r.nunchuk.acc.z * inv};
        r.nunchuk.accValue *= inv;

        // Looks at the kind alone and not at extensionEnabled. If the extension is disabled,
        // PlatformUpdate clears its tracker in the same frame, so these samples do not reach the
        // inputs.
        const bool nunchuk =
            c.extensionKind == Platform::kExtensionNunchuk || c.extensionKind == Platform::kExtensionMotionPlus;
        // The motion trackers get each report separately, not the average, so short movements
        // within a frame are not flattened before they are integrated.
        for (int k = 0; k < n; ++k) {
            c.remoteMotion.AddAccelerationSample(C(reports[k].acc));
            if (nunchuk) c.extensionMotion.AddAccelerationSample(C(reports[k].nunchuk.acc));
        }
    }
}

// A busy channel counts as present: the controller is there but occupied with another command.
// Treating it as absent would report short false disconnections.
bool eInputJoystick::PlatformControllerPresent(int i) {
    if (!ValidController(i)) return false;
    const s32 err = WPADProbe(i, nullptr);
    return err == WPAD_ERR_NONE || err == WPAD_ERR_BUSY;
}

// Answers false whenever the state cannot be read, so an absent controller or a failed query never
// raises a low-battery warning.
bool eInputJoystick::PlatformControllerBatteryLow(int i) {
    if (!ValidController(i) || !PlatformControllerPresent(i)) return false;
    WPADInfo info;
    if (WPADGetInfo(i, &info) != WPAD_ERR_NONE) return false;
    return info.lowBattery != 0;
}

void eInputJoystick::PlatformUpdateIdle(int, bool) {}

// --- Mapping ---------------------------------------------------------------------------

void eInputJoystick::PlatformUpdate(int i, cTimeValue dt) {
    // The early returns here and in step 2 leave the other inputs untouched; what they then hold
    // is up to the caller.
    if (!ValidController(i)) return;
    const eTuning tuning = GetTuning();
    Platform::eController& c = Platform::s_controllers[i];
    eInputState& s = s_state[i];
    eButtonState* b = s.buttons;
    const KPADStatus& r = c.report;

    // 1. Refused controllers and failed reads.
    if ((i >= tuning.maxControllers && !Platform::HomeMenuShown()) || r.wpadErr != WPAD_ERR_NONE) return;

    // 2. An extension still being identified: only Home until it has had its time.
    if (c.extensionKind == Platform::kExtensionIdentifying) {
        // Time is collected frame by frame, and until it reaches kIdentifyTicks the rest of the
        // mapping is skipped. Home is still passed on, so that button works while an extension is
        // being recognised.
        if (static_cast<int>(c.identifyTimer) < Platform::kIdentifyTicks) {
            c.identifyTimer += dt;
            b[kRemoteHome] = Bit(r.hold, WPAD_BUTTON_HOME);
            return;
        }
        u32 type = WPAD_DEV_UNKNOWN;
        // Once the time is up the device type is asked for again. On success SetExtension picks
        // the kind, and this same frame goes on with it; on failure the wait starts over from
        // zero.
        if (WPADProbe(i, &type) == WPAD_ERR_NONE)
            Platform::SetExtension(i, type);
        else
            c.identifyTimer = 0;
    }

    // 3. A change of extension.
    if (c.extensionKind != c.previousExtensionKind) {
        // Remembering the kind makes the change show up once. PlatformUpdateRumble also reads this
        // remembered kind, so its Classic Controller test follows the mapping and not the
        // callback.
        c.previousExtensionKind = c.extensionKind;
        s.extensionChanged = true;
        s.changed = true;
    } else if (!Platform::HomeMenuShown()) {
        // The flag normally lasts one update. While the Home Button menu is up it is held, so a
        // change made during the menu is still visible to the game afterwards.
        s.extensionChanged = false;
    }

    // The Classic Controller must be both configured and enabled. If either is missing, the
    // controller is mapped as a plain remote through the branch below, with its stick inputs at
    // zero.
    const bool classic = (c.extensionKind == Platform::kExtensionClassic ||
                          c.extensionKind == Platform::kExtensionMotionPlusClassic) &&
                         tuning.classicController && c.extensionEnabled;
    if (classic) {
        // 4. Classic Controller.
        const KPADClassicStatus& cl = r.classic;
        b[kLeftStickX] = cl.lstick.x;
        b[kLeftStickY] = cl.lstick.y;
        b[kRightStickX] = cl.rstick.x;
        b[kRightStickY] = cl.rstick.y;
        b[kUp] = Bit(cl.hold, WPAD_CL_BUTTON_UP);
        b[kDown] = Bit(cl.hold, WPAD_CL_BUTTON_DOWN);
        b[kLeft] = Bit(cl.hold, WPAD_CL_BUTTON_LEFT);
        b[kRight] = Bit(cl.hold, WPAD_CL_BUTTON_RIGHT);
        b[kLeftShoulder] = Bit(cl.hold, WPAD_CL_TRIGGER_L);
        b[kLeftShoulder2] = Bit(cl.hold, WPAD_CL_TRIGGER_ZL);
        b[kRightShoulder] = Bit(cl.hold, WPAD_CL_TRIGGER_R);
        b[kRightShoulder2] = Bit(cl.hold, WPAD_CL_TRIGGER_ZR);
        b[kFace1] = Bit(cl.hold, WPAD_CL_BUTTON_B);
        b[kFace2] = Bit(cl.hold, WPAD_CL_BUTTON_A);
        b[kFace3] = Bit(cl.hold, WPAD_CL_BUTTON_Y);
        b[kFace4] = Bit(cl.hold, WPAD_CL_BUTTON_X);
        b[kExtra1] = 0.0f;
        b[kExtra2] = 0.0f;
        b[kStart] = Bit(cl.hold, WPAD_CL_BUTTON_PLUS);
        b[kSelect] = Bit(cl.hold, WPAD_CL_BUTTON_MINUS);
        b[kClassicHome] = Bit(cl.hold, WPAD_CL_BUTTON_HOME);
        // Confirm is the A button here, which sits on kFace2, whereas on the upright remote A sits
        // on kFace1. That is why the two branches derive kConfirm and kBack from opposite face
        // inputs.
        b[kConfirm] = Flag(b[kFace2].m_fValue != 0.0f);
        b[kBack] = Flag(b[kFace1].m_fValue != 0.0f);
        b[kAlternate1] = Flag(b[kLeftShoulder].m_fValue != 0.0f);
        b[kAlternate2] = Flag(b[kRightShoulder].m_fValue != 0.0f);
    } else {
        // 5. The remote, upright or sideways, with or without a Nunchuk.
        const bool nunchuk = (c.extensionKind == Platform::kExtensionNunchuk ||
                              c.extensionKind == Platform::kExtensionMotionPlus) &&
                             c.extensionEnabled;
        b[kLeftStickX] = nunchuk ? r.nunchuk.stick.x : 0.0f;
        b[kLeftStickY] = nunchuk ? r.nunchuk.stick.y : 0.0f;
        b[kRightStickX] = 0.0f;
        b[kRightStickY] = 0.0f;
        // The remote has no shoulder buttons. Zeroing inputs 10 to 13 keeps values from a Classic
        // Controller used earlier from staying pressed.
        for (int k = kLeftShoulder; k <= kRightShoulder2; ++k) b[k] = 0.0f;
        const u32 h = r.hold;
        // The Nunchuk's C and Z arrive in the same mask as the remote's own buttons, so a disabled
        // extension has to have them removed here.
        const u32 cz = c.extensionEnabled ? h : (h & ~(WPAD_BUTTON_C | WPAD_BUTTON_Z));
        // Held sideways, the direction pad is turned by a quarter: its right button points up for
        // the player and its up button points left. With a usable Nunchuk the remote is taken as
        // upright, whatever the setting says.
        if (tuning.sidewaysRemote && !nunchuk) {
            b[kUp] = Bit(h, WPAD_BUTTON_RIGHT);
            b[kDown] = Bit(h, WPAD_BUTTON_LEFT);
            b[kLeft] = Bit(h, WPAD_BUTTON_UP);
            b[kRight] = Bit(h, WPAD_BUTTON_DOWN);
            b[kFace1] = Bit(h, WPAD_BUTTON_2);
            b[kFace2] = Bit(h, WPAD_BUTTON_1);
            b[kFace3] = Bit(h, WPAD_BUTTON_A);
            b[kFace4] = Bit(h, WPAD_BUTTON_B);
            b[kExtra1] = Bit(cz, WPAD_BUTTON_C);
            b[kExtra2] = Bit(cz, WPAD_BUTTON_Z);
            b[kAlternate1] = Flag(b[kFace4].m_fValue != 0.0f);
            b[kAlternate2] = Flag(b[kFace3].m_fValue != 0.0f);
        } else {
            b[kUp] = Bit(h, WPAD_BUTTON_UP);
            b[kDown] = Bit(h, WPAD_BUTTON_DOWN);
            b[kLeft] = Bit(h, WPAD_BUTTON_LEFT);
            b[kRight] = Bit(h, WPAD_BUTTON_RIGHT);
            b[kFace1] = Bit(h, WPAD_BUTTON_A);
            b[kFace2] = Bit(h, WPAD_BUTTON_B);
            b[kFace3] = Bit(cz, WPAD_BUTTON_C);
            b[kFace4] = Bit(cz, WPAD_BUTTON_Z);
            b[kExtra1] = Bit(h, WPAD_BUTTON_1);
            b[kExtra2] = Bit(h, WPAD_BUTTON_2);
            b[kAlternate1] = Flag(b[kExtra1].m_fValue != 0.0f);
            b[kAlternate2] = Flag(b[kExtra2].m_fValue != 0.0f);
        }
        b[kStart] = Bit(h, WPAD_BUTTON_PLUS);
        b[kSelect] = Bit(h, WPAD_BUTTON_MINUS);
        // Follows the face inputs, so it fits both ways of holding the remote: confirm is A
        // upright and 2 sideways, back is B upright and 1 sideways.
        b[kConfirm] = Flag(b[kFace1].m_fValue != 0.0f);
        b[kBack] = Flag(b[kFace2].m_fValue != 0.0f);
    }

    // 6. Common to both.
    if (b[kRemoteHome].m_fValue == 0.0f) b[kRemoteHome] = Bit(r.hold, WPAD_BUTTON_HOME);
    const bool start = b[kStart].m_fValue != 0.0f;
    b[kPause] = Flag(start);
    b[kMenu] = Flag(start);
    b[kAccept] = Flag(b[kConfirm].m_fValue != 0.0f || start);
    const float sx = b[kLeftStickX].m_fValue;
    const float sy = b[kLeftStickY].m_fValue;
    // Navigation joins the direction pad with the left stick beyond half its travel. The
    // comparison is strict: 0.5 does nothing, 0.51 moves.
    bool left = b[kLeft].m_fValue != 0.0f || sx < -0.5f;
    bool right = b[kRight].m_fValue != 0.0f || sx > 0.5f;
    bool up = b[kUp].m_fValue != 0.0f || sy > 0.5f;
    bool down = b[kDown].m_fValue != 0.0f || sy < -0.5f;
    // Opposite directions cancel. The pad held left with the stick at 0.6 sets both left and
    // right, and the result is no horizontal movement.
    if (left && right) left = right = false;
    if (up && down) up = down = false;
    b[kNavigateLeft] = Flag(left);
    b[kNavigateRight] = Flag(right);
    b[kNavigateUp] = Flag(up);
    b[kNavigateDown] = Flag(down);
    bool any = false;
    // Covers inputs 10 to 21: shoulders, face buttons, extras, start and select. Directions,
    // sticks and Home do not count as any button.
    for (int k = kLeftShoulder; k <= kSelect; ++k) any = any || b[k].m_fValue != 0.0f;
    b[kAnyButton] = Flag(any);

    // 7. Motion.
    const float t = eConfigBase::s_updateTime.GetSeconds();
    if (c.extensionKind == Platform::kExtensionMotionPlusOnly || c.extensionKind == Platform::kExtensionMotionPlus) {
        if (c.calibrating) {
            // Calibration is driven from here, one step per update, until the library returns 0.
            // Meanwhile no gyro sample or orientation is handed to the tracker.
            if (KPADWorkMplsCalibration(i) == 0.0f) c.calibrating = false;
        } else {
            // Kept because EnableMplsAttitudeCorrection gives this record to the library as the
            // base direction.
            c.mplsDirection = r.mpls.dir;
            // C maps the library's Z onto the negative engine y and its Y onto the negative engine
            // z, so both are negated and the rows swapped. An identity direction from the library
            // thus gives the engine's identity: Z (0, 0, 1) becomes (0, -1, 0), then (0, 1, 0).
            mVec3 y = C(r.mpls.dir.Z);
            mVec3 z = C(r.mpls.dir.Y);
            y.Negate();
            z.Negate();
            c.remoteMotion.SetGyroEnabled(true);
            const Vec& w = r.mpls.angularVelocity;
            // The library counts in turns per second and the inputs in degrees per second, so 0.25
            // becomes 90.
            c.remoteMotion.AddAngularRateSample(mVec3(360.0f * w.y, -360.0f * w.x, 360.0f * w.z));
            c.remoteMotion.SetSuppliedOrientation(mBasis(C(r.mpls.dir.X), y, z));
        }
    } else {
        c.remoteMotion.SetGyroEnabled(false);
    }
    if (classic)
        c.remoteMotion.Clear();
    else
        c.remoteMotion.Update(t);
    // The same condition as for the Nunchuk stick. In any other frame the extension's tracker is
    // cleared, so old movement does not carry over to the next Nunchuk.
    if ((c.extensionKind == Platform::kExtensionNunchuk || c.extensionKind == Platform::kExtensionMotionPlus) &&
        c.extensionEnabled)
        c.extensionMotion.Update(t);
    else
        c.extensionMotion.Clear();

    PutMotion(b, kRemoteAccelX, c.remoteMotion);
    PutMotion(b, kExtAccelX, c.extensionMotion);
    float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
    c.remoteMotion.orientation.GetHPR(&heading, &pitch, &roll);
    b[kMplsHeading] = heading;
    b[kMplsPitch] = pitch;
    b[kMplsRoll] = roll;
    b[kMplsRateX] = c.remoteMotion.angularRate.x;
    b[kMplsRateY] = c.remoteMotion.angularRate.y;
    b[kMplsRateZ] = c.remoteMotion.angularRate.z;
    b[kRemoteIntegrationValid] = Flag(c.remoteMotion.IntegrationValid());
    b[kExtIntegrationValid] = Flag(c.extensionMotion.IntegrationValid());

    // Written whether or not the remote sees the sensor bar, so readers have to check
    // kPointerValid first. The sign of y is turned because the library counts downwards and the
    // input counts upwards.
    b[kPointerX] = r.pos.x;
    b[kPointerY] = -r.pos.y;
    b[kPointerDistance] = r.dist;
    b[kPointerDistanceSpeed] = r.distSpeed;
    b[kPointerValid] = Flag(r.dpdValid != 0);
}

// --- Rumble ----------------------------------------------------------------------------

void eInputJoystick::StopRumble(int i) {
    ForControllers(i, [](int k) {
        // A channel not marked as connected gets no motor command.
        if (Platform::s_controllers[k].connected) StopMotor(k);
    });
}

void eInputJoystick::PlatformUpdateRumble(int i) {
    if (!ValidController(i)) return;
    Platform::eController& c = Platform::s_controllers[i];
    // A Classic Controller has no motor; the request waits for the remote.
    if (c.previousExtensionKind == Platform::kExtensionClassic ||
        c.previousExtensionKind == Platform::kExtensionMotionPlusClassic)
        return;
    eInputState& s = s_state[i];
    if (s.rumbleIntensity > 0.0f && c.motor == 0) {
        c.motor = 1;
        WPADControlMotor(i, WPAD_MOTOR_RUMBLE);
    } else if (c.motor != 0) {
        StopMotor(i);
    }
    s.rumbleIntensity = 0.0f;
}

// --- Extensions, MotionPlus, speaker ---------------------------------------------------

void eInputJoystick::SetExtensionEnabled(int i, bool on) {
    // Only sets the mask flag. The extension stays attached and keeps reporting; PlatformUpdate
    // ignores its stick, C, Z and motion from the next mapping on.
    ForControllers(i, [on](int k) { Platform::s_controllers[k].extensionEnabled = on; });
}

// An index outside 0 to 3, -1 included, gives the same answer as a remote with nothing attached.
int eInputJoystick::GetControllerExtension(int i) {
    return ValidController(i) ? Platform::s_controllers[i].extensionKind : Platform::kExtensionNone;
}

void eInputJoystick::EnableMpls(int i, bool on) {
    ForControllers(i, [on](int k) {
        Platform::eController& c = Platform::s_controllers[k];
        if (!on) {
            KPADDisableMpls(k);
            c.mplsEnabled = false;
            return;
        }
        // A repeated enable is ignored, so the mode stays the one chosen for the extension
        // attached at the first call. To choose it anew, switch off and then on again.
        if (c.mplsEnabled) return;
        switch (c.extensionKind) {
        case Platform::kExtensionNone:
        case Platform::kExtensionUnsupported: KPADEnableMpls(k, KPAD_MPLS_MODE_MPLS_ONLY); break;
        case Platform::kExtensionNunchuk: KPADEnableMpls(k, KPAD_MPLS_MODE_MPLS_NUNCHUK); break;
        case Platform::kExtensionClassic: KPADEnableMpls(k, KPAD_MPLS_MODE_MPLS_CLASSIC); break;
        // Kinds without a matching mode, such as an extension still being identified, leave
        // MotionPlus off. The request is not remembered, so the caller has to repeat it.
        default: c.mplsEnabled = false; return;
        }
        c.mplsEnabled = true;
    });
}

// Like the three corrections below, it can be switched off at any time, but switching it on does
// nothing until EnableMpls has succeeded for that controller. The angle is passed as a fraction of
// a turn: 9 degrees become 0.025.
void eInputJoystick::EnableMplsZeroPlay(int i, bool on, float degrees) {
    ForControllers(i, [=](int k) {
        if (!on) {
            KPADDisableMplsZeroPlay(k);
        } else if (Platform::s_controllers[k].mplsEnabled) {
            KPADEnableMplsZeroPlay(k);
            KPADSetMplsZeroPlayParam(k, degrees / 360.0f);
        }
    });
}

void eInputJoystick::EnableMplsAttitudeCorrection(int i, bool on, float strength) {
    ForControllers(i, [=](int k) {
        if (!on) {
            KPADDisableMplsDirRevise(k);
        } else if (Platform::s_controllers[k].mplsEnabled) {
            KPADEnableMplsDirRevise(k);
            // The base is the direction last stored by PlatformUpdate, so it should have run with
            // MotionPlus data before this is switched on.
            KPADSetMplsDirReviseBase(k, &Platform::s_controllers[k].mplsDirection);
            KPADSetMplsDirReviseParam(k, strength);
        }
    });
}

void eInputJoystick::EnableMplsAccelCorrection(int i, bool on, float a, float b) {
    ForControllers(i, [=](int k) {
        if (!on) {
            KPADDisableMplsAccRevise(k);
        } else if (Platform::s_controllers[k].mplsEnabled) {
            KPADEnableMplsAccRevise(k);
            KPADSetMplsAccReviseParam(k, a, b);
        }
    });
}

void eInputJoystick::EnableMplsPointerCorrection(int i, bool on, float strength) {
    ForControllers(i, [=](int k) {
        if (!on) {
            KPADDisableMplsDpdRevise(k);
        } else if (Platform::s_controllers[k].mplsEnabled) {
            KPADEnableMplsDpdRevise(k);
            KPADSetMplsDpdReviseParam(k, strength);
        }
    });
}

// Only starts the calibration; PlatformUpdate does the work and clears the flag at the end.
// Callers wait by polling IsControllerCalibrating while updates go on.
void eInputJoystick::Calibrate(int i) {
    ForControllers(i, [](int k) {
        Platform::eController& c = Platform::s_controllers[k];
        if (c.mplsEnabled) {
            KPADStartMplsCalibration(k);
            c.calibrating = true;
        } else {
            c.calibrating = false;
        }
    });
}

void eInputJoystick::StopCalibration(int i) {
    ForControllers(i, [](int k) {
        Platform::eController& c = Platform::s_controllers[k];
        if (c.calibrating) {
            KPADStopMplsCalibration(k);
            c.calibrating = false;
        }
    });
}

bool eInputJoystick::IsControllerCalibrating(int i) {
    return ValidController(i) && Platform::s_controllers[i].calibrating;
}

// Resets the library's angles and its direction matrix together, so that both describe the same
// neutral attitude.
void eInputJoystick::ZeroMpls(int i) {
    ForControllers(i, [](int k) {
        static const KPADMPDir identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        KPADSetMplsAngle(k, 0.0f, 0.0f, 0.0f);
        KPADSetMplsDirection(k, &identity);
    });
}

void eInputJoystick::ZeroMainAccelPosVel(int i) {
    ForControllers(i, [](int k) { Platform::s_controllers[k].remoteMotion.ResetAccelIntegration(); });
}

void eInputJoystick::ZeroExtAccelPosVel(int i) {
    ForControllers(i, [](int k) { Platform::s_controllers[k].extensionMotion.ResetAccelIntegration(); });
}

// Switching on is only a request: the flag is raised later, in SpeakerOnCallback, so
// IsControllerSpeakerEnabled can still be false right after this call. Switching off clears the
// flag at once.
void eInputJoystick::EnableControllerSpeaker(int i, bool on) {
    ForControllers(i, [on](int k) {
        if (on) {
            WPADControlSpeaker(k, WPAD_SPEAKER_ON, Platform::SpeakerOnCallback);
        } else {
            WPADControlSpeaker(k, WPAD_SPEAKER_OFF, nullptr);
            // The speaker alarm reads the flag from its handler: interrupts off.
            const BOOL level = OSDisableInterrupts();
            Platform::s_controllers[k].speakerEnabled = false;
            OSRestoreInterrupts(level);
        }
    });
}

bool eInputJoystick::IsControllerSpeakerEnabled(int i) {
    return ValidController(i) && Platform::s_controllers[i].speakerEnabled;
}

// --- Pass-through settings -------------------------------------------------------------

void eInputJoystick::SetPointerParam(int i, float playRadius, float sensitivity) {
    ForControllers(i, [=](int k) {
        KPADSetPosParam(k, playRadius, sensitivity);
        KPADSetHoriParam(k, playRadius, sensitivity);
        KPADSetDistParam(k, playRadius, sensitivity);
    });
}

void eInputJoystick::SetAccelParam(int i, float playRadius, float sensitivity) {
    ForControllers(i, [=](int k) { KPADSetAccParam(k, playRadius, sensitivity); });
}

void eInputJoystick::EnableAimingMode(int i, bool on) {
    ForControllers(i, [on](int k) {
        if (on)
            KPADEnableAimingMode(k);
        else
            KPADDisableAimingMode(k);
    });
}

void eInputJoystick::EnablePointer(int i, bool on) {
    ForControllers(i, [on](int k) {
        if (on)
            KPADEnableDPD(k);
        else
            KPADDisableDPD(k);
        // SetExtension reads this flag when it chooses a data format, so the setting also carries
        // over to an extension plugged in later.
        s_state[k].pointerEnabled = on;
    });
}

// --- Callbacks of the controller library -------------------------------------------

void eInputJoystickPlatform::ConnectCallback(long i, long result) {
    if (!ValidChannel(i)) return;
    const int k = static_cast<int>(i);
    eController& c = s_controllers[k];
    if (result == WPAD_ERR_NONE) {
        // Refused, but set up all the same: the Home Button menu may keep it.
        if (k >= Joy::GetTuning().maxControllers && !HomeMenuShown()) WPADDisconnect(k);
        u32 type = WPAD_DEV_UNKNOWN;
        // If the probe fails, the kind becomes identifying and the timer restarts, so
        // PlatformUpdate waits its time and then asks again.
        if (WPADProbe(k, &type) != WPAD_ERR_NONE) {
            type = WPAD_DEV_UNKNOWN;
            c.identifyTimer = 0;
        }
        SetExtension(k, type);
        WPADSetExtensionCallback(k, ExtensionCallback);
        // Undoes the mark left by an earlier loss, which would make PlatformUpdate skip this
        // controller.
        c.report.wpadErr = WPAD_ERR_NONE;
        if (!HomeMenuShown()) {
            Joy::EnableControllerSpeaker(k, true);
            Joy::EnablePointer(k, Joy::IsPointerEnabled(k));
        }
    } else {
        // Skipped by the mapping until a read succeeds again.
        c.report.wpadErr = WPAD_ERR_NO_CONTROLLER;
    }
}

void eInputJoystickPlatform::ExtensionCallback(long i, long type) { SetExtension(i, type); }

// The single place that turns a device type into an extension kind and its data format.
// Connection, the extension callback, the first read and the identify step all come through here.
void eInputJoystickPlatform::SetExtension(long i, long type) {
    if (!ValidChannel(i)) return;
    const int k = static_cast<int>(i);
    eController& c = s_controllers[k];
    const bool pointer = Joy::s_state[k].pointerEnabled;
    u32 format = 0;
    switch (type) {
    case WPAD_DEV_CORE:
        c.extensionKind = kExtensionNone;
        format = pointer ? WPAD_FMT_CORE_ACC_DPD : WPAD_FMT_CORE_ACC;
        break;
    case WPAD_DEV_NUNCHUK:
        c.extensionKind = kExtensionNunchuk;
        format = pointer ? WPAD_FMT_NUNCHUK_ACC_DPD : WPAD_FMT_NUNCHUK_ACC;
        break;
    case WPAD_DEV_CLASSIC:
        // The motor has to stop before the kind changes: PlatformUpdateRumble does nothing for a
        // Classic Controller, so a motor left running would not be stopped there.
        StopMotor(k);
        c.extensionKind = kExtensionClassic;
        format = pointer ? WPAD_FMT_CLASSIC_ACC_DPD : WPAD_FMT_CLASSIC_ACC;
        break;
    // These three types share one kind and one format, which does not depend on the pointer
    // setting.
    case WPAD_DEV_MOTION_PLUS:
    case WPAD_DEV_MPLS_FUTURE:
    case WPAD_DEV_MPLS_NUNCHUK:
        c.extensionKind = kExtensionMotionPlus;
        format = WPAD_FMT_MOTION_PLUS;
        break;
    case WPAD_DEV_MPLS_CLASSIC:
        StopMotor(k);
        c.extensionKind = kExtensionMotionPlusClassic;
        format = pointer ? WPAD_FMT_CLASSIC_ACC_DPD : WPAD_FMT_CLASSIC_ACC;
        break;
    case WPAD_DEV_FUTURE:
    case WPAD_DEV_NOT_SUPPORTED:
        c.extensionKind = kExtensionUnsupported;
        format = pointer ? WPAD_FMT_CORE_ACC_DPD : WPAD_FMT_CORE_ACC;
        break;
    case WPAD_DEV_UNKNOWN:
        // Still being identified: the format waits for the device type.
        c.extensionKind = kExtensionIdentifying;
        // Returning here skips the format command below, which would otherwise send the initial 0
        // as if it had been chosen.
        return;
    default:
        // Devices this game does not read (balance board, none, anything new):
        // kind and data format stay as they were.
        return;
    }
    WPADSetDataFormat(k, format);
}

// Second step of the speaker start: on, then play, then mute. Each command is sent from the
// callback of the one before, and a failure on the way switches the speaker off and clears the
// flag.
void eInputJoystickPlatform::SpeakerOnCallback(long i, long result) {
    if (!ValidChannel(i)) return;
    const int k = static_cast<int>(i);
    if (result != WPAD_ERR_NONE) {
        WPADControlSpeaker(k, WPAD_SPEAKER_OFF, nullptr);
        s_controllers[k].speakerEnabled = false;
    } else {
        WPADControlSpeaker(k, WPAD_SPEAKER_PLAY, SpeakerPlayCallback);
        s_controllers[k].speakerEnabled = true;
    }
}

void eInputJoystickPlatform::SpeakerPlayCallback(long i, long result) {
    if (!ValidChannel(i)) return;
    const int k = static_cast<int>(i);
    if (result == WPAD_ERR_NONE) {
        // Playing has started, so the speaker is muted but stays enabled.
        WPADControlSpeaker(k, WPAD_SPEAKER_MUTE, nullptr);
    } else {
        WPADControlSpeaker(k, WPAD_SPEAKER_OFF, nullptr);
        s_controllers[k].speakerEnabled = false;
    }
}

// Hands out the live record, not a copy: its contents change with each read and when the
// connection changes. An index outside 0 to 3 gives null, and a null out is ignored.
void eInputJoystickGetKPADStatus(int i, KPADStatus** out) {
    if (!out) return;
    *out = eInputJoystick::ValidController(i) ? &eInputJoystickPlatform::s_controllers[i].report : nullptr;
}
