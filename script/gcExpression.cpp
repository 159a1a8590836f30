// Node base types, their nested base blocks, action lists and numeric parameters.
#include "script/gcExpression.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"

// Loads script nodes and runs lists of them inside the current event frame. Each node class wraps
// its base's block in one of its own, so the base part of an l-value is three nested blocks. A
// list moves commented-out actions to its end when it is read, and evaluation relies on that by
// stopping at the first one. Nodes steer the list through the flags and return value of the
// frame's record; the numbers they return are dropped here.
cDEFINE_TYPE(gcExpression, cBase, 106, "Expression", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcAction, gcExpression, 107, "Action", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcValue, gcExpression, 108, "Value", nullptr, nullptr, 0, 0x80);
cDEFINE_TYPE(gcLValue, gcValue, 109, "L-Value", nullptr, nullptr, 0, 0);

// --- Base blocks -----------------------------------------------------------------------------

bool gcExpression::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    // Another version is stepped over just the same, but the load reports failure.
    const bool ok = block.GetVersion() == 1;
    // The block holds no fields; whatever a writer put there is stepped over.
    block.Skip();
    return ok;
}

bool gcAction::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcExpression>(*this, block, 3, 3, file, pool)) return false;
    block.Read(m_bCommentedOut);
    return !block.IsDamaged();
}

bool gcValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcExpression>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

bool gcLValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

// --- Texts -----------------------------------------------------------------------------------

void gcExpression::GetText(char* out) const {
    const cType* type = GetType();
    const char* name = type ? type->GetFriendlyName() : nullptr;
    strcat(out, name ? name : "");
}

void gcExpression::GetTextRecursive(char* out) const { GetText(out); }

void gcExpression::TrimExpressionArray(cBaseArrayT<gcExpression>& array) {
    // Only empty slots at the end go: A, null, B, null, null shrinks to three entries, and the gap
    // at index 1 stays so that B keeps its position.
    int n = array.GetSize();
    while (n > 0 && !array.Get(n - 1)) --n;
    array.SetSize(n);
}

// --- Action lists ----------------------------------------------------------------------------

void gcExpressionList::Insert(int index, gcExpression* node) {
    // A node put behind a commented-out one does not run, because Evaluate stops there; the
    // sorting is done only in Read.
    m_nodes.InsertAt(index, node);
    if (node) node->SetOwner(m_nodes.GetOwner());
}

bool gcExpressionList::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 1);
    const bool ok = m_nodes.Read(block);
    int n = m_nodes.GetSize();
    int i = 0;
    while (i < n) {
        const gcAction* action = dcast<const gcAction*>(m_nodes.Get(i));
        if (action && action->IsCommentedOut()) {
            // With four entries and entry 1 commented out, it moves to index 3 and n drops to 3. i
            // stays at 1 because the node now standing there has not been tested, and the lower n
            // keeps the moved one from being tested again.
            m_nodes.Move(i, n - 1);
            --n;
        } else {
            ++i;
        }
    }
    return ok && !block.IsDamaged();
}

float gcExpressionList::Evaluate() const {
    gcEvent::gcStack* frame = gcEvent::gcStack::s_pCurStackItem;
    if (!frame) return 0.0f;
    // A looping node evaluates its body in this same frame, so the outer list's current action is
    // remembered here and put back at the end.
    const gcExpression* previous = frame->m_pCurAction;
    const int count = m_nodes.GetSize();
    for (int i = 0; i < count; ++i) {
        const gcExpression* node = m_nodes.Get(i);
        // An entry the data could not fill (an unknown node type) is passed over.
        if (!node) continue;
        frame->m_pCurAction = node;
        const gcAction* action = dcast<const gcAction*>(node);
        if (action && action->IsCommentedOut()) break;
        node->Evaluate();
        // The flag is left set for whoever evaluated this list: a loop scope clears a break or
        // continue, while a return goes on to stop the enclosing lists.
        if (frame->m_pStackData->ShouldBreak()) break;
    }
    frame->m_pCurAction = previous;
    return frame->m_pStackData->m_fReturnValue;
}

void gcExpressionList::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) const {
    const int count = m_nodes.GetSize();
    // Nodes are reported as held by the object passed in, since the list only stands in for its
    // owner.
    for (int i = 0; i < count; ++i) cVisitReference(m_nodes.Get(i), mask, from, callback, user, options);
}

// --- Numeric parameters ----------------------------------------------------------------------

gcDesiredValue& gcDesiredValue::operator=(gcExpression* expression) {
    // The node takes over the owner of this value before it is stored; null leaves the value
    // empty.
    if (expression) expression->SetOwner(m_expression.GetOwner());
    m_expression = expression;
    return *this;
}

bool gcDesiredValue::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 1);
    m_expression.Read(block);
    return !block.IsDamaged();
}

void gcDesiredValue::SkipRead(cReadBlock& outer) { cBase::SkipRead(outer); }

void gcDesiredValue::GetText(char* out) const {
    if (const gcExpression* e = m_expression.Get())
        e->GetText(out);
    else
        strcat(out, "0");
}

void gcDesiredValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) const {
    cVisitReference(m_expression.Get(), mask, from, callback, user, options);
}
