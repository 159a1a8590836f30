// Finding the triangle under a point: a short ray straight down through a
// container's index, hitting only triangles that face up.
#include "math/mBox.h"
#include "navigation/eNavMesh.h"

namespace {

constexpr float kRayLift = 0.1f;

class ePathTriFinder : public eNavMesh::eFinder {
public:
    ePathTriFinder(const mVec3& start, float length) : m_start(start), m_length(length) {}

    bool OnFound(eNavMesh::eTri* tri) override {
        eNavMesh::eVert* v[3];
        tri->GetVerts(v);
        if (!v[0] || !v[1] || !v[2]) return false;
        const mVec3& a = v[0]->position;
        const mVec3& b = v[1]->position;
        const mVec3& c = v[2]->position;
        // Seen from above the corners must run counter-clockwise: the ray meets the
        // triangle's upper face only.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(area > 0.0f)) return false;
        const float wa = (b.x - m_start.x) * (c.y - m_start.y) - (b.y - m_start.y) * (c.x - m_start.x);
        const float wb = (c.x - m_start.x) * (a.y - m_start.y) - (c.y - m_start.y) * (a.x - m_start.x);
        const float wc = (a.x - m_start.x) * (b.y - m_start.y) - (a.y - m_start.y) * (b.x - m_start.x);
        if (wa < 0.0f || wb < 0.0f || wc < 0.0f) return false;
        const float z = (wa * a.z + wb * b.z + wc * c.z) / area;
        const float t = m_start.z - z;
        if (t < 0.0f || t > m_length) return false;
        // Shorten the ray: only a higher triangle can take the place of this one.
        m_length = t;
        found = tri;
        hit.Set(m_start.x, m_start.y, z);
        return false;
    }

    eNavMesh::eTri* found = nullptr;
    mVec3 hit;

private:
    mVec3 m_start;
    float m_length;
};

}  // namespace

eNavMesh::eTri* eNavMesh::FindTri(const mVec3& point, float depth, eContainer* container, mVec3* hit) {
    if (!container) return nullptr;
    cLockRef lock(s_lock, true);
    const mVec3 start(point.x, point.y, point.z + kRayLift);
    const float length = kRayLift + depth;
    ePathTriFinder finder(start, length);
    mBox box(mVec3(start.x, start.y, start.z - length), start);
    container->Find(box, finder);
    if (finder.found && hit) *hit = finder.hit;
    return finder.found;
}
