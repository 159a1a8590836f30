// Position and velocity modifiers: registration, blocks and updates. The collision
// modifier queries the world around each chosen particle and sweeps it there; the
// cull bins and the handler live on the update's stack.
#include "effects/eParticlePositionModifiers.h"

#include "collision/eCollisionIterator.h"
#include "collision/eContactCollector.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "math/mCollideInfo.h"
#include "core/cBlockReaders.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "math/mSphere.h"

// Moves live particles and alters their velocities, one step per Update call. The position
// modifiers all build on the same straight move, adding a timed random push or replacing it with a
// sphere sweep for some particles; the velocity modifiers write velocity alone and leave the move
// to a position modifier. Settings come in through Read or AssignCopy and are not changed by
// Update. What does change between calls lives elsewhere: the jitter timer in the update info, and
// a static flag through which the contact callback reports a bounce to the collision update.
cDEFINE_TYPE(eBallisticPositionModifier, eParticlePositionModifier, 0x32810101u, "Ballistic Position Modifier",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eJitterPositionModifier, eParticlePositionModifier, 0x32810102u,
             "Ballistic w/ Jitter Position Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eCollisionPositionModifier, eParticlePositionModifier, 0x32810103u,
             "Ballistic w/ Collision Position Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eConstantAccelerationVelocityModifier, eParticleVelocityModifier, 0x32810201u,
             "Constant Acceleration Velocity Modifier", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAttractorVelocityModifier, eParticleVelocityModifier, 0x32810202u, "Attractor Velocity Modifier",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eDragVelocityModifier, eParticleVelocityModifier, 0x32810203u, "Drag Velocity Modifier", nullptr,
             nullptr, 4, 0);

// The callback is static and its user pointer already carries the particle, so the bounce is
// reported through this flag. Update clears it before each sweep and reads it after.
bool eCollisionPositionModifier::s_bCollided = false;

namespace {

// Uses the velocity as it stands at the call: a velocity of (2, 0, 0) over a step of 0.5 adds 1 to
// x.
void MoveBallistic(eParticle& p, float step) { p.position.AddScaled(p.velocity, step); }

}  // namespace

// --- Ballistic -----------------------------------------------------------------------------------

bool eBallisticPositionModifier::Read(cFile& file, cMemPool* pool) {
    // This kind has no fields of its own, so the block callback reads nothing.
    return eReadParticleKind<eParticlePositionModifier>(*this, file, pool, [](cReadBlock&) {});
}

void eBallisticPositionModifier::AssignCopy(const cBase*) {}

void eBallisticPositionModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                        const eParticleSystemTemplate*, const mOCS&) {
    for (int i = 0; i < count; ++i) MoveBallistic(first[i], step);
}

// --- Jitter --------------------------------------------------------------------------------------

bool eJitterPositionModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticlePositionModifier>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fJitterPeriod);
        b.Read(vJitterAmplitude);
    });
}

void eJitterPositionModifier::AssignCopy(const cBase* source) {
    if (const eJitterPositionModifier* s = dcast<const eJitterPositionModifier*>(source)) {
        fJitterPeriod = s->fJitterPeriod;
        vJitterAmplitude = s->vJitterAmplitude;
    }
}

// The timer sits in the update info and not in the modifier, so particle sets that use the same
// modifier can each keep their own time.
void eJitterPositionModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo* info,
                                     const eParticleSystemTemplate*, const mOCS&) {
    // The update that jitters does not advance the timer.
    if (info->fJitterTimer < fJitterPeriod) {
        // With a period of 0.1 and steps of 0.04 the timer goes 0.04, 0.08, 0.12 over three plain
        // updates, and the fourth jitters. A period of zero jitters on each update, as a timer of
        // zero is not below it.
        info->fJitterTimer += step;
        for (int i = 0; i < count; ++i) MoveBallistic(first[i], step);
        return;
    }
    // Subtracting instead of resetting keeps the overshoot, 0.02 in that example, so the average
    // rate does not drift with the step. Just one period is taken off, so after a very long step
    // the next update can jitter too.
    info->fJitterTimer -= fJitterPeriod;
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        MoveBallistic(p, step);
        // The push goes to the position and not the velocity, so it shifts the particle once and
        // leaves its course unchanged. Each axis has its own draw and amplitude; a zero amplitude
        // still uses up its draw.
        p.position.x += vJitterAmplitude.x * mIRandTol();
        p.position.y += vJitterAmplitude.y * mIRandTol();
        p.position.z += vJitterAmplitude.z * mIRandTol();
    }
}

// --- Collision -----------------------------------------------------------------------------------

bool eCollisionPositionModifier::Read(cFile& file, cMemPool* pool) {
    // Reads chance, bounce factor and mask in block order.
    return eReadParticleKind<eParticlePositionModifier>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fCollisionChance);
        b.Read(fBounceFactor);
        b.Read(nCollisionMask);
    });
}

void eCollisionPositionModifier::AssignCopy(const cBase* source) {
    if (const eCollisionPositionModifier* s = dcast<const eCollisionPositionModifier*>(source)) {
        fCollisionChance = s->fCollisionChance;
        fBounceFactor = s->fBounceFactor;
        nCollisionMask = s->nCollisionMask;
    }
}

void eCollisionPositionModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                        const eParticleSystemTemplate*, const mOCS&) {
    // Percent to a fraction, to compare with a draw: 25 becomes 0.25.
    const float chance = fCollisionChance * 0.01f;
    // One handler serves the whole run, so what a sweep depends on must be set again for each
    // particle below.
    eSweptSphereCollisionHandler handler;
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        // Each particle draws anew on each update, so the same one may be swept now and move
        // freely next time. Writing the test as a negated <= also sends a NaN chance down the
        // plain path.
        if (!(mIRand() <= chance)) {
            MoveBallistic(p, step);
            continue;
        }
        // Where free flight would end. It serves as the end of the sweep, not as the new position.
        mVec3 target = p.position;
        target.AddScaled(p.velocity, step);
        // Half the diagonal of the size x size quad.
        const mSphere sphere(p.position, 0.5f * mSqrt(2.0f * p.size * p.size));

        // What lies around the particle now; the sweep meets only that.
        eCollisionCullBins bins;
        // The bins start empty for each particle and have to be filled by Traverse before the
        // handler runs on them.
        eSphereCullCollisionIterator cull(nCollisionMask, 0, 0, 0, &bins, sphere);
        cull.Traverse();

        // A flag left set by the previous particle would make the callback return at once and
        // would scale this particle's velocity without a bounce.
        s_bCollided = false;
        mCollideInfo sweep;
        sweep.Set(p.position, target);
        handler.ClearIgnoreGeoms();
        handler.SetFlags(eCollisionHandler::kSlidePasses);
        // The bins go out of scope with this loop pass while the handler lives on, so the pointer
        // must be replaced before each Run.
        handler.SetCullBins(&bins);
        handler.SetSweep(sweep);
        handler.SetDirection(sweep.dir);
        handler.Set(sphere);
        // The callback gets the particle itself and changes its velocity while Run is still under
        // way.
        handler.SetCallback(ProcessParticleContactCallback, &p);
        handler.SetCollided(false);
        handler.Run();
        // The sphere's centre started at the particle's position, so where it came to rest is the
        // new position, short of the target if something was in the way.
        p.position = handler.GetSphere().GetCenter();
        // Scaled once, after the sweep, whatever the number of contacts. A particle that met just
        // soft surfaces keeps its velocity unchanged.
        if (s_bCollided) p.velocity.Scale(fBounceFactor);
    }
}

void eCollisionPositionModifier::ProcessParticleContactCallback(eContactCollector*, void* user, eContact* contacts,
                                                                int count) {
    // One bounce per sweep: reflecting again on a later contact could turn the velocity back into
    // the first surface.
    if (s_bCollided) return;
    eParticle* p = static_cast<eParticle*>(user);
    for (int i = 0; i < count; ++i) {
        const eSurfaceProperty* surface = contacts[i].surface.GetSubObject(0);
        // A contact with no surface property is passed over like a soft one, and the search goes
        // on to the next contact.
        if (!surface || surface->GetSurfaceFlag(eSurfaceProperty::kSoft)) continue;
        const mVec3& n = contacts[i].normal;
        // Turns round the part of the velocity along the normal and keeps the rest; this relies on
        // a normal of unit length. For v = (3, 0, -4) and n = (0, 0, 1) the dot product is -4, so
        // 8 is added along n, giving (3, 0, 4).
        p->velocity.AddScaled(n, -2.0f * p->velocity.Dot(n));
        s_bCollided = true;
        return;
    }
}

// --- Constant acceleration -----------------------------------------------------------------------

bool eConstantAccelerationVelocityModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleVelocityModifier>(*this, file, pool,
                                                        [this](cReadBlock& b) { b.Read(vAcceleration); });
}

void eConstantAccelerationVelocityModifier::AssignCopy(const cBase* source) {
    if (const auto* s = dcast<const eConstantAccelerationVelocityModifier*>(source)) vAcceleration = s->vAcceleration;
}

void eConstantAccelerationVelocityModifier::Update(eParticle* first, int count, float step,
                                                   eParticleSystemUpdateInfo*, const eParticleSystemTemplate* tmpl,
                                                   const mOCS& localToWorld) {
    // Works on a copy, so the stored vector keeps its world axes for the next call. With no
    // template the particles are treated as living in world space.
    mVec3 a = vAcceleration;
    // Local particles live in the system's frame: world axes turned into it.
    if (tmpl && tmpl->GetLocal()) a.XformInv(vAcceleration, localToWorld.basis);
    // An acceleration of (0, 0, -10) over a step of 0.1 takes 1 off the z velocity, the same for
    // each particle.
    for (int i = 0; i < count; ++i) first[i].velocity.AddScaled(a, step);
}

// --- Attractor -----------------------------------------------------------------------------------

bool eAttractorVelocityModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleVelocityModifier>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(vAttractorPoint);
        b.Read(fStrength);
    });
}

void eAttractorVelocityModifier::AssignCopy(const cBase* source) {
    if (const eAttractorVelocityModifier* s = dcast<const eAttractorVelocityModifier*>(source)) {
        vAttractorPoint = s->vAttractorPoint;
        fStrength = s->fStrength;
    }
}

void eAttractorVelocityModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                        const eParticleSystemTemplate*, const mOCS&) {
    // The change in speed for this step, the same at any distance: a strength of 20 over 0.05
    // seconds gives 1 unit per second. A negative strength pushes away.
    const float pull = fStrength * step;
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        mVec3 towards;
        towards.Sub(vAttractorPoint, p.position);
        // A particle at the point itself has no direction and is left alone.
        towards.Normalize();
        // Nothing stops a particle at the point; it flies through and is pulled back from the
        // other side on later updates.
        p.velocity.AddScaled(towards, pull);
    }
}

// --- Drag ----------------------------------------------------------------------------------------

bool eDragVelocityModifier::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticleVelocityModifier>(*this, file, pool, [this](cReadBlock& b) { b.Read(fDrag); });
}

void eDragVelocityModifier::AssignCopy(const cBase* source) {
    if (const eDragVelocityModifier* s = dcast<const eDragVelocityModifier*>(source)) fDrag = s->fDrag;
}

void eDragVelocityModifier::Update(eParticle* first, int count, float step, eParticleSystemUpdateInfo*,
                                   const eParticleSystemTemplate*, const mOCS&) {
    // Each component keeps 1 - fDrag * step of itself: a drag of 2 over 0.1 seconds turns 10 into
    // 8. The velocity shrinks without changing sign just while drag times step stays below 1, so
    // long steps limit how large a drag is usable.
    for (int i = 0; i < count; ++i) {
        mVec3& v = first[i].velocity;
        v.x -= v.x * fDrag * step;
        v.y -= v.y * fDrag * step;
        v.z -= v.z * fDrag * step;
    }
}
