// The per-template configs an entity's reset turns into run-time objects: one
// sub-geometry per geometry config, one sound per sound config, and the rumble
// pulses of its first moments.
#pragma once
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"

class eGeomTemplate;
class eSoundEffect;

class gcEntityGeomConfig : public cBase {
    cDECLARE_TYPE(gcEntityGeomConfig)

    explicit gcEntityGeomConfig(cBase* owner) : cBase(owner) {}
    // Versions 2 and 3 (the scale from 3).
    bool Read(cFile& file, cMemPool* pool) override;
    // The geom template's name, with " [Controllable]" for a controllable config.
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    // The class of sub-geometry controller to make; none for the generic config.
    virtual const cType* GetControllerType() const { return nullptr; }

    cHandleT<eGeomTemplate> m_geomTemplate;
    cName m_attachNode;
    cTimeValue m_attachDelay = 0;
    mVec3 m_offset{0.0f, 0.0f, 0.0f};
    mVec3 m_rotation{0.0f, 0.0f, 0.0f};
    mVec3 m_scale{1.0f, 1.0f, 1.0f};
    bool m_bControllable = false;
};

class gcEntitySoundConfig : public cBase {
    cDECLARE_TYPE(gcEntitySoundConfig)

    enum gcSoundFlags : uint16_t { kReplicated = 0x1 };

    explicit gcEntitySoundConfig(cBase* owner) : cBase(owner) {}
    // Versions 2 to 4; only 4 keeps the effect and the delay.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    cHandleT<eSoundEffect> m_soundEffect;
    cName m_soundNode;
    cTimeValue m_playDelay = 0;
    uint16_t m_nSoundFlags = 0;
};

class gcEntityRumbleConfig : public cBase {
    cDECLARE_TYPE(gcEntityRumbleConfig)

    explicit gcEntityRumbleConfig(cBase* owner) : cBase(owner) {}
    // Version 1 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    cTimeValue m_rumbleStart = 0;
    cTimeValue m_rumbleDuration = 0;
    float m_fRumbleRange = 10.0f;
    float m_fControllerStrength = 1.0f;
    float m_fCameraShake = 0.0f;
};
