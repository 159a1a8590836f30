// The drag accumulator: the submerged triangles a shape reports.
#include "collision/eDragAreaUtil.h"

void eDragAreaUtil::AddTriangle(const mVec3& a, const mVec3& b, const mVec3& c) {
    if (m_nTriangles >= kMaxTriangles) return;
    mVec3* t = m_triangles[m_nTriangles++];
    t[0] = a;
    t[1] = b;
    t[2] = c;
}
