// libFuzzer target for the collision readers: the first byte chooses the reader
// (box, sphere, capsule, multi-sphere, triangle, cylinder, convex hull, mesh,
// constrained or compound shape, collision mask, mask set, surface property, pair,
// surface-property table, surface set, skin) and the rest is written to a disc folder
// as a data file, which a new object of that kind reads inside a fresh data set that
// holds the assets the samples name. Whatever the bytes, the read must end, and the
// data set, the handle table and the pool must be whole and empty afterwards. A
// compound that reads (sub-shapes nested in it, compounds too) is then set up, bounded
// and collided piece by piece with a box, a mesh and itself.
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

#include "bench/MeshShapeFill.h"
#include "collision/eBoxShape.h"
#include "collision/eCollisionContactInfo.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCompoundShape.h"
#include "collision/eMeshShape.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "tests/collision/CollisionData.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"

namespace {

// The queries a compound from data meets: run-time set-up, bounds, supports, casts
// and every piece against a box, a floor and the compound itself.
void Exercise(const eCompoundShape& compound) {
    static eBoxShape s_box(nullptr);
    s_box.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    static eMeshShape s_floor(nullptr);
    static const bool s_filled = [] {
        const std::vector<fixture::MeshSourceTriangle> tris = {{{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}},
                                                               {{-9, -9, 0}, {9, 9, 0}, {-9, 9, 0}}};
        benchutil::Fill(&s_floor, fixture::BuildMeshShape(tris));
        return true;
    }();
    (void)s_filled;
    mBox box;
    compound.GetAABB(&box, mOCS::Identity());
    mVec3 point, normal;
    compound.GetSupport(mVec3(0.6f, 0.0f, 0.8f), mOCS::Identity(), &point);
    const mOCS near(mVec3(0.5f, 0.25f, 0.5f), mBasis::Identity());
    for (int i = 0; i < compound.GetNumSubShapes(); ++i) {
        float t;
        const eCollisionInfo info(nullptr, &compound, 0, static_cast<unsigned int>(i), 0, mOCS::Identity(), true,
                                  true);
        compound.CastRay(mRay(mVec3(0.0f, 0.0f, 5.0f), mVec3(0.1f, 0.2f, -5.0f)), info, &point, &normal, &t);
        eCollisionContactInfo a, b, c;
        s_box.Collide(static_cast<const eShape*>(&compound), 0, i, near, mOCS::Identity(), &a);
        s_floor.Collide(static_cast<const eShape*>(&compound), 0, i, mOCS::Identity(), near, &b);
        compound.Collide(static_cast<const eShape*>(&compound), i, 0, mOCS::Identity(), near, &c);
    }
}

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
    if (reader == coltest::kReadCompound) {
        auto* compound = static_cast<eCompoundShape*>(eCompoundShape::New(&pool, nullptr));
        if (compound && file.Open("input.dat") && compound->Read(file, &pool)) {
            compound->FinishShape(true, 1.0f);
            Exercise(*compound);
        }
        delete compound;
    } else if (file.Open("input.dat")) {
        coltest::ReadWith(reader, file, &pool);
    }
    file.Close(false);
    pool.SetFactory(nullptr);
    delete set;
    if (cManager::GetCount() != registered || pool.GetAllocator()->GetUsedSize() != 0 ||
        eSurfacePropertyTable::s_pInstance)
        abort();
    return 0;
}
