// The path-search benchmarks' floor: 10,010 triangles on a 0.5 grid with 81 square
// holes leaving corridors wider than the clearance, and 1,000 seeded start and end
// pairs on it (the same draws wherever it is used, so figures compare).
#pragma once
#include <random>
#include <utility>
#include <vector>

#include "math/mVec.h"
#include "navigation/eNavMesh.h"
#include "tools/lib/NavMeshWriter.h"

namespace navfloor {

constexpr int kCells = 73;  // per side
constexpr float kCell = 0.5f;
constexpr int kSearches = 1000;

inline bool IsHole(int i, int j) {
    return (i % 8 == 3 || i % 8 == 4) && (j % 8 == 3 || j % 8 == 4) && i < 72 && j < 72;
}

struct Floor {
    std::vector<fixture::NavTri> tris;
    std::vector<std::pair<mVec3, mVec3>> pairs;
};

inline const Floor& GetFloor() {
    static Floor f = [] {
        Floor out;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                if (IsHole(i, j)) continue;
                const float x0 = i * kCell, y0 = j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
                out.tris.push_back(fixture::MakeNavTri({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}));
                out.tris.push_back(fixture::MakeNavTri({x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}));
            }
        std::mt19937 rng(20261214u);
        std::uniform_int_distribution<int> cell(0, kCells - 1);
        std::uniform_real_distribution<float> in(0.1f, 0.4f);
        while (static_cast<int>(out.pairs.size()) < kSearches) {
            mVec3 p[2];
            for (mVec3& q : p) {
                int i, j;
                do {
                    i = cell(rng);
                    j = cell(rng);
                } while (IsHole(i, j));
                q.Set(i * kCell + in(rng), j * kCell + in(rng), 0.0f);
            }
            out.pairs.emplace_back(p[0], p[1]);
        }
        return out;
    }();
    return f;
}

// One search of every pair at the radius; the summed lengths, so nothing is left out.
inline float SearchAllPairs(float radius) {
    float total = 0.0f;
    for (const auto& p : GetFloor().pairs) {
        float length = 0.0f;
        eNavMesh::FindPath(p.first, p.second, 1.0f, radius, nullptr, &length, false);
        total += length;
    }
    return total;
}

}  // namespace navfloor
