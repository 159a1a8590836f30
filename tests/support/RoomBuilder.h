// Rooms, portals and room sets built in code for tests and benchmarks: box rooms
// (their BSP volume the six inward planes of the box), rectangular portals between
// two rooms, and sets with one leaf holding every room. Everything is registered,
// so handles find it, and deleted by the builder (sets first, then rooms, portals).
#pragma once
#include <vector>

#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mVec.h"

class cBase;
class cObject;
class eBspTree;
class eFluidVolume;
class ePortal;
class eRoom;
class eRoomSet;

namespace fixture {

class RoomBuilder {
public:
    explicit RoomBuilder(cMemPool* pool) : m_pool(pool) {}
    ~RoomBuilder();
    RoomBuilder(const RoomBuilder&) = delete;
    RoomBuilder& operator=(const RoomBuilder&) = delete;

    // A room filling the box.
    eRoom* Room(const mBox& box, bool indoor = true);
    // A rectangle with corners c0, c1, c1 + (c3 - c0), c3, joining `front` (slot 0:
    // the side c0->c1 x c0->c3 ... points away from) and `back`. For a rectangle in
    // a plane of constant x with the front room on the smaller-x side, c0 = (x, y1,
    // z0), c1 = (x, y0, z0), c3 = (x, y1, z1); PortalX and PortalY make them.
    ePortal* Portal(eRoom* front, eRoom* back, const mVec3& c0, const mVec3& c1, const mVec3& c3);
    // In the plane x (front room at smaller x) over y0..y1, z0..z1.
    ePortal* PortalX(eRoom* front, eRoom* back, float x, float y0, float y1, float z0, float z1);
    // In the plane y (front room at smaller y) over x0..x1, z0..z1.
    ePortal* PortalY(eRoom* front, eRoom* back, float y, float x0, float x1, float z0, float z1);
    // A set whose one leaf holds the rooms; its portals are theirs.
    eRoomSet* Set(const std::vector<eRoom*>& rooms);

    // Every portal of the room sees every other (the table is square, all 1s).
    static void SeeAll(eRoom* room);
    // A fluid volume of the room (which owns it) holding the water of WaterTree.
    eFluidVolume* Water(eRoom* room);

private:
    void Register(cObject* object);

    cMemPool* m_pool;
    std::vector<eRoomSet*> m_sets;
    std::vector<eRoom*> m_rooms;
    std::vector<ePortal*> m_portals;
};

// Water under z = 0 down to z = -100, 100 each way, as a fluid volume's tree: six
// planes facing out, each node's back leading on and the last back ending in the water.
eBspTree* WaterTree(cMemPool* pool, cBase* owner);

}  // namespace fixture
