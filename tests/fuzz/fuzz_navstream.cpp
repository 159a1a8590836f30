// libFuzzer target for the navigation mesh's save-stream form: a floor with two box
// obstacles of one region is built, then the bytes are read as the region's record
// lists. Whatever the bytes, the read must end, drop the region's obstacles, leave
// every triangle valid and counter-clockwise over the whole floor, and removing
// the region must leave the containers empty.
//
// Not part of the CMake build. scripts/fuzz-navstream.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_navstream.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, the stream the built mesh writes is put there first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cFactory.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "navigation/eNavMesh.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/navigation/NavMeshCheck.h"

namespace {

// A region stored in its own file: its objects' external owner.
class tFuzzRegion : public cFactory {
    cDECLARE_TYPE(tFuzzRegion)
    explicit tFuzzRegion(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};

class tFuzzObstacle : public cObject {
    cDECLARE_TYPE(tFuzzObstacle)
    explicit tFuzzObstacle(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

}  // namespace

cDEFINE_TYPE(tFuzzRegion, cFactory, 0x7E5AF001u, "Fuzz Region", nullptr, nullptr, 4, 0x1);
cDEFINE_TYPE(tFuzzObstacle, cObject, 0x7E5AF002u, "Fuzz Obstacle", nullptr, nullptr, 4, 0);

using navtest::CheckMesh;
using navtest::TotalArea;

namespace {

cDynamicMemPool s_objects("FuzzObjects", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f);
tFuzzRegion* s_region = nullptr;
eNavMesh* s_mesh = nullptr;
cHandle s_obstacles[2];
int s_asked = 0;

eGeom* Ask(cHandle) {
    ++s_asked;
    return nullptr;
}

void Build() {
    const unsigned char id = s_mesh->GetId();
    navtest::AddGrid(eNavMesh::s_dataWalkable, 6, 1.0f, id);
    s_mesh->AddBox(mBox(mVec3(1.5f, 1.5f, 0), mVec3(2.5f, 3.5f, 1)), mOCS::Identity(), true, s_obstacles[0], false, id);
    s_mesh->AddBox(mBox(mVec3(2.5f, 1.5f, 0), mVec3(4.5f, 2.5f, 1)), mOCS::Identity(), true, s_obstacles[1], false, id);
}

void Check() {
    eNavMesh::eContainer* w = eNavMesh::s_dataWalkable;
    if (!CheckMesh(w, false).empty() || std::fabs(TotalArea(w) - 36.0) > 1e-3) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!eNavMesh::Initialize()) abort();
    s_region = static_cast<tFuzzRegion*>(tFuzzRegion::New(&s_objects, nullptr));
    s_region->SetReferenceMask(4u << 20);
    s_mesh = static_cast<eNavMesh*>(eNavMesh::New(&s_objects, s_region));
    for (int i = 0; i < 2; ++i) {
        auto* o = static_cast<tFuzzObstacle*>(tFuzzObstacle::New(&s_objects, s_region));
        o->SetGUID(cGUID(0xF022u, static_cast<uint32_t>(i + 1)));
        o->SetFlags(cObject::kLoaded);
        if (!cManager::Add(o)) abort();
        s_obstacles[i] = cHandle(o);
    }
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) {
        Build();
        std::vector<uint8_t> bytes(64);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        s_mesh->Write(out);
        bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        fuzzseed::Write(seeds, "two-obstacles", bytes);
        s_mesh->RemoveAll();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Build();
    cInStream in(data, static_cast<int>(size));
    s_mesh->Read(in, &Ask);
    // The region's obstacles are gone whatever the stream held.
    if (eNavMesh::s_dataWalkable->GetDynamicObjects().GetSize()) abort();
    Check();
    s_mesh->RemoveAll();
    eNavMesh::eContainer& w = *eNavMesh::s_dataWalkable;
    if (w.GetNumTris() || w.GetEdges().GetSize() || w.GetVerts().GetSize()) abort();
    return 0;
}
