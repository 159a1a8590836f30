// Keeping the walkable mesh a constrained Delaunay triangulation (edge flips over a
// work list) and simplifying it after an obstacle went (collapsing vertices that
// no longer carry a constraint wherever no triangle changes its facing).
#include <initializer_list>

#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshEdit.h"

using namespace navmesh;

namespace {

// Cocircular points measure 180 degrees only up to rounding: a sum this little
// above counts as Delaunay, or neighbouring flips could undo each other for ever.
constexpr float kDelaunayAllowance = 0.001f;
// A run of flips stops after this many per edge it was given.
constexpr int kFlipsPerQueuedEdge = 100;
// New triangles of a flip must face as the first one did.
constexpr float kFlipFlatness = 0.001f;
constexpr float kParallel = 0.001f;
constexpr float kCollapseFlatness = 0.0001f;

bool SameOwners(const eEdge* a, const eEdge* b) {
    if (a->owners.GetSize() != b->owners.GetSize()) return false;
    for (auto i = a->owners.First(), j = b->owners.First(); i && j; ++i, ++j)
        if (!(*i == *j)) return false;
    return true;
}

eVert* OtherEnd(const eEdge* e, const eVert* v) { return e->verts[e->verts[0] == v ? 1 : 0]; }

}  // namespace

// --- Constrained Delaunay ------------------------------------------------------------

bool eNavMesh::IsDelaunay(eEdge* edge, eEdgeList* list) {
    eTri* t1 = edge->firstTri;
    eTri* t2 = t1 ? NextTri(t1, edge) : nullptr;
    if (!t2) return true;
    eEdge* f[4];
    t1->GetOtherEdges(edge, &f[0], &f[1]);
    t2->GetOtherEdges(edge, &f[2], &f[3]);
    if (GetAngleBetween(f[0], f[1]) + GetAngleBetween(f[2], f[3]) <= 180.0f + kDelaunayAllowance) return true;
    for (eEdge* e : f) Push(list, e);
    return false;
}

bool eNavMesh::FlipEdge(eEdge* edge, bool flip, eContainer* container, eEdgeList* list) {
    if (edge->IsConstrained() || edge->IsExternal()) return false;
    eTri* t1 = edge->firstTri;
    eTri* t2 = NextTri(t1, edge);
    if (!t2 || NextTri(t2, edge) || t1->id != t2->id) return false;
    const int i1 = t1->GetEdgeIndex(edge);
    const int i2 = t2->GetEdgeIndex(edge);
    // Two triangles walking the edge the same way do not meet across it.
    if (t1->GetEdgeWinding(i1) == t2->GetEdgeWinding(i2)) return false;
    eVert* c = t1->GetOppositeVert(edge);
    eVert* d = t2->GetOppositeVert(edge);
    if (!c || !d || c == d) return false;
    // t1 walks the edge from a to b; t2 from b to a.
    eVert* a = edge->verts[t1->GetEdgeWinding(i1)];
    eVert* b = edge->verts[1 - t1->GetEdgeWinding(i1)];
    mVec3 n1;
    t1->GetNormal(&n1);
    const mVec3& pa = a->position;
    const mVec3& pb = b->position;
    const mVec3& pc = c->position;
    const mVec3& pd = d->position;
    if (mAbs(Normal(pc, pa, pd).Dot(n1) - 1.0f) > kFlipFlatness ||
        mAbs(Normal(pd, pb, pc).Dot(n1) - 1.0f) > kFlipFlatness)
        return false;
    if (IsDegenerateTri(pc, pa, pd) || IsDegenerateTri(pd, pb, pc)) return false;
    if (!flip) return true;

    // t1 = (a, b, c) gives up its side b-c for t2's side a-d, and the edge turns to
    // join c and d: t1 becomes (d, c, a) and t2 (c, d, b).
    const int s1 = (i1 + 1) % 3;
    const int s2 = (i2 + 1) % 3;
    eEdge* sideB = t1->edges[s1];
    eEdge* sideA = t2->edges[s2];
    sideB->RemoveTri(t1);
    sideA->RemoveTri(t2);
    t1->edges[s1] = sideA;
    t2->edges[s2] = sideB;
    sideA->AddTri(t1, 0);
    sideB->AddTri(t2, 0);
    a->RemoveEdge(edge);
    b->RemoveEdge(edge);
    edge->verts[0] = c;
    edge->verts[1] = d;
    c->AddEdge(edge);
    d->AddEdge(edge);
    t1->SwapEdges((i1 + 1) % 3, (i1 + 2) % 3);
    t1->SetEdgeWinding(i1, 1);
    t1->FixEdgeWinding(i1);
    t2->SwapEdges((i2 + 1) % 3, (i2 + 2) % 3);
    t2->SetEdgeWinding(i2, 0);
    t2->FixEdgeWinding(i2);
    UpdateTri(container, t1);
    UpdateTri(container, t2);
    if (list)
        for (eTri* t : {t1, t2})
            for (eEdge* e : t->edges) Push(list, e);
    return true;
}

void eNavMesh::MakeDelaunay(eEdgeList* list, eContainer* container) {
    const long long cap = static_cast<long long>(kFlipsPerQueuedEdge) * list->GetCount();
    long long flips = 0;
    while (!list->IsEmpty()) {
        eEdge* edge = *list->First();
        list->Remove(list->First());
        if (!FlipEdge(edge, false, container, nullptr) || IsDelaunay(edge, list)) continue;
        if (flips >= cap) {
            // Rounding keeps undoing its own flips: stop with the mesh as it is,
            // valid if not quite Delaunay.
            s_bFailure = true;
            AddTestPoint(edge);
            while (!list->IsEmpty()) list->Remove(list->First());
            return;
        }
        FlipEdge(edge, true, container, nullptr);
        ++flips;
    }
}

void eNavMesh::AddDelaunayEdges(eVert* vert, eEdgeList* list) {
    for (eEdge* e = vert->firstEdge; e; e = e->GetNext(vert)) Push(list, e);
}

// --- Simplification ------------------------------------------------------------------

void eNavMesh::Simplify(eContainer* container, eEdgeSet* edges, float angle, eEdgeList* list) {
    const float cosine = mCos(angle);
    auto it = edges->First();
    while (it) {
        eEdge* edge = *it;
        const int end = CanCollapseEdge(edge, 0, cosine, container)   ? 0
                        : CanCollapseEdge(edge, 1, cosine, container) ? 1
                                                                      : -1;
        if (end < 0) {
            ++it;
            continue;
        }
        edges->Remove(it);
        CollapseEdge(edge, end, container, edges, list);
        it = edges->First();
    }
}

bool eNavMesh::CanCollapseEdge(eEdge* edge, int i, float cosine, eContainer*) {
    eVert* v = edge->verts[i];
    eVert* w = edge->verts[1 - i];
    if (!edge->firstTri) return false;
    eSmallArray<eEdge*> around;
    GetEdgesAroundVert(v, around);

    if (edge->IsConstrained()) {
        bool another = false;
        for (int k = 0; k < around.GetSize(); ++k) another |= around[k] != edge && around[k]->IsConstrained();
        if (!another) return false;
    }

    // Constraints and borders through v must run on along the edge, unchanged.
    mVec3 dir = w->position - v->position;
    dir.Normalize();
    for (int k = 0; k < around.GetSize(); ++k) {
        const eEdge* f = around[k];
        if (f == edge || !(f->IsConstrained() || f->IsExternal())) continue;
        // A vertex of the border goes only along the border, or the floor would lose
        // the sliver between the border and the edge.
        if (f->IsConstrained() != edge->IsConstrained() || (f->IsExternal() && !edge->IsExternal())) return false;
        if (f->IsConstrained() && f->IsConstrainedStatic() != edge->IsConstrainedStatic()) return false;
        if (!SameOwners(f, edge)) return false;
        mVec3 fd = f->verts[1]->position - f->verts[0]->position;
        fd.Normalize();
        if (mAbs(mAbs(fd.Dot(dir)) - 1.0f) > kParallel) return false;
    }

    eSmallArray<eTri*> tris;
    GetTrisAroundVert(v, tris);
    const unsigned char id = edge->firstTri->id;
    for (int k = 0; k < tris.GetSize(); ++k)
        if (tris[k]->id != id) return false;

    // Every triangle that survives must keep its facing.
    int passed = 0;
    for (int k = 0; k < tris.GetSize(); ++k) {
        eTri* t = tris[k];
        if (t->Contains(edge)) continue;
        eVert* corners[3];
        t->GetVerts(corners);
        mVec3 before[3], after[3];
        for (int c = 0; c < 3; ++c) {
            before[c] = corners[c]->position;
            after[c] = corners[c] == v ? w->position : corners[c]->position;
        }
        if (Normal(before[0], before[1], before[2]).Dot(Normal(after[0], after[1], after[2])) <
            cosine - kCollapseFlatness)
            return false;
        ++passed;
    }
    return tris.GetSize() <= 1 || passed > 0;
}

void eNavMesh::CollapseEdge(eEdge* edge, int i, eContainer* container, eEdgeSet* edges, eEdgeList* list) {
    eVert* v = edge->verts[i];
    eVert* w = edge->verts[1 - i];
    while (eEdge* f = v->firstEdge) {
        v->RemoveEdge(f);
        if (f == edge) {
            w->RemoveEdge(edge);
            continue;
        }
        // Only an edge that was to be simplified goes back: the collapse must not
        // spread over ground that no released constraint touched.
        const bool listed = static_cast<bool>(edges->Find(f));
        edges->Remove(f);
        if (eTri* flat = edge->GetSharedTri(f)) {
            OtherEnd(f, v)->RemoveEdge(f);
            DeleteDegenerate(flat, edge, f, v, container);
        } else {
            f->verts[f->GetVertIndex(v)] = w;
            w->AddEdge(f);
            if (listed) edges->Add(f);
        }
    }
    edges->Remove(edge);
    container->RemoveEdge(edge);
    container->RemoveVert(v);

    eSmallArray<eEdge*> around;
    GetEdgesAroundVert(w, around);
    for (int k = 0; k < around.GetSize(); ++k) {
        eEdge* f = around[k];
        if (f->firstTri) {
            Push(list, f);
            continue;
        }
        eVert* ends[2] = {f->verts[0], f->verts[1]};
        for (eVert* end : ends) end->RemoveEdge(f);
        edges->Remove(f);
        container->RemoveEdge(f);
        for (eVert* end : ends)
            if (!end->firstEdge && end != w) container->RemoveVert(end);
    }
    if (!w->firstEdge) {
        container->RemoveVert(w);
        return;
    }
    eSmallArray<eTri*> tris;
    GetTrisAroundVert(w, tris);
    for (int k = 0; k < tris.GetSize(); ++k) {
        UpdateTri(container, tris[k]);
        Push(list, tris[k]->GetOppositeEdge(w));
    }
    if (list) MakeDelaunay(list, container);
}

void eNavMesh::DeleteDegenerate(eTri* tri, eEdge* e, eEdge* f, eVert* vert, eContainer* container) {
    eEdge* g = tri->GetOppositeEdge(vert);
    e->RemoveTri(tri);
    f->RemoveTri(tri);
    g->RemoveTri(tri);
    // f's other triangles now meet g, which joins the same two places.
    eVert* x = OtherEnd(f, vert);
    const bool sameWay = f->GetVertIndex(x) == g->GetVertIndex(x);
    while (eTri* t = f->firstTri) {
        const int slot = t->GetEdgeIndex(f);
        const int winding = t->GetEdgeWinding(slot);
        f->RemoveTri(t);
        t->edges[slot] = g;
        g->AddTri(t, sameWay ? winding : 1 - winding);
    }
    container->RemoveEdge(f);
    container->RemoveTri(tri);
}
