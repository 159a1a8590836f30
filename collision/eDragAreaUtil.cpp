// The drag accumulator: the submerged triangles a shape reports and the area they
// turn towards a motion.
#include "collision/eDragAreaUtil.h"

#include "math/mMath.h"

void eDragAreaUtil::AddTriangle(const mVec3& a, const mVec3& b, const mVec3& c) {
    if (m_nTriangles >= kMaxTriangles) return;
    mVec3* t = m_triangles[m_nTriangles++];
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

void eDragAreaUtil::AddHull(const mVec3* vertices, int, const unsigned char* indices, const unsigned char* faceSizes,
                            int faceCount) {
    int first = 0;
    for (int f = 0; f < faceCount; ++f) {
        const unsigned char* face = indices + first;
        for (int j = 0; j + 2 < faceSizes[f]; ++j)
            AddTriangle(vertices[face[0]], vertices[face[j + 1]], vertices[face[j + 2]]);
        first += faceSizes[f];
    }
}

void eDragAreaUtil::CarryTriangles(int first, const mOCS& frame) {
    for (int i = first < 0 ? 0 : first; i < m_nTriangles; ++i)
        for (mVec3& corner : m_triangles[i]) corner.Xform(corner, frame);
}

float eDragAreaUtil::ComputeDrag(const mVec3& dir) const {
    mVec3 d;
    d.XformInv(dir, m_frame.basis);
    // Half the cross product's length is the area, and its dot with d is that length
    // times the cosine: no normalising, so a triangle without area adds nothing.
    float sum = 0.0f;
    for (int i = 0; i < m_nTriangles; ++i) {
        const mVec3* t = m_triangles[i];
        mVec3 n;
        n.Cross(t[1] - t[0], t[2] - t[1]);
        sum += mMax(0.0f, n.Dot(d));
    }
    return m_fExtraArea + 0.5f * sum;
}
