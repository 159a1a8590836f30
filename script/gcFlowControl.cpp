// Flow-control actions: their blocks, copies, references and runs.
#include "script/gcFlowControl.h"

#include <cmath>
#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Loads, copies, visits and runs the flow-control nodes of a script. Each Read opens its own
// block, lets gcReadNodeBase check the version and read the base part, then takes the members in
// stored order. At run time the nodes talk to each other through flags in the running record:
// return, break and continue nodes raise one, a gcExpressionList stops once it sees one, and the
// enclosing loop or switch decides what happens next. Branches hand back the run's return value,
// so a node's own result is often not what steers the script.
cDEFINE_TYPE(gcDoEvaluation, gcAction, 118, "Evaluation", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoWhile, gcAction, 465, "While", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoSwitch, gcAction, 214, "Switch", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoSwitchCase, gcAction, 215, "Switch Case", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcValSwitchCaseRange, gcValue, 208, "Case Range", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoSetValue, gcAction, 120, "Set Value", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoReturn, gcAction, 119, "Return Number", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoReturnObject, gcAction, 3733425430u, "Return Object", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoBreak, gcAction, 245, "Break", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoContinue, gcAction, 250, "Continue", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoComment, gcAction, 113, "Comment", nullptr, nullptr, 4, 0);

namespace {

// Sets flags of the running record; nothing without a run.
void Raise(unsigned int flags) {
    // The flag is OR-ed in, so one raised earlier in the same run stays set.
    if (gcEventStackData* data = gcEvent::GetCurStackData()) data->m_nFlags |= flags;
}

}  // namespace

// --- Evaluation ------------------------------------------------------------------------------

bool gcDoEvaluation::Read(cFile& file, cMemPool* pool) {
    // The read order below is the stored order and must not change. A damaged block makes the
    // result false, but members read up to then are not rolled back.
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    m_condition.Read(block);
    m_then.Read(block);
    m_else.Read(block);
    return !block.IsDamaged();
}

// The condition is evaluated once. A missing one counts 0.0 and picks the else-list. An empty
// branch still answers the return value the run holds at that moment, not 0.0.
float gcDoEvaluation::Evaluate() const { return gcEvaluate(m_condition.Get()) != 0.0f ? m_then.Evaluate() : m_else.Evaluate(); }

// A source of another type leaves this node unchanged. Otherwise the subtrees are deep copied, so
// the two nodes share no children. The other copies here follow the same pattern.
void gcDoEvaluation::AssignCopy(const cBase* source) {
    const gcDoEvaluation* other = dcast<const gcDoEvaluation*>(source);
    if (!other) return;
    AssignAction(*other);
    m_condition = other->m_condition;
    m_then = other->m_then;
    m_else = other->m_else;
}

// The caller's `from` goes to the base class only; the children are reported as referenced from
// this node, because it is the one that holds them.
void gcDoEvaluation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_condition.Get(), mask, this, callback, user, options);
    m_then.VisitReferences(mask, this, callback, user, options);
    m_else.VisitReferences(mask, this, callback, user, options);
}

// --- While -----------------------------------------------------------------------------------

bool gcDoWhile::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    m_condition.Read(block);
    m_body.Read(block);
    return !block.IsDamaged();
}

// The condition is tested before every pass, so a loop whose condition is 0.0 at the start never
// runs its body. If it turns 0.0 at the fourth test, three passes have run. A constant 1.0 stops
// after kMaxPasses passes unless the body ends the loop sooner.
float gcDoWhile::Evaluate() const {
    const gcExpression* condition = m_condition.Get();
    if (!condition) return 0.0f;
    // One loop object spans all passes, since the value of the last pass is taken from it after
    // the loop ends.
    gcEvent::gcLoop loop;
    for (int passes = 0; passes < kMaxPasses; ++passes) {
        // The order matters: the short circuit keeps the body from running on a 0.0 condition. A
        // false answer from Update ends the loop.
        if (condition->Evaluate() == 0.0f || !loop.Update(nullptr, m_body)) break;
    }
    return loop.GetLastValue();
}

void gcDoWhile::AssignCopy(const cBase* source) {
    const gcDoWhile* other = dcast<const gcDoWhile*>(source);
    if (!other) return;
    AssignAction(*other);
    m_condition = other->m_condition;
    m_body = other->m_body;
}

void gcDoWhile::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_condition.Get(), mask, this, callback, user, options);
    m_body.VisitReferences(mask, this, callback, user, options);
}

// --- Case range ------------------------------------------------------------------------------

bool gcValSwitchCaseRange::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    m_minimum.Read(block);
    m_maximum.Read(block);
    return !block.IsDamaged();
}

bool gcValSwitchCaseRange::Evaluate(float v) const {
    // The quiet comparisons: a NaN from data is no match, not a trap.
    return std::islessequal(gcEvaluate(m_minimum.Get()), v) && std::islessequal(v, gcEvaluate(m_maximum.Get()));
}

void gcValSwitchCaseRange::AssignCopy(const cBase* source) {
    const gcValSwitchCaseRange* other = dcast<const gcValSwitchCaseRange*>(source);
    if (!other) return;
    m_minimum = other->m_minimum;
    m_maximum = other->m_maximum;
}

void gcValSwitchCaseRange::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_minimum.Get(), mask, this, callback, user, options);
    cVisitReference(m_maximum.Get(), mask, this, callback, user, options);
}

// --- Switch case -----------------------------------------------------------------------------

bool gcDoSwitchCase::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    const unsigned int version = block.GetVersion();
    // The body is stored ahead of the values in both versions.
    m_body.Read(block);
    if (version == 2) {
        m_values.Read(block);
    } else {
        // All slots are made first, then filled one by one. If the array does not reach that size,
        // no value is read.
        m_values.SetSize(kOldValueSlots);
        if (m_values.GetSize() == kOldValueSlots) {
            // The nodes are read into the pool found from the array's own address, not into the
            // pool argument, so they live with the array that owns them.
            cMemPool* holder = cMemPool::GetPoolFromPtr(&m_values);
            for (int i = 0; i < kOldValueSlots; ++i) {
                gcExpression* value = m_values.Get(i);
                block.ReadBase(holder, this, value);
                m_values[i] = value;
            }
        }
    }
    // A version 1 case that used one slot shrinks from three entries to one. An empty entry with a
    // node after it stays, which is why Evaluate has to pass over nulls.
    TrimExpressionArray(m_values);
    return !block.IsDamaged();
}

// Answers whether a value matched, not what the body yielded. The search ends at the first match,
// so the body runs once even if several values fit.
bool gcDoSwitchCase::Evaluate(float v) const {
    const int count = m_values.GetSize();
    for (int i = 0; i < count; ++i) {
        const gcExpression* value = m_values.Get(i);
        if (!value) continue;
        const gcValSwitchCaseRange* range = dcast<const gcValSwitchCaseRange*>(value);
        // Ranges must be told apart here, because a range's plain Evaluate() yields 0.0: compared
        // by equality, a range of 2 to 5 would match 0 and miss 3.
        if (range ? range->Evaluate(v) : value->Evaluate() == v) {
            // The body's value is dropped; a return inside it reaches the run through the record.
            // An empty body still counts as a match and so keeps the switch from running its
            // default.
            m_body.Evaluate();
            return true;
        }
    }
    return false;
}

void gcDoSwitchCase::AssignCopy(const cBase* source) {
    const gcDoSwitchCase* other = dcast<const gcDoSwitchCase*>(source);
    if (!other) return;
    AssignAction(*other);
    m_values = other->m_values;
    m_body = other->m_body;
}

void gcDoSwitchCase::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_values.GetSize(); ++i) cVisitReference(m_values.Get(i), mask, this, callback, user, options);
    m_body.VisitReferences(mask, this, callback, user, options);
}

// --- Switch ----------------------------------------------------------------------------------

bool gcDoSwitch::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    m_value.Read(block);
    m_cases.Read(block);
    m_default.Read(block);
    return !block.IsDamaged();
}

// The value is evaluated once, before the frame check, so its side effects happen even when there
// is no frame and no case runs.
float gcDoSwitch::Evaluate() const {
    const float v = gcEvaluate(m_value.Get());
    gcEvent::gcStack* frame = gcEvent::gcStack::s_pCurStackItem;
    if (!frame) return 0.0f;
    // Kept so that the frame points at the caller's action again once the switch is done.
    const gcExpression* previous = frame->m_pCurAction;
    bool ended = false;
    const int count = m_cases.GetSize();
    for (int i = 0; i < count && !ended; ++i) {
        const gcExpression* entry = m_cases.Get(i);
        // Set before the checks, so it also moves to entries that are then passed over.
        frame->m_pCurAction = entry;
        // Only cases take part: an empty entry, or another kind of node the data put
        // among them, is passed over like a commented-out case.
        const gcDoSwitchCase* c = dcast<const gcDoSwitchCase*>(entry);
        if (!c || c->IsCommentedOut()) continue;
        // With value 3 and cases 1, 3, 3, the second case runs and the third is not tested. The
        // flags are checked after a failed match too, as evaluating a case's values can raise one;
        // that ends the switch and also bars the default list.
        ended = c->Evaluate(v) || frame->m_pStackData->ShouldBreak();
    }
    if (!ended) m_default.Evaluate();
    frame->m_pCurAction = previous;
    // Only the break flag is cleared, whoever raised it. Return and continue stay set, so the
    // lists and loops around the switch still react to them.
    frame->m_pStackData->m_nFlags &= ~gcEventStackData::kBreak;
    return 0.0f;
}

void gcDoSwitch::AssignCopy(const cBase* source) {
    const gcDoSwitch* other = dcast<const gcDoSwitch*>(source);
    if (!other) return;
    AssignAction(*other);
    m_value = other->m_value;
    m_cases = other->m_cases;
    m_default = other->m_default;
}

void gcDoSwitch::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_value.Get(), mask, this, callback, user, options);
    m_cases.VisitReferences(mask, this, callback, user, options);
    m_default.VisitReferences(mask, this, callback, user, options);
}

// --- Set Value -------------------------------------------------------------------------------

bool gcDoSetValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // Only version 2 is accepted; an older block is skipped and the node keeps its defaults.
    if (!gcReadNodeBase<gcAction>(*this, block, 2, 2, file, pool)) return false;
    // The number is stored unchecked. An unknown operation changes nothing at run time, because
    // Evaluate's switch sends it to the default branch.
    block.Read(m_nOperation);
    m_target.Read(block);
    m_value.Read(block);
    return !block.IsDamaged();
}

float gcDoSetValue::Evaluate() const {
    gcLValue* target = m_target.Get();
    // The target is read before the value is evaluated.
    const float t = target && m_nOperation != kSet ? target->Evaluate() : 0.0f;
    // Evaluated even without a target, for its side effects and for the answer. If the target held
    // 5 and this expression sets it to 9 while yielding 2, an add stores 7, not 11.
    const float v = gcEvaluate(m_value.Get());
    if (!target) return v;
    switch (m_nOperation) {
        case kSet: target->Set(v); break;
        case kAdd: target->Set(t + v); break;
        case kSubtract: target->Set(t - v); break;
        case kMultiply: target->Set(t * v); break;
        case kDivide:
            // A divisor of 0.0 or -0.0 leaves the target as it was. A NaN passes this test and
            // makes the target NaN.
            if (v != 0.0f) target->Set(t / v);
            break;
        default: break;
    }
    // The operand is the answer, not the stored result: 10 divided by 4 stores 2.5 and answers 4.
    return v;
}

void gcDoSetValue::AssignCopy(const cBase* source) {
    const gcDoSetValue* other = dcast<const gcDoSetValue*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_target = other->m_target;
    m_value = other->m_value;
}

void gcDoSetValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_target.Get(), mask, this, callback, user, options);
    cVisitReference(m_value.Get(), mask, this, callback, user, options);
}

// --- Return Number ---------------------------------------------------------------------------

bool gcDoReturn::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    m_value.Read(block);
    return !block.IsDamaged();
}

// The number is worked out before the record is looked up, and is answered even when there is no
// run to store it in.
float gcDoReturn::Evaluate() const {
    const float v = gcEvaluate(m_value.Get());
    if (gcEventStackData* data = gcEvent::GetCurStackData()) {
        data->m_fReturnValue = v;
        // This flag is what makes the surrounding lists stop; storing the value alone would let
        // the following actions run.
        data->m_nFlags |= gcEventStackData::kReturn;
    }
    return v;
}

void gcDoReturn::AssignCopy(const cBase* source) {
    const gcDoReturn* other = dcast<const gcDoReturn*>(source);
    if (!other) return;
    AssignAction(*other);
    m_value = other->m_value;
}

void gcDoReturn::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_value.Get(), mask, this, callback, user, options);
}

// --- Return Object ---------------------------------------------------------------------------

bool gcDoReturnObject::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    m_object.Read(block);
    return !block.IsDamaged();
}

float gcDoReturnObject::Evaluate() const {
    const gcDesiredObject* selector = m_object.Get();
    // Written even without a run, unlike the flag below. A missing selector stores null, so an
    // object from an earlier return does not linger.
    gcEvent::gcStack::s_pLastRetObject = selector ? selector->GetObject(false) : nullptr;
    Raise(gcEventStackData::kReturn);
    return 1.0f;
}

void gcDoReturnObject::AssignCopy(const cBase* source) {
    const gcDoReturnObject* other = dcast<const gcDoReturnObject*>(source);
    if (!other) return;
    AssignAction(*other);
    m_object = other->m_object;
}

void gcDoReturnObject::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
}

// --- Break and Continue ----------------------------------------------------------------------

bool gcDoBreak::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

// The flag only takes effect when the list holding this node checks it. Inside a switch within a
// loop, the switch clears it and the loop goes on.
float gcDoBreak::Evaluate() const {
    Raise(gcEventStackData::kBreak);
    return 1.0f;
}

// The commented-out flag is the only state to copy.
void gcDoBreak::AssignCopy(const cBase* source) {
    if (const gcDoBreak* other = dcast<const gcDoBreak*>(source)) AssignAction(*other);
}

bool gcDoContinue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

// A switch does not clear this flag, so a continue inside a case gets through to the loop around
// it.
float gcDoContinue::Evaluate() const {
    Raise(gcEventStackData::kContinue);
    return 1.0f;
}

void gcDoContinue::AssignCopy(const cBase* source) {
    if (const gcDoContinue* other = dcast<const gcDoContinue*>(source)) AssignAction(*other);
}

// --- Comment ---------------------------------------------------------------------------------

gcDoComment::gcDoComment(cBase* owner) : gcAction(owner) { gcAction::CommentOut(true); }

// There is no early return on failure, because the skip and the flag reset at the end must happen
// in every outcome.
bool gcDoComment::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    bool ok = gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool);
    if (ok) {
        const unsigned int version = block.GetVersion();
        gcReadText(block, m_text);
        if (version == 1) {
            int kind = 0;
            block.Read(kind);
            // Version 1 kept a kind beside the text, now folded into the text itself: "Hi" with
            // kind 1 becomes "Hi {Old} LogInfo". Kind 0 adds nothing, and any other number is
            // marked as LogAlert.
            if (kind != 0) Append(kind == 1 ? " {Old} LogInfo" : " {Old} LogAlert");
        }
        // Taken before the final skip, so it reflects the reads made above.
        ok = !block.IsDamaged();
    }
    // Older blocks carry more after the kind, which nothing reads.
    block.Skip();
    // The base block has just loaded the flag from the data, so it is forced back here. The
    // qualified call is needed, since this class's own CommentOut does nothing.
    gcAction::CommentOut(true);
    return ok;
}

// The commented-out flag is not copied, as the constructor has already set it.
void gcDoComment::AssignCopy(const cBase* source) {
    const gcDoComment* other = dcast<const gcDoComment*>(source);
    if (!other) return;
    m_text = other->m_text;
}

void gcDoComment::SetString(const char* text) {
    if (!text || !*text) {
        // The empty text is an array of size 0, without even a terminator; GetString answers ""
        // for it.
        m_text.RemoveAll();
        return;
    }
    // The terminator is counted, so "abc" takes four elements.
    const int n = static_cast<int>(strlen(text)) + 1;
    if (m_text.SetSize(n, '\0')) memcpy(&m_text[0], text, static_cast<size_t>(n));
}

void gcDoComment::Append(const char* suffix) {
    // The text ends at its first zero (gcReadText made sure there is one).
    const int size = m_text.GetSize();
    // The array can be longer than its text, so the length is searched for, bounded by the size.
    // An empty array gives 0 without touching element 0.
    const int length = size ? static_cast<int>(strnlen(&m_text[0], static_cast<size_t>(size))) : 0;
    const int extra = static_cast<int>(strlen(suffix));
    // For "Hi" and a suffix of 14 characters the new size is 17. This can also shrink an array
    // that had spare room after its text.
    if (!m_text.SetSize(length + extra + 1, '\0')) return;
    // Starts on the old terminator and overwrites it, which joins the two parts.
    memcpy(&m_text[length], suffix, static_cast<size_t>(extra));
    // Written explicitly, because an array that was already long enough may hold an old character
    // here.
    m_text[length + extra] = '\0';
}
