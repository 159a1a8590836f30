// libFuzzer target for particle system templates: the input is a template file
// whose owned records may name any initializer or modifier kind (or any other
// class, which its slot must refuse). The template is read, reset (also as an instanced one),
// copied and visited, and systems made from it are updated, spawned into and reset.
// Whatever the bytes, it must stay inside its memory, end, and give every byte back.
//
// Not part of the CMake build. scripts/fuzz-particles.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_particles.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "platform/eVideo.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ParticleWriter.h"

namespace {

const char kFile[] = "particles.bin";

fixture::DiscFolder* s_disc = nullptr;
cDynamicMemPool* s_pool = nullptr;

void WriteSeeds(const char* dir) {
    using W = fixture::DataFileWriter;
    using particle::Kind;
    particle::Template full;
    full.flags = 0x6;
    full.maxParticles = 40;
    full.durationTicks = 600;
    full.birthRate = 30.0f;
    full.birthRateTolerance = 50.0f;
    full.orientationMode = 4;
    full.stretchFactor = 2.0f;
    full.maxStretch = 3.0f;
    full.sheetColumns = 4;
    full.sheetRows = 4;
    full.lastFrame = 15;
    full.initializers[0] = Kind(0x83420102u, [](W& w) { w.S32(300).F32(0.5f); });
    full.initializers[1] = Kind(0x83420205u, [](W& w) { w.F32(1.0f).F32(2.0f).F32(3.0f); });
    full.initializers[2] = particle::VelocityKind(0x83420302u, 5.0f, 1.0f, [](W& w) { w.F32(0).F32(30).F32(45).F32(10); });
    full.initializers[3] = Kind(0x83420403u, [](W& w) { w.F32(10.0f); });
    full.initializers[4] = particle::RollVelocityKind(0x83420902u, 0, [](W& w) { w.F32(90.0f).F32(30.0f); });
    full.initializers[5] = Kind(0x83420501u, [](W& w) { w.U32(0x80FF8040u); });
    full.initializers[6] = Kind(0x83420602u, [](W& w) { w.F32(0.5f).F32(0.25f); });
    full.initializers[7] = Kind(0x83420702u, [](W& w) { w.F32(1.0f).F32(0.5f); });
    full.initializers[8] = Kind(0x83420802u, [](W& w) { w.F32(1.0f).F32(0.5f); });
    full.initializers[9] = Kind(0x83420A02u);
    full.positionModifier = Kind(0x32810102u, [](W& w) { w.F32(0.1f).F32(1.0f).F32(2.0f).F32(3.0f); });
    full.velocityModifiers = {Kind(0x32810201u, [](W& w) { w.F32(0).F32(0).F32(-9.8f); }),
                              Kind(0x32810202u, [](W& w) { w.F32(1).F32(2).F32(3).F32(4); }),
                              Kind(0x32810203u, [](W& w) { w.F32(0.5f); })};
    full.modifiers[0] = Kind(0x32810301u);
    full.modifiers[1] = Kind(0x32810401u, [](W& w) { w.F32(2.0f); });
    full.modifiers[2] = Kind(0x32810501u, [](W& w) { w.U32(0xFF0000FFu); });
    full.modifiers[3] = Kind(0x32810603u, [](W& w) { w.F32(0.1f).F32(0.3f); });
    full.modifiers[4] = Kind(0x32810701u, [](W& w) { w.F32(3.0f); });
    full.modifiers[5] = Kind(0x32810801u, [](W& w) { w.F32(2.0f); });
    particle::Template instanced;
    instanced.flags = 0x1;
    instanced.preWarmTicks = 120;
    instanced.initializers[1] = Kind(0x83420203u, [](W& w) { w.F32(2.0f); });
    instanced.initializers[2] = particle::VelocityKind(0x83420304u, 3.0f, 0.0f);
    instanced.positionModifier = Kind(0x32810103u, [](W& w) { w.F32(50.0f).F32(0.5f).U32(1u); });
    instanced.velocityModifiers = {particle::Record(), Kind(0x32810203u, [](W& w) { w.F32(1.0f); })};
    instanced.modifiers[3] = Kind(0x32810601u, [](W& w) { w.F32(0.0f); });
    fuzzseed::Write(dir, "seed-full", particle::TemplateFile(full));
    fuzzseed::Write(dir, "seed-instanced", particle::TemplateFile(instanced));
}

void Run(eParticleSystemTemplate* t) {
    eGeom* a = nullptr;
    eGeom* b = nullptr;
    eGeomTemplate::CreateAndResetInstance(s_pool, nullptr, t, &a);
    eGeomTemplate::CreateAndResetInstance(s_pool, nullptr, t, &b);
    auto* sa = static_cast<eParticleSystem*>(a);
    auto* sb = static_cast<eParticleSystem*>(b);
    sa->SetLocalToParent(mOCS::Identity());
    sa->SetInheritVelocity(mVec3(1.0f, 0.0f, 0.0f));
    sa->SetInheritVelocityPercent(0.5f);
    for (int frame = 0; frame < 8; ++frame) {
        ++eVideo::s_nCurFrame;
        sa->Update(20, 20);
        sb->Update(20, 20);
        if (frame == 3) sa->SpawnParticle();
        if (frame == 5) sb->SetBirthRate(0.0f);
    }
    sa->Reset(s_pool, true);
    sa->Update(20, 20);
    delete a;
    delete b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    cFile::SetDataDirectory("");
    s_pool = new cDynamicMemPool("FuzzParticles", 4u << 20, cMemAllocator::kTolerateFailure, 1.0f);
    eParticleSystemTemplate::Initialize();
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::ResetDVD();
    s_disc->Write(kFile, data, size);
    const unsigned int baseline = s_pool->GetAllocator()->GetUsedSize();
    const unsigned int particleBaseline = eParticleSystemTemplate::s_pool.GetAllocator()->GetUsedSize();
    auto* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(s_pool, nullptr));
    cFile file;
    if (file.Open((std::string("/") + kFile).c_str())) {
        t->Read(file, s_pool);
        file.Close(false);
    }
    // The data's values may be anything: keep the sets small enough to simulate quickly.
    if (t->nMaxParticles > 200) t->nMaxParticles = 200;
    if (static_cast<int>(t->preWarmTime) > 600) t->preWarmTime = 600;
    t->Reset(s_pool, false);
    Run(t);
    t->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
    t->ClearVisitedReferences(0x100000);
    auto* copy = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(s_pool, nullptr));
    copy->AssignCopy(t);
    copy->nFlags |= eParticleSystemTemplate::kInstanced;
    copy->Reset(s_pool, false);
    Run(copy);
    delete copy;
    delete t;
    if (s_pool->GetAllocator()->GetUsedSize() != baseline) abort();
    if (eParticleSystemTemplate::s_pool.GetAllocator()->GetUsedSize() != particleBaseline) abort();
    return 0;
}
