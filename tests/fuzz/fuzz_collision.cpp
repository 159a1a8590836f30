// libFuzzer target for the collision readers: the first byte chooses the reader
// (box, sphere, capsule, multi-sphere, triangle, cylinder, convex hull, mesh or
// constrained shape, collision mask, mask
// set, surface property, pair, surface-property table, surface set, skin) and the rest is written to
// a disc folder as a data file, which a new object of that kind reads inside a
// fresh data set that holds the assets the samples name. Whatever the bytes, the
// read must end, and the data set, the handle table and the pool must be whole and
// empty afterwards.
//
// Not part of the CMake build. scripts/fuzz-collision.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_collision.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, the well-formed samples of every reader are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "tests/collision/CollisionData.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"

namespace {

// Each sample behind the byte that chooses its reader.
void WriteSeeds(const char* dir) {
    int n = 0;
    for (const coltest::Sample& s : coltest::Samples()) {
        std::vector<uint8_t> input = {static_cast<uint8_t>(s.reader)};
        input.insert(input.end(), s.bytes.begin(), s.bytes.end());
        fuzzseed::Write(dir, "seed" + std::to_string(n++), input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A pool that answers null when it is full: data may ask for any block size.
    static cDynamicMemPool pool("FuzzCollision", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    const auto reader = static_cast<coltest::eReader>(data[0] % coltest::kNumReaders);
    // References name their files at the disc folder's root.
    static fixture::DiscFolder disc;
    static fixture::EmptyDataDirectory root;
    disc.Write("input.dat", data + 1, size - 1);

    const int registered = cManager::GetCount();
    auto* set = static_cast<coltest::tCollisionSet*>(coltest::tCollisionSet::New(&pool, nullptr));
    if (!set) abort();
    set->CreateGroups(false, false, false, coltest::AddCollisionGroups);
    pool.SetFactory(set);
    coltest::MakeReferencedAssets(set, &pool);
    cFile file;
    if (file.Open("input.dat")) coltest::ReadWith(reader, file, &pool);
    file.Close(false);
    pool.SetFactory(nullptr);
    delete set;
    if (cManager::GetCount() != registered || pool.GetAllocator()->GetUsedSize() != 0 ||
        eSurfacePropertyTable::s_pInstance)
        abort();
    return 0;
}
