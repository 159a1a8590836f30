// Obstacles cut into the navigation mesh: the collision geometry of static and
// dynamic models gathered into a temporary container, its outline seen from above
// found, and each outline edge projected down onto the walkable triangles under it
// and tessellated in as constrained edges owned by the obstacle's handle.
#include <algorithm>

#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"

namespace {

using eVert = eNavMesh::eVert;
using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;

// Facing tests along the projection direction.
constexpr float kFacing = 0.0001f;
// Ends closer than this are one point.
constexpr float kSameEnd = 0.0001f;

struct eProjectConfig {
    unsigned int walkMask = 0;
    unsigned int blockMask = 0;
    float height = 2.0f;
    float step = eNavMesh::kDefaultMargin;  // as configured: 0 welds without quantising
};

// Read afresh at each call, so a changed configuration applies from the next obstacle on; with no
// configuration object the defaults above stand.
eProjectConfig GetProjectConfig() {
    eProjectConfig c;
    if (const eConfigBase* config = eConfigBase::s_pInstance) {
        c.walkMask = config->nNavMeshMaskA;
        c.blockMask = config->nNavMeshMaskB;
        c.height = config->fNavMeshHeight;
        c.step = config->fNavMeshTolerance;
    }
    return c;
}

// A source triangle keyed by its edges' creation serials, smallest first.
struct SourceTri {
    SourceTri() = default;
    explicit SourceTri(eTri* t) : tri(t) {
        // Sorting makes the key independent of the edge the triangle starts with: serials 7, 3, 5
        // and 5, 7, 3 both become 3, 5, 7.
        for (int i = 0; i < 3; ++i) key[i] = t->edges[i]->serial;
        std::sort(key, key + 3);
    }
    bool operator<(const SourceTri& o) const { return std::lexicographical_compare(key, key + 3, o.key, o.key + 3); }
    eTri* tri = nullptr;
    unsigned int key[3] = {};
};

// Whether geometry of the geom's surface is added, and to which side: only a usable
// surface, and with counts it is only counted.
bool TakeSurface(const eGeom* geom, int surface, const eProjectConfig& config, eNavMesh::eSurfaceCounts* counts,
                 bool* walkable) {
    bool blocking = false;
    if (!eNavMesh::IsValidSurface(geom->GetSurfaceProperty(surface).GetSubObject(0),
                                  geom->GetCollisionMask(surface).Get(), config.walkMask, config.blockMask, walkable,
                                  &blocking))
        return false;
    // With counts the result is false even for a usable surface, so the callers' skip for unusable
    // surfaces also keeps counted geometry out of the containers.
    if (!counts) return true;
    counts->walkable += *walkable;
    counts->blocking += blocking;
    return false;
}

// Copies the positions, so the clipping in OnFound works on plain values and not on the mesh's own
// vertices.
void GetRawTri(const eTri* tri, eNavMesh::eRawTri* out) {
    eVert* v[3];
    tri->GetVerts(v);
    for (int i = 0; i < 3; ++i) out->p[i] = v[i]->position;
}

}  // namespace

// --- Gathering -----------------------------------------------------------------------

void eNavMesh::AddGeom(const eGeom* geom, eSurfaceCounts* counts, const cHandle& handle) const {
    if (const eStaticModel* model = dcast<const eStaticModel*>(geom))
        AddModel(model, false, counts);
    else if (const eDynamicModel* model = dcast<const eDynamicModel*>(geom))
        AddModel(model, handle, counts);
}

// Static geometry passes an empty handle and is not dynamic, so its triangles go straight into the
// shared containers and nothing is projected.
void eNavMesh::AddModel(const eStaticModel* model, bool boxes, eSurfaceCounts* counts) const {
    const eStaticMesh* mesh = model->GetMesh();
    const eMeshShape* shape = mesh ? dcast<const eMeshShape*>(mesh->GetCollisionShape()) : nullptr;
    if (!shape || shape->GetMeshStateColliderIndex() > 0) return;
    AddMeshShape(model, shape, model->GetLocalToWorld(), false, cHandle(), boxes, counts);
}

void eNavMesh::AddModel(const eDynamicModel* model, const cHandle& handle, eSurfaceCounts* counts) const {
    const eDynamicMesh* mesh = model->GetMesh();
    if (!mesh) return;
    const eProjectConfig config = GetProjectConfig();
    const unsigned char id = GetId();
    for (int i = 0; i < mesh->GetNumShapes(); ++i) {
        const eShape* shape = dcast<const eShape*>(mesh->GetShape(i));
        if (!shape || shape->GetMeshStateColliderIndex() > 0) continue;
        mOCS node, world;
        // Frames are chained from the outside in: node to world, then the shape's offset within
        // the node, and further down the piece's offset within the shape.
        model->GetSubObjectToWorld(shape->GetNodeIndex(), &node);
        world.Xform(shape->GetLocalOffset(), node);
        // The exact type is asked for, so a type derived from eMeshShape is handled as boxes
        // below.
        if (shape->IsExactlyA(eMeshShape::Type())) {
            AddMeshShape(model, static_cast<const eMeshShape*>(shape), world, true, handle, false, counts);
            continue;
        }
        // Every other collider stands in the mesh as the box of each of its pieces.
        for (int j = 0; j < shape->GetNumSubShapes(); ++j) {
            const eShape* sub = shape->GetSubShape(j);
            if (!sub || sub->GetMeshStateColliderIndex() > 0) continue;
            bool walkable = false;
            if (!TakeSurface(model, sub->GetSurface(), config, counts, &walkable)) continue;
            mBox box;
            // Measured in the piece's own space; AddBox applies the frame afterwards, so the box
            // turns with the model instead of growing to fit the world axes.
            sub->GetAABB(&box, mOCS::Identity());
            mOCS frame = world;
            // A shape can be its own piece; its offset is already in world then and must not be
            // applied twice.
            if (sub != shape) frame.Xform(sub->GetLocalOffset(), world);
            AddBox(box, frame, true, handle, walkable, id);
        }
    }
}

void eNavMesh::AddMeshShape(const eGeom* geom, const eMeshShape* shape, const mOCS& frame, bool dynamic,
                            const cHandle& handle, bool boxes, eSurfaceCounts* counts) const {
    // AddBox and Project take this lock again while it is held here, so it has to allow nesting.
    cLockRef lock(s_lock, true);
    if (!s_dataWalkable || !s_dataCollider) return;
    const eProjectConfig config = GetProjectConfig();
    const unsigned char id = GetId();
    eContainer temporary;
    // Only a handle that resolves to an object sends the triangles to the temporary container.
    // Otherwise they go to the shared ones, and Project finds the temporary one empty and returns
    // at once.
    const bool resolves = handle.Get() != nullptr;
    mBox walkBox, blockBox;
    walkBox.SetEmpty();
    blockBox.SetEmpty();
    const cArray<mVec3>& vertices = shape->GetVertices();
    const cArray<eMeshShapeTriangle>& triangles = shape->GetTriangles();
    const cArray<eMeshShapeTriList>& lists = shape->GetTriLists();
    for (int l = 0; l < lists.GetSize(); ++l) {
        const eMeshShapeTriList& list = lists[l];
        bool walkable = false;
        if (!TakeSurface(geom, list.surface, config, counts, &walkable)) continue;
        eContainer* target = resolves ? &temporary : walkable ? s_dataWalkable : s_dataCollider;
        for (int t = 0; t < list.GetNumTriangles(); ++t) {
            const eMeshShapeTriangle& tri = triangles[static_cast<int>(list.firstTriangle) + t];
            mVec3 p[3];
            // Triangle indices count from the list's first vertex: with firstVertex 100, index 2
            // means vertex 102.
            for (int k = 0; k < 3; ++k) p[k] = vertices[static_cast<int>(list.firstVertex + tri.vertices[k])];
            if (boxes) {
                mBox& box = walkable ? walkBox : blockBox;
                // The boxes collect untransformed corners, because AddBox applies the frame
                // itself.
                for (const mVec3& q : p) box.Extend(q);
                continue;
            }
            // The copy keeps the input intact while q is being overwritten with the result.
            for (mVec3& q : p) q.Xform(mVec3(q), frame);
            target->AddTri(p[0], p[1], p[2], id, config.step);
        }
    }
    if (boxes) {
        // A box that received no triangle, as when only counting, is still empty and AddBox drops
        // it.
        AddBox(walkBox, frame, dynamic, handle, true, id);
        AddBox(blockBox, frame, dynamic, handle, false, id);
    }
    if (dynamic) Project(&temporary, config.height, dynamic, handle);
}

void eNavMesh::AddBox(const mBox& box, const mOCS& frame, bool dynamic, const cHandle& handle, bool walkable,
                      unsigned char id) const {
    if (box.IsEmpty()) return;
    cLockRef lock(s_lock, true);
    if (!s_dataWalkable || !s_dataCollider) return;
    static constexpr int kCorners[12][3] = {{0, 1, 2}, {2, 1, 3}, {7, 5, 6}, {6, 5, 4}, {3, 7, 2}, {2, 7, 6},
                                            {0, 4, 1}, {1, 4, 5}, {0, 2, 4}, {4, 2, 6}, {3, 1, 7}, {7, 1, 5}};
    mVec3 corners[8];
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: 4 for the x maximum, 2 for y, 1 for z. Corner 5 is thus
        // maximum x, minimum y, maximum z; kCorners relies on this numbering.
        const mVec3 local((k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                          (k & 1) ? box.max.z : box.min.z);
        corners[k].Xform(local, frame);
    }
    const eProjectConfig config = GetProjectConfig();
    eContainer temporary;
    eContainer* target = handle.Get() ? &temporary : walkable ? s_dataWalkable : s_dataCollider;
    for (const auto& t : kCorners) target->AddTri(corners[t[0]], corners[t[1]], corners[t[2]], id, config.step);
    // A walkable box of an obstacle stays out of the mesh.
    if (dynamic && !walkable) Project(&temporary, config.height, dynamic, handle);
}

// --- Outline -------------------------------------------------------------------------

eNavMesh::eTri* eNavMesh::ProjectMaskTri(eEdge* edge, const mVec3& direction) {
    // Picks the one triangle at the edge that stands for the visible surface. Those facing away
    // from the viewer are masked on the way, which also leaves them out when another edge reaches
    // them.
    eTri* best = nullptr;
    float bestScore = 0.0f;
    for (eTri* t = edge->firstTri; t; t = t->nextTri[t->GetEdgeIndex(edge)]) {
        if (t->IsMasked()) continue;
        mVec3 n;
        t->GetNormal(&n);
        float s = n.Dot(direction);
        if (s >= kFacing) {
            t->SetMasked(true);
            continue;
        }
        // The steepest triangle still facing the viewer scores lowest.
        if (s < 0.0f) s = -2.0f - s;
        // With the view straight down, a level top has s = -1 and scores -1, while a steep face
        // with s = -0.1 scores -1.9 and wins. Faces seen edge-on score about 0 and are chosen only
        // when none faces up.
        if (!best || s < bestScore) {
            best = t;
            bestScore = s;
        }
    }
    return best;
}

// A masked edge is not part of the outline. External edges stay unmasked without any look at their
// triangles' normals.
void eNavMesh::ProjectMaskEdges(eContainer* source, const mVec3& direction) {
    for (auto it = source->GetEdges().First(); it; ++it) {
        eEdge* edge = *it;
        if (edge->IsExternal()) {
            edge->SetMasked(false);
            continue;
        }
        eTri* t1 = ProjectMaskTri(edge, direction);
        eTri* t2 = t1 ? edge->GetTraverseTri(t1) : nullptr;
        if (!t1 || !t2) {
            edge->SetMasked(true);
            continue;
        }
        mVec3 n1, n2;
        t1->GetNormal(&n1);
        t2->GetNormal(&n2);
        const bool up1 = n1.Dot(direction) < -kFacing;
        const bool up2 = n2.Dot(direction) < -kFacing;
        // On the outline exactly where the surface turns from facing up to not.
        edge->SetMasked(up1 == up2);
    }
}

// --- Projection ----------------------------------------------------------------------

eNavMesh::eProjectFinder::eProjectFinder(eTri* source_, float height_, bool dynamic_, const cHandle& handle_,
                                         eContainer* target_, eEdgeSet* affected_)
    : direction(0.0f, 0.0f, -1.0f),
      height(height_),
      source(source_),
      dynamic(dynamic_),
      handle(handle_),
      target(target_),
      affected(affected_) {}

// Cuts at most one piece of the source triangle's outline into tri. The result true stops the
// container's walk; false lets it go on to the next triangle.
bool eNavMesh::eProjectFinder::OnFound(eTri* tri) {
    mVec3 n;
    tri->GetNormal(&n);
    // Only triangles facing up are cut. Written as a negation, the test also turns away a normal
    // that is not a number.
    if (!(n.Dot(direction) < -kFacing)) return false;
    eRawTri w;
    GetRawTri(tri, &w);
    // The two planes bound a slab from the walkable triangle up to the given height, measured
    // vertically. On a 60 degree slope a height of 2 therefore leaves a slab only 1 thick across.
    const mPlane lower(n, n.Dot(w.p[0]));
    mVec3 top;
    top.AddScaled(w.p[0], direction, -height);
    mVec3 down;
    down.Negate(n);
    const mPlane upper(down, down.Dot(top));

    int count = 0;
    mVec3 points[kMaxClipPoints];
    bool flags[kMaxClipPoints];
    // What is left of the source triangle inside the slab is a polygon; parts below the ground or
    // too high above it play no part.
    if (!ClipTriangle(source, lower, upper, &count, points, flags)) return false;
    for (int i = 0; i < count; ++i) {
        if (flags[i]) continue;
        const mVec3& a = points[i];
        // Side i runs to the next point and wraps round: of 4 points, side 3 joins point 3 to
        // point 0.
        const mVec3& b = points[(i + 1) % count];
        mVec3 along = b - a;
        along.Normalize();
        // Seen from above a vertical edge is a point.
        if (mAbs(mAbs(along.Dot(direction)) - 1.0f) <= kFacing) continue;
        eRawEdge projected;
        // Both ends are dropped vertically onto the triangle's plane, and ClipEdge then keeps the
        // stretch that lies within the triangle.
        ProjectPlaneDir(lower, a, direction, &projected.a, false);
        ProjectPlaneDir(lower, b, direction, &projected.b, false);
        if (projected.a.ApproxEqual(projected.b, kSameEnd)) continue;
        eRawEdge segment;
        if (!ClipEdge(w, n, projected, &segment)) continue;
        mVec3 snappedA, snappedB;
        const unsigned int codeA = TessellateClassify(tri, segment.a, &snappedA);
        const unsigned int codeB = TessellateClassify(tri, segment.b, &snappedB);
        // Tested again because classifying may move the ends: two that were apart can snap to the
        // same place.
        if (snappedA.ApproxEqual(snappedB, kSameEnd)) continue;
        const eRawEdge snapped{snappedA, snappedB};
        if (Tessellate(tri, snapped, codeA, codeB, target, dynamic, handle, affected)) {
            // The mesh has been altered, so tri and the remaining sides are not used any further.
            // Project searches again and takes those sides up in a later pass.
            changed = true;
            return true;
        }
    }
    return false;
}

// Masks the source's inner edges first, then offers each source triangle to the walkable triangles
// beneath it, and simplifies the touched edges last. The source is consumed: it is empty on
// return, unless the early return finds nothing to do.
void eNavMesh::Project(eContainer* source, float height, bool dynamic, const cHandle& handle) {
    cLockRef lock(s_lock, true);
    if (!source->GetNumTris() || !s_dataWalkable) return;
    const mVec3 direction(0.0f, 0.0f, -1.0f);
    ProjectMaskEdges(source, direction);
    const float margin = GetMargin();
    eEdgeSet affected;
    // Source triangles in the order of their edges' creation, not of their
    // addresses, so that one obstacle cuts the same mesh in every run.
    cSet<SourceTri, eAllocator> order;
    for (auto ids = source->GetTris().First(); ids; ++ids)
        for (auto it = ids->GetValue().First(); it; ++it) order.Add(SourceTri(*it));
    for (auto it = order.First(); it; ++it) {
        eTri* tri = it->tri;
        eVert* v[3];
        tri->GetVerts(v);
        mBox box;
        box.SetEmpty();
        for (eVert* vert : v) {
            box.Extend(vert->position);
            mVec3 below;
            // The search reaches down by the full height: a triangle between z 1 and 3 with height
            // 2 looks from -1 to 3, before the margin is added.
            below.AddScaled(vert->position, direction, height);
            box.Extend(below);
        }
        box.Grow(mVec3(margin, margin, margin));
        eProjectFinder finder(tri, height, dynamic, handle, s_dataWalkable, &affected);
        // Each change of the mesh ends the walk: the tree it walked has moved.
        for (int pass = 0; pass < kMaxProjectPasses; ++pass) {
            // Reset for each pass, or one cut would keep the loop running to its limit. A pass
            // without a cut means this source triangle is finished.
            finder.changed = false;
            s_dataWalkable->Find(box, finder);
            if (!finder.changed) break;
        }
    }
    eEdgeList list;
    // Runs once after all source triangles, since the finders share one set of affected edges and
    // simplifying earlier could disturb edges still being cut.
    Simplify(s_dataWalkable, &affected, 0.0f, &list);
    source->RemoveAll();
}
