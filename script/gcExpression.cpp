// Node base types and the evaluation of action lists.
#include "script/gcExpression.h"

#include "script/gcEvent.h"

cDEFINE_TYPE(gcExpression, cBase, 106, "Expression", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcAction, gcExpression, 107, "Action", nullptr, nullptr, 0, 0);

void gcExpressionList::Insert(int index, gcExpression* node) {
    m_nodes.InsertAt(index, node);
    if (node) node->SetOwner(m_nodes.GetOwner());
}

float gcExpressionList::Evaluate() const {
    gcEvent::gcStack* frame = gcEvent::gcStack::s_pCurStackItem;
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
        if (frame->m_pStackData->ShouldBreak()) break;
    }
    frame->m_pCurAction = previous;
    return frame->m_pStackData->m_fReturnValue;
}
