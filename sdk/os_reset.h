// OS library, reset and power: the console's two buttons and the ways out of the
// program (restart, power off, system menu, data-management menu).
#pragma once
#include "sdk/types.h"

// Run in interrupt context when the button is pressed.
typedef void (*OSResetCallback)(void);
typedef void (*OSPowerCallback)(void);

// Each returns the callback it replaces.
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// None of these comes back: the running program ends.
[[noreturn]] void OSRestart(u32 resetCode);
[[noreturn]] void OSShutdownSystem();
[[noreturn]] void OSReturnToMenu();
[[noreturn]] void OSReturnToDataManager();
