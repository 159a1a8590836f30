// The test data set's type record.
#include "tests/audio/SoundAssetFixture.h"

namespace fixture {

cDEFINE_TYPE(tSoundSet, cFactory, 0xFFE83601u, "Sound Set", "SoundSets", "sst", 4, cType::kExternal);

}  // namespace fixture
