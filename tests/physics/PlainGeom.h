// A geom that physics records can name: never culled or drawn, no surfaces.
#pragma once
#include "scene/eGeom.h"

class tPlainGeom : public eGeom {
public:
    tPlainGeom() : eGeom(nullptr) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
};
