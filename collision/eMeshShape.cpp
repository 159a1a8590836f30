// Mesh shapes: registration and the support feature of one triangle.
#include "collision/eMeshShape.h"

#include "collision/eCollisionSupport.h"

// Abstract until its stored form and casts are built: a record of it in data is
// stepped over.
cDEFINE_TYPE(eMeshShape, eShape, 556, "MeshShape", nullptr, nullptr, 0, 0);

eMeshShape::eMeshShape(cBase* owner) : eShape(owner) {}

eMeshShape::~eMeshShape() {}

void eMeshShape::GetLocalSupport(const mVec3* vertices, const mVec3* edgeDirections, const mVec3& normal,
                                 unsigned int edgeFlags, const mVec3& dir, eCollisionSupport* support) {
    if (mAbs(mAbs(dir.Dot(normal)) - 1.0f) <= eShape::kParallelTolerance) {
        for (int i = 0; i < 3; ++i) {
            support->points[i] = vertices[i];
            support->ids[i] = i;
        }
        support->numPoints = 3;
        support->numIds = 3;
        support->type = eCollisionSupport::kTriangle;
        support->faceId = 0;
        support->edgeMask = edgeFlags & 7u;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        mVec3 w;
        w.Cross(edgeDirections[i], normal);
        if (w.Dot(dir) < 0.0f && mAbs(edgeDirections[i].Dot(dir)) <= eShape::kPerpendicularTolerance) {
            support->SetEdge(3, vertices, i, (i + 1) % 3, edgeFlags & (1u << i));
            return;
        }
    }
    int best = 0;
    float least = vertices[0].Dot(dir);
    for (int i = 1; i < 3; ++i) {
        const float d = vertices[i].Dot(dir);
        if (d < least) {
            least = d;
            best = i;
        }
    }
    support->SetPoint(3, vertices, best);
}
