// Particle system templates: registration, the stored form, the run-time lists and
// shared set built at Reset, copies and reference visits, and the engine module
// with the pool of the systems' particle arrays.
#include "effects/eParticleSystemTemplate.h"

#include <cstdint>

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "effects/eParticleSystem.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "render/eMaterial.h"

// Turns the stored settings of a particle effect into what its systems need at run time. Read
// loads the fields and owned objects in a fixed order and ends in Reset, which gathers the filled
// slots into two flat lists and, for an instanced template, allocates and restarts one shared
// particle set. AssignCopy takes over the settings but leaves the lists and the shared set empty
// until the copy is Reset. The shared arrays come from the pool handed to Reset, while s_pool is
// separate and gets its memory from Initialize.
cDEFINE_TYPE(eParticleSystemTemplate, eDynamicGeomTemplate, 0xE5E4D06Cu, "Particle System Template", nullptr,
             nullptr, 16, 0);

// Created empty before main; Initialize gives it its memory. Failures answer null.
cDynamicMemPool eParticleSystemTemplate::s_pool("Particle System", 0,
                                                cMemAllocator::kThreadSafe | cMemAllocator::kTolerateFailure, 1.0f);

namespace {

const bool s_particleSystemTemplateModule = eEngine::SetModuleFunctions(
    eEngine::kParticleSystemTemplate, {&eParticleSystemTemplate::Initialize, &eParticleSystemTemplate::Uninitialize, nullptr});

constexpr int kRecordAlignment = 16;

// Room for `count` records of `size` bytes, worked out wide: none for a count of 0
// or less or a size beyond 32 bits.
void* AllocRecords(cMemPool* pool, int count, unsigned long size) {
    if (count <= 0) return nullptr;
    // The product needs 64 bits where unsigned long has 32: 0x10000 records of 0x10000 bytes would
    // wrap to 0 and pass the size test.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (bytes > 0xFFFFFFFFull) return nullptr;
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(bytes), kRecordAlignment, "eParticleSystem", 0);
}

// Re-sizes a run-time list to `count` and fills it from `item(slot)` for the slots
// that hold something, in order. A list that cannot be re-sized is left empty.
template <typename T, typename Item>
void RebuildList(cArray<T*>& list, int slots, Item item) {
    // Counts first so that the list is sized once. item is called again for the slots below and
    // must give the same answers both times. With slots 0, 1 and 7 filled, count is 3 and the
    // entries land at 0, 1 and 2.
    int count = 0;
    for (int i = 0; i < slots; ++i)
        if (item(i)) ++count;
    if (count != list.GetSize() && !list.SetSize(count, nullptr)) list.RemoveAll();
    int at = 0;
    for (int i = 0; i < slots && at < list.GetSize(); ++i)
        if (T* p = item(i)) list[at++] = p;
}

}  // namespace

eParticleSystemTemplate::eParticleSystemTemplate(cBase* owner)
    : eDynamicGeomTemplate(owner),
      pLifetimeInitializer(this),
      pPositionInitializer(this),
      pVelocityInitializer(this),
      pRollInitializer(this),
      pRollVelocityInitializer(this),
      pColorInitializer(this),
      pAlphaInitializer(this),
      pSizeInitializer(this),
      pAspectRatioInitializer(this),
      pAnimStartFrameInitializer(this),
      pPositionModifier(this),
      aVelocityModifiers(this),
      pRollModifier(this),
      pRollVelocityModifier(this),
      pColorModifier(this),
      pAlphaModifier(this),
      pSizeModifier(this),
      pAspectRatioModifier(this),
      sharedBounds(mVec3(0.0f, 0.0f, 0.0f), -1.0f) {}

// The two run-time lists point at objects owned by the slots, so the shared arrays are what is
// left to free by hand.
eParticleSystemTemplate::~eParticleSystemTemplate() { FreeParticles(&pSharedParticles, &pSharedDrawParticles); }

bool eParticleSystemTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The order of these reads is the stored format, so a field moved or added here no longer
    // matches data already written as version 1.
    block.Read(nFlags);
    block.Read(nMaxParticles);
    block.Read(emissionDuration);
    block.Read(preWarmTime);
    block.Read(fBirthRate);
    block.Read(fBirthRateTolerance);
    hMaterial.Read(block);
    block.Read(nOrientationMode);
    block.Read(fStretchFactor);
    block.Read(fMinStretch);
    block.Read(fMaxStretch);
    block.Read(nSheetColumns);
    block.Read(nSheetRows);
    block.Read(nFramesPerSecond);
    block.Read(nFirstFrame);
    block.Read(nLastFrame);
    // Each slot takes only records of its own base's classes.
    pLifetimeInitializer.Read(block);
    pPositionInitializer.Read(block);
    pVelocityInitializer.Read(block);
    pRollInitializer.Read(block);
    pRollVelocityInitializer.Read(block);
    pColorInitializer.Read(block);
    pAlphaInitializer.Read(block);
    pSizeInitializer.Read(block);
    pAspectRatioInitializer.Read(block);
    pAnimStartFrameInitializer.Read(block);
    pPositionModifier.Read(block);
    aVelocityModifiers.Read(block);
    pRollModifier.Read(block);
    pRollVelocityModifier.Read(block);
    pColorModifier.Read(block);
    pAlphaModifier.Read(block);
    pSizeModifier.Read(block);
    pAspectRatioModifier.Read(block);
    // Damage is looked for once, after the last read. The fields may already be overwritten when
    // this returns false, and Reset is not run.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

void eParticleSystemTemplate::Reset(cMemPool* pool, bool) {
    if (GetInstanced()) {
        // One shared set runs for ever, in the space of whichever system updates it.
        emissionDuration = 0;
        // This and the zero duration overwrite the stored fields themselves, so AssignCopy passes
        // both on to a copy.
        nFlags |= kLocal;
        // The old arrays go first because AllocateParticles overwrites both pointers without
        // freeing what they held.
        FreeParticles(&pSharedParticles, &pSharedDrawParticles);
        AllocateParticles(pool, nMaxParticles, &pSharedParticles, &pSharedDrawParticles);
        InitializeInfo(&sharedInfo);
    }
    if (GetAnimated()) {
        // A sheet of 0 columns or rows from data counts as one.
        fFrameWidth = 1.0f / static_cast<float>(mMax(nSheetColumns, 1));
        fFrameHeight = 1.0f / static_cast<float>(mMax(nSheetRows, 1));
    }
    RebuildList(aInitializers, kNumInitializerSlots, [this](int i) { return GetInitializerSlot(i); });
    // The modifier index runs over three groups: position, the velocity modifiers, then the slots
    // of GetModifierSlot. With 2 velocity modifiers there are 1 + 2 + 6 = 9 indices: 0 is
    // position, 1 and 2 are velocity, 3 becomes slot 0 (roll) and 8 becomes slot 5 (aspect ratio).
    const int velocityModifiers = aVelocityModifiers.GetSize();
    RebuildList(aModifiers, 1 + velocityModifiers + kNumModifierSlots, [&](int i) -> eParticleModifier* {
        if (i == 0) return pPositionModifier.Get();
        if (i <= velocityModifiers) return aVelocityModifiers.Get(i - 1);
        return GetModifierSlot(i - 1 - velocityModifiers);
    });
}

void eParticleSystemTemplate::InitializeInfo(eParticleSystemUpdateInfo* info) const {
    info->nStateFlags = 0;
    info->nLiveCount = 0;
    info->nDrawCount = 0;
    info->elapsed = 0;
    info->emissionMark = 0;
    info->nMaxParticles = nMaxParticles;
    // A rate of 0 has no interval, so emission is switched off by a flag instead of dividing by
    // zero. A rate of 20 per second gives an interval of 0.05 seconds.
    if (fBirthRate == 0.0f) {
        info->fBirthInterval = 0.0f;
        info->nStateFlags |= eParticleSystemUpdateInfo::kEmissionOff;
    } else {
        info->fBirthInterval = 1.0f / fBirthRate;
    }
    if (static_cast<int>(preWarmTime) > 0) info->nStateFlags |= eParticleSystemUpdateInfo::kPreWarmPending;
}

// The case order becomes the calling order of the initializers, since Reset walks the slots from 0
// up. A new slot also needs kNumInitializerSlots raised, or Reset and VisitReferences would stop
// before it.
eParticleInitializer* eParticleSystemTemplate::GetInitializerSlot(int i) const {
    switch (i) {
        case 0: return pLifetimeInitializer.Get();
        case 1: return pPositionInitializer.Get();
        case 2: return pVelocityInitializer.Get();
        case 3: return pRollInitializer.Get();
        case 4: return pRollVelocityInitializer.Get();
        case 5: return pColorInitializer.Get();
        case 6: return pAlphaInitializer.Get();
        case 7: return pSizeInitializer.Get();
        case 8: return pAspectRatioInitializer.Get();
        case 9: return pAnimStartFrameInitializer.Get();
        default: return nullptr;
    }
}

eParticleModifier* eParticleSystemTemplate::GetModifierSlot(int i) const {
    switch (i) {
        case 0: return pRollModifier.Get();
        case 1: return pRollVelocityModifier.Get();
        case 2: return pColorModifier.Get();
        case 3: return pAlphaModifier.Get();
        case 4: return pSizeModifier.Get();
        case 5: return pAspectRatioModifier.Get();
        default: return nullptr;
    }
}

// Goes through the owning slots and not the run-time lists, which are empty in a fresh copy until
// its Reset, so such a copy still reports its objects.
void eParticleSystemTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                              void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hMaterial, mask, this, callback, user, options);
    for (int i = 0; i < kNumInitializerSlots; ++i)
        cVisitReference(GetInitializerSlot(i), mask, this, callback, user, options);
    cVisitReference(pPositionModifier.Get(), mask, this, callback, user, options);
    for (int i = 0; i < aVelocityModifiers.GetSize(); ++i)
        cVisitReference(aVelocityModifiers.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < kNumModifierSlots; ++i) cVisitReference(GetModifierSlot(i), mask, this, callback, user, options);
}

void eParticleSystemTemplate::AssignCopy(const cBase* source) {
    // The cast gives null for a source of another type, which leaves this template unchanged. A
    // self-copy must stop here too, since the end of the method would drop its own lists and
    // shared set.
    const eParticleSystemTemplate* s = dcast<const eParticleSystemTemplate*>(source);
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    nFlags = s->nFlags;
    nMaxParticles = s->nMaxParticles;
    emissionDuration = s->emissionDuration;
    preWarmTime = s->preWarmTime;
    fBirthRate = s->fBirthRate;
    fBirthRateTolerance = s->fBirthRateTolerance;
    hMaterial = s->hMaterial;
    nOrientationMode = s->nOrientationMode;
    fStretchFactor = s->fStretchFactor;
    fMinStretch = s->fMinStretch;
    fMaxStretch = s->fMaxStretch;
    nSheetColumns = s->nSheetColumns;
    nSheetRows = s->nSheetRows;
    fFrameWidth = s->fFrameWidth;
    fFrameHeight = s->fFrameHeight;
    nFramesPerSecond = s->nFramesPerSecond;
    nFirstFrame = s->nFirstFrame;
    nLastFrame = s->nLastFrame;
    pLifetimeInitializer = s->pLifetimeInitializer;
    pPositionInitializer = s->pPositionInitializer;
    pVelocityInitializer = s->pVelocityInitializer;
    pRollInitializer = s->pRollInitializer;
    pRollVelocityInitializer = s->pRollVelocityInitializer;
    pColorInitializer = s->pColorInitializer;
    pAlphaInitializer = s->pAlphaInitializer;
    pSizeInitializer = s->pSizeInitializer;
    pAspectRatioInitializer = s->pAspectRatioInitializer;
    pAnimStartFrameInitializer = s->pAnimStartFrameInitializer;
    pPositionModifier = s->pPositionModifier;
    aVelocityModifiers = s->aVelocityModifiers;
    pRollModifier = s->pRollModifier;
    pRollVelocityModifier = s->pRollVelocityModifier;
    pColorModifier = s->pColorModifier;
    pAlphaModifier = s->pAlphaModifier;
    pSizeModifier = s->pSizeModifier;
    pAspectRatioModifier = s->pAspectRatioModifier;
    // Until the copy's own Reset: no lists into the old objects, no shared set.
    aInitializers.RemoveAll();
    aModifiers.RemoveAll();
    // These are the copy's own earlier arrays. The source's pointers are not taken over, as both
    // templates would then free the same memory.
    FreeParticles(&pSharedParticles, &pSharedDrawParticles);
    sharedInfo = eParticleSystemUpdateInfo();
    sharedBounds.Set(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
    nLastUpdateFrame = kNoFrame;
    nLastCopyFrame = kNoFrame;
}

const cType* eParticleSystemTemplate::GetInstanceType() const { return eParticleSystem::Type(); }

void eParticleSystemTemplate::AllocateParticles(cMemPool* pool, int count, eParticle** particles,
                                                eDrawParticle** drawParticles) {
    *particles = static_cast<eParticle*>(AllocRecords(pool, count, sizeof(eParticle)));
    *drawParticles = *particles ? static_cast<eDrawParticle*>(AllocRecords(pool, count, sizeof(eDrawParticle))) : nullptr;
    // Both or neither: if the second array fails, the first is given back, so callers need to test
    // one pointer. When the first fails, this hands two nulls to FreeParticles.
    if (!*particles || !*drawParticles) FreeParticles(particles, drawParticles);
}

// Takes the addresses of the pointers so that it can null them. A second call, as when the
// destructor follows a failed allocation in Reset, then hands over nulls and not stale addresses.
void eParticleSystemTemplate::FreeParticles(eParticle** particles, eDrawParticle** drawParticles) {
    cMemPool::FreeToOwner(*particles);
    cMemPool::FreeToOwner(*drawParticles);
    *particles = nullptr;
    *drawParticles = nullptr;
}

// --- Engine module -------------------------------------------------------------------------------

bool eParticleSystemTemplate::Initialize() {
    cMemAllocator* allocator = s_pool.GetAllocator();
    // Memory already in place means an earlier call did the work; allocating again would disturb a
    // pool that may have arrays in it.
    if (allocator->GetStart()) return true;
    const eConfigBase* c = eConfigBase::s_pInstance;
    // The default of 0x100000 bytes, 1 MiB, applies without a configuration object; a configured 0
    // is kept as 0.
    const int size = c ? c->nParticlePoolSize : kDefaultPoolSize;
    // A size of 0 or less from the configuration leaves the pool without memory;
    // the systems then simulate and draw nothing.
    if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    return true;
}

// Arrays still in the pool lose their memory here, so the systems using them have to be gone
// first.
void eParticleSystemTemplate::Uninitialize() { s_pool.GetAllocator()->FreePoolMemory(); }
