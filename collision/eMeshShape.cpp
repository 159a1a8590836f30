// Mesh shapes: stored form with every index checked, copies, masks and surfaces over
// the tri lists, projections, casts on one tri list, sweeps and the support feature of
// one triangle.
#include "collision/eMeshShape.h"

#include <cfloat>

#include "collision/eCollision.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionMask.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eCylinderShape.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eVectorLanes.h"
#include "math/mCollideInfo.h"
#include "math/mBlockForms.h"
#include "math/mCollideHit.h"
#include "math/mRay.h"
#include "math/mTriangle.h"
#include "scene/eGeom.h"

// Keeps triangle geometry in seven tables that refer to each other by index, and answers collision
// queries against them. Read fills the tables in stored order and keeps them once IsConsistent has
// followed their indices; the queries then index with few tests of their own. The casts and
// GetSweptContacts take one tri list by info.pieceIndex, reach its triangles through the list's
// bases, and return false when that index is past the table. The pair overloads hold no geometry
// code and pass the work to the other shape or to eCollision. Projections use the root node's box,
// while snap heights and the containing sphere go over the vertices.
cDEFINE_TYPE(eMeshShape, eShape, 556, "MeshShape", nullptr, nullptr, 16, 0);

// --- Packed normals ---------------------------------------------------------------------------

mVec3 eMeshShapeNormal::Get() const {
    // Signed, so that the right shifts below copy the sign bit down. The word 0xC0000100 gives x =
    // -512, y = 0 and z = 256, which is the direction (-1, 0, 1); nothing here brings the result
    // to unit length.
    const int32_t word = static_cast<int32_t>(bits);
    // Each field moved to the top of the word, then shifted down with its sign.
    const int32_t x = word >> 21;
    // Shifting left by 11 as unsigned pushes x out of the word before the signed shift brings y
    // down.
    const int32_t y = static_cast<int32_t>(bits << 11) >> 21;
    const int32_t z = static_cast<int32_t>(bits << 22) >> 22;
    return mVec3(static_cast<float>(x) / 512.0f, static_cast<float>(y) / 512.0f, static_cast<float>(z) / 256.0f);
}

// Inverse of Get for values in range: x and y from -1024 to 1023, z from -512 to 511. Larger
// values wrap instead of clamping, so an x of 1024 reads back as -1024.
uint32_t eMeshShapeNormal::Pack(int32_t x, int32_t y, int32_t z) {
    // x needs no mask because the shift drops its upper bits; y and z are masked so that the sign
    // bits of a negative value do not overwrite the neighbouring fields.
    return (static_cast<uint32_t>(x) << 21) | ((static_cast<uint32_t>(y) << 10) & 0x1FFC00u) |
           (static_cast<uint32_t>(z) & 0x3FFu);
}

// --- Stored form ------------------------------------------------------------------------------

eMeshShape::eMeshShape(cBase* owner) : eShape(owner) {}

eMeshShape::~eMeshShape() {}

// Empties the tables but leaves m_nFlags and the base shape's data as they are. With no tri lists
// the casts return false, and with no nodes GetProjectedMinMax falls back to the base shape.
void eMeshShape::Clear() {
    m_vertices.RemoveAll();
    m_normals.RemoveAll();
    m_planes.RemoveAll();
    m_triangles.RemoveAll();
    m_boxes.RemoveAll();
    m_nodes.RemoveAll();
    m_triLists.RemoveAll();
}

// Returns true only with complete tables whose indices have been checked; each failing path
// empties the tables first, so a half-read mesh is never left behind.
bool eMeshShape::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kMaxVersion);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base shape is not read from a block of an unsupported
    // version. Either failure skips the rest of the block.
    if (version < kMinVersion || version > kMaxVersion || !eShape::Read(file, pool)) {
        block.Skip();
        Clear();
        return false;
    }
    block.Read(m_nFlags);
    // Version 6 stores a box between the flags and the vertices. It is not kept, but must be read
    // to bring the stream to the vertex table.
    if (version == 6) {
        mBox dropped;
        block.Read(dropped);
    }
    // The tables follow one another in the stream in this order, so the calls cannot be
    // rearranged.
    ReadTable(block, m_vertices, 12, [&block](mVec3& v) { block.Read(v); });
    ReadTable(block, m_normals, 4, [&block, version](eMeshShapeNormal& n) {
        // Version 8 stores a normal as three integers, the earlier versions as the packed word.
        // Packing here gives the table one form in memory whatever the version.
        if (version == 8) {
            int32_t x = 0, y = 0, z = 0;
            block.Read(x);
            block.Read(y);
            block.Read(z);
            n.bits = eMeshShapeNormal::Pack(x, y, z);
        } else {
            block.Read(n.bits);
        }
    });
    ReadTable(block, m_planes, 16, [&block](mPlane& p) { block.Read(p); });
    // Eight 16-bit fields make the 16 bytes given for one element; the offsets mean nothing until
    // a tri list adds its bases.
    ReadTable(block, m_triangles, 16, [&block](eMeshShapeTriangle& t) {
        block.Read(3, t.vertices);
        block.Read(3, t.normals);
        block.Read(t.plane);
        block.Read(t.flags);
    });
    ReadTable(block, m_boxes, 24, [&block](mBox& b) { block.Read(b); });
    ReadTable(block, m_nodes, 8, [&block](eMeshShapeNode& n) {
        block.Read(n.contents);
        block.Read(n.box);
    });
    // Five 32-bit fields and two 16-bit ones make 24 bytes. The field order here is the stored
    // order.
    ReadTable(block, m_triLists, 24, [&block](eMeshShapeTriList& l) {
        block.Read(l.firstTriangle);
        block.Read(l.firstVertex);
        block.Read(l.firstPlane);
        block.Read(l.firstNormal);
        block.Read(l.box);
        block.Read(l.countAndFlags);
        block.Read(l.surface);
    });
    // The walks and casts trust these indices: a mesh naming past a table is refused.
    if (!block.IsDamaged() && !IsConsistent()) block.MarkDamaged();
    // A failed index check was turned into damage above, so short data and bad indices leave
    // through this one exit.
    if (block.IsDamaged()) {
        Clear();
        return false;
    }
    return true;
}

// Checks the tri lists with their triangles first, then the nodes. The sums are made in 64 bits
// because a 32-bit base plus an offset could wrap: 0xFFFFFFFF + 1 would become 0 and pass. The
// surface index is not checked here, as the surface sets are not part of the mesh.
bool eMeshShape::IsConsistent() const {
    const uint64_t vertices = static_cast<uint64_t>(m_vertices.GetSize());
    const uint64_t normals = static_cast<uint64_t>(m_normals.GetSize());
    const uint64_t planes = static_cast<uint64_t>(m_planes.GetSize());
    const uint64_t triangles = static_cast<uint64_t>(m_triangles.GetSize());
    const uint64_t boxes = static_cast<uint64_t>(m_boxes.GetSize());
    const uint64_t nodes = static_cast<uint64_t>(m_nodes.GetSize());
    const int lists = m_triLists.GetSize();
    for (int i = 0; i < lists; ++i) {
        const eMeshShapeTriList& l = m_triLists[i];
        if (l.box >= boxes) return false;
        // The leaf-end bit shares the word with the count: 0x0085 is a list of 5 triangles that
        // also ends its leaf.
        const uint64_t count = static_cast<uint64_t>(l.GetNumTriangles());
        // The sum is one past the last triangle, so it may equal the table size; an empty list may
        // therefore start at the very end.
        if (l.firstTriangle + count > triangles) return false;
        for (uint64_t k = 0; k < count; ++k) {
            const eMeshShapeTriangle& t = m_triangles[static_cast<int>(l.firstTriangle + k)];
            for (int c = 0; c < 3; ++c) {
                if (l.firstVertex + uint64_t{t.vertices[c]} >= vertices) return false;
                if (l.firstNormal + uint64_t{t.normals[c]} >= normals) return false;
            }
            if (l.firstPlane + uint64_t{t.plane} >= planes) return false;
        }
    }
    for (int i = 0; i < m_nodes.GetSize(); ++i) {
        const eMeshShapeNode& n = m_nodes[i];
        if (n.box >= boxes) return false;
        const uint64_t first = n.GetIndex();
        if (!n.IsLeaf()) {
            // Children lie side by side. Contents of 0xC0000005 mark two children, nodes 5 and 6,
            // so the table needs at least 7 nodes.
            if (first + static_cast<uint64_t>(n.GetNumChildren()) > nodes) return false;
            continue;
        }
        // The leaf's run ends at the first list carrying the leaf-end flag.
        int t = static_cast<int>(first);
        // Must come before the loop, which reads list t before it compares t with the table size.
        if (first >= static_cast<uint64_t>(lists)) return false;
        // Without a flagged list the walk would run off the table, so reaching the end refuses the
        // mesh.
        while (!m_triLists[t].IsLeafEnd())
            if (++t >= lists) return false;
    }
    return true;
}

// A source that is not a mesh leaves this one unchanged. Members are copied one by one, so a new
// table has to be added here as well.
void eMeshShape::AssignCopy(const cBase* source) {
    const eMeshShape* other = dcast<const eMeshShape*>(source);
    if (!other) return;
    eShape::operator=(*other);
    m_vertices = other->m_vertices;
    m_normals = other->m_normals;
    m_planes = other->m_planes;
    m_triangles = other->m_triangles;
    m_boxes = other->m_boxes;
    m_nodes = other->m_nodes;
    m_triLists = other->m_triLists;
    m_nFlags = other->m_nFlags;
}

// --- Surfaces ---------------------------------------------------------------------------------

unsigned int eMeshShape::GetAllCollisionMasks(const eCollisionMaskSet* set) const {
    // No set means no bits. A surface for which the set returns no mask adds nothing to the
    // result.
    if (!set) return 0;
    unsigned int bits = 0;
    for (int i = 0; i < m_triLists.GetSize(); ++i)
        if (const eCollisionMask* mask = set->GetMask(m_triLists[i].surface)) bits |= mask->GetCollisionBits();
    return bits;
}

bool eMeshShape::HasHardSurface(const eSurfacePropertySet* set) const {
    if (!set) return false;
    for (int i = 0; i < m_triLists.GetSize(); ++i) {
        const int s = m_triLists[i].surface;
        // Surfaces past the end of the set are passed over and count neither as hard nor as soft.
        if (s >= set->GetSize()) continue;
        // A surface within the set but without a property object counts as hard, just like one
        // whose soft flag is clear.
        const eSurfaceProperty* p = set->Get(s).GetSubObject(0);
        if (!p || !p->GetSurfaceFlag(eSurfaceProperty::kSoft)) return true;
    }
    return false;
}

// --- Casts ------------------------------------------------------------------------------------

void eMeshShape::GetTriangle(const eMeshShapeTriList& list, int i, mTriangle* out) const {
    // The 16-bit offsets are added to the list's 32-bit bases: firstVertex 70000 with offset 5
    // names vertex 70005. Nothing is range-checked here; the caller keeps i below GetNumTriangles,
    // and the indices rely on IsConsistent.
    const eMeshShapeTriangle& t = m_triangles[static_cast<int>(list.firstTriangle) + i];
    out->V0 = m_vertices[static_cast<int>(list.firstVertex + t.vertices[0])];
    out->V1 = m_vertices[static_cast<int>(list.firstVertex + t.vertices[1])];
    out->V2 = m_vertices[static_cast<int>(list.firstVertex + t.vertices[2])];
    out->plane = m_planes[static_cast<int>(list.firstPlane + t.plane)];
    out->flags = t.flags;
}

// Tests one tri list with the Möller-Trumbore method, leaving the barycentric values scaled by the
// determinant so that the division is made only for triangles the ray's line passes through.
// point, normal and t are written only on a hit.
bool eMeshShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const {
    if (info.pieceIndex >= static_cast<unsigned int>(m_triLists.GetSize())) return false;
    const eMeshShapeTriList& list = m_triLists[static_cast<int>(info.pieceIndex)];
    // Starts at the ray's length and shrinks with each accepted hit. With a length of 10, a hit at
    // 4 makes a later triangle at 7 fail; one at exactly 4 still replaces the earlier hit.
    float best = ray.GetMaxDistance();
    // Pieces gathered by one cull around several rays mostly lie apart from each: a
    // list whose box stands clear of the ray's by more than any rounding of the
    // triangle test can bridge holds no hit.
    // The same holds for each triangle's own box.
    const bool bounded = best < 1e8f;
    mVec3 spanLo(0.0f, 0.0f, 0.0f), spanHi(0.0f, 0.0f, 0.0f);
    // A ray of 1e8 or longer gets no span, and both box tests are left out for it.
    if (bounded) {
        const mVec3 end = ray.start + ray.dir * best;
        for (int a = 0; a < 3; ++a) {
            const float lo = mMin(ray.start[a], end[a]), hi = mMax(ray.start[a], end[a]);
            // The margin grows with the coordinates, as float rounding does. A span from 100 to
            // 104 is widened by 0.001 + 0.0001 * 204 = 0.0214 on either side.
            const float margin = 1e-3f + 1e-4f * (mAbs(lo) + mAbs(hi));
            spanLo[a] = lo - margin;
            spanHi[a] = hi + margin;
        }
        // A box index past the table costs the list its early rejection but does not stop the
        // cast.
        if (list.box < static_cast<unsigned int>(m_boxes.GetSize())) {
            const mBox& box = m_boxes[static_cast<int>(list.box)];
            for (int a = 0; a < 3; ++a)
                if (spanLo[a] > box.max[a] || spanHi[a] < box.min[a]) return false;
        }
    }
    // Element 0 may be taken only from a table that has one. The null pointers go unused when the
    // list has no triangles.
    const mVec3* v = m_vertices.GetSize() ? &m_vertices[0] : nullptr;
    const eMeshShapeTriangle* tris = m_triangles.GetSize() ? &m_triangles[0] : nullptr;
    bool hit = false;
    // Every vehicle's wheel rays test every triangle near it: the vectors are worked
    // on four lanes at once, the arithmetic that of mVec3's operations lane by lane.
    using namespace lanes;
    const Lanes dir = LoadXyz(ray.dir);
    const Lanes start = LoadXyz(ray.start);
    // The edges of the nearest triangle so far, kept so that the normal is computed once after the
    // loop and not for each closer hit.
    Lanes bestE1 = _mm_setzero_ps(), bestE2 = _mm_setzero_ps();
    const Lanes lo = LoadXyz(spanLo), hi = LoadXyz(spanHi);
    const int count = list.GetNumTriangles();
    for (int i = 0; i < count; ++i) {
        const eMeshShapeTriangle& tri = tris[list.firstTriangle + i];
        const Lanes a = LoadXyz(v[list.firstVertex + tri.vertices[0]]);
        const Lanes b = LoadXyz(v[list.firstVertex + tri.vertices[1]]);
        const Lanes c = LoadXyz(v[list.firstVertex + tri.vertices[2]]);
        if (bounded) {
            const Lanes low = _mm_min_ps(a, _mm_min_ps(b, c)), high = _mm_max_ps(a, _mm_max_ps(b, c));
            // One separated axis is enough to drop the triangle. The mask covers all four lanes,
            // so the spare lane that LoadXyz fills must never compare as apart.
            if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(low, hi), _mm_cmplt_ps(high, lo)))) continue;
        }
        const Lanes e1 = _mm_sub_ps(b, a);
        const Lanes e2 = _mm_sub_ps(c, a);
        const Lanes p = Cross(dir, e2);
        // Positive when the ray runs against e1 x e2, which is a front face. For corners (0,0,0),
        // (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 2) along (0, 0, -1), det is 1, u and w are
        // 0.25 each, and the distance below comes to 2.
        const float det = Dot(e1, p);
        const Lanes s = _mm_sub_ps(start, a);
        Lanes q;
        if (det > 0.0f) {
            const float u = Dot(s, p);
            // The limits are inclusive, so a ray through an edge shared by two triangles is not
            // lost between them.
            if (u < 0.0f || u > det) continue;
            q = Cross(s, e1);
            const float w = Dot(dir, q);
            if (w < 0.0f || u + w > det) continue;
        } else {
            // Reached for zero and negative determinants, and for NaN, which fails both
            // comparisons and is skipped. A back face must pass the threshold, while a front face
            // is taken at any positive value.
            if (!info.checkBackfaces || !(det < kBackfaceDeterminant)) continue;
            const float u = Dot(s, p);
            // With a negative det the inside test is mirrored: u, w and their sum must lie between
            // det and 0.
            if (u < det || u > 0.0f) continue;
            q = Cross(s, e1);
            const float w = Dot(dir, q);
            if (w > 0.0f || u + w < det) continue;
        }
        // Numerator and det share their sign for a triangle ahead of the start, so both facings
        // give a positive distance.
        const float d = Dot(e2, q) / det;
        if (d < 0.0f || d > best) continue;
        best = d;
        bestE1 = e1;
        bestE2 = e2;
        hit = true;
    }
    if (!hit) return false;
    *t = best;
    point->AddScaled(ray.start, ray.dir, best);
    // Follows the winding of the triangle. A hit on a back face is not flipped, so its normal
    // points the same way as the ray travels.
    mVec3 bestNormal = ToVec3(Cross(bestE1, bestE2));
    bestNormal.Normalize();
    *normal = bestNormal;
    return true;
}

// Sweeps the sphere against each triangle of the list and keeps the nearest hit; the first of
// several at equal distance stays.
bool eMeshShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                            mVec3* point, mVec3* normal, float* t) const {
    if (info.pieceIndex >= static_cast<unsigned int>(m_triLists.GetSize())) return false;
    const eMeshShapeTriList& list = m_triLists[static_cast<int>(info.pieceIndex)];
    float best = FLT_MAX;
    bool found = false;
    for (int i = 0; i < list.GetNumTriangles(); ++i) {
        mTriangle tri;
        GetTriangle(list, i, &tri);
        mCollideHit hit;
        if (!sphere.Collide(sweep, tri, &hit, nullptr)) continue;
        found = true;
        if (hit.distance < best) {
            best = hit.distance;
            *point = hit.position;
            *normal = hit.normal;
        }
    }
    if (found) *t = best;
    return found;
}

namespace {
// Beyond the touching tolerance of the sphere sweeps.
constexpr float kSweptMargin = 1e-3f;
}  // namespace

// Reports each hit to the collector instead of picking the nearest, and returns whether there was
// one. A triangle met by two spheres gives two contacts.
bool eMeshShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                  const eCollisionInfo& info, eContactCollector* collector) const {
    if (info.pieceIndex >= static_cast<unsigned int>(m_triLists.GetSize())) return false;
    const eMeshShapeTriList& list = m_triLists[static_cast<int>(info.pieceIndex)];
    const eGeom* geom = info.geom;
    // The box the spheres sweep through: a triangle outside it cannot be met, which
    // spares the sweep test most of a list.
    mBox reach;
    // An empty box lets the first Extend set the bounds; otherwise some other region would be
    // joined into them.
    reach.SetEmpty();
    for (int k = 0; k < count; ++k) {
        // A sphere of radius 0.3 moving in x from 1 to 3 reaches from 0.699 to 3.301, so a
        // triangle it merely touches is still tested.
        const float r = spheres[k].radius + kSweptMargin;
        mBox b;
        b.SetEmpty();
        b.Extend(sweeps[k].start);
        b.Extend(sweeps[k].end);
        b.Grow(mVec3(r, r, r));
        reach.Extend(b);
    }
    bool added = false;
    for (int i = 0; i < list.GetNumTriangles(); ++i) {
        const eMeshShapeTriangle& t = m_triangles[static_cast<int>(list.firstTriangle) + i];
        const mVec3& a = m_vertices[static_cast<int>(list.firstVertex + t.vertices[0])];
        const mVec3& b = m_vertices[static_cast<int>(list.firstVertex + t.vertices[1])];
        const mVec3& c = m_vertices[static_cast<int>(list.firstVertex + t.vertices[2])];
        // Separation on a single axis is enough, and a triangle that just touches the box goes on
        // to the full test.
        if (mMin(a.x, mMin(b.x, c.x)) > reach.max.x || mMax(a.x, mMax(b.x, c.x)) < reach.min.x ||
            mMin(a.y, mMin(b.y, c.y)) > reach.max.y || mMax(a.y, mMax(b.y, c.y)) < reach.min.y ||
            mMin(a.z, mMin(b.z, c.z)) > reach.max.z || mMax(a.z, mMax(b.z, c.z)) < reach.min.z)
            continue;
        // Built only for triangles that survive the box test, since it also copies the plane and
        // flags.
        mTriangle tri;
        GetTriangle(list, i, &tri);
        for (int k = 0; k < count; ++k) {
            mCollideHit hit;
            mTriangle::mTriColPos feature = mTriangle::kFace;
            if (!spheres[k].Collide(sweeps[k], tri, &hit, &feature)) continue;
            // Surface and mask come from the geom through info.surfaceIndex, not from the tri
            // list. Without a geom the contact carries default ones.
            const eSurfacePropertyTable::Pair surface =
                geom ? geom->GetSurfaceProperty(info.surfaceIndex) : eSurfacePropertyTable::Pair();
            const cHandleT<eCollisionMask> mask =
                geom ? geom->GetCollisionMask(info.surfaceIndex) : cHandleT<eCollisionMask>();
            collector->AddContactPoint(eContactCollector::kHard, hit.contact, hit.normal, hit.distance, geom, this,
                                       info.colliderIndex, static_cast<int>(info.pieceIndex), surface, mask,
                                       feature, tri, false);
            added = true;
        }
    }
    return added;
}

// --- Pairs ------------------------------------------------------------------------------------

bool eMeshShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Double dispatch: here the type of this is known, so calling back on other selects its mesh
    // overload. Sub-shapes and frames change places along with the shapes.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eBoxShape* other, int subShape, int, const mOCS& frame, const mOCS& otherFrame,
                         eCollisionContactInfo* info) const {
    // The eCollision routine takes the mesh second, so the frames are passed in exchanged order
    // and the result goes through Swapped. The overloads below follow the same pattern.
    return Swapped(eCollision::BoxMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eSphereShape* other, int subShape, int, const mOCS& frame, const mOCS& otherFrame,
                         eCollisionContactInfo* info) const {
    return Swapped(eCollision::SphereMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eMultiSphereShape* other, int subShape, int, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::MultiSphereMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eCapsuleShape* other, int subShape, int, const mOCS& frame, const mOCS& otherFrame,
                         eCollisionContactInfo* info) const {
    return Swapped(eCollision::CapsuleMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eCylinderShape* other, int subShape, int, const mOCS& frame, const mOCS& otherFrame,
                         eCollisionContactInfo* info) const {
    return Swapped(eCollision::ShapeMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eConvexHullShape* other, int subShape, int, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::ConvexHullMesh(other, this, subShape, otherFrame, frame, info), info);
}

bool eMeshShape::Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Both sub-shapes matter here: otherSubShape picks within the compound, subShape the tri list.
    // They are passed in the order of the shapes.
    return Swapped(eCollision::CompoundMesh(other, this, otherSubShape, subShape, otherFrame, frame, info), info);
}

// Reports no contact and leaves info untouched, which ends the dispatch for a pair of meshes.
bool eMeshShape::Collide(const eMeshShape*, int, int, const mOCS&, const mOCS&, eCollisionContactInfo*) const {
    return false;
}

// --- Bounds and mass --------------------------------------------------------------------------

void eMeshShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

void eMeshShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    if (m_nodes.GetSize() == 0) {
        eShape::GetProjectedMinMax(axis, frame, min, max);
        return;
    }
    // Node 0 is the root, so its box stands for the whole mesh and no vertex is visited. The
    // interval may be wider than the one GetColliderSnapHeight finds.
    const mBox& root = m_boxes[static_cast<int>(m_nodes[0].box)];
    mVec3 centre, half, world;
    root.GetCenter(&centre);
    root.GetSize(&half);
    half.Scale(half, 0.5f);
    world.Xform(centre, frame);
    const float c = axis.Dot(world);
    // Half the width of the turned box along the axis. With half sizes (2, 1, 1), a frame turned
    // 45 degrees about z and the world x axis, it is 0.707 * 2 + 0.707 * 1, about 2.12.
    const float r = mAbs(axis.Dot(frame.basis.X)) * half.x + mAbs(axis.Dot(frame.basis.Y)) * half.y +
                    mAbs(axis.Dot(frame.basis.Z)) * half.z;
    *min = c - r;
    *max = c + r;
}

// Transforms each vertex, so the cost grows with the mesh, unlike the box projection above.
void eMeshShape::GetColliderSnapHeight(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int i = 0; i < m_vertices.GetSize(); ++i) {
        mVec3 p;
        p.Xform(m_vertices[i], frame);
        const float d = axis.Dot(p);
        lo = mMin(lo, d);
        hi = mMax(hi, d);
    }
    // Without vertices the bounds would stay inverted at FLT_MAX and -FLT_MAX, so a zero interval
    // is returned instead.
    if (m_vertices.GetSize() == 0) lo = hi = 0.0f;
    *min = lo;
    *max = hi;
}

// A zero inverse inertia acts as an infinite inertia: no torque can turn the mesh. The scale
// therefore has no effect.
void eMeshShape::ComputeMassProperties(float) { m_invInertia.Zero(); }

void eMeshShape::ComputeVolume() { m_fVolume = 0.0f; }

// The centre is fixed at the origin, so vertices along x from 10 to 12 give radius 12, not 1.
// Squared lengths are compared so that one square root is enough; an empty mesh gets radius 0.
void eMeshShape::ComputeMinContainingSphere() {
    float farthest = 0.0f;
    for (int i = 0; i < m_vertices.GetSize(); ++i) farthest = mMax(farthest, m_vertices[i].LengthSquared());
    m_containingSphere = mSphere(mVec3(0.0f, 0.0f, 0.0f), mSqrt(farthest));
}

// The negative radius says that nothing is contained; a radius of 0 would still describe a point.
void eMeshShape::ComputeMaxContainedSphere() { m_containedSphere = mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f); }

// --- Support ----------------------------------------------------------------------------------

void eMeshShape::GetLocalSupport(const mVec3* vertices, const mVec3* edgeDirections, const mVec3& normal,
                                 unsigned int edgeFlags, const mVec3& dir, eCollisionSupport* support) {
    // Holds for dir along or against the normal, and supposes both are unit vectors. The whole
    // triangle is then the support.
    if (mAbs(mAbs(dir.Dot(normal)) - 1.0f) <= eShape::kParallelTolerance) {
        for (int i = 0; i < 3; ++i) {
            support->points[i] = vertices[i];
            support->ids[i] = i;
        }
        support->numPoints = 3;
        support->numIds = 3;
        support->type = eCollisionSupport::kTriangle;
        support->faceId = 0;
        // Keeps the edge bits and drops the corner bits: flags of 0x2B leave a mask of 3.
        support->edgeMask = edgeFlags & 7u;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        mVec3 w;
        // Lies in the triangle's plane and points out across the edge. For an edge along x and a
        // normal along z it is (0, -1, 0), so a dir of (0, 1, 0) selects that edge.
        w.Cross(edgeDirections[i], normal);
        if (w.Dot(dir) < 0.0f && mAbs(edgeDirections[i].Dot(dir)) <= eShape::kPerpendicularTolerance) {
            // The modulo closes the loop: edge 2 runs from vertex 2 back to vertex 0. The first
            // edge that qualifies is taken.
            support->SetEdge(3, vertices, i, (i + 1) % 3, edgeFlags & (1u << i));
            return;
        }
    }
    // Neither face nor edge fits, so the corner with the smallest projection on dir is the
    // support; on a tie the lower index stays.
    int best = 0;
    float least = vertices[0].Dot(dir);
    for (int i = 1; i < 3; ++i) {
        const float d = vertices[i].Dot(dir);
        if (d < least) {
            least = d;
            best = i;
        }
    }
    support->SetPoint(3, vertices, best);
}
