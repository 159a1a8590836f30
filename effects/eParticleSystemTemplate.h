// Particle system templates: the emission rules, limits, drawing mode and animation
// sheet of a particle effect, with the initializers and modifiers it owns. An
// instanced template also holds the one particle set that all of its systems show.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "effects/eParticleInitializer.h"
#include "effects/eParticleModifier.h"
#include "math/mSphere.h"
#include "scene/eGeomTemplate.h"

class eMaterial;

class eParticleSystemTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eParticleSystemTemplate)

    enum eFlags : unsigned char {
        kInstanced = 0x1,
        kAlignToVelocity = 0x2,
        kAnimated = 0x4,
        kLocal = 0x8,
    };
    static constexpr int kNumInitializerSlots = 10;
    static constexpr int kNumModifierSlots = 6;
    static constexpr int kDefaultPoolSize = 0x100000;

    explicit eParticleSystemTemplate(cBase* owner);
    // Frees the shared arrays; the owned initializers and modifiers go with their slots.
    ~eParticleSystemTemplate() override;

    // Version 1: the dynamic-geom template's block, the fields, the owned
    // initializers and modifiers; then the run-time state is rebuilt.
    bool Read(cFile& file, cMemPool* pool) override;
    // Instanced: endless, local, a fresh shared set from the pool. Animated: the
    // frame size. Then the run-time lists in slot order.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Deep copies of the owned objects; the run-time lists and shared arrays wait
    // for the copy's own Reset.
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    // Restarts a particle set: clocks and counts cleared, capacity and birth interval
    // from the template; the jitter timer, particle scale and inherited velocity stay.
    void InitializeInfo(eParticleSystemUpdateInfo* info) const;

    bool GetInstanced() const { return (nFlags & kInstanced) != 0; }
    bool GetAnimated() const { return (nFlags & kAnimated) != 0; }
    bool GetLocal() const { return (nFlags & kLocal) != 0; }
    bool GetAlignToVelocity() const { return (nFlags & kAlignToVelocity) != 0; }

    // Slot i of the ten initializer slots (lifetime, position, velocity, roll, roll
    // velocity, colour, alpha, size, aspect ratio, start frame), null when empty.
    eParticleInitializer* GetInitializerSlot(int i) const;
    // Slot i of the six appearance modifier slots (roll, roll velocity, colour,
    // alpha, size, aspect ratio), null when empty.
    eParticleModifier* GetModifierSlot(int i) const;
    const cArray<eParticleInitializer*>& GetInitializers() const { return aInitializers; }
    const cArray<eParticleModifier*>& GetModifiers() const { return aModifiers; }

    // The shared set of an instanced template.
    eParticleSystemUpdateInfo* GetSharedInfo() { return &sharedInfo; }
    eParticle* GetSharedParticles() const { return pSharedParticles; }
    eDrawParticle* GetSharedDrawParticles() const { return pSharedDrawParticles; }

    // Arrays of `count` particle and draw records, 16-byte aligned, from the pool;
    // both null when either cannot be had or the count is 0 or less.
    static void AllocateParticles(cMemPool* pool, int count, eParticle** particles, eDrawParticle** drawParticles);
    static void FreeParticles(eParticle** particles, eDrawParticle** drawParticles);

    // The engine module "eParticleSystemTemplate": the pool of the systems' arrays.
    static bool Initialize();
    static void Uninitialize();
    static cDynamicMemPool s_pool;

    // --- Stored fields ---
    unsigned char nFlags = 0;
    int nMaxParticles = 10;
    cTimeValue emissionDuration;  // 0: endless
    cTimeValue preWarmTime;
    float fBirthRate = 1.0f;  // particles per second
    float fBirthRateTolerance = 0.0f;  // percent
    cHandleT<eMaterial> hMaterial;
    int nOrientationMode = 0;
    float fStretchFactor = 0.0f;
    float fMinStretch = 0.0f;
    float fMaxStretch = 0.0f;
    int nSheetColumns = 1;
    int nSheetRows = 1;
    float fFrameWidth = 1.0f;  // not stored: from the sheet at Reset
    float fFrameHeight = 1.0f;
    int nFramesPerSecond = 1;
    int nFirstFrame = 0;
    int nLastFrame = 0;

    cBasePtrT<eParticleLifetimeInitializer> pLifetimeInitializer;
    cBasePtrT<eParticlePositionInitializer> pPositionInitializer;
    cBasePtrT<eParticleVelocityInitializer> pVelocityInitializer;
    cBasePtrT<eParticleRollInitializer> pRollInitializer;
    cBasePtrT<eParticleRollVelocityInitializer> pRollVelocityInitializer;
    cBasePtrT<eParticleColorInitializer> pColorInitializer;
    cBasePtrT<eParticleAlphaInitializer> pAlphaInitializer;
    cBasePtrT<eParticleSizeInitializer> pSizeInitializer;
    cBasePtrT<eParticleAspectRatioInitializer> pAspectRatioInitializer;
    cBasePtrT<eParticleAnimStartFrameInitializer> pAnimStartFrameInitializer;

    cBasePtrT<eParticlePositionModifier> pPositionModifier;
    cBaseArrayT<eParticleVelocityModifier> aVelocityModifiers;
    cBasePtrT<eParticleRollModifier> pRollModifier;
    cBasePtrT<eParticleRollVelocityModifier> pRollVelocityModifier;
    cBasePtrT<eParticleColorModifier> pColorModifier;
    cBasePtrT<eParticleAlphaModifier> pAlphaModifier;
    cBasePtrT<eParticleSizeModifier> pSizeModifier;
    cBasePtrT<eParticleAspectRatioModifier> pAspectRatioModifier;

    // --- Run-time state ---
    // The present initializers and modifiers in calling order (not owning).
    cArray<eParticleInitializer*> aInitializers;
    cArray<eParticleModifier*> aModifiers;
    // The shared set, used only when instanced.
    eParticleSystemUpdateInfo sharedInfo;
    eParticle* pSharedParticles = nullptr;
    eDrawParticle* pSharedDrawParticles = nullptr;
    mSphere sharedBounds;  // local space
    // Video frames of the last shared step and the last shared copy to draw records.
    int nLastUpdateFrame = kNoFrame;
    int nLastCopyFrame = kNoFrame;

    // Video frames count from 1.
    static constexpr int kNoFrame = -1;
};
