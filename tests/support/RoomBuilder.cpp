// Rooms, portals and room sets built in code.
#include "tests/support/RoomBuilder.h"

#include "core/cManager.h"
#include "scene/eBspTree.h"
#include "scene/eFluidVolume.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"

namespace fixture {

namespace {

// Builds small worlds for tests out of the engine's own objects. Each maker creates an object from
// the pool, registers it under a fresh GUID and records it for the destructor. Rooms come first,
// since portals append themselves to the rooms they join and a set gathers finished rooms by
// handle. WaterTree stands apart and only fills a tree for the fluid volume that Water hangs on a
// room.
template <typename T>
void Append(cArray<T>& array, const T& value) {
    array.InsertAt(array.GetSize(), value);
}

// Shared by all builders in the program and not reset between them, so two builders alive at once
// give out different GUIDs. The increment comes before use, so the first is 1.
uint32_t s_nextGuid = 0;

}  // namespace

// BSP trees and fluid volumes are not on these lists: they are made with a room or fluid volume as
// their owner.
RoomBuilder::~RoomBuilder() {
    for (eRoomSet* s : m_sets) delete s;
    for (eRoom* r : m_rooms) delete r;
    for (ePortal* p : m_portals) delete p;
}

void RoomBuilder::Register(cObject* object) {
    object->SetGUID(cGUID(0x7E24, ++s_nextGuid));
    cManager::Add(object);
}

eRoom* RoomBuilder::Room(const mBox& box, bool indoor) {
    eRoom* room = static_cast<eRoom*>(eRoom::New(m_pool, nullptr));
    Register(room);
    m_rooms.push_back(room);
    room->SetFlags(indoor ? static_cast<unsigned int>(eRoom::kIndoor) : 0u);
    room->SetBounds(box);
    eBspTree* bsp = static_cast<eBspTree*>(eBspTree::New(m_pool, room));
    const mPlane planes[6] = {mPlane(mVec3(1, 0, 0), box.min.x),   mPlane(mVec3(-1, 0, 0), -box.max.x),
                              mPlane(mVec3(0, 1, 0), box.min.y),   mPlane(mVec3(0, -1, 0), -box.max.y),
                              mPlane(mVec3(0, 0, 1), box.min.z),   mPlane(mVec3(0, 0, -1), -box.max.z)};
    // The nodes form a chain: the back of each plane is outside, the front leads to the next node,
    // and only the front of node 5 is inside. For a box with x from 0 to 10 the first two planes
    // ask x >= 0 and -x >= -10.
    for (unsigned short i = 0; i < 6; ++i) {
        Append(bsp->GetPlanes(), planes[i]);
        eBspNode n;
        n.plane = i;
        n.back = eBspNode::kOutside;
        n.front = i == 5 ? eBspNode::kInside : static_cast<unsigned short>(i + 1);
        Append(bsp->GetNodes(), n);
    }
    room->SetBspVolume(bsp);
    // Reset comes last, when flags, bounds and tree are all set.
    room->Reset(m_pool, false);
    return room;
}

ePortal* RoomBuilder::Portal(eRoom* front, eRoom* back, const mVec3& c0, const mVec3& c1, const mVec3& c3) {
    ePortal* portal = static_cast<ePortal*>(ePortal::New(m_pool, nullptr));
    Register(portal);
    m_portals.push_back(portal);
    mVec3 x = c1 - c0, z = c3 - c0;
    // Normalize returns the old length, so width and height are taken as the axes become unit
    // vectors. The two sides must be perpendicular and longer than zero for the frame to be
    // orthonormal.
    const float width = x.Normalize(), height = z.Normalize();
    mVec3 y;
    y.Cross(z, x);
    mOCS frame;
    frame.basis.X = x;
    frame.basis.Y = y;
    frame.basis.Z = z;
    frame.position = c0;
    // The third corner comes from the given points, as x and z are unit vectors by now.
    const mVec3 corners[4] = {c0, c1, c1 + (c3 - c0), c3};
    // The front faces the room in slot 0, against the frame's Y axis.
    const mVec3 normal = -y;
    portal->Set(corners, mPlane(normal, normal.Dot(c0)), frame, width, height);
    // The slot number counts on past a null room, so `back` gets 1 even when there is no front
    // room. The portal and its slot are appended together to keep the two arrays in step.
    int i = 0;
    for (eRoom* room : {front, back}) {
        if (room) {
            Append(room->GetPortals(), cHandleT<ePortal>(portal));
            Append(room->GetPortalReverse(), static_cast<unsigned char>(i));
            SeeAll(room);
        }
        ++i;
    }
    return portal;
}

ePortal* RoomBuilder::PortalX(eRoom* front, eRoom* back, float x, float y0, float y1, float z0, float z1) {
    // The first side runs from y1 down to y0, which turns the normal to (-1, 0, 0), towards the
    // front room.
    return Portal(front, back, mVec3(x, y1, z0), mVec3(x, y0, z0), mVec3(x, y1, z1));
}

ePortal* RoomBuilder::PortalY(eRoom* front, eRoom* back, float y, float x0, float x1, float z0, float z1) {
    return Portal(front, back, mVec3(x0, y, z0), mVec3(x1, y, z0), mVec3(x0, y, z1));
}

void RoomBuilder::SeeAll(eRoom* room) {
    const int n = room->GetPortals().GetSize();
    cArray<cArray<unsigned char>>& table = room->GetPortalVisibility();
    // The table is rebuilt whole after each new portal, so no row of the old, shorter length
    // stays. Three portals give three rows of three 1s.
    table.RemoveAll();
    cArray<unsigned char> row;
    row.SetSize(n, 1);
    table.SetSize(n, row);
}

eRoomSet* RoomBuilder::Set(const std::vector<eRoom*>& rooms) {
    eRoomSet* set = static_cast<eRoomSet*>(eRoomSet::New(m_pool, nullptr));
    Register(set);
    m_sets.push_back(set);
    eRoomTreeNode leaf;
    leaf.first = 0;
    // The count is stored in 16 bits, so a set can hold at most 65535 rooms. An empty list gives a
    // leaf with count 0 and empty bounds.
    leaf.countOrChild = static_cast<unsigned short>(rooms.size());
    leaf.bounds.SetEmpty();
    for (eRoom* room : rooms) {
        leaf.bounds.Extend(room->GetBounds());
        Append(set->GetRoomTree().GetRooms(), cHandleT<eRoom>(room));
    }
    Append(set->GetRoomTree().GetNodes(), leaf);
    return set;
}

eFluidVolume* RoomBuilder::Water(eRoom* room) {
    eFluidVolume* fluid = static_cast<eFluidVolume*>(eFluidVolume::New(m_pool, room));
    fluid->SetVolume(WaterTree(m_pool, fluid));
    room->GetFluidVolumes().Add(fluid);
    return fluid;
}

eBspTree* WaterTree(cMemPool* pool, cBase* owner) {
    eBspTree* tree = static_cast<eBspTree*>(eBspTree::New(pool, owner));
    cArray<eBspNode>& nodes = tree->GetNodes();
    cArray<mPlane>& planes = tree->GetPlanes();
    nodes.SetSize(6, eBspNode());
    planes.SetSize(6, mPlane());
    for (int i = 0; i < 6; ++i) {
        nodes[i].plane = static_cast<unsigned short>(i);
        // A point such as (0, 0, -50) is behind all six planes and walks to the last back,
        // kOutside, while (0, 0, 1) is in front of plane 0 and stops at kInside. The leaves are
        // thus the reverse of those in Room.
        nodes[i].back = i < 5 ? static_cast<unsigned short>(i + 1) : eBspNode::kOutside;
        nodes[i].front = eBspNode::kInside;
    }
    planes[0].Set(mVec3(0, 0, 1), 0.0f);
    planes[1].Set(mVec3(0, 0, -1), 100.0f);
    planes[2].Set(mVec3(1, 0, 0), 100.0f);
    planes[3].Set(mVec3(-1, 0, 0), 100.0f);
    planes[4].Set(mVec3(0, 1, 0), 100.0f);
    planes[5].Set(mVec3(0, -1, 0), 100.0f);
    return tree;
}

}  // namespace fixture
