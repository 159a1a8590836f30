// Path finding and dynamic obstacles on the navigation meshes for scripts.
#include "script-nodes/world/gcDoNavMeshOp.h"

#include <cmath>

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcRegion.h"
#include "game/gcTrigger.h"
#include "math/mBox.h"
#include "navigation/eNavMesh.h"
#include "navigation/ePoint.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Runs one of three navigation-mesh operations for a script: a path search, or adding or removing
// an entity as an obstacle. Evaluate picks the branch from m_nOperation. The search resolves both
// ends through GetObjectPos, settles the radius and height to search with, and can then pass the
// found path, kept in the entity's common controller state, to the entity's controller. The
// obstacle branch finds the region that owns the entity and uses the entity's handle as the key. A
// result of 1.0 means the operation went through and 0.0 that it did not.
cDEFINE_TYPE(gcDoNavMeshOp, gcAction, 413, "NavMesh Op", nullptr, nullptr, 4, 0x80);

gcDoNavMeshOp::gcDoNavMeshOp(cBase* owner)
    : gcAction(owner),
      m_entity(this),
      m_radius(this),
      m_height(this),
      m_start(this),
      m_end(this),
      m_startIndex(this),
      m_endIndex(this),
      m_startFraction(this),
      m_endFraction(this),
      m_completed(this, "OnCompleted") {}

gcDoNavMeshOp::~gcDoNavMeshOp() {}

// The order of the reads is the stored layout, so a field can be added only behind a version test,
// as the radius and height are.
bool gcDoNavMeshOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nFlags);
        bool ok = m_entity.Read(file, pool);
        if (version >= 2) {
            // The read stands left of the && so that it runs even after an earlier failure; the
            // other way round, a failed field would leave the later ones unread.
            ok = m_radius.Read(block) && ok;
            ok = m_height.Read(block) && ok;
        }
        block.Read(m_nOperation);
        block.Read(m_nStartKind);
        block.Read(m_nEndKind);
        m_start.Read(block);
        m_end.Read(block);
        m_startNode.Read(block);
        m_endNode.Read(block);
        // Both names are lowered once at load, so GetObjectPos and GetNodeName work with
        // lower-case names on every run.
        m_startNode.ToLower();
        m_endNode.ToLower();
        ok = m_startIndex.Read(block) && ok;
        ok = m_endIndex.Read(block) && ok;
        ok = m_startFraction.Read(block) && ok;
        ok = m_endFraction.Read(block) && ok;
        block.Read(m_completed);
        return ok;
    });
}

void gcDoNavMeshOp::AssignCopy(const cBase* source) {
    const gcDoNavMeshOp* o = dcast<const gcDoNavMeshOp*>(source);
    // A source of another type leaves this node as it was.
    if (!o) return;
    AssignAction(*o);
    m_nFlags = o->m_nFlags;
    m_entity = o->m_entity;
    m_radius = o->m_radius;
    m_height = o->m_height;
    m_nOperation = o->m_nOperation;
    m_nStartKind = o->m_nStartKind;
    m_nEndKind = o->m_nEndKind;
    m_start = o->m_start;
    m_end = o->m_end;
    m_startNode = o->m_startNode;
    m_endNode = o->m_endNode;
    m_startIndex = o->m_startIndex;
    m_endIndex = o->m_endIndex;
    m_startFraction = o->m_startFraction;
    m_endFraction = o->m_endFraction;
    m_completed = o->m_completed;
}

// Passes on the members that can hold references; the flags, kinds and node names hold none. The
// base class gets the caller's from, while the members get this node as their referrer.
void gcDoNavMeshOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_radius.VisitReferences(mask, this, callback, user, options);
    m_height.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_start.Get(), mask, this, callback, user, options);
    cVisitReference(m_end.Get(), mask, this, callback, user, options);
    m_startIndex.VisitReferences(mask, this, callback, user, options);
    m_endIndex.VisitReferences(mask, this, callback, user, options);
    m_startFraction.VisitReferences(mask, this, callback, user, options);
    m_endFraction.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_completed, mask, this, callback, user, options);
}

void gcDoNavMeshOp::GetNodeName(const cName& name, const gcDesiredValue& index, cName* out) const {
    // Without an index expression the name is used as it stands. With one, the index is truncated
    // first: name "arm" and index 2.7 give "arm2".
    if (index.IsEmpty())
        *out = name;
    else
        gcSetNodeName(*out, name.Get(), gcTruncate(index.Evaluate()));
}

// Writes the position only when it returns true, so a caller must not use it after a failure.
bool gcDoNavMeshOp::GetObjectPos(gcObject kind, const cBasePtrT<gcDesiredObject>& object, const cName& node,
                                 const gcDesiredValue& index, mVec3* out) const {
    // The event's transform needs no object, so the object, node and index are ignored for this
    // kind.
    if (kind == kEventTransform) {
        const gcEventParams* params = gcEvent::GetCurParams();
        if (!params || !params->m_pTransform) return false;
        *out = params->m_pTransform->position;
        return true;
    }
    if (kind != kObject || !object) return false;
    cBase* found = object->GetObject(true);
    if (!found) return false;
    if (const gcEntity* entity = dcast<const gcEntity*>(found)) {
        const eDynamicModel& model = entity->GetModel();
        // With neither a node name nor an index, the entity's own origin is the position.
        if (node.GetLength() == 0 && index.IsEmpty()) {
            *out = entity->GetLocalToWorld().position;
            return true;
        }
        // An index without a name is the sub-object number itself, so 3.9 picks number 3. With a
        // name, the two are joined by GetNodeName and looked up in the model. The -1 start value
        // fails the range test below.
        int number = -1;
        if (node.GetLength() == 0) {
            number = gcTruncate(index.Evaluate());
        } else {
            cName full;
            GetNodeName(node, index, &full);
            number = model.GetSubObjectIndex(full, 0);
        }
        // A number the geometry does not have names no node: it fails rather than
        // reading past the node list.
        if (number < 0 || number >= model.GetUpdateState().nodes.GetSize()) return false;
        mOCS frame;
        model.GetSubObjectToWorld(number, &frame);
        *out = frame.position;
        return true;
    }
    // Points and triggers give a single position; the node name and index play no part for them.
    if (const ePoint* point = dcast<const ePoint*>(found)) {
        *out = point->GetFrame().position;
        return true;
    }
    if (const gcTrigger* trigger = dcast<const gcTrigger*>(found)) {
        *out = trigger->GetVolume().GetLocalToWorld().position;
        return true;
    }
    return false;
}

float gcDoNavMeshOp::Evaluate() const {
    switch (m_nOperation) {
        case kFindPath: return FindPath();
        case kAddDynamicObject: return AddRemoveDynamicObject(true) ? 1.0f : 0.0f;
        case kRemoveDynamicObject: return AddRemoveDynamicObject(false) ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

float gcDoNavMeshOp::FindPath() const {
    gcEntity* entity = gcGetTargetEntity(m_entity, false);
    gcEntityController* controller = gcGetPrimaryController(entity, gcEntityController::Type());
    gcEntityControllerCommonState* state = entity ? entity->GetCommonControllerState() : nullptr;
    // A null entity leaves the state null, so past this test the entity, its controller and its
    // state can all be used without further checks.
    if (!controller || !state) return 0.0f;

    mVec3 start, end;
    if (!GetObjectPos(static_cast<gcObject>(m_nStartKind), m_start, m_startNode, m_startIndex, &start)) return 0.0f;
    if (!GetObjectPos(static_cast<gcObject>(m_nEndKind), m_end, m_endNode, m_endIndex, &end)) return 0.0f;

    float radius = 0.0f, height = 0.0f;
    // When both sizes are given the collider is not consulted, so an entity with an empty box can
    // still search. If either is missing, an empty box ends the search.
    if (!m_radius.IsEmpty() && !m_height.IsEmpty()) {
        radius = m_radius.Evaluate();
        height = m_height.Evaluate();
    } else {
        mBox box;
        entity->GetModel().GetColliderAABB(&box);
        if (box.IsEmpty()) return 0.0f;
        const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y;
        // Half the diagonal of the box's footprint, the circle that encloses it: a 3 by 4 box
        // gives 0.5 * sqrt(9 + 16) = 2.5. A size that has its own expression still wins over the
        // box.
        radius = m_radius.IsEmpty() ? 0.5f * std::sqrt(dx * dx + dy * dy) : m_radius.Evaluate();
        height = m_height.IsEmpty() ? box.max.z - box.min.z : m_height.Evaluate();
    }

    const bool follow = GetFlag(kFollow);
    const bool measure = GetFlag(kWriteLength);
    float length = 0.0f;
    // The height goes before the radius here. The entity's stored path is passed only when it is
    // to follow, so a search that just measures leaves that path alone.
    if (!eNavMesh::FindPath(start, end, height, radius, follow ? &state->navPath : nullptr,
                            measure ? &length : nullptr, false))
        return 0.0f;
    // The length goes into the first local of the running event, since the return value is taken
    // by success or failure. Without event stack data it is dropped.
    if (measure)
        if (gcEventStackData* stack = gcEvent::GetCurStackData()) stack->m_fLocals[0] = length;
    if (follow) {
        const float from = m_startFraction.Evaluate();
        // An empty end fraction stands for 1.0, the whole path.
        const float to = m_endFraction.IsEmpty() ? 1.0f : m_endFraction.Evaluate();
        controller->FollowPath(state->navPath.GetPath(), 0, 0, from, to, GetFlag(kFromClosest), GetFlag(kSnap),
                               GetFlag(kAddSnapHeight), GetFlag(kIgnored), GetFlag(kEndless), GetFlag(kLoop),
                               GetFlag(kOneWay), &m_completed);
    }
    return 1.0f;
}

bool gcDoNavMeshOp::AddRemoveDynamicObject(bool add) const {
    gcEntity* entity = gcGetTargetEntity(m_entity, false);
    if (!entity) return false;
    const gcRegionBase* region = nullptr;
    // Climbs the chain of owners from the entity's direct owner and stops at the first region.
    for (cBase* o = entity->GetOwner(); o && !region; o = o->GetOwner()) region = dcast<const gcRegionBase*>(o);
    const eNavMesh* mesh = region ? region->GetNavMesh() : nullptr;
    if (!mesh) return false;
    // The same entity handle is given to both calls, which is how a removal finds what an earlier
    // add cut in. The removal takes no mesh, though a region with one is required above in both
    // cases.
    if (add)
        mesh->AddGeom(&entity->GetModel(), nullptr, entity->GetHandle());
    else
        eNavMesh::RemoveDynamicObject(entity->GetHandle());
    return true;
}
