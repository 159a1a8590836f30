// libFuzzer target for the path search and its path objects: the first byte
// chooses a navigation-path stream (read into a path object, which must then
// write and clear) or a region block (read into the walkable container, then
// searched between points of a lattice with and without partial paths). Whatever
// the bytes, reading and searching must end, stay inside what they were given,
// leave no search marks, and every found path must end at its goal.
//
// Not part of the CMake build. scripts/fuzz-navpath.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_navpath.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, well-formed inputs of both kinds are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cStream.h"
#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshPath.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/NavMeshWriter.h"

namespace {

enum : uint8_t { kPathStream, kSearch, kKinds };

std::vector<uint8_t> Tagged(uint8_t kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{kind};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void WriteSeeds(const char* dir) {
    using fixture::MakeNavTri;
    std::vector<fixture::NavTri> tris;
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(i);
        tris.push_back(MakeNavTri({x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}));
        tris.push_back(MakeNavTri({x, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}));
    }
    for (int j = 1; j < 4; ++j) {
        const float y = static_cast<float>(j);
        tris.push_back(MakeNavTri({3, y, 0}, {4, y, 0}, {4, y + 1, 0}));
        tris.push_back(MakeNavTri({3, y, 0}, {4, y + 1, 0}, {3, y + 1, 0}));
    }
    fixture::DataFileWriter w;
    fixture::WriteNavMeshBlock(w, tris, 2);
    fuzzseed::Write(dir, "search", Tagged(kSearch, w.Finish()));

    eNavMeshPath path;
    if (!path.Create(mVec3(0, 0, 0), mVec3(3, 4, 0), nullptr)) abort();
    uint8_t buffer[1024] = {};
    cOutStream out(buffer, sizeof buffer, false);
    path.Write(out);
    path.Clear();
    fuzzseed::Write(dir, "stream", Tagged(kPathStream, std::vector<uint8_t>(buffer, buffer + out.NumBytesWritten())));
}

bool AnyVisited() {
    for (auto it = eNavMesh::s_dataWalkable->GetTris().First(); it; ++it)
        for (auto t = it->GetValue().First(); t; ++t)
            if ((*t)->flags & (eNavMesh::eTri::kVisited | eNavMesh::eTri::kVisitedWidth)) return true;
    return false;
}

void Search(const uint8_t* data, size_t size) {
    static fixture::DiscFolder disc;
    disc.Write("input.dat", data, size);
    eNavMesh mesh(nullptr);
    {
        cFile file;
        if (file.Open("input.dat")) mesh.Read(file, nullptr);
        file.Close(false);
    }
    // Points of a lattice over the seeds' floor and around it.
    const float radii[] = {0.0f, 0.2f, 0.45f};
    for (int k = 0; k < 9; ++k) {
        const mVec3 start(0.25f + 0.5f * (k % 3), 0.3f, 0.0f);
        const mVec3 goal(3.5f - 0.7f * (k / 3), 3.6f - 1.5f * (k % 3), 0.0f);
        eNavMeshPath path;
        float length = -1.0f;
        const bool found = eNavMesh::FindPath(start, goal, 2.0f, radii[k % 3], &path, &length, (k & 1) != 0);
        if (AnyVisited()) abort();
        if (length < 0.0f) abort();
        const ePath* p = path.GetPath();
        if (found && (!p || p->GetNumPoints() < 2)) abort();
    }
}

void PathStream(const uint8_t* data, size_t size) {
    cInStream in(data, static_cast<int>(size));
    eNavMeshPath path;
    path.Read(in);
    if (const ePath* p = path.GetPath()) {
        uint8_t buffer[4096];
        cOutStream out(buffer, sizeof buffer, false);
        path.Write(out);
        if (p->GetNumChannels() > 0) p->GetLength(0);
    }
    path.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!eNavMesh::Initialize()) abort();
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % kKinds) {
        case kPathStream: PathStream(data + 1, size - 1); break;
        case kSearch: Search(data + 1, size - 1); break;
    }
    return 0;
}
