// Convex hull shapes: stored form, run-time building, mass properties through the
// hull builder, projections, supports, fan-triangle casts and the pair dispatch.
#include "collision/eConvexHullShape.h"

#include <cfloat>

#include "collision/eCollision.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eConvexHullUtil.h"
#include "collision/eDragAreaUtil.h"
#include "collision/eSurfaceProperty.h"
#include "math/mCollideInfo.h"
#include "core/cBlockReaders.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mCollideHit.h"
#include "math/mPlane.h"
#include "math/mRay.h"
#include "math/mTriangle.h"
#include "scene/eGeom.h"

// Keeps a convex solid as vertices plus tables of faces and edges that refer to shared normals and
// directions by index. Read and MakeShape fill the tables and both pass them through IsConsistent,
// because the queries index the arrays without further checks. Volume, centre of mass and inertia
// come from a temporary eConvexHullUtil fed with the faces. Projections and supports turn the
// direction into the hull's own space and scan the stored data there, while casts and sweeps cut
// each face into a fan of triangles. The Collide overloads only put the pair in the order that the
// eCollision routines take.
cDEFINE_TYPE(eConvexHullShape, eShape, 558, "ConvexHullShape", nullptr, nullptr, 16, 16);

namespace {

// Directions that differ by less than this from one line share an entry.
constexpr float kSameLine = 0.00001f;

// The entry of `list` on the same line as d, or -1.
int FindLine(const cArray<mVec3>& list, const mVec3& d) {
    // For unit vectors the dot is 1 or -1 on the same line, so d and -d find the same entry: (0,
    // 0, -1) matches a stored (0, 0, 1). The tolerance allows an angle of about 0.26 degrees.
    for (int i = 0; i < list.GetSize(); ++i)
        if (mAbs(mAbs(d.Dot(list[i])) - 1.0f) <= kSameLine) return i;
    return -1;
}

}  // namespace

// --- Stored form and run-time building ------------------------------------------------------

void eConvexHullShape::Clear() {
    // A failed Read or MakeShape ends here, so a refused hull has no vertices, the case that the
    // projection, support and ray code tests for.
    m_vertices.RemoveAll();
    m_faceNormals.RemoveAll();
    m_edgeDirections.RemoveAll();
    m_indices.RemoveAll();
    m_faces.RemoveAll();
    m_edges.RemoveAll();
}

// Checks ranges only, not whether the solid is convex or closed. Any new table that refers to
// another by index needs its check here, as both ways of filling the shape rely on it.
bool eConvexHullShape::IsConsistent() const {
    const int vertices = m_vertices.GetSize();
    if (vertices > kMaxVertices) return false;
    for (int i = 0; i < m_indices.GetSize(); ++i)
        if (m_indices[i] >= vertices) return false;
    for (int i = 0; i < m_faces.GetSize(); ++i) {
        const ePolyFace& f = m_faces[i];
        // Fewer than three vertices span no plane and give no fan triangle. A face with first =
        // 250 and 10 vertices needs at least 260 indices.
        if (f.vertexCount < 3 || f.first + f.vertexCount > m_indices.GetSize()) return false;
        if (f.normalIndex >= m_faceNormals.GetSize()) return false;
    }
    for (int i = 0; i < m_edges.GetSize(); ++i) {
        const ePolyEdge& e = m_edges[i];
        if (e.a >= vertices || e.b >= vertices || e.directionIndex >= m_edgeDirections.GetSize()) return false;
    }
    return true;
}

bool eConvexHullShape::Read(cFile& file, cMemPool* pool) {
    const bool ok = ReadShape(file, pool, [this](cReadBlock& block) {
        // The order of these reads is the stored layout, so it can't change without changing the
        // data as well.
        block.Read(m_vertices);
        block.Read(m_faceNormals);
        block.Read(m_edgeDirections);
        block.Read(m_indices);
        ReadTable(block, m_faces, 4, [&block](ePolyFace& f) {
            block.Read(f.first);
            block.Read(f.vertexCount);
            block.Read(f.normalIndex);
            block.Read(f.reversed);
        });
        ReadTable(block, m_edges, 3, [&block](ePolyEdge& e) {
            block.Read(e.a);
            block.Read(e.b);
            block.Read(e.directionIndex);
        });
        // Indices from outside pick vertices and normals: one past its array is refused.
        if (!block.IsDamaged() && !IsConsistent()) block.MarkDamaged();
    });
    // A read that stops halfway may have filled some arrays already; emptying them all keeps a
    // partial hull from being used.
    if (!ok) Clear();
    return ok;
}

void eConvexHullShape::AssignCopy(const cBase* source) {
    // A source that the cast turns down leaves this shape as it was.
    if (const eConvexHullShape* other = dcast<const eConvexHullShape*>(source)) *this = *other;
}

// Builds the tables in order of need: vertices first, since edge directions and face normals are
// computed from them. The old shape is cleared at the start, so a refused call leaves an empty
// hull and not the previous one.
bool eConvexHullShape::MakeShape(int vertexCount, int edgeCount, int indexCount, int faceCount, const mVec3* vertices,
                                 const unsigned char* edgePairs, const unsigned char* indices,
                                 const unsigned char* faceSizes) {
    Clear();
    // With at most 256 edges and 256 faces there are at most 256 distinct directions and normals,
    // so the highest index is 255 and fits the unsigned char it is stored in.
    if (vertexCount < 0 || vertexCount > kMaxVertices || edgeCount < 0 || edgeCount > 256 || indexCount < 0 ||
        indexCount > 256 || faceCount < 0 || faceCount > 256)
        return false;
    m_vertices.SetSize(vertexCount, mVec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < vertexCount; ++i) m_vertices[i] = vertices[i];

    m_edges.SetSize(edgeCount, ePolyEdge{});
    for (int i = 0; i < edgeCount; ++i) {
        ePolyEdge& e = m_edges[i];
        e.a = edgePairs[2 * i];
        e.b = edgePairs[2 * i + 1];
        // Has to come before the subtraction below, which reads both vertices; the later
        // IsConsistent would be too late.
        if (e.a >= vertexCount || e.b >= vertexCount) {
            Clear();
            return false;
        }
        mVec3 d = m_vertices[e.a] - m_vertices[e.b];
        d.Normalize();
        // The sign of the direction depends on which end is listed first, but FindLine ignores it,
        // so parallel edges share an entry: the twelve edges of a box need three.
        int found = FindLine(m_edgeDirections, d);
        if (found < 0) {
            found = m_edgeDirections.GetSize();
            m_edgeDirections.InsertAt(found, d);
        }
        e.directionIndex = static_cast<unsigned char>(found);
    }

    m_indices.SetSize(indexCount, 0);
    for (int i = 0; i < indexCount; ++i) m_indices[i] = indices[i];

    m_faces.SetSize(faceCount, ePolyFace{});
    int first = 0;
    for (int f = 0; f < faceCount; ++f) {
        ePolyFace& face = m_faces[f];
        // Keeps the three index reads below inside m_indices. As a face has at least three
        // entries, one in a full list of 256 starts at 253 at the latest, which fits the stored
        // byte.
        if (faceSizes[f] < 3 || first + faceSizes[f] > indexCount || first > 255) {
            Clear();
            return false;
        }
        face.first = static_cast<unsigned char>(first);
        face.vertexCount = faceSizes[f];
        // Only the first three indices are checked here, because the normal needs them at once;
        // the rest of the face waits for IsConsistent.
        if (m_indices[first] >= vertexCount || m_indices[first + 1] >= vertexCount ||
            m_indices[first + 2] >= vertexCount) {
            Clear();
            return false;
        }
        mVec3 n;
        // The normal rests on the first three vertices alone, so they must not lie on one line,
        // and their winding decides which way the face looks.
        n.MakeNormal(m_vertices[m_indices[first]], m_vertices[m_indices[first + 1]], m_vertices[m_indices[first + 2]]);
        // The top of a box stores (0, 0, 1); the bottom, with (0, 0, -1), finds that entry and is
        // marked reversed. A flat side therefore has to come in as one face, since a second face
        // with the same normal would be marked reversed as well.
        int found = FindLine(m_faceNormals, n);
        if (found < 0) {
            found = m_faceNormals.GetSize();
            m_faceNormals.InsertAt(found, n);
            face.reversed = 0;
        } else {
            // Two faces of a convex hull share a line only facing opposite ways.
            face.reversed = 1;
        }
        face.normalIndex = static_cast<unsigned char>(found);
        first += faceSizes[f];
    }
    if (!IsConsistent()) {
        Clear();
        return false;
    }
    FinishShape(true, 1.0f);
    return true;
}

// Makes a ten-sided prism along the local z axis. Its corners lie on the circle, so the flat sides
// are nearer: for radius 2 their middles are about 1.9 from the axis.
bool eConvexHullShape::MakeCylinder(float radius, float halfHeight) {
    // The corners are 36 degrees apart and run clockwise seen from +z; the winding of the sides
    // and caps below depends on that.
    static const float kRing[10][2] = {{0.309f, 0.951f},   {0.809f, 0.588f},   {1.0f, 0.0f},     {0.809f, -0.588f},
                                       {0.309f, -0.951f},  {-0.309f, -0.951f}, {-0.809f, -0.588f}, {-1.0f, 0.0f},
                                       {-0.809f, 0.588f},  {-0.309f, 0.951f}};
    mVec3 vertices[20];
    for (int i = 0; i < 10; ++i) {
        // Vertex i + 10 lies straight below vertex i, which the edge and face lists below count
        // on.
        vertices[i].Set(kRing[i][0] * radius, kRing[i][1] * radius, halfHeight);
        vertices[i + 10].Set(kRing[i][0] * radius, kRing[i][1] * radius, -halfHeight);
    }
    unsigned char edges[60];
    for (int i = 0; i < 10; ++i) {
        // The remainder closes the ring: after corner 9 comes corner 0.
        const int next = (i + 1) % 10;
        // Bytes 0 to 19 hold the top ring, 20 to 39 the bottom ring and 40 to 59 the uprights.
        edges[2 * i] = static_cast<unsigned char>(i);
        edges[2 * i + 1] = static_cast<unsigned char>(next);
        edges[20 + 2 * i] = static_cast<unsigned char>(10 + i);
        edges[20 + 2 * i + 1] = static_cast<unsigned char>(10 + next);
        edges[40 + 2 * i] = static_cast<unsigned char>(i);
        edges[40 + 2 * i + 1] = static_cast<unsigned char>(i + 10);
    }
    unsigned char indices[60];
    unsigned char sizes[12];
    for (int i = 0; i < 10; ++i) {
        const int next = (i + 1) % 10;
        // The first side is 0, 1, 11, 10, which is anticlockwise seen from outside, so its normal
        // points away from the axis like those of the caps.
        indices[4 * i] = static_cast<unsigned char>(i);
        indices[4 * i + 1] = static_cast<unsigned char>(next);
        indices[4 * i + 2] = static_cast<unsigned char>(next + 10);
        indices[4 * i + 3] = static_cast<unsigned char>(i + 10);
        sizes[i] = 4;
        indices[40 + i] = static_cast<unsigned char>(9 - i);  // top, anticlockwise from above
        // The ring order is clockwise from above and so anticlockwise from below, the side this
        // cap faces; it needs no reversal.
        indices[50 + i] = static_cast<unsigned char>(10 + i);
    }
    sizes[10] = sizes[11] = 10;
    // Opposite sides share a line, as do the two caps, so the 12 faces end up with 6 stored
    // normals.
    return MakeShape(20, 30, 60, 12, vertices, edges, indices, sizes);
}

// --- Mass properties ------------------------------------------------------------------------

int eConvexHullShape::GetFaceSizes(unsigned char sizes[256]) const {
    // The builders walk the index list face after face; faces stop where it ends.
    int faces = 0, entries = 0;
    // The walk ignores each face's first index, so the sizes match the index list only when faces
    // are stored back to back from index 0, as MakeShape lays them out. Entries of sizes past the
    // returned count are not written.
    for (; faces < m_faces.GetSize() && faces < 256; ++faces) {
        entries += m_faces[faces].vertexCount;
        if (entries > m_indices.GetSize()) break;
        sizes[faces] = m_faces[faces].vertexCount;
    }
    return faces;
}

void eConvexHullShape::RunConvexHullUtil(eConvexHullUtil* util) const {
    util->ClearTriangles();
    unsigned char sizes[256];
    const int faces = GetFaceSizes(sizes);
    // The addresses of the first vertex and index are taken only when there is a face, since an
    // empty array has no element 0. Finish runs either way, so callers can read the results of an
    // empty hull too.
    if (faces > 0) util->AddHull(&m_vertices[0], m_vertices.GetSize(), &m_indices[0], sizes, faces);
    util->Finish(m_fMass);
}

void eConvexHullShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame,
                                           float* volume, mVec3* centre) const {
    float min, max;
    // The hull's extent along the plane normal settles the two cheap cases, wholly above and
    // wholly below, and only a hull that crosses the plane pays for the clip.
    GetProjectedMinMax(plane.GetNormal(), frame, &min, &max);
    const eSubmersion where = Submerge(min, max, plane, m_fVolume, frame, volume, centre);
    if (where == kAbovePlane) return;
    unsigned char sizes[256];
    const int faces = GetFaceSizes(sizes);
    if (where == kBelowPlane) {
        // A hull wholly under the plane adds its whole surface to the drag. The caller may pass no
        // drag builder when it wants only the volume.
        if (drag && faces > 0) drag->AddHull(&m_vertices[0], m_vertices.GetSize(), &m_indices[0], sizes, faces);
        return;
    }
    if (faces == 0) {
        *volume = 0.0f;
        *centre = frame.position;
        return;
    }
    // The vertices are stored in the hull's own space, so the one plane is brought there instead
    // of moving every vertex out. The centroid of the clipped part then has to go back through the
    // frame.
    mPlane local;
    local.XformInv(plane, frame);
    eConvexHullUtil clipped;
    // A failed clip leaves the builder at volume 0 about the origin.
    eConvexHullUtil::ClipHull(local, &m_vertices[0], m_vertices.GetSize(), &m_indices[0], sizes, faces, &clipped,
                              drag);
    *volume = clipped.GetVolume();
    centre->Xform(clipped.GetCentroid(), frame);
}

void eConvexHullShape::ComputeVolume() {
    eConvexHullUtil util;
    RunConvexHullUtil(&util);
    m_fVolume = util.GetVolume();
}

void eConvexHullShape::ComputeCenterOfMass() {
    eConvexHullUtil util;
    RunConvexHullUtil(&util);
    m_localCenterOfMass = util.GetCentroid();
}

void eConvexHullShape::ComputeMassProperties(float inertiaScale) {
    eConvexHullUtil util;
    RunConvexHullUtil(&util);
    // The moments come from a builder finished with m_fMass, so the mass has to be set before this
    // is called.
    SetPrincipalInertia(util.GetPrincipalMoments(), inertiaScale);
}

void eConvexHullShape::ComputeMinContainingSphere() {
    float r2 = 0.0f;
    // The sphere sits on the shape's origin, not on its middle: vertices from x = 0 to x = 4 on
    // the axis give radius 4. Squares are compared so that one root at the end is enough.
    for (int i = 0; i < m_vertices.GetSize(); ++i) r2 = mMax(r2, m_vertices[i].LengthSquared());
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), mSqrt(r2));
}

void eConvexHullShape::ComputeMaxContainedSphere() {
    eConvexHullUtil util;
    RunConvexHullUtil(&util);
    const mVec3& c = util.GetCentroid();
    // The nearest face plane in front of the centroid; the stored normal entry is
    // used as it is, so a reversed face never counts.
    float radius = 0.0f;
    bool any = false;
    for (int i = 0; i < m_faces.GetSize(); ++i) {
        const ePolyFace& f = m_faces[i];
        const float d = m_faceNormals[f.normalIndex].Dot(m_vertices[m_indices[f.first]] - c);
        // The radius starts at 0, which no positive distance could beat, so `any` lets the first
        // one in. With no face plane in front of the centroid the radius stays 0.
        if (d > 0.0f && (!any || d < radius)) {
            radius = d;
            any = true;
        }
    }
    m_containedSphere.Set(c, radius);
}

// --- Projections and supports ---------------------------------------------------------------

void eConvexHullShape::GetLocalProjectedMinMax(const mVec3& axis, float* min, float* max) const {
    const int n = m_vertices.GetSize();
    if (n == 0) {
        *min = *max = 0.0f;
        return;
    }
    // Starting from a real vertex and not from 0 matters for a hull off to one side: heights 5 and
    // 7 must give 5 to 7, not 0 to 7.
    float lo = axis.Dot(m_vertices[0]), hi = lo;
    for (int i = 1; i < n; ++i) {
        const float d = axis.Dot(m_vertices[i]);
        lo = mMin(lo, d);
        hi = mMax(hi, d);
    }
    *min = lo;
    *max = hi;
}

void eConvexHullShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max,
                                          float* centre) const {
    mVec3 local;
    // Turning the axis once into the hull's space saves turning every vertex out of it. Only the
    // rotation is used; the position is added afterwards as a shift, so a local range of -1 to 1
    // at position 10 along the axis becomes 9 to 11.
    local.XformInv(axis, frame.basis);
    GetLocalProjectedMinMax(local, min, max);
    const float c = axis.Dot(frame.position);
    *min += c;
    *max += c;
    *centre = c + local.Dot(GetCenterOfCollision());
}

void eConvexHullShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    float centre;
    GetProjectedMinMax(axis, frame, min, max, &centre);
}

void eConvexHullShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

void eConvexHullShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    if (m_vertices.GetSize() == 0) {
        *point = frame.position;
        return;
    }
    mVec3 local;
    local.XformInv(dir, frame.basis);
    int best = 0;
    float most = local.Dot(m_vertices[0]);
    for (int i = 1; i < m_vertices.GetSize(); ++i) {
        const float d = local.Dot(m_vertices[i]);
        // On a tie the earlier vertex stays, so a direction square to a face gives one of its
        // corners, the same one on each call.
        if (d > most) {
            most = d;
            best = i;
        }
    }
    point->Xform(m_vertices[best], frame);
}

mVec3 eConvexHullShape::GetOutwardNormal(const ePolyFace& face) const {
    const mVec3& n = m_faceNormals[face.normalIndex];
    // Code that needs the true side of a face has to come through here or test `reversed` itself,
    // because the shared entry may point into the hull.
    return face.reversed ? -n : n;
}

// Finds what the hull touches first when approached from below along dir, in its own space: a face
// if one looks straight against dir, else the lowest edge lying square to dir, else the lowest
// vertex. An empty hull leaves the support untouched.
void eConvexHullShape::FindSupportFeature(const mVec3& dir, bool lowerEnd, eCollisionSupport* support) const {
    const int n = m_vertices.GetSize();
    if (n == 0) return;
    const mVec3* verts = &m_vertices[0];
    for (int i = 0; i < m_faces.GetSize(); ++i) {
        const ePolyFace& f = m_faces[i];
        // For unit vectors the dot is -1 when the face looks straight against dir, so with dir (0,
        // 0, 1) a face with outward normal (0, 0, -1) gives 0 here. The first match ends the
        // search.
        if (mAbs(GetOutwardNormal(f).Dot(dir) + 1.0f) <= kParallelTolerance) {
            support->SetFace(n, verts, f.vertexCount, &m_indices[f.first], i);
            return;
        }
    }
    bool haveEdge = false;
    float edgeValue = 0.0f;
    for (int i = 0; i < m_edges.GetSize(); ++i) {
        const ePolyEdge& e = m_edges[i];
        // An edge that tilts along dir touches with one end only, so it is left to the vertex
        // search.
        if (mAbs(m_edgeDirections[e.directionIndex].Dot(dir)) > kPerpendicularTolerance) continue;
        const float b = verts[e.b].Dot(dir);
        // The tolerance lets the two ends differ slightly in height. GetSupport asks for the lower
        // one, while GetLocalSupport takes the height of end b.
        const float value = lowerEnd ? mMin(verts[e.a].Dot(dir), b) : b;
        if (!haveEdge || value < edgeValue) {
            support->SetEdge(n, verts, e.a, e.b, ~0u);
            edgeValue = value;
            haveEdge = true;
        }
    }
    int lowest = 0;
    float least = verts[0].Dot(dir);
    for (int i = 1; i < n; ++i) {
        const float d = verts[i].Dot(dir);
        if (d < least) {
            least = d;
            lowest = i;
        }
    }
    // A vertex replaces the edge only when strictly lower: an edge at 0.5 gives way to a vertex at
    // 0.2, but keeps its place against its own ends at 0.5.
    if (!haveEdge || least < edgeValue) support->SetPoint(n, verts, lowest);
}

void eConvexHullShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    mVec3 local;
    local.XformInv(dir, frame.basis);
    // The search runs in the hull's own space, so the support found has to be moved to the world
    // afterwards; GetLocalSupport leaves out both steps.
    FindSupportFeature(local, true, support);
    support->Xform(frame);
}

void eConvexHullShape::GetLocalSupport(const mVec3& dir, eCollisionSupport* support) const {
    FindSupportFeature(dir, false, support);
}

// --- Casts and sweeps -----------------------------------------------------------------------

bool eConvexHullShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                               float* t) const {
    if (m_vertices.GetSize() == 0) return false;
    float best = FLT_MAX;
    for (int i = 0; i < m_faces.GetSize(); ++i) {
        const ePolyFace& f = m_faces[i];
        for (int j = 0; j + 2 < f.vertexCount; ++j) {
            // A face with five vertices gives the corners 0 1 2, 0 2 3 and 0 3 4, all from its
            // first vertex; this covers the face because it is convex.
            const unsigned short tri[3] = {m_indices[f.first], m_indices[f.first + j + 1], m_indices[f.first + j + 2]};
            mRayTriHit hit;
            // Faces come in no order of distance, so all are tried and only a nearer hit replaces
            // the last. On a miss point, normal and t keep what the caller had in them.
            if (!ray.Intersect(&m_vertices[0], tri, 1, info.checkBackfaces, &hit) || !(hit.distance < best)) continue;
            best = hit.distance;
            *point = hit.point;
            *normal = hit.normal;
            *t = hit.distance;
        }
    }
    return best != FLT_MAX;
}

namespace {

// Each fan triangle of each face with the face's outward plane; `visit` gets the
// triangle and whether it is the face's first.
template <typename F>
void ForEachFanTriangle(const eConvexHullShape& hull, F visit) {
    for (int i = 0; i < hull.GetFaceCount(); ++i) {
        const eConvexHullShape::ePolyFace& f = hull.GetFace(i);
        mVec3 n;
        hull.GetLocalFaceNormal(f.normalIndex, &n);
        // The getter hands out the shared entry as stored, so a reversed face has to be turned
        // before its plane is built.
        if (f.reversed) n.Negate();
        const mVec3& v0 = hull.GetVertex(hull.GetIndex(f.first));
        const mPlane plane(n, n.Dot(v0));
        for (int j = 0; j + 2 < f.vertexCount; ++j) {
            mTriangle tri(v0, hull.GetVertex(hull.GetIndex(f.first + j + 1)),
                          hull.GetVertex(hull.GetIndex(f.first + j + 2)), 0);
            // All triangles of a fan get the plane of their face, so a thin triangle doesn't bring
            // in a slightly different normal of its own.
            tri.plane = plane;
            visit(tri, j == 0);
        }
    }
}

}  // namespace

bool eConvexHullShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo&, mVec3* point,
                                  mVec3* normal, float* t) const {
    bool any = false;
    float best = FLT_MAX;
    ForEachFanTriangle(*this, [&](mTriangle& tri, bool) {
        // Here all features count, inner fan edges included: only the nearest hit is kept, and
        // touching such an edge is still touching the face.
        tri.flags = mTriangle::kFlagAll;
        mCollideHit hit;
        if (!sphere.Collide(sweep, tri, &hit, nullptr) || !(hit.distance < best)) return;
        best = hit.distance;
        *point = hit.position;
        *normal = hit.normal;
        *t = hit.distance;
        any = true;
    });
    return any;
}

bool eConvexHullShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                        const eCollisionInfo& info, eContactCollector* collector) const {
    const eGeom* geom = info.geom;
    // Without a geom there is nothing to look the surface or mask up in, so the contacts carry
    // default ones.
    const eSurfacePropertyTable::Pair surface =
        geom ? geom->GetSurfaceProperty(info.surfaceIndex) : eSurfacePropertyTable::Pair();
    const cHandleT<eCollisionMask> mask = geom ? geom->GetCollisionMask(info.surfaceIndex) : cHandleT<eCollisionMask>();
    bool added = false;
    ForEachFanTriangle(*this, [&](mTriangle& tri, bool firstOfFace) {
        // Inner fan edges and the vertices they share are not the hull's own.
        tri.flags = 0x56u | (firstOfFace ? 0x01u : 0u);
        for (int i = 0; i < count; ++i) {
            mCollideHit hit;
            mTriangle::mTriColPos feature;
            if (!spheres[i].Collide(sweeps[i], tri, &hit, &feature)) continue;
            // The hit is in the hull's own space and the collector moves it to the world, so its
            // SetLocalToWorld must have been given this hull's frame beforehand. The last argument
            // leaves keepAll off, so the hard list holds only contacts at the nearest distance.
            collector->AddContactPoint(eContactCollector::kHard, hit.contact, hit.normal, hit.distance, geom, this,
                                       info.colliderIndex, static_cast<int>(info.pieceIndex), surface, mask, feature,
                                       tri, false);
            // Tells that a contact was handed over, not that the collector kept it.
            added = true;
        }
    });
    return added;
}

// --- Pair dispatch --------------------------------------------------------------------------

bool eConvexHullShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                               const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // The other shape's class is not known here, so the call goes to its own Collide, where this
    // hull arrives as a concrete type and picks the right overload. Sub-shapes and frames must
    // change places together with the shapes.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                               eCollisionContactInfo* info) const {
    // The pair routine takes the box first, so the frames are passed in that order too and the
    // result goes through Swapped.
    return Swapped(eCollision::BoxConvexHull(other, this, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                               eCollisionContactInfo* info) const {
    return Swapped(eCollision::SphereConvexHull(other, this, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                               eCollisionContactInfo* info) const {
    return Swapped(eCollision::CapsuleConvexHull(other, this, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                               eCollisionContactInfo* info) const {
    // Both are hulls, yet the other still goes first, as in the overloads above, so the result
    // needs Swapped here as well.
    return Swapped(eCollision::ConvexHullConvexHull(other, this, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame,
                               const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::MultiSphereConvexHull(other, this, otherFrame, frame, info), info);
}

bool eConvexHullShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame,
                               const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // This routine takes the hull first, so nothing changes places and Swapped is not used; the
    // same holds for meshes. The hull has no parts, so only the other shape's sub-shape index is
    // passed on.
    return eCollision::ConvexHullCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eConvexHullShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame,
                               const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::ConvexHullMesh(this, other, otherSubShape, frame, otherFrame, info);
}
