// The trigger selector.
#pragma once
#include "game/gcTrigger.h"
#include "script/gcDesiredObjectT.h"

gcDESIRED_FAMILY_MEMBER(gcDesiredTrigger, gcTrigger, 1, 2, 2, 0);
