// The test data set's type record.
#include "tests/game/CinematicFixture.h"

namespace cinematictest {

cDEFINE_TYPE(tCinematicSet, cFactory, 0xFFE83702u, "Cinematic Set", "CinematicSets", "cst", 4, cType::kExternal);

}  // namespace cinematictest
