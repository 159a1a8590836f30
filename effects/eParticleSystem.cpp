// Particle systems: reset, the setters of their owners, the frame update with
// pre-warm and instancing, the simulation step of one set and spawning on demand.
#include "effects/eParticleSystem.h"

#include "effects/eParticleSystemTemplate.h"
#include "math/mBox.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "platform/eVideo.h"
#include "render/eMaterial.h"

cDEFINE_TYPE(eParticleSystem, eDynamicGeom, 0xCE018AD9u, "Particle System", nullptr, nullptr, 16, 0);

namespace {

// Velocity components this close to 0 after the turn into world space are 0.
constexpr float kVelocitySnap = 1e-5f;

const mSphere kEmptySphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f);

// The radius a particle adds to the bounds: its size, or in the velocity-stretched
// mode its stretched size within the template's limits.
float BoundsRadius(const eParticleSystemTemplate* tmpl, const eParticle& p) {
    if (tmpl->nOrientationMode == 4 && tmpl->fStretchFactor > 0.0f)
        return mMin(mMax(p.size * tmpl->fStretchFactor, tmpl->fMinStretch), tmpl->fMaxStretch);
    return p.size;
}

// The box grown by the largest radius, as a sphere taken back into the system's
// space when the particles are in world space.
mSphere BoundsSphere(const eParticleSystemTemplate* tmpl, const mOCS& localToWorld, mBox box, float radius) {
    if (box.IsEmpty()) return kEmptySphere;
    box.Grow(mVec3(radius, radius, radius));
    mVec3 centre;
    box.GetCenter(&centre);
    if (!tmpl->GetLocal()) centre.XformInv(centre, localToWorld);
    return mSphere(centre, box.GetRadius());
}

// Newborn particles into world space: positions as points, velocities turned, with
// rounding noise of the turn cleared and the owner's velocity handed down.
void CarryToWorld(eParticle* first, int count, const eParticleSystemUpdateInfo* info, const mOCS& localToWorld) {
    for (int i = 0; i < count; ++i) {
        eParticle& p = first[i];
        p.position.Xform(p.position, localToWorld);
        p.velocity.XformVec(p.velocity, localToWorld);
        for (int axis = 0; axis < 3; ++axis)
            if (mAbs(p.velocity[axis]) <= kVelocitySnap) p.velocity[axis] = 0.0f;
        if (info->fInheritVelocityFactor > 0.0f) p.velocity.AddScaled(p.velocity, info->vInheritVelocity, info->fInheritVelocityFactor);
    }
}

// Resets `count` records from `first` and runs every initializer over them, then
// carries them into world space unless the template is local.
void GiveBirth(const eParticleSystemTemplate* tmpl, const mOCS& localToWorld, eParticle* first, int count,
               const eParticleSystemUpdateInfo* info) {
    for (int i = 0; i < count; ++i) first[i].Reset(info->fParticleScale);
    const cArray<eParticleInitializer*>& initializers = tmpl->GetInitializers();
    for (int i = 0; i < initializers.GetSize(); ++i)
        initializers[i]->Initialize(first, count, info, tmpl, localToWorld);
    if (!tmpl->GetLocal()) CarryToWorld(first, count, info, localToWorld);
}

void RunModifiers(const eParticleSystemTemplate* tmpl, const mOCS& localToWorld, eParticle* first, int count,
                  float step, eParticleSystemUpdateInfo* info) {
    const cArray<eParticleModifier*>& modifiers = tmpl->GetModifiers();
    for (int i = 0; i < modifiers.GetSize(); ++i) modifiers[i]->Update(first, count, step, info, tmpl, localToWorld);
}

// Tick counts wrap like time values do: long sets run past the 32-bit range.
cTimeValue WrapTicks(long long ticks) { return static_cast<int>(static_cast<uint32_t>(ticks)); }

// How many particles the emission clock lets be born in this step.
int CountBirths(const eParticleSystemTemplate* tmpl, eParticleSystemUpdateInfo* info) {
    const long long elapsed = static_cast<int>(info->elapsed);
    const long long behind = elapsed - static_cast<int>(info->emissionMark);
    if (info->nStateFlags & eParticleSystemUpdateInfo::kEmissionOff) {
        info->emissionMark = WrapTicks(elapsed + mMax(behind, 0LL));
        return 0;
    }
    const int duration = tmpl->emissionDuration;
    if (duration != 0 && elapsed >= duration) return 0;
    const int live = info->nLiveCount;
    const int maximum = info->nMaxParticles;
    if (info->fBirthInterval == 0.0f) return mMax(tmpl->nMaxParticles - live, 0);

    const float interval = info->fBirthInterval;
    const float tolerance = tmpl->fBirthRateTolerance * 0.01f;
    float debt = static_cast<float>(behind) * cTimeValue(1).GetSeconds();
    int n = 0;
    while (debt > interval && live + n < maximum) {
        ++n;
        const float r = interval * (1.0f + tolerance * mIRandTol());
        if (r > 0.0f) debt -= r;
    }
    // The next birth waits for the remaining debt to be paid again, so the mark
    // moves ahead of the elapsed time by it.
    if (n > 0) info->emissionMark = WrapTicks(elapsed + static_cast<int>(cTimeValue::FromSeconds(mMax(debt, 0.0f))));
    return n;
}

}  // namespace

void eParticle::Reset(float scale) {
    position.Set(0.0f, 0.0f, 0.0f);
    velocity.Set(0.0f, 0.0f, 0.0f);
    size = scale;
    birthSize = scale;
    aspectRatio = 1.0f;
    birthAspectRatio = 1.0f;
    lifetime = 0.0f;
    inverseLifetime = 0.0f;
    age = 0.0f;
    roll = 0.0f;
    rollVelocity = 0.0f;
    color.Set(255, 255, 255, 255);
    birthColor = color;
    startFrame = 0;
}

eParticleSystem::eParticleSystem(cBase* owner) : eDynamicGeom(owner) {}

eParticleSystem::~eParticleSystem() { eParticleSystemTemplate::FreeParticles(&m_pParticles, &m_pDrawParticles); }

bool eParticleSystem::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

const eParticleSystemTemplate* eParticleSystem::GetParticleTemplate() const {
    return dcast<const eParticleSystemTemplate*>(GetTemplate());
}

void eParticleSystem::Reset(cMemPool* pool, bool dirty) {
    eGeom::Reset(pool, dirty);
    if (dirty) DirtyUpdateFlag(kUpdateAll);
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    if (!tmpl) {
        SetCullFlags(0);
        return;
    }
    const eMaterial* material = tmpl->hMaterial.Get();
    SetCullFlags(material ? material->GetCullFlags() : 0u);
    if (tmpl->GetInstanced()) return;
    if (m_info.nMaxParticles != tmpl->nMaxParticles) {
        eParticleSystemTemplate::FreeParticles(&m_pParticles, &m_pDrawParticles);
        eParticleSystemTemplate::AllocateParticles(&eParticleSystemTemplate::s_pool, tmpl->nMaxParticles,
                                                   &m_pParticles, &m_pDrawParticles);
    }
    tmpl->InitializeInfo(&m_info);
}

void eParticleSystem::AssignCopy(const cBase* source) {
    const eParticleSystem* s = dcast<const eParticleSystem*>(source);
    if (!s || s == this) return;
    eDynamicGeom::operator=(*s);
    // The source's arrays stay its own: this copy allocates at its next Reset, which
    // sees a changed maximum.
    eParticleSystemTemplate::FreeParticles(&m_pParticles, &m_pDrawParticles);
    m_info = s->m_info;
    m_info.nMaxParticles = 0;
    m_bSkipNextUpdate = s->m_bSkipNextUpdate;
}

eParticleSystemUpdateInfo* eParticleSystem::OwnSet() {
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    return tmpl && !tmpl->GetInstanced() ? &m_info : nullptr;
}

const eParticleSystemUpdateInfo* eParticleSystem::GetUpdateInfo() const {
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    if (!tmpl) return nullptr;
    return tmpl->GetInstanced() ? &tmpl->sharedInfo : &m_info;
}

const eParticle* eParticleSystem::GetParticles() const {
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    if (!tmpl) return nullptr;
    return tmpl->GetInstanced() ? tmpl->pSharedParticles : m_pParticles;
}

// --- Setters -------------------------------------------------------------------------------------

void eParticleSystem::SetBirthRate(float rate) {
    eParticleSystemUpdateInfo* info = OwnSet();
    if (!info) return;
    using F = eParticleSystemUpdateInfo;
    if (rate == 0.0f) {
        info->nStateFlags |= F::kEmissionOff;
    } else if (rate > 0.0f) {
        info->nStateFlags = static_cast<unsigned char>((info->nStateFlags | F::kBirthRateOverridden) & ~F::kEmissionOff);
        info->fBirthInterval = 1.0f / rate;
    } else {
        const float templateRate = GetParticleTemplate()->fBirthRate;
        info->fBirthInterval = templateRate == 0.0f ? 0.0f : 1.0f / templateRate;
        if (templateRate == 0.0f)
            info->nStateFlags |= F::kEmissionOff;
        else
            info->nStateFlags &= static_cast<unsigned char>(~F::kEmissionOff);
        info->nStateFlags &= static_cast<unsigned char>(~F::kBirthRateOverridden);
    }
    if (!(info->nStateFlags & F::kEmissionOff)) DirtyUpdateFlag(kUpdateParticles);
}

void eParticleSystem::SetParticleScale(float scale) {
    if (eParticleSystemUpdateInfo* info = OwnSet()) info->fParticleScale = scale;
}

void eParticleSystem::SetInheritVelocityPercent(float fraction) {
    if (eParticleSystemUpdateInfo* info = OwnSet()) info->fInheritVelocityFactor = fraction;
}

void eParticleSystem::SetInheritVelocity(const mVec3& velocity) {
    if (eParticleSystemUpdateInfo* info = OwnSet()) info->vInheritVelocity = velocity;
}

// --- Update --------------------------------------------------------------------------------------

void eParticleSystem::Update(cTimeValue step, cTimeValue baseStep) {
    const unsigned int pending = GetUpdateFlags();
    eDynamicGeom::Update(step, baseStep);
    if (m_bSkipNextUpdate) {
        m_bSkipNextUpdate = false;
        return;
    }
    if (static_cast<int>(step) == 0) {
        if (pending & kUpdateParticles) DirtyUpdateFlag(kUpdateParticles);
        return;
    }
    eParticleSystemTemplate* tmpl = const_cast<eParticleSystemTemplate*>(GetParticleTemplate());
    if (!tmpl) return;
    eParticleSystemUpdateInfo* info = tmpl->GetInstanced() ? &tmpl->sharedInfo : &m_info;
    if (info->nStateFlags & eParticleSystemUpdateInfo::kPreWarmPending) {
        // Runs of twice the base step until the pre-warm time is covered; a base
        // step of 0 or less would never get there, so it runs none.
        const long long run = 2LL * static_cast<int>(baseStep);
        if (run > 0 && run <= 0x7FFFFFFF) {
            for (long long done = 0; done < static_cast<int>(tmpl->preWarmTime); done += run)
                DoUpdate(cTimeValue(static_cast<int>(run)));
        }
        info->nStateFlags &= static_cast<unsigned char>(~eParticleSystemUpdateInfo::kPreWarmPending);
    }
    DoUpdate(step);
}

void eParticleSystem::DoUpdate(cTimeValue step) {
    eParticleSystemTemplate* tmpl = const_cast<eParticleSystemTemplate*>(GetParticleTemplate());
    if (!tmpl) return;
    const mOCS& localToWorld = GetLocalToWorld();
    eParticleSystemUpdateInfo* info;
    bool storage;
    mSphere sphere;
    if (tmpl->GetInstanced()) {
        info = &tmpl->sharedInfo;
        storage = tmpl->pSharedParticles != nullptr;
        if (tmpl->nLastUpdateFrame != eVideo::s_nCurFrame) {
            tmpl->sharedBounds = Update(tmpl, localToWorld, tmpl->pSharedParticles, info, step);
            tmpl->nLastUpdateFrame = eVideo::s_nCurFrame;
        }
        sphere = tmpl->sharedBounds;
    } else {
        info = &m_info;
        storage = m_pParticles != nullptr;
        sphere = Update(tmpl, localToWorld, m_pParticles, info, step);
    }
    const int duration = tmpl->emissionDuration;
    const bool emitting = duration == 0 || static_cast<int>(info->elapsed) < duration;
    const bool stays = (emitting || info->nLiveCount > 0) && storage;
    SetVisVolume(sphere);
    if (stays) DirtyUpdateFlag(kUpdateParticles);
}

mSphere eParticleSystem::Update(const eParticleSystemTemplate* tmpl, const mOCS& localToWorld, eParticle* particles,
                                eParticleSystemUpdateInfo* info, cTimeValue step) {
    if (!particles) return kEmptySphere;
    const float d = step.GetSeconds();
    info->elapsed += step;

    const int births = CountBirths(tmpl, info);
    if (births > 0) {
        GiveBirth(tmpl, localToWorld, particles + info->nLiveCount, births, info);
        info->nLiveCount += births;
    }
    if (info->nLiveCount > 0) RunModifiers(tmpl, localToWorld, particles, info->nLiveCount, d, info);

    // Ageing and death; the dead leave the set in place, so it stays packed in
    // birth order. Survivors are gathered as they are met.
    mBox box;
    box.SetEmpty();
    float radius = 0.0f;
    int kept = 0;
    const int live = info->nLiveCount;
    for (int i = 0; i < live; ++i) {
        eParticle& p = particles[i];
        p.age += d;
        if (p.inverseLifetime != 0.0f && p.age * p.inverseLifetime >= 1.0f) continue;
        if (kept != i) particles[kept] = p;
        box.Extend(particles[kept].position);
        radius = mMax(radius, BoundsRadius(tmpl, particles[kept]));
        ++kept;
    }
    info->nLiveCount = kept;
    return BoundsSphere(tmpl, localToWorld, box, radius);
}

void eParticleSystem::SpawnParticle() {
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    if (!tmpl || tmpl->GetInstanced() || !m_pParticles) return;
    eParticleSystemUpdateInfo* info = &m_info;
    if (info->nLiveCount + 1 >= info->nMaxParticles) return;
    const mOCS& localToWorld = GetLocalToWorld();
    eParticle* born = m_pParticles + info->nLiveCount;
    GiveBirth(tmpl, localToWorld, born, 1, info);
    RunModifiers(tmpl, localToWorld, born, 1, 0.0f, info);
    info->nLiveCount += 1;

    mBox box;
    box.SetEmpty();
    float radius = 0.0f;
    for (int i = 0; i < info->nLiveCount; ++i) {
        const eParticle& p = m_pParticles[i];
        box.Extend(p.position);
        radius = mMax(radius, mMax(p.size, BoundsRadius(tmpl, p)));
    }
    SetVisVolume(BoundsSphere(tmpl, localToWorld, box, radius));
    if (GetGeomFlags() & kDirty) UpdateLocalToWorld();
    DirtyUpdateFlag(kUpdateParticles);
}
