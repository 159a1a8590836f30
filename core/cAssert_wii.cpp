// Fatal stop through the console's panic routine. The development build shows
// the text first; the release build halts without it.
#include "core/cAssert.h"
#include "core/cBuild.h"
#include "sdk/os.h"

void cAssertDisplayFatal(const char* text) {
    if (kDevBuild) {
        OSReport("%s", text);
        OSReport("\n");
    }
    OSPanic("cAssert_wii", 42, "veHalt");
}
