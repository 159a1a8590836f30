// Video interface of the console SDK: for now only the screen dimming switch,
// which a fatal disc error turns off.
#pragma once
#include "sdk/types.h"

// Whether the screen dims after a while without input; answers the previous setting.
BOOL VIEnableDimming(BOOL enable);
