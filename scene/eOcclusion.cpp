// The world's occluders for the occlusion code: the buffers' memory from "Geom
// Manager", filling a buffer for a view from the occluder tree, and gathering the
// occluders' triangles.
#include "scene/eOcclusion.h"

#include <utility>

#include "core/cStack.h"
#include "math/mFrustum.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionBuffer.h"
#include "render/eOcclusionMesh.h"
#include "render/eRendererConfig.h"

namespace {

// The buffers' memory: "Geom Manager", given its memory first when it has none.
cMemPool* BufferPool() {
    // A null start means the allocator has no memory yet. The test runs on every call, so the
    // first caller triggers the set-up and later ones only get the pool's address.
    if (!eGeom::s_geomMgrPool.GetAllocator()->GetStart()) eGeom::Initialize();
    return &eGeom::s_geomMgrPool;
}

// Static initialisation stores only the function's address, so "Geom Manager" itself is not
// touched until a pool is first asked for, whatever order the program's statics are built in.
const bool s_bufferPool = [] {
    eOcclusionBufferPool::s_pool = &BufferPool;
    return true;
}();

struct OccluderType {
    const cType* type = nullptr;
    eOcclusion::eOccluderFn fn = nullptr;
};
// A null type marks a free slot. The table is constant-initialised, so types registered from other
// files' static initialisers find it ready.
OccluderType s_occluderTypes[eOcclusion::kMaxOccluderTypes];

// The clip mask that ends testing: a node or object that inherits it is accepted without another
// frustum test.
constexpr unsigned int kInside = 0x7F;

// Walks the occluders of the tree inside the frustum, handing each with the planes
// its box still crosses to `visit`. Pushes beyond the stack's room are refused:
// that subtree is not walked.
template <typename Visit>
void WalkOccluders(const eOcclusionAABBTree& constTree, const mFrustum& frustum, Visit visit) {
    if (constTree.IsEmpty()) return;
    // Walks balance the nodes they enter and refresh their bounds.
    eOcclusionAABBTree& tree = const_cast<eOcclusionAABBTree&>(constTree);
    cStack<eOcclusionCullStackElem, eOcclusionCullStackElem::kStackSize> stack;
    // The root starts with the mask that still asks for a test, so the whole tree can be rejected
    // by its first box.
    stack.Push({tree.BalancedRoot(), mFrustum::kVisible});
    eOcclusionCullStackElem e;
    while (stack.Pop(&e)) {
        if (!e.node) continue;
        // The mask narrows on the way down: a node is tested with what its parent's test left.
        // Zero means outside, which drops the node's objects and its whole subtree at once.
        unsigned int mask = e.clipMask;
        if (mask != kInside) {
            mBox box;
            e.node.GetAABB(&box);
            mask = frustum.Clip(box, mask);
            if (!mask) continue;
        }
        // Inner nodes hold objects too, so they are visited before the children are pushed. Each
        // object starts from its node's mask, not from the full one.
        for (auto it = e.node.FirstObject(); it; ++it) {
            unsigned int objectMask = mask;
            if (mask != kInside) {
                mBox box;
                it->GetAABB(&box);
                objectMask = frustum.Clip(box, mask);
            }
            if (objectMask) visit(*it, objectMask);
        }
        // One node is popped and at most three are pushed, so each level adds at most two entries:
        // a tree of depth d needs 2d + 1, and 127 levels fit in 256. The last child pushed is
        // walked first, so the visiting order says nothing about distance.
        for (int i = 0; i < 3; ++i) {
            eOcclusionAABBTree::eNodeIterator child = e.node.GetChild(i);
            if (child) stack.Push({child, mask});
        }
    }
}

}  // namespace

// --- Buffers ------------------------------------------------------------------------------------

bool eOcclusion::RenderOcclusion(const eCamera& camera, eOcclusionBuffer* buffer, const eOcclusionAABBTree& tree) {
    // Initialize comes first because the width, height and depth read below belong to the buffer
    // it prepares for this camera.
    if (!buffer || !buffer->Initialize(camera)) return false;
    eOcclusionCmdBuffer commands(&eGeom::s_geomMgrPool);
    if (!commands.IsValid()) return false;
    const float w = float(buffer->GetWidth()), h = float(buffer->GetHeight());
    commands.SetDepthTarget(buffer->GetDepth(), buffer->GetWidth(), buffer->GetHeight());
    commands.Clear(1.0f);
    // Maps projected x and y from -1..1 to texels with y pointing down. At 256 by 128, (-1, 1)
    // lands on (0, 0) and (1, -1) on (256, 128). Depth is passed through unchanged.
    commands.SetViewport(mVec4(w / 2.0f, -h / 2.0f, 1.0f, 1.0f), mVec4(w / 2.0f, h / 2.0f, 0.0f, 0.0f));
    commands.SetViewProjection(camera.GetWorldToProjection());
    // With an empty tree this adds nothing, and the call still succeeds with a buffer that holds
    // only the clear.
    eOcclusion::CullOcclusion(commands, camera, tree);
    commands.End();
    eOcclusionRasterizerRef rasterizer;
    rasterizer.RunCmdBuffer(commands);
    // Must follow the rasterizer, since the coarser maps are derived from the depth it has just
    // written.
    buffer->GenerateHierarchalDepthMaps();
    return true;
}

// --- Occluders -----------------------------------------------------------------------------------

bool eOcclusion::RegisterOccluderType(const cType* type, eOccluderFn fn) {
    // The whole table is searched for the type before a free slot is taken. Unregistering leaves
    // holes, so a single pass could put a second entry into a hole ahead of the existing one.
    for (OccluderType& t : s_occluderTypes)
        if (t.type == type) {
            t.fn = fn;
            return true;
        }
    for (OccluderType& t : s_occluderTypes)
        if (!t.type) {
            t.type = type;
            t.fn = fn;
            return true;
        }
    return false;
}

void eOcclusion::UnregisterOccluderType(const cType* type) {
    // The slot is emptied in place and the others do not move.
    for (OccluderType& t : s_occluderTypes)
        if (t.type == type) t = OccluderType();
}

bool eOcclusion::GetOccluder(const eOcclusionAABBObject& object, const eOccluderLOD* lod, eOccluder* out) {
    if (!object.geom || !object.mesh) return false;
    const cType* type = object.geom->GetType();
    // Types are compared by address, so a derived class is not served by its base's entry. A
    // function's true counts only with both pointers set, which lets callers dereference them
    // unchecked.
    for (const OccluderType& t : s_occluderTypes)
        if (t.type == type && t.fn) return t.fn(object, lod, out) && out->mesh && out->transform;
    return false;
}

void eOcclusion::CullOcclusion(eOcclusionCmdBuffer& commands, const eCamera& camera, const eOcclusionAABBTree& tree) {
    if (tree.IsEmpty()) return;
    // The view's frustum, cut at the occluder range, in the world.
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    mFrustum frustum = camera.GetFrustum();
    // Done while the frustum is still in camera space, where the eye is the origin and d alone
    // sets the plane's distance. After the transform below, d would also depend on the camera's
    // position.
    frustum.plane[mFrustum::kFar].d = -(config ? config->m_fOccluderRange : eRendererConfig::kDefaultOccluderRange);
    frustum.Xform(frustum, camera.GetCameraToWorld());
    WalkOccluders(tree, frustum, [&](const eOcclusionAABBObject& object, unsigned int mask) {
        CullOcclusionGeom(commands, object, mask);
    });
}

void eOcclusion::CullOcclusionGeom(eOcclusionCmdBuffer& commands, const eOcclusionAABBObject& object,
                                   unsigned int clipMask) {
    eOccluder occluder;
    // The null lod means no view distance is offered to the class's function here, unlike when
    // triangles are gathered.
    if (GetOccluder(object, nullptr, &occluder)) commands.CullOcclusionMesh(*occluder.mesh, *occluder.transform, clipMask);
}

// --- Gathering triangles -------------------------------------------------------------------------

bool eOcclusion::GetOcclusionTriangles(eDrawContext& dc, const eCamera& camera, const mFrustum& frustum, bool sort,
                                       const eOcclusionAABBTree& tree, mVec3* vertices, unsigned short* indices,
                                       int* vertexCount, int* indexCount, int maxVertices, int maxIndices) {
    *vertexCount = 0;
    *indexCount = 0;
    if (tree.IsEmpty()) return true;
    // Static because 4096 entries are large for a stack, about 96 KB with 64-bit pointers. All
    // calls share the array, so two must not overlap.
    static eOccluderInfo s_infos[kMaxInfos];
    int count = 0;
    const eOccluderLOD lod{&camera, dc.GetLODScale()};
    const mPlane& first = frustum.plane[0];
    WalkOccluders(tree, frustum, [&](const eOcclusionAABBObject& object, unsigned int) {
        // Occluders past the limit are not gathered and so do not affect the result.
        if (count >= kMaxInfos) return;
        eOccluder occluder;
        if (!GetOccluder(object, &lod, &occluder)) return;
        // The transform and mesh are borrowed pointers, used only until this call returns. The
        // sort key is the distance of the occluder's position from the frustum's first plane.
        s_infos[count++] = {occluder.transform, occluder.mesh, first.Distance(occluder.transform->position)};
    });
    if (sort) SortInfos(s_infos, count);
    bool all = true;
    // The overload returns true for a misfit, hence the inverted flag. The loop goes on after one,
    // as a smaller mesh may still fit: with room for 100 vertices, meshes of 60, 50 and 30 add the
    // first and third, and the result is false.
    for (int i = 0; i < count; ++i)
        if (GetOcclusionTriangles(vertices, indices, vertexCount, indexCount, maxVertices, maxIndices, s_infos[i].mesh,
                                  *s_infos[i].transform))
            all = false;
    return all;
}

bool eOcclusion::GetOcclusionTriangles(mVec3* vertices, unsigned short* indices, int* vertexCount, int* indexCount,
                                       int maxVertices, int maxIndices, const eOcclusionMesh* mesh,
                                       const mOCS& transform) {
    if (!mesh) return false;
    const int nv = mesh->vertices.GetSize(), ni = mesh->indices.GetSize();
    // Indices are 16 bits: vertices beyond them could not be reached.
    if (*vertexCount + nv > maxVertices || *indexCount + ni > maxIndices || *vertexCount + nv > 0x10000) return true;
    // Uses the vertex count from before this mesh, so it must run before the counts are raised:
    // with 100 vertices present, mesh index 5 becomes 105.
    for (int i = 0; i < ni; ++i) indices[*indexCount + i] = static_cast<unsigned short>(mesh->indices[i] + *vertexCount);
    for (int i = 0; i < nv; ++i) vertices[*vertexCount + i].Xform(mesh->vertices[i], transform);
    *vertexCount += nv;
    *indexCount += ni;
    return false;
}

void eOcclusion::SortInfos(eOccluderInfo* infos, int count) {
    const eCompareInfos less;
    struct Range {
        int lo, hi;  // inclusive
    };
    // The larger part waits on the stack and the smaller goes first, so the stack
    // never holds more than log2(count) ranges: 64 is room for any count.
    cStack<Range, 64> pending;
    // A count of zero gives the range 0 to -1, which takes the selection branch, swaps nothing and
    // returns.
    Range r{0, count - 1};
    for (;;) {
        if (r.hi - r.lo + 1 <= kSelectionRange) {
            // Selection: the greatest to the end, repeatedly.
            for (int end = r.hi; end > r.lo; --end) {
                int greatest = r.lo;
                for (int i = r.lo + 1; i <= end; ++i)
                    if (less(infos[greatest], infos[i])) greatest = i;
                std::swap(infos[greatest], infos[end]);
            }
            if (!pending.Pop(&r)) return;
            continue;
        }
        // Median of the first, middle and last as the pivot; the three sorted, the
        // first and last bound the scans.
        const int mid = r.lo + (r.hi - r.lo) / 2;
        if (less(infos[mid], infos[r.lo])) std::swap(infos[mid], infos[r.lo]);
        if (less(infos[r.hi], infos[r.lo])) std::swap(infos[r.hi], infos[r.lo]);
        if (less(infos[r.hi], infos[mid])) std::swap(infos[r.hi], infos[mid]);
        // The median is parked next to the end. The last element is already known to be no less
        // than it, so the scans leave that one out.
        std::swap(infos[mid], infos[r.hi - 1]);
        const eOccluderInfo pivot = infos[r.hi - 1];
        int i = r.lo, j = r.hi - 1;
        for (;;) {
            // Both scans stop at equal distances, so a run of equal infos is shared between the
            // two parts instead of piling up in one.
            while (i < r.hi - 1 && less(infos[++i], pivot)) {}
            while (j > r.lo && less(pivot, infos[--j])) {}
            if (i >= j) break;
            std::swap(infos[i], infos[j]);
        }
        // Puts the pivot in its final place. Neither part includes it, so both shrink on every
        // round and the loop must end.
        std::swap(infos[i], infos[r.hi - 1]);
        Range left{r.lo, i - 1}, right{i + 1, r.hi};
        const bool leftLarger = left.hi - left.lo > right.hi - right.lo;
        // The part in hand is at most half of the range just split: 4096 infos fall to 8 or fewer
        // within nine splits, so no more than nine ranges wait.
        pending.Push(leftLarger ? left : right);
        r = leftLarger ? right : left;
    }
}
