// Input front end: clock, device order, and the button record's normalisation and
// edge logic shared by controllers, mouse and keyboard.
#include "platform/eInput.h"

#include <cstring>

#include "math/mMath.h"
#include "math/mOCS.h"
#include "platform/eEngine.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"

// Runs the input clock, passes each frame to controllers, mouse and keyboard in turn, and holds
// the shared code that turns raw readings into button edges. Presses, holds, double taps and
// repeats are all measured against s_curTime, so Update advances the clock before any device runs.
// Edges come from comparing a record with its copy from the frame before. Times are in ticks of
// 1/600 second.
cTimeValue eInput::s_curTime = 0;
cTimeValue eInput::s_doubleTapTime = 150;   // 0.25 s
cTimeValue eInput::s_repeatDelayTime = 300; // 0.5 s
cTimeValue eInput::s_repeatTime = 37;       // just over three 60 Hz frames

namespace {
// The flip must stay null: kInput has no flip in the module table, and SetModuleFunctions would
// refuse all three functions.
const bool s_inputModule = eEngine::SetModuleFunctions(eEngine::kInput, {eInput::Initialize, eInput::Uninitialize, nullptr});

// Time since t on the input clock; wraps like the clock itself, compared signed.
int Since(cTimeValue t) {
    cTimeValue d = eInput::s_curTime;
    d -= t;
    return d;
}
}  // namespace

// --- eButtonState ---------------------------------------------------------------

float eInput::eButtonState::ComputeNormalized(float value, float deadZone, float saturation) {
    float n;
    // Cuts off the saturated end first, then takes away the dead zone. With deadZone 0.2 and
    // saturation 0.1, a value of 0.55 leaves 0.35 of a range of 0.7 and gives 0.5; -0.95 is cut to
    // -0.9, leaves -0.7 and gives -1.
    if (value >= 0.0f)
        n = mMax(mMin(value, 1.0f - saturation) - deadZone, 0.0f);
    else
        n = mMin(mMax(value, saturation - 1.0f) + deadZone, 0.0f);
    // When the two zones meet or overlap n is always 0 here: nothing lies between
    // them to stretch, and dividing would make a NaN of it.
    const float range = 1.0f - saturation - deadZone;
    if (range <= 0.0f) return 0.0f;
    return mClamp(n / range, -1.0f, 1.0f);
}

void eInput::eButtonState::Update(const eButtonState& previous, float deadZone, float saturation) {
    // previous may be this record: take what is needed before writing.
    const float before = previous.m_fValue;
    m_fValue = ComputeNormalized(m_fValue, deadZone, saturation);

    // Only zero against non-zero counts, so a jump from -1 straight to 1 is neither a press nor a
    // release.
    m_bPressed = before == 0.0f && m_fValue != 0.0f;
    if (m_bPressed) {
        // Measured from press to press, and read before the next line overwrites the old press
        // time. A gap of 149 ticks is a double tap, 150 is not.
        m_bDoubleTap = Since(m_pressTime) < static_cast<int>(s_doubleTapTime);
        m_pressTime = s_curTime;
        m_repeatTime = s_curTime;
    } else {
        m_bDoubleTap = false;
    }
    m_bReleased = before != 0.0f && m_fValue == 0.0f;
    m_bRepeat = m_bPressed;

    if (m_fValue != 0.0f) {
        m_heldTime = Since(m_pressTime);
        // m_repeatTime still holds the press time here at first, so the first repeat comes as soon
        // as the delay is over. With steps of 10 ticks it fires at 310, then at 350 and 390, as 40
        // is the first multiple above 37.
        if (static_cast<int>(m_heldTime) > static_cast<int>(s_repeatDelayTime) &&
            Since(m_repeatTime) > static_cast<int>(s_repeatTime)) {
            m_bRepeat = true;
            m_repeatTime = s_curTime;
        }
    } else {
        m_heldTime = 0;
    }
}

// --- eInputDevice ---------------------------------------------------------------

bool eInputDevice::CheckPresent(bool nowPresent, bool& present, bool& changed) {
    changed = nowPresent != present;
    present = nowPresent;
    return present || changed;
}

void eInputDevice::ClearValues(eButtonState* buttons, int count) {
    for (int i = 0; i < count; ++i) buttons[i].m_fValue = 0.0f;
}

void eInputDevice::FreezePressTimes(eButtonState* buttons, int count) {
    for (int i = 0; i < count; ++i) buttons[i].m_pressTime = eInput::s_curTime;
}

void eInputDevice::UpdateButtons(eButtonState* buttons, const eButtonState* previous, int first, int last,
                                 float deadZone, float saturation, int* lastPressed) {
    for (int i = first; i <= last; ++i) {
        buttons[i].Update(previous[i], deadZone, saturation);
        // When several inputs are pressed in one update, the highest index wins; with none, the
        // old value stays.
        if (lastPressed && buttons[i].m_bPressed) *lastPressed = i;
    }
}

bool eInputDevice::SameRecords(const eButtonState* a, const eButtonState* b, int count) {
    // Being a byte comparison, it tells 0.0 from -0.0 and needs a record without padding.
    return std::memcmp(a, b, sizeof(eButtonState) * static_cast<size_t>(count)) == 0;
}

void eInputDevice::ResetUIButton(eButtonState& button) {
    // The press time moves first, so the held time comes out as 0 and no repeat can fire. Passing
    // the button as its own previous record makes the old and new values equal, so there is no
    // press or release either.
    button.m_pressTime = eInput::s_curTime;
    button.Update(button, 0.0f, 0.0f);
}

void eInputDevice::UpdateIdle(cTimeValue& idle, bool unchanged, cTimeValue dt, bool countIdle) {
    if (!unchanged)
        idle = 0;
    else if (countIdle)
        idle += dt;
}

// --- eInput ---------------------------------------------------------------------

bool eInput::Initialize() {
    if (!eInputJoystick::Initialize()) return false;
    if (!eInputMouse::Initialize()) return false;
    if (!eInputKeyboard::Initialize()) return false;
    Reset();
    return true;
}

void eInput::Uninitialize() {
    eInputKeyboard::PlatformUninitialize();
    eInputMouse::PlatformUninitialize();
    eInputJoystick::PlatformUninitialize();
}

void eInput::Reset() {
    eInputJoystick::Reset();
    eInputMouse::Reset();
    eInputKeyboard::Reset();
}

void eInput::Update(cTimeValue dt, bool readDevices, bool countIdle) {
    s_curTime += dt;
    eInputJoystick::Update(dt, readDevices, countIdle);
    eInputMouse::Update(dt, readDevices, countIdle);
    eInputKeyboard::Update(dt, readDevices, countIdle);
}

void eInput::ResetIdleTime() {
    eInputJoystick::ResetIdleTime(-1);
    eInputMouse::ResetIdleTime(-1);
    eInputKeyboard::ResetIdleTime();
}

void eInput::ResetUI() {
    eInputJoystick::ResetUI();
    eInputKeyboard::ResetUI();
}

void eInput::RecheckPresent() {
    eInputJoystick::RecheckPresent();
    eInputMouse::RecheckPresent();
    eInputKeyboard::RecheckPresent();
}

bool eInput::WillDraw() { return eInputMouse::WillDraw() || eInputJoystick::WillDraw(); }

void eInput::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    eInputMouse::Draw(dc, camera, frame);
    eInputJoystick::Draw(dc, camera, frame);
}

void eInput::DrawCursor(eDrawContext& dc, const eCamera& camera, const mOCS& frame, cHandleT<eSprite> sprite,
                        const mVec2& position) {
    if (eVideoHooks::s_drawCursor) eVideoHooks::s_drawCursor(dc, camera, frame, sprite, position);
}
