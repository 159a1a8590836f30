// Functions, constants and variables: blocks, copies, the call and the value nodes.
#include "script/gcFunction.h"

#include "core/cDevReport.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStr.h"
#include "script/gcEventContext.h"
#include "script/gcScriptHooks.h"
#include "script/gcNetAuthority.h"

// Implements the events and numbers that scripts share, and the expression nodes that reach them.
// The data objects hold the state (an event or a float), while the nodes hold a handle and resolve
// it on each evaluation, so a change to a variable shows in every node that refers to it. A call
// runs from gcDoFunction through gcCallEvent, which fills a fresh record and params before
// applying the callee's event. Writes enter through the l-value nodes, where gcNetAuthority
// decides whether this machine may change the number. Each Read checks its block's version first
// and reports failure by returning false.
cDEFINE_TYPE(gcFunction, cObject, 116, "Function", "Functions", "fn", 4, 5);
cDEFINE_TYPE(gcConstant, cObject, 123, "Constant", "Constants", "k", 4, 5);
cDEFINE_TYPE(gcVariable, cObject, 121, "Variable", "Variables", "kv", 4, 4);
cDEFINE_TYPE(gcExternalVariable, cObject, 357, "External Variable", "External Variables", "ekv", 4, 0x21);
cDEFINE_TYPE(gcDoFunction, gcAction, 115, "Function", nullptr, nullptr, 4, 0x180);
cDEFINE_TYPE(gcValConstant, gcValue, 158, "Constant", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValVariable, gcLValue, 157, "Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValExternalVariable, gcLValue, 358, "External Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcFunctionGroup, cGroup, 117, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcFunction::Type()));
cDEFINE_TYPE(gcConstantGroup, cGroup, 124, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcConstant::Type()));
cDEFINE_TYPE(gcVariableGroup, cGroup, 122, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcVariable::Type()));
cDEFINE_TYPE(gcExternalVariableGroup, cGroup, 359, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcExternalVariable::Type()));

void gcArgumentsToParams(const cBaseArrayT<gcExpression>& arguments, gcEventStackData* data) {
    // Arguments past the record's parameters are not evaluated: they would have no
    // place to go.
    int n = arguments.GetSize();
    // With eight arguments and the record's six parameters, n becomes 6 and arguments 6 and 7
    // never run, so any side effect they have is lost too. With two arguments, only parameters 0
    // and 1 are written and the others keep what the record was constructed with.
    if (n > gcEventStackData::kNumParams) n = gcEventStackData::kNumParams;
    for (int i = 0; i < n; ++i) data->m_fParams[i] = gcEvaluate(arguments.Get(i));
}

float gcCallEvent(const gcEvent& event, const cBaseArrayT<gcExpression>& arguments,
                  const gcDesiredEventParams* selector) {
    // The arguments are evaluated before the callee's event is applied, so they still see the
    // caller's current params. They also come before the selector, which receives the record
    // already filled.
    gcEventStackData data;
    gcArgumentsToParams(arguments, &data);
    gcEventParams params;
    // Outside a running event there are no current params, and the new ones stay as constructed.
    // Inside one, only participant 0 and the transform are handed on; other participants of the
    // caller do not reach the callee by this path.
    if (const gcEventParams* current = gcEvent::GetCurParams()) {
        params.m_pParticipants[0] = current->m_pParticipants[0];
        params.m_pTransform = current->m_pTransform;
    }
    // The selector's text buffer lives in this stack frame: it lasts through Apply, but nothing
    // may keep a pointer to it after the call returns.
    wchar_t text[gcDesiredEventParams::kTextBufferSize];
    // The selector runs after the inherited values are set, so what it names replaces them. Run
    // earlier, its choice would be overwritten by the caller's participant and transform.
    if (selector) selector->Get(&params, &data, text, gcDesiredEventParams::kTextBufferSize);
    return event.Apply(params, data);
}

namespace {

// The object block inside a data object's version-1 block, then the fields.
bool OpenObjectBlock(cObject& object, cReadBlock& block, unsigned int first, unsigned int last, cFile& file,
                     cMemPool* pool) {
    // The version is tested before the object block is touched, so an unsupported layout is
    // skipped without changing the object. The call names cObject::Read explicitly: a plain
    // virtual call would enter the derived Read again, which calls this helper, and recurse. On
    // false the caller must return at once, because the block has already been skipped.
    const unsigned int version = block.GetVersion();
    if (version >= first && version <= last && object.cObject::Read(file, pool)) return true;
    block.Skip();
    return false;
}

}  // namespace

// --- Data objects ----------------------------------------------------------------------------

gcFunction::~gcFunction() {}
gcConstant::~gcConstant() {}
gcVariable::~gcVariable() {}
gcExternalVariable::~gcExternalVariable() {}

bool gcFunction::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenObjectBlock(*this, block, 1, 1, file, pool)) return false;
    // The event reads a block of its own straight from the file and reports failure through its
    // result. Marking the outer block damaged turns that into this function's own failure.
    if (!m_event.Read(file, pool)) block.MarkDamaged();
    return !block.IsDamaged();
}

// A source of another type, or the object itself, leaves this function unchanged. The cObject part
// is assigned explicitly because only the event is copied by name here.
void gcFunction::AssignCopy(const cBase* source) {
    const gcFunction* other = dcast<const gcFunction*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_event = other->m_event;
}

// The event is a member held by value, so its address is passed, and this function, not the
// caller's from, is named as the referrer.
void gcFunction::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_event, mask, this, callback, user, options);
}

bool gcConstant::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenObjectBlock(*this, block, 1, 1, file, pool)) return false;
    // The result is taken from the block after this read, so a value that could not be read also
    // fails the load.
    block.Read(m_fValue);
    return !block.IsDamaged();
}

void gcConstant::AssignCopy(const cBase* source) {
    const gcConstant* other = dcast<const gcConstant*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_fValue = other->m_fValue;
}

bool gcVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenObjectBlock(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_fValue);
    return !block.IsDamaged();
}

void gcVariable::AssignCopy(const cBase* source) {
    const gcVariable* other = dcast<const gcVariable*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_fValue = other->m_fValue;
}

bool gcExternalVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!OpenObjectBlock(*this, block, 1, 2, file, pool)) return false;
    block.Read(m_fValue);
    // A version 1 block holds no flag. The local starts false and is stored in either case, so
    // reading version 1 data into an object whose flag was true clears it.
    bool sent = false;
    if (block.GetVersion() == 2) block.Read(sent);
    m_bSentToPeers = sent;
    return !block.IsDamaged();
}

// The value is assigned directly and not through SetValue, so a copy writes nothing to the
// development log even when the number changes.
void gcExternalVariable::AssignCopy(const cBase* source) {
    const gcExternalVariable* other = dcast<const gcExternalVariable*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_fValue = other->m_fValue;
    m_bSentToPeers = other->m_bSentToPeers;
}

// --- Function call ---------------------------------------------------------------------------

gcDoFunction::~gcDoFunction() {}

// The node's members are filled by the shared call-node template, which ties their order in the
// block to that of other nodes calling shared events.
bool gcDoFunction::Read(cFile& file, cMemPool* pool) {
    return gcReadCallNode(*this, m_function, file, pool);
}

// A function that is missing, not yet loaded or failed to load gives 0.0. The test comes before
// gcCallEvent, so in those cases the arguments are not evaluated and their side effects do not
// happen.
float gcDoFunction::Evaluate() const {
    const gcFunction* function = m_function.Get();
    if (!function || !function->IsLoaded() || function->DidLoadFail()) return 0.0f;
    return gcCallEvent(function->m_event, m_arguments, m_eventParams.Get());
}

// AssignAction carries over the part belonging to the action base. The function is copied as a
// handle, so both nodes call the same shared function.
void gcDoFunction::AssignCopy(const cBase* source) {
    const gcDoFunction* other = dcast<const gcDoFunction*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_function = other->m_function;
    m_arguments = other->m_arguments;
    m_eventParams = other->m_eventParams;
}

// References held by the base come first, then the callee, each argument in order and the
// selector. A new member that refers to an object must be added here as well as in AssignCopy.
void gcDoFunction::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_function, mask, this, callback, user, options);
    for (int i = 0; i < m_arguments.GetSize(); ++i)
        cVisitReference(m_arguments.Get(i), mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// --- Value nodes -----------------------------------------------------------------------------

bool gcValConstant::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    m_constant.Read(block);
    return !block.IsDamaged();
}

// The handle is resolved at each evaluation. A constant that cannot be found counts as 0.0, which
// a script cannot tell from a constant whose value is 0.0.
float gcValConstant::Evaluate() const {
    const gcConstant* constant = m_constant.Get();
    return constant ? constant->m_fValue : 0.0f;
}

// Copies the handle, not the number, so both nodes go on reading the same constant.
void gcValConstant::AssignCopy(const cBase* source) {
    if (const gcValConstant* other = dcast<const gcValConstant*>(source)) m_constant = other->m_constant;
}

void gcValConstant::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_constant, mask, this, callback, user, options);
}

bool gcValVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 1, file, pool)) return false;
    m_variable.Read(block);
    return !block.IsDamaged();
}

float gcValVariable::Evaluate() const {
    const gcVariable* variable = m_variable.Get();
    return variable ? variable->m_fValue : 0.0f;
}

// On a client the write is dropped without any sign to the caller, so an Evaluate straight
// afterwards still gives the old number. This holds for every gcVariable, whereas external
// variables are held back only when they are sent to the peers.
void gcValVariable::Set(float value) {
    if (gcNetAuthority::IsClient()) return;
    if (gcVariable* variable = m_variable.Get()) variable->m_fValue = value;
}

void gcValVariable::AssignCopy(const cBase* source) {
    if (const gcValVariable* other = dcast<const gcValVariable*>(source)) m_variable = other->m_variable;
}

void gcValVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_variable, mask, this, callback, user, options);
}

bool gcValExternalVariable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 1, file, pool)) return false;
    m_variable.Read(block);
    return !block.IsDamaged();
}

float gcValExternalVariable::Evaluate() const {
    const gcExternalVariable* variable = m_variable.Get();
    return variable ? variable->m_fValue : 0.0f;
}

// The comparison needs the old number, so it must come before the assignment. Setting 3 over 3
// logs nothing; setting 4 over 3 logs the name and 4. The format keeps six significant digits, so
// 1234567 appears as 1.23457e+06 and two values that differ only beyond that look alike in the
// log.
void gcExternalVariable::SetValue(float value) {
    if (m_bSentToPeers && value != m_fValue) {
        char name[cStr::kSize];
        GetName(name);
        cDevReport("Variable %s: %g\n", name, static_cast<double>(value));
    }
    m_fValue = value;
}

// On a client, a variable that is not sent to the peers is still changed, and the new number stays
// local to this machine. On the server both sorts are changed.
void gcValExternalVariable::Set(float value) {
    gcExternalVariable* variable = m_variable.Get();
    if (!variable) return;
    // A variable sent to the peers is the server's: a client's scripts leave it to the
    // server's next game state, which carries every change the server made, its own
    // judging of this client's moves included. Changed here as well, one event would
    // count twice on this client.
    if (variable->m_bSentToPeers && gcNetAuthority::IsClient()) return;
    // Going through SetValue, not the field, is what gets a changed shared value into the
    // development log.
    variable->SetValue(value);
}

void gcValExternalVariable::AssignCopy(const cBase* source) {
    if (const gcValExternalVariable* other = dcast<const gcValExternalVariable*>(source))
        m_variable = other->m_variable;
}

// The variable is reported through its handle, with this node as the referrer, after whatever the
// l-value base reports.
void gcValExternalVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_variable, mask, this, callback, user, options);
}
