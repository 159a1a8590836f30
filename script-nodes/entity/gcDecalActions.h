// Decals from scripts: a sprite projected onto the surfaces around the running
// event's frame (a hit frame faces out of the surface, so it is projected back), and
// every decal lying on an entity's model dropped.
#pragma once
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "script/gcExpression.h"

class gcDoDecalSpawn : public gcAction {
    cDECLARE_TYPE(gcDoDecalSpawn)

    explicit gcDoDecalSpawn(cBase* owner);
    // Versions 3 to 7; version 3's four-byte form of the sizes and times is dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    bool m_bRandomRotation = true;
    gcDesiredValue m_width;
    gcDesiredValue m_height;
    int m_nLifetime = 0;
    int m_nSecondTime = 0;
    unsigned int m_nMask = 0;
    gcDesiredSprite m_sprite;
    gcDesiredValue m_rotation;
    bool m_bDecalFlag = true;
    bool m_bUseAngles = false;
    gcDesiredValue m_heading;
    gcDesiredValue m_pitch;
    bool m_bOnStatic = true;
    bool m_bOnDynamic = true;
    bool m_bPermanent = false;
};

class gcDoEntityDestroyDecals : public gcAction {
    cDECLARE_TYPE(gcDoEntityDestroyDecals)

    explicit gcDoEntityDestroyDecals(cBase* owner) : gcAction(owner), m_entity(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Any machine's entity.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
};
