// Shared main of every test binary: floating-point traps on, so that a NaN or an
// overflow fails the test where it is made.
#include <fenv.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    return RUN_ALL_TESTS();
}
