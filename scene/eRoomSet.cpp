// Room sets and the walks of their room trees.
#include "scene/eRoomSet.h"

#include "core/cStack.h"
#include "math/mFrustum.h"
#include "math/mSphere.h"
#include "scene/eRoom.h"
#include "scene/eVolume.h"

// Not creatable from data until room sets read their blocks.
cDEFINE_TYPE(eRoomSet, cObject, 546, "RoomSet", "RoomSets", "rst", 0, cType::kExternal);

eRoomSet::eRoomSet(cBase* owner) : cObject(owner) {}

eRoomSet::~eRoomSet() {}

void eRoomSet::AssignCopy(const cBase* source) {
    const eRoomSet* s = dcast<const eRoomSet*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    m_roomTree.GetNodes() = s->GetRoomTree().GetNodes();
    m_roomTree.GetRooms() = s->GetRoomTree().GetRooms();
}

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
            // Children come after their parent, so a walk cannot go round.
            const int child = n.GetChild();
            if (child <= index || child + 1 >= nodes) continue;
            stack.Push(child);
            stack.Push(child + 1);
            continue;
        }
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
    Walk([&](const mBox& b, unsigned int* mask) { return (*mask = frustum.Clip(b, mFrustum::kVisible)) != 0; },
         [&](eRoom* room, unsigned int mask) {
             if (mask != 0x7F && !frustum.Clip(room->GetBounds(), mask)) return false;
             if (noPortals)
                 room->Cull(dc, camera, cullId, minRadius, viewport, frustum, true);
             else if (room->IsOutdoor())
                 room->CullPortals(dc, camera, cullId, minRadius, frustum, eye, viewport, nullptr, nullptr);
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
