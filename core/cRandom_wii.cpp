// The start-up seeds come from the platform: on the host they can be fixed
// (ENGINE_RANDOM_SEED) so that two runs play alike.
#include "core/cRandom.h"

#include "sdk/host_seed.h"

namespace {

// The internal stream takes the start-up seed too, apart from the gameplay stream's
// numbers: the handles it names (dynamic instances) reach saved games, which a fixed
// seed must make alike.
constexpr unsigned int kInternalStream = 0x9E3779B9u;

}  // namespace

void cSeedRandomAtStartup() {
    const unsigned int seed = HostStartupSeed();
    cSetRandomSeed(seed, 0);
    cSetIRandomSeed(seed ^ kInternalStream, 0);
}
