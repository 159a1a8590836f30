// Random placed pairs of primitive shapes, cylinders and hulls and the answers of a
// reference library (libccd) fed with point supports of its own, for the
// differential tests and benchmarks.
#pragma once
#include <ccd/ccd.h>

#include <random>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eSphereShape.h"
#include "math/mOCS.h"

namespace coltest {

// A value drawn evenly from [lo, hi).
inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

enum class ShapeKind { Box, Sphere, Capsule, Hull, Cylinder };
// The kinds of a pair, A's first: the parameter of the differential tests.
struct KindPair {
    ShapeKind a, b;
};

// One shape of each kind, the one in use chosen by the kind, with its frame.
struct PlacedShape {
    PlacedShape() : box(nullptr), sphere(nullptr), capsule(nullptr), hull(nullptr), cylinder(nullptr) {}
    PlacedShape(const PlacedShape&) = delete;
    PlacedShape& operator=(const PlacedShape&) = delete;

    const eShape* Get() const;
    // Half the largest extent: no point of the shape is farther from its frame.
    float Reach() const;

    ShapeKind kind = ShapeKind::Sphere;
    eBoxShape box;
    eSphereShape sphere;
    eCapsuleShape capsule;
    eConvexHullShape hull;
    eCylinderShape cylinder;
    // The hull's corners as the prism was made, in its frame: the reference's own copy.
    mVec3 corners[12];
    int numCorners = 0;
    mOCS frame;
};

// Sizes between 0.2 and 1.5 (a hull is a prism on 3 to 6 sides), a random rotation; B's centre at a random direction
// from A's, at a distance that leaves about half the pairs overlapping (two
// spheres by at most the smaller radius).
void MakeRandomPair(std::mt19937& rng, ShapeKind kindA, ShapeKind kindB, PlacedShape* a, PlacedShape* b);

// What the reference is handed for a shape: the farthest point along a direction,
// worked out from the shape's definition (box corners, sphere and capsule radius,
// cylinder rim, the prism's corners) and not by the engine's supports, grown by
// margin along the direction (a Minkowski sum with a sphere, or shrunk for a
// negative one).
struct CcdObject {
    const PlacedShape* shape;
    float margin;
};
// Support and centre callbacks on CcdObjects, 100 iterations, EPA tolerance 1e-4.
ccd_t CcdSetup();

// The reference's verdict; each shape grown by margin (a Minkowski sum with a
// sphere, or shrunk for a negative margin).
bool CcdIntersect(const PlacedShape& a, const PlacedShape& b, float margin = 0.0f);
// GJK with EPA: true with the depth and the direction from A to B when they overlap.
bool CcdPenetration(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir);
// The same by Minkowski portal refinement.
bool CcdMPRPenetration(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir);
// True when the pair lies within tol of touching, either side: the reference's
// verdict changes when both shapes grow or shrink by tol / 2.
bool CcdNearTouching(const PlacedShape& a, const PlacedShape& b, float tol);

// A prism on n sides of the given radius and half height: the corners at the
// angles (radians, increasing) on the top ring (z = +h) are vertices 0 to n - 1,
// those of the bottom ring n to 2n - 1. The corners are copied to corners when given.
bool MakePrism(eConvexHullShape* hull, int n, const float* angles, float radius, float halfHeight,
               mVec3* corners = nullptr);

// The reference's support of a shape: its farthest point along dir (any length).
mVec3 OracleSupport(const PlacedShape& s, const mVec3& dir);

// The exact depth and normal (from A to B) of an overlapping pair, worked out from
// the shapes' cores (box, centre point, segment) and radii: two boxes by their
// least overlap on the 15 separating axes, a sphere centre inside a box by the
// nearest face, any other pair from the closest points of the cores when these
// are apart. With a hull: against a box or a hull the least overlap of the point
// supports over every face normal and every cross product of edge directions; a
// sphere by its centre's nearest point on the hull's faces, or from inside by the
// nearest face plane; a sphere and a cylinder likewise by the centre's nearest point
// of the solid or, from inside, its nearest side or cap. False when the answer is
// not that simple (cores that meet, a capsule against a hull, a cylinder against
// anything but a sphere) or the pair is apart.
bool ExactDepth(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* normal);

}  // namespace coltest
