// Particle modifiers: the root and the per-slot bases.
#include "effects/eParticleModifier.h"

// Registers the modifier root and its eight slot bases, and gives them their shared footing: an
// owner passed on to cBase and a root block without fields. The per-particle work is left to the
// kinds, since Update is pure virtual in the root.
cDEFINE_TYPE(eParticleModifier, cBase, 0x32810000u, "Particle Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticlePositionModifier, eParticleModifier, 0x32810100u, "Position Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleVelocityModifier, eParticleModifier, 0x32810200u, "Velocity Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleRollModifier, eParticleModifier, 0x32810300u, "Roll Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleRollVelocityModifier, eParticleModifier, 0x32810400u, "RollVelocity Modifier", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(eParticleColorModifier, eParticleModifier, 0x32810500u, "Color Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleAlphaModifier, eParticleModifier, 0x32810600u, "Alpha Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleSizeModifier, eParticleModifier, 0x32810700u, "Size Modifier", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleAspectRatioModifier, eParticleModifier, 0x32810800u, "Aspect Ratio Modifier", nullptr,
             nullptr, 0, 0);

eParticleModifier::eParticleModifier(cBase* owner) : cBase(owner) {}

eParticleModifier::~eParticleModifier() {}

bool eParticleModifier::Read(cFile& file, cMemPool*) {
    // Nothing lies beneath the root's block, so the base step only reports success and the field
    // step reads nothing.
    return eReadParticleBlock(file, 1, 1, [] { return true; }, [](cReadBlock&, unsigned int) {});
}

// Unlike the initializers, no slot base here has fields, so one list covers all eight.
ePARTICLE_MODIFIER_BASES(ePARTICLE_SLOT_BASE_DEFINITIONS)
