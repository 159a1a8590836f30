// The entity-attack selector.
#pragma once
#include "entity/gcEntityAttack.h"
#include "script/gcDesiredObjectT.h"

// Generates the whole selector class from the shared family macro.
gcDESIRED_FAMILY_MEMBER(gcDesiredEntityAttack, gcEntityAttack, 7, 2, 2, 0);
