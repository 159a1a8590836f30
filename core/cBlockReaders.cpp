// The typed block readers that need no more than the core: time values.
#include "core/cBlockReaders.h"

template <>
void cReadBlock::Read<cTimeValue>(cTimeValue& value) {
    int ticks = value;
    Read(ticks);
    value = cTimeValue(ticks);
}
