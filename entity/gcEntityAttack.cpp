// Registration of gcEntityAttack and its group.
#include "entity/gcEntityAttack.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcEntityAttack, cObject, 461, "Entity Attack", "EntityAttack", "eat", 4, cType::kExternal);
cDEFINE_TYPE(gcEntityAttackGroup, cGroup, 462, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcEntityAttack::Type()));
