// Cutting a segment into the walkable mesh: its ends are classified against the
// triangle under them (snapped to a near corner or edge), become vertices by
// moving a free vertex or by splitting an edge or a triangle, and are joined by a
// constrained edge; flips then restore the constrained Delaunay triangulation.
#include <initializer_list>
#include <utility>

#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshEdit.h"
#include "platform/eConfigBase.h"

using namespace navmesh;

namespace {

using eRawEdge = eNavMesh::eRawEdge;

// A split this close to an existing vertex (per component) is refused.
constexpr float kSplitTolerance = 1e-5f;
// Edge snapping where the margin is 0.
constexpr float kZeroEdgeSnap = 0.001f;

// Indexed like the corners from GetVerts. TessellateVertVert and TessellateVertEdge rely on a
// corner code also carrying the bits of the edges that meet there: the codes of two different
// corners, and-ed, leave the bit of the edge between them.
constexpr unsigned int kVertCodes[3] = {eNavMesh::kClassifyVert0, eNavMesh::kClassifyVert1, eNavMesh::kClassifyVert2};

unsigned int EdgeCode(int i) { return eNavMesh::kClassifyEdge0 << i; }

// The margin as configured, 0 included.
float ConfiguredMargin() {
    // Without a configuration object the built-in default applies, so the classification works
    // before one exists.
    const eConfigBase* c = eConfigBase::s_pInstance;
    return c ? c->fNavMeshTolerance : eNavMesh::kDefaultMargin;
}

// The snapping distance for points near an edge.
float EdgeSnap() {
    // A margin of 0.5 gives a snapping distance of 0.05. A margin of 0 would leave no distance at
    // all, and a point meant to lie on an edge would miss it by rounding, hence the small fixed
    // value.
    const float m = ConfiguredMargin();
    return m == 0.0f ? kZeroEdgeSnap : 0.1f * m;
}

// 0 vertex, 1 edge, 2 inside, -1 unclassified.
int ClassOf(unsigned int code) {
    // The corner bits are tested first because a corner code can hold edge bits too; tested the
    // other way round, such a corner would count as an edge.
    if (code & eNavMesh::kClassifyVertBits) return 0;
    if (code & eNavMesh::kClassifyEdgeBits) return 1;
    if (code & eNavMesh::kClassifyInside) return 2;
    return -1;
}

// A box test per axis, limits included, not a distance: a point off by the full tolerance on all
// three axes still counts as near.
bool Near(const mVec3& a, const mVec3& b) {
    return mAbs(a.x - b.x) <= kSplitTolerance && mAbs(a.y - b.y) <= kSplitTolerance &&
           mAbs(a.z - b.z) <= kSplitTolerance;
}

// Only records the failure and the geometry behind it. It neither undoes anything nor stops the
// caller, which has to return by itself; tri may be null.
void Fail(const eRawEdge& segment, eTri* tri) {
    eNavMesh::s_bFailure = true;
    eNavMesh::AddTestPoint(segment);
    if (tri) eNavMesh::AddTestTri(tri);
}

// Whether every triangle around v keeps its facing, and a corner wider than a
// hair, with v at p.
bool KeepsFacing(const eVert* v, const mVec3& p) {
    // Compares each triangle as it is with the same triangle after the move. Nothing is written to
    // the mesh, so a refusal leaves v where it was.
    eSmallArray<eTri*> tris;
    GetTrisAroundVert(v, tris);
    for (int k = 0; k < tris.GetSize(); ++k) {
        eVert* corners[3];
        tris[k]->GetVerts(corners);
        mVec3 before[3], after[3];
        for (int i = 0; i < 3; ++i) {
            before[i] = corners[i]->position;
            after[i] = corners[i] == v ? p : corners[i]->position;
        }
        if (eNavMesh::IsDegenerateTri(after[0], after[1], after[2]) ||
            eNavMesh::IsDegenerateTri(after[2], after[0], after[1]))
            return false;
        // The normals point to opposite sides once the corner crosses the edge across from it,
        // which makes the dot product negative. Zero is refused as well, since such a triangle has
        // no clear facing.
        if (Normal(before[0], before[1], before[2]).Dot(Normal(after[0], after[1], after[2])) <= 0.0f) return false;
    }
    return true;
}

// Moves v to p when it is free to move there: no constraint or border on it, and
// no triangle around it turned over.
bool MoveVert(eVert* v, const mVec3& p, eNavMesh::eContainer* container, eNavMesh::eEdgeList* list) {
    // Both tests come before the position is written, and list is untouched on refusal, so a
    // caller can try one vertex after another with the same list.
    if (!eNavMesh::CanMoveVert(v) || !KeepsFacing(v, p)) return false;
    v->position = p;
    eNavMesh::AddDelaunayEdges(v, list);
    // The triangles around v changed shape: the edges across from it are checked too.
    eSmallArray<eTri*> tris;
    GetTrisAroundVert(v, tris);
    for (int k = 0; k < tris.GetSize(); ++k) {
        UpdateTri(container, tris[k]);
        Push(list, tris[k]->GetOppositeEdge(v));
    }
    return true;
}

}  // namespace

// --- Classification ------------------------------------------------------------------

unsigned int eNavMesh::TessellateClassify(eTri* tri, const mVec3& point, mVec3* snapped) {
    // Sorts the point into corner, edge or inside, in that order, and always writes the place to
    // use to snapped. Corners come first because a point near a corner is also near its edges, and
    // splitting an edge there would leave a tiny remainder.
    eVert* v[3];
    tri->GetVerts(v);
    int vi = 0;
    float vd2 = point.DistanceSquared(v[0]->position);
    for (int i = 1; i < 3; ++i) {
        const float d2 = point.DistanceSquared(v[i]->position);
        if (d2 < vd2) {
            vd2 = d2;
            vi = i;
        }
    }
    // Squared distances are compared, which spares the root: with a margin of 0.5, a corner 0.3
    // away gives 0.09 against 0.25 and takes the point.
    const float m = GetMargin();
    if (vd2 <= m * m) {
        *snapped = v[vi]->position;
        return kVertCodes[vi];
    }

    int ei = -1;
    float ed2 = 0.0f;
    mVec3 onEdge;
    for (int i = 0; i < 3; ++i) {
        mVec3 out;
        // The distance is measured to the edge as a segment, so beyond an end the nearest place is
        // that end itself.
        bool clamped;
        const float d2 = ClampPointOnEdge(point, tri->edges[i]->verts[0]->position, tri->edges[i]->verts[1]->position,
                                          &out, &clamped);
        if (ei < 0 || d2 < ed2) {
            ei = i;
            ed2 = d2;
            onEdge = out;
        }
    }
    const float snap = EdgeSnap();
    if (ed2 <= snap * snap) {
        *snapped = onEdge;
        return EdgeCode(ei);
    }

    // Reached only by points too far from corners and edges to snap. The ones inside keep their
    // exact position.
    if (tri->Contains(point, 0.0f)) {
        *snapped = point;
        return kClassifyInside;
    }
    // A point outside the triangle goes to the nearest place on its outline. If that place is a
    // corner, the edge distance equals the corner distance, and the strict comparison lets the
    // corner win.
    if (ed2 < vd2) {
        *snapped = onEdge;
        return EdgeCode(ei);
    }
    *snapped = v[vi]->position;
    return kVertCodes[vi];
}

// Corner i has the bit 0x2 shifted left by i, so 0x4 selects v[1]. A code without a corner bit
// gives null, which callers must expect.
eNavMesh::eVert* eNavMesh::TessellateVertClassify(eTri* tri, unsigned int code) {
    eVert* v[3];
    tri->GetVerts(v);
    for (int i = 0; i < 3; ++i)
        if (code & (0x2u << i)) return v[i];
    return nullptr;
}

// The lowest edge index wins when several bits are set, as in a corner code; -1 means that no edge
// bit is set.
int eNavMesh::GetClipResultEdgeIndex(unsigned int code) {
    for (int i = 0; i < 3; ++i)
        if (code & EdgeCode(i)) return i;
    return -1;
}

// --- Splits --------------------------------------------------------------------------

bool eNavMesh::CanMoveVert(const eVert* vert) {
    // Moving a vertex drags all its edges along. A constrained edge must stay where its object put
    // it, and an external one must keep the outline of the mesh.
    for (const eEdge* e = vert->firstEdge; e; e = e->GetNext(vert))
        if (e->IsConstrained() || e->IsExternal()) return false;
    return true;
}

// Cuts edge at point: edge keeps the part from its start to the new vertex n, and a new edge runs
// from n to the old end. Each triangle on the edge is halved by a spoke from its opposite corner
// to n. On refusal it returns null and the mesh is unchanged. With a list the caller must run
// MakeDelaunay; without one it runs here.
eNavMesh::eVert* eNavMesh::TessellateOnEdge(eEdge* edge, const mVec3& point, eContainer* container, eEdgeList* list,
                                            eEdge** newEdge) {
    eVert* start = edge->verts[0];
    eVert* end = edge->verts[1];
    // A vertex this close to an end would make an edge of almost no length, so the split is
    // refused before anything is allocated.
    if (Near(point, start->position) || Near(point, end->position)) {
        s_bFailure = true;
        AddTestPoint(edge);
        AddTestPoint(point);
        return nullptr;
    }

    // Everything the split needs is made first, so that running out of memory
    // leaves the mesh as it was.
    eSmallArray<eTri*> tris;
    GetTrisOfEdge(edge, tris);
    // Entry k of tris, spokes and halves belongs together; the linking loop further down depends
    // on that pairing.
    eSmallArray<eEdge*> spokes;
    eSmallArray<eTri*> halves;
    eVert* n = container->AddVert(point, false);
    eEdge* e2 = n ? container->AddEdge(n, end, false) : nullptr;
    bool ok = e2 != nullptr;
    for (int k = 0; k < tris.GetSize() && ok; ++k) {
        eTri* t = tris[k];
        eEdge* s = container->AddEdge(t->GetOppositeVert(edge), n, false);
        if (!s) {
            ok = false;
            break;
        }
        // Recorded before the triangle is made, so that a failure there still finds this spoke in
        // the clean-up.
        spokes.Add(s);
        // The new triangle takes t's slots: the split edge's far part, the side at
        // the old end, and the spoke where the side at the start was.
        eEdge* slots[3];
        for (int i = 0; i < 3; ++i) {
            eEdge* f = t->edges[i];
            slots[i] = f == edge ? e2 : f->Contains(end) ? f : s;
        }
        eTri* half = container->AddTri(slots[0], slots[1], slots[2], t->id, false);
        if (!half) {
            ok = false;
            break;
        }
        halves.Add(half);
    }
    // None of the old edges, vertices or triangles has been linked to the new parts yet, so
    // removing the new parts, triangles first and the vertex last, restores everything.
    if (!ok) {
        for (int k = 0; k < halves.GetSize(); ++k) container->RemoveTri(halves[k]);
        for (int k = 0; k < spokes.GetSize(); ++k) container->RemoveEdge(spokes[k]);
        if (e2) container->RemoveEdge(e2);
        if (n) container->RemoveVert(n);
        s_bFailure = true;
        AddTestPoint(edge);
        return nullptr;
    }

    // Both parts of a constrained edge stay constrained and keep the same owners, so releasing an
    // object later finds and frees the new part too.
    e2->flags = edge->flags & (eEdge::kConstrained | eEdge::kConstrainedStatic);
    container->AddDynamicObject(e2, edge->owners);
    // The edges around a vertex form a chain that is followed by naming the vertex. The edge
    // therefore leaves end's chain while it still names end, and joins n's chain only after its
    // second vertex is n.
    end->RemoveEdge(edge);
    edge->verts[1] = n;
    n->AddEdge(edge);
    n->AddEdge(e2);
    end->AddEdge(e2);

    for (int k = 0; k < tris.GetSize(); ++k) {
        eTri* t = tris[k];
        eTri* half = halves[k];
        eEdge* s = spokes[k];
        s->verts[0]->AddEdge(s);
        n->AddEdge(s);
        // Index and winding are read before t's slots change. The same index serves the new
        // triangle, whose slots were filled in t's order.
        const int ie = t->GetEdgeIndex(edge);
        const int w = t->GetEdgeWinding(ie);
        for (int i = 0; i < 3; ++i) {
            eEdge* f = t->edges[i];
            if (f == edge || !f->Contains(end)) continue;
            // The side at the old end moves to the new triangle; the spoke closes t.
            f->RemoveTri(t);
            t->edges[i] = s;
            s->AddTri(t, 0);
            break;
        }
        t->FixEdgeWinding(ie);
        for (int i = 0; i < 3; ++i) half->edges[i]->AddTri(half, 0);
        // Slot ie of the new triangle holds the far part, which runs from n to the old end and so
        // in the same direction as the edge had. It can take over the old winding, and the other
        // two slots are then settled from it.
        half->SetEdgeWinding(ie, w);
        half->FixEdgeWinding(ie);
        for (eTri* check : {t, half})
            if (!check->IsValid()) {
                s_bFailure = true;
                AddTestTri(check);
            }
    }

    // A caller's list postpones the flips. That lets it make further splits, and mark the new edge
    // as constrained, while the vertices are still joined as the split left them.
    eEdgeList local;
    eEdgeList* work = list ? list : &local;
    AddDelaunayEdges(n, work);
    eSmallArray<eTri*> around;
    GetTrisAroundVert(n, around);
    for (int k = 0; k < around.GetSize(); ++k) {
        UpdateTri(container, around[k]);
        Push(work, around[k]->GetOppositeEdge(n));
    }
    if (!list) MakeDelaunay(&local, container);
    if (newEdge) *newEdge = e2;
    return n;
}

// Joins a new vertex to the three corners. tri itself survives as the part on edge 0, and two new
// triangles take edges 1 and 2. Edge i is taken to run between corners i and i + 1, wrapping
// round. Null means refused, with the mesh unchanged; list works as in TessellateOnEdge.
eNavMesh::eVert* eNavMesh::TessellateOnTri(eTri* tri, const mVec3& point, eContainer* container, eEdgeList* list,
                                           eTri** triangles, eEdge** spokes) {
    eVert* v[3];
    tri->GetVerts(v);
    for (eVert* corner : v)
        if (Near(point, corner->position)) {
            s_bFailure = true;
            AddTestTri(tri);
            return nullptr;
        }

    // Saved first, because slots 1 and 2 of tri are overwritten below while the new triangles
    // still need the old edges and their windings.
    eEdge* outer[3] = {tri->edges[0], tri->edges[1], tri->edges[2]};
    int w[3];
    for (int i = 0; i < 3; ++i) w[i] = tri->GetEdgeWinding(i);
    eVert* n = container->AddVert(point, false);
    eEdge* s[3] = {};
    bool ok = n != nullptr;
    for (int i = 0; i < 3 && ok; ++i) ok = (s[i] = container->AddEdge(n, v[i], false)) != nullptr;
    // Edge 1 with the spokes to its ends, and edge 2 likewise, in walking order.
    eTri* t1 = ok ? container->AddTri(outer[1], s[2], s[1], tri->id, false) : nullptr;
    eTri* t2 = t1 ? container->AddTri(outer[2], s[0], s[2], tri->id, false) : nullptr;
    // Each step is tried only if the one before worked, so a missing t2 covers every failure, and
    // the tests below remove just what was made.
    if (!t2) {
        if (t1) container->RemoveTri(t1);
        for (eEdge* e : s)
            if (e) container->RemoveEdge(e);
        if (n) container->RemoveVert(n);
        s_bFailure = true;
        AddTestTri(tri);
        return nullptr;
    }

    for (int i = 0; i < 3; ++i) {
        n->AddEdge(s[i]);
        v[i]->AddEdge(s[i]);
    }
    // tri keeps edge 0 and is closed by the spokes to its ends.
    outer[1]->RemoveTri(tri);
    outer[2]->RemoveTri(tri);
    tri->edges[1] = s[1];
    tri->edges[2] = s[0];
    s[1]->AddTri(tri, 0);
    s[0]->AddTri(tri, 0);
    tri->FixEdgeWinding(0);
    for (eTri* t : {t1, t2}) {
        for (eEdge* e : t->edges) e->AddTri(t, 0);
        // Each new triangle has its outer edge in slot 0, so the winding comes from the slot that
        // edge had in tri: w[1] for t1, w[2] for t2.
        t->SetEdgeWinding(0, w[t == t1 ? 1 : 2]);
        t->FixEdgeWinding(0);
    }
    UpdateTri(container, tri);

    eEdgeList local;
    eEdgeList* work = list ? list : &local;
    // The outer edges now face n instead of the old opposite corner, so they may fail the Delaunay
    // test although they did not move.
    for (int i = 0; i < 3; ++i) {
        Push(work, outer[i]);
        Push(work, s[i]);
    }
    if (!list) MakeDelaunay(&local, container);
    if (triangles) {
        triangles[0] = tri;
        triangles[1] = t1;
        triangles[2] = t2;
    }
    if (spokes)
        for (int i = 0; i < 3; ++i) spokes[i] = s[i];
    return n;
}

// Constrains the existing edge between two vertices; it never creates one. It has to run before
// MakeDelaunay, since an unconstrained edge could be flipped away and then not be found.
bool eNavMesh::TessellateMark(eVert* v0, eVert* v1, bool dynamic, const cHandle& handle, eContainer* container,
                              eEdgeSet* affected) {
    if (v0 == v1) return true;
    eEdge* edge = v0->firstEdge;
    while (edge && !edge->Contains(v1)) edge = edge->GetNext(v0);
    if (!edge) {
        s_bFailure = true;
        AddTestPoint(eRawEdge{v0->position, v1->position});
        return false;
    }
    // The owner recorded for a dynamic object is what lets its removal free the edge again. A
    // static mark has no owner and keeps the edge constrained when the last object leaves.
    edge->SetConstrained(true);
    if (affected) affected->Add(edge);
    if (dynamic)
        container->AddDynamicObject(edge, handle);
    else
        edge->SetConstrainedStatic(true);
    return true;
}

// --- The cases -----------------------------------------------------------------------

bool eNavMesh::Tessellate(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                          eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    // Returns false when the mesh was left as it was, which includes a constraint that is already
    // there. Real failures are told apart by s_bFailure.
    int ca = ClassOf(codeA);
    int cb = ClassOf(codeB);
    if (ca < 0 || cb < 0) {
        Fail(segment, tri);
        return false;
    }
    eRawEdge seg = segment;
    // Putting the lower class first turns nine pairs into six. An edge end with a corner end has
    // classes 1 and 0, is swapped to 0 and 1, and gives case 1. The ends and codes must swap
    // together. Two inside ends give 8, the default.
    if (cb < ca) {
        std::swap(seg.a, seg.b);
        std::swap(codeA, codeB);
        std::swap(ca, cb);
    }
    switch (ca * 3 + cb) {
        case 0: return TessellateVertVert(tri, seg, codeA, codeB, container, dynamic, handle, affected);
        case 1: return TessellateVertEdge(tri, seg, codeA, codeB, container, dynamic, handle, affected);
        case 2: return TessellateVertTri(tri, seg, codeA, codeB, container, dynamic, handle, affected);
        case 4: return TessellateEdgeEdge(tri, seg, codeA, codeB, container, dynamic, handle, affected);
        case 5: return TessellateEdgeTri(tri, seg, codeA, codeB, container, dynamic, handle, affected);
        default: return TessellateTriTri(tri, seg, codeA, codeB, container, dynamic, handle, affected);
    }
}

bool eNavMesh::TessellateVertVert(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                  eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    eVert* a = TessellateVertClassify(tri, codeA);
    eVert* b = TessellateVertClassify(tri, codeB);
    // Both ends snapped to one corner, so no length is left to constrain.
    if (a == b) return false;
    const int i = GetClipResultEdgeIndex(codeA & codeB);
    if (i < 0) {
        Fail(segment, tri);
        return false;
    }
    eEdge* edge = tri->edges[i];
    if (edge->IsConstrainedCompatible(dynamic, handle)) return false;
    return TessellateMark(edge->verts[0], edge->verts[1], dynamic, handle, container, affected);
}

bool eNavMesh::TessellateVertEdge(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                  eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    eVert* a = TessellateVertClassify(tri, codeA);
    if (!a) return false;
    const int i = GetClipResultEdgeIndex(codeB);
    if (i < 0) {
        Fail(segment, tri);
        return false;
    }
    eEdge* edge = tri->edges[i];
    // A corner on the same edge means the segment runs along that edge, and an existing constraint
    // already covers it.
    if ((codeA & EdgeCode(i)) && edge->IsConstrainedCompatible(dynamic, handle)) return false;
    eEdgeList list;
    eVert* n = nullptr;
    // Moving a free end of the edge is tried before a split because it adds no vertex. Either way
    // n is joined to a: as another corner of tri, or by a part of the edge or a spoke.
    for (eVert* end : edge->verts)
        if (end != a && MoveVert(end, segment.b, container, &list)) {
            n = end;
            break;
        }
    if (!n && !(n = TessellateOnEdge(edge, segment.b, container, &list, nullptr))) return false;
    // Marked before the flips, which leave constrained edges alone.
    TessellateMark(a, n, dynamic, handle, container, affected);
    MakeDelaunay(&list, container);
    return true;
}

bool eNavMesh::TessellateVertTri(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int,
                                 eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    eVert* a = TessellateVertClassify(tri, codeA);
    if (!a) return false;
    eVert* v[3];
    tri->GetVerts(v);
    eEdgeList list;
    eVert* n = nullptr;
    // As on an edge, a free corner is moved if possible. Corners of one triangle are joined
    // already, and a new inside vertex gets a spoke to each, so the edge to mark exists in both
    // cases.
    for (eVert* corner : v)
        if (corner != a && MoveVert(corner, segment.b, container, &list)) {
            n = corner;
            break;
        }
    if (!n && !(n = TessellateOnTri(tri, segment.b, container, &list, nullptr, nullptr))) return false;
    TessellateMark(a, n, dynamic, handle, container, affected);
    MakeDelaunay(&list, container);
    return true;
}

bool eNavMesh::TessellateEdgeEdge(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                  eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    const int ia = GetClipResultEdgeIndex(codeA);
    const int ib = GetClipResultEdgeIndex(codeB);
    if (ia < 0 || ib < 0) {
        Fail(segment, tri);
        return false;
    }
    eEdge* ea = tri->edges[ia];
    eEdge* eb = tri->edges[ib];
    if (ea == eb && ea->IsConstrainedCompatible(dynamic, handle)) return false;
    eEdgeList list;
    eEdge* e2 = nullptr;
    // After this split n1 is the corner opposite the other edge, or an end of both parts if the
    // edge is shared. The second split thus joins n2 to n1, provided no flip runs in between.
    eVert* n1 = TessellateOnEdge(ea, segment.a, container, &list, &e2);
    if (!n1) return false;
    if (ea == eb) {
        // Both ends on one edge: b lies on the part toward ea's start or on the new part.
        const mVec3 toStart = ea->verts[0]->position - n1->position;
        // For an edge from 0 to 10 with a at 3 and b at 7, the product is 4 times -3, so b lies on
        // the new part. With b at 1 it is -2 times -3, and ea, now 0 to 3, stays right.
        if ((segment.b - n1->position).Dot(toStart) < 0.0f) eb = e2;
    }
    // A refused second split keeps the first.
    if (eVert* n2 = TessellateOnEdge(eb, segment.b, container, &list, nullptr))
        TessellateMark(n1, n2, dynamic, handle, container, affected);
    MakeDelaunay(&list, container);
    return true;
}

bool eNavMesh::TessellateEdgeTri(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int,
                                 eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    const int ia = GetClipResultEdgeIndex(codeA);
    if (ia < 0) {
        Fail(segment, tri);
        return false;
    }
    eEdge* ea = tri->edges[ia];
    eEdgeList list;
    // The inside point goes first, while tri is still whole; splitting the edge first could leave
    // the point in the other half. The edge then faces n2, and its split adds the spoke that joins
    // both ends.
    eVert* n2 = TessellateOnTri(tri, segment.b, container, &list, nullptr, nullptr);
    if (!n2) return false;
    eVert* n1 = TessellateOnEdge(ea, segment.a, container, &list, nullptr);
    if (n1) TessellateMark(n1, n2, dynamic, handle, container, affected);
    MakeDelaunay(&list, container);
    return true;
}

bool eNavMesh::TessellateTriTri(eTri* tri, const eRawEdge& segment, unsigned int, unsigned int,
                                eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected) {
    // Taken before the first split, because tri then covers only a third part and no longer has
    // all these corners and edges. The last three places of edges receive the spokes.
    eVert* corners[3];
    tri->GetVerts(corners);
    eEdge* edges[6] = {tri->edges[0], tri->edges[1], tri->edges[2]};
    eEdgeList list;
    eTri* around[3];
    eVert* n1 = TessellateOnTri(tri, segment.a, container, &list, around, edges + 3);
    if (!n1) return false;

    const mVec3& b = segment.b;
    int ci = 0;
    float cd2 = b.DistanceSquared(corners[0]->position);
    for (int i = 1; i < 3; ++i) {
        const float d2 = b.DistanceSquared(corners[i]->position);
        if (d2 < cd2) {
            cd2 = d2;
            ci = i;
        }
    }
    eVert* n2 = nullptr;
    const float m = GetMargin();
    // A corner within the margin is used as it is. It already has a spoke to n1, so marking needs
    // no further split.
    if (cd2 <= m * m) {
        n2 = corners[ci];
    } else {
        eEdge* nearest = nullptr;
        float ed2 = 0.0f;
        for (eEdge* e : edges) {
            mVec3 out;
            float d2;
            IsPointOnEdge(b, e->verts[0]->position, e->verts[1]->position, &out, &d2, 0.0f);
            // Edges reported with a negative squared distance are passed over. The spokes take
            // part too, so b may split the line from n1 to a corner.
            if (d2 >= 0.0f && (!nearest || d2 < ed2)) {
                nearest = e;
                ed2 = d2;
            }
        }
        const float snap = EdgeSnap();
        // The three triangles are still those of the first split, since no flips have run. Each
        // has n1 as a corner, so a vertex put into one is joined to n1.
        eTri* inside = nullptr;
        for (eTri* t : around)
            if (!inside && t->Contains(b, 0.0f)) inside = t;
        if (nearest && ed2 < snap * snap)
            n2 = TessellateOnEdge(nearest, b, container, &list, nullptr);
        else if (inside)
            n2 = TessellateOnTri(inside, b, container, &list, nullptr, nullptr);
        else if (nearest && ed2 < cd2)
            n2 = TessellateOnEdge(nearest, b, container, &list, nullptr);
        else
            n2 = corners[ci];
    }
    // The first vertex stays even if the second was refused, so the flips below still run and the
    // result is true.
    if (!n2) {
        s_bFailure = true;
        AddTestPoint(segment);
        for (eTri* t : around) AddTestTri(t);
    } else {
        TessellateMark(n1, n2, dynamic, handle, container, affected);
    }
    MakeDelaunay(&list, container);
    return true;
}
