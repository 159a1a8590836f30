// Shared main of every test binary: floating-point traps on, so that a NaN or an
// overflow fails the test where it is made.
#include <fenv.h>

#include <gtest/gtest.h>

#include "core/cMemPool.h"

namespace {

// The global pool heads the pool list. The core unit makes it at start-up, but
// with units compiled in batches the link order no longer puts that start-up
// before the static pools of other units, so the tests make it ahead of every
// other static initialiser.
struct GlobalPoolFirst {
    GlobalPoolFirst() { cMemPool::GetGlobalPool(); }
} const s_globalPoolFirst __attribute__((init_priority(65534)));

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    return RUN_ALL_TESTS();
}
