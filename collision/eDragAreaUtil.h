// The submerged surface of a body as the volume-under-plane queries report it: up
// to 256 triangles in the reporting shape's frame, plus area added directly.
#pragma once
#include "math/mOCS.h"
#include "math/mVec.h"

class eDragAreaUtil {
public:
    static constexpr int kMaxTriangles = 256;

    eDragAreaUtil() = default;

    // Kept while fewer than 256 are held; later ones are dropped.
    void AddTriangle(const mVec3& a, const mVec3& b, const mVec3& c);
    void AddExtraArea(float area) { m_fExtraArea += area; }

    void SetFrame(const mOCS& frame) { m_frame = frame; }
    const mOCS& GetFrame() const { return m_frame; }
    float GetExtraArea() const { return m_fExtraArea; }
    int GetNumTriangles() const { return m_nTriangles; }
    const mVec3* GetTriangle(int i) const { return m_triangles[i]; }

private:
    mOCS m_frame;  // set by the caller
    float m_fExtraArea = 0.0f;
    int m_nTriangles = 0;
    mVec3 m_triangles[kMaxTriangles][3];
};
