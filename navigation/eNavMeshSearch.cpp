// Finding the triangle under a point (a short ray straight down through a
// container's index, hitting only triangles that face up) and the path search.
#include <cmath>
#include <numbers>

#include "core/cPriorityQueue.h"
#include "math/mBox.h"
#include "math/mLine.h"
#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshPath.h"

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

// --- Path search ---------------------------------------------------------------------
// A* over the walkable triangles: each triangle is entered once, at the point where
// the straight line toward the goal crosses its edge; corridors narrower than the
// agent are left out, and the funnel then pulls the chain of crossings tight at the
// agent's radius from every corner.

namespace {

using eFindNode = eNavMesh::eFindNode;
using eFunnelDeque = eNavMesh::eFunnelDeque;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * kPi;
constexpr float kSamePathPoint = 1e-5f;
// Far beyond any mesh that makes sense; only a knotted mesh recurses this deep.
constexpr int kMaxWidthDepth = 256;

// GetAngleBetween(p, q, r) > 90 degrees, without the arc tangent where the sine and
// the cosine settle it by a wide margin (within about 0.06 degrees of a right angle
// the arc tangent decides, as it always did).
bool IsObtuse(const mVec3& p, const mVec3& q, const mVec3& r) {
    const mVec3 a = p - q;
    const mVec3 b = r - q;
    if (a.LengthSquared() == 0.0f || b.LengthSquared() == 0.0f) return false;
    mVec3 n;
    n.Cross(a, b);
    const float cosine = a.Dot(b);
    // |tangent| at most 1000 (89.94 degrees), squared; scaled down, so that nothing
    // overflows that the arc tangent's own arguments would not.
    if (n.LengthSquared() * 1e-6f <= cosine * cosine) {
        if (cosine > 0.0f) return false;
        if (cosine < 0.0f) return true;
    }
    return mATan2(n.Length(), cosine) > 90.0f;
}

// Distance from c to the infinite line through a and b.
float DistanceToLine(const mVec3& a, const mVec3& b, const mVec3& c) {
    mVec3 foot;
    mLine::FindClosestPointOnLine(a, b, c, &foot);
    return foot.Distance(c);
}

// The two ends of edge i as the triangle walks it.
const mVec3& Start(const eNavMesh::eTri* tri, int i) { return tri->edges[i]->verts[tri->GetEdgeWinding(i)]->position; }
const mVec3& End(const eNavMesh::eTri* tri, int i) { return tri->edges[i]->verts[1 - tri->GetEdgeWinding(i)]->position; }

float WidthAcross(eNavMesh::eTri* tri, eNavMesh::eEdge* e, const mVec3& c, float d, int depth) {
    const mVec3& p0 = e->verts[0]->position;
    const mVec3& p1 = e->verts[1]->position;
    if (IsObtuse(c, p0, p1) || IsObtuse(c, p1, p0)) return d;
    const float dist = DistanceToLine(p0, p1, c);
    if (dist >= d) return d;
    if (e->IsConstrained()) return dist;
    eNavMesh::eTri* across = e->GetTraverseTri(tri);
    if (!across || across->IsVisitedWidth() || depth >= kMaxWidthDepth) return dist;
    eNavMesh::eEdge* e1;
    eNavMesh::eEdge* e2;
    across->GetOtherEdges(e, &e1, &e2);
    d = WidthAcross(across, e1, c, d, depth + 1);
    return WidthAcross(across, e2, c, d, depth + 1);
}

}  // namespace

float eNavMesh::CalculateTriWidths(eTri* tri, eEdge* e, const mVec3& c, float d) { return WidthAcross(tri, e, c, d, 0); }

float eNavMesh::CalculateTriWidths(eTri* tri, int k) {
    const int kb = (k + 1) % 3;
    const int kc = (k + 2) % 3;
    eEdge* c = tri->edges[kc];
    // a and b meet at C; A ends b and B starts a.
    const mVec3& C = End(tri, k);
    const mVec3& A = End(tri, kb);
    const mVec3& B = Start(tri, k);
    tri->SetVisitedWidth(true);
    const float shorter = mMin(A.Distance(C), B.Distance(C));
    float width;
    if (IsObtuse(C, A, B) || IsObtuse(C, B, A)) width = shorter;
    else if (c->IsConstrained() || c->IsExternal()) width = DistanceToLine(A, B, C);
    else width = CalculateTriWidths(tri, c, C, shorter);
    tri->SetVisitedWidth(false);
    return width;
}

bool eNavMesh::FindPath(const mVec3& start, const mVec3& goal, float depth, float radius, eNavMeshPath* path,
                        float* length, bool partial) {
    cLockRef lock(s_lock, true);
    if (length) *length = 0.0f;
    mVec3 S, G;
    eTri* startTri = FindTri(start, depth, s_dataWalkable, &S);
    eTri* goalTri = FindTri(goal, depth, s_dataWalkable, &G);
    if (!startTri || !goalTri) return false;
    if (startTri == goalTri) {
        if (path) return path->Create(S, G, length);
        if (length) *length = S.Distance(G);
        return true;
    }

    const float funnelRadius = radius + GetMargin();
    const float clearance = 2.0f * funnelRadius;
    eFindNode nodes[kMaxFindNodes];
    cPriorityQueue<eFindNode*, kMaxFindNodes, eFindNodeCompare> open;
    int count = 0;
    eFindNode* first = &nodes[count++];
    first->pos = S;
    first->tri = startTri;
    first->f = S.Distance(G);
    open.Push(first);
    startTri->SetVisited(true);
    eFindNode* best = first;

    eFindNode* current = nullptr;
    while (open.Pop(&current)) {
        eTri* tri = current->tri;
        const eTri* parentTri = current->parent ? current->parent->tri : nullptr;
        for (int i = 0; i < 3; ++i) {
            eEdge* e = tri->edges[i];
            if (e->IsConstrained()) continue;
            eTri* next = e->GetTraverseTri(tri);
            if (!next || next->IsVisited()) continue;
            if (parentTri) {
                const bool fromNext = tri->edges[(i + 1) % 3]->GetTraverseTri(tri) == parentTri;
                const float width = CalculateTriWidths(tri, fromNext ? i : (i + 2) % 3);
                if (width < clearance) continue;
            }
            if (open.IsFull() || count >= kMaxFindNodes - 1)
                return BuildPath(S, G, funnelRadius, nodes, count, best, path, length);

            // Where the line toward the goal crosses the edge, or the edge's end nearer the goal.
            const mVec3& a = e->verts[0]->position;
            const mVec3& b = e->verts[1]->position;
            mVec3 onLine, onEdge;
            float tLine = 0.0f, tEdge = 0.0f;
            mVec3 crossing;
            if (mLine::Intersect(current->pos, G, a, b, &onLine, &onEdge, &tLine, &tEdge, 0.0f) && tLine >= 0.0f &&
                tLine <= 1.0f && tEdge >= 0.0f && tEdge <= 1.0f)
                crossing = onEdge;
            else
                crossing = a.DistanceSquared(G) < b.DistanceSquared(G) ? a : b;

            eFindNode* node = &nodes[count++];
            node->pos = crossing;
            node->tri = next;
            node->edge = e;
            node->g = current->g + crossing.Distance(current->pos);
            node->f = node->g + G.Distance(crossing);
            node->parent = current;
            open.Push(node);
            next->SetVisited(true);
            if (next == goalTri) return BuildPath(S, G, funnelRadius, nodes, count, node, path, length);
            if (current->pos.DistanceSquared(G) < best->pos.DistanceSquared(G)) best = current;
        }
    }
    BuildPath(S, G, funnelRadius, nodes, count, best, partial ? path : nullptr, length);
    return false;
}

bool eNavMesh::BuildPath(const mVec3& start, const mVec3& goal, float radius, eFindNode* nodes, int count,
                         eFindNode* end, eNavMeshPath* path, float* length) {
    for (int i = 0; i < count; ++i) nodes[i].tri->SetVisited(false);

    const eFindNode* chain[kMaxFindNodes];
    int n = 0;
    for (const eFindNode* node = end; node && n < kMaxFindNodes; node = node->parent) chain[n++] = node;
    for (int i = 0; i < n / 2; ++i) {
        const eFindNode* t = chain[i];
        chain[i] = chain[n - 1 - i];
        chain[n - 1 - i] = t;
    }
    if (n <= 1) {
        if (path) return path->Create(start, goal, length);
        if (length) *length = start.Distance(goal);
        return true;
    }

    // Each portal is the crossed edge as the triangle before it walks it: start on
    // the right, end on the left. Consecutive portals share one corner.
    eFunnelDeque funnel(start, radius);
    const eTri* from = chain[0]->tri;
    const eEdge* e = chain[1]->edge;
    int w = from->GetEdgeWinding(from->GetEdgeIndex(e));
    const eVert* right = e->verts[w];
    funnel.Add(right->position, eFunnelDeque::kRight);
    funnel.Add(e->verts[1 - w]->position, eFunnelDeque::kLeft);
    for (int i = 2; i < n; ++i) {
        from = chain[i - 1]->tri;
        e = chain[i]->edge;
        const int index = from->GetEdgeIndex(e);
        w = index >= 0 ? from->GetEdgeWinding(index) : 0;
        const eVert* R = e->verts[w];
        const eVert* L = e->verts[1 - w];
        if (R == right) {
            funnel.Add(L->position, eFunnelDeque::kLeft);
        } else {
            funnel.Add(R->position, eFunnelDeque::kRight);
            right = R;
        }
    }
    funnel.Add(goal, eFunnelDeque::kPoint);

    const int points = funnel.GetNumPoints();
    const mVec3* out = funnel.GetPoints();
    if (path) {
        if (length) *length = 0.0f;
        if (!path->Create(points, cGUID())) return false;
        ePath* p = path->GetPath();
        cArray<ePathPoint>& dest = p->GetChannels()[0];
        for (int i = 0; i < points; ++i) dest[i].frame.position = out[i];
        p->CalculateDistances(-1);
        if (length) *length = p->GetLength(0);
        return true;
    }
    if (length) {
        float sum = 0.0f;
        for (int i = 1; i < points; ++i) sum += out[i - 1].Distance(out[i]);
        *length = sum;
    }
    return true;
}

// --- The funnel ----------------------------------------------------------------------

eNavMesh::eFunnelDeque::eFunnelDeque(const mVec3& start, float radius) : m_radius(radius) {
    m_apex = m_head = m_tail = m_store.New(start);
    m_apexType = kPoint;
}

float eNavMesh::eFunnelDeque::AngleRange(float angle) {
    if (angle > kPi) return angle - 2.0f * kPi;
    if (angle <= -kPi) return angle + 2.0f * kPi;
    return angle;
}

float eNavMesh::eFunnelDeque::ToTangent(const mVec3& a, const mVec3& b) { return std::atan2(b.y - a.y, b.x - a.x); }

float eNavMesh::eFunnelDeque::PointToTangent(const mVec3& p, const mVec3& c, bool flip) const {
    const float s2 = p.DistanceSquared(c) - m_radius * m_radius;
    const float s = s2 <= 0.0f ? 1.0f : mSqrt(s2);
    const float offset = std::atan(m_radius / s);
    const float direction = std::atan2(c.y - p.y, c.x - p.x);
    return AngleRange(flip ? direction - offset : direction + offset);
}

float eNavMesh::eFunnelDeque::ToTangentAlt(const mVec3& a, const mVec3& b, bool flip) const {
    const float half = 0.5f * a.Distance(b);
    const float s2 = half * half - m_radius * m_radius;
    const float s = s2 <= 0.0f ? 1.0f : mSqrt(s2);
    const float offset = std::atan(m_radius / s);
    const float direction = std::atan2(b.y - a.y, b.x - a.x);
    return AngleRange(flip ? direction - offset : direction + offset);
}

float eNavMesh::eFunnelDeque::Angle(const mVec3& p1, eCornerType t1, const mVec3& p2, eCornerType t2) const {
    if (t1 == kPoint) return PointToTangent(p1, p2, t2 == kLeft);
    if (t2 == kPoint) return AngleRange(PointToTangent(p2, p1, t1 == kRight) + kPi);
    if (t1 != t2) return ToTangentAlt(p1, p2, t1 == kRight);
    return ToTangent(p1, p2);
}

void eNavMesh::eFunnelDeque::AddPoint(const mVec3& p, eCornerType type, float angle) {
    mVec3 q = p;
    if (type != kPoint) {
        const float a = type == kRight ? angle + kHalfPi : angle - kHalfPi;
        q.x += m_radius * std::cos(a);
        q.y += m_radius * std::sin(a);
    }
    if (m_nPoints >= kMaxFunnelPoints) return;
    if (m_nPoints > 0 && m_points[m_nPoints - 1].ApproxEqual(q, kSamePathPoint)) return;
    m_points[m_nPoints++] = q;
}

void eNavMesh::eFunnelDeque::Add(const mVec3& p, eCornerType type) {
    AddSide(p, type, type == kLeft);
    if (type != kPoint) return;
    // The goal closes the funnel: the path runs from the apex along the right chain.
    for (eFunnelNode* n = m_apex; n && n->next; n = n->next) {
        const eCornerType t = n == m_apex ? m_apexType : kRight;
        const eCornerType t2 = n->next == m_tail ? kPoint : kRight;
        const float theta = Angle(n->pos, t, n->next->pos, t2);
        AddPoint(n->pos, t, theta);
        AddPoint(n->next->pos, t2, theta);
    }
}

// Left corners go in at the head, right corners and points at the tail; each side
// is the mirror of the other. `in` links toward the apex, `out` away from it.
void eNavMesh::eFunnelDeque::AddSide(const mVec3& p, eCornerType type, bool left) {
    eFunnelNode* eFunnelNode::*in = left ? &eFunnelNode::next : &eFunnelNode::prev;
    eFunnelNode* eFunnelNode::*out = left ? &eFunnelNode::prev : &eFunnelNode::next;
    eFunnelNode*& end = left ? m_head : m_tail;
    eFunnelNode*& far = left ? m_tail : m_head;
    const eCornerType own = left ? kLeft : kRight;
    const eCornerType across = left ? kRight : kLeft;
    for (;;) {
        if (m_head == m_apex && m_tail == m_apex) {
            eFunnelNode* node = m_store.New(p);
            if (!node) return;
            node->*in = m_apex;
            m_apex->*out = node;
            end = node;
            return;
        }
        // The last segment of this side, or from the apex the first of the other.
        const bool atApex = end == m_apex;
        const eFunnelNode* from = atApex ? m_apex : end->*in;
        const eFunnelNode* to = atApex ? m_apex->*in : end;
        const float A = atApex ? Angle(from->pos, m_apexType, to->pos, across)
                               : Angle(from->pos, from == m_apex ? m_apexType : own, to->pos, own);
        const float d1 = from->pos.Distance(to->pos);
        const float d2 = from->pos.Distance(p);
        const float B = Angle(end->pos, atApex ? m_apexType : own, p, type);
        const float diff = AngleRange(A - B);
        if (left ? diff < 0.0f : diff >= 0.0f) {
            eFunnelNode* node = m_store.New(p);
            if (!node) return;
            node->*in = end;
            end->*out = node;
            end = node;
            return;
        }
        if (atApex) {
            if (d2 < d1) {
                // Nearer than the other side's first corner: the new one is the apex now.
                const float theta = Angle(m_apex->pos, m_apexType, p, type);
                AddPoint(m_apex->pos, m_apexType, theta);
                AddPoint(p, type, theta);
                eFunnelNode* node = m_store.New(p);
                if (!node) return;
                node->*in = m_apex->*in;
                if (node->*in) (node->*in)->*out = node;
                if (far == m_apex) far = node;
                m_store.Delete(m_apex);
                m_apex = end = node;
                m_apexType = type;
                return;
            }
            const float theta = Angle(m_apex->pos, m_apexType, (m_apex->*in)->pos, across);
            AddPoint(m_apex->pos, m_apexType, theta);
            AddPoint((m_apex->*in)->pos, across, theta);
            m_apex = m_apex->*in;
            m_apexType = across;
        }
        eFunnelNode* old = end;
        end = end->*in;
        end->*out = nullptr;
        m_store.Delete(old);
    }
}
