// Shared set-up of the particle tests: a pool, the particle pool's memory, the
// internal random stream seeded, templates and systems made in code, and test
// initializers and modifiers that place particles where a test says and log calls.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mOCS.h"
#include "platform/eVideo.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ParticleWriter.h"

// A data set for the assets particle tests refer to (materials, curves).
class tParticleSet : public cFactory {
    cDECLARE_TYPE(tParticleSet)
    explicit tParticleSet(cBase* owner) : cFactory(owner) {}
    ~tParticleSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// Puts particle k of a batch at positions[k % n] with size sizes[k % n] and
// lifetime lifetimes[k % n] (each list may be empty: the value stays), and logs
// every call.
class tPlaceInitializer : public eParticlePositionInitializer {
    cDECLARE_TYPE(tPlaceInitializer)
    explicit tPlaceInitializer(cBase* owner) : eParticlePositionInitializer(owner) {}
    // A kind's block with no fields of its own.
    bool Read(cFile& file, cMemPool* pool) override {
        return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [](cReadBlock&) {});
    }
    void AssignCopy(const cBase* source) override;
    void Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo* info,
                    const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) override;

    std::vector<mVec3> positions;
    std::vector<float> sizes;
    std::vector<float> lifetimes;
    std::vector<int> counts;  // the count of each call
    int placed = 0;           // particles given values so far
};

// Logs the step and count of every call; optionally tags the calls in a shared log.
class tLogModifier : public eParticleVelocityModifier {
    cDECLARE_TYPE(tLogModifier)
    explicit tLogModifier(cBase* owner) : eParticleVelocityModifier(owner) {}
    // A kind's block with no fields of its own.
    bool Read(cFile& file, cMemPool* pool) override {
        return eReadParticleKind<eParticleVelocityModifier>(*this, file, pool, [](cReadBlock&) {});
    }
    void AssignCopy(const cBase* source) override;
    void Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo* info,
                const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) override;

    std::vector<float> steps;
    std::vector<int> counts;
    std::vector<std::string>* order = nullptr;
    std::string tag;
};

// Modifier kinds for slot tests: each call adds the tag to the shared log.
#define tTAG_MODIFIER(Class, Base)                                                                        \
    class Class : public Base {                                                                           \
        cDECLARE_TYPE(Class)                                                                              \
        explicit Class(cBase* owner) : Base(owner) {}                                                     \
        bool Read(cFile& file, cMemPool* pool) override {                                                 \
            return eReadParticleKind<Base>(*this, file, pool, [](cReadBlock&) {});                        \
        }                                                                                                 \
        void AssignCopy(const cBase*) override {}                                                         \
        void Update(eParticle*, int, float, eParticleSystemUpdateInfo*, const eParticleSystemTemplate*,  \
                    const mOCS&) override {                                                               \
            if (order) order->push_back(tag);                                                             \
        }                                                                                                 \
        std::vector<std::string>* order = nullptr;                                                        \
        std::string tag;                                                                                  \
    };

tTAG_MODIFIER(tPositionModifier, eParticlePositionModifier)
tTAG_MODIFIER(tSizeModifier, eParticleSizeModifier)

constexpr uint32_t kPlaceInitializerId = 0xF0420201u;
constexpr uint32_t kLogModifierId = 0xF0420301u;
constexpr uint32_t kPositionModifierId = 0xF0420302u;
constexpr uint32_t kSizeModifierId = 0xF0420303u;

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        eParticleSystemTemplate::Initialize();
        cSetIRandomSeed(0x42, 0);
        eVideo::s_nCurFrame = 1;
        host::ResetDVD();
    }

    // A template of the given maximum and birth rate, reset in the test pool.
    eParticleSystemTemplate* NewTemplate(int maxParticles = 10, float birthRate = 1.0f) {
        auto* t = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        t->nMaxParticles = maxParticles;
        t->fBirthRate = birthRate;
        t->Reset(&pool, false);
        return t;
    }
    // A system of the template made by the geom-template factory.
    eParticleSystem* NewSystem(const eParticleSystemTemplate* t) {
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &geom);
        return static_cast<eParticleSystem*>(geom);
    }
    template <typename T>
    T* Own(cBasePtrT<T>& slot, T* object) {
        slot = object;
        return object;
    }
    template <typename T>
    T* Make() {
        return static_cast<T*>(T::New(&pool, nullptr));
    }

    // Reads a template from a file holding its block; false when Read fails.
    bool ReadTemplate(eParticleSystemTemplate* t, const std::vector<uint8_t>& bytes) {
        disc.Write("tmpl.bin", bytes);
        cFile file;
        if (!file.Open("/tmpl.bin")) return false;
        const bool ok = t->Read(file, &pool);
        file.Close(false);
        return ok;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"ParticleTest", 1u << 20, 0, 1.0f};

private:
    struct DataDir {
        DataDir() : saved(cFile::s_dataDir) { cFile::SetDataDirectory(""); }
        ~DataDir() { cFile::SetDataDirectory(saved); }
        cStr saved;
    } dataDir;
};

// An object made and then set up in one expression.
template <typename T, typename Set>
T* With(T* object, Set set) {
    set(*object);
    return object;
}

// The frame of heading h (degrees about Z) at a position.
inline mOCS Heading(float h, const mVec3& at = mVec3(0.0f, 0.0f, 0.0f)) {
    mOCS f;
    f.MakeHPRScale(at, mVec3(h, 0.0f, 0.0f), mVec3(1.0f, 1.0f, 1.0f));
    return f;
}
