// Portals: their block, the room links, and the clips that narrow views through them.
#include "scene/ePortal.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "math/mSphere.h"
#include "render/eCamera.h"
#include "platform/eViewport.h"
#include "scene/eRoom.h"

// Keeps a portal's rectangle together with the handles of the two rooms it joins, and answers
// whether volumes and views reach through it. The geometry is stored several times over, as
// corners, plane, frame and size, and nothing here derives one from another, so Read, Set and
// AssignCopy replace them together. The view clip cuts the corners by the frustum's side planes,
// bounds what is left by a rectangle in the portal's axes, and builds the narrower frustum and
// screen rectangle from that.
cDEFINE_TYPE(ePortal, cObject, 542, "Portal", "Portals", "prt", 16, cType::kExternal);
cDEFINE_TYPE(ePortalGroup, cGroup, 543, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(ePortal::Type()));

ePortal::ePortal(cBase* owner) : cObject(owner) {
    for (mVec3& c : m_corners) c.Zero();
    m_plane.Set(0.0f, 0.0f, 1.0f, 0.0f);
    m_frame.MakeIdentity();
}

ePortal::~ePortal() {}

bool ePortal::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(kNumCorners, m_corners);
    block.Read(m_plane);
    block.Read(m_frame);
    // The block holds the width before the height, the reverse of the order in which the members
    // are declared.
    block.Read(m_fWidth);
    block.Read(m_fHeight);
    return !block.IsDamaged();
}

void ePortal::AssignCopy(const cBase* source) {
    const ePortal* s = dcast<const ePortal*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    for (int i = 0; i < kNumCorners; ++i) m_corners[i] = s->m_corners[i];
    m_plane = s->m_plane;
    m_frame = s->m_frame;
    m_fHeight = s->m_fHeight;
    m_fWidth = s->m_fWidth;
    // Only the handles are copied: neither room is told, and nothing is filed again as it would be
    // through ConnectRoom.
    m_rooms[0] = s->m_rooms[0];
    m_rooms[1] = s->m_rooms[1];
    m_bActive = s->m_bActive;
}

void ePortal::Set(const mVec3 corners[kNumCorners], const mPlane& plane, const mOCS& frame, float width,
                  float height) {
    // The room slots and the active flag are left as they were.
    for (int i = 0; i < kNumCorners; ++i) m_corners[i] = corners[i];
    m_plane = plane;
    m_frame = frame;
    m_fWidth = width;
    m_fHeight = height;
}

// --- Rooms ---------------------------------------------------------------------------------------

void ePortal::ConnectRoom(cHandleT<eRoom> room, bool reverse) {
    cHandleT<eRoom>& slot = m_rooms[reverse ? 1 : 0];
    // An occupied slot wins over the new room. A handle that no longer resolves counts as free, so
    // a room that has gone can be replaced without disconnecting it.
    if (slot.Get()) return;
    slot = room;
    // The portal now leads somewhere: what the other room holds near it may reach
    // through it.
    if (eRoom* other = m_rooms[reverse ? 0 : 1].Get()) other->UpdateRoomGeoms(cHandleT<ePortal>(this));
}

void ePortal::DisconnectRoom(cHandleT<eRoom> room, bool reverse) {
    cHandleT<eRoom>& slot = m_rooms[reverse ? 1 : 0];
    // The slot is cleared only if it holds this very room, so a late call from one room cannot cut
    // off another that has taken its place.
    if (slot == room) slot = cHandleT<eRoom>();
}

bool ePortal::IsFacing(const mVec3& point, bool reverse) const {
    const float d = m_plane.Distance(point);
    // A point exactly on the plane faces the portal only with reverse false, so the two sides
    // never both claim it.
    return reverse ? d < 0.0f : d >= 0.0f;
}

bool ePortal::IsFacingDirection(const mVec3& dir, bool reverse) const {
    const float d = m_plane.GetNormal().Dot(dir);
    return reverse ? d < 0.0f : d >= 0.0f;
}

// --- Clips ---------------------------------------------------------------------------------------

namespace {

constexpr float kScreenLimit = 1.0e6f;

mBox CornerBox(const mVec3* corners) {
    mBox box;
    box.SetEmpty();
    for (int i = 0; i < ePortal::kNumCorners; ++i) box.Extend(corners[i]);
    return box;
}

}  // namespace

bool ePortal::Clip(const mSphere& sphere) const {
    mVec3 centre;
    // In the portal's frame the rectangle lies flat at y = 0 and spans the width along X and the
    // height along Z, so it can be tested as a box without thickness.
    centre.XformInv(sphere.GetCenter(), m_frame);
    const mBox rect(mVec3(0.0f, 0.0f, 0.0f), mVec3(m_fWidth, 0.0f, m_fHeight));
    return mSphere(centre, sphere.radius).Contains(rect) != 0;
}

// The box around a slanted portal is larger than its rectangle, so this can accept a box that the
// rectangle itself misses.
bool ePortal::Clip(const mBox& box) const { return CornerBox(m_corners).Contains(box) != 0; }

bool ePortal::Clip(const mFrustum& frustum) const { return frustum.Clip(CornerBox(m_corners), mFrustum::kVisible) != 0; }

bool ePortal::Clip(const mPlane& plane, const mVec3* in, int n, mVec3* out, int& nOut) {
    nOut = 0;
    for (int i = 0; i < n; ++i) {
        const mVec3& v = in[i];
        const mVec3& w = in[i + 1 < n ? i + 1 : 0];
        const float dv = plane.Distance(v), dw = plane.Distance(w);
        if (dv > 0.0f) out[nOut++] = v;
        // Adds the crossing point when the edge's ends lie strictly on opposite sides, which also
        // keeps the divisor from being zero. With dv = 3 and dw = -1 the point is 3/4 of the way
        // from v to w.
        if ((dv > 0.0f && dw < 0.0f) || (dv < 0.0f && dw > 0.0f)) out[nOut++] = v + (w - v) * (dv / (dv - dw));
    }
    return nOut >= 3;
}

bool ePortal::Clip(const eCamera& camera, const mVec3& eye, const eViewport& viewport, const mFrustum& frustum,
                   bool reverse, mFrustum* outFrustum, eViewport* outViewport) const {
    mVec3 polygon[2][kMaxClipVertices];
    int count = kNumCorners;
    int current = 0;
    for (int i = 0; i < kNumCorners; ++i) polygon[0][i] = m_corners[i];

    const mVec3 side2 = frustum.plane[mFrustum::kLeft].GetNormal(), side3 = frustum.plane[mFrustum::kRight].GetNormal();
    // Opposite unit normals have a dot product of -1, so the sum is near zero, as in a view
    // without perspective. All four corners are then kept, and only the frustum's bounding box is
    // tested.
    if (std::fabs(side2.Dot(side3) + 1.0f) <= 0.00001f) {
        // Parallel side planes: the polygon cannot be narrowed by them.
        mVec3 corners[8];
        frustum.GetCorners(corners);
        mBox box;
        box.SetEmpty();
        box.Extend(8, corners, sizeof(mVec3));
        if (!Clip(box)) return false;
    } else {
        for (int p = mFrustum::kLeft; p <= mFrustum::kBottom; ++p) {
            int n = 0;
            // The two buffers take turns as source and target. Fewer than three vertices left
            // means the portal is out of view, and both outputs are still unwritten.
            if (!Clip(frustum.plane[p], polygon[current], count, polygon[current ^ 1], n)) return false;
            count = n;
            current ^= 1;
        }
    }

    // The visible part of the rectangle, in the rectangle's own axes.
    mVec3 u = m_frame.basis.X;
    // Flipping u reverses the winding of p[0] to p[3], so the planes built from the eye and their
    // edges face the same way from either side of the portal.
    if (!reverse) u.Negate();
    const mVec3& v = m_frame.basis.Z;
    const mVec3& origin = m_corners[0];
    float smin = 100000.0f, smax = -100000.0f, tmin = 100000.0f, tmax = -100000.0f;
    for (int i = 0; i < count; ++i) {
        const mVec3 d = polygon[current][i] - origin;
        const float s = d.Dot(u), t = d.Dot(v);
        smin = s < smin ? s : smin;
        smax = s > smax ? s : smax;
        tmin = t < tmin ? t : tmin;
        tmax = t > tmax ? t : tmax;
    }
    // The rectangle around the clipped polygon has four edges however many vertices the polygon
    // has, one for each side plane. With s from 1 to 3 and t from 0 to 2, p[0] is origin + u and
    // p[2] is origin + 3u + 2v.
    mVec3 p[4];
    p[0].AddScaled(origin, 1.0f, u, smin, v, tmin);
    p[1].AddScaled(origin, 1.0f, u, smax, v, tmin);
    p[2].AddScaled(origin, 1.0f, u, smax, v, tmax);
    p[3].AddScaled(origin, 1.0f, u, smin, v, tmax);

    // The frustum is complete before the viewport is looked at, so it is valid even when a corner
    // behind the eye ends the call early.
    outFrustum->plane[mFrustum::kNear] = frustum.plane[mFrustum::kNear];
    outFrustum->plane[mFrustum::kFar] = frustum.plane[mFrustum::kFar];
    outFrustum->plane[mFrustum::kLeft].Set(eye, p[0], p[1]);
    outFrustum->plane[mFrustum::kTop].Set(eye, p[1], p[2]);
    outFrustum->plane[mFrustum::kRight].Set(eye, p[2], p[3]);
    outFrustum->plane[mFrustum::kBottom].Set(eye, p[3], p[0]);
    if (!outViewport) return true;

    // The screen box of the rectangle, in frame-buffer pixels from the top.
    const eViewport& cv = camera.GetViewport();
    const float w = static_cast<float>(cv.width), h = static_cast<float>(cv.height);
    float x0 = 100000.0f, y0 = 100000.0f, x1 = -100000.0f, y1 = -100000.0f;
    for (const mVec3& point : p) {
        mVec4 clip;
        camera.GetWorldToProjection().Xform(point, &clip);
        // Behind the eye: the view keeps the current rectangle.
        if (clip.w <= 0.0f) return true;
        mVec3 screen;
        camera.XformWorldToScreen(point, &screen, w, h);
        // Moves the origin from the viewport's centre to its corner and turns y downwards. In a
        // 640 by 480 viewport at 0, 0, the point (-320, 240) becomes (0, 0) and (0, 0) becomes
        // (320, 240).
        const float sx = screen.x + 0.5f * w + static_cast<float>(cv.x);
        const float sy = static_cast<float>(cv.y + cv.height) - (screen.y + 0.5f * h);
        x0 = sx < x0 ? sx : x0;
        x1 = sx > x1 ? sx : x1;
        y0 = sy < y0 ? sy : y0;
        y1 = sy > y1 ? sy : y1;
    }
    // A point just in front of the eye projects far off screen: keep the values
    // convertible before they are truncated and rounded.
    auto bound = [](float f) { return f < -kScreenLimit ? -kScreenLimit : (f > kScreenLimit ? kScreenLimit : f); };
    // Left and top are truncated, right and bottom rounded to nearest: 10.7 to 20.6 becomes 10 to
    // 21, a width of 11 before the current rectangle limits it.
    const int tx = static_cast<int>(bound(x0)), ty = static_cast<int>(bound(y0));
    const int left = tx > viewport.x ? tx : viewport.x;
    const int top = ty > viewport.y ? ty : viewport.y;
    const int rx = static_cast<int>(std::lround(bound(x1))), ry = static_cast<int>(std::lround(bound(y1)));
    const int right = rx < viewport.x + viewport.width ? rx : viewport.x + viewport.width;
    const int bottom = ry < viewport.y + viewport.height ? ry : viewport.y + viewport.height;
    outViewport->Set(left, top, right - left, bottom - top);
    // A portal beside the current rectangle gives a negative size: left at 700 against a right
    // edge of 640 is -60, so the view is refused.
    return outViewport->width > 0 && outViewport->height > 0;
}
