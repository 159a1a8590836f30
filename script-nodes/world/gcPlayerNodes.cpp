// The player-slot nodes.
#include "script-nodes/world/gcPlayerNodes.h"

#include "core/cReferenceVisitor.h"
#include "game/gcPlayer.h"
#include "game/gcNetGameHooks.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "script/gcNetAuthority.h"

// Lets scripts bind entities to player slots, hand out viewports and controllers, and read or
// write a few values of a slot. Read fills a node from its block, AssignCopy duplicates it and
// VisitReferences walks what it holds. Evaluate works its parameters out afresh on each call, so
// no node keeps a player between calls. The entity, viewport and variable nodes turn a slot number
// into a gcPlayer through Slot and skip their work on null. The controller node passes plain
// numbers to static functions of gcPlayer instead.
cDEFINE_TYPE(gcDoPlayerSetEntity, gcAction, 167, "Player Set Entity", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPlayerSetViewport, gcAction, 168, "Player Set Viewport", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPlayerAssignController, gcAction, 331, "Player Assign Controller", nullptr, nullptr, 4, 0x80);
cDEFINE_TYPE(gcValPlayerVariable, gcLValue, 2050058417u, "Player Variable", nullptr, nullptr, 4, 0);

namespace {

// Valid viewports run from 0 to 5; 6 itself is refused.
constexpr int kMaxViewports = 6;

// The slot a parameter names; null outside 0 to 7.
gcPlayer* Slot(const gcDesiredValue& value) { return gcPlayer::Get(gcTruncate(value.Evaluate())); }

}  // namespace

// --- Set Entity -------------------------------------------------------------------------------

bool gcDoPlayerSetEntity::Read(cFile& file, cMemPool* pool) {
    // The two 2s are the lowest and highest version accepted. The player comes before the entity
    // because fields are taken in the order they were stored.
    return gcReadNode<gcAction>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_player.Read(block);
        m_entity.Read(file, pool);
        return ok;
    });
}

// A source of another type fails the cast and leaves this node as it was. AssignAction carries
// over the part that belongs to gcAction.
void gcDoPlayerSetEntity::AssignCopy(const cBase* source) {
    const gcDoPlayerSetEntity* other = dcast<const gcDoPlayerSetEntity*>(source);
    if (!other) return;
    AssignAction(*other);
    m_player = other->m_player;
    m_entity = other->m_entity;
}

void gcDoPlayerSetEntity::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    // The base call passes on the caller's from, while the node's own fields are visited with this
    // node as their holder.
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_player.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

float gcDoPlayerSetEntity::Evaluate() const {
    // This test comes before any parameter is evaluated, so the expressions inside them do not run
    // on a client.
    if (gcNetAuthority::IsClient()) return 0.0f;
    gcPlayer* player = Slot(m_player);
    if (!player) return 0.0f;
    // The entity is passed on without a null test, because null is a meaningful argument here: it
    // clears the binding.
    player->SetEntity(m_entity.Get(true));
    return 1.0f;
}

// --- Set Viewport -----------------------------------------------------------------------------

bool gcDoPlayerSetViewport::Read(cFile& file, cMemPool* pool) {
    // Both reads finish before their results are joined. Written as one && expression, a failed
    // player read would skip the viewport read and leave its data unread in the block.
    return gcReadNode<gcAction>(*this, file, pool, 4, 4, [&](cReadBlock& block, unsigned int) {
        const bool player = m_player.Read(block);
        const bool viewport = m_viewport.Read(block);
        return player && viewport;
    });
}

void gcDoPlayerSetViewport::AssignCopy(const cBase* source) {
    const gcDoPlayerSetViewport* other = dcast<const gcDoPlayerSetViewport*>(source);
    if (!other) return;
    AssignAction(*other);
    m_player = other->m_player;
    m_viewport = other->m_viewport;
}

void gcDoPlayerSetViewport::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_player.VisitReferences(mask, this, callback, user, options);
    m_viewport.VisitReferences(mask, this, callback, user, options);
}

// Both parameters are evaluated even when the slot turns out to be bad. The range is tested after
// truncation, so 5.9 counts as viewport 5 and is accepted, while 6.0 changes nothing. Unlike the
// entity node, this one also acts on a network client.
float gcDoPlayerSetViewport::Evaluate() const {
    gcPlayer* player = Slot(m_player);
    const int viewport = gcTruncate(m_viewport.Evaluate());
    if (player && viewport >= 0 && viewport < kMaxViewports) player->SetViewport(viewport);
    return 0.0f;
}

// --- Assign Controller ------------------------------------------------------------------------

bool gcDoPlayerAssignController::Read(cFile& file, cMemPool* pool) {
    // Both parameters are stored for every operation, including those that never evaluate them, so
    // the layout does not depend on m_nOperation.
    return gcReadNode<gcAction>(*this, file, pool, 5, 5, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        const bool first = m_first.Read(block);
        const bool second = m_second.Read(block);
        return first && second;
    });
}

void gcDoPlayerAssignController::AssignCopy(const cBase* source) {
    const gcDoPlayerAssignController* other = dcast<const gcDoPlayerAssignController*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_first = other->m_first;
    m_second = other->m_second;
}

void gcDoPlayerAssignController::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                 void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_first.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
}

// What the result means depends on the operation: the first two return the number gcPlayer gives,
// the others 1.0 even if nothing changed, as does an unknown operation. Parameters are evaluated
// inside the cases that use them, so the remaining operations never run them.
float gcDoPlayerAssignController::Evaluate() const {
    switch (m_nOperation) {
        case kStartingController: return static_cast<float>(gcPlayer::GetStartingController());
        case kAssignNew: return static_cast<float>(gcPlayer::AssignNew());
        case kResetControllers: gcPlayer::ResetControllers(false); return 1.0f;
        case kSetJoinValue: {
            // Eight join values; a slot outside them writes nothing.
            const int slot = gcTruncate(m_first.Evaluate());
            if (slot >= 0 && slot < gcPlayer::kMaxPlayers) gcPlayer::s_fLocalJoinParam[slot] = m_second.Evaluate();
            return 1.0f;
        }
        case kResetOtherControllers: gcPlayer::ResetControllers(true); return 1.0f;
        // Only the upper end is tested here: controller 4 goes through and 5 is dropped, while a
        // negative number reaches SetController as it is, and so does the slot.
        case kSetController: {
            const int slot = gcTruncate(m_first.Evaluate());
            const int controller = gcTruncate(m_second.Evaluate());
            // No controller lies above the keyboard and mouse.
            if (controller <= kMaxController) gcPlayer::SetController(slot, controller);
            return 1.0f;
        }
        default: return 1.0f;
    }
}

// --- Player Variable --------------------------------------------------------------------------

bool gcValPlayerVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_player.Read(block);
        block.Read(m_nVariable);
        return ok;
    });
}

// No AssignAction here, since this node is an lvalue and has no action part to copy.
void gcValPlayerVariable::AssignCopy(const cBase* source) {
    const gcValPlayerVariable* other = dcast<const gcValPlayerVariable*>(source);
    if (!other) return;
    m_player = other->m_player;
    m_nVariable = other->m_nVariable;
}

void gcValPlayerVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    m_player.VisitReferences(mask, this, callback, user, options);
}

// A bad slot and an unknown variable both read 0.0, which a script cannot tell apart from
// controller 0 or a false answer.
float gcValPlayerVariable::Evaluate() const {
    const gcPlayer* player = Slot(m_player);
    if (!player) return 0.0f;
    switch (m_nVariable) {
        case kScriptValue: return player->GetScriptValue();
        // Both sides become float before the division. Dividing whole numbers would drop the
        // fraction, and half a second of ticks would read 0 instead of 0.5.
        case kTimePlayed:
            return static_cast<float>(static_cast<int>(player->GetTimePlayed())) /
                   static_cast<float>(cTimeValue::kTicksPerSecond);
        case kController: return static_cast<float>(player->GetController());
        // A player controlled on this machine reports its own controller; for any other player the
        // client controller is reported instead.
        case kLocalController:
            return static_cast<float>(player->IsLocallyControlled() ? player->GetController()
                                                                     : player->GetClientController());
        case kIsLocal: return player->IsLocallyControlled() ? 1.0f : 0.0f;
        // 4 is the keyboard and mouse, the same number as
        // gcDoPlayerAssignController::kMaxController.
        case kKeyboardAndMouse: return player->GetController() == 4 ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// Takes the units Evaluate returns, so a time is given in seconds and turned into ticks here.
// Writes to the other variables, or to a bad slot, are dropped silently.
void gcValPlayerVariable::Set(float value) {
    gcPlayer* player = Slot(m_player);
    if (!player) return;
    if (m_nVariable == kScriptValue) {
        player->SetScriptValue(value);
    } else if (m_nVariable == kTimePlayed) {
        // A negative time becomes the largest (SetTimePlayed's rule).
        player->SetTimePlayed(gcSecondsToTicks(value));
    }
}
