// The entity-attack selector's registration.
#include "entity/gcDesiredEntityAttack.h"

cDEFINE_TYPE(gcDesiredEntityAttack, gcDesiredObject, 463, "Desired EntityAttack", nullptr, nullptr, 4, 0);
