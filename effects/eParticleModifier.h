// Particle modifiers change every live particle of a set in each update: one
// position modifier, any number of velocity modifiers, and one per appearance slot
// (roll, roll velocity, colour, alpha, size, aspect ratio). Each slot has its own
// abstract base, from which the kinds derive.
#pragma once
#include "core/cBase.h"
#include "effects/eParticle.h"

class eParticleSystemTemplate;
struct mOCS;

class eParticleModifier : public cBase {
    cDECLARE_TYPE(eParticleModifier)

    explicit eParticleModifier(cBase* owner);
    ~eParticleModifier() override;
    // Version 1, no fields.
    bool Read(cFile& file, cMemPool* pool) override;

    // Advances `count` records from `first` by `step` seconds. A modifier may keep
    // state of the whole set in the update info.
    virtual void Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo* info,
                        const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) = 0;
};

// What every modifier kind declares: its type, construction from its base with
// every field at its default, its block (version 1 around the base's), the copy of
// its fields and its update.
#define ePARTICLE_MODIFIER_KIND(Class, Base)                                                          \
    cDECLARE_TYPE(Class)                                                                             \
                                                                                                     \
    explicit Class(cBase* owner) : Base(owner) {}                                                    \
    ~Class() override {}                                                                             \
    bool Read(cFile& file, cMemPool* pool) override;                                                 \
    void AssignCopy(const cBase* source) override;                                                   \
    void Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo* info,            \
                const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) override;

// The per-slot bases.
#define ePARTICLE_MODIFIER_BASES(X)                          \
    X(eParticlePositionModifier, eParticleModifier)          \
    X(eParticleVelocityModifier, eParticleModifier)          \
    X(eParticleRollModifier, eParticleModifier)              \
    X(eParticleRollVelocityModifier, eParticleModifier)      \
    X(eParticleColorModifier, eParticleModifier)             \
    X(eParticleAlphaModifier, eParticleModifier)             \
    X(eParticleSizeModifier, eParticleModifier)              \
    X(eParticleAspectRatioModifier, eParticleModifier)

ePARTICLE_MODIFIER_BASES(ePARTICLE_SLOT_BASE)
