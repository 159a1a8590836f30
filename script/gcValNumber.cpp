// Numeric value nodes: blocks, copies, references and evaluation.
#include "script/gcValNumber.h"

#include <cstdint>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mMath.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Supplies the numbers that expression trees start from: a stored constant, an entry picked from a
// list, a random draw and a slot of the running event's record. A node gets its settings from a
// file block through Read or from another node through AssignCopy, and later yields its number
// through Evaluate. Child expressions are evaluated at that moment, and the reference visitor is
// led through them too. The event variable keeps a kind and an index rather than a pointer, so it
// finds its slot anew at each access and can be written as well as read.
cDEFINE_TYPE(gcValNumber, gcValue, 114, "Number", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValNumberArray, gcValue, 2625379990u, "Number Array", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValRandomNumber, gcValue, 282, "Random Number", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEventVar, gcLValue, 159, "Event Variable", nullptr, nullptr, 4, 0);

// --- Number ----------------------------------------------------------------------------------

bool gcValNumber::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_fValue);
    return !block.IsDamaged();
}

void gcValNumber::AssignCopy(const cBase* source) {
    if (const gcValNumber* other = dcast<const gcValNumber*>(source)) m_fValue = other->m_fValue;
}

// --- Number Array ----------------------------------------------------------------------------

bool gcValNumberArray::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    m_index.Read(block);
    m_values.Read(block);
    return !block.IsDamaged();
}

float gcValNumberArray::Evaluate() const {
    // Truncated, not rounded, so 2.9 picks entry 2. The chosen entry alone is evaluated: a random
    // node elsewhere in the list takes no draw.
    const int i = gcTruncate(m_index.Evaluate());
    return i >= 0 && i < m_values.GetSize() ? gcEvaluate(m_values.Get(i)) : 0.0f;
}

void gcValNumberArray::AssignCopy(const cBase* source) {
    const gcValNumberArray* other = dcast<const gcValNumberArray*>(source);
    if (!other) return;
    m_index = other->m_index;
    m_values = other->m_values;
}

void gcValNumberArray::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
    for (int i = 0; i < m_values.GetSize(); ++i) cVisitReference(m_values.Get(i), mask, this, callback, user, options);
}

// --- Random Number ---------------------------------------------------------------------------

bool gcValRandomNumber::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nMode);
    // The flag precedes both parameters in the block although the class declares it last; the
    // reads must keep this order.
    block.Read(m_bWholeNumbers);
    m_first.Read(block);
    m_second.Read(block);
    return !block.IsDamaged();
}

float gcValRandomNumber::Evaluate() const {
    // Separate statements fix the order: first, second, then this node's own draw. Random nodes
    // nested in the parameters use the same stream, so another order would change the results.
    const float u = m_first.Evaluate();
    const float w = m_second.Evaluate();
    return Compute(m_nMode, m_bWholeNumbers, u, w, mRand());
}

float gcValRandomNumber::Compute(int mode, bool whole, float u, float w, float r) {
    // Whole-number sums in 64 bits: saturated ends must not wrap around.
    int64_t result;
    if (mode == kRange) {
        if (!whole) return u + (w - u) * r;
        const int64_t lo = gcTruncate(u);
        const int64_t hi = gcTruncate(w);
        // Both ends count, hence the + 1. For 1 to 6, r = 0.5 gives n = 3 and the result 4; r = 1
        // gives n = 6, and the next line cuts 7 back to 6.
        const int64_t n = gcTruncate(static_cast<float>(hi - lo + 1) * r);
        result = lo + n < hi ? lo + n : hi;
    } else if (mode == kSpread) {
        // r runs downwards here: 0 gives u + w, 1 gives u - w.
        if (!whole) return u + w * (1.0f - 2.0f * r);
        const int64_t c = gcTruncate(u);
        const int64_t s = gcTruncate(w);
        // There are 2 * s + 1 whole numbers within s of c. For 10 and 2, r = 0.5 gives n = 2 and
        // the result 10; r = 1 gives n = 5, and 13 is held at 12.
        const int64_t n = gcTruncate(static_cast<float>(2 * s + 1) * r);
        result = c - s + n < c + s ? c - s + n : c + s;
    } else {
        return 0.0f;
    }
    return static_cast<float>(gcRound(static_cast<float>(result)));
}

void gcValRandomNumber::AssignCopy(const cBase* source) {
    const gcValRandomNumber* other = dcast<const gcValRandomNumber*>(source);
    if (!other) return;
    m_nMode = other->m_nMode;
    m_first = other->m_first;
    m_second = other->m_second;
    m_bWholeNumbers = other->m_bWholeNumbers;
}

void gcValRandomNumber::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_first.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
}

// --- Event Variable --------------------------------------------------------------------------

bool gcValEventVar::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nKind);
    block.Read(m_nIndex);
    return !block.IsDamaged();
}

float* gcValEventVar::Target() const {
    gcEventStackData* data = gcEvent::GetCurStackData();
    // The negative index is refused here for both kinds; the upper bound depends on the array the
    // kind selects.
    if (!data || m_nIndex < 0) return nullptr;
    if (m_nKind == kParameter) return m_nIndex < gcEventStackData::kNumParams ? &data->m_fParams[m_nIndex] : nullptr;
    if (m_nKind == kLocal) return m_nIndex < gcEventStackData::kNumLocals ? &data->m_fLocals[m_nIndex] : nullptr;
    return nullptr;
}

float gcValEventVar::Evaluate() const {
    const float* target = Target();
    return target ? *target : 0.0f;
}

void gcValEventVar::Set(float value) {
    // Uses the same lookup as Evaluate, so a write with no current record or an index out of range
    // is dropped.
    if (float* target = Target()) *target = value;
}

void gcValEventVar::AssignCopy(const cBase* source) {
    const gcValEventVar* other = dcast<const gcValEventVar*>(source);
    if (!other) return;
    // The copy addresses the same slot but holds no value; it reads whichever record is current
    // when it is evaluated.
    m_nKind = other->m_nKind;
    m_nIndex = other->m_nIndex;
}
