// The development build's warnings about faults the program rides out (a pool too
// full for a work list, say): text on the debug output, nothing in the release build.
#pragma once

void cDevReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
