// Temporary disc folders and generated file contents for the disc tests.
#include "tests/support/DiscFolder.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "sdk/hostcontrol_dvd.h"

namespace fixture {

// Gives a test a real directory as its disc: the constructor creates and installs it, Write and
// MakeDir fill it, and the destructor detaches and deletes it. The destructor sets null rather
// than an earlier folder, so lifetimes should not overlap. The byte generators supply repeatable
// file contents. Failing to create the folder or write a file aborts the test program.
DiscFolder::DiscFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "discXXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` holds the real path only after this
    // call.
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        abort();
    }
    m_path = pattern;
    host::SetDiscDir(m_path.c_str());
}

DiscFolder::~DiscFolder() {
    // Detached before the deletion, so that the disc does not name a folder that is already gone.
    host::SetDiscDir(nullptr);
    // With an error code remove_all reports failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void DiscFolder::Write(const std::string& name, const void* data, size_t size) const {
    std::filesystem::path p = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(p.c_str(), "wb");
    // The size is tested before fwrite, so an empty file may come with null data.
    if (!f || (size && fwrite(data, 1, size, f) != size)) {
        perror(p.c_str());
        abort();
    }
    fclose(f);
}

void DiscFolder::MakeDir(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(m_path) / name);
}

std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"the ", "door ", "opens ", "onto ", "a ", "corridor ", "of ",
                                         "stone ", "where ", "light ", "falls ", "slowly ", "and ", "dust ",
                                         "settles\n", "again, ", "while ", "nobody ", "watches. "};
    // The standard fixes the numbers mt19937 gives for a seed, and taking them with % avoids the
    // distributions, whose results differ between libraries.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        for (; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

std::vector<uint8_t> BinaryBytes(size_t size, uint32_t seed) {
    // Records as a data file holds them: markers, small counts, floats near each other.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t counter = 0;
    while (out.size() < size) {
        // Braced initialisers are evaluated left to right, so the three draws keep their order.
        // The fourth word is the bit pattern of a float from 1.0 to about 1.0005.
        uint32_t words[6] = {0xBBBBBBBBu, counter++, static_cast<uint32_t>(rng() % 16),
                             0x3F800000u + (static_cast<uint32_t>(rng()) & 0xFFF), static_cast<uint32_t>(rng()),
                             0xBEBEBEBEu};
        // Each word goes out high byte first, and the last record may be cut: 30 bytes are one
        // whole record of 24, the next marker and two bytes of its counter.
        for (uint32_t w : words)
            for (int s = 24; s >= 0 && out.size() < size; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
    }
    return out;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng() >> 24);
    return out;
}

}  // namespace fixture
