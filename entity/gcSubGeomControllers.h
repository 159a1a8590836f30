// Sub-geometry controllers by kind of geom: model scale, particle birth rate and
// inherited velocity, light colour and intensity, and the curve's end and ray.
#pragma once
#include "core/cHandle.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"
#include "math/eColor.h"
#include "math/mVec.h"

class eColorGraphObject;
class eDataGraphObject;
class eLight;
class ePoint;
class gcGeomCurveConfig;

class gcDynamicModelController : public gcSubGeomController {
    cDECLARE_TYPE(gcDynamicModelController)

    explicit gcDynamicModelController(cBase* owner) : gcSubGeomController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The base group, then whether the geom is scaled on any axis and, if so, the
    // axis bits and the scale (11.10 fixed point).
    void Replicate(gcReplicationVisitor* visitor) override;

    // Axis bits 0x20, 0x40 and 0x80 select the axes.
    void SetScale(float scale, unsigned int axisBits);

    gcReplicationGroup m_scaleGroup;
};

class gcParticleSystemController : public gcSubGeomController {
    cDECLARE_TYPE(gcParticleSystemController)

    explicit gcParticleSystemController(cBase* owner) : gcSubGeomController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Update(cTimeValue dt) override;

    // Stores the rate; it is passed on at the next update only when it changed.
    void SetBirthRate(float rate);
    void RequestSpawn() { m_bSpawnRequested = true; }

    float m_fBirthRate = -1.0f;
    bool m_bBirthRateChanged = false;
    bool m_bSpawnRequested = false;
    cHandleT<gcEntity> m_velocitySourceEntity;
    eDynamicGeom* m_pVelocitySourceGeom = nullptr;
    bool m_bHasLastPosition = false;
    mVec3 m_lastPosition{0.0f, 0.0f, 0.0f};
};

class gcLightController : public gcSubGeomController {
    cDECLARE_TYPE(gcLightController)

    explicit gcLightController(cBase* owner) : gcSubGeomController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The base group, then the light's own state.
    void Replicate(gcReplicationVisitor* visitor) override;

    void Activate(bool on, cTimeValue time);
    void SetColor(eColor color, cTimeValue time);
    void SetColor(cHandleT<eColorGraphObject> graph, float scale, bool loop, cTimeValue time);
    void SetIntensity(float value, cTimeValue time);
    void SetIntensity(cHandleT<eDataGraphObject> graph, float a, float b, bool loop, cTimeValue time);

    eLight* GetLight() const;

    gcReplicationGroup m_lightGroup;
};

class gcGeomTrailController : public gcSubGeomController {
    cDECLARE_TYPE(gcGeomTrailController)

    explicit gcGeomTrailController(cBase* owner) : gcSubGeomController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
};

class gcGeomCurveController : public gcSubGeomController {
    cDECLARE_TYPE(gcGeomCurveController)

    enum gcTargetKind : int16_t { kEntityNode = 0, kPoint = 1 };

    explicit gcGeomCurveController(cBase* owner) : gcSubGeomController(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Update(cTimeValue dt) override;
    // The base group, then the target.
    void Replicate(gcReplicationVisitor* visitor) override;

    void SetTarget(cHandleT<gcEntity> entity, const cName& node);
    void SetTarget(cHandleT<ePoint> point);

    const gcGeomCurveConfig* GetCurveConfig() const;

    cHandleT<ePoint> m_targetPoint;
    cHandleT<gcEntity> m_targetEntity;
    int16_t m_nTargetKind = kEntityNode;
    int16_t m_nTargetNode = -1;
    gcReplicationGroup m_targetGroup;
};
