// What the game flow asks of the script values above it, installed by those values
// at start-up: a controller's state and a console user's status as script numbers.
#pragma once

struct gcScriptNodeHooks {
    // (state, button, controller); 0.0 when not installed.
    static float (*s_controllerState)(int state, int button, int controller);
    // (status, user); 0.0 when not installed.
    static float (*s_userStatus)(int status, int user);

    static float ControllerState(int state, int button, int controller) {
        return s_controllerState ? s_controllerState(state, button, controller) : 0.0f;
    }
    static float UserStatus(int status, int user) { return s_userStatus ? s_userStatus(status, user) : 0.0f; }
};
