// Registration of gcCinematic, gcExternalCinematic and their groups.
#include "game/gcCinematic.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcCinematic, cObject, 355, "Cinematic", "Cinematics", "cin", 4, cType::kExternal);
cDEFINE_TYPE(gcCinematicGroup, cGroup, 360, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcCinematic::Type()));
cDEFINE_TYPE_NO_FACTORY(gcExternalCinematic, cObject, 521, "External Cinematic", "Cinematics", "ecn", 4, cType::kExternal);
cDEFINE_TYPE(gcExternalCinematicGroup, cGroup, 522, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcExternalCinematic::Type()));
