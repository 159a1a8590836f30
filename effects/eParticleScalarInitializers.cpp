// Lifetime, colour, alpha, size, aspect-ratio and start-frame initializers:
// registration, blocks and start values. Size, aspect ratio, colour and alpha set
// the birth value along with the current one.
#include "effects/eParticleScalarInitializers.h"

#include "core/cBlockReaders.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"

// Fills in the starting lifetime, colour, alpha, size, aspect ratio and animation frame of newborn
// particles. Each kind writes its own property over a run of count particles: the plain kinds give
// the whole run one value, while the tolerance kinds draw once per particle and clamp the sum.
// Small helpers write the fields that must agree, such as a lifetime and its inverse. Colour and
// alpha share the same particle fields, and the colour kind replaces them whole, so an alpha
// initializer has to run after it to have effect.
cDEFINE_TYPE(eScalarLifetimeInitializer, eParticleLifetimeInitializer, 0x83420101u, "Scalar Lifetime Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceLifetimeInitializer, eParticleLifetimeInitializer, 0x83420102u,
             "Scalar w/ Tolerance Lifetime Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRGBColorInitializer, eParticleColorInitializer, 0x83420501u, "Scalar Color Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eScalarAlphaInitializer, eParticleAlphaInitializer, 0x83420601u, "Scalar Alpha Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceAlphaInitializer, eParticleAlphaInitializer, 0x83420602u,
             "Scalar w/ Tolerance Alpha Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarSizeInitializer, eParticleSizeInitializer, 0x83420701u, "Scalar Size Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceSizeInitializer, eParticleSizeInitializer, 0x83420702u,
             "Scalar w/ Tolerance Size Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarAspectRatioInitializer, eParticleAspectRatioInitializer, 0x83420801u,
             "Scalar Aspect Ratio Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eScalarToleranceAspectRatioInitializer, eParticleAspectRatioInitializer, 0x83420802u,
             "Scalar w/ Tolerance Aspect Ratio Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eDefaultAnimStartFrameInitializer, eParticleAnimStartFrameInitializer, 0x83420A01u,
             "Default Start Frame Initializer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRandomAnimStartFrameInitializer, eParticleAnimStartFrameInitializer, 0x83420A02u,
             "Random Start Frame Initializer", nullptr, nullptr, 4, 0);

namespace {

// Keeps the inverse in step with the lifetime, so 4 seconds stores 0.25. A lifetime of zero or
// less stores an inverse of 0 instead of dividing by it.
void SetLifetime(eParticle& p, float seconds) {
    p.lifetime = seconds;
    p.inverseLifetime = seconds > 0.0f ? 1.0f / seconds : 0.0f;
}

// Changes alpha alone in both colours; the red, green and blue set earlier stay.
void SetAlpha(eParticle& p, float alpha) {
    p.color.SetAlpha(alpha);
    p.birthColor.SetAlpha(alpha);
}

// Expects the final size, with the particle scale already applied, since both fields take it as it
// is.
void SetSize(eParticle& p, float size) {
    p.size = size;
    p.birthSize = size;
}

// Takes the ratio with no scaling, as width and height grow alike under the particle scale.
void SetAspectRatio(eParticle& p, float aspectRatio) {
    p.aspectRatio = aspectRatio;
    p.birthAspectRatio = aspectRatio;
}

}  // namespace

// --- Lifetime ------------------------------------------------------------------------------------

bool eScalarLifetimeInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleLifetimeInitializer>(*this, file, pool,
                                                           [this](cReadBlock& b) { b.Read(lifetime); });
}

// A source of another kind leaves the lifetime untouched, because dcast then yields null.
void eScalarLifetimeInitializer::AssignCopy(const cBase* source) {
    if (const eScalarLifetimeInitializer* s = dcast<const eScalarLifetimeInitializer*>(source)) lifetime = s->lifetime;
}

void eScalarLifetimeInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                            const eParticleSystemTemplate*, const mOCS&) {
    // Converted once before the loop, as the whole run shares one lifetime. No draw is made, so
    // the random stream does not move.
    const float seconds = lifetime.GetSeconds();
    for (int i = 0; i < count; ++i) SetLifetime(first[i], seconds);
}

// Lifetime first, then tolerance, in the order the block holds them.
bool eScalarToleranceLifetimeInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleLifetimeInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(lifetime);
        b.Read(fTolerance);
    });
}

void eScalarToleranceLifetimeInitializer::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eScalarToleranceLifetimeInitializer*>(source)) {
        lifetime = s->lifetime;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceLifetimeInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                     const eParticleSystemTemplate*, const mOCS&) {
    // The tolerance is added to this value directly, so it is in seconds too.
    const float seconds = lifetime.GetSeconds();
    // Each particle gets its own draw: 2 seconds with a tolerance of 0.5 and a draw of -0.4 lives
    // 1.8 seconds. Clamping after the draw holds the result between kMinLifetime and kMaxLifetime
    // however wide the tolerance is.
    for (int i = 0; i < count; ++i)
        SetLifetime(first[i], mClamp(seconds + fTolerance * mIRandTol(), kMinLifetime, kMaxLifetime));
}

// --- Colour and alpha ----------------------------------------------------------------------------

bool eRGBColorInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleColorInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(color); });
}

void eRGBColorInitializer::AssignCopy(const cBase* source) {
    if (const eRGBColorInitializer* s = dcast<const eRGBColorInitializer*>(source)) color = s->color;
}

void eRGBColorInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                      const eParticleSystemTemplate*, const mOCS&) {
    // Both colours are overwritten in full, so an alpha set on the particle before this is lost.
    for (int i = 0; i < count; ++i) {
        first[i].color = color;
        first[i].birthColor = color;
    }
}

bool eScalarAlphaInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAlphaInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fAlpha); });
}

void eScalarAlphaInitializer::AssignCopy(const cBase* source) {
    if (const eScalarAlphaInitializer* s = dcast<const eScalarAlphaInitializer*>(source)) fAlpha = s->fAlpha;
}

void eScalarAlphaInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                         const eParticleSystemTemplate*, const mOCS&) {
    // The alpha is used as read, with neither a draw nor a clamp.
    for (int i = 0; i < count; ++i) SetAlpha(first[i], fAlpha);
}

// Alpha first, then tolerance, as in the block.
bool eScalarToleranceAlphaInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAlphaInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fAlpha);
        b.Read(fTolerance);
    });
}

void eScalarToleranceAlphaInitializer::AssignCopy(const cBase* source) {
    if (const eScalarToleranceAlphaInitializer* s = dcast<const eScalarToleranceAlphaInitializer*>(source)) {
        fAlpha = s->fAlpha;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceAlphaInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                  const eParticleSystemTemplate*, const mOCS&) {
    // An alpha of 0.9 with a tolerance of 0.3 and a draw of 0.5 comes to 1.05 and is cut to 1.
    // Draws past either end all land on that end, so a wide tolerance gives many fully opaque or
    // fully clear particles.
    for (int i = 0; i < count; ++i) SetAlpha(first[i], mClamp(fAlpha + fTolerance * mIRandTol(), 0.0f, 1.0f));
}

// --- Size and aspect ratio -----------------------------------------------------------------------

bool eScalarSizeInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleSizeInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fSize); });
}

void eScalarSizeInitializer::AssignCopy(const cBase* source) {
    if (const eScalarSizeInitializer* s = dcast<const eScalarSizeInitializer*>(source)) fSize = s->fSize;
}

// Unlike the lifetime and colour kinds, this one reads the update info, which must not be null
// when there are particles to set.
void eScalarSizeInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo* info,
                                        const eParticleSystemTemplate*, const mOCS&) {
    // The scale belongs to the particle set and not to this object: a size of 2 at a scale of 1.5
    // is stored as 3, as current and as birth size.
    for (int i = 0; i < count; ++i) SetSize(first[i], fSize * info->fParticleScale);
}

// Size first, then tolerance; both are in units before scaling.
bool eScalarToleranceSizeInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleSizeInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fSize);
        b.Read(fTolerance);
    });
}

void eScalarToleranceSizeInitializer::AssignCopy(const cBase* source) {
    if (const eScalarToleranceSizeInitializer* s = dcast<const eScalarToleranceSizeInitializer*>(source)) {
        fSize = s->fSize;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceSizeInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo* info,
                                                 const eParticleSystemTemplate*, const mOCS&) {
    // The scale is applied after the clamp, so kMaxSize limits the unscaled size and a scaled
    // particle may be larger. A size of 1 with a tolerance of 0.5 and a draw of -0.5 gives 0.75,
    // stored as 1.5 at a scale of 2. The lower bound of 0 keeps a wide tolerance from giving a
    // negative size.
    for (int i = 0; i < count; ++i)
        SetSize(first[i], info->fParticleScale * mClamp(fSize + fTolerance * mIRandTol(), 0.0f, kMaxSize));
}

bool eScalarAspectRatioInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAspectRatioInitializer>(*this, file, pool,
                                                              [this](cReadBlock& b) { b.Read(fAspectRatio); });
}

void eScalarAspectRatioInitializer::AssignCopy(const cBase* source) {
    if (const eScalarAspectRatioInitializer* s = dcast<const eScalarAspectRatioInitializer*>(source))
        fAspectRatio = s->fAspectRatio;
}

void eScalarAspectRatioInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                               const eParticleSystemTemplate*, const mOCS&) {
    // The particle scale plays no part here, unlike in the size kinds.
    for (int i = 0; i < count; ++i) SetAspectRatio(first[i], fAspectRatio);
}

// Ratio first, then tolerance, in block order.
bool eScalarToleranceAspectRatioInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAspectRatioInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fAspectRatio);
        b.Read(fTolerance);
    });
}

void eScalarToleranceAspectRatioInitializer::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eScalarToleranceAspectRatioInitializer*>(source)) {
        fAspectRatio = s->fAspectRatio;
        fTolerance = s->fTolerance;
    }
}

void eScalarToleranceAspectRatioInitializer::Initialize(eParticle* first, int count,
                                                        const eParticleSystemUpdateInfo*,
                                                        const eParticleSystemTemplate*, const mOCS&) {
    // One draw per particle, even when the tolerance is zero. A ratio of 1 with a tolerance of
    // 0.25 and a draw of 0.4 gives 1.1; a sum below zero becomes 0.
    for (int i = 0; i < count; ++i)
        SetAspectRatio(first[i], mClamp(fAspectRatio + fTolerance * mIRandTol(), 0.0f, kMaxAspectRatio));
}

// --- Start frame ---------------------------------------------------------------------------------

bool eDefaultAnimStartFrameInitializer::Read(cFile& file, cMemPool* pool) {
    // The frame comes from the template at birth, so there is nothing to read into this object.
    return eReadParticleKind<eParticleAnimStartFrameInitializer>(*this, file, pool, [](cReadBlock&) {});
}

// Empty because the kind holds no fields to copy.
void eDefaultAnimStartFrameInitializer::AssignCopy(const cBase*) {}

void eDefaultAnimStartFrameInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                   const eParticleSystemTemplate* tmpl, const mOCS&) {
    // Looked up once for the run; with no template the particles start at frame 0.
    const int frame = tmpl ? tmpl->nFirstFrame : 0;
    for (int i = 0; i < count; ++i) first[i].startFrame = frame;
}

// The frame range belongs to the template, so this kind reads no fields either.
bool eRandomAnimStartFrameInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleAnimStartFrameInitializer>(*this, file, pool, [](cReadBlock&) {});
}

void eRandomAnimStartFrameInitializer::AssignCopy(const cBase*) {}

void eRandomAnimStartFrameInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                                  const eParticleSystemTemplate* tmpl, const mOCS&) {
    // With no template there is no range to draw from, so startFrame keeps the value it had and no
    // draw is used up. The default kind differs here: it writes 0.
    if (!tmpl) return;
    // One draw per particle, with the first and last frames both possible: a range of 4 to 7 can
    // start a particle at 4, 5, 6 or 7.
    for (int i = 0; i < count; ++i) first[i].startFrame = mIRandIntRange(tmpl->nFirstFrame, tmpl->nLastFrame);
}
