// A convex-cell BSP volume with an optional triangle hull. Rooms ask it whether a
// point is in the room (the front side of every plane), fluids whether a point or a
// shape is in the fluid (the back side) and where the fluid's surface lies; room
// geoms draw its hull.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "math/mPlane.h"
#include "math/mVec.h"
#include "render/eDrawContext.h"
#include "scene/eBspNode.h"

class cReadBlock;
class eShape;
struct mOCS;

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
    int Contains(const eShape* shape, const mOCS& frame) const;
    // The shape walk of a shape placed in the world against the tree placed by its
    // frame; when the shape reaches the fluid and a surface is wanted, the fluid's
    // surface plane above or below the shape, in world space.
    int Contains(const mOCS& treeFrame, const eShape* shape, const mOCS& shapeFrame, mPlane* surface) const;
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
