// Skies: registration.
#include "render/eSky.h"

cDEFINE_TYPE(eSky, cObject, 442, "Sky", "Skies", "sky", 0, cType::kExternal | 0x4u);

eSky::~eSky() {}
