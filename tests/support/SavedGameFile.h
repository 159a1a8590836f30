// Looks into a saved-game file for the header of a capture, field by field as the
// saved-game header stores them big-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

inline uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Where the file holds a saved-game header of id 0 that is a capture of the map with
// the two regions loaded: capture byte 1, corrupt byte 0, the id, the map's GUID (two
// words), then from byte 28 the two loaded regions' GUIDs.
struct CapturedGame {
    uint32_t map[2];
    uint32_t regions[2][2];
};
inline bool HoldsCapture(const std::vector<uint8_t>& file, const CapturedGame& want) {
    for (size_t o = 0; o + 44 <= file.size(); ++o) {
        if (file[o] != 1 || file[o + 1] != 0 || BigEndian32(file, o + 4) != 0) continue;
        if (BigEndian32(file, o + 8) != want.map[0] || BigEndian32(file, o + 12) != want.map[1]) continue;
        bool regions = true;
        for (size_t r = 0; r < 2; ++r)
            for (size_t w = 0; w < 2; ++w) regions = regions && BigEndian32(file, o + 28 + 8 * r + 4 * w) == want.regions[r][w];
        if (regions) return true;
    }
    return false;
}

}  // namespace fixture
