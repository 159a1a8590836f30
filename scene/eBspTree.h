// A convex-cell BSP volume with an optional triangle hull. Rooms ask it whether a
// point is in the room (the front side of every plane), fluids whether a point or a
// shape is in the fluid (the back side) and where the fluid's surface lies; room
// geoms draw its hull.
#pragma once
#include <cfloat>

#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cStack.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mVec.h"
#include "render/eDrawContext.h"
#include "scene/eBspNode.h"

class cReadBlock;

class eBspTree : public cBase {
    cDECLARE_TYPE(eBspTree)

    static constexpr unsigned int kVersion = 3;
    // The walks carry their own stacks: trees come from data, and a deep or cyclic
    // one must not exhaust the call stack. A walk also stops after as many node
    // visits as the tree has nodes, which a tree never needs and a cycle exceeds.
    static constexpr int kWalkStackSize = 256;
    // Half the height of the vertical probe of the fluid surface.
    static constexpr float kSurfaceProbeHalfLength = 2048.0f;

    // Shape walk answers.
    enum : int {
        kFront = 0,     // only the front side is reached
        kStraddle = 1,  // both sides
        kBack = 2,      // only the back side
    };

    explicit eBspTree(cBase* owner);
    ~eBspTree() override;

    // Versions 1 to 3. Data whose plane, child or hull indices point outside their
    // arrays fails the read and leaves the tree empty.
    bool Read(cFile& file, cMemPool* pool) override;
    // The bare old form inside a room's block: nodes and planes.
    bool ReadOld(cReadBlock& block);
    void AssignCopy(const cBase* source) override;

    bool IsEmpty() const { return m_nodes.GetSize() == 0; }

    // The point walk: true when the point ends on the front side of the cell. An
    // empty tree, or damaged links, hold no point.
    bool Contains(const mVec3& point) const;
    // The shape walk from the root (kFront, kStraddle, kBack); an empty tree answers 0.
    // A shape is anything that projects itself onto a normal at a frame
    // (GetProjectedMinMax) and gives its box (GetAABB): the collision shapes.
    template <typename Shape>
    int Contains(const Shape* shape, const mOCS& frame) const;
    // The shape walk of a shape placed in the world against the tree placed by its
    // frame; when the shape reaches the fluid and a surface is wanted, the fluid's
    // surface plane above or below the shape, in world space.
    template <typename Shape>
    int Contains(const mOCS& treeFrame, const Shape* shape, const mOCS& shapeFrame, mPlane* surface) const;
    // The segment walk from a node: the point nearest to origin where a-b enters the
    // back region, with the plane it enters through. planeA and planeB name the
    // planes that cut the end points, -1 for ends the caller gave.
    void Intersect(int node, const mVec3& origin, const mVec3& a, const mVec3& b, int planeA, int planeB, bool* hit,
                   float* bestSq, mPlane* plane) const;

    void GetHullData(int* triangles, const mVec3** vertices, const unsigned short** indices, unsigned int* tag) const;
    void SetHullData(int vertexCount, const mVec3* vertices, int indexCount, const unsigned short* indices,
                     unsigned int tag);
    // The hull as a list of white triangles at the frame.
    void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, const eDrawContext::eState& state) const;

    const cArray<eBspNode>& GetNodes() const { return m_nodes; }
    const cArray<mPlane>& GetPlanes() const { return m_planes; }
    // For trees built at run time.
    cArray<eBspNode>& GetNodes() { return m_nodes; }
    cArray<mPlane>& GetPlanes() { return m_planes; }

private:
    // Nodes and planes from the block; false when a count is malformed.
    bool ReadNodesAndPlanes(cReadBlock& block);
    bool ReadHull(cReadBlock& block);
    // Every plane, child and hull index points inside its array.
    bool IsWellFormed() const;
    void Clear();

    cArray<eBspNode> m_nodes;
    cArray<mPlane> m_planes;
    cArray<mVec3> m_hullVertices;
    cArray<unsigned short> m_hullIndices;
    unsigned int m_nHullTag = 0;
};

// --- Shape walks --------------------------------------------------------------------------------

template <typename Shape>
int eBspTree::Contains(const Shape* shape, const mOCS& frame) const {
    const int count = m_nodes.GetSize();
    if (!count) return kFront;
    bool front = false, back = false;
    cStack<unsigned short, eBspTree::kWalkStackSize> stack;
    stack.Push(0);
    unsigned short index;
    for (int steps = 0; stack.Pop(&index); ++steps) {
        if (steps >= count) return kFront;
        const eBspNode& n = m_nodes[index];
        const mPlane& plane = m_planes[n.plane];
        float lo = 0.0f, hi = 0.0f;
        shape->GetProjectedMinMax(plane.GetNormal(), frame, &lo, &hi);
        // Both at or above the offset: the front only; both at or below: the back
        // only; otherwise both.
        const bool above = lo >= plane.d && hi >= plane.d;
        const bool below = !above && lo <= plane.d && hi <= plane.d;
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? below : above) continue;
            const unsigned short child = side == 0 ? n.front : n.back;
            if (child == eBspNode::kInside)
                front = true;
            else if (child == eBspNode::kOutside)
                back = true;
            else if (!stack.Push(child))
                return kFront;
        }
    }
    if (front && back) return kStraddle;
    if (back) return kBack;
    return kFront;
}

template <typename Shape>
int eBspTree::Contains(const mOCS& treeFrame, const Shape* shape, const mOCS& shapeFrame, mPlane* surface) const {
    mOCS relative;
    relative.XformInv(shapeFrame, treeFrame);
    const int answer = Contains(shape, relative);
    if (!surface || answer == kFront) return answer;

    mOCS identity;
    identity.MakeIdentity();
    mBox box;
    shape->GetAABB(&box, identity);
    mVec3 size;
    box.GetSize(&size);
    static const mVec3 kProbes[] = {mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(-1, 0, 0), mVec3(0, 1, 0), mVec3(0, -1, 0)};
    for (const mVec3& d : kProbes) {
        mVec3 offset = size;
        offset.CompMult(d);
        mVec3 world;
        world.Xform(offset, shapeFrame);
        mVec3 local;
        local.XformInv(world, treeFrame);
        const mVec3 start = local + mVec3(0.0f, 0.0f, kSurfaceProbeHalfLength);
        const mVec3 end = local - mVec3(0.0f, 0.0f, kSurfaceProbeHalfLength);
        bool hit = false;
        float best = FLT_MAX;
        mPlane plane;
        Intersect(0, start, start, end, -1, -1, &hit, &best, &plane);
        if (hit) {
            surface->Xform(plane, treeFrame);
            return answer;
        }
    }
    return kFront;
}

