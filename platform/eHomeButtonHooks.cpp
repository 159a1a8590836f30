// The Home Button menu's hooks, empty until the program shell installs them.
#include "platform/eHomeButtonHooks.h"

bool (*eHomeButtonHooks::s_menuShown)() = nullptr;
void (*eHomeButtonHooks::s_enableHomeButton)(bool, bool) = nullptr;
void (*eHomeButtonHooks::s_checkButtonPressed)() = nullptr;
