// The program's shell: brings the platform and the engine up in order, runs the
// game, takes everything down again, and owns the callbacks through which the
// platform reaches the game from outside any frame (reset, Home Button, disc errors).
#pragma once
#include "core/cTimeValue.h"

class gcGameCore {
public:
    // The whole life of the program; false when a start-up step failed.
    static bool Run(int argc, char** argv);

    // Reset notification: 0 reset, 1 power off, 2 system menu, 3 data-management menu.
    static void ResetNotify(int kind);
    // Home Button menu: 1 just before it opens, 0 after it has closed.
    static void OnHomeButtonMenu(int shown);

    // Disc-error hooks of the file system.
    static void BeginFileError();
    static void EndFileError();
    // Draws and presents one frame of the localised disc message.
    static void DisplayFileError();

    // Memory functions given to the controller library.
    static void* WPADAlloc(unsigned int size);
    static int WPADFree(void* block);

    // Per-frame hook of the map update; nothing to do on this platform.
    static void Update(cTimeValue step, bool paused);
};
