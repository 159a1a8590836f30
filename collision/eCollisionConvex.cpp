// The generic convex test: GJK on the shapes' point supports decides whether they
// overlap, EPA grows a polytope inside A - B to find how deep, and the support
// features along that normal make the contacts.
#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eShape.h"
#include "core/cPriorityQueue.h"
#include "core/cRedBlackTree.h"
#include "math/mLine.h"

void eCollision::GJKGetSupport(const mVec3& dir, const eShape* a, const eShape* b, const mOCS& frameA,
                               const mOCS& frameB, mVec3* point) {
    mVec3 d = dir;
    d.Normalize();
    mVec3 pa, pb;
    a->GetSupport(d, frameA, &pa);
    b->GetSupport(-d, frameB, &pb);
    point->Sub(pa, pb);
}

bool eCollision::GJK(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB, const mVec3& initialDir,
                     int iterationLimit, mVec3* simplexOut, mVec3* closestDir, int* simplexCount, int* iterations) {
    mVec3 simplex[4];
    int count = 1;
    auto copyOut = [&] {
        if (simplexOut)
            for (int i = 0; i < count; ++i) simplexOut[i] = simplex[i];
        if (simplexCount) *simplexCount = count;
    };
    GJKGetSupport(initialDir, a, b, frameA, frameB, &simplex[0]);
    mVec3 d = -simplex[0];
    if (closestDir) closestDir->Zero();

    for (int i = 0; i < kGJKIterations; ++i) {
        if (iterations) *iterations = i + 1;
        mVec3 p;
        GJKGetSupport(d, a, b, frameA, frameB, &p);
        simplex[count] = p;
        // The farthest point along d falls short of the origin: d separates.
        if (p.Dot(d) < 0.0f) {
            copyOut();
            if (closestDir) *closestDir = d;
            return false;
        }
        ++count;
        if (i == iterationLimit) {
            copyOut();
            return false;
        }
        if (UpdateSimplex(simplex, &count, &d)) {
            copyOut();
            return true;
        }
    }
    copyOut();
    return false;
}

bool eCollision::UpdateSimplex(mVec3* simplex, int* count, mVec3* dir) {
    switch (*count) {
        case 2:
            UpdateSimplexLine(simplex, count, dir);
            return false;
        case 3:
            UpdateSimplexTri(simplex, count, dir);
            return false;
        case 4:
            return UpdateSimplexTetra(simplex, count, dir);
        default:
            return false;
    }
}

// (v x w) x v: perpendicular to v, towards w.
static mVec3 TripleCross(const mVec3& v, const mVec3& w) {
    mVec3 r;
    r.Cross(v, w);
    r.Cross(r, v);
    return r;
}

void eCollision::UpdateSimplexLine(mVec3* simplex, int* count, mVec3* dir) {
    const mVec3 a = simplex[1];
    const mVec3 ao = -a;
    const mVec3 ab = simplex[0] - a;
    if (ab.Dot(ao) > 0.0f) {
        *dir = TripleCross(ab, ao);
    } else {
        simplex[0] = a;
        *count = 1;
        *dir = ao;
    }
}

void eCollision::UpdateSimplexTri(mVec3* simplex, int* count, mVec3* dir) {
    const mVec3 a = simplex[2];
    const mVec3 b = simplex[1];
    const mVec3 c = simplex[0];
    const mVec3 ao = -a;
    const mVec3 ab = b - a;
    const mVec3 ac = c - a;
    mVec3 n, t;
    n.Cross(ab, ac);

    auto keep = [&](const mVec3& other, const mVec3& edge) {
        simplex[0] = other;
        simplex[1] = a;
        *count = 2;
        *dir = TripleCross(edge, ao);
    };
    auto keepA = [&] {
        simplex[0] = a;
        *count = 1;
        *dir = ao;
    };

    t.Cross(n, ac);
    if (t.Dot(ao) > 0.0f) {
        if (ac.Dot(ao) > 0.0f)
            keep(c, ac);
        else if (ab.Dot(ao) > 0.0f)
            keep(b, ab);
        else
            keepA();
        return;
    }
    t.Cross(ab, n);
    if (t.Dot(ao) > 0.0f) {
        if (ab.Dot(ao) > 0.0f)
            keep(b, ab);
        else
            keepA();
        return;
    }
    if (n.Dot(ao) > 0.0f) {
        *dir = n;
    } else {
        simplex[0] = b;
        simplex[1] = c;
        *dir = -n;
    }
}

void eCollision::UpdateClosestLine(const mVec3& a, const mVec3& b, mVec3* closest) {
    mLine::FindClosestPointOnSegment(a, b, mVec3(0.0f, 0.0f, 0.0f), closest);
}

bool eCollision::UpdateClosestTri(const mVec3& a, const mVec3& b, const mVec3& c, mVec3* closest) {
    const mVec3 v0 = b - a;
    const mVec3 v1 = c - a;
    const mVec3 w = -a;
    const float d00 = v0.Dot(v0), d01 = v0.Dot(v1), d11 = v1.Dot(v1);
    const float det = d00 * d11 - d01 * d01;
    if (det == 0.0f) return false;
    const float d20 = w.Dot(v0), d21 = w.Dot(v1);
    const float s = (d11 * d20 - d01 * d21) / det;
    const float t = (d00 * d21 - d01 * d20) / det;
    if (s >= 0.0f && t >= 0.0f && s + t <= 1.0f) {
        closest->AddScaled(v0, s, v1, t);
        closest->Add(a);
        return true;
    }
    // Outside the face: the nearest of its edges (which holds the nearest vertex).
    const mVec3 ends[3][2] = {{a, b}, {b, c}, {c, a}};
    float best = -1.0f;
    for (const auto& e : ends) {
        mVec3 q;
        UpdateClosestLine(e[0], e[1], &q);
        const float l2 = q.LengthSquared();
        if (best < 0.0f || l2 < best) {
            best = l2;
            *closest = q;
        }
    }
    return true;
}

bool eCollision::UpdateSimplexTetra(mVec3* simplex, int* count, mVec3* dir) {
    const mVec3 a = simplex[3];
    const mVec3 ao = -a;
    mVec3 best[3] = {a, a, a};
    int bestCount = 1;
    float bestDist = a.LengthSquared();
    *dir = ao;

    for (int k = 2; k >= 0; --k) {
        mVec3 q;
        UpdateClosestLine(a, simplex[k], &q);
        const float l2 = q.LengthSquared();
        if (l2 < bestDist) {
            bestDist = l2;
            best[0] = simplex[k];
            best[1] = a;
            bestCount = 2;
            mVec3 e = simplex[k] - a;
            e.Normalize();
            *dir = TripleCross(e, ao);
        }
    }

    // Faces (A, first, second), (A, third, first), (A, second, third); each normal is
    // turned away from the fourth point so that it faces out of the tetrahedron.
    static const int kFaces[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    bool separated = false;
    for (const auto& f : kFaces) {
        const mVec3& p = simplex[f[0]];
        const mVec3& q = simplex[f[1]];
        mVec3 n;
        n.Cross(p - a, q - a);
        if (n.Dot(simplex[f[2]] - a) > 0.0f) n.Negate();
        if (n.Dot(ao) <= 0.0f) continue;
        separated = true;
        mVec3 c;
        if (!UpdateClosestTri(a, p, q, &c)) continue;
        const float l2 = c.LengthSquared();
        if (l2 < bestDist) {
            bestDist = l2;
            // Stored oldest first, so the triangle case sees A as the newest point.
            best[0] = q;
            best[1] = p;
            best[2] = a;
            bestCount = 3;
            *dir = n;
        }
    }
    if (!separated) return true;

    for (int i = 0; i < bestCount; ++i) simplex[i] = best[i];
    *count = bestCount;
    if (bestCount == 3) UpdateSimplexTri(simplex, count, dir);
    return false;
}

// --- EPA ----------------------------------------------------------------------------------

namespace {

constexpr int kPolytopeNodes = 200;
constexpr int kPolytopeFaces = 200;
constexpr int kFaceQueue = 1000;
constexpr int kFloodStack = 64;
constexpr float kEPATolerance = 0.0001f;

// A node pool whose slots are built only when handed out: an EPA run uses a few
// dozen of its 200 nodes, so building them all up front would cost more than the run.
template <typename Node, int N>
class ePolytopePool : public cFixedSizeAllocatorBase<Node> {
public:
    ePolytopePool() : cFixedSizeAllocatorBase<Node>(reinterpret_cast<Node*>(m_storage), N) {}

private:
    alignas(Node) unsigned char m_storage[sizeof(Node) * N];
};

// A set that finds or adds an element with one walk down the tree.
template <typename T, typename Key, typename Compare = cRedBlackTreeCompare<T>>
class ePolytopeSet : public cRedBlackTree<T, ePolytopePool<cRedBlackTreeNode<T>, kPolytopeNodes>, Key, Compare> {
public:
    using Node = cRedBlackTreeNode<T>;
    // The element equal to value, added when new; null when the pool is spent.
    Node* FindOrAdd(const T& value) {
        Node* parent;
        int side;
        if (Node* n = this->Descend(value, &parent, &side)) return n;
        return this->Attach(parent, side, value).GetNode();
    }
};

// The expanding polytope inside A - B; everything it holds lives in its own fixed
// pools, and the whole of it is a local of one EPA run.
class eCollisionPolytope {
public:
    struct eFace;

    struct eEdge {
        eEdge() = default;
        eEdge(const mVec3* v0, const mVec3* v1, unsigned int key_)
            : vertex{v0, v1}, face{nullptr, nullptr}, key(key_) {}

        // The first slot for the edge's own direction, the second for the reverse.
        void AddFace(eFace* f, const mVec3* x, const mVec3* y) {
            (void)y;
            face[x == vertex[0] ? 0 : 1] = f;
        }
        void RemoveFace(const eFace* f) {
            if (face[0] == f)
                face[0] = nullptr;
            else if (face[1] == f)
                face[1] = nullptr;
        }
        eFace* GetFace(int i) const { return face[i]; }

        const mVec3* vertex[2];
        eFace* face[2];
        unsigned int key;
    };

    struct eFace {
        bool IsValid() const { return valid; }
        void SetVisiting(bool on) { visiting = on; }
        float GetDistance() const { return offset; }
        // The first vertex of edge i as this face walks it.
        const mVec3* GetVertex(int i) const { return edge[i]->vertex[edge[i]->face[0] == this ? 0 : 1]; }

        eEdge* edge[3];
        mVec3 normal;
        float offset;
        bool valid;
        bool visiting;
    };

    struct eFaceInfo {
        eFace* face;
        float distance;
        // The queue pops its greatest element: the nearest face must be the greatest.
        bool operator<(const eFaceInfo& o) const { return distance > o.distance; }
    };

    // Vertices in the vector order; their identity is their node's slot.
    using VertexSet = ePolytopeSet<mVec3, mVec3>;
    using VertexNode = VertexSet::Node;
    struct EdgeCompare {
        static unsigned int KeyOf(unsigned int k) { return k; }
        static unsigned int KeyOf(const eEdge& e) { return e.key; }
        template <typename X, typename Y>
        static int Compare(const X& x, const Y& y) {
            const unsigned int a = KeyOf(x), b = KeyOf(y);
            return a < b ? -1 : (b < a ? 1 : 0);
        }
    };
    using EdgeSet = ePolytopeSet<eEdge, unsigned int, EdgeCompare>;
    using EdgeNode = EdgeSet::Node;

    // The vertex equal to p, added when new; null when the pool is spent.
    const mVec3* AddVertex(const mVec3& p) {
        VertexNode* n = m_vertices.FindOrAdd(p);
        return n ? &n->GetValue() : nullptr;
    }

    // The edge between x and y in either direction, added when new; null when the
    // pool is spent.
    eEdge* AddEdge(const mVec3* x, const mVec3* y) {
        const unsigned int ix = VertexId(x), iy = VertexId(y);
        const unsigned int key = ix < iy ? (iy << 16 | ix) : (ix << 16 | iy);
        EdgeNode* n = m_edges.FindOrAdd(eEdge(x, y, key));
        return n ? &n->GetValue() : nullptr;
    }
    void RemoveEdge(eEdge* e) { m_edges.Remove(e->key); }

    // A face x, y, z on the given edges (x-y, y-z, z-x), queued by its distance.
    // False with nothing added once the face slots are spent; false as well when an
    // edge could not be had (the pools are spent).
    bool AddFace(const mVec3* x, const mVec3* y, const mVec3* z, eEdge* known) {
        if (m_nFaces >= kPolytopeFaces) return true;  // refused quietly: the hull lacks it
        eEdge* e0 = known ? known : AddEdge(x, y);
        eEdge* e1 = e0 ? AddEdge(y, z) : nullptr;
        eEdge* e2 = e1 ? AddEdge(z, x) : nullptr;
        if (!e2) return false;
        eFace& f = m_faces[m_nFaces++];
        f.edge[0] = e0;
        f.edge[1] = e1;
        f.edge[2] = e2;
        e0->AddFace(&f, x, y);
        e1->AddFace(&f, y, z);
        e2->AddFace(&f, z, x);
        f.normal.MakeNormal(*x, *y, *z);
        f.offset = f.normal.Dot(*x);
        f.valid = true;
        f.visiting = false;
        m_queue.Push(eFaceInfo{&f, f.offset});
        return true;
    }

    bool PopFace(eFaceInfo* out) { return m_queue.Pop(out); }
    bool IsQueueEmpty() const { return m_queue.IsEmpty(); }

private:
    unsigned int VertexId(const mVec3* v) {
        // The value is the node's first member, so the node sits at the value's address.
        const VertexNode* n = reinterpret_cast<const VertexNode*>(v);
        return static_cast<unsigned int>(n - m_vertices.GetAllocator().GetSlots());
    }

    VertexSet m_vertices;
    EdgeSet m_edges;
    int m_nFaces = 0;
    eFace m_faces[kPolytopeFaces];
    cPriorityQueue<eFaceInfo, kFaceQueue> m_queue;
};

}  // namespace

void eCollision::EPA(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB, const mVec3* simplex,
                     mVec3* normal, float* depth, int iterationLimit, int* iterations) {
    using Polytope = eCollisionPolytope;
    Polytope poly;
    int iters = 0;

    mVec3 best = simplex[0];
    for (int i = 1; i < 4; ++i)
        if (simplex[i].LengthSquared() < best.LengthSquared()) best = simplex[i];
    auto answerBest = [&] {
        *normal = best;
        *depth = normal->Normalize();
        if (iterations) *iterations = iters;
    };

    const mVec3* v[4];
    for (int i = 0; i < 4; ++i) v[i] = poly.AddVertex(simplex[i]);
    // GJK leaves the first face turned away from the fourth point; a flat or turned
    // tetrahedron is walked the other way round so every face looks outwards.
    mVec3 n0;
    n0.Cross(simplex[1] - simplex[0], simplex[2] - simplex[0]);
    if (n0.Dot(simplex[3] - simplex[0]) > 0.0f) {
        const mVec3* t = v[1];
        v[1] = v[2];
        v[2] = t;
    }
    poly.AddFace(v[0], v[1], v[2], nullptr);
    poly.AddFace(v[0], v[2], v[3], nullptr);
    poly.AddFace(v[0], v[3], v[1], nullptr);
    poly.AddFace(v[3], v[2], v[1], nullptr);

    Polytope::eFace* stack[kFloodStack];
    Polytope::eEdge* horizon[kFloodStack];
    while (!poly.IsQueueEmpty()) {
        Polytope::eFaceInfo info{nullptr, 0.0f};
        bool found = false;
        while (poly.PopFace(&info)) {
            if (info.face->IsValid() && info.face->offset * info.face->offset <= best.LengthSquared()) {
                found = true;
                break;
            }
        }
        if (iters >= iterationLimit || poly.IsQueueEmpty() || !found) break;

        ++iters;
        Polytope::eFace* face = info.face;
        mVec3 p;
        GJKGetSupport(face->normal, a, b, frameA, frameB, &p);
        if (face->normal.Dot(p) - face->offset < kEPATolerance) {
            if (face->normal.ApproxEqual(mVec3(0.0f, 0.0f, 0.0f), 0.00001f)) break;
            *normal = face->normal;
            *depth = face->offset;
            if (iterations) *iterations = iters;
            return;
        }
        if (p.LengthSquared() < best.LengthSquared()) best = p;

        // Every face that sees p goes; the edges between them and the faces that stay
        // form the horizon. Past the fixed capacities the expansion ends here.
        int top = 0, nHorizon = 0;
        bool spent = false;
        face->SetVisiting(true);
        stack[top++] = face;
        while (top > 0 && !spent) {
            Polytope::eFace* f = stack[--top];
            if (!f->IsValid()) continue;
            f->SetVisiting(false);
            f->valid = false;
            Polytope::eEdge* edges[3] = {f->edge[0], f->edge[1], f->edge[2]};
            for (Polytope::eEdge* e : edges) e->RemoveFace(f);
            // A face with repeated vertices may hold one edge twice: visit it once.
            if (edges[2] == edges[0] || edges[2] == edges[1]) edges[2] = nullptr;
            if (edges[1] == edges[0]) edges[1] = nullptr;
            for (Polytope::eEdge* e : edges) {
                if (!e) continue;
                Polytope::eFace* other = e->GetFace(0) ? e->GetFace(0) : e->GetFace(1);
                if (!other) {
                    poly.RemoveEdge(e);
                    continue;
                }
                if (other->visiting) continue;
                if (other->normal.Dot(p) - other->offset > 0.0f) {
                    if (top >= kFloodStack) {
                        spent = true;
                        break;
                    }
                    other->SetVisiting(true);
                    stack[top++] = other;
                } else {
                    if (nHorizon >= kFloodStack) {
                        spent = true;
                        break;
                    }
                    horizon[nHorizon++] = e;
                }
            }
        }
        if (spent) break;

        // Every horizon face meets at p: one vertex serves them all.
        const mVec3* q = nHorizon > 0 ? poly.AddVertex(p) : nullptr;
        if (nHorizon > 0 && !q) break;
        for (int i = 0; i < nHorizon && !spent; ++i) {
            Polytope::eEdge* e = horizon[i];
            const bool ok = e->GetFace(0) ? poly.AddFace(e->vertex[1], e->vertex[0], q, e)
                                          : poly.AddFace(e->vertex[0], e->vertex[1], q, e);
            spent = !ok;
        }
        if (spent) break;
    }
    answerBest();
}

bool eCollision::GenericConvexCollide(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB,
                                      eCollisionContactInfo* info) {
    mVec3 simplex[4], closest;
    int count = 0;
    if (!GJK(a, b, frameA, frameB, mVec3::XAxis(), kGJKIterations, simplex, &closest, &count, nullptr)) {
        if (closest.LengthSquared() > 0.0f) info->SetSeperationAxis(closest);
        return false;
    }
    mVec3 normal;
    float depth;
    EPA(a, b, frameA, frameB, simplex, &normal, &depth, kEPAIterations, nullptr);

    eCollisionSupport sa, sb;
    a->GetSupport(-normal, frameA, &sa);
    b->GetSupport(normal, frameB, &sb);
    const int before = info->GetNumContacts();
    GenerateContacts(sa, sb, info, normal, false, mOCS::Identity());
    if (info->GetNumContacts() == before) info->SetIntersectingNoContacts(true);
    return true;
}

bool eCollision::GetSeperationAxis(const eShape* a, const eShape* b, const mOCS& frameA, const mOCS& frameB,
                                   mVec3* axis) {
    mVec3 closest;
    if (GJK(a, b, frameA, frameB, mVec3::XAxis(), kGJKIterations, nullptr, &closest, nullptr, nullptr)) return false;
    if (closest.LengthSquared() <= 0.0f) return false;
    *axis = closest;
    return true;
}
