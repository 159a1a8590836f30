// Path search over a floor of 10,010 triangles (vertices on a 0.5 grid, 81 square
// holes leaving corridors wider than the clearance): 1,000 seeded searches through
// the engine's A* and radius-aware funnel, and the same pairs through Detour
// (benchmark only) given the same triangles as three-vertex polygons with their
// links, findPath then findStraightPath. A check run counts the pairs whose
// reachability differs and the mean ratio of the path lengths; reading the
// floor's region block is measured too.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <cstdio>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bench/NavFloor.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/NavMeshWriter.h"

namespace {

using navfloor::Floor;
using navfloor::GetFloor;
using navfloor::kCell;
using navfloor::kCells;
using navfloor::kSearches;
constexpr float kRadius = 0.1f;  // clearance 2 x (0.1 + 0.1) = 0.4 < 0.5

// A region's data set in slot 0.
class BenchRegion : public cFactory {
public:
    BenchRegion() : cFactory(nullptr) { SetReferenceMask(4u << 20); }
    void AssignCopy(const cBase*) override {}
};

// The engine's module with the floor read from its region block.
struct Engine {
    fixture::DiscFolder disc;
    eConfigBase config{nullptr};
    BenchRegion region;
    eNavMesh mesh{&region};
    std::vector<uint8_t> block;

    // The settings are filled in and published through s_pInstance before eNavMesh::Initialize
    // runs. The floor is then written to floor.dat as a region block and read back once, so a
    // finished Engine has it loaded.
    Engine() {
        host::ResetDVD();
        config.nNavMeshPoolSize = 32 << 20;
        config.fNavMeshTolerance = 0.1f;
        eConfigBase::s_pInstance = &config;
        if (!eNavMesh::Initialize()) abort();
        fixture::DataFileWriter w;
        fixture::WriteNavMeshBlock(w, GetFloor().tris, 2);
        block = w.Finish();
        disc.Write("floor.dat", block);
        if (!Read()) abort();
    }
    bool Read() {
        cFile f;
        return f.Open("floor.dat") && mesh.Read(f, nullptr);
    }
};

// Built on the first call and shared afterwards. The benchmarks call it before their loops, which
// keeps the setup out of the timings.
Engine& GetEngine() {
    static Engine e;
    return e;
}

// Detour's y is up: the floor's (x, y, z) is Detour's (x, z, y).
struct Detour {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;

    // Turns the floor into one Detour tile: corners become shared grid vertices, shared edges
    // become neighbour links, and dtCreateNavMeshData packs the result for nav.
    Detour() {
        const Floor& f = GetFloor();
        std::map<std::pair<int, int>, int> vertIndex;
        std::vector<unsigned short> verts;
        // Returns the index of the grid vertex at p, adding it on first sight, so triangles that
        // meet share indices and the link step can match them. Adding 0.5 before the cast rounds
        // non-negative coordinates to the nearest grid line: with cells of 0.5, 3.5 gives int(7.5)
        // = 7. Height is not in the key, so corners above one another would merge.
        auto vert = [&](const std::array<float, 3>& p) {
            const std::pair<int, int> key(static_cast<int>(p[0] / kCell + 0.5f), static_cast<int>(p[1] / kCell + 0.5f));
            auto it = vertIndex.find(key);
            if (it != vertIndex.end()) return it->second;
            const int index = static_cast<int>(verts.size() / 3);
            verts.push_back(static_cast<unsigned short>(key.first));
            verts.push_back(0);
            verts.push_back(static_cast<unsigned short>(key.second));
            vertIndex.emplace(key, index);
            return index;
        };
        const int nvp = 3;
        const int npolys = static_cast<int>(f.tris.size());
        // Six values per triangle: three vertex indices, then the neighbour across each edge.
        // 0xFFFF means no neighbour, so edges the link step leaves alone are borders. Triangle 10
        // starts at 60, and the neighbour of its edge 1 is at 60 + 3 + 1 = 64.
        std::vector<unsigned short> polys(static_cast<size_t>(npolys) * 2 * nvp, 0xFFFF);
        std::map<std::pair<int, int>, std::pair<int, int>> edges;
        // Exchanging y and z mirrors a triangle and reverses its winding; taking the corners as 2,
        // 1, 0 turns it back.
        for (int t = 0; t < npolys; ++t)
            for (int k = 0; k < 3; ++k) polys[t * 2 * nvp + k] = static_cast<unsigned short>(vert(f.tris[t].p[2 - k]));
        // Links: each edge's neighbour across it.
        for (int t = 0; t < npolys; ++t)
            for (int k = 0; k < 3; ++k) {
                const int a = polys[t * 2 * nvp + k], b = polys[t * 2 * nvp + (k + 1) % 3];
                // Neighbours may walk a shared edge in opposite directions, so the key is ordered:
                // 7 to 4 and 4 to 7 both give (4, 7).
                const std::pair<int, int> key(std::min(a, b), std::max(a, b));
                auto it = edges.find(key);
                // The first triangle on an edge just records itself; the second links both ways.
                // This counts on at most two triangles per edge, since a third would overwrite the
                // first one's link.
                if (it == edges.end()) {
                    edges.emplace(key, std::make_pair(t, k));
                    continue;
                }
                // Detour reads a neighbour value with its top bit set as a border, so polygon
                // indices must stay below 32,768.
                polys[t * 2 * nvp + nvp + k] = static_cast<unsigned short>(it->second.first);
                polys[it->second.first * 2 * nvp + nvp + it->second.second] = static_cast<unsigned short>(t);
            }
        std::vector<unsigned short> flags(npolys, 1);
        std::vector<unsigned char> areas(npolys, 0);
        dtNavMeshCreateParams params{};
        params.verts = verts.data();
        params.vertCount = static_cast<int>(verts.size() / 3);
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = npolys;
        params.nvp = nvp;
        params.walkableHeight = 2.0f;
        params.walkableRadius = kRadius;
        params.walkableClimb = 0.5f;
        // Detour places a vertex at bmin plus index times cell size: x index 7 with cells of 0.5
        // is 3.5, and the height index 0 is y = -1.
        params.bmin[0] = 0;
        params.bmin[1] = -1;
        params.bmin[2] = 0;
        params.bmax[0] = kCells * kCell;
        params.bmax[1] = 1;
        params.bmax[2] = kCells * kCell;
        params.cs = kCell;
        params.ch = 0.1f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) abort();
        nav = dtAllocNavMesh();
        // DT_TILE_FREE_DATA hands data to the nav mesh, which frees it with the tile, so it must
        // not be freed here.
        if (dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) abort();
        query = dtAllocNavMeshQuery();
        if (dtStatusFailed(query->init(nav, 65535))) abort();
        filter.setIncludeFlags(0xFFFF);
    }

    // True when the goal's polygon is reached; the straight path's length.
    bool Search(const mVec3& s, const mVec3& g, float* length) {
        const float start[3] = {s.x, s.z, s.y}, goal[3] = {g.x, g.z, g.y};
        // Half sizes of the search box around a point. At height 0 it spans y from -1 to 1, which
        // takes in polygons at y = -1.
        const float extents[3] = {0.1f, 1.0f, 0.1f};
        dtPolyRef startRef = 0, goalRef = 0;
        float ns[3], ng[3];
        query->findNearestPoly(start, extents, &filter, &startRef, ns);
        query->findNearestPoly(goal, extents, &filter, &goalRef, ng);
        // A reference stays 0 when no polygon lies in the box, and then ns or ng holds no usable
        // point.
        if (!startRef || !goalRef) return false;
        dtPolyRef path[2048];
        int count = 0;
        query->findPath(startRef, goalRef, ns, ng, &filter, path, &count, 2048);
        // findPath may return a partial path towards an unreachable goal, and a path longer than
        // the array is cut off, so the last polygon decides whether the goal was reached.
        if (count == 0 || path[count - 1] != goalRef) return false;
        float straight[256 * 3];
        int n = 0;
        query->findStraightPath(ns, ng, path, count, straight, nullptr, nullptr, &n, 256);
        float sum = 0.0f;
        // Point i starts at 3 * i, so for i = 1 the x difference is floats 3 and 0 and the z
        // difference 5 and 2. One point or none gives length 0.
        for (int i = 1; i < n; ++i) {
            const float dx = straight[3 * i] - straight[3 * i - 3], dz = straight[3 * i + 2] - straight[3 * i - 1];
            sum += mSqrt(dx * dx + dz * dz);
        }
        *length = sum;
        return true;
    }
};

Detour& GetDetour() {
    static Detour d;
    return d;
}

void BM_Search_Engine(benchmark::State& state) {
    GetEngine();
    for (auto _ : state) benchmark::DoNotOptimize(navfloor::SearchAllPairs(kRadius));
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_Search_Engine)->Name("search 10k triangles/engine")->Unit(benchmark::kMillisecond);

void BM_Search_Detour(benchmark::State& state) {
    Detour& d = GetDetour();
    const Floor& f = GetFloor();
    for (auto _ : state)
        for (const auto& p : f.pairs) {
            float length = 0.0f;
            benchmark::DoNotOptimize(d.Search(p.first, p.second, &length));
            benchmark::DoNotOptimize(length);
        }
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_Search_Detour)->Name("search 10k triangles/peer Detour")->Unit(benchmark::kMillisecond);

// One pass comparing answers: pairs whose reachability differs and the mean ratio
// of the engine's path length (it keeps the radius from corners) to Detour's.
void BM_Search_Agreement(benchmark::State& state) {
    GetEngine();
    Detour& d = GetDetour();
    const Floor& f = GetFloor();
    int differ = 0, reached = 0;
    double ratio = 0.0;
    for (auto _ : state) {
        differ = reached = 0;
        ratio = 0.0;
        for (const auto& p : f.pairs) {
            float ours = 0.0f, theirs = 0.0f;
            const bool a = eNavMesh::FindPath(p.first, p.second, 1.0f, kRadius, nullptr, &ours, false);
            const bool b = d.Search(p.first, p.second, &theirs);
            if (a != b) ++differ;
            if (a && b) {
                ++reached;
                // A zero Detour length counts as ratio 1 instead of dividing by zero. Lengths 10.5
                // and 10 add 1.05.
                ratio += theirs > 0.0f ? ours / theirs : 1.0;
            }
        }
    }
    state.counters["reachability differs"] = differ;
    state.counters["both reached"] = reached;
    state.counters["length ratio"] = reached ? ratio / reached : 0.0;
}
BENCHMARK(BM_Search_Agreement)->Name("search 10k triangles agreement")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadBlock(benchmark::State& state) {
    Engine& e = GetEngine();
    for (auto _ : state)
        if (!e.Read()) state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(e.block.size()));
}
BENCHMARK(BM_ReadBlock)->Name("read 10k-triangle region block")->Unit(benchmark::kMillisecond);

}  // namespace
