// Velocity, roll and roll-velocity initializers: registration, blocks and the draws
// for each particle, in the order a seeded run repeats.
#include "effects/eParticleMotionInitializers.h"

#include "math/mMath.h"
#include "math/mOCS.h"

// Registers the velocity, roll and roll-velocity kinds and implements their reading, copying and
// start values. Velocity kinds build a direction and pass it to SetVelocity, which scales it by
// the shared DrawSpeed; roll-velocity kinds pass a magnitude that is not negative to the shared
// ApplySpin for its sign. Roll kinds write the roll directly. The random draws come from one
// sequence, so reordering, adding or dropping a draw changes the later values of a seeded run.
cDEFINE_TYPE(eHPVelocityInitializer, eParticleVelocityInitializer, 0x83420301u,
             "Heading/Pitch Velocity Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eHPTolVelocityInitializer, eParticleVelocityInitializer, 0x83420302u,
             "Heading/Pitch w/ Tolerance Velocity Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRandomDirectionVelocityInitializer, eParticleVelocityInitializer, 0x83420303u,
             "Random Direction Velocity Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eOutwardVelocityInitializer, eParticleVelocityInitializer, 0x83420304u, "Outward Velocity Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarRollInitializer, eParticleRollInitializer, 0x83420401u, "Scalar Roll Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceRollInitializer, eParticleRollInitializer, 0x83420402u,
             "Scalar w/ Tolerance Roll Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eHeadingRollInitializer, eParticleRollInitializer, 0x83420403u, "Heading Roll Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eScalarRollVelocityInitializer, eParticleRollVelocityInitializer, 0x83420901u,
             "Scalar Roll Velocity Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceRollVelocityInitializer, eParticleRollVelocityInitializer, 0x83420902u,
             "Scalar w/ Tolerance Roll Velocity Initializer", nullptr, nullptr, 4, 0);

namespace {

// Each particle moves along its direction at a speed drawn after it.
void SetVelocity(eParticle& p, const mVec3& dir, const eParticleVelocityInitializer& speed) {
    // The direction should have length 1, or the velocity's length is no longer the drawn speed.
    // DrawSpeed takes one draw here, so callers finish their direction draws first.
    p.velocity = dir * speed.DrawSpeed();
}

}  // namespace

// --- Heading and pitch ---------------------------------------------------------------------------

bool eHPVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    // The field order is the file's order; the shared speed fields belong to the base's block, not
    // to this one.
    return eReadParticleKind<eParticleVelocityInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fHeading);
        b.Read(fPitch);
    });
}

void eHPVelocityInitializer::AssignCopy(const cBase* source) {
    // A source of another type fails the cast and leaves this object unchanged.
    if (const eHPVelocityInitializer* s = dcast<const eHPVelocityInitializer*>(source)) {
        // Carries over the speed and its tolerance, which the copies below do not cover.
        CopyBase(*s);
        fHeading = s->fHeading;
        fPitch = s->fPitch;
    }
}

void eHPVelocityInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                        const eParticleSystemTemplate*, const mOCS&) {
    mVec3 dir;
    // The direction is the same for the whole batch, so it is built once; only the speed differs,
    // at one draw per particle.
    dir.SetHP(fHeading, fPitch);
    for (int i = 0; i < count; ++i) SetVelocity(first[i], dir, *this);
}

// --- Heading and pitch with tolerances -----------------------------------------------------------

bool eHPTolVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleVelocityInitializer>(*this, file, pool, [this](cReadBlock& b) {
        // Each value is followed by its own tolerance in the file, not both angles first.
        b.Read(fHeading);
        b.Read(fHeadingTolerance);
        b.Read(fPitch);
        b.Read(fPitchTolerance);
    });
}

void eHPTolVelocityInitializer::AssignCopy(const cBase* source) {
    if (const eHPTolVelocityInitializer* s = dcast<const eHPTolVelocityInitializer*>(source)) {
        CopyBase(*s);
        fHeading = s->fHeading;
        fHeadingTolerance = s->fHeadingTolerance;
        fPitch = s->fPitch;
        fPitchTolerance = s->fPitchTolerance;
    }
}

void eHPTolVelocityInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                           const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        // Pitch is drawn before heading, and SetVelocity then draws the speed: three draws per
        // particle. A pitch of 30 with tolerance 10 and a draw of -0.5 gives 25.
        const float pitch = fPitch + fPitchTolerance * mIRandTol();
        const float heading = fHeading + fHeadingTolerance * mIRandTol();
        mVec3 dir;
        dir.SetHP(heading, pitch);
        SetVelocity(first[i], dir, *this);
    }
}

// --- Random direction ----------------------------------------------------------------------------

bool eRandomDirectionVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    // The kind adds no fields, but its block is still read around the base's, which holds the
    // speed.
    return eReadParticleKind<eParticleVelocityInitializer>(*this, file, pool, [](cReadBlock&) {});
}

void eRandomDirectionVelocityInitializer::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eRandomDirectionVelocityInitializer*>(source)) CopyBase(*s);
}

void eRandomDirectionVelocityInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                     const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        // The first draw is z, the third x.
        const float z = mIRandTol();
        // The draws are separate statements because C++ does not fix the order in which
        // constructor arguments are evaluated; drawing inside the mVec3 call could swap the axes
        // between compilers.
        const float y = mIRandTol();
        const float x = mIRandTol();
        mVec3 dir(x, y, z);
        // Scales the direction to length 1 so that the speed alone sets how fast the particle
        // moves.
        dir.Normalize();
        SetVelocity(first[i], dir, *this);
    }
}

// --- Outward -------------------------------------------------------------------------------------

bool eOutwardVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleVelocityInitializer>(*this, file, pool, [](cReadBlock&) {});
}

void eOutwardVelocityInitializer::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eOutwardVelocityInitializer*>(source)) CopyBase(*s);
}

void eOutwardVelocityInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                             const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        // Uses the start position, so positions must be set before this runs. They are
        // emitter-local, so outward means away from the local origin: position (3, 0, 4) gives
        // direction (0.6, 0, 0.8), and speed 10 then gives velocity (6, 0, 8).
        mVec3 dir = first[i].position;
        dir.Normalize();
        SetVelocity(first[i], dir, *this);
    }
}

// --- Roll ----------------------------------------------------------------------------------------

bool eScalarRollInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fRoll); });
}

void eScalarRollInitializer::AssignCopy(const cBase* source) {
    // The roll base has no fields, so there is no CopyBase step here.
    if (const eScalarRollInitializer* s = dcast<const eScalarRollInitializer*>(source)) fRoll = s->fRoll;
}

void eScalarRollInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                        const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) first[i].roll = fRoll;
}

bool eScalarToleranceRollInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fRoll);
        b.Read(fTolerance);
    });
}

void eScalarToleranceRollInitializer::AssignCopy(const cBase* source) {
    if (const eScalarToleranceRollInitializer* s = dcast<const eScalarToleranceRollInitializer*>(source)) {
        fRoll = s->fRoll;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceRollInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                 const eParticleSystemTemplate*, const mOCS&) {
    // One draw per particle, with no clamp or wrap: roll 90, tolerance 45 and a draw of -0.2 give
    // 81.
    for (int i = 0; i < count; ++i) first[i].roll = fRoll + fTolerance * mIRandTol();
}

bool eHeadingRollInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fRollOffset); });
}

void eHeadingRollInitializer::AssignCopy(const cBase* source) {
    if (const eHeadingRollInitializer* s = dcast<const eHeadingRollInitializer*>(source)) fRollOffset = s->fRollOffset;
}

void eHeadingRollInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                         const eParticleSystemTemplate*, const mOCS& localToWorld) {
    // Only x and y of the frame's Y axis count, so tilting it along z without turning it leaves
    // the heading alone. The angle is in degrees: an axis of (0, 1, 0) gives heading 0 and (1, 0,
    // 0) gives -90.
    const mVec3& forward = localToWorld.basis.Y;
    float heading = mATan2(-forward.x, forward.y);
    // Folds -180 onto 180, so that one direction has one heading. An axis of (0, -1, 0) can reach
    // either end, because negating an x of 0 gives a negative zero.
    if (heading <= -180.0f) heading += 360.0f;
    // The heading is subtracted: offset 10 and heading -90 give roll 100. The whole batch gets the
    // same roll and no draws are taken.
    for (int i = 0; i < count; ++i) first[i].roll = fRollOffset - heading;
}

// --- Roll velocity -------------------------------------------------------------------------------

bool eScalarRollVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollVelocityInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fRollVelocity);
        // The sign belongs to the spin direction, so a negative value from the file becomes 0
        // rather than a reversed spin: -30 is stored as 0, not 30.
        fRollVelocity = mMax(fRollVelocity, 0.0f);
    });
}

void eScalarRollVelocityInitializer::AssignCopy(const cBase* source) {
    if (const eScalarRollVelocityInitializer* s = dcast<const eScalarRollVelocityInitializer*>(source)) {
        // Carries over the spin direction, without which the copy would keep its own sign rule.
        CopyBase(*s);
        fRollVelocity = s->fRollVelocity;
    }
}

void eScalarRollVelocityInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                const eParticleSystemTemplate*, const mOCS&) {
    // ApplySpin is called inside the loop because a random spin picks a new sign for each
    // particle; with a fixed direction it takes no draw.
    for (int i = 0; i < count; ++i) first[i].rollVelocity = ApplySpin(fRollVelocity);
}

bool eScalarToleranceRollVelocityInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleRollVelocityInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fRollVelocity);
        // Only the base value is held at 0 or above here; the tolerance is read as it stands, and
        // Initialize clamps their sum.
        fRollVelocity = mMax(fRollVelocity, 0.0f);
        b.Read(fTolerance);
    });
}

void eScalarToleranceRollVelocityInitializer::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eScalarToleranceRollVelocityInitializer*>(source)) {
        CopyBase(*s);
        fRollVelocity = s->fRollVelocity;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceRollVelocityInitializer::Initialize(eParticle* first, int count,
                                                         const eParticleSystemUpdateInfo*,
                                                         const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) {
        // Clamping comes before the sign, so the tolerance cannot flip the spin: value 50,
        // tolerance 100 and a draw of -0.8 give -30, held to 0.
        const float magnitude = mClamp(fRollVelocity + fTolerance * mIRandTol(), 0.0f, kMaxRollVelocity);
        // With a random spin this takes a second draw, after the one for the magnitude.
        first[i].rollVelocity = ApplySpin(magnitude);
    }
}
