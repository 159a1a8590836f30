// Particle systems: the dynamic geom that runs one particle effect. Each system
// simulates its own set, or, with an instanced template, the template's shared set,
// which advances once per video frame whichever of its systems runs it first. A
// system stays on the dynamic-geom update while it emits or has live particles.
#pragma once
#include "effects/eParticle.h"
#include "math/mSphere.h"
#include "scene/eGeom.h"

class eParticleSystemTemplate;
class eVertChunk;

class eParticleSystem : public eDynamicGeom {
    cDECLARE_TYPE(eParticleSystem)

    // The update flag that keeps a system simulating.
    static constexpr unsigned int kUpdateParticles = 0x2;

    explicit eParticleSystem(cBase* owner);
    // Frees the own arrays to their pool.
    ~eParticleSystem() override;

    // Version 1 around the dynamic geom's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Restarts the set: cull flags from the material, own arrays when the template's
    // maximum changed, the run state from the template. Dirty marks every update.
    void Reset(cMemPool* pool, bool dirty) override;
    // The dynamic-geom part, the update info and the skip flag; the copy gets arrays
    // of its own at its next Reset.
    void AssignCopy(const cBase* source) override;

    // The frame's step and the base step the pre-warm advances by (twice it per run).
    void Update(cTimeValue step, cTimeValue baseStep) override;
    // Refreshes the draw records from the live particles; an instanced template's
    // shared records once per video frame.
    void CopyUpdateToDrawState() override;
    // One draw info for the whole set, once per cull id.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    // The per-object constants, then all quads as one chunk.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    // One quad per draw record into the chunk, relative to the draw transform
    // `drawToWorld` (no rotation); false when nothing was begun.
    bool FillVertChunk(eVertChunk* chunk, const eCamera* camera, const eDrawContext::eInfo& info,
                       const mOCS& drawToWorld, const eParticleSystemTemplate* tmpl, const eDrawParticle* records,
                       const eParticleSystemUpdateInfo* set, eColor tint) const;

    // One step of this system's set, keeping the system on the update while it runs.
    void DoUpdate(cTimeValue step);
    // One step of a set: births, world-space carry, modifiers, ageing and death.
    // Answers the set's visibility sphere in the system's local space (empty
    // without storage or particles).
    static mSphere Update(const eParticleSystemTemplate* tmpl, const mOCS& localToWorld, eParticle* particles,
                          eParticleSystemUpdateInfo* info, cTimeValue step);

    // 0 stops emission, a positive rate overrides the template's, a negative one
    // restores it. Nothing for an instanced template.
    void SetBirthRate(float rate);
    void SetParticleScale(float scale);
    // A fraction of the inherited velocity added at birth.
    void SetInheritVelocityPercent(float fraction);
    void SetInheritVelocity(const mVec3& velocity);
    // One particle now, unless it would take the set's last free record.
    void SpawnParticle();

    bool GetSkipNextUpdate() const { return m_bSkipNextUpdate; }
    void SetSkipNextUpdate(bool skip) { m_bSkipNextUpdate = skip; }

    const eParticleSystemTemplate* GetParticleTemplate() const;
    // The set this system shows: the template's shared one when instanced (null
    // info without a template).
    const eParticleSystemUpdateInfo* GetUpdateInfo() const;
    const eParticle* GetParticles() const;
    const eParticleSystemUpdateInfo& GetOwnUpdateInfo() const { return m_info; }
    const eDrawParticle* GetDrawParticles() const { return m_pDrawParticles; }

private:
    // Own storage and a template that is not instanced: what the setters act on.
    eParticleSystemUpdateInfo* OwnSet();

    eParticle* m_pParticles = nullptr;
    eDrawParticle* m_pDrawParticles = nullptr;
    eParticleSystemUpdateInfo m_info;
    bool m_bSkipNextUpdate = false;
};
