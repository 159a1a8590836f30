// The interface-animation selector.
#pragma once
#include "script/gcDesiredObjectT.h"
#include "ui/gcUIAnimation.h"

// Has the shared family macro declare the selector for gcUIAnimation objects.
gcDESIRED_FAMILY_MEMBER(gcDesiredUIAnimation, gcUIAnimation, 0, 1, 1, 0);
