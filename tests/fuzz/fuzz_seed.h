// Seed files for fuzz targets that write their own corpus starters (FUZZ_SEED_DIR).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzseed {

// Writes `bytes` as dir/name; a seed that cannot be written stops the run.
inline void Write(const char* dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = std::string(dir) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace fuzzseed
