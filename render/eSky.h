// Skies: the sky drawn behind a view. References name them; their data comes with
// the sky drawing.
#pragma once
#include "core/cObject.h"

class eSky : public cObject {
    cDECLARE_TYPE(eSky)

    explicit eSky(cBase* owner) : cObject(owner) {}
    ~eSky() override;
};
