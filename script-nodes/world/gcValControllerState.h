// The one place a controller's button or state becomes a number: scripts, dialog
// input and the game flow all ask here.
#pragma once
#include "platform/eInputJoystick.h"

class gcValControllerState {
public:
    enum gcState : int {
        kPressed = 0,
        kHeld = 1,
        kReleased = 2,
        kDoubleTap = 3,
        kLastPressed = 4,
        kValue = 5,
        kHeldTime = 6,
        kIdleTime = 7,
        kPresent = 8,
        kPresenceChanged = 9,
        kIndex = 10,
        kNone = 11,
        kBinding = 12,
        kBatteryLow = 13,
        kBatteryReminder = 14,
        kExtension = 15,
        kCalibrating = 16,
        kExtensionChanged = 17,
        kPointerEnabled = 18,
        kRepeat = 19,
    };

    // Controller 0 to 3; a negative index every controller (-1) or every player's
    // controller (-2); above 3, 0.0.
    static float Evaluate(gcState state, eInputJoystick::eButton button, int controller);
    static float EvaluateController(int controller, gcState state, eInputJoystick::eButton button);
    // Sum over the controllers taken; the least idle time for state 7.
    static float EvaluateAll(gcState state, eInputJoystick::eButton button, int controller);
};
