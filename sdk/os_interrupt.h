// Interrupt masking of the OS stand-in. Host "interrupt handlers" (the audio DMA
// callback) run with interrupts disabled, so disabling them is a lock shared with
// those handlers: while one thread has them disabled, no handler runs.
#pragma once
#include "sdk/types.h"

// Answers TRUE when interrupts were enabled before (the level to restore).
BOOL OSDisableInterrupts();
BOOL OSEnableInterrupts();
// Back to the level an earlier OSDisableInterrupts or OSEnableInterrupts answered.
BOOL OSRestoreInterrupts(BOOL level);
