// libFuzzer target for the navigation-mesh region block: the bytes are written to
// a disc folder as a data file and read by a region's mesh into the walkable
// container. Whatever the bytes, the read must end, every element left must be
// linked whole, and removing the region must leave the containers and the pool
// empty.
//
// Not part of the CMake build. scripts/fuzz-navmesh.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_navmesh.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed blocks are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cFile.h"
#include "navigation/eNavMesh.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/NavMeshWriter.h"

namespace {

void WriteSeeds(const char* dir) {
    using fixture::MakeNavTri;
    fixture::NavTri a = MakeNavTri({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    a.constrained = {true, false, false};
    a.records[0] = {{true, 196, 1, 2}, {false}};
    const fixture::NavTri b = MakeNavTri({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    for (uint32_t version = 1; version <= 2; ++version) {
        fixture::DataFileWriter w;
        fixture::WriteNavMeshBlock(w, {a, b, a}, version);
        fuzzseed::Write(dir, "seed" + std::to_string(version), w.Finish());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    if (!eNavMesh::Initialize()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fixture::DiscFolder disc;
    disc.Write("input.dat", data, size);
    {
        eNavMesh mesh(nullptr);
        cFile file;
        if (file.Open("input.dat")) mesh.Read(file, nullptr);
        file.Close(false);
        eNavMesh::eContainer& c = *eNavMesh::s_dataWalkable;
        for (auto it = c.GetEdges().First(); it; ++it)
            if (!(*it)->firstTri) abort();
        for (auto it = c.GetVerts().First(); it; ++it)
            if (!(*it)->firstEdge) abort();
    }
    eNavMesh::eContainer& c = *eNavMesh::s_dataWalkable;
    if (c.GetNumTris() || c.GetEdges().GetSize() || c.GetVerts().GetSize()) abort();
    return 0;
}
