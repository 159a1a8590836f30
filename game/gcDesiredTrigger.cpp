// The trigger selector's registration.
#include "game/gcDesiredTrigger.h"

cDEFINE_TYPE(gcDesiredTrigger, gcDesiredObject, 302, "Desired Trigger", nullptr, nullptr, 4, 0);
