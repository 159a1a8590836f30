// One support feature of a shape: the point, edge, triangle, face or disc that lies
// farthest along a direction, with the shape's candidate points it is made of.
#pragma once
#include "collision/eScratchArray.h"
#include "math/mOCS.h"
#include "math/mVec.h"

struct alignas(16) eCollisionSupport {
    enum eType : int {
        kPoint = 0,
        kEdge = 1,
        kTriangle = 2,
        kFace = 3,
        kDisc = 4,
    };
    static constexpr int kMaxPoints = 64;

    // A point feature with no vertex and no point yet and every edge allowed; the
    // rest is filled by the setters. The face id starts at 0: a corner of a face met
    // by an edge is named after the edge's face id, which only faces set.
    eCollisionSupport() : faceId(0), type(kPoint), numIds(0), numPoints(0), edgeMask(~0u) {}

    // Each setter copies at most kMaxPoints candidate points.
    void SetPoint(int pointCount, const mVec3* pts, int id);
    void SetEdge(int pointCount, const mVec3* pts, int id0, int id1, unsigned int mask);
    // The vertex ids name the face's polygon in order around it.
    void SetFace(int pointCount, const mVec3* pts, int vertexCount, const unsigned char* vertexIds, int face);
    // The same on the points already stored in `points` (numPoints set by the caller):
    // a shape that makes its points in place spares the copy.
    void SetPointOnPoints(int id) {
        type = kPoint;
        ids[0] = id;
        numIds = 1;
    }
    void SetEdgeOnPoints(int id0, int id1, unsigned int mask) {
        type = kEdge;
        ids[0] = id0;
        ids[1] = id1;
        numIds = 2;
        edgeMask = mask;
    }
    void SetFaceOnPoints(int vertexCount, const unsigned char* vertexIds, int face) {
        if (vertexCount < 0) vertexCount = 0;
        if (vertexCount > kMaxPoints) vertexCount = kMaxPoints;
        type = kFace;
        for (int i = 0; i < vertexCount; ++i) ids[i] = vertexIds[i];
        numIds = vertexCount;
        faceId = face;
    }
    // SetFaceOnPoints for a face of four vertices, spelled out.
    void SetQuadOnPoints(const unsigned char* vertexIds, int face) {
        type = kFace;
        ids[0] = vertexIds[0];
        ids[1] = vertexIds[1];
        ids[2] = vertexIds[2];
        ids[3] = vertexIds[3];
        numIds = 4;
        faceId = face;
    }
    // Moves the stored points by the frame, for features computed in a shape's own space.
    void Xform(const mOCS& ocs);

    // The feature's vertex i (an index into the points).
    const mVec3& GetVertex(int i) const { return points[ids[i]]; }

    // Only the first numPoints are ever set: a support is made for every pair test.
    eScratchArray<mVec3, kMaxPoints> points;
    int ids[kMaxPoints];
    mOCS discFrame;     // third row the disc's normal, position its centre
    float discRadius;
    int faceId;
    int type;
    int numIds;     // valid entries of ids
    int numPoints;  // valid entries of points
    // A triangle's bit k lets its edge k (vertex k to k + 1) make contacts; an edge
    // feature with mask 0 makes none.
    unsigned int edgeMask;

private:
    void CopyPoints(int count, const mVec3* pts);
};
