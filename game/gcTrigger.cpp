// Registration of gcTrigger and its group.
#include "game/gcTrigger.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcTrigger, cObject, 155, "Trigger", "Triggers", "trg", 16, 0);
cDEFINE_TYPE(gcTriggerGroup, cGroup, 156, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTrigger::Type()));
