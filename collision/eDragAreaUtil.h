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
    // Each face, its vertices the next faceSizes[f] entries of the index list, as the
    // fan (first, j + 1, j + 2).
    void AddHull(const mVec3* vertices, int vertexCount, const unsigned char* indices, const unsigned char* faceSizes,
                 int faceCount);
    // Area that faces every direction of motion (a sphere's submerged cross-section).
    void AddExtraArea(float area) { m_fExtraArea += area; }
    // Moves the triangles from `first` on by the frame: a part's triangles, reported
    // in its own frame, into the frame of the shape that holds it.
    void CarryTriangles(int first, const mOCS& frame);

    // The area facing the motion along the world direction dir (unit): the extra
    // area plus each triangle's area times the cosine between its outward normal,
    // (b - a) x (c - b), and dir taken into the frame; triangles facing away count 0.
    float ComputeDrag(const mVec3& dir) const;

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
