// The navigation mesh's elements and containers: vertex, edge and triangle lists,
// the exact weld of new triangles, removals with their consistency checks, and the
// box walk over a container's index.
#include <cmath>
#include <new>

#include "math/mBox.h"
#include "math/mFrustum.h"
#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshEdit.h"

namespace {

using eVert = eNavMesh::eVert;
using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;

// Returns null when the pool has no memory, which the Add methods check. The alignment is passed
// along because eVert asks for 16 bytes.
template <typename T>
T* NewElement() {
    void* p = eNavMesh::eAllocator().Alloc(static_cast<int>(sizeof(T)), static_cast<int>(alignof(T)));
    return p ? new (p) T() : nullptr;
}

// Runs the destructor, which for an edge also releases its owner set, and then frees the memory.
// It unlinks nothing, so callers must take the element out of the lists and sets that will be used
// again.
template <typename T>
void DeleteElement(T* element) {
    if (!element) return;
    element->~T();
    eNavMesh::eAllocator().Free(element);
}

// Where the edge's list links of a triangle sit: its slot for the edge.
int Slot(const eTri* tri, const eEdge* edge) { return tri->GetEdgeIndex(edge); }

}  // namespace

// --- eVert ---------------------------------------------------------------------------

bool eNavMesh::eVert::Contains(const eEdge* edge) const {
    // An edge sits in two vertex lists at once, and GetNext picks the link that belongs to this
    // vertex.
    for (const eEdge* e = firstEdge; e; e = e->GetNext(this))
        if (e == edge) return true;
    return false;
}

void eNavMesh::eVert::AddEdge(eEdge* edge) {
    const int i = edge->GetVertIndex(this);
    if (i < 0 || Contains(edge)) return;
    edge->prevEdge[i] = nullptr;
    edge->nextEdge[i] = firstEdge;
    // The old head may hold this vertex at its other end, so its slot is looked up and not taken
    // from i. If the vertex starts the old head but ends the new edge, the slots are 0 and 1.
    if (firstEdge) firstEdge->prevEdge[firstEdge->GetVertIndex(this)] = edge;
    firstEdge = edge;
}

void eNavMesh::eVert::RemoveEdge(eEdge* edge) {
    const int i = edge->GetVertIndex(this);
    if (i < 0 || !Contains(edge)) return;
    eEdge* prev = edge->prevEdge[i];
    eEdge* next = edge->nextEdge[i];
    if (prev)
        prev->nextEdge[prev->GetVertIndex(this)] = next;
    else
        firstEdge = next;
    if (next) next->prevEdge[next->GetVertIndex(this)] = prev;
    // Cleared links are the sign that the edge is out of the list: the container's RemoveEdge
    // refuses an edge with any link left.
    edge->prevEdge[i] = nullptr;
    edge->nextEdge[i] = nullptr;
}

void eNavMesh::eVert::GetBox(mBox* box) const {
    const float m = GetMargin();
    box->Set(position - mVec3(m, m, m), position + mVec3(m, m, m));
}

// --- eEdge ---------------------------------------------------------------------------

bool eNavMesh::eEdge::Contains(const eTri* tri) const {
    for (const eTri* t = firstTri; t; t = t->nextTri[Slot(t, this)])
        if (t == tri) return true;
    return false;
}

int eNavMesh::eEdge::GetNumTris() const {
    int n = 0;
    for (const eTri* t = firstTri; t; t = t->nextTri[Slot(t, this)]) ++n;
    return n;
}

// The winding is written even when the triangle is already listed, so a repeated call can correct
// it without a second entry. A triangle that does not hold this edge is ignored.
void eNavMesh::eEdge::AddTri(eTri* tri, int winding) {
    const int i = Slot(tri, this);
    if (i < 0) return;
    if (!Contains(tri)) {
        tri->prevTri[i] = nullptr;
        tri->nextTri[i] = firstTri;
        if (firstTri) firstTri->prevTri[Slot(firstTri, this)] = tri;
        firstTri = tri;
    }
    tri->SetEdgeWinding(i, winding);
}

// Unlinks the triangle from this edge alone. It must be done for all three edges before the
// container's RemoveTri accepts the triangle.
void eNavMesh::eEdge::RemoveTri(eTri* tri) {
    const int i = Slot(tri, this);
    if (i < 0 || !Contains(tri)) return;
    eTri* prev = tri->prevTri[i];
    eTri* next = tri->nextTri[i];
    if (prev)
        prev->nextTri[Slot(prev, this)] = next;
    else
        firstTri = next;
    if (next) next->prevTri[Slot(next, this)] = prev;
    tri->prevTri[i] = nullptr;
    tri->nextTri[i] = nullptr;
}

eNavMesh::eTri* eNavMesh::eEdge::GetSharedTri(const eEdge* other) const {
    for (eTri* t = firstTri; t; t = t->nextTri[Slot(t, this)])
        if (t->Contains(other)) return t;
    return nullptr;
}

eNavMesh::eVert* eNavMesh::eEdge::GetSharedVert(const eEdge* other) const {
    for (eVert* v : verts)
        if (other->Contains(v)) return v;
    return nullptr;
}

eNavMesh::eTri* eNavMesh::eEdge::GetTraverseTri(const eTri* fromTri) const {
    if (!firstTri) return nullptr;
    const int from = Slot(fromTri, this);
    if (from < 0) return nullptr;
    // Two triangles that face the same way walk their shared edge in opposite directions. A
    // candidate with the same winding as fromTri therefore faces the other way and is no
    // continuation of the surface.
    const int w = fromTri->GetEdgeWinding(from);
    // The first two triangles on the edge with their slots, found once: the search
    // asks this of every edge it looks across, and nearly all hold two at most.
    eTri* first = firstTri;
    const int firstSlot = Slot(first, this);
    eTri* second = first->nextTri[firstSlot];
    const int secondSlot = second ? Slot(second, this) : -1;
    // With one or two triangles there is nothing to rank: the other one is the answer if its
    // winding is opposite, and a border edge gives null.
    if (!second || !second->nextTri[secondSlot]) {
        eTri* other = first == fromTri ? second : first;
        if (!other || other->GetEdgeWinding(first == fromTri ? secondSlot : firstSlot) == w) return nullptr;
        return other;
    }
    // Several triangles hang on the edge: take the one that continues the surface
    // most nearly straight on, turning up before down.
    mVec3 n;
    fromTri->GetNormal(&n);
    eTri* best = nullptr;
    float bestScore = 0.0f;
    for (eTri* t = firstTri; t; t = t->nextTri[Slot(t, this)]) {
        if (t == fromTri || t->GetEdgeWinding(Slot(t, this)) == w) continue;
        mVec3 d = t->GetOppositeVert(this)->position - verts[0]->position;
        d.Normalize();
        float s = n.Dot(d);
        // Negative values are moved below all the others: 0.3 stays 0.3, while -0.3 becomes -1.7.
        // Any candidate level with or above fromTri's plane thus beats every one below it.
        if (s < 0.0f) s = -2.0f - s;
        if (!best || s > bestScore) {
            best = t;
            bestScore = s;
        }
    }
    return best;
}

// The two kinds of constraint are kept apart: an edge held only by dynamic objects fails the
// static test, and a static one fails the dynamic test unless the handle is among its owners.
bool eNavMesh::eEdge::IsConstrainedCompatible(bool dynamic, const cHandle& handle) const {
    if (dynamic) return static_cast<bool>(owners.Find(handle));
    return IsConstrainedStatic();
}

void eNavMesh::eEdge::GetBox(mBox* box) const {
    box->SetEmpty();
    box->Extend(verts[0]->position);
    box->Extend(verts[1]->position);
    const float m = GetMargin();
    box->Grow(mVec3(m, m, m));
}

// --- eTri ----------------------------------------------------------------------------

void eNavMesh::eTri::GetVerts(eVert* verts[3]) const {
    // The winding bit is the index of the end where the walk of the edge starts: 0 gives verts[0],
    // 1 gives verts[1]. The corners are right only once the windings are set; a missing edge gives
    // a null corner.
    for (int i = 0; i < 3; ++i) verts[i] = edges[i] ? edges[i]->verts[GetEdgeWinding(i)] : nullptr;
}

eNavMesh::eVert* eNavMesh::eTri::GetOppositeVert(const eEdge* edge) const {
    const int i = GetEdgeIndex(edge);
    if (i < 0) return nullptr;
    // Edge i+2 starts where edge i+1 starts its walk: at the corner edge i misses.
    const int k = (i + 2) % 3;
    return edges[k]->verts[GetEdgeWinding(k)];
}

// Corner i starts edge i and ends edge i+2, so edge i+1 is the one that misses it.
eNavMesh::eEdge* eNavMesh::eTri::GetOppositeEdge(const eVert* vert) const {
    eVert* v[3];
    GetVerts(v);
    for (int i = 0; i < 3; ++i)
        if (v[i] == vert) return edges[(i + 1) % 3];
    return nullptr;
}

void eNavMesh::eTri::GetOtherEdges(const eEdge* edge, eEdge** first, eEdge** second) const {
    const int i = GetEdgeIndex(edge);
    if (i < 0) {
        *first = *second = nullptr;
        return;
    }
    *first = edges[(i + 1) % 3];
    *second = edges[(i + 2) % 3];
}

// The cross product follows the walk, so a triangle running counter-clockwise seen from above gets
// an upward normal, and wrong windings would turn or spoil it.
void eNavMesh::eTri::GetNormal(mVec3* normal) const {
    eVert* v[3];
    GetVerts(v);
    normal->Cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
    normal->Normalize();
}

bool eNavMesh::eTri::Contains(const mVec3& point, float tolerance) const {
    eVert* v[3];
    GetVerts(v);
    return IsPointInTri(point, v[0]->position, v[1]->position, v[2]->position, tolerance);
}

// Checks that each edge's walk ends at the vertex where the next one starts, which closes the
// loop, and that the three corners differ. It compares vertices by pointer and does not look at
// the edges' triangle lists.
bool eNavMesh::eTri::IsValid() const {
    if (!edges[0] || !edges[1] || !edges[2]) return false;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (edges[i]->verts[1 - GetEdgeWinding(i)] != edges[j]->verts[GetEdgeWinding(j)]) return false;
    }
    eVert* v[3];
    GetVerts(v);
    return v[0] != v[1] && v[1] != v[2] && v[2] != v[0];
}

// Works from edge i onward, since each step needs the winding fixed by the one before. If edge i
// runs from A to B and the next edge is stored as (C, B), its start is not B, so its bit becomes 1
// and it is walked from B to C. The edges must already share corners in order; a mismatch is not
// noticed.
void eNavMesh::eTri::FixEdgeWinding(int i) {
    for (int k = 0; k < 2; ++k) {
        const int a = (i + k) % 3;
        const int b = (a + 1) % 3;
        eVert* end = edges[a]->verts[1 - GetEdgeWinding(a)];
        SetEdgeWinding(b, edges[b]->verts[0] == end ? 0 : 1);
    }
}

// The list links move with their edges because the lists find a triangle's links through
// GetEdgeIndex. Neighbours in those lists point to the triangle and not to a slot, so they need no
// change. The swap reverses the order of the edges, so a valid triangle's walk no longer closes
// until its windings are set again.
void eNavMesh::eTri::SwapEdges(int i, int j) {
    if (i == j) return;
    const int wi = GetEdgeWinding(i);
    const int wj = GetEdgeWinding(j);
    eEdge* e = edges[i];
    edges[i] = edges[j];
    edges[j] = e;
    eTri* t = prevTri[i];
    prevTri[i] = prevTri[j];
    prevTri[j] = t;
    t = nextTri[i];
    nextTri[i] = nextTri[j];
    nextTri[j] = t;
    SetEdgeWinding(i, wj);
    SetEdgeWinding(j, wi);
}

// Compares the edges as a set: order, windings and id play no part. An added triangle can thus
// match one that belongs to another region.
bool eNavMesh::eTri::operator==(const eTri& o) const {
    for (eEdge* e : o.edges)
        if (!Contains(e)) return false;
    return true;
}

void eNavMesh::eTri::GetBox(mBox* box) const {
    // From the ends of the edges, not the walk: a triangle enters the index before
    // its windings are set, and a box taken from unset windings would miss a corner.
    box->SetEmpty();
    for (const eEdge* e : edges)
        if (e)
            for (const eVert* vert : e->verts)
                if (vert) box->Extend(vert->position);
    if (box->IsEmpty()) return;
    const float m = GetMargin();
    box->Grow(mVec3(m, m, m));
}

// --- Index walk and finders ----------------------------------------------------------

namespace {

// A node still to be visited, with the containment of its parent. The value 2 is handed down, so
// nothing below a wholly contained node is tested again.
struct eAABBTreeCullStackElem {
    eNavMesh::eAABBTree::eNodeIterator node;
    int containment = 0;
};

// Matches corners by exact equality, which works as a weld because AddTri first moves the corners
// onto a common grid.
class eVertFinder : public eNavMesh::eFinder {
public:
    explicit eVertFinder(const mVec3& p) : m_position(p) {}
    bool OnFound(eTri* tri) override {
        eVert* v[3];
        tri->GetVerts(v);
        for (eVert* vert : v)
            if (vert && vert->position == m_position) {
                found = vert;
                return true;
            }
        return false;
    }
    eVert* found = nullptr;

private:
    mVec3 m_position;
};

// Matches an edge by its two vertex pointers in either order, so the vertices must be welded
// before their edge is looked up. The probe is held by reference and must outlive the search.
class eEdgeFinder : public eNavMesh::eFinder {
public:
    explicit eEdgeFinder(const eEdge& probe) : m_probe(probe) {}
    bool OnFound(eTri* tri) override {
        for (eEdge* e : tri->edges)
            if (e && *e == m_probe) {
                found = e;
                return true;
            }
        return false;
    }
    eEdge* found = nullptr;

private:
    const eEdge& m_probe;
};

class eTriFinder : public eNavMesh::eFinder {
public:
    explicit eTriFinder(const eTri& probe) : m_probe(probe) {}
    bool OnFound(eTri* tri) override {
        if (*tri == m_probe) {
            found = tri;
            return true;
        }
        return false;
    }
    eTri* found = nullptr;

private:
    const eTri& m_probe;
};

// The walk of the index: containment 0 outside, 1 partly inside, 2 wholly inside;
// a node wholly inside passes all it holds without another test.
template <typename Culler>
bool FindWith(eNavMesh::eAABBTree& tree, const Culler& culler, eNavMesh::eFinder& finder) {
    eNavMesh::eAABBTree::eNodeIterator root = tree.BalancedRoot();
    if (!root) return false;
    // 128 entries inline; a skipped node would hide a vertex from the weld, so a
    // deep or crowded tree gets more from the host.
    navmesh::eSmallArray<eAABBTreeCullStackElem, 128> stack;
    // The root starts as partly inside, which forces a test of its box.
    stack.Add({root, 1});
    eAABBTreeCullStackElem elem;
    while (stack.Pop(&elem)) {
        int containment = elem.containment;
        if (containment != 2) {
            mBox nodeBox;
            elem.node.GetAABB(&nodeBox);
            containment = culler.Test(nodeBox);
            if (!containment) continue;
        }
        // Objects are looked at in every visited node, not just in leaves. In a partly contained
        // node each triangle's own box is tested too, since the node's box may touch the query
        // where the triangle's does not.
        for (auto it = elem.node.FirstObject(); it; ++it) {
            mBox triBox;
            it->tri->GetBox(&triBox);
            if (containment != 2 && !culler.Test(triBox)) continue;
            if (finder.OnFound(it->tri)) return true;
        }
        for (int i = 0; i < 3; ++i) {
            eNavMesh::eAABBTree::eNodeIterator child = elem.node.GetChild(i);
            if (child) stack.Add({child, containment});
        }
    }
    return false;
}

struct eAABBBoxCuller {
    const mBox& box;
    int Test(const mBox& b) const { return box.Contains(b); }
};

struct eAABBFrustumCuller {
    const mFrustum& frustum;
    // Turns the clip bits into the walk's scale: no bits means outside, visible together with all
    // plane bits means wholly inside, and anything else is partly inside.
    int Test(const mBox& b) const {
        const unsigned int clip = frustum.Clip(b, mFrustum::kVisible);
        return clip == 0 ? 0 : clip == (mFrustum::kVisible | mFrustum::kAllPlanes) ? 2 : 1;
    }
};

}  // namespace

bool eNavMesh::eContainer::Find(const mBox& box, eFinder& finder) {
    return FindWith(m_tree, eAABBBoxCuller{box}, finder);
}

bool eNavMesh::eContainer::Find(const mFrustum& frustum, eFinder& finder) {
    return FindWith(m_tree, eAABBFrustumCuller{frustum}, finder);
}

// --- Adding --------------------------------------------------------------------------

eNavMesh::eVert* eNavMesh::eContainer::AddVert(const mVec3& position, bool find) {
    if (find) {
        eVertFinder finder(position);
        eVert probe;
        probe.position = position;
        mBox box;
        probe.GetBox(&box);
        if (Find(box, finder)) return finder.found;
    }
    eVert* vert = NewElement<eVert>();
    if (!vert) return nullptr;
    vert->position = position;
    if (!m_verts.Add(vert)) {
        DeleteElement(vert);
        return nullptr;
    }
    return vert;
}

// The new edge is in the container's set but not yet in the lists of its two vertices; the caller
// links it. Until then RemoveEdge can take it back directly.
eNavMesh::eEdge* eNavMesh::eContainer::AddEdge(eVert* v0, eVert* v1, bool find) {
    if (find) {
        eEdge probe;
        probe.verts[0] = v0;
        probe.verts[1] = v1;
        eEdgeFinder finder(probe);
        mBox box;
        probe.GetBox(&box);
        if (Find(box, finder)) return finder.found;
    }
    eEdge* edge = NewElement<eEdge>();
    if (!edge) return nullptr;
    edge->verts[0] = v0;
    edge->verts[1] = v1;
    // The number must be set before the edge enters m_edges, which is ordered by it. The counter
    // is not reset by RemoveAll.
    edge->serial = m_nextEdgeSerial++;
    if (!m_edges.Add(edge)) {
        DeleteElement(edge);
        return nullptr;
    }
    return edge;
}

// Registers the triangle under its id and in the index, but neither enters it in its edges' lists
// nor sets its windings; the caller does both. A match found by the search is returned as it is
// and keeps its own id.
eNavMesh::eTri* eNavMesh::eContainer::AddTri(eEdge* e0, eEdge* e1, eEdge* e2, unsigned char id, bool find) {
    if (find) {
        eTri probe;
        probe.edges[0] = e0;
        probe.edges[1] = e1;
        probe.edges[2] = e2;
        mBox box;
        box.SetEmpty();
        for (eEdge* e : probe.edges) {
            box.Extend(e->verts[0]->position);
            box.Extend(e->verts[1]->position);
        }
        const float m = GetMargin();
        box.Grow(mVec3(m, m, m));
        eTriFinder finder(probe);
        if (Find(box, finder)) return finder.found;
    }
    eTri* tri = NewElement<eTri>();
    if (!tri) return nullptr;
    tri->edges[0] = e0;
    tri->edges[1] = e1;
    tri->edges[2] = e2;
    tri->id = id;
    auto entry = m_tris.FindOrAdd(id, eTriSet());
    if (!entry) {
        DeleteElement(tri);
        return nullptr;
    }
    eTriSet& set = const_cast<eTriSet&>(entry->GetValue());
    if (!set.Add(tri)) {
        // A set made just for this triangle is dropped again, so that no id is left with an empty
        // set.
        if (!set.GetSize()) m_tris.Remove(id);
        DeleteElement(tri);
        return nullptr;
    }
    if (!m_tree.AddObject(eAABBObject{tri}, true)) {
        set.Remove(tri);
        if (!set.GetSize()) m_tris.Remove(id);
        DeleteElement(tri);
        return nullptr;
    }
    return tri;
}

// With a step of 0.25, 1.13 becomes 4.52 steps, rounds to 5 and gives 1.25; -0.125 is -0.5 steps
// and gives -0.25. Nearby corners land on identical values, which the exact weld depends on. The
// step must not be 0. All three results are computed before *out is set, so p and *out may be the
// same vector.
void eNavMesh::Quantize(const mVec3& p, mVec3* out, float step) {
    // std::round rounds halves away from zero.
    out->Set(step * std::round(p.x / step), step * std::round(p.y / step), step * std::round(p.z / step));
}

eNavMesh::eTri* eNavMesh::eContainer::AddTri(const mVec3& p0, const mVec3& p1, const mVec3& p2, unsigned char id,
                                             float step) {
    mVec3 p[3] = {p0, p1, p2};
    if (step != 0.0f)
        for (mVec3& q : p) Quantize(q, &q, step);
    // Tested after rounding, which can bring two different corners together. Equal corners could
    // otherwise become two vertices at one place, as the search does not see a vertex without a
    // triangle. This null leaves s_bFailure alone, unlike the one for memory.
    if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) return nullptr;

    // What this triangle creates is remembered, so that running out of memory
    // half-way takes it all back instead of leaving loose elements.
    eVert* v[3] = {};
    bool newVert[3] = {};
    eEdge* e[3] = {};
    bool newEdge[3] = {};
    eTri* tri = nullptr;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        const int before = m_verts.GetSize();
        v[i] = AddVert(p[i], true);
        // AddVert returns a found and a new vertex alike; only the growth of the set tells them
        // apart. A found one belongs to other triangles and must survive the rollback.
        newVert[i] = m_verts.GetSize() != before;
        ok = v[i] != nullptr;
    }
    for (int i = 0; i < 3 && ok; ++i) {
        const int before = m_edges.GetSize();
        e[i] = AddEdge(v[i], v[(i + 1) % 3], true);
        newEdge[i] = m_edges.GetSize() != before;
        ok = e[i] != nullptr;
    }
    if (ok) tri = AddTri(e[0], e[1], e[2], id, true);
    if (!tri) {
        // Edges go before vertices because RemoveEdge reads its end vertices. None of the new
        // elements has been linked into a list yet, so the checks in RemoveEdge and RemoveVert let
        // them through.
        for (int i = 0; i < 3; ++i)
            if (newEdge[i]) RemoveEdge(e[i]);
        for (int i = 0; i < 3; ++i)
            if (newVert[i]) RemoveVert(v[i]);
        s_bFailure = true;
        return nullptr;
    }

    // Linking waits until everything exists, which keeps the rollback simple. For edges and
    // triangles that were already there, the list methods add no second entry.
    for (int i = 0; i < 3; ++i) {
        e[i]->verts[0]->AddEdge(e[i]);
        e[i]->verts[1]->AddEdge(e[i]);
    }
    // The triangle walks edge i from corner i. If a neighbour already made the edge as (B, A) and
    // this triangle goes from A to B, verts[0] is not A and the winding is 1.
    for (int i = 0; i < 3; ++i) e[i]->AddTri(tri, e[i]->verts[0] == v[i] ? 0 : 1);
    return tri;
}

// --- Removing ------------------------------------------------------------------------

void eNavMesh::eContainer::RemoveTri(eTri* tri) {
    bool linked = false;
    // The links alone are not enough: the only triangle on an edge has neither a previous nor a
    // next one, and just firstTri shows that it is still listed.
    for (int i = 0; i < 3; ++i)
        if (tri->prevTri[i] || tri->nextTri[i] || (tri->edges[i] && tri->edges[i]->firstTri == tri)) linked = true;
    eTriMap::Node* entry = m_tris.FindNode(tri->id);
    if (linked || !entry) {
        s_bFailure = true;
        AddTestTri(tri);
        return;
    }
    m_tree.RemoveObject(eAABBObject{tri}, true);
    eTriSet& set = entry->GetValue().GetValue();
    set.Remove(tri);
    if (!set.GetSize()) m_tris.RemoveNode(entry);
    DeleteElement(tri);
}

// Takes the triangle off its edges and removes what nobody else uses. It leaves the set of its id
// untouched, because RemoveAllTris is walking that set and drops it as a whole afterwards.
void eNavMesh::eContainer::RemoveTriEx(eTri* tri) {
    for (eEdge* e : tri->edges)
        if (e) e->RemoveTri(tri);
    for (int k = 0; k < 3; ++k) {
        eEdge* e = tri->edges[k];
        // An edge listed twice by a damaged triangle is removed once.
        if (!e || (k > 0 && tri->edges[0] == e) || (k > 1 && tri->edges[1] == e)) continue;
        // Another triangle still on the edge keeps the edge, and with it both end vertices.
        if (e->firstTri || !m_edges.Find(e)) continue;
        // The ends are copied because the edge is gone by the time they are checked. The edge must
        // also leave both vertex lists first, or RemoveEdge would refuse it.
        eVert* ends[2] = {e->verts[0], e->verts[1]};
        for (eVert* end : ends) end->RemoveEdge(e);
        RemoveEdge(e);
        for (eVert* end : ends)
            if (!end->firstEdge && m_verts.Find(end)) RemoveVert(end);
    }
    m_tree.RemoveObject(eAABBObject{tri}, true);
    DeleteElement(tri);
}

// Expects an edge without triangles and out of both vertex lists. Testing firstEdge covers the
// edge that is alone in a vertex's list and so has no links of its own.
void eNavMesh::eContainer::RemoveEdge(eEdge* edge) {
    const bool linked = edge->firstTri || edge->prevEdge[0] || edge->prevEdge[1] || edge->nextEdge[0] ||
                        edge->nextEdge[1] || (edge->verts[0] && edge->verts[0]->firstEdge == edge) ||
                        (edge->verts[1] && edge->verts[1]->firstEdge == edge);
    if (linked) {
        s_bFailure = true;
        AddTestPoint(edge);
        return;
    }
    m_edges.Remove(edge);
    // The edge is also taken out of the set of each dynamic object that owns it, so none keeps a
    // pointer to freed memory. An object left without edges loses its entry. The edge is freed
    // last, since the sets read its serial to find it.
    for (auto it = edge->owners.First(); it; ++it) {
        eDynamicObjectMap::Node* entry = m_dynamicObjects.FindNode(*it);
        if (!entry) continue;
        eEdgeSet& edges = entry->GetValue().GetValue();
        edges.Remove(edge);
        if (!edges.GetSize()) m_dynamicObjects.RemoveNode(entry);
    }
    DeleteElement(edge);
}

// A vertex with an edge left is kept and marked, since that edge would be left pointing to freed
// memory.
void eNavMesh::eContainer::RemoveVert(eVert* vert) {
    if (vert->firstEdge) {
        s_bFailure = true;
        AddTestPoint(vert->position);
        return;
    }
    m_verts.Remove(vert);
    DeleteElement(vert);
}

// Triangles of other ids stay, along with the edges and vertices they share with the removed ones.
// An unknown id is no error.
void eNavMesh::eContainer::RemoveAllTris(unsigned char id) {
    eTriMap::Node* entry = m_tris.FindNode(id);
    if (!entry) return;
    eTriSet& set = entry->GetValue().GetValue();
    for (auto it = set.First(); it; ++it) RemoveTriEx(*it);
    m_tris.RemoveNode(entry);
}

// Frees the elements without unlinking them one by one, since all the lists go together. The
// consistency checks of the single removals are therefore not run here.
void eNavMesh::eContainer::RemoveAll() {
    m_tree.RemoveAll();
    for (auto it = m_tris.First(); it; ++it)
        for (auto t = it->GetValue().First(); t; ++t) DeleteElement(*t);
    for (auto it = m_edges.First(); it; ++it) DeleteElement(*it);
    for (auto it = m_verts.First(); it; ++it) DeleteElement(*it);
    m_tris.RemoveAll();
    m_edges.RemoveAll();
    m_verts.RemoveAll();
}

int eNavMesh::eContainer::GetNumTris() const {
    int n = 0;
    for (auto it = m_tris.First(); it; ++it) n += it->GetValue().GetSize();
    return n;
}

// --- Dynamic objects -----------------------------------------------------------------

void eNavMesh::eContainer::AddDynamicObject(eEdge* edge, const cHandle& handle) {
    // Records the ownership in both directions: the object's set of edges and the edge's set of
    // owners. RemoveEdge relies on the second to find the first. Without memory for the entry
    // neither side is touched. The edge's constrained flags are not changed here.
    auto entry = m_dynamicObjects.FindOrAdd(handle, eEdgeSet());
    if (!entry) return;
    const_cast<eEdgeSet&>(entry->GetValue()).Add(edge);
    edge->owners.Add(handle);
}

// Passes a whole owner set on to another edge; handles that no longer lead to an object are left
// out.
void eNavMesh::eContainer::AddDynamicObject(eEdge* edge, const eHandleSet& handles) {
    for (auto it = handles.First(); it; ++it)
        if (it->Get()) AddDynamicObject(edge, *it);
}
