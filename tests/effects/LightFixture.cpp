// The light tests' data set.
#include "tests/effects/LightFixture.h"

namespace fixture {

cDEFINE_TYPE(tLightSet, cFactory, 0x7E4C0001u, "Light Test Set", "LightTestSets", "lts", 4, cType::kExternal);

}  // namespace fixture
