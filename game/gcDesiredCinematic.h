// The cinematic selectors: a map's cinematic and an external (streamed) one.
#pragma once
#include "game/gcCinematic.h"
#include "script/gcDesiredObjectT.h"

gcDESIRED_FAMILY_MEMBER(gcDesiredCinematic, gcCinematic, 1, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredExternalCinematic, gcExternalCinematic, 1, 1, 1, 0);
