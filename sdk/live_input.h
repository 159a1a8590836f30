// A person's input (sdk internal): the window's keyboard and mouse and the host's game
// controllers, gathered from SDL events and handed to the controller stand-in as
// controller status once a pass over the controllers.
#pragma once
#include <SDL.h>

#include "sdk/types.h"
#include "sdk/vec.h"
#include "sdk/wpad.h"

namespace liveinput {

// The window is open: live input starts (once a process), game controllers with it,
// and the controls are printed.
void WindowOpened();

// An event the window does not answer itself; the picture lies at (x, y) of the window,
// w by h pixels (the mouse over it is the remote's pointer).
void WindowEvent(const SDL_Event& e, int x, int y, int w, int h);

// What live input holds for a channel at a pass over the controllers.
struct Status {
    bool owned = false;    // live input drives the channel (the script no longer does)
    bool present = false;  // a controller is there
    u32 hold = 0;          // remote and Nunchuk buttons, held or pressed since the last pass
    Vec2 stick = {0, 0};
    bool pointer = false;  // the mouse is over the picture
    Vec2 pos = {0, 0};
};

// Called at the start of each pass (the stand-in's lock held): each channel's status,
// with the presses since the last pass folded in and then forgotten. Controller 0
// stays the script's while `scriptPlays`, until a person touches a key, a mouse button
// or a game controller. False while live input is off.
bool TakePass(bool scriptPlays, Status out[WPAD_MAX_CONTROLLERS]);

// Forgets every press, pointer, controller and the person's claim (controllers
// opened through SDL stay open for the process).
void Reset();

}  // namespace liveinput
