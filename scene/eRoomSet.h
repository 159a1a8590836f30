// Room sets, one per region: the rooms of the region under a static tree of boxes
// that answers which room holds a point and which rooms a view or a query meets.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mBox.h"

class eCamera;
class eDrawContext;
class eRoom;
struct eViewport;
struct eVolumeQuery;
struct mFrustum;

// A node of a room tree: an inner node (bit 15 of the second value) has its two
// children at (second & 0x7FFF) and the next index; a leaf holds `second` rooms
// from index `first` of the room array.
struct eRoomTreeNode {
    static constexpr unsigned short kInner = 0x8000;

    unsigned short first = 0;
    unsigned short countOrChild = 0;
    mBox bounds;

    bool IsInner() const { return (countOrChild & kInner) != 0; }
    int GetChild() const { return countOrChild & 0x7FFF; }
};

class eRoomAABBTree {
public:
    // Walks keep their nodes on a stack of this many; a walk that needs more leaves
    // the rest of the tree out.
    static constexpr int kStackSize = 50;

    // The first room, in tree order, that holds the point; null for an empty tree.
    eRoom* Contains(const mVec3& point) const;
    // Every room whose node meets the query sphere runs its volume queries.
    void QueryVolumes(unsigned int id, eVolumeQuery* query, const cBase* querier) const;
    // Visible rooms cull their contents (with noPortals) or start the portal walk
    // (outdoor rooms only: indoor rooms are reached through portals).
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius, const eViewport& viewport,
              const mFrustum& frustum, const mVec3& eye, bool noPortals) const;
    void CullRoomGeometry(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                          const mFrustum& frustum) const;

    cArray<eRoomTreeNode>& GetNodes() { return m_nodes; }
    const cArray<eRoomTreeNode>& GetNodes() const { return m_nodes; }
    cArray<cHandleT<eRoom>>& GetRooms() { return m_rooms; }
    const cArray<cHandleT<eRoom>>& GetRooms() const { return m_rooms; }

private:
    // Calls visit(room) for each room of each leaf whose bounds pass `enter`.
    template <typename Enter, typename Visit>
    void Walk(Enter enter, Visit visit) const;

    cArray<eRoomTreeNode> m_nodes;
    cArray<cHandleT<eRoom>> m_rooms;
};

class eRoomSet : public cObject {
    cDECLARE_TYPE(eRoomSet)

    explicit eRoomSet(cBase* owner);
    ~eRoomSet() override;
    void AssignCopy(const cBase* source) override;

    eRoomAABBTree& GetRoomTree() { return m_roomTree; }
    const eRoomAABBTree& GetRoomTree() const { return m_roomTree; }

private:
    eRoomAABBTree m_roomTree;
};
