// The four game controllers as the game sees them: each one a record of 95 generic
// inputs (sticks, buttons, interface inputs, motion and pointer values) with
// presence, battery, pointer, idle and rumble state, updated once a frame.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "platform/eInput.h"

class eCamera;
class eDrawContext;
class eSprite;
struct mOCS;

class eInputJoystick : public eInputDevice {
public:
    static constexpr int kMaxControllers = 4;

    // The generic inputs. Values only (no edges) for the derived magnitudes and
    // angles, the motion and pointer values.
    enum eButton {
        kLeftStickX = 0,
        kRightStickX = 1,
        kLeftStickY = 2,
        kRightStickY = 3,
        kUnused4 = 4,
        kUnused5 = 5,
        kUp = 6,
        kDown = 7,
        kLeft = 8,
        kRight = 9,
        kLeftShoulder = 10,
        kLeftShoulder2 = 11,
        kRightShoulder = 12,
        kRightShoulder2 = 13,
        kFace1 = 14,
        kFace2 = 15,
        kFace3 = 16,
        kFace4 = 17,
        kExtra1 = 18,
        kExtra2 = 19,
        kStart = 20,
        kSelect = 21,
        kLeftSpinCW = 22,
        kLeftSpinCCW = 23,
        kRightSpinCW = 24,
        kRightSpinCCW = 25,
        kLeftStickMagnitude = 26,
        kRightStickMagnitude = 27,
        kLeftStickAngle = 28,   // degrees: 0 up, 90 left, -90 right
        kRightStickAngle = 29,
        kConfirm = 30,
        kBack = 31,
        kPause = 32,
        kMenu = 33,
        kAlternate1 = 34,
        kAlternate2 = 35,
        kNavigateLeft = 36,
        kNavigateRight = 37,
        kNavigateUp = 38,
        kNavigateDown = 39,
        kAccept = 40,
        kAnyButton = 41,
        // Motion of the remote: acceleration, linear acceleration, velocity and
        // position as x, y, z, length each, then gravity pitch and roll (degrees).
        kRemoteAccelX = 42,
        kRemoteLinearAccelX = 46,
        kRemoteVelocityX = 50,
        kRemotePositionX = 54,
        kRemoteGravityPitch = 58,
        kRemoteGravityRoll = 59,
        // The same eighteen values for the extension's accelerometer.
        kExtAccelX = 60,
        kExtLinearAccelX = 64,
        kExtVelocityX = 68,
        kExtPositionX = 72,
        kExtGravityPitch = 76,
        kExtGravityRoll = 77,
        kPointerX = 78,  // -1..1, y up
        kPointerY = 79,
        kPointerDistance = 80,
        kPointerDistanceSpeed = 81,
        kPointerValid = 82,
        kPointerScreenX = 83,  // virtual screen units, origin at the centre
        kPointerScreenY = 84,
        kRemoteHome = 85,
        kClassicHome = 86,
        kMplsHeading = 87,
        kMplsPitch = 88,
        kMplsRoll = 89,
        kMplsRateX = 90,  // degrees per second
        kMplsRateY = 91,
        kMplsRateZ = 92,
        kRemoteIntegrationValid = 93,
        kExtIntegrationValid = 94,
        kNumButtons = 95
    };

    // Binding arguments; binding has no effect on this console.
    enum eAnalog { kAnalogLeftStick, kAnalogRightStick };
    enum eAxis { kAxisX, kAxisY };
    enum eAxisElement { kAxisElementBoth, kAxisElementPositive, kAxisElementNegative };

    // Six input indices of a stick; a table of them ends with x = -1.
    struct eThumbStick {
        int x, y, magnitude, angle, spinCW, spinCCW;
    };
    // Inputs first..last whose edges use the button dead zone; ends with -1.
    struct eButtonRange {
        int first, last;
    };

    struct eInputState {
        eButtonState buttons[kNumButtons];
        int lastPressed = kAnyButton;  // last edge-tracked input that reported pressed
        bool present = true;
        bool changed = false;             // presence or extension kind changed this update
        bool extensionChanged = false;
        bool batteryLow = false;
        cTimeValue batteryWarningTimer;   // counts down between low-battery warnings
        cTimeValue batteryCheckTimer;     // counts down to the next battery check
        bool rumbleEnabled = true;
        bool pointerEnabled = false;
        bool pointerMoved = false;
        bool pointerOnScreen = false;
        cHandleT<eSprite> pointerSprite;  // kept by Reset
        float simulatedPointer[2] = {0.0f, 0.0f};
        cTimeValue idleTime;
        float rumbleIntensity = 0.0f;     // requested this frame; the motor update consumes it
        float spinAngles[2] = {0.0f, 0.0f};
        cTimeValue rumblePulse;           // full-strength rumble left; kept by Reset

        // Back to the reset values (pointer sprite and rumble pulse stay).
        void Reset();
    };

    static eInputState s_state[kMaxControllers];
    static int s_nMasterRumbleEnabled;
    static bool s_bSimulatedPointerEnabled;
    static const eThumbStick s_thumbSticks[3];
    static const eButtonRange s_buttonRanges[4];

    // --- Life and frame ---
    static bool Initialize();
    static void Reset();
    static void Update(cTimeValue dt, bool readDevices, bool countIdle);
    static void RecheckPresent();
    static void ResetUI();
    // -1: the smallest of the four.
    static cTimeValue GetIdleTime(int i);
    // -1: all four.
    static void ResetIdleTime(int i);
    static int GetFirstPresentController();
    // Null for a controller outside 0-3 or an input outside 0-94.
    static eButtonState* GetButtonState(int i, eButton b);
    static bool IsPointerEnabled(int i);
    static bool WillDraw();
    static void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame);
    static void DrawPointer(int i, eDrawContext& dc, const eCamera& camera, const mOCS& frame);

    // Accumulated turn of a stick; fires a spin input at 270 degrees either way.
    static float CheckThumb360(float spin, eInputState* current, const eInputState* previous,
                               const eThumbStick& stick);
    // Screen position of the pointer from inputs 78 and 79 (or the simulated
    // pointer); moved compares with `previous`.
    static void UpdatePointer(int i, const eInputState& previous);
    static void UpdateBattery(int i, cTimeValue dt);

    // --- Rumble ---
    // Nests: each false needs a true to undo it; reaching 0 stops every motor.
    static void SetMasterRumbleEnabled(bool enabled);
    // Neither takes -1.
    static void SetRumbleEnabled(int i, bool on);
    static bool IsRumbleEnabled(int i);
    static void StopRumble(int i);

    // --- Binding: no effect on this console ---
    static void BindReset(int) {}
    static void BindAnalog(int, eAnalog, eAxis, eAxisElement) {}
    static void BindButton(int, eButton, bool) {}
    static void PlatformCapture(int) {}
    static eButton GetButtonBinding(int, eButton b) { return b; }

    // --- Pass-through settings of the controller library (-1: all four) ---
    static void SetPointerParam(int i, float playRadius, float sensitivity);
    static void SetAccelParam(int i, float playRadius, float sensitivity);
    static void EnableAimingMode(int i, bool on);
    static void EnablePointer(int i, bool on);

    // --- Platform half (eInputJoystick_wii.cpp) ---
    static bool PlatformInitialize();
    static void PlatformUninitialize();
    static void PlatformPreUpdate();
    // Writes the raw values of controller i from the controller library.
    static void PlatformUpdate(int i, cTimeValue dt);
    static void PlatformUpdateIdle(int i, bool countIdle);
    static bool PlatformControllerPresent(int i);
    static bool PlatformControllerBatteryLow(int i);
    static void PlatformUpdateRumble(int i);
    static bool ShouldHandleBatteryChecking() { return true; }
    static void SetExtensionEnabled(int i, bool on);
    static int GetControllerExtension(int i);
    static void EnableMpls(int i, bool on);
    static void EnableMplsZeroPlay(int i, bool on, float degrees);
    static void EnableMplsAttitudeCorrection(int i, bool on, float strength);
    static void EnableMplsAccelCorrection(int i, bool on, float a, float b);
    static void EnableMplsPointerCorrection(int i, bool on, float strength);
    static void Calibrate(int i);
    static void StopCalibration(int i);
    static bool IsControllerCalibrating(int i);
    static void ZeroMpls(int i);
    static void ZeroMainAccelPosVel(int i);
    static void ZeroExtAccelPosVel(int i);
    static void EnableControllerSpeaker(int i, bool on);
    static bool IsControllerSpeakerEnabled(int i);

    // The controller tuning of the engine configuration, or its defaults while
    // there is no configuration.
    struct eTuning {
        float stickDeadZone = 0.1f;
        float stickSaturation = 0.08f;
        float buttonDeadZone = 0.04f;
        float pointerSpeed = 0.12f;
        float batteryInterval = 300.0f;
        int maxControllers = 1;
        bool classicController = false;
        bool sidewaysRemote = false;
    };
    static eTuning GetTuning();

    static bool ValidController(int i) { return i >= 0 && i < kMaxControllers; }
    // Controller i, or all four for -1; nothing for any other index.
    template <typename F>
    static void ForControllers(int i, F f) {
        if (i == -1) {
            for (int k = 0; k < kMaxControllers; ++k) f(k);
        } else if (ValidController(i)) {
            f(i);
        }
    }
};
