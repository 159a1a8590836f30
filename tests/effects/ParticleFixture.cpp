// Test initializer and modifier kinds of the particle tests.
#include "tests/effects/ParticleFixture.h"

// Provides particle kinds with predictable effects: tPlaceInitializer writes listed values into
// new particles, while tLogModifier records its calls and leaves the particles alone. Their
// AssignCopy methods carry over settings but not logs, so a copy's records cover its own calls.
cDEFINE_TYPE(tParticleSet, cFactory, 0xF0420401u, "Particle Test Set", "ParticleSets", "pts", 4, cType::kExternal);
cDEFINE_TYPE(tPlaceInitializer, eParticlePositionInitializer, kPlaceInitializerId, "Test Place Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(tLogModifier, eParticleVelocityModifier, kLogModifierId, "Test Log Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPositionModifier, eParticlePositionModifier, kPositionModifierId, "Test Position Modifier", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(tSizeModifier, eParticleSizeModifier, kSizeModifierId, "Test Size Modifier", nullptr, nullptr, 4, 0);

// A source of another kind fails the dcast and changes nothing. The placed counter is not copied
// either.
void tPlaceInitializer::AssignCopy(const cBase* source) {
    if (const tPlaceInitializer* s = dcast<const tPlaceInitializer*>(source)) {
        positions = s->positions;
        sizes = s->sizes;
        lifetimes = s->lifetimes;
    }
}

void tPlaceInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                   const eParticleSystemTemplate*, const mOCS&) {
    counts.push_back(count);
    // The placed counter runs on across calls, so with three positions two batches of 2 take
    // entries 0, 1, then 2, 0.
    for (int i = 0; i < count; ++i, ++placed) {
        eParticle& p = first[i];
        if (!positions.empty()) p.position = positions[placed % positions.size()];
        if (!sizes.empty()) p.size = p.birthSize = sizes[placed % sizes.size()];
        if (!lifetimes.empty()) {
            p.lifetime = lifetimes[placed % lifetimes.size()];
            // A lifetime of 4 stores 0.25; zero or less stores 0, which avoids a division by zero.
            p.inverseLifetime = p.lifetime > 0.0f ? 1.0f / p.lifetime : 0.0f;
        }
    }
}

// The order pointer is not copied, so a copy adds no tags until a test sets its log.
void tLogModifier::AssignCopy(const cBase* source) {
    if (const tLogModifier* s = dcast<const tLogModifier*>(source)) tag = s->tag;
}

void tLogModifier::Update(eParticle*, int count, float step, eParticleSystemUpdateInfo*, const eParticleSystemTemplate*,
                          const mOCS&) {
    steps.push_back(step);
    counts.push_back(count);
    if (order) order->push_back(tag);
}
