// One collision piece as the queries hand it to shape casts and cull consumers: the
// model, its collider's shape, which piece, which collider, which surface, where the
// collider is, and the two cast switches.
#pragma once
#include <type_traits>

#include "math/mOCS.h"

class eGeom;
class eShape;

class alignas(16) eCollisionInfo {
public:
    eCollisionInfo() = default;
    eCollisionInfo(const eGeom* geom_, const eShape* shape_, unsigned short surfaceIndex_, unsigned int pieceIndex_,
                   unsigned short colliderIndex_, const mOCS& shapeToWorld_, bool checkBackfaces_,
                   bool hitFromInside_)
        : geom(geom_),
          shape(shape_),
          pieceIndex(pieceIndex_),
          colliderIndex(colliderIndex_),
          surfaceIndex(surfaceIndex_),
          shapeToWorld(shapeToWorld_),
          checkBackfaces(checkBackfaces_),
          hitFromInside(hitFromInside_) {}

    const eGeom* geom;
    // The collider's whole shape (a compound, not its sub-shape).
    const eShape* shape;
    // Triangle list of a mesh shape, or sub-shape of the collider's shape.
    unsigned int pieceIndex;
    // 0 for a static model.
    unsigned short colliderIndex;
    // What the geom resolves to a surface property and a collision mask.
    unsigned short surfaceIndex;
    mOCS shapeToWorld;
    bool checkBackfaces;
    bool hitFromInside;
};

static_assert(std::is_trivially_copyable_v<eCollisionInfo>);
