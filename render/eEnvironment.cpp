// Environments: registration.
#include "render/eEnvironment.h"

cDEFINE_TYPE(eEnvironment, cObject, 794, "Environment", "Environments", "env", 0, cType::kExternal | 0x4u);

eEnvironment::~eEnvironment() {}
