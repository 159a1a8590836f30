// The selector base's type record.
#include "script/gcDesiredObject.h"

cDEFINE_TYPE(gcDesiredObject, cBase, 300, "Desired Object", nullptr, nullptr, 0, 0);
