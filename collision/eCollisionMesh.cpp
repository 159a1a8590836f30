// Pair routines of the mesh shape: a shape against the triangles of one tri list,
// worked in the mesh's space. Each triangle that meets the shape's box and faces the
// shape goes through the shape's triangle routine (or, for shapes without one, the
// generic convex test); its contacts come out in world space, stamped with the
// triangle's index and the tri list's.
#include <cfloat>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSpheres.h"
#include "collision/eCollisionSupport.h"
#include "collision/eCompoundShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eMeshShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"
#include "collision/eTriangleShape.h"
#include "math/mBox.h"

bool eCollision::AABBContainsTriangle(const mVec3* v, const mBox& box) {
    for (int k = 0; k < 3; ++k) {
        const float lo = mMin(v[0][k], mMin(v[1][k], v[2][k]));
        const float hi = mMax(v[0][k], mMax(v[1][k], v[2][k]));
        if (lo > box.max[k] || hi < box.min[k]) return false;
    }
    return true;
}

namespace {

// The hull routines take at most this many face normals and edge directions.
constexpr int kMaxHullAxes = 256;

// One shape against one tri list: the shape's frame and box in the mesh's space.
class MeshWalk {
public:
    MeshWalk(const eShape* shape, const eMeshShape* mesh, int triList, const mOCS& frame, const mOCS& meshFrame)
        : m_mesh(mesh), m_triList(triList), m_meshFrame(meshFrame) {
        m_frame.XformInv(frame, meshFrame);
        shape->GetAABB(&m_box, m_frame);
    }

    // The list exists and its box meets the shape's.
    bool Overlaps() const {
        if (m_triList < 0 || m_triList >= m_mesh->GetTriLists().GetSize()) return false;
        return m_mesh->GetBoxes()[static_cast<int>(List().box)].Contains(m_box) != 0;
    }

    // each(triangle index, vertices, plane, flags) for every triangle that meets the
    // shape's box and has the reference point on or in front of its plane: the
    // shape's position, or with fromBoxCentre the centre of its box.
    template <typename F>
    void Triangles(bool fromBoxCentre, F each) const {
        mVec3 reference = m_frame.position;
        if (fromBoxCentre) m_box.GetCenter(&reference);
        const eMeshShapeTriList& list = List();
        const cArray<mVec3>& vertices = m_mesh->GetVertices();
        for (int i = 0; i < list.GetNumTriangles(); ++i) {
            const eMeshShapeTriangle& t = m_mesh->GetTriangles()[static_cast<int>(list.firstTriangle) + i];
            const mVec3 v[3] = {vertices[static_cast<int>(list.firstVertex + t.vertices[0])],
                                vertices[static_cast<int>(list.firstVertex + t.vertices[1])],
                                vertices[static_cast<int>(list.firstVertex + t.vertices[2])]};
            if (!eCollision::AABBContainsTriangle(v, m_box)) continue;
            const mPlane& plane = m_mesh->GetPlanes()[static_cast<int>(list.firstPlane + t.plane)];
            if (plane.Distance(reference) < 0.0f) continue;
            each(i, v, plane, static_cast<unsigned int>(t.flags));
        }
    }

    // Stamps the triangle's contacts and hands them to the caller's info.
    void Deliver(eCollisionContactInfo& found, int triangle, eCollisionContactInfo* info) const {
        found.SetSubObjectFeature(0, triangle);
        found.SetMeshIndex(0, m_triList);
        info->AddContacts(found);
    }

    const mOCS& ShapeFrame() const { return m_frame; }
    const mOCS& MeshFrame() const { return m_meshFrame; }

private:
    const eMeshShapeTriList& List() const { return m_mesh->GetTriLists()[m_triList]; }

    const eMeshShape* m_mesh;
    int m_triList;
    const mOCS& m_meshFrame;
    mOCS m_frame;  // the shape's, in the mesh's space
    mBox m_box;    // the shape's, in the mesh's space
};

// The primitive routines: `test` runs the shape's triangle routine with the running
// best overlap and normal; the features facing each other along that normal make
// the triangle's contacts. The separating axes the routine finds part the shape from
// one triangle, not from the mesh: they stay out of the caller's info.
template <typename Shape, typename Test>
bool PrimitiveMesh(const Shape* shape, const MeshWalk& walk, eCollisionContactInfo* info, Test test) {
    eCollisionContactInfo axes;
    walk.Triangles(false, [&](int i, const mVec3* v, const mPlane& plane, unsigned int flags) {
        mVec3 edges[3];
        float best = FLT_MAX;
        mVec3 normal(0.0f, 0.0f, 0.0f);
        if (!test(v, edges, flags, plane, &best, &normal, &axes)) return;
        eCollisionSupport sa, sb;
        shape->Shape::GetSupport(-normal, walk.ShapeFrame(), &sa);
        eMeshShape::GetLocalSupport(v, edges, plane.GetNormal(), flags, normal, &sb);
        if (sb.numIds == 0) return;
        eCollisionContactInfo found;
        eCollision::GenerateContacts(sa, sb, &found, normal, true, walk.MeshFrame());
        walk.Deliver(found, i, info);
    });
    return info->GetNumContacts() > 0;
}

}  // namespace

bool eCollision::BoxMesh(const eBoxShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                         const mOCS& frameB, eCollisionContactInfo* info) {
    const MeshWalk walk(a, b, triList, frameA, frameB);
    if (!walk.Overlaps()) return false;
    const mOCS& rel = walk.ShapeFrame();
    // The box on its own rows, once for every triangle.
    const mVec3* rows[3] = {&rel.basis.X, &rel.basis.Y, &rel.basis.Z};
    float rowMin[3], rowMax[3];
    for (int k = 0; k < 3; ++k) a->eBoxShape::GetProjectedMinMax(*rows[k], rel, &rowMin[k], &rowMax[k]);
    return PrimitiveMesh(a, walk, info,
                         [&](const mVec3* v, mVec3* edges, unsigned int flags, const mPlane& plane, float* best,
                             mVec3* normal, eCollisionContactInfo* axes) {
                             return BoxTriangle(v, edges, flags, plane, a, rel, rowMin, rowMax, frameB, best, normal,
                                                axes);
                         });
}

bool eCollision::SphereMesh(const eSphereShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                            const mOCS& frameB, eCollisionContactInfo* info) {
    const MeshWalk walk(a, b, triList, frameA, frameB);
    if (!walk.Overlaps()) return false;
    const mOCS& rel = walk.ShapeFrame();
    return PrimitiveMesh(a, walk, info,
                         [&](const mVec3* v, mVec3* edges, unsigned int flags, const mPlane& plane, float* best,
                             mVec3* normal, eCollisionContactInfo* axes) {
                             return SphereTriangle(v, edges, flags, plane, a, rel, frameB, best, normal, axes);
                         });
}

bool eCollision::CapsuleMesh(const eCapsuleShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                             const mOCS& frameB, eCollisionContactInfo* info) {
    const MeshWalk walk(a, b, triList, frameA, frameB);
    if (!walk.Overlaps()) return false;
    const mOCS& rel = walk.ShapeFrame();
    mVec3 ends[2];
    ends[0].AddScaled(rel.position, rel.basis.Z, a->GetHalfLength());
    ends[1].AddScaled(rel.position, rel.basis.Z, -a->GetHalfLength());
    return PrimitiveMesh(a, walk, info,
                         [&](const mVec3* v, mVec3* edges, unsigned int flags, const mPlane& plane, float* best,
                             mVec3* normal, eCollisionContactInfo* axes) {
                             return CapsuleTriangle(v, edges, flags, plane, a, rel, ends, frameB, best, normal, axes);
                         });
}

bool eCollision::ConvexHullMesh(const eConvexHullShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                                const mOCS& frameB, eCollisionContactInfo* info) {
    if (a->GetFaceNormalCount() + 3 * a->GetEdgeNormalCount() + 1 > 24) {
        const bool hit = ShapeMesh(a, b, triList, frameA, frameB, info);
        if (!info->IsIntersectingNoContacts()) return hit;
        // The generic test found no contact points: the axis test may.
        info->SetIntersectingNoContacts(false);
    }
    const MeshWalk walk(a, b, triList, frameA, frameB);
    if (!walk.Overlaps()) return false;
    const mOCS& rel = walk.ShapeFrame();
    mVec3 faceNormals[kMaxHullAxes], edgeDirections[kMaxHullAxes];
    const int faces = mMin(a->GetFaceNormalCount(), kMaxHullAxes);
    const int directions = mMin(a->GetEdgeNormalCount(), kMaxHullAxes);
    for (int i = 0; i < faces; ++i) a->GetFaceNormal(i, rel, &faceNormals[i]);
    for (int i = 0; i < directions; ++i) a->GetEdgeNormal(i, rel, &edgeDirections[i]);
    return PrimitiveMesh(a, walk, info,
                         [&](const mVec3* v, mVec3* edges, unsigned int flags, const mPlane& plane, float* best,
                             mVec3* normal, eCollisionContactInfo* axes) {
                             return ConvexHullTriangle(v, edges, flags, plane, a, rel, faceNormals, faces,
                                                       edgeDirections, directions, frameB, best, normal, axes);
                         });
}

bool eCollision::ShapeMesh(const eShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                           const mOCS& frameB, eCollisionContactInfo* info) {
    const MeshWalk walk(a, b, triList, frameA, frameB);
    if (!walk.Overlaps()) return false;
    eTriangleShape triangle(nullptr);
    walk.Triangles(true, [&](int i, const mVec3* v, const mPlane&, unsigned int flags) {
        triangle.SetVertices(v[0], v[1], v[2]);
        triangle.SetEdgeFlags(flags);
        eCollisionContactInfo found;
        if (!GenericConvexCollide(a, &triangle, walk.ShapeFrame(), mOCS::Identity(), &found)) return;
        if (found.IsIntersectingNoContacts()) info->SetIntersectingNoContacts(true);
        for (int k = 0; k < found.GetNumContacts(); ++k) {
            eCollisionContact& c = found.GetContact(k);
            c.pointA.Xform(c.pointA, frameB);
            c.pointB.Xform(c.pointB, frameB);
            c.normal.Xform(c.normal, frameB.basis);
        }
        walk.Deliver(found, i, info);
    });
    return info->GetNumContacts() > 0;
}

bool eCollision::MultiSphereMesh(const eMultiSphereShape* a, const eMeshShape* b, int triList, const mOCS& frameA,
                                 const mOCS& frameB, eCollisionContactInfo* info) {
    return eCollisionSpheres::EachSphere(
        a, frameA, info,
        [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
            if (!SphereMesh(&sphere, b, triList, sphereFrame, frameB, found)) return false;
            // The triangle stays in the low byte.
            found->SetSubObjectFeatureA(i);
            found->SetMeshIndex(0, triList);
            return true;
        });
}
