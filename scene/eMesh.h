// Meshes: the geometry of models. References name them; their data comes with the
// models.
#pragma once
#include "core/cObject.h"

class eMesh : public cObject {
    cDECLARE_TYPE(eMesh)

    explicit eMesh(cBase* owner) : cObject(owner) {}
    ~eMesh() override;
};
