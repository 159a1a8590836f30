// Room sets: their blocks, entering and leaving a world, and the walks of their
// room trees.
#include "scene/eRoomSet.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "core/cStack.h"
#include "math/mBlockForms.h"
#include "math/mFrustum.h"
#include "math/mSphere.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"
#include "scene/eVolume.h"
#include "scene/eWorld.h"

cDEFINE_TYPE(eRoomSet, cObject, 546, "RoomSet", "RoomSets", "rst", 4, cType::kExternal);
cDEFINE_TYPE(eRoomSetGroup, cGroup, 547, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eRoomSet::Type()));

namespace {

// A stored node: two u16 and a box of six floats.
constexpr unsigned int kStoredNodeSize = 2 + 2 + 24;

}  // namespace

// --- eRoomAABBTree -------------------------------------------------------------------------------

bool eRoomAABBTree::Read(cReadBlock& block, cMemPool* pool, bool check) {
    // Emptied first so that a failed count leaves no old nodes or rooms behind.
    m_nodes.RemoveAll();
    m_rooms.RemoveAll();
    int count = 0;
    if (!block.ReadCount(count, kStoredNodeSize)) return false;
    if (count > 0 && !m_nodes.SetSize(count, eRoomTreeNode())) {
        block.MarkDamaged();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        eRoomTreeNode& n = m_nodes[i];
        block.Read(n.first);
        block.Read(n.countOrChild);
        block.Read(n.bounds);
    }
    if (!block.ReadCount(count, 4)) return false;
    if (count > 0 && !m_rooms.SetSize(count, cHandleT<eRoom>())) {
        block.MarkDamaged();
        return false;
    }
    for (int i = 0; i < count; ++i) m_rooms[i].Read(block, pool);
    if (block.IsDamaged()) return false;
    if (!check) return true;

    const int nodes = m_nodes.GetSize(), rooms = m_rooms.GetSize();
    for (int i = 0; i < nodes; ++i) {
        const eRoomTreeNode& n = m_nodes[i];
        // With 5 nodes, node 1 holding 0x8003 has children 3 and 4 and passes; 0x8004 would need
        // node 5 and fails. A leaf with first 6 and count 4 needs at least 10 rooms. The sums are
        // done as int, so two large 16-bit values cannot wrap.
        const bool sound = n.IsInner() ? n.GetChild() > i && n.GetChild() + 1 < nodes
                                       : n.first + n.countOrChild <= rooms;
        if (!sound) {
            block.MarkDamaged();
            return false;
        }
    }
    return true;
}

void eRoomAABBTree::AddToWorld(eWorld* world, const eRoomSet* set) {
    for (int i = 0; i < m_rooms.GetSize(); ++i)
        if (eRoom* room = m_rooms[i].Get()) room->AddToWorld(world, set);
}

void eRoomAABBTree::RemoveFromWorld(eWorld* world) {
    for (int i = 0; i < m_rooms.GetSize(); ++i)
        if (eRoom* room = m_rooms[i].Get()) room->RemoveFromWorld(world);
}

// Enter decides whether a node is opened and may fill a mask, which goes to visit with each room
// of a leaf. Visit returns true to end the whole walk, false to go on.
template <typename Enter, typename Visit>
void eRoomAABBTree::Walk(Enter enter, Visit visit) const {
    const int nodes = m_nodes.GetSize(), rooms = m_rooms.GetSize();
    if (!nodes || !rooms) return;
    cStack<int, kStackSize> stack;
    stack.Push(0);
    int index;
    while (stack.Pop(&index)) {
        const eRoomTreeNode& n = m_nodes[index];
        unsigned int mask = 0;
        if (!enter(n.bounds, &mask)) continue;
        if (n.IsInner()) {
            // Children come after their parent, so a walk cannot go round (trees
            // made in code are held to what the read checks).
            const int child = n.GetChild();
            if (child <= index || child + 1 >= nodes) continue;
            // The last pushed comes off first, so child + 1 and all beneath it are walked before
            // child. This order decides which room Contains returns where rooms overlap.
            stack.Push(child);
            stack.Push(child + 1);
            continue;
        }
        // The end may lie past the array in a tree made in code, so the loop is held to the room
        // count too.
        const int end = n.first + n.countOrChild;
        for (int i = n.first; i < end && i < rooms; ++i)
            if (eRoom* room = m_rooms[i].Get())
                if (visit(room, mask)) return;
    }
}

eRoom* eRoomAABBTree::Contains(const mVec3& point) const {
    eRoom* found = nullptr;
    Walk([&](const mBox& b, unsigned int*) { return b.Contains(point) != 0; },
         [&](eRoom* room, unsigned int) {
             // A miss writes null, so found is null at the end unless the last room tried held the
             // point.
             found = room->Contains(point);
             return found != nullptr;
         });
    return found;
}

void eRoomAABBTree::QueryVolumes(unsigned int id, eVolumeQuery* query, const cBase* querier) const {
    Walk([&](const mBox& b, unsigned int*) { return b.Contains(query->sphere) != 0; },
         [&](eRoom* room, unsigned int) {
             room->QueryVolumes(id, query, querier);
             return false;
         });
}

void eRoomAABBTree::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                         const eViewport& viewport, const mFrustum& frustum, const mVec3& eye, bool noPortals) const {
    // Each node starts again from kVisible; unlike the geom tree of a room, no mask comes down
    // from the parent.
    Walk([&](const mBox& b, unsigned int* mask) { return (*mask = frustum.Clip(b, mFrustum::kVisible)) != 0; },
         [&](eRoom* room, unsigned int mask) {
             // 0x7F marks a node wholly inside the view, so its rooms need no test of their own.
             // In a node partly inside, a room can still lie outside and is then dropped.
             if (mask != 0x7F && !frustum.Clip(room->GetBounds(), mask)) return false;
             // The null portal becomes index -1 in CullPortals, so the walk starts without the
             // portal-to-portal visibility test. With portals in use, indoor rooms are passed over
             // here even when their bounds are in view.
             if (noPortals)
                 room->Cull(dc, camera, cullId, minRadius, viewport, frustum, true);
             else if (room->IsOutdoor())
                 room->CullPortals(dc, camera, cullId, minRadius, frustum, eye, viewport, cHandleT<ePortal>(),
                                   cHandleT<eRoom>());
             return false;
         });
}

void eRoomAABBTree::CullRoomGeometry(eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                                     const eViewport& viewport, const mFrustum& frustum) const {
    Walk([&](const mBox& b, unsigned int* mask) { return (*mask = frustum.Clip(b, mFrustum::kVisible)) != 0; },
         [&](eRoom* room, unsigned int mask) {
             if (mask != 0x7F && !frustum.Clip(room->GetBounds(), mask)) return false;
             room->CullRoomGeometry(dc, camera, cullId, viewport, frustum);
             return false;
         });
}

// --- eRoomSet ------------------------------------------------------------------------------------

eRoomSet::eRoomSet(cBase* owner) : cObject(owner) {}

eRoomSet::~eRoomSet() {
    if (m_pWorld) RemoveFromWorld(m_pWorld);
}

bool eRoomSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // Rejected before the tree is touched, so the old rooms stay and the set stays in its world.
    // The rest of the block is skipped for whatever is read next.
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // RemoveFromWorld clears m_pWorld, so the world is kept here for the return further down.
    // Leaving has to come before the deletes, because it calls into the old rooms.
    eWorld* world = m_pWorld;
    if (world) {
        RemoveFromWorld(world);
        world->CleanGeomStateChangedList();
    }
    // A reference to the tree's own array: after the read the same name lists the new rooms.
    cArray<cHandleT<eRoom>>& rooms = m_roomTree.GetRooms();
    for (int i = 0; i < rooms.GetSize(); ++i) delete rooms[i].Get();

    bool ok = m_roomTree.Read(block, pool, true);
    if (ok && version >= 2) {
        block.Read(m_portals);
        if (version == 3) block.SkipBase();
    } else if (ok) {
        // Every distinct portal of the rooms, in room order, then portal order.
        m_portals.RemoveAll();
        for (int i = 0; i < rooms.GetSize() && m_portals.GetSize() < kMaxGatheredPortals; ++i) {
            const eRoom* room = rooms[i].Get();
            if (!room) continue;
            const cArray<cHandleT<ePortal>>& portals = room->GetPortals();
            for (int j = 0; j < portals.GetSize() && m_portals.GetSize() < kMaxGatheredPortals; ++j) {
                bool known = false;
                // A portal between two rooms can be listed by both: rooms with portals p, q and q,
                // r give p, q, r. Each one is compared with those already gathered, fewer than
                // 1024.
                for (int k = 0; k < m_portals.GetSize() && !known; ++k) known = m_portals[k] == portals[j];
                if (!known) m_portals.InsertAt(m_portals.GetSize(), portals[j]);
            }
        }
    }
    ok = ok && !block.IsDamaged();
    if (!ok) {
        // Nothing half-read is walked: an unsound tree leaves the set empty.
        m_roomTree.GetNodes().RemoveAll();
        rooms.RemoveAll();
        block.Skip();
    }
    // The set returns to its world after a failed read as well, then with no rooms.
    if (world) {
        AddToWorld(world);
        world->CleanGeomStateChangedList();
    }
    return ok;
}

void eRoomSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    const cArray<cHandleT<eRoom>>& rooms = m_roomTree.GetRooms();
    for (int i = 0; i < rooms.GetSize(); ++i) cVisitReference(rooms[i], mask, this, callback, user, options);
    for (int i = 0; i < m_portals.GetSize(); ++i) cVisitReference(m_portals[i], mask, this, callback, user, options);
}

void eRoomSet::AssignCopy(const cBase* source) {
    const eRoomSet* s = dcast<const eRoomSet*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    // Handles are copied, not rooms, so both sets then list the same rooms. The world this set is
    // in stays as it was.
    m_roomTree.GetNodes() = s->GetRoomTree().GetNodes();
    m_roomTree.GetRooms() = s->GetRoomTree().GetRooms();
    m_portals = s->m_portals;
}

void eRoomSet::AddToWorld(eWorld* world) {
    m_pWorld = world;
    m_roomTree.AddToWorld(world, this);
    world->MoveIntoRooms();
    world->AddRoomSet(this);
}

void eRoomSet::RemoveFromWorld(eWorld* world) {
    world->RemoveRoomSet(this);
    m_roomTree.RemoveFromWorld(world);
    m_pWorld = nullptr;
    // Runs after the set is off the world's list and its rooms have left.
    world->MoveIntoRooms();
}
