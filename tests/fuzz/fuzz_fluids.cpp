// libFuzzer target for fluid volumes and the keyframed controller's blocks: the
// first byte chooses the reader (a fluid volume's block, its old block inside a
// room's, the keyframed controller, its template or its config) and the rest is
// written to a disc folder as the data file a new object reads. A fluid volume
// that reads then pushes a box and a ball at a few places through buoyancy and
// drag. Whatever the bytes, reading and the forces must end, stay inside what was
// read, and give every byte back.
//
// Not part of the CMake build. scripts/fuzz-fluids.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_fluids.cpp <the units it needs>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, well-formed blocks of every reader are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eSphereShape.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "physics/eFluidForces.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "scene/eFluidVolume.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/FixedMassController.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/RoomData.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

enum Reader : uint8_t { kFluid, kOldFluid, kController, kTemplate, kConfig, kReaders };

void Seed(const char* dir, int* n, Reader reader, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> input = {reader};
    input.insert(input.end(), file.begin(), file.end());
    fuzzseed::Write(dir, "seed" + std::to_string((*n)++), input);
}

void WriteSeeds(const char* dir) {
    int n = 0;
    {
        fixture::DataFileWriter w;
        w.Begin(1);
        fixture::WriteCubeRecord(w, 2.0f);
        w.F32(1.5f).F32(0.25f).End();
        Seed(dir, &n, kFluid, w.Finish());
    }
    for (uint32_t version = 1; version <= 3; ++version) {
        fixture::DataFileWriter w;
        w.Begin(1).Begin(version);
        if (version == 3)
            fixture::WriteCubeRecord(w, 2.0f);
        else
            fixture::WriteBareCube(w, 2.0f, version == 1);
        w.F32(1.0f).F32(0.5f);
        if (version == 1) w.F32(9.0f);
        w.End().End();
        Seed(dir, &n, kOldFluid, w.Finish());
    }
    {
        fixture::DataFileWriter w;
        w.Begin(1).Begin(1).End().End();
        Seed(dir, &n, kController, w.Finish());
    }
    {
        fixture::PhysicsTemplateData t;
        t.configs = {fixture::KeyframedConfigRecord("Root")};
        fixture::DataFileWriter w;
        fixture::WriteKeyframedTemplate(w, t);
        Seed(dir, &n, kTemplate, w.Finish());
    }
    {
        fixture::DataFileWriter w;
        w.Begin(1);
        fixture::WritePhysicsConfigBlock(w, "Root");
        w.End();
        Seed(dir, &n, kConfig, w.Finish());
    }
}

struct Box : eBoxShape {
    Box() : eBoxShape(nullptr) {
        SetHalfExtents(mVec3(0.5f, 0.25f, 1.0f));
        FinishShape(true, 1.0f);
    }
};
struct Ball : eSphereShape {
    Ball() : eSphereShape(nullptr) {
        SetRadius(0.75f);
        FinishShape(true, 1.0f);
    }
};

// A moving body that takes every impulse it is given.
class tBody : public FixedMassController {
public:
    void GetVelocity(int, const mVec3&, mVec3* out) const override { out->Set(1.0f, -2.0f, 0.5f); }
    void ApplyPositionedImpulse(int, const mVec3& point, const mVec3& impulse) override {
        volatile float sink = impulse.x + point.x;  // keeps the work
        (void)sink;
    }
};

void Push(const eFluidVolume& fluid) {
    static const Box box;
    static const Ball ball;
    tBody controller;
    eRigidBodyState body;
    body.SetSimulated(true);
    const mVec3 gravity(0.0f, 0.0f, -9.8f);
    const mVec3 places[] = {mVec3(0.5f, 0.5f, 0.5f), mVec3(1, 1, 2), mVec3(-0.5f, 0.2f, 0.1f)};
    mOCS tilted(mVec3(0.25f, 0, 0), mBasis(mVec3(1, 0, 0), mVec3(0, 0.6f, 0.8f), mVec3(0, -0.8f, 0.6f)));
    for (const mVec3& p : places) {
        const mOCS pose(p, mBasis::Identity());
        eFluidForces::Add(&controller, 0, body, mOCS::Identity(), &fluid, pose, gravity, &box, 1.0f, 1.0f / 60.0f);
        eFluidForces::Add(&controller, 0, body, tilted, &fluid, pose, gravity, &ball, 1.0f, 1.0f / 60.0f);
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
    static cDynamicMemPool pool("FuzzFluids", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static fixture::DiscFolder disc;
    static fixture::EmptyDataDirectory root;
    disc.Write("input.dat", data + 1, size - 1);
    cFile file;
    if (file.Open("input.dat")) {
        switch (data[0] % kReaders) {
        case kFluid:
        case kOldFluid: {
            eFluidVolume* fluid = static_cast<eFluidVolume*>(eFluidVolume::New(&pool, nullptr));
            if (!fluid) abort();
            bool ok = false;
            if (data[0] % kReaders == kFluid) {
                ok = fluid->Read(file, &pool);
            } else {
                cReadBlock outer(file, 1);
                ok = fluid->ReadOld(outer);
                outer.Skip();
            }
            if (ok) Push(*fluid);
            delete fluid;
            break;
        }
        case kController:
        case kTemplate:
        case kConfig: {
            const cType* type = data[0] % kReaders == kController ? eKeyframedController::Type()
                                : data[0] % kReaders == kTemplate ? eKeyframedControllerTemplate::Type()
                                                                  : eKeyframedControllerConfig::Type();
            cBase* object = type->New(&pool, nullptr);
            if (!object) abort();
            object->Read(file, &pool);
            delete object;
            break;
        }
        }
    }
    file.Close(false);
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
