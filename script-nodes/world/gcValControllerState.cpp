// Controller states as numbers.
#include "script-nodes/world/gcValControllerState.h"

#include "game/gcScriptNodeHooks.h"
#include "game/gcPlayer.h"

float gcValControllerState::Evaluate(gcState state, eInputJoystick::eButton button, int controller) {
    if (controller > 3) return 0.0f;
    if (controller >= 0) return EvaluateController(controller, state, button);
    return EvaluateAll(state, button, controller);
}

float gcValControllerState::EvaluateController(int c, gcState state, eInputJoystick::eButton button) {
    if (!eInputJoystick::ValidController(c)) return 0.0f;
    const eInputJoystick::eInputState& s = eInputJoystick::s_state[c];
    const bool validButton = button >= 0 && button < eInputJoystick::kNumButtons;
    const eInputJoystick::eButtonState* b = validButton ? &s.buttons[button] : nullptr;
    auto flag = [](bool v) { return v ? 1.0f : 0.0f; };
    switch (state) {
    case kPressed: return b ? flag(b->m_bPressed) : 0.0f;
    case kHeld: return b ? flag(b->m_fValue != 0.0f) : 0.0f;
    case kReleased: return b ? flag(b->m_bReleased) : 0.0f;
    case kDoubleTap: return b ? flag(b->m_bDoubleTap) : 0.0f;
    case kLastPressed: return flag(s.lastPressed == button);
    case kValue: return b ? b->m_fValue : 0.0f;
    case kHeldTime: return b ? b->m_heldTime.GetSeconds() : 0.0f;
    case kIdleTime: return eInputJoystick::GetIdleTime(c).GetSeconds();
    case kPresent: return flag(s.present);
    case kPresenceChanged: return flag(s.changed);
    case kIndex: return static_cast<float>(c);
    case kNone: return 0.0f;
    case kBinding: return static_cast<float>(eInputJoystick::GetButtonBinding(c, button));
    case kBatteryLow: return flag(s.batteryLow);
    case kBatteryReminder: {
        // Fires on the update the reminder countdown restarts at the full interval.
        const float interval = eInputJoystick::GetTuning().batteryInterval;
        if (!s.batteryLow || !(interval > 0.0f)) return 0.0f;
        const float ticks = interval * 600.0f;
        if (ticks >= 2147483647.0f) return 0.0f;
        return flag(static_cast<int>(s.batteryWarningTimer) == static_cast<int>(ticks));
    }
    case kExtension: return static_cast<float>(eInputJoystick::GetControllerExtension(c));
    case kCalibrating: return flag(eInputJoystick::IsControllerCalibrating(c));
    case kExtensionChanged: return flag(s.extensionChanged);
    case kPointerEnabled: return flag(s.present && eInputJoystick::IsPointerEnabled(c));
    case kRepeat: return b ? flag(b->m_bRepeat) : 0.0f;
    }
    return 0.0f;
}

float gcValControllerState::EvaluateAll(gcState state, eInputJoystick::eButton button, int controller) {
    int taken[gcPlayer::kMaxPlayers];
    int n = 0;
    if (controller == -1) {
        for (int c = 0; c < eInputJoystick::kMaxControllers; ++c) taken[n++] = c;
    } else if (controller == -2) {
        // A controller shared by two players counts twice.
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p) {
            const int c = gcPlayer::GetPlayerController(p);
            if (c >= 0 && c <= 3) taken[n++] = c;
        }
    } else {
        return 0.0f;
    }
    if (state == kIdleTime) {
        float least = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float v = EvaluateController(taken[i], state, button);
            if (i == 0 || v < least) least = v;
        }
        return least;
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += EvaluateController(taken[i], state, button);
    return sum;
}

namespace {
float ControllerStateForGame(int state, int button, int controller) {
    return gcValControllerState::Evaluate(static_cast<gcValControllerState::gcState>(state),
                                          static_cast<eInputJoystick::eButton>(button), controller);
}
[[maybe_unused]] const bool s_bControllerStateHooked = (gcScriptNodeHooks::s_controllerState = &ControllerStateForGame, true);
}  // namespace
