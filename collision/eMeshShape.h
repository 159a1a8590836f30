// Mesh collision shape. So far only its one-triangle support feature, which the
// triangle pair tests and the triangle shape share; the shape's data, tree and
// queries join it here.
#pragma once
#include "math/mVec.h"

struct eCollisionSupport;

class eMeshShape {
public:
    // The feature of triangle a, b, c (edge directions a to b, b to c, c to a, unit
    // normal n) that lies farthest along -dir: the triangle when dir runs along n,
    // an edge facing against dir when dir runs across it, else a corner. The flags'
    // edge bits (0 to 2) become the feature's edge mask.
    static void GetLocalSupport(const mVec3* vertices, const mVec3* edgeDirections, const mVec3& normal,
                                unsigned int edgeFlags, const mVec3& dir, eCollisionSupport* support);
};
