// Entity variables, timers, time-since stamps and template constants as script values.
#include "script-nodes/entity/gcValEntityVariable.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "physics/eDynamicModel.h"
#include "scene/eModelAnimationState.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Lets scripts read, and in part write, the named floats, timers and stamps of an entity and the
// values of its template. Read fills a node's selectors through gcReadNode; Evaluate and Set
// resolve those selectors again on each call, so a node holds no entity or template between calls.
// Nothing found reads as 0, which a script cannot tell from a stored 0. Read, AssignCopy and
// VisitReferences of a node must cover the same members: a refused block is undone by AssignCopy
// from a fresh node, so a field left out there would keep what was half read.
cDEFINE_TYPE(gcValEntityVariable, gcLValue, 210, "Entity Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityTimer, gcLValue, 3123865617u, "Entity Timer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityTimeSince, gcLValue, 272, "Entity TimeSince", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityHasVariables, gcValue, 211, "Entity Has Variables", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityHasTimer, gcValue, 3017299233u, "Entity Has Timer Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityHasTimeSince, gcValue, 274, "Entity Has Time Since Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityTemplateVariable, gcValue, 1507341734, "Entity Template Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityConstant, gcValue, 212, "Entity Template Constant", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityHasConstants, gcValue, 213, "Entity Template Has Constants", nullptr, nullptr, 4, 0);

namespace {

// Script values are floats, so the yes-or-no answers below are given as exactly 1 or 0.
float Flag(bool b) { return b ? 1.0f : 0.0f; }
float Seconds(cTimeValue t) {
    // Both sides become floats before the division, so part seconds survive: half of
    // kTicksPerSecond ticks gives 0.5, where whole-number division would give 0.
    return static_cast<float>(static_cast<int>(t)) / static_cast<float>(cTimeValue::kTicksPerSecond);
}

// Turns the selector into a concrete pair at the moment of use. The pair starts default
// constructed, so that is what callers get when the selector fills in nothing.
gcEnumEntryPair Entry(const gcDesiredEnumerationEntry& selector) {
    gcEnumEntryPair pair;
    selector.GetSubObject(&pair);
    return pair;
}

// The position of what the model's first animation controller plays; 0 for nothing.
float AnimationPosition(const eDynamicModel& model) {
    // Controller 0 may be asked for only after this count test. Its newest state can still be
    // null, which also reads as 0.
    if (model.GetNumAnimationControllers() <= 0) return 0.0f;
    const eModelAnimationState* state = model.GetAnimationController(0).pNewest;
    return state ? state->position : 0.0f;
}

// A version-2 constant or version-1 constant-set block names an entity: the selector
// is read into one made in the reader's pool and becomes the template selector's
// entity source, so the template of the entity it finds is meant.
bool ReadEntityAsTemplate(cBase* node, gcDesiredEntityTemplate& tmpl, cFile& file, cMemPool* pool) {
    // The selector comes from the reader's pool because it must outlive this call: the template
    // selector keeps pointing at it. The node is passed as its owner.
    auto* entity = static_cast<gcDesiredEntity*>(gcDesiredEntity::New(pool, node));
    if (!entity) {
        // No room: the stored selector is still stepped over.
        gcDesiredEntity scratch(node);
        // Both callers read another field straight after this one. Without this read, that field
        // would start in the middle of the stored entity selector.
        scratch.Read(file, pool);
        return false;
    }
    const bool ok = entity->Read(file, pool);
    tmpl.m_entity = entity;
    return ok;
}

}  // namespace

// --- Entity Variable -------------------------------------------------------------------------

bool gcValEntityVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        m_variable.Read(file, pool);
        // A version 2 block ends before the kind, so a freshly made node stays at kVariable, the
        // meaning such blocks have.
        if (version >= 3) block.Read(m_nKind);
        return true;
    });
}

// Also the path by which gcReadNode resets this node, so the kind has to be copied along with the
// selectors. A source of another class changes nothing.
void gcValEntityVariable::AssignCopy(const cBase* source) {
    const gcValEntityVariable* other = dcast<const gcValEntityVariable*>(source);
    if (!other) return;
    m_entity = other->m_entity;
    m_variable = other->m_variable;
    m_nKind = other->m_nKind;
}

void gcValEntityVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    // The base reports its own references first, then both selectors are reported with this node
    // as the one they are reached from. The kind is a plain number and has nothing to report.
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_variable, mask, this, callback, user, options);
}

float gcValEntityVariable::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    switch (m_nKind) {
        case kVariable: {
            // Both start at -1, so a search that writes nothing is caught by the range test below.
            int set = -1, slot = -1;
            e->FindVariable(Entry(m_variable), true, &set, &slot);
            cArray<cArray<float>>& vars = e->GetVariables();
            // The set is checked before vars[set] is looked into. With two sets, set 2 stops at
            // the size test and vars[2] is not touched.
            if (set < 0 || slot < 0 || set >= vars.GetSize() || slot >= vars[set].GetSize()) return 0.0f;
            return vars[set][slot];
        }
        case kPlayerControlled: return Flag(e->IsPlayerControlled(false));
        case kMaterialSet: return static_cast<float>(e->GetModel().GetMaterialSetIndex());
        case kCollisionMaskSet: return static_cast<float>(e->GetModel().GetCollisionMaskSetIndex());
        case kSurfaceSet: return static_cast<float>(e->GetModel().GetSurfaceSetIndex());
        case kAnimationPosition: return AnimationPosition(e->GetModel());
        case kParentPlayerControlled: return Flag(e->IsPlayerControlled(true));
        case kPlayerIndex: return static_cast<float>(e->GetPlayerIndex(false));
        case kParentPlayerIndex: return static_cast<float>(e->GetPlayerIndex(true));
        case kMarkedForDestroy: return Flag(e->IsMarkedForDestroy());
        // An unattached entity answers -1. The cast keeps the low 16 bits as a signed number, so a
        // node stored as 65535 also comes out as -1.
        case kParentNode: return static_cast<float>(static_cast<int16_t>(e->IsAttached() ? e->GetParentNode() : -1));
        default: return 0.0f;
    }
}

void gcValEntityVariable::Set(float value) {
    // Get is used rather than GetLocalOnly because the right to write depends on the kind: a
    // variable that is not replicated may be written on an entity controlled elsewhere.
    gcEntity* e = m_entity.Get(true);
    if (!e) return;
    switch (m_nKind) {
        case kVariable: {
            const gcEnumEntryPair entry = Entry(m_variable);
            int set = -1, slot = -1;
            e->FindVariable(entry, true, &set, &slot);
            cArray<cArray<float>>& vars = e->GetVariables();
            // A write to a variable the entity lacks is dropped; the arrays are not grown to make
            // room for it.
            if (set < 0 || slot < 0 || set >= vars.GetSize() || slot >= vars[set].GetSize()) return;
            // A replicated variable belongs to the machine that controls the entity.
            const cEnumeration* names = entry.Get();
            // The slot found above also numbers the entry within its enumeration. Without an
            // enumeration the variable counts as not replicated, and the write goes ahead.
            if (names && names->IsEntryReplicated(slot) && !e->IsLocallyControlled()) return;
            vars[set][slot] = value;
            return;
        }
        case kMaterialSet:
        case kCollisionMaskSet:
        case kSurfaceSet: {
            // One control test covers the three model sets, before the number is converted or the
            // model touched.
            if (!e->IsLocallyControlled()) return;
            const int i = gcTruncate(value);
            eDynamicModel& model = e->GetModel();
            if (m_nKind == kMaterialSet)
                model.SetMaterialSet(i);
            else if (m_nKind == kCollisionMaskSet)
                model.SetCollisionMaskSet(i, true);
            else
                model.SetSurfaceSet(i, true);
            return;
        }
        default: return;
    }
}

// --- Timers and time-since stamps -------------------------------------------------------------

template <typename Base>
void gcValEntityEntry<Base>::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    // The base is gcValue or gcLValue, depending on the instantiation. Naming it calls its version
    // directly instead of coming back here through the virtual call.
    Base::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_entry, mask, this, callback, user, options);
}

template <typename Base>
void gcValEntityEntry<Base>::AssignEntry(const cBase* source) {
    // Only a node of the same class is copied.
    if (!source || source->GetType() != this->GetType()) return;
    // The exact type test above is what makes this cast right. Timer and time-since nodes share
    // one base instantiation, so testing for that base alone would let one be copied over the
    // other.
    const auto* other = static_cast<const gcValEntityEntry*>(source);
    m_entity = other->m_entity;
    m_entry = other->m_entry;
}

// The header only declares these members, so both forms are instantiated here, after the bodies,
// for other files to link against. A node built on a third base would need its own line.
template class gcValEntityEntry<gcValue>;
template class gcValEntityEntry<gcLValue>;

float gcValEntityTimer::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return e ? Seconds(e->GetTimer(Entry(m_entry))) : 0.0f;
}

void gcValEntityTimer::Set(float seconds) {
    // An entity controlled by another machine is not found here, so the call ends without touching
    // its timer.
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return;
    // Truncation makes half a tick 0, which the next step lifts to 1; 1.5 ticks becomes 1 and
    // needs no lift. Zero and negative times are passed on as converted.
    cTimeValue t = gcSecondsToTicks(seconds);
    // A positive time always runs the timer, however short.
    if (seconds > 0.0f && static_cast<int>(t) == 0) t = 1;
    e->SetTimer(Entry(m_entry), t);
}

float gcValEntityTimeSince::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return e ? Seconds(e->GetTimeSince(Entry(m_entry))) : 0.0f;
}

void gcValEntityTimeSince::Set(float seconds) {
    // There is no one-tick minimum as for timers: half a tick is passed as 0.
    if (gcEntity* e = m_entity.GetLocalOnly(true)) e->SetTimeSince(Entry(m_entry), gcSecondsToTicks(seconds));
}

// --- Set predicates ---------------------------------------------------------------------------

bool gcValEntityHasVariables::Read(cFile& file, cMemPool* pool) {
    // Fields must be read in the order they were stored: first the selector, then the handle of
    // the set.
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        m_set.Read(block);
        return true;
    });
}

void gcValEntityHasVariables::AssignCopy(const cBase* source) {
    const gcValEntityHasVariables* other = dcast<const gcValEntityHasVariables*>(source);
    if (!other) return;
    m_entity = other->m_entity;
    m_set = other->m_set;
}

void gcValEntityHasVariables::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    // The set is held by handle and passed as such, while embedded selectors are passed by
    // address.
    cVisitReference(m_set, mask, this, callback, user, options);
}

float gcValEntityHasVariables::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    // The question is about the whole set. gcValEntityVariable reads 0 both for a missing variable
    // and for one that holds 0, so it cannot answer this.
    return e ? Flag(e->HasVariables(m_set)) : 0.0f;
}

float gcValEntityHasTimer::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    // The pair is resolved just for its enumeration handle, so two entries of one enumeration give
    // the same answer.
    return e ? Flag(e->HasTimerSet(Entry(m_entry).GetHandle())) : 0.0f;
}

float gcValEntityHasTimeSince::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return e ? Flag(e->HasTimeSinceSet(Entry(m_entry).GetHandle())) : 0.0f;
}

// --- Template values --------------------------------------------------------------------------

bool gcValEntityTemplateVariable::Read(cFile& file, cMemPool* pool) {
    // Both fields are selectors that read from the file themselves, so the block is not used
    // directly.
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock&, unsigned int) {
        m_template.Read(file, pool);
        m_variable.Read(file, pool);
        return true;
    });
}

void gcValEntityTemplateVariable::AssignCopy(const cBase* source) {
    const gcValEntityTemplateVariable* other = dcast<const gcValEntityTemplateVariable*>(source);
    if (!other) return;
    m_template = other->m_template;
    m_variable = other->m_variable;
}

void gcValEntityTemplateVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                  void* user, unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    cVisitReference(&m_variable, mask, this, callback, user, options);
}

float gcValEntityTemplateVariable::Evaluate() const {
    const gcEntityTemplate* t = m_template.Get(true);
    // The template is asked, not the entity's own array, which is where gcValEntityVariable::Set
    // writes.
    return t ? t->GetVariable(Entry(m_variable)) : 0.0f;
}

bool gcValEntityConstant::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 3, [&](cReadBlock&, unsigned int version) {
        // Either branch consumes exactly one selector, so the constant that follows is found at
        // the right place for both versions.
        if (version >= 3)
            m_template.Read(file, pool);
        else
            ReadEntityAsTemplate(this, m_template, file, pool);
        m_constant.Read(file, pool);
        return true;
    });
}

void gcValEntityConstant::AssignCopy(const cBase* source) {
    const gcValEntityConstant* other = dcast<const gcValEntityConstant*>(source);
    if (!other) return;
    m_template = other->m_template;
    m_constant = other->m_constant;
}

void gcValEntityConstant::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    cVisitReference(&m_constant, mask, this, callback, user, options);
}

float gcValEntityConstant::Evaluate() const {
    // For a node read from a version 2 block the template is reached by way of the entity
    // selector, resolved anew on each evaluation.
    const gcEntityTemplate* t = m_template.Get(true);
    return t ? t->GetConstant(Entry(m_constant)) : 0.0f;
}

bool gcValEntityHasConstants::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        // The change from entity to template came at version 2 here but at version 3 in
        // gcValEntityConstant, so the two tests cannot share one number.
        if (version >= 2)
            m_template.Read(file, pool);
        else
            ReadEntityAsTemplate(this, m_template, file, pool);
        m_set.Read(block);
        return true;
    });
}

void gcValEntityHasConstants::AssignCopy(const cBase* source) {
    const gcValEntityHasConstants* other = dcast<const gcValEntityHasConstants*>(source);
    if (!other) return;
    m_template = other->m_template;
    m_set = other->m_set;
}

void gcValEntityHasConstants::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    cVisitReference(m_set, mask, this, callback, user, options);
}

float gcValEntityHasConstants::Evaluate() const {
    const gcEntityTemplate* t = m_template.Get(true);
    // A missing template and a template without the set both give 0.
    return t ? Flag(t->HasConstants(m_set)) : 0.0f;
}
