// Room sets, one per region: the rooms of the region under a static tree of boxes
// that answers which room holds a point and which rooms a view or a query meets.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mBox.h"

class cReadBlock;
class eCamera;
class eDrawContext;
class ePortal;
class eRoom;
class eRoomSet;
class eWorld;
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

    // The node count and nodes, then the room count and references. With `check`,
    // a tree whose children do not follow their parent inside the node array, or
    // whose leaves reach past the room array, fails the read (the block is damaged).
    bool Read(cReadBlock& block, cMemPool* pool, bool check);
    // Every room's AddToWorld; RemoveFromWorld of every room that resolves.
    void AddToWorld(eWorld* world, const eRoomSet* set);
    void RemoveFromWorld(eWorld* world);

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

    static constexpr unsigned int kVersion = 4;
    // Version 1 gathers the set's portals from its rooms, at most this many.
    static constexpr int kMaxGatheredPortals = 1024;

    explicit eRoomSet(cBase* owner);
    // Leaves its world first.
    ~eRoomSet() override;

    // Versions 1 to 4. The set owns its rooms: reading deletes the rooms it listed,
    // and a set in a world leaves it for the read and comes back with the new rooms.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Nodes, rooms and portals.
    void AssignCopy(const cBase* source) override;

    void AddToWorld(eWorld* world);
    void RemoveFromWorld(eWorld* world);

    eRoomAABBTree& GetRoomTree() { return m_roomTree; }
    const eRoomAABBTree& GetRoomTree() const { return m_roomTree; }
    cArray<cHandleT<ePortal>>& GetPortals() { return m_portals; }
    const cArray<cHandleT<ePortal>>& GetPortals() const { return m_portals; }
    eWorld* GetWorld() const { return m_pWorld; }

private:
    eRoomAABBTree m_roomTree;
    cArray<cHandleT<ePortal>> m_portals;
    eWorld* m_pWorld = nullptr;
};

class eRoomSetGroup : public cGroupT<eRoomSet> {
    cDECLARE_TYPE(eRoomSetGroup)

    explicit eRoomSetGroup(cBase* owner) : cGroupT<eRoomSet>(owner) {}
};
