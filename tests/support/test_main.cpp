// Shared main of every test binary: floating-point traps on, so that a NaN or an
// overflow fails the test where it is made, and both random streams start from a
// fixed seed, so that a run does not depend on the clock. The seed goes through the
// setting (unless one is given), so programs a test starts draw alike too. No
// datagram backend until a test chooses one (the game programs play over UDP). No
// window and no live sound unless a test (or the caller) asks for them: a developer
// with a display and speakers runs the tests without either.
#include <fenv.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "core/cRandom.h"
#include "sdk/hostcontrol_dgram.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    setenv("ENGINE_RANDOM_SEED", "24301", 0);
    setenv("ENGINE_WINDOW", "0", 0);
    setenv("ENGINE_AUDIO", "0", 0);
    cSeedRandomAtStartup();
    cSetIRandomSeed(24301, 0);
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    return RUN_ALL_TESTS();
}
