// The records a particle system hands its initializers and modifiers: one particle
// being simulated, its draw copy, and the run state of one particle set; and the
// block frame every initializer and modifier class reads.
#pragma once
#include "core/cReadBlock.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mVec.h"

// One particle. Sets keep these in 16-byte aligned arrays, the live ones packed at
// the front, oldest first.
struct eParticle {
    mVec3 position;  // emitter-local while initialised, then world (or local) space
    mVec3 velocity;  // units per second, same space
    float size;
    float birthSize;
    float aspectRatio;  // quad width = size x aspect ratio
    float birthAspectRatio;
    float lifetime;         // seconds; 0 or less never dies of age
    float inverseLifetime;  // 0 when the lifetime is not positive
    float age;
    float roll;          // degrees
    float rollVelocity;  // degrees per second
    eColor color;
    eColor birthColor;
    int startFrame;

    // At the origin, standing, the given size, square, immortal, opaque white.
    void Reset(float scale);
};

// What the draw reads of one particle, copied when update state becomes draw state.
struct eDrawParticle {
    mVec3 position;
    mVec3 velocity;
    float size;
    float aspectRatio;
    float age;
    float roll;
    eColor color;
    int startFrame;
};

// The run state of one particle set.
struct eParticleSystemUpdateInfo {
    enum eStateFlags : unsigned char {
        kPreWarmPending = 0x1,
        kEmissionOff = 0x2,
        kBirthRateOverridden = 0x4,
    };

    unsigned char nStateFlags = 0;
    int nLiveCount = 0;
    int nDrawCount = 0;
    cTimeValue elapsed;        // since the last reset
    cTimeValue emissionMark;   // reference point of the emission clock
    float fBirthInterval = 0.0f;  // seconds per particle; 0 when the rate is 0
    float fJitterTimer = 0.0f;
    float fParticleScale = 1.0f;
    float fInheritVelocityFactor = 0.0f;
    mVec3 vInheritVelocity = mVec3(0.0f, 0.0f, 0.0f);
    int nMaxParticles = 0;
};

// The block of an initializer or modifier class: a version inside [minVersion,
// maxVersion], the enclosing class's block (`inner`, null for a root), then the
// class's own fields. Any other version, a failing inner block or damage skips the
// block and answers false.
template <typename Inner, typename Fields>
bool eReadParticleBlock(cFile& file, unsigned int minVersion, unsigned int maxVersion, Inner inner, Fields fields) {
    cReadBlock block(file, maxVersion);
    const unsigned int version = block.GetVersion();
    if (version < minVersion || version > maxVersion || !inner()) {
        block.Skip();
        return false;
    }
    fields(block, version);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

// The abstract per-slot bases of the initializer and modifier roots: each has a
// block of version 1 around its root's, with no fields.
#define ePARTICLE_SLOT_BASE(Class, Root)                 \
    class Class : public Root {                          \
        cDECLARE_TYPE(Class)                             \
                                                         \
        explicit Class(cBase* owner);                    \
        ~Class() override;                               \
        bool Read(cFile& file, cMemPool* pool) override; \
    };

#define ePARTICLE_SLOT_BASE_DEFINITIONS(Class, Root)                                                             \
    Class::Class(cBase* owner) : Root(owner) {}                                                                  \
    Class::~Class() {}                                                                                           \
    bool Class::Read(cFile& file, cMemPool* pool) {                                                              \
        return eReadParticleBlock(                                                                               \
            file, 1, 1, [&] { return Root::Read(file, pool); }, [](cReadBlock&, unsigned int) {});               \
    }

// The block of an initializer or modifier kind: version 1, its base's block (Base
// is the kind's direct base), then the kind's own fields.
template <typename Base, typename Kind, typename Fields>
bool eReadParticleKind(Kind& self, cFile& file, cMemPool* pool, Fields fields) {
    return eReadParticleBlock(
        file, 1, 1, [&] { return self.Base::Read(file, pool); },
        [&](cReadBlock& block, unsigned int) { fields(block); });
}
