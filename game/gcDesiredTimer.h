// The timer selector.
#pragma once
#include "game/gcTimer.h"
#include "script/gcDesiredObjectT.h"

gcDESIRED_FAMILY_MEMBER(gcDesiredTimer, gcTimer, 1, 2, 2, 0);
