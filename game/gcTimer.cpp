// Registration of gcTimer and its group.
#include "game/gcTimer.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcTimer, cObject, 221, "Timer", "Timers", "tim", 4, 0);
cDEFINE_TYPE(gcTimerGroup, cGroup, 222, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTimer::Type()));
