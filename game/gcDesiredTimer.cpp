// The timer selector's registration.
#include "game/gcDesiredTimer.h"

cDEFINE_TYPE(gcDesiredTimer, gcDesiredObject, 303, "Desired Timer", nullptr, nullptr, 4, 0);
