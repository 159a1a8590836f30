// OS time base of the console SDK: the clock rates the boot information records.
#pragma once
#include "sdk/types.h"

// Bus clock in Hz as recorded in the boot information; the processor timer
// (OSGetTime) runs at a quarter of it.
u32 OSGetBusClock();
