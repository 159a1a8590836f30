// The net game's authority: initialised by constants, so a read during static
// initialisation sees it not installed.
#include "script/gcNetAuthority.h"

unsigned int (*gcNetAuthority::s_flags)() = nullptr;
bool (*gcNetAuthority::s_hasFullAuthority)() = nullptr;
int (*gcNetAuthority::s_clientId)() = nullptr;
