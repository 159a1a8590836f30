// Attaching, detaching and the loops over attached entities and entity sets.
#include "script-nodes/entity/gcEntityAttachNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcProjectileController.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "platform/eInputMouse.h"
#include "math/eRect.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "ui/gcUI.h"
#include "ui/gcViewport.h"

// Registers the script actions that attach and detach entities and loop over them, and implements
// how they load, copy, report references and run. The two attached-entity actions share one base:
// it resolves a start entity, gathers the matching ring members into a fixed list, then hands them
// one by one to a virtual Iterate that stores a match or runs a body. The set loop instead walks a
// chosen source directly and passes candidates through a range test and a filter. In these loops a
// true result means go on and false means stop.
cDEFINE_TYPE(gcDoEntityAttach, gcAction, 342, "Entity Attach", nullptr, nullptr, 4, 0);
cDEFINE_TYPE_NO_FACTORY(gcDoEntityFindAttachedBase, gcAction, 343, "Entity Find Attached Base", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcDoEntityFindAttached, gcDoEntityFindAttachedBase, 345, "Entity Find Attached", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityForEachAttached, gcDoEntityFindAttachedBase, 346, "Entity For Each Attached", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(gcDoEntityForEach, gcAction, 310, "Entity For Each", nullptr, nullptr, 4, 0);

namespace attachnodes {

// An s32 count, then that many enumeration-entry pairs; a count the block cannot
// hold damages it.
void ReadCategories(cReadBlock& block, cArray<gcEnumEntryPair>& out) {
    // Emptying the list first means a refused count leaves no entries from an earlier load behind.
    out.RemoveAll();
    int count = 0;
    if (!block.ReadCount(count, 8)) return;
    // A failed resize is reported through the block, since this helper returns nothing; the
    // attached-entity reader tests IsDamaged after the call.
    if (!out.SetSize(count, gcEnumEntryPair())) {
        block.MarkDamaged();
        return;
    }
    // The loop stops at the first damaged entry, and the entries after it keep the default pair
    // that SetSize gave them.
    for (int i = 0; i < count && !block.IsDamaged(); ++i) out[i].Read(block);
}

void VisitCategories(const cArray<gcEnumEntryPair>& list, unsigned int mask, cBase* from, gcVisitCallback callback,
                     void* user, unsigned int options) {
    // The list has no owner of its own, so the caller passes its node as the referrer.
    for (int i = 0; i < list.GetSize(); ++i) cVisitReference(list[i].GetHandle(), mask, from, callback, user, options);
}

// Filter kinds 0 and 1: an empty list lets everything pass.
bool PassesCategories(const gcEntity* e, int mode, const cArray<gcEnumEntryPair>& list) {
    // This test also guards the &list[0] below, which needs at least one element.
    if (list.GetSize() == 0) return true;
    // Mode 0 asks for one matching category, and other values ask for the full list. Callers pass
    // just 0 or 1 here, having sorted out the other filter kinds beforehand.
    if (mode == 0) return e->HasAnyCategory(list.GetSize(), &list[0]);
    return e->HasAllCategories(list.GetSize(), &list[0]);
}

const mVec3& Position(const gcEntity* e) { return e->GetLocalToWorld().position; }

}  // namespace attachnodes


// --- Entity Attach ---------------------------------------------------------------------------

bool gcDoEntityAttach::Read(cFile& file, cMemPool* pool) {
    // Fields are read in stored order, some through the file and some through the block, so
    // reordering these lines would misread existing data. A field added here also needs a place in
    // AssignCopy and, if it can hold references, in VisitReferences.
    return gcReadNode<gcAction>(*this, file, pool, 5, 6, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        bool ok = m_entity.Read(file, pool);
        // The read stands before "&& ok" so that it still runs after an earlier field failed.
        // Swapping the operands would short-circuit, and the following reads would start at the
        // wrong position.
        ok = m_parent.Read(file, pool) && ok;
        m_nodeName.Read(block);
        // The name is lowered once at load, so the node lookup in Evaluate works with a lower-case
        // name whatever case the data used.
        m_nodeName.ToLower();
        ok = m_nodeIndex.Read(block) && ok;
        ok = m_detachSpeed.Read(block) && ok;
        // Version 5 data has no angles and leaves these three members untouched. Detach treats an
        // empty angle as "keep the entity's own".
        if (version >= 6) {
            ok = m_detachHeading.Read(block) && ok;
            ok = m_detachPitch.Read(block) && ok;
            ok = m_detachRoll.Read(block) && ok;
        }
        return ok;
    });
}

void gcDoEntityAttach::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityAttach*>(source);
    // A source that fails the cast leaves this node unchanged.
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_entity = other->m_entity;
    m_parent = other->m_parent;
    m_nodeName = other->m_nodeName;
    m_nodeIndex = other->m_nodeIndex;
    m_detachSpeed = other->m_detachSpeed;
    m_detachHeading = other->m_detachHeading;
    m_detachPitch = other->m_detachPitch;
    m_detachRoll = other->m_detachRoll;
}

void gcDoEntityAttach::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    // The base class passes on the original referrer, while the members below name this node as
    // theirs. The node name is plain text and has nothing to report.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_parent, mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
    m_detachSpeed.VisitReferences(mask, this, callback, user, options);
    m_detachHeading.VisitReferences(mask, this, callback, user, options);
    m_detachPitch.VisitReferences(mask, this, callback, user, options);
    m_detachRoll.VisitReferences(mask, this, callback, user, options);
}

// Chooses the node name in three steps: name plus index if an index is set, the entity template's
// attach node if both are empty, else the stored name. For example, the name "hand" with an index
// of 2 gives "hand2". The entity is the one being attached, not the parent, and may be null, which
// gives an empty name in the template case.
void gcDoEntityAttach::GetAttachNode(const gcEntity* entity, cName* out) const {
    if (!m_nodeIndex.IsEmpty()) {
        gcSetNodeName(*out, m_nodeName.Get(), gcTruncate(m_nodeIndex.Evaluate()));
    } else if (m_nodeName.IsEmpty()) {
        const gcEntityTemplate* t = entity ? entity->GetTemplate() : nullptr;
        if (t)
            *out = t->m_attachNode;
        else
            *out = cName();
    } else {
        *out = m_nodeName;
    }
}

// Throws the entity if a speed is set, then releases it. A speed of zero skips the whole throw, so
// the angles are not even evaluated; a negative speed passes the test and throws backwards along
// the frame's Y axis.
float gcDoEntityAttach::Detach(gcEntity* e) const {
    const float speed = m_detachSpeed.Evaluate();
    if (speed != 0.0f) {
        // The world frame is copied while the entity is still attached, so the throw starts from
        // the orientation it has on its parent.
        mOCS frame = e->GetLocalToWorld();
        mVec3 hpr;
        frame.basis.GetHPR(&hpr);
        // Each angle replaces its own component and an empty one keeps the current value. With
        // just a pitch set, the entity's heading and roll carry over into the throw direction.
        if (!m_detachHeading.IsEmpty()) hpr.x = m_detachHeading.Evaluate();
        if (!m_detachPitch.IsEmpty()) hpr.y = m_detachPitch.Evaluate();
        if (!m_detachRoll.IsEmpty()) hpr.z = m_detachRoll.Evaluate();
        frame.basis.SetHPR(hpr);
        // The velocity has the given speed along the Y axis of the adjusted frame: a speed of 5
        // with an unrotated frame gives (0, 5, 0).
        e->SetVelocity(frame.basis.Y * speed);
        // A steered projectile flies along its frame: it leaves facing the throw.
        if (const auto* projectile = e->GetPrimaryController<gcProjectileController>()) {
            const auto* t = static_cast<const gcProjectileControllerTemplate*>(projectile->GetTemplate());
            // The model is turned just for steered projectiles and just when its frame differs
            // from the throw. Other entities keep their facing and receive the velocity alone.
            if (t && t->GetFlag(gcProjectileControllerTemplate::kSteered) && e->GetModel().GetLocalToWorld() != frame)
                e->GetModel().ApplyLocalToWorld(frame);
        }
    }
    e->Detach(false);
    return 1.0f;
}

// Returns 0 when the entity is not available locally, or when an attach at the event finds no
// transform. A missing parent or an unknown operation changes nothing and still returns 1.
float gcDoEntityAttach::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // Detaching is handled before the parent is resolved, because it does not use m_parent.
    if (m_nOperation == kDetach) return Detach(e);
    if (m_nOperation != kAttach && m_nOperation != kAttachInPlace && m_nOperation != kAttachAtEvent) return 1.0f;
    gcEntity* parent = m_parent.Get(true);
    if (!parent) return 1.0f;

    int node;
    // An index without a name is taken directly as the sub-object number. With a name, the index
    // becomes part of the name through GetAttachNode and the parent's model looks it up; if no
    // name results, the node is -1.
    if (m_nodeName.IsEmpty() && !m_nodeIndex.IsEmpty()) {
        node = gcTruncate(m_nodeIndex.Evaluate());
    } else {
        cName name;
        GetAttachNode(e, &name);
        node = name.IsEmpty() ? -1 : parent->GetModel().GetSubObjectIndex(name, 0);
    }

    // A plain attach keeps the identity offset, so the entity takes the node's own frame. The
    // other two operations replace it with an offset relative to the node.
    mOCS offset = mOCS::Identity();
    if (m_nOperation != kAttach) {
        mOCS nodeFrame;
        parent->GetModel().GetSubObjectToWorld(node, &nodeFrame);
        if (m_nOperation == kAttachInPlace) {
            // Expressing the entity's current world frame in the node's frame keeps it where it
            // stands. With equal orientations, an entity at x = 12 on a node at x = 10 gets an
            // offset of 2.
            offset.XformInv(e->GetLocalToWorld(), nodeFrame);
        } else {
            const gcEventParams* params = gcEvent::GetCurParams();
            // The event's transform is checked before AttachToParent, so a failure here leaves the
            // entity's attachment as it was.
            if (!params || !params->m_pTransform) return 0.0f;
            offset.XformInv(*params->m_pTransform, nodeFrame);
        }
    }
    e->AttachToParent(parent, node, offset, false);
    return 1.0f;
}

// --- The attached-entity walk ----------------------------------------------------------------

bool gcDoEntityFindAttachedBase::Read(cFile& file, cMemPool* pool) {
    // The derived reader puts the whole node back when this block is refused.
    cReadBlock block(file, 2);
    // This block holds the part shared by both derived actions, and it accepts version 2 alone.
    // The derived block has its own version number, so the two can change separately.
    if (!gcReadNodeBase<gcAction>(*this, block, 2, 2, file, pool)) return false;
    block.Read(m_nStartKind);
    bool ok = m_entity.Read(file, pool);
    block.Read(m_nCategoryMode);
    block.Read(m_nActivity);
    block.Read(m_nDirection);
    ok = m_template.Read(file, pool) && ok;
    attachnodes::ReadCategories(block, m_categories);
    // Damage has to be tested apart from ok, because the plain block reads and ReadCategories do
    // not return a result.
    return ok && !block.IsDamaged();
}

// Takes an already typed source: the derived AssignCopy does the cast and calls this before
// copying its own member.
void gcDoEntityFindAttachedBase::AssignBase(const gcDoEntityFindAttachedBase& other) {
    AssignAction(other);
    m_nStartKind = other.m_nStartKind;
    m_entity = other.m_entity;
    m_nCategoryMode = other.m_nCategoryMode;
    m_nActivity = other.m_nActivity;
    m_nDirection = other.m_nDirection;
    m_template = other.m_template;
    m_categories = other.m_categories;
}

void gcDoEntityFindAttachedBase::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    attachnodes::VisitCategories(m_categories, mask, this, callback, user, options);
}

// Walks the sibling ring once from start and writes the entities that pass to out, which must have
// room for capacity pointers. A null start or a capacity of zero or less gives an empty list.
int gcDoEntityFindAttachedBase::BuildAttachedList(gcEntity* start, gcEntity** out, int capacity) const {
    if (!start || capacity <= 0) return 0;
    // The template is resolved once for the walk, and just when the mode compares templates. If it
    // resolves to null, the comparison below matches entities that have no template.
    const gcEntityTemplate* wanted = m_nCategoryMode == kSameTemplate ? m_template.Get(true) : nullptr;
    int n = 0;
    gcEntity* e = start;
    do {
        bool keep = !e->IsMarkedForDestroy();
        if (m_nActivity == kActiveOnly) keep = keep && e->IsActive();
        if (m_nActivity == kInactiveOnly) keep = keep && !e->IsActive();
        if (keep && (m_nCategoryMode == kAnyCategory || m_nCategoryMode == kAllCategories))
            keep = attachnodes::PassesCategories(e, m_nCategoryMode, m_categories);
        if (keep && m_nCategoryMode == kSameTemplate) keep = e->GetTemplate() == wanted;
        // The loop condition checks n < capacity after each store and the entry test ensures room
        // for the first, so this write stays inside the array. Rejected entities take no room.
        if (keep) out[n++] = e;
        // Direction 0 follows next links and other values follow previous links. From A in the
        // ring A, B, C that gives A, B, C or A, C, B; start comes first either way.
        e = m_nDirection == 0 ? e->GetNextSibling() : e->GetPrevSibling();
        // An entity outside any ring is a ring of its own.
    } while (e && e != start && n < capacity);
    return n;
}

// Lists the candidates first and acts on them second, so a body that attaches or detaches entities
// does not disturb the ring walk. An unknown start kind leaves start null and visits nothing.
void gcDoEntityFindAttachedBase::Iterate(gcEvent::gcLoop& loop) const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return;
    gcEntity* start = nullptr;
    if (m_nStartKind == kChildren)
        start = e->GetFirstChild();
    else if (m_nStartKind == kSiblings)
        start = e;
    if (!start) return;
    gcEntity* list[kMaxAttached];
    // Capacity counts kept entities, not visited ones. With 40 matching children the first 32 in
    // walk order are handed on.
    const int n = BuildAttachedList(start, list, kMaxAttached);
    // The three-argument call selects the virtual overload of the derived action, and its false
    // result ends the loop early.
    for (int i = 0; i < n; ++i)
        if (!Iterate(loop, list[i], start)) break;
}

// --- Find Attached ---------------------------------------------------------------------------

bool gcDoEntityFindAttached::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcDoEntityFindAttachedBase>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nTempObject);
        return true;
    });
}

void gcDoEntityFindAttached::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityFindAttached*>(source);
    if (!other) return;
    AssignBase(*other);
    m_nTempObject = other->m_nTempObject;
}

float gcDoEntityFindAttached::Evaluate() const {
    // The slot comes from data: outside the five slots nothing is stored.
    if (m_nTempObject < 0 || m_nTempObject >= gcEventStackData::kNumTempObjects) return 1.0f;
    gcEventStackData* data = gcEvent::GetCurStackData();
    if (!data) return 1.0f;
    gcEvent::gcLoop loop;
    // Clearing the slot first lets it serve as the result flag after the walk. Without this, an
    // entity left over from an earlier action would look like a match.
    data->m_pTempObjects[m_nTempObject] = nullptr;
    Iterate(loop);
    return data->m_pTempObjects[m_nTempObject] ? 0.0f : 1.0f;
}

// Relies on Evaluate having checked the slot index. Returning false after the store ends the walk,
// so the first match in ring order is the one kept.
bool gcDoEntityFindAttached::Iterate(gcEvent::gcLoop&, gcEntity* candidate, gcEntity* start) const {
    // The sibling walk begins at the entity itself, which does not count as its own sibling here.
    // Returning true moves on to the next candidate.
    if (m_nStartKind == kSiblings && candidate == start) return true;
    gcEventStackData* data = gcEvent::GetCurStackData();
    if (data) data->m_pTempObjects[m_nTempObject] = candidate;
    return false;
}

// --- For Each Attached -----------------------------------------------------------------------

bool gcDoEntityForEachAttached::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcDoEntityFindAttachedBase>(*this, file, pool, 1, 1,
                                                  [&](cReadBlock& block, unsigned int) { return m_body.Read(block); });
}

void gcDoEntityForEachAttached::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityForEachAttached*>(source);
    if (!other) return;
    AssignBase(*other);
    m_body = other->m_body;
}

void gcDoEntityForEachAttached::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                unsigned int options) {
    gcDoEntityFindAttachedBase::VisitReferences(mask, from, callback, user, options);
    m_body.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityForEachAttached::Evaluate() const {
    gcEvent::gcLoop loop;
    Iterate(loop);
    // The value comes from the loop object, so with no candidates it is whatever a fresh loop
    // holds.
    return loop.GetLastValue();
}

bool gcDoEntityForEachAttached::Iterate(gcEvent::gcLoop& loop, gcEntity* candidate, gcEntity*) const {
    return loop.Update(candidate, m_body);
}

// --- For Each --------------------------------------------------------------------------------

bool gcDoEntityForEach::Read(cFile& file, cMemPool* pool) {
    // Accepts versions 4 to 9, and later fields are read just when the version has them. Members a
    // version lacks keep the value they had before the read.
    const bool ok = gcReadNode<gcAction>(*this, file, pool, 4, 9, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nFilter);
        block.Read(m_nSet);
        bool fine = m_template.Read(file, pool);
        fine = m_body.Read(block) && fine;
        attachnodes::ReadCategories(block, m_categories);
        if (version >= 5) block.Read(m_nMask);
        if (version >= 6) fine = m_bitNumber.Read(block) && fine;
        if (version >= 8) {
            fine = m_centre.Read(file, pool) && fine;
            fine = m_radius.Read(block) && fine;
        }
        // The players' set was once a filter kind.
        if (version < 7 && m_nFilter == 4) {
            m_nSet = kPlayers;
            m_nFilter = kAnyCategory;
        }
        // Version 8 stores a centre, but its primary selection is cleared after loading. Both
        // centre and radius must still be read to keep the position in the block right.
        if (version == 8) m_centre.m_selection.m_primary = gcDesiredEntityHelper::kNone;
        return fine;
    });
    return ok;
}

void gcDoEntityForEach::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityForEach*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nFilter = other->m_nFilter;
    m_nSet = other->m_nSet;
    m_template = other->m_template;
    m_body = other->m_body;
    m_categories = other->m_categories;
    m_nMask = other->m_nMask;
    m_bitNumber = other->m_bitNumber;
    m_centre = other->m_centre;
    m_radius = other->m_radius;
}

void gcDoEntityForEach::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    m_body.VisitReferences(mask, this, callback, user, options);
    attachnodes::VisitCategories(m_categories, mask, this, callback, user, options);
    m_bitNumber.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_centre, mask, this, callback, user, options);
    m_radius.VisitReferences(mask, this, callback, user, options);
}

// Tells whether an entity passes the chosen filter. The template and the bit number are resolved
// again for each candidate, so a body that changes what they depend on affects later candidates.
bool gcDoEntityForEach::PassesFilter(const gcEntity* e) const {
    switch (m_nFilter) {
        case kAnyCategory:
        case kAllCategories: return attachnodes::PassesCategories(e, m_nFilter, m_categories);
        case kSameTemplate: return e->GetTemplate() == m_template.Get(true);
        // One shared group is enough. An entity in no group fails even with the default mask of
        // all ones.
        case kGroupMask: return (e->GetActivationGroups() & m_nMask) != 0;
        case kGroupBit: {
            // Bits are counted from 1; a number outside the word's 32 bits matches nothing.
            const int bit = gcTruncate(m_bitNumber.Evaluate());
            if (bit < 1 || bit > 32) return false;
            // Bit 3 tests 1u << 2, the value 4. Bit 32 shifts by 31, which is why the constant is
            // unsigned.
            return (e->GetActivationGroups() & (1u << (bit - 1))) != 0;
        }
        // Values without a case, such as 3, mean no filter.
        default: return true;
    }
}

// A rejected entity returns true, because it should be skipped without ending the loop. False can
// come just from loop.Update.
bool gcDoEntityForEach::EvaluateEntity(gcEvent::gcLoop& loop, gcEntity* e, const gcEntity* centre,
                                       float radiusSq) const {
    // Squared lengths avoid a square root. With a radius of 5, radiusSq is 25, and an entity
    // offset by (3, 4, 0) lies exactly on the limit and passes.
    if (centre && (attachnodes::Position(e) - attachnodes::Position(centre)).LengthSquared() > radiusSq) return true;
    if (!PassesFilter(e)) return true;
    return loop.Update(e, m_body);
}

float gcDoEntityForEach::Evaluate() const {
    const gcEntity* centre = m_centre.Get(true);
    float radiusSq = 0.0f;
    if (centre) {
        const float radius = m_radius.Evaluate();
        // A negative radius switches the range test off by dropping the centre. A radius of zero
        // keeps it and accepts entities at the centre's exact position.
        if (radius < 0.0f)
            centre = nullptr;
        else
            radiusSq = radius * radius;
    }

    gcEvent::gcLoop loop;
    switch (m_nSet) {
        case kActive:
            for (int i = 0;; ++i) {
                gcEntity* e = gcEntity::GetActiveEntity(i);
                if (!e) break;
                // An inactive entry is skipped, while a false result from EvaluateEntity leaves
                // the loop. The index walk itself ends at the first null entity.
                if (e->IsActive() && !EvaluateEntity(loop, e, centre, radiusSq)) break;
            }
            break;
        case kDragSelection: {
            // Without a drag in progress or a first viewport the set is empty, and the action
            // still returns 1.
            if (!eInputMouse::s_state.dragging) break;
            gcViewport* viewport = gcViewport::Get(0);
            if (!viewport) break;
            eRect rect;
            eInputMouse::GetDragRect(0, &rect);
            const eCamera& camera = viewport->GetCamera().GetUpdateCamera();
            gcUI& ui = viewport->GetUI();
            for (int i = 0;; ++i) {
                gcEntity* e = gcEntity::GetActiveEntity(i);
                if (!e) break;
                mVec3 at;
                // Entities whose position cannot be transformed into UI space are skipped before
                // the rectangle test.
                if (!ui.XformWorldToUI(camera, e->GetModel().GetLocalToWorld().position, &at, false, true)) continue;
                // The rectangle includes its lower edges and excludes its upper ones. With
                // position 100 and size 50, x = 100 is inside and x = 150 is outside.
                if (at.x < rect.position.x || at.x >= rect.position.x + rect.size.x) continue;
                // The vertical UI coordinate is in z, so it is compared with the rectangle's y.
                if (at.z < rect.position.y || at.z >= rect.position.y + rect.size.y) continue;
                if (!EvaluateEntity(loop, e, centre, radiusSq)) break;
            }
            break;
        }
        case kAll: {
            gcEntity* first = gcEntity::s_pFirstEntity;
            if (!first) break;
            // The next is taken before the body runs, which may change the ring.
            gcEntity* e = first;
            do {
                gcEntity* next = e->GetNextEntityInRing();
                if (!EvaluateEntity(loop, e, centre, radiusSq)) break;
                e = next;
            } while (e && e != first);
            break;
        }
        case kPlayers:
        case kActivePlayers:
        case kLocalPlayers:
            for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
                gcPlayer* player = gcPlayer::Get(i);
                // A free player place or a player without an entity yields null and is skipped, so
                // gaps do not end the loop.
                gcEntity* e = player ? player->GetEntity().Get() : nullptr;
                if (!e) continue;
                if (m_nSet == kActivePlayers && !e->IsActive()) continue;
                if (m_nSet == kLocalPlayers && !e->IsLocallyControlled()) continue;
                if (!EvaluateEntity(loop, e, centre, radiusSq)) break;
            }
            break;
        default: break;
    }
    // The body values are not passed on, unlike in the attached-entity loop, which returns the
    // last one.
    return 1.0f;
}
