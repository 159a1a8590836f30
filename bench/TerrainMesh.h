// A height field as mesh triangles: a grid of unit cells, each cut into two
// triangles, for the benchmarks that measure shapes against rolling ground.
#pragma once
#include <array>
#include <vector>

#include "tools/lib/ShapeWriter.h"

namespace benchutil {

// columns x rows cells from the origin, two triangles each, at the heights given.
inline std::vector<fixture::MeshSourceTriangle> Terrain(int columns, int rows, float (*height)(float, float)) {
    std::vector<fixture::MeshSourceTriangle> tris;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            const std::array<float, 3> a = {x, y, height(x, y)}, b = {x + 1, y, height(x + 1, y)},
                                       c = {x, y + 1, height(x, y + 1)}, d = {x + 1, y + 1, height(x + 1, y + 1)};
            tris.push_back({a, b, c});
            tris.push_back({b, d, c});
        }
    }
    return tris;
}

}  // namespace benchutil
