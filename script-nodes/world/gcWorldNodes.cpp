// Trigger, timer, point and data-curve nodes.
#include "script-nodes/world/gcWorldNodes.h"

#include "core/cReferenceVisitor.h"
#include "game/gcMap.h"
#include "game/gcNetGameHooks.h"
#include "script/gcEvent.h"
#include "script/gcNetAuthority.h"

// Lets scripts switch placed triggers and timers and read numbers from triggers, points, the
// running event and data curves. A node is filled by Read, in the field order of its versioned
// block, or by AssignCopy from another node, and VisitReferences reports what it refers to.
// Evaluate and Set look up the target on each run, so a missing target is an ordinary case that
// gives 0.0 or does nothing. The two actions stop with 0.0 unless gcNetAuthority grants full
// authority, while the value nodes run without that check.
cDEFINE_TYPE(gcDoTriggerActivate, gcAction, 251, "Trigger Activate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoTimerActivate, gcAction, 223, "Timer Activate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValTriggerVariable, gcLValue, 2564756692u, "Trigger Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValPointValue, gcValue, 520, "Point Value", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEvaluateGraph, gcValue, 41796, "Evaluate Graph", nullptr, nullptr, 4, 0);

// --- Trigger Activate ------------------------------------------------------------------------

bool gcDoTriggerActivate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    // The result is held until the end rather than returned at once, so the fields behind the
    // trigger are still read in file order after a failed trigger read.
    const bool ok = m_trigger.Read(file, pool);
    block.Read(m_bActivate);
    // A version 1 block ends after the flag, so a new node keeps mask 0 and kSelected and acts on
    // its single trigger.
    if (block.GetVersion() >= 2) {
        block.Read(m_nGroupMask);
        block.Read(m_nMode);
    }
    return ok && !block.IsDamaged();
}

// A source of another type fails the cast and leaves this node unchanged. A field added to the
// class has to be added here and in Read as well, or copies keep their old value for it.
void gcDoTriggerActivate::AssignCopy(const cBase* source) {
    const gcDoTriggerActivate* other = dcast<const gcDoTriggerActivate*>(source);
    if (!other) return;
    AssignAction(*other);
    m_trigger = other->m_trigger;
    m_nGroupMask = other->m_nGroupMask;
    m_nMode = other->m_nMode;
    m_bActivate = other->m_bActivate;
}

void gcDoTriggerActivate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    // The base reports its references with the caller's from; the node's own member is reported
    // with this node as the holder.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_trigger, mask, this, callback, user, options);
}

namespace {

// Switches the triggers of the data set's trigger group (its own, else a parent's)
// whose group bits meet the mask, in group order.
void SwitchGroups(const cFactory* factory, unsigned int mask, bool activate) {
    // A null factory counts as one without triggers, which lets Evaluate pass a region slot
    // without checking it first.
    const cGroup* group = factory ? factory->FindGroup(gcTrigger::Type()) : nullptr;
    if (!group) return;
    for (cObject* o = group->GetFirst(); o; o = group->GetNext(o)) {
        gcTrigger* trigger = static_cast<gcTrigger*>(o);
        // One shared bit is enough: mask 6 meets group bits 4 (6 & 4 = 4) but not group bits 1. A
        // mask of 0 switches nothing.
        if (trigger->GetGroupBits() & mask) trigger->Activate(activate);
    }
}

}  // namespace

float gcDoTriggerActivate::Evaluate() const {
    if (!gcNetAuthority::HasFullAuthority()) return 0.0f;
    if (m_nMode == kGroups) {
        const gcMap* map = gcMap::s_pMap;
        if (!map) return 0.0f;
        // The map's triggers go first, then those of each region slot. The result is 1.0 once a
        // map exists, even if no trigger matched the mask.
        SwitchGroups(map, m_nGroupMask, m_bActivate);
        for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot)
            SwitchGroups(map->GetLoadedRegion(slot), m_nGroupMask, m_bActivate);
        return 1.0f;
    }
    // Any mode other than kGroups ends up here, so an unknown value read from a file acts as
    // kSelected.
    gcTrigger* trigger = m_trigger.Get(true);
    if (!trigger) return 0.0f;
    trigger->Activate(m_bActivate);
    return 1.0f;
}

// --- Timer Activate --------------------------------------------------------------------------

bool gcDoTimerActivate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    const bool ok = m_timer.Read(file, pool);
    block.Read(m_bStart);
    block.Read(m_bReset);
    return ok && !block.IsDamaged();
}

void gcDoTimerActivate::AssignCopy(const cBase* source) {
    const gcDoTimerActivate* other = dcast<const gcDoTimerActivate*>(source);
    if (!other) return;
    AssignAction(*other);
    m_timer = other->m_timer;
    m_bStart = other->m_bStart;
    m_bReset = other->m_bReset;
}

void gcDoTimerActivate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_timer, mask, this, callback, user, options);
}

float gcDoTimerActivate::Evaluate() const {
    if (!gcNetAuthority::HasFullAuthority()) return 0.0f;
    gcTimer* timer = m_timer.Get(true);
    if (!timer) return 0.0f;
    // Both flags go over in one call, so a stop with reset (false, true) reaches the timer as one
    // request rather than two steps.
    timer->Activate(m_bStart, m_bReset);
    return 1.0f;
}

// --- Trigger Variable ------------------------------------------------------------------------

bool gcValTriggerVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 1, file, pool)) return false;
    const bool ok = m_trigger.Read(file, pool);
    block.Read(m_nVariable);
    return ok && !block.IsDamaged();
}

void gcValTriggerVariable::AssignCopy(const cBase* source) {
    const gcValTriggerVariable* other = dcast<const gcValTriggerVariable*>(source);
    if (!other) return;
    m_trigger = other->m_trigger;
    m_nVariable = other->m_nVariable;
}

void gcValTriggerVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_trigger, mask, this, callback, user, options);
}

float gcValTriggerVariable::Evaluate() const {
    const gcTrigger* trigger = m_trigger.Get(true);
    // A missing trigger and an unknown variable read as 0.0, so a script can't tell them from an
    // inactive trigger.
    if (!trigger || m_nVariable != 0) return 0.0f;
    return trigger->IsActive() ? 1.0f : 0.0f;
}

void gcValTriggerVariable::Set(float value) {
    gcTrigger* trigger = m_trigger.Get(true);
    // Any value but zero activates, so 0.5 and -1 both switch the trigger on. A variable other
    // than 0 is ignored without a report to the script.
    if (trigger && m_nVariable == 0) trigger->Activate(value != 0.0f);
}

// --- Point Value -----------------------------------------------------------------------------

bool gcValPointValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nSource);
    block.Read(m_nComponent);
    const bool ok = m_point.Read(file, pool);
    return ok && !block.IsDamaged();
}

void gcValPointValue::AssignCopy(const cBase* source) {
    const gcValPointValue* other = dcast<const gcValPointValue*>(source);
    if (!other) return;
    m_nSource = other->m_nSource;
    m_nComponent = other->m_nComponent;
    m_point = other->m_point;
}

void gcValPointValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
}

float gcValPointValue::Evaluate() const {
    // The source only chooses the frame; the component switch below is shared by both sources. The
    // pointer refers to a frame owned elsewhere and is used only within this call.
    const mOCS* frame = nullptr;
    if (m_nSource == kPoint) {
        const ePoint* point = m_point.Get(true);
        frame = point ? &point->GetFrame() : nullptr;
    } else if (m_nSource == kEventTransform) {
        // A run without a transform, or no run at all, has no frame to read.
        const gcEventParams* params = gcEvent::GetCurParams();
        frame = params ? params->m_pTransform : nullptr;
    }
    if (!frame) return 0.0f;
    switch (m_nComponent) {
        case kHeading: return frame->basis.GetH();
        case kPitch: return frame->basis.GetP();
        case kRoll: return frame->basis.GetR();
        case kX: return frame->position.x;
        case kY: return frame->position.y;
        case kZ: return frame->position.z;
        default: return 0.0f;
    }
}

// --- Evaluate Graph --------------------------------------------------------------------------

bool gcValEvaluateGraph::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    bool ok = m_graph.Read(file, pool);
    // Read stands before ok in the condition so that x is consumed even when the graph failed; the
    // other order would skip it by short-circuit.
    ok = m_x.Read(block) && ok;
    return ok && !block.IsDamaged();
}

void gcValEvaluateGraph::AssignCopy(const cBase* source) {
    const gcValEvaluateGraph* other = dcast<const gcValEvaluateGraph*>(source);
    if (!other) return;
    m_graph = other->m_graph;
    m_x = other->m_x;
}

void gcValEvaluateGraph::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_graph, mask, this, callback, user, options);
    m_x.VisitReferences(mask, this, callback, user, options);
}

float gcValEvaluateGraph::Evaluate() const {
    const eDataGraphObject* asset = static_cast<const eDataGraphObject*>(m_graph.Get(eDataGraphObject::Type(), true));
    // x is evaluated only after the curve was found, so side effects of its expression don't
    // happen without one.
    if (!asset) return 0.0f;
    // Keys around x (wrapped into the loops), the segment's weight, the blend of
    // the two values; no keys give 0.0.
    return asset->GetDataGraph().Evaluate(m_x.Evaluate());
}
