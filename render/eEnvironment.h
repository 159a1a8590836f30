// Environments: the lighting surroundings a camera takes on. References name them;
// their data comes with the light environment.
#pragma once
#include "core/cObject.h"

class eEnvironment : public cObject {
    cDECLARE_TYPE(eEnvironment)

    // The sun a camera asks for: 0 none, 1 to 4 the configuration's sun lights.
    enum eSunType : int {
        kSunNone = 0,
    };

    explicit eEnvironment(cBase* owner) : cObject(owner) {}
    ~eEnvironment() override;
};
