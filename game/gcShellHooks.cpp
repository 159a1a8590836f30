// The program shell's hook, empty until the shell installs it.
#include "game/gcShellHooks.h"

void (*gcShellHooks::s_update)(cTimeValue, bool) = nullptr;
