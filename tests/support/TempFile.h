// Names for a test's scratch files in the temporary folder: copies of a test
// program run side by side, so a fixed name would be one file for all of them.
#pragma once
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace fixture {

// `<temp>/<stem>-<process id><extension>`: one name per running program.
inline std::string TempFilePath(const std::string& stem, const std::string& extension) {
    return ::testing::TempDir() + stem + "-" + std::to_string(getpid()) + extension;
}

}  // namespace fixture
