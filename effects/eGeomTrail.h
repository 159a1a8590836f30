// Geom trails: a ribbon behind a moving emitter. Each updated frame records the
// emitter's position (or the ribbon's two edges there) into a short history, newest
// first; drawing turns the history into one faded, textured triangle strip.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"

class eMaterial;
class eVertChunk;

class eGeomTrailTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eGeomTrailTemplate)

    enum eRibbonMode : int { kCameraFacing = 0, kEdges = 1 };
    enum eInterpolation : int { kBSpline = 0, kStraight = 1 };

    explicit eGeomTrailTemplate(cBase* owner);
    ~eGeomTrailTemplate() override;

    // Versions 1 to 3; older ones get the defaults of the fields they lack.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    cHandleT<eMaterial> hMaterial;
    int nRibbonMode = kCameraFacing;
    int nSegments = 8;
    int nSubdivisions = 3;
    float fWidth = 0.25f;
    float fHeadFade = 0.1f;
    float fTailFade = 0.1f;
    int nInterpolation = kBSpline;
    int nTextureMode = 0;
    cTimeValue fadeInTime;
};

struct eGeomTrailParticle {
    mVec3 edgeA;  // the centre in camera-facing mode
    mVec3 edgeB;
};

class eGeomTrail : public eDynamicGeom {
    cDECLARE_TYPE(eGeomTrail)

    // The update flag that keeps a trail recording.
    static constexpr unsigned int kUpdateTrail = 0x2;

    explicit eGeomTrail(cBase* owner);
    ~eGeomTrail() override;

    // Version 1 around the dynamic geom's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // Empties the history and sizes both arrays to the template's segments + 1.
    void Reset(cMemPool* pool, bool dirty) override;
    // A non-zero step records the emitter and keeps the trail on the update.
    void Update(cTimeValue elapsed, cTimeValue) override;
    void CopyUpdateToDrawState() override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;

    // Records the emitter's current frame as the newest particle.
    void AddParticle();

    const eGeomTrailTemplate* GetTrailTemplate() const;
    int GetParticleCount() const { return m_nCount; }
    int GetAdditions() const { return m_nAdditions; }
    cTimeValue GetTrailTime() const { return m_time; }
    const eGeomTrailParticle& GetParticle(int i) const { return m_particles[i]; }
    int GetDrawParticleCount() const { return m_nDrawCount; }
    cTimeValue GetDrawTrailTime() const { return m_drawTime; }

private:
    // One vertex pair: edge A at (u, 0) and edge B at (u, 1), white with the
    // faded alpha at t.
    static void DrawVertex(eVertChunk& chunk, float alpha, float t, float u, const float headRamp[2],
                           const float tailRamp[2], const eGeomTrailParticle& pair);

    int m_nCount = 0;
    int m_nAdditions = 0;
    cArray<eGeomTrailParticle> m_particles;
    cTimeValue m_time;
    int m_nDrawCount = 0;
    cTimeValue m_drawTime;
    cArray<eGeomTrailParticle> m_drawParticles;
};
