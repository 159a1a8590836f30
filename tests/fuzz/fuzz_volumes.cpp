// libFuzzer target for BSP volumes and query volumes: the first byte chooses the
// reader (BSP tree or query volume) and the rest is written to a disc folder as a
// data file that a new object reads. A tree that reads is walked with points and
// segments, a volume that reads classifies a motion. Whatever the bytes, reading
// and walking must end, stay inside what was read and give every byte back.
//
// Not part of the CMake build. scripts/fuzz-volumes.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_volumes.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, well-formed blocks of both readers are written there first.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "scene/eBspTree.h"
#include "scene/eVolume.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/BspData.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"

namespace {

void WriteSeeds(const char* dir) {
    const fixture::BspHull hull{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 5};
    int n = 0;
    for (uint32_t version = 1; version <= 3; ++version) {
        std::vector<uint8_t> input = {0};
        const std::vector<uint8_t> block =
            fixture::BspTreeBlock(version, fixture::CubeNodes(), fixture::CubePlanes(), &hull);
        input.insert(input.end(), block.begin(), block.end());
        fuzzseed::Write(dir, "seed" + std::to_string(n++), input);
    }
    const float size[3] = {2, 2, 2};
    const float frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int32_t kind = 0; kind < 3; ++kind) {
        std::vector<uint8_t> input = {1};
        const std::vector<uint8_t> block = fixture::VolumeBlock(1, kind, 2.0f, size, frame);
        input.insert(input.end(), block.begin(), block.end());
        fuzzseed::Write(dir, "seed" + std::to_string(n++), input);
    }
}

void Walk(const eBspTree& tree) {
    const mVec3 points[] = {mVec3(0.5f, 0.5f, 0.5f), mVec3(-1, 2, 0), mVec3(0, 0, 0)};
    for (const mVec3& p : points) tree.Contains(p);
    bool hit = false;
    float best = FLT_MAX;
    mPlane plane(mVec3(0, 0, 1), 0.0f);
    tree.Intersect(0, points[0], points[0], points[1], -1, -1, &hit, &best, &plane);
    const mVec3* vertices = nullptr;
    const unsigned short* indices = nullptr;
    int triangles = 0;
    unsigned int tag = 0;
    tree.GetHullData(&triangles, &vertices, &indices, &tag);
    float sum = 0.0f;
    for (int i = 0; i < triangles * 3; ++i) sum += vertices[indices[i]].x;
    volatile float sink = sum;  // keeps the reads
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A pool that answers null when it is full: data may ask for any block size.
    static cDynamicMemPool pool("FuzzVolumes", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static fixture::DiscFolder disc;
    static fixture::EmptyDataDirectory root;
    disc.Write("input.dat", data + 1, size - 1);
    cFile file;
    if (file.Open("input.dat")) {
        if (data[0] & 1) {
            eVolume* v = static_cast<eVolume*>(eVolume::New(&pool, nullptr));
            if (!v) abort();
            if (v->Read(file, &pool)) {
                v->SetFilter(0xFF, nullptr);
                eVolumeQuery q;
                q.Set(mVec3(-3, 0, 0), mVec3(3, 0.5f, 0), 3, 0xFF);
                v->QueryVolume(1, &q, nullptr);
            }
            delete v;
        } else {
            eBspTree* t = static_cast<eBspTree*>(eBspTree::New(&pool, nullptr));
            if (!t) abort();
            if (t->Read(file, &pool)) Walk(*t);
            delete t;
        }
    }
    file.Close(false);
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
