// Input front end: the input clock, the once-a-frame update of every input device,
// the per-input button record the devices keep, and the steps all devices share.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class eCamera;
class eDrawContext;
class eSprite;
struct mOCS;
struct mVec2;

class eInput {
public:
    // One input of a controller, mouse or keyboard. The device layer writes the raw
    // value each frame; Update turns it into the normalised value and the edges.
    class eButtonState {
    public:
        eButtonState() = default;
        // Stores the raw value only; edges and times are left for Update.
        eButtonState& operator=(float value) {
            m_fValue = value;
            return *this;
        }

        // Normalises the value and derives the edges against the same input's record
        // from before this frame's device read (previous may be this record itself).
        void Update(const eButtonState& previous, float deadZone, float saturation);

        // Dead zone and saturation are fractions of the full range: inside +-deadZone
        // reads 0, beyond +-(1 - saturation) reads +-1, linear in between.
        static float ComputeNormalized(float value, float deadZone, float saturation);

        float m_fValue = 0.0f;
        bool m_bPressed = false;    // became non-zero this update
        bool m_bReleased = false;   // became zero this update
        bool m_bDoubleTap = false;  // this press came within s_doubleTapTime of the last
        bool m_bRepeat = false;     // pressed, or an auto-repeat fired, this update
        cTimeValue m_heldTime;      // how long it has been non-zero (0 while zero)
        cTimeValue m_pressTime;     // s_curTime at the last press
        cTimeValue m_repeatTime;    // s_curTime at the last press or auto-repeat
    };

    // The input clock: the sum of every time step given to Update.
    static cTimeValue s_curTime;
    // A press within this of the previous press is a double tap (strictly less).
    static cTimeValue s_doubleTapTime;
    // Held longer than this before auto-repeat starts.
    static cTimeValue s_repeatDelayTime;
    // Auto-repeat fires when more than this has passed since the last repeat.
    static cTimeValue s_repeatTime;

    // Initialises controllers, mouse and keyboard in that order (the first failure
    // ends with false), then resets them. The module's initialise function.
    static bool Initialize();
    // Platform halves of keyboard, mouse and controllers, in that order.
    static void Uninitialize();
    static void Reset();

    // Advances the clock by dt, then updates controllers, mouse and keyboard with the
    // same arguments. readDevices false freezes the devices for this frame (values
    // stay, no edges, press times move to now); countIdle false stops idle timers.
    static void Update(cTimeValue dt, bool readDevices, bool countIdle);

    static void ResetIdleTime();
    // A button still held from the previous dialog neither presses nor repeats.
    static void ResetUI();
    // Every device reads as present again, so the next update that finds one absent
    // reports it as changed.
    static void RecheckPresent();

    static bool WillDraw();
    static void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame);
    // One cursor sprite at a position in virtual screen units (origin at the centre),
    // keeping its pixel size whatever the virtual resolution.
    static void DrawCursor(eDrawContext& dc, const eCamera& camera, const mOCS& frame,
                           cHandleT<eSprite> sprite, const mVec2& position);
};

static_assert(sizeof(eInput::eButtonState) == 20, "idle checks compare button records byte for byte");

// The steps every input device's frame update shares. The devices are static
// classes that derive from this to reach the helpers.
class eInputDevice {
public:
    using eButtonState = eInput::eButtonState;

    // Presence check of an update that reads the devices: changed = presence flipped;
    // stores the new presence. True when the device is to be processed this frame
    // (present, or just found absent so its values must drop to 0).
    static bool CheckPresent(bool nowPresent, bool& present, bool& changed);
    // Every value to 0 (edges and times stay for Update to derive from).
    static void ClearValues(eButtonState* buttons, int count);
    // The freeze of an update that does not read the devices: press times to now, so
    // that nothing auto-repeats straight after the freeze.
    static void FreezePressTimes(eButtonState* buttons, int count);
    // Updates inputs first..last (inclusive) against previous; an input that reports
    // pressed stores its index in *lastPressed when that is given.
    static void UpdateButtons(eButtonState* buttons, const eButtonState* previous, int first, int last,
                              float deadZone, float saturation, int* lastPressed);
    // True when the records are equal byte for byte (values, edges and times).
    static bool SameRecords(const eButtonState* a, const eButtonState* b, int count);
    // An input loses its edges and its hold restarts from now.
    static void ResetUIButton(eButtonState& button);
    // Idle time: 0 after a change, else it grows by dt when countIdle.
    static void UpdateIdle(cTimeValue& idle, bool unchanged, cTimeValue dt, bool countIdle);
};
