// The state machine script nodes.
#include "script/gcStateNodes.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cTimeValue.h"
#include "script/gcFunction.h"
#include "script/gcStateInfo.h"

// Carries out script actions against whichever state machine is handling a message, found through
// the static gcStateInfo::s_pCurProcessingStateInfo. Change State and State Next Handler prepare
// their message in the same order: argument expressions go into a gcEventStackData, the running
// event's params are copied, and the optional selector is then handed both. State Function leaves
// that static alone and goes through gcCallEvent, while State Timer reads and writes the runtime's
// timer directly.
cDEFINE_TYPE(gcDoChangeState, gcAction, 194, "Change State", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoStateParentHandler, gcAction, 694, "State Next Handler", nullptr, nullptr, 4, 0x180);
cDEFINE_TYPE(gcDoStateFunction, gcAction, 201, "State Function", nullptr, nullptr, 4, 0x180);
cDEFINE_TYPE(gcValStateTimer, gcLValue, 279, "State Timer", nullptr, nullptr, 4, 0);

namespace {

// Callers pass their own node as from, so the callback sees the node, not the array, as the
// referrer.
void VisitArguments(const cBaseArrayT<gcExpression>& arguments, unsigned int mask, cBase* from,
                    gcVisitCallback callback, void* user, unsigned int options) {
    for (int i = 0; i < arguments.GetSize(); ++i) cVisitReference(arguments.Get(i), mask, from, callback, user, options);
}

// The running event's params, or none.
gcEventParams CurrentParams() {
    // Returned by value, so a selector that writes through the pointer it is given changes the
    // caller's copy and not the running event's params.
    const gcEventParams* current = gcEvent::GetCurParams();
    return current ? *current : gcEventParams();
}

}  // namespace

// --- Change State ----------------------------------------------------------------------------

gcDoChangeState::~gcDoChangeState() {}

bool gcDoChangeState::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    // The accepted versions are 4 to 5; a failure here returns before any of the node's own fields
    // is touched.
    if (!gcReadNodeBase<gcAction>(*this, block, 4, 5, file, pool)) return false;
    m_target.Read(block);
    m_time.Read(block);
    m_arguments.Read(block);
    m_eventParams.Read(block);
    // The extra bool comes after the selector, so a version 5 block is already complete at this
    // point.
    if (block.GetVersion() == 4) {
        bool ignored = false;
        block.Read(ignored);
    }
    gcExpression::TrimExpressionArray(m_arguments);
    // Damage is tested once, after all the fields, so a node whose read returns false may hold
    // partly read values.
    return !block.IsDamaged();
}

float gcDoChangeState::Evaluate() const {
    gcStateInfo* info = gcStateInfo::s_pCurProcessingStateInfo;
    if (!info) return 0.0f;
    // Without a time expression ChangeState gets -1 tick. A tick is 1/600 of a second, so an
    // expression yielding 2.5 passes 1500 ticks.
    cTimeValue time = -1;
    if (!m_time.IsEmpty()) time = cTimeValue::FromSeconds(m_time.Evaluate());
    gcEventStackData data;
    gcArgumentsToParams(m_arguments, &data);
    gcEventParams params = CurrentParams();
    // The selector runs after the arguments are stored, so it works on data that already holds
    // them. It gets no text buffer here, unlike in State Next Handler.
    if (const gcDesiredEventParams* selector = m_eventParams.Get()) selector->Get(&params, &data, nullptr, 0);
    info->ChangeState(m_target, params, data, time);
    return 1.0f;
}

void gcDoChangeState::AssignCopy(const cBase* source) {
    const gcDoChangeState* other = dcast<const gcDoChangeState*>(source);
    // A source of another type, or the node itself, leaves this node unchanged.
    if (!other || other == this) return;
    AssignAction(*other);
    m_target = other->m_target;
    // The assignment above copies the source's pair as it is; OnCopyHandlePair then picks the
    // machine that the copy should name, given the source node and this one. The order matters,
    // because a later assignment would overwrite the owner.
    m_target.SetOwner(gcStateMachine::OnCopyHandlePair(other->m_target.Get(), other, this));
    m_time = other->m_time;
    m_arguments = other->m_arguments;
    m_eventParams = other->m_eventParams;
}

void gcDoChangeState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    // The base gets the caller's from, while the references below are reported with this node as
    // their referrer.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_target.GetHandle(), mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    VisitArguments(m_arguments, mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// --- State Next Handler ----------------------------------------------------------------------

gcDoStateParentHandler::~gcDoStateParentHandler() {}

bool gcDoStateParentHandler::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    // Set before the version test because a version 1 block stores no mode; a node read a second
    // time would otherwise keep its earlier one.
    m_nMode = kNextHandler;
    if (block.GetVersion() == 2) block.Read(m_nMode);
    m_arguments.Read(block);
    m_eventParams.Read(block);
    gcExpression::TrimExpressionArray(m_arguments);
    return !block.IsDamaged();
}

float gcDoStateParentHandler::Evaluate() const {
    gcStateInfo* info = gcStateInfo::s_pCurProcessingStateInfo;
    if (!info) return 0.0f;
    gcEventStackData data;
    // The running event's values go in first, so the arguments overwrite only their own slots:
    // with two arguments, parameters 0 and 1 are replaced and the rest pass through unchanged.
    // Outside an event there is nothing to copy and data stays as constructed.
    if (const gcEventStackData* current = gcEvent::GetCurStackData()) {
        for (int i = 0; i < gcEventStackData::kNumParams; ++i) data.m_fParams[i] = current->m_fParams[i];
        for (int i = 0; i < gcEventStackData::kNumEnumParams; ++i) data.m_enumParams[i] = current->m_enumParams[i];
    }
    gcArgumentsToParams(m_arguments, &data);
    gcEventParams params = CurrentParams();
    // Declared outside the if so that the buffer the selector may write to is still alive while
    // SendToNextHandler runs.
    wchar_t text[gcDesiredEventParams::kTextBufferSize];
    if (const gcDesiredEventParams* selector = m_eventParams.Get())
        selector->Get(&params, &data, text, gcDesiredEventParams::kTextBufferSize);
    // The mode is reduced to a flag: only 1 gives true, so any other stored number acts like
    // kNextHandler.
    return info->SendToNextHandler(m_nMode == kSkipBase, params, data);
}

void gcDoStateParentHandler::AssignCopy(const cBase* source) {
    const gcDoStateParentHandler* other = dcast<const gcDoStateParentHandler*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nMode = other->m_nMode;
    m_arguments = other->m_arguments;
    m_eventParams = other->m_eventParams;
}

void gcDoStateParentHandler::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    VisitArguments(m_arguments, mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// --- State Function --------------------------------------------------------------------------

gcDoStateFunction::~gcDoStateFunction() {}

bool gcDoStateFunction::Read(cFile& file, cMemPool* pool) {
    return gcReadCallNode(*this, m_function, file, pool);
}

float gcDoStateFunction::Evaluate() const {
    const gcStateFunction* function = m_function.GetSubObject(0);
    // A reference that does not resolve to a function gives 0.0, which a function can also return,
    // so the result alone does not tell the two apart.
    return function ? gcCallEvent(function->m_event, m_arguments, m_eventParams.Get()) : 0.0f;
}

void gcDoStateFunction::AssignCopy(const cBase* source) {
    const gcDoStateFunction* other = dcast<const gcDoStateFunction*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_function = other->m_function;
    // Same step as for the target in Change State: the owner is chosen again once the plain copy
    // is done.
    m_function.SetOwner(gcStateMachine::OnCopyHandlePair(other->m_function.Get(), other, this));
    m_arguments = other->m_arguments;
    m_eventParams = other->m_eventParams;
}

void gcDoStateFunction::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_function.GetHandle(), mask, this, callback, user, options);
    VisitArguments(m_arguments, mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// --- State Timer -----------------------------------------------------------------------------

gcValStateTimer::~gcValStateTimer() {}

bool gcValStateTimer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

float gcValStateTimer::Evaluate() const {
    const gcStateInfo* info = gcStateInfo::s_pCurProcessingStateInfo;
    // 0.0 means that no machine is dispatching. A machine whose timer is stopped answers with -1
    // tick, about -0.0017 seconds.
    return info ? info->GetStateTimer().GetSeconds() : 0.0f;
}

void gcValStateTimer::Set(float seconds) {
    gcStateInfo* info = gcStateInfo::s_pCurProcessingStateInfo;
    if (!info) return;
    const cTimeValue ticks = cTimeValue::FromSeconds(seconds);
    // 0.5 becomes 300 ticks and -1 becomes -600, which stops the timer. A request for 0 is raised
    // to 1 tick, so it starts the shortest timer there is.
    info->SetStateTimer(ticks == 0 ? cTimeValue(1) : ticks);
    // Comes after the timer is stored, so whatever reacts to the notification finds the new value.
    info->NotifyStateChanged();
}
