// The interface-animation selector's registration.
#include "ui/gcDesiredUIAnimation.h"

cDEFINE_TYPE(gcDesiredUIAnimation, gcDesiredObject, 2050151561u, "Desired UIAnimation", nullptr, nullptr, 4, 0);
