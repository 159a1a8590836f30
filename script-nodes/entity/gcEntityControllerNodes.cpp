// The controller actions: primary and partial controllers, shapes, IK and look-at
// targets, attacks.
#include "script-nodes/entity/gcEntityControllerNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcBipedController.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcIkController.h"
#include "entity/gcLookAtController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcRigidBodyController.h"
#include "entity/gcVehicleController.h"
#include "navigation/ePoint.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"
#include "script/gcValNumber.h"

// Registers and implements the script actions that drive an entity's controllers: choosing the
// primary one, switching and messaging partial ones, changing shapes, aiming IK and look-at, and
// starting or ending attacks. Their Evaluate methods begin by resolving the entity for local use
// and return 0 without it. Actions on partial controllers turn a stored selector into a name and
// ask the entity for controllers under it, passing the previous one back to get the next. The
// readers accept older versions by consuming dropped fields and converting old constants, so the
// order of reads matters.
cDEFINE_TYPE(gcDoEntitySetPrimaryController, gcAction, 285, "Entity Set Primary Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityActivatePartialController, gcAction, 266, "Entity Activate Partial Controller", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySendPartialControllerMessage, gcAction, 267, "Entity Send Partial Controller Message", nullptr,
             nullptr, 4, 0x80);
cDEFINE_TYPE(gcDoEntityBipedSetShape, gcAction, 393, "Entity Set Shape", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(gcDoEntitySetIkTarget, gcAction, 185001844, "Entity Set IK Target", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetLookAtTarget, gcAction, 283, "Entity Set LookAt Target", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityPartialBodyAttack, gcAction, 329, "Entity Attack Partial Body", nullptr, nullptr, 4, 0x80);
cDEFINE_TYPE(gcDoEntityAttack, gcAction, 328, "Entity Attack", nullptr, nullptr, 4, 0x80);

namespace controllernodes {

// Resolves a selector to the name pair that the entity's controller calls take. A selector that
// fills nothing in leaves the pair at its default.
gcEnumEntryPair Entry(const gcDesiredEnumerationEntry& selector) {
    gcEnumEntryPair pair;
    selector.GetSubObject(&pair);
    return pair;
}

bool ReadBool(cReadBlock& block) {
    // Starting from 0 makes a read that stores nothing come out as false. A non-zero byte counts
    // as true, so 2 and 1 mean the same.
    unsigned char b = 0;
    block.Read(b);
    return b != 0;
}

// An old stored constant as a number node made in the reader's pool.
gcExpression* MakeNumber(cMemPool* pool, cBase* owner, float value) {
    // The node is built with placement new in memory obtained for the given pool. If the
    // allocation fails the result is null, and the caller assigns that as it is.
    void* p = cBase::AllocObject(pool, sizeof(gcValNumber), alignof(gcValNumber));
    return p ? ::new (p) gcValNumber(owner, value) : nullptr;
}

// Both attack actions: the operation, the attack, and in version 5 a dropped value.
template <typename Node>
bool ReadAttackFields(Node& node, cReadBlock& block, unsigned int version, cFile& file, cMemPool* pool) {
    // Works for a node type that has m_entity, m_nOperation and m_attack. It leaves the read
    // position right behind these fields, where the partial-body action goes on with its
    // controller.
    bool ok = node.m_entity.Read(file, pool);
    block.Read(node.m_nOperation);
    ok = node.m_attack.Read(file, pool) && ok;
    if (version == 5) {
        // The temporary exists to step over the old value. Without it, the controller that the
        // partial-body action reads next would start in the middle of that value.
        gcDesiredValue dropped(&node);
        dropped.SkipRead(block);
    }
    return ok;
}

}  // namespace controllernodes


// --- Set Primary Controller ------------------------------------------------------------------

bool gcDoEntitySetPrimaryController::Read(cFile& file, cMemPool* pool) {
    // Accepts versions 4 to 6. Version 4 has no controller name, version 5 adds it and version 6
    // adds the template-default flag; members that a version lacks are left untouched.
    return gcReadNode<gcAction>(*this, file, pool, 4, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        if (version >= 5) ok = m_controller.Read(file, pool) && ok;
        // Version 4 ends in a value and two bytes that are no longer used. They are consumed and
        // thrown away so that the block is read to the same point.
        if (version == 4) {
            gcDesiredValue dropped(this);
            dropped.SkipRead(block);
            gcSkipByte(block);
            gcSkipByte(block);
        }
        if (version >= 6) m_bUseTemplateDefault = controllernodes::ReadBool(block);
        return ok;
    });
}

void gcDoEntitySetPrimaryController::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetPrimaryController*>(source);
    if (!other) return;
    // The inherited action state is copied first, then this class's members. A member added to the
    // class has to be added here too, or copies will lack it.
    AssignAction(*other);
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_bUseTemplateDefault = other->m_bUseTemplateDefault;
}

void gcDoEntitySetPrimaryController::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                     void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
}

// Picks the name from the entity's own template or from the stored selector and hands it to the
// entity. The action returns 1 once the call is made, whatever the entity does with the name.
float gcDoEntitySetPrimaryController::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    gcEnumEntryPair name;
    if (m_bUseTemplateDefault) {
        // An entity without a template leaves the name at its default, and SetPrimaryController is
        // still called with it.
        if (const gcEntityTemplate* t = e->GetTemplate()) name = t->m_defaultPrimaryController;
    } else {
        name = controllernodes::Entry(m_controller);
    }
    e->SetPrimaryController(name);
    return 1.0f;
}

// --- Activate Partial Controller -------------------------------------------------------------

bool gcDoEntityActivatePartialController::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        block.Read(m_nOperation);
        ok = m_controller.Read(file, pool) && ok;
        // Version 2 data has no blend time. If the member is empty, Evaluate passes -1 in its
        // place.
        if (version >= 3) ok = m_blendTime.Read(block) && ok;
        return ok;
    });
}

void gcDoEntityActivatePartialController::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityActivatePartialController*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_nOperation = other->m_nOperation;
    m_controller = other->m_controller;
    m_blendTime = other->m_blendTime;
}

void gcDoEntityActivatePartialController::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                          void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
}

// Operation 0 switches the named controller on, and other values switch it off. The same blend
// time goes along in both cases.
float gcDoEntityActivatePartialController::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // An empty blend time is passed as -1 ticks, which keeps "not given" apart from an explicit
    // time of 0 seconds. Evaluating the empty value instead would lose that difference.
    const cTimeValue time = m_blendTime.IsEmpty() ? cTimeValue(-1) : gcSecondsToTicks(m_blendTime.Evaluate());
    e->ActivatePartialController(controllernodes::Entry(m_controller), m_nOperation == 0, time);
    return 1.0f;
}

// --- Send Partial Controller Message ---------------------------------------------------------

bool gcDoEntitySendPartialControllerMessage::Read(cFile& file, cMemPool* pool) {
    // Accepts version 3 alone. The parameters are trimmed right after loading, before the event
    // parameters are read from the same block.
    return gcReadNode<gcAction>(*this, file, pool, 3, 3, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        ok = m_controller.Read(file, pool) && ok;
        ok = m_message.Read(file, pool) && ok;
        ok = m_parameters.Read(block) && ok;
        gcExpression::TrimExpressionArray(m_parameters);
        ok = m_eventParams.Read(block) && ok;
        return ok;
    });
}

void gcDoEntitySendPartialControllerMessage::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySendPartialControllerMessage*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_message = other->m_message;
    m_parameters = other->m_parameters;
    m_eventParams = other->m_eventParams;
}

void gcDoEntitySendPartialControllerMessage::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                             void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
    cVisitReference(&m_message, mask, this, callback, user, options);
    // The parameters are separate expression objects held in an array, so they are visited one by
    // one with this node as the referrer.
    for (int i = 0; i < m_parameters.GetSize(); ++i)
        cVisitReference(m_parameters.Get(i), mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// Builds one set of event data, then sends the message to the partial controllers found under the
// name. The result is that of the last controller visited, or 1 if there was none.
float gcDoEntitySendPartialControllerMessage::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;

    // A fresh stack block carries the message's own parameters, so the block of the running event
    // is not written here.
    gcEventStackData data;
    // Parameters beyond the number of slots in the stack data are ignored and not evaluated, which
    // keeps the writes below inside m_fParams.
    const int n = m_parameters.GetSize() < gcEventStackData::kNumParams ? m_parameters.GetSize()
                                                                         : gcEventStackData::kNumParams;
    for (int i = 0; i < n; ++i) data.m_fParams[i] = gcEvaluate(m_parameters.Get(i));

    gcEventParams params;
    // The message starts out with the running event's parameters, and the selector below may then
    // replace them. Outside an event the default parameters are used.
    if (const gcEventParams* running = gcEvent::GetCurParams()) params = *running;
    // The buffer is declared at function level because the filled parameters may refer to its
    // text. In a narrower scope it would be gone before the sends below.
    wchar_t text[gcDesiredEventParams::kTextBufferSize] = {};
    if (const gcDesiredEventParams* selector = m_eventParams.Get())
        selector->Get(&params, &data, text, gcDesiredEventParams::kTextBufferSize);

    const gcEnumEntryPair name = controllernodes::Entry(m_controller);
    const gcMessageRef message = controllernodes::Entry(m_message);
    float result = 1.0f;
    // The first lookup passes null and later ones pass the controller just handled, so the walk
    // covers several controllers under one name.
    for (gcPartialEntityController* c = e->GetPartialController(name, nullptr); c;
         c = e->GetPartialController(name, c)) {
        // Send gets its own copy of the stack data, so changes made while one controller handles
        // the message do not reach the next.
        gcEventStackData copy = data;
        gcEntity* owner = c->GetEntity();
        // The message goes out just where the owner is controlled locally. Otherwise this
        // controller counts as 0, though a later one can still replace that result.
        if (owner && owner->IsLocallyControlled()) {
            // Participant 0 becomes the controller's owner, replacing whatever the running event
            // or the selector had put there.
            params.m_pParticipants[0] = owner;
            result = c->GetStateInfo().Send(message, nullptr, params, copy);
        } else {
            result = 0.0f;
        }
    }
    return result;
}

// --- Set Shape -------------------------------------------------------------------------------

bool gcDoEntityBipedSetShape::Read(cFile& file, cMemPool* pool) {
    // Accepts versions 1 to 5, whose layouts differ in the middle as well as at the end. The
    // version tests therefore have to stay in this order.
    return gcReadNode<gcAction>(*this, file, pool, 1, 5, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_entity.Read(file, pool);
        // Version 2 is the one layout without a size. Zero is set explicitly, so that the result
        // does not depend on what the member held before.
        if (version != 2) {
            block.Read(m_size.x);
            block.Read(m_size.y);
            block.Read(m_size.z);
        } else {
            m_size = mVec3{0.0f, 0.0f, 0.0f};
        }
        // Up to version 3 the shape is a plain integer, and later it is an expression. A stored 2
        // becomes a number node of 2.0, which Evaluate truncates back to 2, so both forms run
        // through the same code.
        if (version <= 3) {
            int kind = 0;
            block.Read(kind);
            // The node is made just from an intact read; with a damaged block, kind could still be
            // its initial 0 and would pass for a real shape.
            if (!block.IsDamaged()) m_shape = controllernodes::MakeNumber(pool, this, static_cast<float>(kind));
        } else {
            ok = m_shape.Read(block) && ok;
        }
        if (version == 1) gcSkipByte(block);
        if (version >= 5) m_bShapeFlag = controllernodes::ReadBool(block);
        return ok;
    });
}

void gcDoEntityBipedSetShape::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityBipedSetShape*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_size = other->m_size;
    m_shape = other->m_shape;
    m_bShapeFlag = other->m_bShapeFlag;
}

void gcDoEntityBipedSetShape::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_shape.VisitReferences(mask, this, callback, user, options);
}

// Tries the biped, rigid body and vehicle controllers in that order and uses the first that the
// entity has. The result is 1 if that controller reports a change, and 0 if it does not or if none
// of the three is present.
float gcDoEntityBipedSetShape::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    const int kind = gcTruncate(m_shape.Evaluate());
    int changed = 0;
    if (auto* biped = e->GetPrimaryController<gcBipedController>())
        changed = biped->SetShape(kind, m_size);
    else if (auto* body = e->GetPrimaryController<gcRigidBodyController>())
        changed = body->SetShape(kind, m_size, m_bShapeFlag);
    else if (auto* vehicle = e->GetPrimaryController<gcVehicleController>())
        changed = vehicle->SetShape(kind, m_size, m_bShapeFlag);
    return changed ? 1.0f : 0.0f;
}

// --- IK and look-at targets ------------------------------------------------------------------

bool gcDoEntitySetIkTarget::Read(cFile& file, cMemPool* pool) {
    // Point, target entity and node name are stored whatever the target mode is, so they are read
    // without looking at it. Evaluate later picks the ones the mode needs.
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        ok = m_controller.Read(file, pool) && ok;
        block.Read(m_nTargetMode);
        m_point.Read(block, pool);
        ok = m_target.Read(file, pool) && ok;
        m_node.Read(block);
        m_node.ToLower();
        ok = m_blendTime.Read(block) && ok;
        return ok;
    });
}

void gcDoEntitySetIkTarget::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetIkTarget*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_nTargetMode = other->m_nTargetMode;
    m_point = other->m_point;
    m_target = other->m_target;
    m_node = other->m_node;
    m_blendTime = other->m_blendTime;
}

void gcDoEntitySetIkTarget::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
    // The point is reported even when the current mode does not use it, because the node holds it
    // either way.
    cVisitReference(m_point, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
}

// Checks the mode and its target completely before touching a controller, so a missing target
// returns 0 and leaves existing IK targets alone. After that the result is 1, even if no
// controller has the name.
float gcDoEntitySetIkTarget::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    const int mode = m_nTargetMode;
    if (mode < 0 || mode > 8) return 0.0f;
    // The mode packs two choices into one number: the remainder by 3 selects the target and the
    // group of three selects what is matched. Mode 5 gives kind 2 with position and orientation,
    // and mode 7 gives kind 1 with orientation alone.
    const int kind = mode % 3;  // 0 an entity's node, 1 a point, 2 the event's transform
    const gcIkTarget::gcIkMode ikMode = mode < 3 ? gcIkTarget::kModePosition
                                       : mode < 6 ? gcIkTarget::kModeBoth
                                                  : gcIkTarget::kModeOrientation;
    gcEntity* target = nullptr;
    const mOCS* transform = nullptr;
    if (kind == 0) {
        target = m_target.Get(true);
        if (!target) return 0.0f;
    } else if (kind == 1) {
        if (!m_point.Get()) return 0.0f;
    } else {
        const gcEventParams* params = gcEvent::GetCurParams();
        // The transform belongs to the running event and is used by pointer, so it is read during
        // this call and not kept in the node.
        transform = params ? params->m_pTransform : nullptr;
        if (!transform) return 0.0f;
    }

    const gcEnumEntryPair name = controllernodes::Entry(m_controller);
    // The blend time is evaluated once, so the controllers reached by the loop share the same
    // value.
    const float blend = m_blendTime.Evaluate();
    // Passing the IK controller type to the lookup is what justifies the static_cast. The same
    // type has to be given in the step expression, or the walk could return a controller of
    // another class.
    for (auto* c = static_cast<gcIkController*>(e->GetPartialController(name, nullptr, gcIkController::Type())); c;
         c = static_cast<gcIkController*>(e->GetPartialController(name, c, gcIkController::Type()))) {
        // An invalid controller ends the walk, so controllers behind it under the same name are
        // not retargeted.
        if (!c->IsValid()) break;
        if (kind == 0)
            c->TargetEntityNode(cHandleT<gcEntity>(target), m_node, ikMode);
        else if (kind == 1)
            c->TargetPoint(m_point, ikMode);
        else
            c->TargetOCS(*transform, ikMode);
        c->m_fTargetBlendTime = blend;
    }
    return 1.0f;
}

bool gcDoEntitySetLookAtTarget::Read(cFile& file, cMemPool* pool) {
    // Accepts version 2 alone. The layout follows the IK action's up to the node name and has no
    // blend time.
    return gcReadNode<gcAction>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        bool ok = m_entity.Read(file, pool);
        ok = m_controller.Read(file, pool) && ok;
        block.Read(m_nTargetMode);
        m_point.Read(block, pool);
        ok = m_target.Read(file, pool) && ok;
        m_node.Read(block);
        m_node.ToLower();
        return ok;
    });
}

void gcDoEntitySetLookAtTarget::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntitySetLookAtTarget*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_nTargetMode = other->m_nTargetMode;
    m_point = other->m_point;
    m_target = other->m_target;
    m_node = other->m_node;
}

void gcDoEntitySetLookAtTarget::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
    cVisitReference(m_point, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
}

// Applies the target mode to the look-at controllers found under the name. Unlike the IK action it
// does not check the target first, and it returns 1 once the entity is resolved.
float gcDoEntitySetLookAtTarget::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    const gcEnumEntryPair name = controllernodes::Entry(m_controller);
    for (auto* c = static_cast<gcLookAtController*>(e->GetPartialController(name, nullptr, gcLookAtController::Type()));
         c; c = static_cast<gcLookAtController*>(e->GetPartialController(name, c, gcLookAtController::Type()))) {
        // As in the IK walk, an invalid controller stops the loop and is not just passed over.
        if (!c->IsValid()) break;
        switch (m_nTargetMode) {
            // The target entity is resolved inside the loop, and a null result is handed on as a
            // handle made from null. Modes 1 and 2 use the point or the node name alone, and mode
            // 3 takes no target.
            case 0: c->LookAt(cHandleT<gcEntity>(m_target.Get(true)), m_node); break;
            case 1: c->LookAt(m_point); break;
            case 2: c->AlignTo(m_node); break;
            case 3: c->ConvertToLocalHPR(); break;
            default: break;
        }
    }
    return 1.0f;
}

// --- Attacks ---------------------------------------------------------------------------------

bool gcDoEntityAttack::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 6, [&](cReadBlock& block, unsigned int version) {
        // The version is passed along because the shared reader must know whether the dropped
        // value of version 5 is present.
        return controllernodes::ReadAttackFields(*this, block, version, file, pool);
    });
}

void gcDoEntityAttack::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityAttack*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_nOperation = other->m_nOperation;
    m_attack = other->m_attack;
}

void gcDoEntityAttack::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_attack, mask, this, callback, user, options);
}

// Starts or ends an attack on the entity itself. Operation 0 begins and 1 ends; other values do
// nothing and still return 1.
float gcDoEntityAttack::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    if (m_nOperation == 0) {
        // An attack that does not resolve starts nothing, yet the action still returns 1, so the
        // result does not tell whether an attack began.
        if (gcEntityAttack* attack = m_attack.Get(true)) e->BeginAttack(cHandleT<gcEntityAttack>(attack));
    } else if (m_nOperation == 1) {
        e->EndAttack();
    }
    return 1.0f;
}

bool gcDoEntityPartialBodyAttack::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = controllernodes::ReadAttackFields(*this, block, version, file, pool);
        // The controller follows the shared fields in the block. It is read before ok is tested,
        // so it is consumed even if one of them failed.
        return m_controller.Read(file, pool) && ok;
    });
}

void gcDoEntityPartialBodyAttack::AssignCopy(const cBase* source) {
    const auto* other = dcast<const gcDoEntityPartialBodyAttack*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_nOperation = other->m_nOperation;
    m_attack = other->m_attack;
    m_controller = other->m_controller;
}

void gcDoEntityPartialBodyAttack::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_attack, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
}

// Mirrors the entity attack, but sends it to a partial-body controller. It takes the first one
// under the name and does not go on to others; with none found it returns 0.
float gcDoEntityPartialBodyAttack::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    // The lookup is limited to the partial-body type, which the static_cast depends on.
    auto* body = static_cast<gcPartialBodyController*>(
        e->GetPartialController(controllernodes::Entry(m_controller), nullptr, gcPartialBodyController::Type()));
    if (!body) return 0.0f;
    if (m_nOperation == 0) {
        if (gcEntityAttack* attack = m_attack.Get(true)) body->BeginAttack(cHandleT<gcEntityAttack>(attack));
    } else if (m_nOperation == 1) {
        body->EndAttack();
    }
    return 1.0f;
}
