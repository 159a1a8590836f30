// The interface-template selector.
#pragma once
#include "script/gcDesiredObjectT.h"
#include "ui/gcUITemplate.h"

// Has the shared family macro declare the selector for gcUITemplate objects.
gcDESIRED_FAMILY_MEMBER(gcDesiredUITemplate, gcUITemplate, 1, 1, 1, 0);
