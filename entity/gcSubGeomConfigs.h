// The sub-geometry configs of entity templates by kind of geom: each names the
// controller class its controllable sub-geometries get.
#pragma once
#include "core/cArray.h"
#include "core/cBasePtr.h"
#include "entity/gcEntityConfigs.h"
#include "scene/eGeom.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcEvent.h"

class gcDesiredEventParams;

class gcDynamicModelConfig : public gcEntityGeomConfig {
    cDECLARE_TYPE(gcDynamicModelConfig)
    explicit gcDynamicModelConfig(cBase* owner) : gcEntityGeomConfig(owner) {}
    // Version 1 exactly, holding the base block.
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetControllerType() const override;
};

class gcParticleSystemConfig : public gcEntityGeomConfig {
    cDECLARE_TYPE(gcParticleSystemConfig)
    enum gcVelocitySource : int { kNoSource = 0, kOwnMovement = 1, kNearestController = 2 };

    explicit gcParticleSystemConfig(cBase* owner) : gcEntityGeomConfig(owner) {}
    // Versions 1 and 2 (the mode from 2).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetControllerType() const override;

    float m_fParticleScale = 1.0f;
    int m_nInheritVelocityMode = kNoSource;
    float m_fInheritVelocityPercent = 0.0f;
};

class gcLightConfig : public gcEntityGeomConfig {
    cDECLARE_TYPE(gcLightConfig)
    explicit gcLightConfig(cBase* owner) : gcEntityGeomConfig(owner) {}
    // Versions 1 to 6; what older versions add is dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetControllerType() const override;
};

class gcGeomTrailConfig : public gcEntityGeomConfig {
    cDECLARE_TYPE(gcGeomTrailConfig)
    explicit gcGeomTrailConfig(cBase* owner) : gcEntityGeomConfig(owner) {}
    // Version 1 exactly, holding the base block.
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetControllerType() const override;
};

class gcGeomCurveConfig : public gcEntityGeomConfig {
    cDECLARE_TYPE(gcGeomCurveConfig)
    // The curve's ray ignores at most this many entities' models.
    static constexpr int kMaxIgnoredEntities = 8;

    explicit gcGeomCurveConfig(cBase* owner);
    ~gcGeomCurveConfig() override;
    // Versions 4 and 5.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetControllerType() const override;

    bool m_bRayCast = false;
    int m_nRaySegments = 1;
    gcEvent m_onCollide;
    cBasePtrT<gcDesiredEventParams> m_collideEventParams;
    unsigned int m_nHitMask = 0xFFFFFFFFu;
    eSurfacePropertyHandle m_surfaceProperty;
    cArray<gcDesiredEntityHelper> m_ignoreEntities;
};
