// Particle initializers: the root, the per-slot bases and the shared fields of the
// velocity and roll-velocity kinds.
#include "effects/eParticleInitializer.h"

#include "math/mMath.h"

// Registers the initializer root and its ten slot bases, and implements what the kinds build on.
// Reading nests: the Read of a velocity or roll-velocity base hands the root's Read to
// eReadParticleBlock as its base step, then takes its own fields by version. The velocity and
// roll-velocity bases also turn their shared fields into values through DrawSpeed and ApplySpin.
// Both can take random draws, so the number and order of calls to them shape a seeded run.
cDEFINE_TYPE(eParticleInitializer, cBase, 0x83420000u, "Particle Initializer", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleLifetimeInitializer, eParticleInitializer, 0x83420100u, "Lifetime Initializer", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(eParticlePositionInitializer, eParticleInitializer, 0x83420200u, "Position Initializer", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(eParticleVelocityInitializer, eParticleInitializer, 0x83420300u, "Velocity Initializer", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(eParticleRollInitializer, eParticleInitializer, 0x83420400u, "Roll Initializer", nullptr, nullptr, 0,
             0);
cDEFINE_TYPE(eParticleColorInitializer, eParticleInitializer, 0x83420500u, "Color Initializer", nullptr, nullptr, 0,
             0);
cDEFINE_TYPE(eParticleAlphaInitializer, eParticleInitializer, 0x83420600u, "Alpha Initializer", nullptr, nullptr, 0,
             0);
cDEFINE_TYPE(eParticleSizeInitializer, eParticleInitializer, 0x83420700u, "Size Initializer", nullptr, nullptr, 0,
             0);
cDEFINE_TYPE(eParticleAspectRatioInitializer, eParticleInitializer, 0x83420800u, "Aspect Ratio Initializer",
             nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleRollVelocityInitializer, eParticleInitializer, 0x83420900u, "Roll Velocity Initializer",
             nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eParticleAnimStartFrameInitializer, eParticleInitializer, 0x83420A00u, "AnimStartFrame Initializer",
             nullptr, nullptr, 0, 0);

eParticleInitializer::eParticleInitializer(cBase* owner) : cBase(owner) {}

eParticleInitializer::~eParticleInitializer() {}

bool eParticleInitializer::Read(cFile& file, cMemPool*) {
    // The root has no base block beneath it, so its base step simply reports success.
    return eReadParticleBlock(file, 1, 1, [] { return true; }, [](cReadBlock&, unsigned int) {});
}

// Velocity and roll velocity are not in this list because they have fields and Read bodies of
// their own, below.
ePARTICLE_INITIALIZER_BASES(ePARTICLE_SLOT_BASE_DEFINITIONS)

// --- Velocity base -------------------------------------------------------------------------------

eParticleVelocityInitializer::eParticleVelocityInitializer(cBase* owner) : eParticleInitializer(owner) {}

eParticleVelocityInitializer::~eParticleVelocityInitializer() {}

bool eParticleVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleBlock(
        file, 1, 2, [&] { return eParticleInitializer::Read(file, pool); },
        [this](cReadBlock& block, unsigned int version) {
            block.Read(fSpeed);
            // A version 1 block leaves the tolerance as it was, 0 after construction, so the speed
            // does not vary.
            if (version >= 2) block.Read(fSpeedTolerance);
        });
}

float eParticleVelocityInitializer::DrawSpeed() const {
    // Clamping after the tolerance keeps a wide spread from reversing the direction: speed 2,
    // tolerance 10 and a draw of -0.5 give -3, held to 0. The draw is taken even when the
    // tolerance is 0, so the count of draws does not depend on the data.
    return mClamp(fSpeed + fSpeedTolerance * mIRandTol(), 0.0f, kMaxSpeed);
}

// --- Roll-velocity base --------------------------------------------------------------------------

eParticleRollVelocityInitializer::eParticleRollVelocityInitializer(cBase* owner) : eParticleInitializer(owner) {}

eParticleRollVelocityInitializer::~eParticleRollVelocityInitializer() {}

bool eParticleRollVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleBlock(
        file, 1, 2, [&] { return eParticleInitializer::Read(file, pool); },
        [this](cReadBlock& block, unsigned int version) {
            // The value is stored unchecked; ApplySpin treats unknown numbers as the magnitude as
            // given.
            if (version >= 2) block.Read(nSpinDirection);
        });
}

float eParticleRollVelocityInitializer::ApplySpin(float magnitude) const {
    // A draw of exactly 0 counts as positive. Only this branch draws, so changing the direction to
    // or from random shifts the later draws of a seeded run.
    if (nSpinDirection == kSpinRandom) return mIRandTol() >= 0.0f ? magnitude : -magnitude;
    return nSpinDirection == kSpinNegated ? -magnitude : magnitude;
}
