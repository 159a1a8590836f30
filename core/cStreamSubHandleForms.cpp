// Stream forms of sub-handles: the word as a 32-bit unsigned field in short form; a
// pair sends its owner handle first (core/cStreamHandleForms.cpp) and then this.
#include "core/cStream.h"
#include "core/cSubHandle.h"

void cWriteSubHandle(cOutStream& out, unsigned int subHandle) { out.Write(subHandle, 32, true); }

unsigned int cReadSubHandle(cInStream& in) {
    unsigned int value = 0;
    in.Read(value, 32, true);
    return value;
}
