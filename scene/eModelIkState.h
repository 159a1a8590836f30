// A target state of a model's IK controller: where the chain's end should go, the
// geom (and collider) it rides on, and its weight. States live in the "Animation"
// pool, linked in their controller's ring and in the target geom's ring.
#pragma once
#include <cstdint>

#include "scene/eGeom.h"
#include "math/mOCS.h"

class eModelIkState {
public:
    enum eModelIkMode : int32_t {
        kNone = 0,
        kPosition = 1,
        kPositionAndOrientation = 2,
        kOrientation = 3,
        kAim = 4,
    };

    eModelIkState() : target(mOCS::Identity()), relativeTarget(mOCS::Identity()) {}

    eDynamicGeom* GetTargetGeom() const { return m_pTargetGeom; }
    void SetTargetGeom(eDynamicGeom* geom) { m_pTargetGeom = geom; }
    // Set when the target geom goes away; the controller turns it into a retarget.
    bool HasLostTarget() const { return m_nLostTarget != 0; }
    void SetLostTarget(bool lost) { m_nLostTarget = lost ? 1 : 0; }
    bool IsInGeomRing() const { return m_pGeomPrev && m_pGeomNext; }

    eModelIkMode mode = kNone;
    mOCS target;            // world space
    int32_t followedNode = -1;
    uint8_t automatic = 0;  // made by the controller itself
    int32_t collider = -1;  // of the target geom; -1 for its own frame
    mOCS relativeTarget;
    eSurfacePropertyHandle surface;
    float weight = 0.0f;
    float blendRate = 0.0f;  // per tick

private:
    friend class eDynamicGeom;
    friend class eModelIkController;
    friend struct eModelIkStateRing;

    eDynamicGeom* m_pTargetGeom = nullptr;
    uint8_t m_nLostTarget = 0;
    eModelIkState* m_pGeomPrev = nullptr;
    eModelIkState* m_pGeomNext = nullptr;
    eModelIkState* m_pPrev = nullptr;  // the controller's ring
    eModelIkState* m_pNext = nullptr;
};
