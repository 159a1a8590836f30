// Portals: rectangles that join two rooms. The portal walk narrows a view through
// them (frustum and scissor), filing carries geoms and volumes across them, and the
// sun test sweeps sunlight through them.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mVec.h"

class eCamera;
class eRoom;
struct eViewport;
struct mBox;
struct mFrustum;
struct mSphere;

class ePortal : public cObject {
    cDECLARE_TYPE(ePortal)

    static constexpr int kNumCorners = 4;
    // One pass of the polygon clip adds at most one vertex per plane: four corners
    // clipped by four planes.
    static constexpr int kMaxClipVertices = kNumCorners + 4;

    explicit ePortal(cBase* owner);
    ~ePortal() override;

    // Version 1 only: corners, plane, frame, width, height.
    bool Read(cFile& file, cMemPool* pool) override;
    // Every field, the room slots and the active byte included.
    void AssignCopy(const cBase* source) override;

    void Activate(bool on) { m_bActive = on ? 1 : 0; }
    bool IsActive() const { return m_bActive != 0; }

    // The room's slot (1 when reverse) keeps a room that still resolves; otherwise it
    // takes the room, and a room already on the other side re-files what lies near.
    void ConnectRoom(cHandleT<eRoom> room, bool reverse);
    void DisconnectRoom(cHandleT<eRoom> room, bool reverse);
    // The room seen through the portal by a room with this reverse flag.
    const cHandleT<eRoom>& GetConnectedRoom(bool reverse) const { return m_rooms[reverse ? 0 : 1]; }
    const cHandleT<eRoom>& GetRoom(int slot) const { return m_rooms[slot]; }

    // Whether a point (or a direction) lies on the side that looks through the
    // portal for a room with this reverse flag.
    bool IsFacing(const mVec3& point, bool reverse) const;
    bool IsFacingDirection(const mVec3& dir, bool reverse) const;

    // The rectangle meets the sphere.
    bool Clip(const mSphere& sphere) const;
    // The box around the corners meets the box.
    bool Clip(const mBox& box) const;
    // The box around the corners is not outside the frustum.
    bool Clip(const mFrustum& frustum) const;
    // One pass of Sutherland-Hodgman: the part of the convex polygon in front of the
    // plane (vertices on it are dropped); true when three or more vertices remain.
    // `out` holds n + 1 vertices at least.
    static bool Clip(const mPlane& plane, const mVec3* in, int n, mVec3* out, int& nOut);
    // Narrows a view through the portal: the frustum through the eye and the visible
    // part of the rectangle, and (when asked) the screen rectangle it covers inside the
    // current one. A corner behind the eye leaves the output viewport as the caller
    // set it.
    bool Clip(const eCamera& camera, const mVec3& eye, const eViewport& viewport, const mFrustum& frustum, bool reverse,
              mFrustum* outFrustum, eViewport* outViewport) const;

    const mVec3& GetCorner(int i) const { return m_corners[i]; }
    const mVec3* GetCorners() const { return m_corners; }
    const mPlane& GetPlane() const { return m_plane; }
    const mOCS& GetFrame() const { return m_frame; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    // For portals built at run time.
    void Set(const mVec3 corners[kNumCorners], const mPlane& plane, const mOCS& frame, float width, float height);

private:
    mVec3 m_corners[kNumCorners];
    mPlane m_plane;
    mOCS m_frame;
    float m_fHeight = 0.0f;
    float m_fWidth = 0.0f;
    cHandleT<eRoom> m_rooms[2];
    unsigned char m_bActive = 1;
};

class ePortalGroup : public cGroupT<ePortal> {
    cDECLARE_TYPE(ePortalGroup)

    explicit ePortalGroup(cBase* owner) : cGroupT<ePortal>(owner) {}
};
