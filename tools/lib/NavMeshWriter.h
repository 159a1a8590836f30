// Writes the navigation-mesh block of region data: triangles with their edge flags
// and, from version 2, the dynamic-object records of each edge.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

struct NavRecord {
    bool present = true;
    uint32_t typeId = 0;
    uint32_t guidA = 0;
    uint32_t guidB = 0;
};

struct NavTri {
    std::array<std::array<float, 3>, 3> p{};  // counter-clockwise seen from above
    std::array<bool, 3> constrained{};
    std::array<bool, 3> constrainedStatic{};  // written in version 2
    std::array<std::vector<NavRecord>, 3> records;  // written in version 2
};

// One versioned block: s32 count, then each triangle's fields unaligned.
void WriteNavMeshBlock(DataFileWriter& w, const std::vector<NavTri>& tris, uint32_t version = 2);

// A triangle from three (x, y, z) corners.
NavTri MakeNavTri(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c);

}  // namespace fixture
