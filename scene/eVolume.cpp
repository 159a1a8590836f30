// Query volumes: their block, filing through the world, and the tests of a motion
// against the three kinds.
#include "scene/eVolume.h"

#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"

// Decides whether a moving point entered, stayed in or left a volume. The caller fills an
// eVolumeQuery, the world hands it to candidate volumes under a fresh id, QueryVolume rejects the
// cheap cases and QueryVolumeType sorts the volume into the query's lists. A volume is filed in a
// room or else in the world's ring, and changes to its frame or active flag update that filing.
cDEFINE_TYPE(eVolume, cBase, 56, "Volume", nullptr, nullptr, 16, 0);

// --- eVolumeQuery --------------------------------------------------------------------------------

void eVolumeQuery::Set(const mVec3& from, const mVec3& to, unsigned int opts, unsigned int mask) {
    oldPoint = from;
    newPoint = to;
    options = opts;
    volumeMask = mask;
    // The smallest sphere holding both ends: a motion from (0,0,0) to (4,0,0) gives centre (2,0,0)
    // and radius 2.
    sphere.Set((from + to) * 0.5f, 0.5f * from.Distance(to));
    segment.Set(from, to);
    transform.MakeIdentity();
    numEntered = numInside = numLeft = 0;
    // Cleared with the counts so a query can be reused; a caller wanting one volume must set it
    // after this call.
    single = nullptr;
}

void eVolumeQuery::Append(eVolume** list, int* count, eVolume* volume) {
    if (*count >= kMaxVolumes) return;
    list[(*count)++] = volume;
}

// --- eVolume -------------------------------------------------------------------------------------

eVolume::eVolume(cBase* owner) : cBase(owner), m_size(1.0f, 1.0f, 0.0f) { m_localToWorld.MakeIdentity(); }

eVolume::~eVolume() {
    // The room or world would otherwise keep a pointer to a destroyed volume.
    if (m_pRoom)
        m_pRoom->RemoveVolume(this);
    else if (m_pWorld)
        m_pWorld->RemoveVolume(this);
}

bool eVolume::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Flags and filter are not in the block. A newly built volume therefore stays inactive, and
    // with a filter mask of 0 it answers no query until SetFilter is called.
    block.Read(m_nKind);
    block.Read(m_fRadius);
    block.Read(m_size);
    block.Read(m_localToWorld);
    return !block.IsDamaged();
}

void eVolume::AssignCopy(const cBase* source) {
    const eVolume* s = dcast<const eVolume*>(source);
    if (!s || s == this) return;
    m_nKind = s->m_nKind;
    m_fRadius = s->m_fRadius;
    m_size = s->m_size;
    m_pWorld = s->m_pWorld;
    m_pRoom = s->m_pRoom;
    m_localToWorld = s->m_localToWorld;
    m_pFilterObject = s->m_pFilterObject;
    m_nFlags = s->m_nFlags;
    m_nFilterMask = s->m_nFilterMask;
    m_pWorldPrev = s->m_pWorldPrev;
    m_pWorldNext = s->m_pWorldNext;
    m_pRoomList = s->m_pRoomList;
    m_nLastQueryId = s->m_nLastQueryId;
}

void eVolume::SetLocalToWorld(const mOCS& frame) {
    m_localToWorld = frame;
    UpdateLocalToWorld();
}

void eVolume::UpdateLocalToWorld() {
    if (m_pWorld) m_pWorld->UpdateVolumeLocation(this);
}

void eVolume::SetVolumeFlagsOnOff(unsigned int on, unsigned int off) {
    const unsigned int old = m_nFlags;
    // A bit in both arguments ends up off: old 0x1 with on 0x2 and off 0x1 gives 0x2, which
    // deactivates the volume.
    const unsigned int flags = ((old | on) & ~off) & 0xFFu;
    if (flags == old) return;
    // Stored before the filing below, because eWorld::AddVolume turns away a volume whose active
    // flag is not yet set.
    m_nFlags = static_cast<unsigned char>(flags);
    if ((flags ^ old) & kActive) {
        if (flags & kActive)
            UpdateLocalToWorld();
        else if (m_pRoom)
            m_pRoom->RemoveVolume(this);
        else if (m_pWorld)
            m_pWorld->RemoveVolume(this);
    }
}

void eVolume::SetFilter(unsigned int mask, const cBase* object) {
    m_nFilterMask = static_cast<unsigned char>(mask);
    m_pFilterObject = object;
}

void eVolume::GetWorldVolume(mSphere* out) const { out->Set(m_localToWorld.position, m_fRadius); }

void eVolume::QueryVolume(unsigned int id, eVolumeQuery* query, const cBase* querier) {
    if (m_nLastQueryId == id) return;
    // Stored before the filters, so a rejection also holds if the volume is reached again under
    // the same id. Ids skip 0, the value a new volume starts with.
    m_nLastQueryId = id;
    if (!(m_nFilterMask & query->volumeMask)) return;
    if (m_pFilterObject && m_pFilterObject != querier) return;
    mSphere world;
    GetWorldVolume(&world);
    // Boxes and rectangles are bounded by m_fRadius too, so it must reach their corners or motions
    // near them are missed. The default 1 by 1 rectangle needs sqrt(0.25 + 0.25), about 0.7071.
    if (query->sphere.Contains(world) == 0) return;
    QueryVolumeType(query);
}

bool eVolume::ContainsPoint(const mVec3& p) const {
    if (m_nKind == kSphere) return m_localToWorld.position.DistanceSquared(p) <= m_fRadius * m_fRadius;
    // In the volume's own frame the box is axis-aligned about the origin, so a size of 2 along an
    // axis spans -1 to 1.
    mVec3 local;
    local.XformInv(p, m_localToWorld);
    const mVec3 half = m_size * 0.5f;
    return mBox(-half, half).Contains(local) != 0;
}

void eVolume::QueryVolumeType(eVolumeQuery* q) {
    bool n, o;
    if (m_nKind == kRectangle) {
        // Only a motion that crosses the plane inside the rectangle counts.
        mRay local;
        local.XformInv(q->segment, m_localToWorld);
        const mPlane plane(mVec3(0.0f, -1.0f, 0.0f), 0.0f);
        mRayVolHit hit;
        if (!local.Intersect(plane, &hit, false, true)) return;
        // The rectangle lies in the local plane y = 0, with m_size.y running along z: size (4,2,0)
        // accepts x from -2 to 2 and z from -1 to 1.
        const float halfWidth = 0.5f * m_size.x, halfHeight = 0.5f * m_size.y;
        if (hit.point.x < -halfWidth || hit.point.x > halfWidth || hit.point.z < -halfHeight ||
            hit.point.z > halfHeight)
            return;
        mVec3 a, b;
        a.XformInv(q->oldPoint, m_localToWorld);
        b.XformInv(q->newPoint, m_localToWorld);
        // The side with y at or below 0 counts as inside, so going from y = 1 to y = -1 enters and
        // the way back leaves.
        o = a.y <= 0.0f;
        n = b.y <= 0.0f;
        // This return also keeps rectangles out of the last branch, which would test them as
        // boxes.
        if (!o && !n) return;
    } else if (m_nKind == kSphere || m_nKind == kBox) {
        n = ContainsPoint(q->newPoint);
        o = ContainsPoint(q->oldPoint);
    } else {
        return;  // no such kind
    }

    if (n && !o) {
        eVolumeQuery::Append(q->entered, &q->numEntered, this);
    } else if (!n && o) {
        eVolumeQuery::Append(q->left, &q->numLeft, this);
    } else if (n && o) {
        // With both options set, the volume is listed as entered and as left, but not as inside.
        if (!(q->options & eVolumeQuery::kContainedLeaves)) eVolumeQuery::Append(q->inside, &q->numInside, this);
        if (q->options & eVolumeQuery::kContainedEnters) eVolumeQuery::Append(q->entered, &q->numEntered, this);
        if (q->options & eVolumeQuery::kContainedLeaves) eVolumeQuery::Append(q->left, &q->numLeft, this);
    } else {
        // Neither end inside: the motion may still have passed through.
        bool through;
        if (m_nKind == kSphere) {
            through = q->segment.Intersect(mSphere(m_localToWorld.position, m_fRadius));
        } else {
            mRay local;
            local.XformInv(q->segment, m_localToWorld);
            const mVec3 half = m_size * 0.5f;
            through = local.Intersect(mBox(-half, half));
        }
        if (through) {
            // A pass within one step counts as both, so a fast mover still triggers a thin volume.
            eVolumeQuery::Append(q->entered, &q->numEntered, this);
            eVolumeQuery::Append(q->left, &q->numLeft, this);
        }
    }
}
