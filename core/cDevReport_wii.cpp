// Development warnings go to the console's debug output.
#include "core/cDevReport.h"

#include <cstdarg>
#include <cstdio>

#include "core/cBuild.h"
#include "sdk/os.h"

void cDevReport(const char* format, ...) {
    if (!kDevBuild) return;
    // Formatted here: the debug output takes no argument list.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OSReport("%s", text);
}
