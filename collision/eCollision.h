// The narrowphase: the pair routines that decide whether two placed shapes touch and
// make their contacts, the contact functions that turn two support features into
// contact points, and the generic convex test (GJK, then EPA for the depth).
#pragma once
#include "collision/eCollisionContactInfo.h"
#include "math/mOCS.h"
#include "math/mVec.h"

struct eCollisionSupport;
struct mPlane;
class eShape;
class eBoxShape;
class eSphereShape;
class eCapsuleShape;
class eConvexHullShape;
class eMultiSphereShape;
class eCompoundShape;
class eMeshShape;
struct mBox;

// One point pair written by a contact function.
struct eContactResult {
    mVec3 pointA;  // on the function's first feature
    mVec3 pointB;  // on its second
    eContactFeature feature;
    bool dropped;
};

class eCollision {
public:
    static constexpr int kMaxResults = 32;
    using ContactFunc = int (*)(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);

    // --- Contacts from support features -------------------------------------------------
    // [first feature type][second feature type]; only first <= second is filled.
    static ContactFunc s_contactFunc[5][5];
    static void InitContactFunctions();

    // Adds the contacts of the two features (a of the first shape, b of the second)
    // with the normal from the first shape to the second. With transform, the normal
    // is rotated and the points moved by the frame first.
    static void GenerateContacts(const eCollisionSupport& a, const eCollisionSupport& b, eCollisionContactInfo* info,
                                 const mVec3& normal, bool transform, const mOCS& frame);

    static int GetPointPointContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetPointEdgeContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetPointTriContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetPointFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetPointCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetEdgeEdgeContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetEdgeTriContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetEdgeFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetEdgeCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetTriTriContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetTriFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetTriCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetFaceFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetFaceCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);
    static int GetCircleCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out);

    // The incident polygon clipped by the reference polygon's sides (bit i of the
    // mask: side i may make points), then laid onto the reference plane. At most 32
    // entries.
    static int Clip(const eCollisionSupport& reference, const eCollisionSupport& incident, eContactResult* out,
                    unsigned int mask);
    // The polygon's corners inside the disc, its edges' crossings of the disc's rim
    // and the disc's four rim points inside the polygon, laid onto the polygon's plane.
    static int ClipCircle(const eCollisionSupport& polygon, const eCollisionSupport& disc, eContactResult* out,
                          unsigned int mask);
    // Where the line origin + dir t runs inside the infinite cylinder of the given
    // radius around the unit axis through centre. A line along the axis misses.
    static bool IntersectCylinder(const mVec3& axis, const mVec3& centre, float radius, const mVec3& origin,
                                  const mVec3& dir, float* t0, float* t1);

    // --- Generic convex test ------------------------------------------------------------
    static constexpr int kGJKIterations = 100;
    static constexpr int kEPAIterations = 100;

    // A's farthest point along dir less B's along -dir (dir is normalised first).
    static void GJKGetSupport(const mVec3& dir, const eShape* a, const eShape* b, const mOCS& frameA,
                              const mOCS& frameB, mVec3* point);
    // True when A - B holds the origin. The simplex (up to four points, newest last),
    // the search direction at a separation and the iterations run go to the outputs
    // that are given.
    static bool GJK(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB, const mVec3& initialDir,
                    int iterationLimit, mVec3* simplexOut, mVec3* closestDir, int* simplexCount, int* iterations);
    // Reduces the simplex towards the origin and sets the next direction; true when
    // the origin is enclosed.
    static bool UpdateSimplex(mVec3* simplex, int* count, mVec3* dir);
    static void UpdateSimplexLine(mVec3* simplex, int* count, mVec3* dir);
    static void UpdateSimplexTri(mVec3* simplex, int* count, mVec3* dir);
    static bool UpdateSimplexTetra(mVec3* simplex, int* count, mVec3* dir);
    // The point of segment a-b (or triangle a, b, c) nearest the origin; false for a
    // triangle with no area.
    static void UpdateClosestLine(const mVec3& a, const mVec3& b, mVec3* closest);
    static bool UpdateClosestTri(const mVec3& a, const mVec3& b, const mVec3& c, mVec3* closest);
    // Penetration normal (A to B) and depth from GJK's enclosing tetrahedron.
    static void EPA(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB, const mVec3* simplex,
                    mVec3* normal, float* depth, int iterationLimit, int* iterations);
    static bool GenericConvexCollide(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB,
                                     eCollisionContactInfo* info);
    // GJK's search direction (not normalised) when it proves the shapes apart.
    static bool GetSeperationAxis(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB,
                                  mVec3* axis);

    // --- Separating axes ----------------------------------------------------------------
    // Apart on the axis: the axis is stored in the info, false. Else the overlap
    // replaces the best one when strictly smaller, the normal pointing from A to B.
    static bool TestSeperationAxis(float centreA, float minA, float maxA, float centreB, float minB, float maxB,
                                   const mVec3& axis, float* bestOverlap, mVec3* bestNormal,
                                   eCollisionContactInfo* info);
    // The same separation test for an axis that must never become the normal.
    static bool TestSeperationAxisNonCollidable(float centreA, float minA, float maxA, float centreB, float minB,
                                                float maxB, const mVec3& axis, eCollisionContactInfo* info);

    static bool SphereSphere(const eSphereShape* a, const eSphereShape* b, const mOCS& frameA, const mOCS& frameB,
                             eCollisionContactInfo* info);
    static bool BoxBox(const eBoxShape* a, const eBoxShape* b, const mOCS& frameA, const mOCS& frameB,
                       eCollisionContactInfo* info);
    static bool BoxSphere(const eBoxShape* a, const eSphereShape* b, const mOCS& frameA, const mOCS& frameB,
                          eCollisionContactInfo* info);
    static bool BoxCapsule(const eBoxShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                           eCollisionContactInfo* info);
    static bool CapsuleCapsule(const eCapsuleShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                               eCollisionContactInfo* info);
    static bool SphereCapsule(const eSphereShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                              eCollisionContactInfo* info);

    // Pairs with a convex hull work in the hull's space with its own face normals and
    // edge directions; an axis that parts the pair is stored turned into world space.
    // A hull whose axes would number more than 24 goes to the generic test instead
    // (the sphere never does).
    static bool BoxConvexHull(const eBoxShape* a, const eConvexHullShape* b, const mOCS& frameA, const mOCS& frameB,
                              eCollisionContactInfo* info);
    static bool SphereConvexHull(const eSphereShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                 const mOCS& frameB, eCollisionContactInfo* info);
    static bool CapsuleConvexHull(const eCapsuleShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                  const mOCS& frameB, eCollisionContactInfo* info);
    static bool ConvexHullConvexHull(const eConvexHullShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                     const mOCS& frameB, eCollisionContactInfo* info);

    // --- Compounds, multi-spheres and meshes, piece by piece -------------------------------
    // Each piece's contacts are gathered into a temporary, stamped with the piece's
    // indices (sub-shape or sphere in the sub-object word, tri list in the mesh word,
    // the triangle within it in the sub-object word's low byte) and then copied into
    // the info, so its 32 places are shared by every piece of the pair.

    // The shape entered against the compound's one sub-shape (B's byte of the
    // sub-object word). On a miss the axis, if any, that parts the shape from the
    // compound's bounding box is stored.
    static bool BoxCompound(const eBoxShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                            const mOCS& frameB, eCollisionContactInfo* info);
    static bool SphereCompound(const eSphereShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                               const mOCS& frameB, eCollisionContactInfo* info);
    static bool CapsuleCompound(const eCapsuleShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                                const mOCS& frameB, eCollisionContactInfo* info);
    static bool ConvexHullCompound(const eConvexHullShape* a, const eCompoundShape* b, int subShape,
                                   const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info);
    static bool ShapeCompound(const eShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                              const mOCS& frameB, eCollisionContactInfo* info);
    // Each sphere against the sub-shape (sphere in A's byte); when none touches, the
    // multi-sphere's capsule against the compound's bounding box gives the axis.
    static bool MultiSphereCompound(const eMultiSphereShape* a, const eCompoundShape* b, int subShape,
                                    const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info);
    // Sub-shape against sub-shape; on a miss the axis between the two bounding boxes.
    static bool CompoundCompound(const eCompoundShape* a, const eCompoundShape* b, int subShapeA, int subShapeB,
                                 const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info);

    // The multi-sphere's spheres one by one as sphere shapes, each placed on the
    // frame's Z axis; the sphere's index goes to the multi-sphere's byte.
    // The box's sphere routine: points on the box first.
    static bool BoxMultiSphere(const eBoxShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                               const mOCS& frameB, eCollisionContactInfo* info);
    // The sphere's own sphere overload: points on the multi-sphere's sphere first.
    static bool SphereMultiSphere(const eSphereShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                  const mOCS& frameB, eCollisionContactInfo* info);
    // Each sphere entered against the shape, the normals turned to run from the
    // shape to the multi-sphere.
    static bool ShapeMultiSphere(const eShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                 const mOCS& frameB, eCollisionContactInfo* info);
    static bool MultiSphereCapsule(const eMultiSphereShape* a, const eCapsuleShape* b, const mOCS& frameA,
                                   const mOCS& frameB, eCollisionContactInfo* info);
    static bool MultiSphereConvexHull(const eMultiSphereShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                      const mOCS& frameB, eCollisionContactInfo* info);
    // Every sphere of A against every sphere of B, A's outer; points on B's sphere
    // first.
    static bool MultiSphereMultiSphere(const eMultiSphereShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                       const mOCS& frameB, eCollisionContactInfo* info);

    // The shape against the triangles of one tri list of the mesh, each one in front
    // of the shape's position and meeting its box, by the triangle routines; the
    // contacts come out in world space. True when the info holds any contact.
    static bool BoxMesh(const eBoxShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                        const mOCS& frameB, eCollisionContactInfo* info);
    static bool SphereMesh(const eSphereShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                           const mOCS& frameB, eCollisionContactInfo* info);
    static bool CapsuleMesh(const eCapsuleShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                            const mOCS& frameB, eCollisionContactInfo* info);
    // A hull with more than 24 axes per triangle goes to ShapeMesh first.
    static bool ConvexHullMesh(const eConvexHullShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                               const mOCS& frameB, eCollisionContactInfo* info);
    // Any shape: each triangle in front of the centre of the shape's box as a
    // triangle shape through the generic convex test.
    static bool ShapeMesh(const eShape* a, const eMeshShape* b, int triList, const mOCS& frameA, const mOCS& frameB,
                          eCollisionContactInfo* info);
    // Each sphere through SphereMesh, its index in A's byte.
    static bool MultiSphereMesh(const eMultiSphereShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                                const mOCS& frameB, eCollisionContactInfo* info);
    // The sub-shape's own mesh overload, its index in A's byte. No axis on a miss.
    static bool CompoundMesh(const eCompoundShape* a, const eMeshShape* b, int subShape, int triList,
                             const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info);
    // The triangle's bounding box meets the box (touching counts).
    static bool AABBContainsTriangle(const mVec3* vertices, const mBox& box);

    // --- One shape against one mesh triangle ----------------------------------------------
    // In the mesh's space: the triangle's vertices, its unit edge directions (edge i
    // from vertex i to i + 1, written here), its flags (bit i edge i, bit 3 + i vertex
    // i: a clear flag's axes may part the pair but never become the normal) and plane;
    // the shape's frame in mesh space. An axis that parts them is stored turned into
    // world space by the mesh's frame. True when no axis parts them; the best overlap
    // and normal (from the shape to the triangle) run on from the caller.
    static bool BoxTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                            const eBoxShape* box, const mOCS& frame, const float* rowMin, const float* rowMax,
                            const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal, eCollisionContactInfo* info);
    static bool SphereTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                               const eSphereShape* sphere, const mOCS& frame, const mOCS& meshFrame, float* bestOverlap,
                               mVec3* bestNormal, eCollisionContactInfo* info);
    // The capsule's segment ends in mesh space, the +half length end first.
    static bool CapsuleTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                                const eCapsuleShape* capsule, const mOCS& frame, const mVec3* ends,
                                const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal,
                                eCollisionContactInfo* info);

    // The hull's face normals and edge directions already turned into mesh space.
    static bool ConvexHullTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                                   const eConvexHullShape* hull, const mOCS& frame, const mVec3* faceNormals,
                                   int faceNormalCount, const mVec3* edgeDirections, int edgeDirectionCount,
                                   const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal,
                                   eCollisionContactInfo* info);

private:
    friend struct eTriangleAxes;
    template <typename A>
    friend struct eHullAxes;

    // The interval test behind both separating-axis tests: no best overlap makes the
    // axis non-collidable; a basis turns a parting axis into world space first.
    static bool TestAxis(float centreA, float minA, float maxA, float centreB, float minB, float maxB,
                         const mVec3& axis, float* bestOverlap, mVec3* bestNormal, eCollisionContactInfo* info,
                         const mBasis* toWorld);
};
