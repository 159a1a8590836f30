// The shape walks of BSP volumes, kept with the shapes they project.
#include <cfloat>

#include "collision/eShape.h"
#include "core/cStack.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "scene/eBspTree.h"

// Sorts a placed shape against a BSP tree as front, back or straddling, and can find a tree plane
// near it. The first walk projects the shape onto the plane of each node visited, follows the
// sides it reaches and merges the leaves met. The second moves the shape into the tree's frame for
// that walk, then probes along the tree's Z for a plane to report.
int eBspTree::Contains(const eShape* shape, const mOCS& frame) const {
    const int count = m_nodes.GetSize();
    if (!count) return kFront;
    bool front = false, back = false;
    cStack<unsigned short, eBspTree::kWalkStackSize> stack;
    stack.Push(0);
    unsigned short index;
    for (int steps = 0; stack.Pop(&index); ++steps) {
        // A tree visits each node at most once, so a pop beyond count means the links loop; the
        // walk gives up with kFront, as it does when the stack is full.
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
            // Lying below skips the front child, lying above the back one; with plane.d 2, a span
            // of 1 to 3 takes both.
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

int eBspTree::Contains(const mOCS& treeFrame, const eShape* shape, const mOCS& shapeFrame, mPlane* surface) const {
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
    // No probe met a plane: the answer becomes kFront whatever the walk found, and surface stays
    // unwritten.
    return kFront;
}

