// BSP volumes: their blocks, the point, shape and segment walks, the fluid surface
// and the hull.
#include "scene/eBspTree.h"

#include <cfloat>

#include "core/cBlockReaders.h"
#include "core/cStack.h"
#include "math/mBlockForms.h"
#include "math/mMatrix4.h"
#include "math/mOCS.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"

// Keeps a volume as BSP nodes and planes, with a triangle hull beside them for drawing. Loading
// fills the arrays and then runs IsWellFormed, and the walks index nodes and planes without
// further range checks because of it. Contains follows one path from node 0, while Intersect
// splits a segment at the planes and works through the pieces on a stack. Both stop after as many
// steps as there are nodes, since the loading check does not look for loops.
cDEFINE_TYPE(eBspTree, cBase, 602, "BspTree", nullptr, nullptr, 16, 0);

namespace {

bool IsEnd(unsigned short child) { return child == eBspNode::kInside || child == eBspNode::kOutside; }

}  // namespace

eBspTree::eBspTree(cBase* owner) : cBase(owner) {}

eBspTree::~eBspTree() {}

// An empty tree is a valid state: Contains returns false and Intersect returns at once.
void eBspTree::Clear() {
    m_nodes.RemoveAll();
    m_planes.RemoveAll();
    m_hullVertices.RemoveAll();
    m_hullIndices.RemoveAll();
    m_nHullTag = 0;
}

// --- Reading -------------------------------------------------------------------------------------

bool eBspTree::ReadNodesAndPlanes(cReadBlock& block) {
    // The node form follows this block's version, so a version 1 tree block holds three-byte nodes
    // and later ones hold six-byte nodes.
    block.Read(m_nodes);
    block.Read(m_planes);
    return !block.IsDamaged();
}

bool eBspTree::ReadHull(cReadBlock& block) {
    block.Read(m_hullVertices);
    block.Read(m_hullIndices);
    block.Read(m_nHullTag);
    return !block.IsDamaged();
}

bool eBspTree::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion) {
        block.Skip();
        return false;
    }
    Clear();
    bool ok = ReadNodesAndPlanes(block);
    if (ok && version >= 3) {
        ok = ReadHull(block);
    } else if (ok) {
        // Before version 3 the hull sits in a block of its own, led by a flag that tells whether
        // there is one. A hull block of another version is passed over and the tree loads without
        // a hull.
        cReadBlock hull(file, 1);
        bool present = false;
        if (hull.GetVersion() == 1) {
            hull.Read(present);
            if (present) ok = ReadHull(hull);
        }
        ok = ok && !hull.IsDamaged();
        hull.Skip();
    }
    // The index checks run only on data that was read whole. Any failure empties the tree, so no
    // partly filled one remains.
    ok = ok && !block.IsDamaged() && IsWellFormed();
    if (!ok) {
        block.Skip();
        Clear();
    }
    return ok;
}

bool eBspTree::ReadOld(cReadBlock& block) {
    Clear();
    if (ReadNodesAndPlanes(block) && IsWellFormed()) return true;
    Clear();
    return false;
}

// Checks that indices stay in range, not that the nodes form a tree. With 4 nodes and 2 planes,
// child 3 and plane 1 pass, while child 4 or plane 2 fails. An empty tree passes.
bool eBspTree::IsWellFormed() const {
    const int nodes = m_nodes.GetSize(), planes = m_planes.GetSize();
    for (int i = 0; i < nodes; ++i) {
        const eBspNode& n = m_nodes[i];
        if (n.plane >= planes) return false;
        // End values must be let through first, because as numbers they would normally exceed the
        // node count.
        for (unsigned short child : {n.back, n.front})
            if (!IsEnd(child) && child >= nodes) return false;
    }
    const int indices = m_hullIndices.GetSize(), vertices = m_hullVertices.GetSize();
    // GetHullData and Draw divide the index count by 3, so a partial triangle is refused here.
    if (indices % 3) return false;
    for (int i = 0; i < indices; ++i)
        if (m_hullIndices[i] >= vertices) return false;
    return true;
}

void eBspTree::AssignCopy(const cBase* source) {
    const eBspTree* s = dcast<const eBspTree*>(source);
    if (!s || s == this) return;
    m_nodes = s->m_nodes;
    m_planes = s->m_planes;
    m_hullVertices = s->m_hullVertices;
    m_hullIndices = s->m_hullIndices;
    m_nHullTag = s->m_nHullTag;
}

// --- Walks ---------------------------------------------------------------------------------------

bool eBspTree::Contains(const mVec3& point) const {
    const int count = m_nodes.GetSize();
    unsigned int index = 0;
    // A path without a loop meets each node at most once, so count steps are enough to reach an
    // end.
    for (int steps = 0; steps < count; ++steps) {
        const eBspNode& n = m_nodes[static_cast<int>(index)];
        // A point exactly on the plane goes to the front, so one lying on a face whose front child
        // is kInside counts as inside.
        index = m_planes[n.plane].Distance(point) >= 0.0f ? n.front : n.back;
        if (index == eBspNode::kInside) return true;
        if (index == eBspNode::kOutside) return false;
    }
    // Empty, or going round in circles.
    return false;
}

// The caller sets bestSq to the squared distance that a hit must beat, and hit is only ever set to
// true, so it must start false. A negative planeA0 or planeB0 marks an end that lies on no plane
// and cannot be reported as a hit.
void eBspTree::Intersect(int node, const mVec3& origin, const mVec3& a0, const mVec3& b0, int planeA0, int planeB0,
                         bool* hit, float* bestSq, mPlane* result) const {
    const int count = m_nodes.GetSize();
    if (node < 0 || node >= count) return;

    struct Piece {
        mVec3 a, b;
        int planeA, planeB;
        unsigned short node;
    };
    // The strict comparison keeps the first of two equally near candidates.
    auto candidate = [&](const mVec3& p, int planeIndex) {
        if (planeIndex < 0) return;
        const float d = origin.DistanceSquared(p);
        if (d < *bestSq) {
            *bestSq = d;
            *result = m_planes[planeIndex];
            *hit = true;
        }
    };

    cStack<Piece, kWalkStackSize> stack;
    stack.Push({a0, b0, planeA0, planeB0, static_cast<unsigned short>(node)});
    Piece p;
    for (int steps = 0; stack.Pop(&p); ++steps) {
        // In a proper tree each node is popped at most once, so reaching this limit means the
        // nodes loop or share children. Hits found so far are kept.
        if (steps >= count) return;
        const eBspNode& n = m_nodes[p.node];
        const mPlane& plane = m_planes[n.plane];
        const int here = n.plane;
        const float da = plane.Distance(p.a), db = plane.Distance(p.b);
        // A piece that goes on into a side: the inside ends it, the outside is where
        // the segment enters the back region.
        auto onward = [&](unsigned short child, const Piece& piece, const mVec3* entry) {
            if (child == eBspNode::kInside) return true;
            if (child == eBspNode::kOutside) {
                // With an entry point the hit lies on the current plane. Without one, the piece
                // was not cut here, so its ends are tried with the planes that cut them earlier.
                if (entry) {
                    candidate(*entry, here);
                } else {
                    candidate(piece.a, piece.planeA);
                    candidate(piece.b, piece.planeB);
                }
                return true;
            }
            Piece next = piece;
            next.node = child;
            // A failed push returns false, which ends the whole walk with the hits found so far.
            return stack.Push(next);
        };
        // A piece lying entirely in the plane passes both tests and goes to the front because this
        // one comes first.
        if (da >= 0.0f && db >= 0.0f) {
            if (!onward(n.front, p, nullptr)) return;
        } else if (da <= 0.0f && db <= 0.0f) {
            if (!onward(n.back, p, nullptr)) return;
        } else {
            const mVec3 ab = p.a - p.b;
            // The ends lie strictly on opposite sides here, so the segment is not parallel to the
            // plane. With da = 3 and db = -1 the dot product is 4 and the factor -0.75, which puts
            // m three quarters of the way from a to b.
            const mVec3 m = p.a + ab * (da / -plane.Dot(ab));
            // Each half keeps the plane of its old end and records the current one for the cut
            // end. The node 0 is a placeholder that onward replaces before pushing.
            const Piece front = da > 0.0f ? Piece{p.a, m, p.planeA, here, 0} : Piece{m, p.b, here, p.planeB, 0};
            const Piece back = da > 0.0f ? Piece{m, p.b, here, p.planeB, 0} : Piece{p.a, m, p.planeA, here, 0};
            if (!onward(n.front, front, nullptr)) return;
            if (!onward(n.back, back, &m)) return;
        }
    }
}

// --- Hull ----------------------------------------------------------------------------------------

void eBspTree::GetHullData(int* triangles, const mVec3** vertices, const unsigned short** indices,
                           unsigned int* tag) const {
    *triangles = m_hullIndices.GetSize() / 3;
    *vertices = m_hullVertices.GetSize() ? &m_hullVertices[0] : nullptr;
    *indices = m_hullIndices.GetSize() ? &m_hullIndices[0] : nullptr;
    *tag = m_nHullTag;
}

// Copies both arrays, so the caller keeps its own. Indices are not checked here, so each must be
// below vertexCount, because Draw looks vertices up with them.
void eBspTree::SetHullData(int vertexCount, const mVec3* vertices, int indexCount, const unsigned short* indices,
                           unsigned int tag) {
    m_hullVertices.SetSize(vertexCount, mVec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < m_hullVertices.GetSize(); ++i) m_hullVertices[i] = vertices[i];
    m_hullIndices.SetSize(indexCount, 0);
    for (int i = 0; i < m_hullIndices.GetSize(); ++i) m_hullIndices[i] = indices[i];
    m_nHullTag = tag;
}

void eBspTree::Draw(eDrawContext& dc, const eCamera&, const mOCS& frame, const eDrawContext::eState&) const {
    mMatrix4 localToWorld;
    localToWorld.Set(frame);
    eVideoPlatform::SetLocalToWorld(localToWorld, mVec3(1.0f, 1.0f, 1.0f));
    const int triangles = m_hullIndices.GetSize() / 3;
    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kTriangles, triangles, 0, 7, 0)) return;
    const unsigned int white = eColor(0xFF, 0xFF, 0xFF, 0xFF).GetABGR();
    // Shared vertices are written out again for each triangle, so a hull of 12 triangles sends 36
    // vertices.
    for (int i = 0; i < triangles * 3; ++i) {
        chunk.AddPosition(m_hullVertices[m_hullIndices[i]]);
        chunk.AddColor(white);
        chunk.AddTexCoord(mVec2(0.0f, 0.0f));
    }
    chunk.End();
    chunk.Draw(dc);
}
