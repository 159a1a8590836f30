// Support features: the setters that shapes fill them with.
#include "collision/eCollisionSupport.h"

// Clamps the count to 0..kMaxPoints first, so 70 points keep the first 64 and a negative count
// leaves numPoints at 0.
void eCollisionSupport::CopyPoints(int count, const mVec3* pts) {
    if (count < 0) count = 0;
    if (count > kMaxPoints) count = kMaxPoints;
    for (int i = 0; i < count; ++i) points[i] = pts[i];
    numPoints = count;
}

void eCollisionSupport::SetPoint(int pointCount, const mVec3* pts, int id) {
    CopyPoints(pointCount, pts);
    // The id is stored unchecked and GetVertex indexes points with it, so it must lie below the
    // clamped count.
    SetPointOnPoints(id);
}

void eCollisionSupport::SetEdge(int pointCount, const mVec3* pts, int id0, int id1, unsigned int mask) {
    CopyPoints(pointCount, pts);
    SetEdgeOnPoints(id0, id1, mask);
}

void eCollisionSupport::SetFace(int pointCount, const mVec3* pts, int vertexCount, const unsigned char* vertexIds,
                                int face) {
    CopyPoints(pointCount, pts);
    SetFaceOnPoints(vertexCount, vertexIds, face);
}

// Rewrites the first numPoints points in place; ids stay valid, and discFrame is not moved.
void eCollisionSupport::Xform(const mOCS& ocs) {
    for (int i = 0; i < numPoints; ++i) points[i].Xform(points[i], ocs);
}
