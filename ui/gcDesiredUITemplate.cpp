// The interface-template selector's registration.
#include "ui/gcDesiredUITemplate.h"

cDEFINE_TYPE(gcDesiredUITemplate, gcDesiredObject, 365, "Desired UITemplate", nullptr, nullptr, 4, 0);
