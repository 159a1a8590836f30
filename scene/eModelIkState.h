// A target state of an IK controller, as far as the geom it aims at sees it: the
// geom it rides on, the mark of a lost target and the links of that geom's ring.
#pragma once

class eDynamicGeom;

class eModelIkState {
public:
    eDynamicGeom* GetTargetGeom() const { return m_pTargetGeom; }
    void SetTargetGeom(eDynamicGeom* geom) { m_pTargetGeom = geom; }
    // Set when the target geom goes away; the controller turns it into a retarget.
    bool HasLostTarget() const { return m_nLostTarget != 0; }
    void SetLostTarget(bool lost) { m_nLostTarget = lost ? 1 : 0; }
    bool IsInGeomRing() const { return m_pGeomPrev && m_pGeomNext; }

private:
    friend class eDynamicGeom;

    eDynamicGeom* m_pTargetGeom = nullptr;
    unsigned char m_nLostTarget = 0;
    eModelIkState* m_pGeomPrev = nullptr;
    eModelIkState* m_pGeomNext = nullptr;
};
