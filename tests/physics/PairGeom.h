// A dynamic test geom whose surfaces and collision masks come from a surface set and
// a mask set, for tests of pairs built by hand.
#pragma once
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "tests/support/TestGeoms.h"

class tPairGeom : public tDynamicGeom {
public:
    explicit tPairGeom(cBase* owner) : tDynamicGeom(owner) {}
    eSurfacePropertyHandle GetSurfaceProperty(int s) const override {
        return surfaces ? surfaces->Get(s) : eSurfacePropertyHandle();
    }
    cHandleT<eCollisionMask> GetCollisionMask(int s) const override {
        return masks ? masks->GetMaskHandle(s) : cHandleT<eCollisionMask>();
    }
    const eSurfacePropertySet* surfaces = nullptr;
    const eCollisionMaskSet* masks = nullptr;
};
