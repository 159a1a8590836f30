// The contact collector: contacts into world space, and the rules of its four lists.
#include "collision/eContactCollector.h"

#include "collision/eContactForceSolver.h"

namespace {

// Hard contacts must face the motion by at least this much.
constexpr float kFacing = -1e-4f;
constexpr float kFacingMove = -1e-5f;
// Triangle features and normals within this count as the same.
constexpr float kSame = 1e-5f;

constexpr unsigned int kVertexBits = mTriangle::kVertex0 | mTriangle::kVertex1 | mTriangle::kVertex2;
constexpr unsigned int kEdgeBits = mTriangle::kEdge01 | mTriangle::kEdge12 | mTriangle::kEdge20;

bool Same(const mVec3& a, const mVec3& b) { return a.ApproxEqual(b, kSame); }

// The three tests rank vertex before edge before face, so a contact with several bits set counts
// as the smallest feature. One with no bits is none of them, and KeepFeature then keeps it.
bool IsVertex(const eContact& c) { return (c.triFlags & kVertexBits) != 0; }
bool IsEdge(const eContact& c) { return !IsVertex(c) && (c.triFlags & kEdgeBits) != 0; }
bool IsFace(const eContact& c) { return !IsVertex(c) && !IsEdge(c) && (c.triFlags & mTriangle::kFace) != 0; }

const mVec3& TouchedVertex(const eContact& c) {
    if (c.triFlags & mTriangle::kVertex0) return c.triangle.V0;
    if (c.triFlags & mTriangle::kVertex1) return c.triangle.V1;
    return c.triangle.V2;
}

// The pointers lead into the contact's own triangle, so they hold only as long as that contact
// does. The last branch stands for kEdge20, so the caller has to check IsEdge first.
void TouchedEdge(const eContact& c, const mVec3** a, const mVec3** b) {
    const mTriangle& t = c.triangle;
    if (c.triFlags & mTriangle::kEdge01) {
        *a = &t.V0;
        *b = &t.V1;
    } else if (c.triFlags & mTriangle::kEdge12) {
        *a = &t.V1;
        *b = &t.V2;
    } else {
        *a = &t.V2;
        *b = &t.V0;
    }
}

// Either direction counts, as two triangles sharing an edge often list its ends in opposite order.
bool SameEdge(const mVec3& a0, const mVec3& a1, const mVec3& b0, const mVec3& b1) {
    return (Same(a0, b0) && Same(a1, b1)) || (Same(a0, b1) && Same(a1, b0));
}

bool EdgeHasEnd(const eContact& edge, const mVec3& v) {
    const mVec3 *a, *b;
    TouchedEdge(edge, &a, &b);
    return Same(*a, v) || Same(*b, v);
}

bool TriangleHasVertex(const mTriangle& t, const mVec3& v) { return Same(t.V0, v) || Same(t.V1, v) || Same(t.V2, v); }

bool TriangleHasEdge(const mTriangle& t, const mVec3& a, const mVec3& b) {
    return SameEdge(a, b, t.V0, t.V1) || SameEdge(a, b, t.V1, t.V2) || SameEdge(a, b, t.V2, t.V0);
}

// Whether contact i of the list survives: a triangle feature that another contact of
// the batch already stands for (the same feature earlier, or a larger feature
// holding it) adds nothing but a second push along the same surface.
bool KeepFeature(const eContact* list, int count, int i) {
    const eContact& c = list[i];
    if (IsVertex(c)) {
        const mVec3& v = TouchedVertex(c);
        for (int j = 0; j < count; ++j) {
            if (j == i) continue;
            const eContact& o = list[j];
            // Equal features are compared only with earlier entries, so the first of two survives
            // instead of both removing each other. Larger features are looked for on both sides,
            // since they can come later in the list.
            if (j < i && IsVertex(o) && Same(TouchedVertex(o), v)) return false;
            if (IsEdge(o) && EdgeHasEnd(o, v)) return false;
            if (IsFace(o) && TriangleHasVertex(o.triangle, v)) return false;
        }
    } else if (IsEdge(c)) {
        const mVec3 *a, *b;
        TouchedEdge(c, &a, &b);
        for (int j = 0; j < count; ++j) {
            if (j == i) continue;
            const eContact& o = list[j];
            if (j < i && IsEdge(o)) {
                const mVec3 *oa, *ob;
                TouchedEdge(o, &oa, &ob);
                if (SameEdge(*a, *b, *oa, *ob)) return false;
            }
            if (IsFace(o) && TriangleHasEdge(o.triangle, *a, *b)) return false;
        }
    } else if (IsFace(c)) {
        for (int j = 0; j < i; ++j) {
            const eContact& o = list[j];
            if (IsFace(o) && Same(o.triangle.V0, c.triangle.V0) && Same(o.triangle.V1, c.triangle.V1) &&
                Same(o.triangle.V2, c.triangle.V2))
                return false;
        }
    }
    return true;
}

bool IsSoft(const eSurfacePropertyTable::Pair& surface) {
    const eSurfaceProperty* property = surface.GetSubObject(0);
    return property && property->GetSurfaceFlag(eSurfaceProperty::kSoft);
}

}  // namespace

// Zero flags mean no triangle feature: the normal is not replaced by a plane's, and KeepFeature
// does not drop the contact.
void eContactCollector::AddContactPoint(int type, const mVec3& point, const mVec3& normal, float distance,
                                        const eGeom* geom, const eShape* shape, int colliderIndex, int pieceIndex,
                                        const eSurfacePropertyTable::Pair& surface,
                                        const cHandleT<eCollisionMask>& mask, bool keepAll) {
    AddContactPoint(type, point, normal, distance, geom, shape, colliderIndex, pieceIndex, surface, mask, 0,
                    mTriangle{}, keepAll);
}

void eContactCollector::AddContactPoint(int type, const mVec3& point, const mVec3& normal, float distance,
                                        const eGeom* geom, const eShape* shape, int colliderIndex, int pieceIndex,
                                        const eSurfacePropertyTable::Pair& surface,
                                        const cHandleT<eCollisionMask>& mask, unsigned int triFlags,
                                        const mTriangle& triangle, bool keepAll) {
    eContact c;
    c.point.Xform(point, m_localToWorld);
    c.normal.Xform(normal, m_localToWorld.basis);
    c.normal.Normalize();
    c.distance = distance;
    c.surface = surface;
    c.mask = mask;
    c.geom = geom;
    c.shape = shape;
    c.colliderIndex = colliderIndex;
    c.pieceIndex = pieceIndex;
    c.triFlags = triFlags;
    // The triangle stays in the local frame it came in, unlike the point and the normal.
    c.triangle = triangle;
    // A soft surface overrides the list the caller asked for. This has to come before the normal
    // is chosen below, as that choice depends on the type.
    if (IsSoft(surface)) type = kSoft;
    // On a face the exact plane normal beats the one the sweep computed.
    if ((triFlags & mTriangle::kFace) && type != kDistinctNormals)
        c.normal.Xform(triangle.plane.GetNormal(), m_localToWorld.basis);
    AddContactPoint(type, c, keepAll);
}

// Expects a contact already in world space. kSavedHard goes straight into its list without the
// facing and sorting rules; an unknown type is ignored.
void eContactCollector::AddContactPoint(int type, const eContact& contact, bool keepAll) {
    switch (type) {
        case kHard:
            AddHard(contact, keepAll);
            break;
        case kDistinctNormals:
            AddDistinctNormal(contact);
            break;
        case kSoft:
            AddSoft(contact);
            break;
        case kSavedHard:
            Append(kSavedHard, contact);
            break;
        default:
            break;
    }
}

void eContactCollector::Append(int type, const eContact& contact) {
    int& n = m_nContacts[type];
    // A full list drops the newcomer silently.
    if (n < kMaxContacts) m_contacts[type][n++] = contact;
}

void eContactCollector::AddHard(const eContact& contact, bool keepAll) {
    // Motion and normal must oppose each other, so a surface slid along or left behind is refused,
    // and so is everything while the move direction is zero.
    if (m_moveDir.Dot(contact.normal) >= kFacing) return;
    if ((m_moveDir * m_fMoveLength).Dot(contact.normal) >= kFacingMove) return;
    eContact* list = m_contacts[kHard];
    int& n = m_nContacts[kHard];
    if (n == 0) {
        list[n++] = contact;
        return;
    }

    // Into a sorted copy: before the first contact that lies strictly farther.
    eContact merged[kMaxContacts + 1];
    int m = 0;
    bool placed = false;
    for (int i = 0; i < n; ++i) {
        // Testing for strictly farther keeps equal distances in order of arrival: adding 2 to 1,
        // 2, 3 puts it after the held 2.
        if (!placed && list[i].distance > contact.distance) {
            merged[m++] = contact;
            placed = true;
        }
        merged[m++] = list[i];
    }
    if (!placed) merged[m++] = contact;
    // Without keepAll a nearer contact throws out the farther ones: adding 0.1 to a list holding
    // 0.2 leaves 0.1 alone, while adding 0.3 changes nothing.
    if (!keepAll) {
        // Only the nearest contacts stop the volume.
        int end = 1;
        while (end < m && !(merged[end].distance > merged[0].distance)) ++end;
        m = end;
    }
    // merged has one slot more than the list, so when a full list gains a contact the farthest
    // falls off here.
    if (m > kMaxContacts) m = kMaxContacts;

    int kept = 0;
    // Reads from the copy, so writing to list cannot disturb the comparisons. As the copy is
    // sorted, the nearest of duplicate features survives.
    for (int i = 0; i < m; ++i)
        if (KeepFeature(merged, m, i)) list[kept++] = merged[i];
    n = kept;
}

// Unit normals count as the same up to about a quarter of a degree (cosine 1 - 0.00001). The first
// one stays, whatever the distances.
void eContactCollector::AddDistinctNormal(const eContact& contact) {
    const int n = m_nContacts[kDistinctNormals];
    for (int i = 0; i < n; ++i)
        if (mAbs(m_contacts[kDistinctNormals][i].normal.Dot(contact.normal) - 1.0f) <= kSame) return;
    Append(kDistinctNormals, contact);
}

void eContactCollector::AddSoft(const eContact& contact) {
    const int n = m_nContacts[kSoft];
    for (int i = 0; i < n; ++i) {
        eContact& held = m_contacts[kSoft][i];
        if (held.surface == contact.surface && held.mask == contact.mask && held.geom == contact.geom) {
            // One contact per soft surface of an object: the nearest.
            if (contact.distance < held.distance) held = contact;
            return;
        }
    }
    Append(kSoft, contact);
}

void eContactCollector::CopyContacts(int destination, int source) {
    if (!IsList(destination) || !IsList(source)) return;
    // The count is taken before appending, so copying a list onto itself ends. Contacts go in
    // behind those held, without the sorting or merging of the Add methods, until the destination
    // is full.
    const int count = m_nContacts[source];
    for (int i = 0; i < count; ++i) Append(destination, m_contacts[source][i]);
}

void eContactCollector::ClearContacts(int type) {
    if (IsList(type)) m_nContacts[type] = 0;
}

void eContactCollector::ClearAllContacts() {
    for (int& n : m_nContacts) n = 0;
}

void eContactCollector::VerifySoftContacts() {
    if (m_nContacts[kHard] == 0) return;
    // Relies on the order AddHard keeps, with the nearest contact at entry 0. Soft contacts beyond
    // the hard stop are dropped; those at the same distance stay.
    const float limit = m_contacts[kHard][0].distance;
    eContact* soft = m_contacts[kSoft];
    int kept = 0;
    for (int i = 0; i < m_nContacts[kSoft]; ++i)
        if (!(soft[i].distance > limit)) soft[kept++] = soft[i];
    m_nContacts[kSoft] = kept;
}

void eContactCollector::FindSlideVelocity(mVec3* velocity) const {
    const int n = m_nContacts[kHard];
    // Without hard contacts the velocity is left as passed in.
    if (n == 0) return;
    eContactForceSolver solver;
    solver.ComputeForces(velocity, m_contacts[kHard], n);
}
