// The hull builder: collects the boundary of a closed polyhedron as triangles and
// works out its volume, centroid and principal moments of inertia.
#pragma once
#include "math/mVec.h"

class eDragAreaUtil;
struct mPlane;

class eConvexHullUtil {
public:
    struct eConvexHullUtilTri {
        mVec3 corners[3];
    };

    eConvexHullUtil() = default;
    ~eConvexHullUtil();
    eConvexHullUtil(const eConvexHullUtil&) = delete;
    eConvexHullUtil& operator=(const eConvexHullUtil&) = delete;

    void AddTriangle(const mVec3& a, const mVec3& b, const mVec3& c);
    // The fan (p0, p[i+1], p[i+2]).
    void AddPolygon(const mVec3* points, int count);
    // Each face, its vertices the next faceSizes[f] entries of the index list, as a
    // fan from its first vertex.
    void AddHull(const mVec3* vertices, int vertexCount, const unsigned char* indices, const unsigned char* faceSizes,
                 int faceCount);
    // Volume, centroid and principal moments (about the centroid, along the frame's
    // axes) of the triangles for the given mass. Triangles that enclose no volume
    // give volume 0, the mean corner as centroid and zero moments.
    void Finish(float mass);
    // Per-axis sums of one triangle's coordinates: w0 + w1 + w2 and the second and
    // third degree terms of the volume integrals.
    static void TensorSubExpression(float w0, float w1, float w2, float& f1, float& f2, float& f3);

    // The part of the hull on the plane's back side (distance <= 0): the clipped
    // faces as fans (copied to drag when given) and a cap closing the cut, then
    // Finish(1). False, with the triangles partly filled and nothing finished, past
    // 256 vertices, 256 polygon points of a face or 256 cut segments.
    static bool ClipHull(const mPlane& plane, const mVec3* vertices, int vertexCount, const unsigned char* indices,
                         const unsigned char* faceSizes, int faceCount, eConvexHullUtil* result,
                         eDragAreaUtil* drag);

    void ClearTriangles() { m_nTriangles = 0; }
    int GetNumTriangles() const { return m_nTriangles; }
    const eConvexHullUtilTri& GetTriangle(int i) const { return m_pTriangles[i]; }
    float GetVolume() const { return m_fVolume; }
    const mVec3& GetCentroid() const { return m_centroid; }
    const mVec3& GetPrincipalMoments() const { return m_moments; }

private:
    eConvexHullUtilTri* m_pTriangles = nullptr;
    int m_nTriangles = 0;
    int m_nCapacity = 0;
    mVec3 m_centroid{0.0f, 0.0f, 0.0f};
    mVec3 m_moments{0.0f, 0.0f, 0.0f};
    float m_fVolume = 0.0f;
};
