// Geom curves: a camera-facing band from the geom's position to an end frame its
// owner sets each frame, along a clamped B-spline of four control points (or a
// straight line) whose middle wanders by timed noise. Optionally rays cast along
// the curve find the first surface it meets, and the band then ends there.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"

class eMaterial;

class eGeomCurveTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eGeomCurveTemplate)

    enum eShape : int { kCurve = 0, kStraight = 1 };

    explicit eGeomCurveTemplate(cBase* owner);
    ~eGeomCurveTemplate() override;

    // Versions 1 to 5; fields a version lacks keep their defaults.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    cHandleT<eMaterial> hMaterial;
    int nShape = kCurve;
    int nSegments = 10;  // samples per spline segment
    float fWidth = 0.25f;
    bool bTileByLength = true;
    float fTextureLength = 1.0f;
    float fStartTangent = 1.0f;
    float fEndTangent = 1.0f;
    float fJitter = 0.0f;
    float fNoise = 0.0f;
    float fHeadFade = 0.0f;
    float fTailFade = 0.0f;
    cTimeValue noisePeriod;
    bool bTaper = false;
    float fTaperPercent = 0.0f;
    int nTaperEnd = 1;  // 0: the start
};

class eGeomCurve : public eDynamicGeom {
    cDECLARE_TYPE(eGeomCurve)

    static constexpr unsigned int kUpdateCurve = 0x2;
    static constexpr int kNumSplineSegments = 5;
    static constexpr int kMaxIgnoreGeoms = 10;
    static constexpr int kMaxSamples = 2048;
    // The most samples per spline segment the sample buffer holds.
    static constexpr int kMaxSegments = (kMaxSamples - 1) / kNumSplineSegments;

    struct eGeomCurveUpdateData {
        mOCS endFrame = mOCS::Identity();
        mVec3 controlPoints[4] = {};
        cTimeValue noiseTimer;
        mVec3 noiseOffsetA{0.0f, 0.0f, 0.0f};
        mVec3 noiseOffsetB{0.0f, 0.0f, 0.0f};
        mVec3 noiseVelocityA{0.0f, 0.0f, 0.0f};
        mVec3 noiseVelocityB{0.0f, 0.0f, 0.0f};
        bool rayCast = false;
        int raySteps = 1;
        bool hit = false;
        int hitSegment = 0;
        float hitPosition = 0.0f;
        mOCS hitFrame = mOCS::Identity();
        const eGeom* hitGeom = nullptr;
        eSurfacePropertyHandle hitSurface;
        bool endSet = false;
        bool visible = false;
        unsigned int rayMask = 0;
        int ignoreCount = 0;
        const eDynamicGeom* ignoreGeoms[kMaxIgnoreGeoms] = {};
    };

    explicit eGeomCurve(cBase* owner);
    ~eGeomCurve() override;

    // Version 1 around the dynamic geom's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool dirty) override;
    // Control points, noise, bound, end point; keeps the curve on the update.
    void Update(cTimeValue elapsed, cTimeValue) override;
    void CopyUpdateToDrawState() override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;

    void SetEndOCS(const mOCS& end);
    // Not drawn until an end is set again.
    void ClearEndOCS() { m_update.endSet = false; }
    // At most ten ignored geoms are kept.
    void SetRayCast(bool enabled, int steps, int ignoreCount, const eDynamicGeom** ignoreGeoms, unsigned int mask);
    // Casts along the curve from the control points and records the first hit.
    void FindEndPoint();

    const eGeomCurveTemplate* GetCurveTemplate() const;
    const eGeomCurveUpdateData& GetUpdateData() const { return m_update; }
    bool GetHit() const { return m_update.hit; }
    const mOCS& GetHitFrame() const { return m_update.hitFrame; }
    const eGeom* GetHitGeom() const { return m_update.hitGeom; }
    const eSurfacePropertyHandle& GetHitSurfaceProperty() const { return m_update.hitSurface; }

    // The samples the band is drawn through (at most kMaxSamples), from the draw
    // state; jitter applied. Answers the count.
    int BuildSamples(mVec3* samples) const;

private:
    // The four points the curve passes along: D0 to D3 of the update or draw state.
    void GetCurvePoints(const mVec3 control[4], const mVec3& noiseA, const mVec3& noiseB, mVec3 out[4]) const;
    int GetSegments() const;

    eGeomCurveUpdateData m_update;
    mVec3 m_drawControlPoints[4] = {};
    mVec3 m_drawNoiseOffsetA{0.0f, 0.0f, 0.0f};
    mVec3 m_drawNoiseOffsetB{0.0f, 0.0f, 0.0f};
    mOCS m_drawHitFrame = mOCS::Identity();
    bool m_bDrawVisible = false;
    bool m_bDrawRayCast = false;
    bool m_bDrawHit = false;
};
