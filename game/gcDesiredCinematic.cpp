// The cinematic selectors' registrations.
#include "game/gcDesiredCinematic.h"

// Gives both cinematic selectors run-time types derived from gcDesiredObject, each registered
// under its own distinct number.
cDEFINE_TYPE(gcDesiredCinematic, gcDesiredObject, 2084680974u, "Desired Cinematic", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredExternalCinematic, gcDesiredObject, 3852194439u, "Desired ExternalCinematic", nullptr, nullptr,
             4, 0);
