// Host-side controls of the reset and power stand-in: press the console's buttons,
// and the exit codes by which the four ways out end the host process.
#pragma once
#include "sdk/os_reset.h"

namespace host {

// The process exit code of each way out, so that a test or the host shell can
// tell them apart.
constexpr int kExitRestart = 90;            // OSRestart
constexpr int kExitShutdown = 91;           // OSShutdownSystem
constexpr int kExitReturnToMenu = 92;       // OSReturnToMenu
constexpr int kExitReturnToDataManager = 93;  // OSReturnToDataManager

// Calls the installed callback as the button's interrupt would; nothing when none
// is installed. Safe from any thread and from a signal handler.
void PressResetButton();
void PressPowerButton();

}  // namespace host
