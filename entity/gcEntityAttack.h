// Entity attacks: helper points of an entity's model swept every frame as spheres,
// whatever they meet receiving the attack's "OnHit", and the attack state an entity
// (or a partial-body controller) runs them with.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"
#include "script/gcEvent.h"

class cInStream;
class cOutStream;
class gcDesiredSurfaceProperty;
class gcEntity;

// One swept point: a node of the entity's model (empty: the entity's origin).
class gcEntityAttackHelper : public cBase {
    cDECLARE_TYPE(gcEntityAttackHelper)

    explicit gcEntityAttackHelper(cBase* owner) : cBase(owner) {}
    // Version 2 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    cName m_node;
    float m_fRadius = 0.1f;
    // A node the model lacks is also looked for on the attached entities.
    bool m_bSearchChildren = false;
};

class gcEntityAttack : public cObject {
    cDECLARE_TYPE(gcEntityAttack)

    // The fixed lists of a sweep hold this many helpers; further ones are not swept.
    static constexpr int kMaxHelpers = 8;

    explicit gcEntityAttack(cBase* owner);
    ~gcEntityAttack() override;
    // Versions 2 to 5.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The helpers a sweep uses: the first eight.
    int GetNumSweptHelpers() const;
    const gcEntityAttackHelper* GetHelper(int i) const { return m_helpers.Get(i); }
    gcEvent& GetHitEvent() { return m_onHit; }
    const gcEvent& GetHitEvent() const { return m_onHit; }
    gcDesiredSurfaceProperty& GetSurface() { return *m_pSurface; }
    const gcDesiredSurfaceProperty& GetSurface() const { return *m_pSurface; }

    unsigned int m_nHitMask = 0xFFFFFFFFu;
    unsigned int m_nIgnoreMask = 0;
    bool m_bHitsSoft = false;
    bool m_bStartAtOrigin = false;
    cBaseArrayT<gcEntityAttackHelper> m_helpers;

private:
    gcEvent m_onHit;
    // Owned; behind a pointer because the selector headers name the attack class.
    gcDesiredSurfaceProperty* m_pSurface;
};

class gcEntityAttackGroup : public cGroupT<gcEntityAttack> {
    cDECLARE_TYPE(gcEntityAttackGroup)
    explicit gcEntityAttackGroup(cBase* owner) : cGroupT<gcEntityAttack>(owner) {}
};

// The attack an entity is running, and what one swing has hit so far.
class gcEntityAttackState {
public:
    static constexpr int kNumRecentHits = 7;

    // Forgets everything: no attack, no recent hits, the first update pending.
    void Reset();
    // A new attack from its first update; the old one's hits are forgotten.
    void Begin(gcEntity* entity, const cHandleT<gcEntityAttack>& attack);
    void Begin(const cHandleT<gcEntityAttack>& attack) { Begin(nullptr, attack); }
    void End() { Reset(); }
    // The attack resolves.
    bool IsAttackValid() const { return m_attack.Get() != nullptr; }
    bool IsValid() const { return IsAttackValid(); }
    // One frame of sweeps; only where this machine controls the entity.
    void Update(gcEntity* entity, cTimeValue frameTime);
    // The world position of every swept helper; an empty helper slot leaves its
    // element as it was.
    void GetHelperPositions(const gcEntity* entity, mVec3* out) const;
    // Only the running attack travels; reading starts over from a first update.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    cHandleT<gcEntityAttack> m_attack;
    cHandleT<gcEntity> m_recentHits[kNumRecentHits];
    int m_nNextHit = 0;
    mVec3 m_helperPositions[gcEntityAttack::kMaxHelpers] = {};
    bool m_bFirstUpdate = true;
};
