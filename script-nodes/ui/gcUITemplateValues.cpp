// The template, text and dialog values.
#include "script-nodes/ui/gcUITemplateValues.h"

#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "script/gcValNumber.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITemplateWidget.h"
#include "ui/gcUITextBoxInstance.h"

// Lets scripts read and assign the state of UI template instances as float values: clocks,
// variables, dialog states, text box measures and properties. Evaluate and Set resolve the target
// again on each call; if it is missing, reading gives 0.0 and writing is ignored. The two clock
// nodes have the same members and so share the template helpers for loading, copying and visiting.
// Enumeration selectors are turned into an entry pair, which serves as the key for clocks,
// variables and properties. Some values can be read but not assigned, and Set passes over those
// silently.
cDEFINE_TYPE(gcValUITimer, gcLValue, 3921700184u, "UI Timer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUITimeSince, gcLValue, 1185555767, "UI TimeSince", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIVar, gcLValue, 152, "UI Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUITextInfo, gcLValue, 151, "UI Text Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIProperty, gcLValue, 735, "UI Property", nullptr, nullptr, 4, 0);

namespace {

// Resolves the selector at the moment of use, so a changed selection takes effect with the next
// read or write.
gcEnumEntryPair TemplateValueEntry(const gcDesiredEnumerationEntry& selector) {
    gcEnumEntryPair pair;
    selector.GetSubObject(&pair);
    return pair;
}

// Timers and time-since clocks: an instance and the entry that names the clock.
template <typename Node>
bool TemplateValueReadClock(Node& node, cFile& file, cMemPool* pool, unsigned int version) {
    // The one version is passed as both minimum and maximum, so no other is accepted: 2 for
    // timers, 1 for time-since clocks. Both members read from the file directly, which leaves the
    // block parameter unused.
    return gcReadNode<gcLValue>(node, file, pool, version, version, [&](cReadBlock&, unsigned int) {
        bool ok = node.m_instance.Read(file, pool);
        ok = node.m_clock.Read(file, pool) && ok;
        return ok;
    });
}

template <typename Node>
void TemplateValueCopyClock(Node& node, const cBase* source) {
    const Node* other = dcast<const Node*>(source);
    // A source of the other clock type fails the cast, so a timer cannot be copied into a
    // time-since node although their members match.
    if (!other || other == &node) return;
    node.m_instance = other->m_instance;
    node.m_clock = other->m_clock;
}

template <typename Node>
void TemplateValueVisitClock(Node& node, unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                             unsigned int options) {
    // The qualified name calls the base version directly. A plain call would dispatch to the
    // node's own override, which calls this helper again, and the recursion would not end.
    node.gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&node.m_instance, mask, &node, callback, user, options);
    cVisitReference(&node.m_clock, mask, &node, callback, user, options);
}

}  // namespace

// --- Timer -------------------------------------------------------------------------------------

bool gcValUITimer::Read(cFile& file, cMemPool* pool) { return TemplateValueReadClock(*this, file, pool, 2); }

void gcValUITimer::AssignCopy(const cBase* source) { TemplateValueCopyClock(*this, source); }

void gcValUITimer::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    TemplateValueVisitClock(*this, mask, from, callback, user, options);
}

float gcValUITimer::Evaluate() const {
    const gcUITemplateInstance* instance = m_instance.Get(true);
    return instance ? instance->GetTimer(TemplateValueEntry(m_clock)).GetSeconds() : 0.0f;
}

void gcValUITimer::Set(float seconds) {
    gcUITemplateInstance* instance = m_instance.Get(true);
    if (!instance) return;
    // A positive time too short for one tick would convert to 0. It is raised to a single tick, so
    // that a script asking for a short timer does not set an expired one; exactly 0.0 stays 0.
    cTimeValue t = gcSecondsToTicks(seconds);
    if (seconds > 0.0f && static_cast<int>(t) == 0) t = cTimeValue(1);
    instance->SetTimer(TemplateValueEntry(m_clock), t);
}

// --- Time since --------------------------------------------------------------------------------

bool gcValUITimeSince::Read(cFile& file, cMemPool* pool) { return TemplateValueReadClock(*this, file, pool, 1); }

void gcValUITimeSince::AssignCopy(const cBase* source) { TemplateValueCopyClock(*this, source); }

void gcValUITimeSince::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    TemplateValueVisitClock(*this, mask, from, callback, user, options);
}

float gcValUITimeSince::Evaluate() const {
    const gcUITemplateInstance* instance = m_instance.Get(true);
    return instance ? instance->GetTimeSince(TemplateValueEntry(m_clock)).GetSeconds() : 0.0f;
}

void gcValUITimeSince::Set(float seconds) {
    // No minimum of one tick here, unlike the timer: a tiny positive time may become 0.
    if (gcUITemplateInstance* instance = m_instance.Get(true))
        instance->SetTimeSince(TemplateValueEntry(m_clock), gcSecondsToTicks(seconds));
}

// --- Template variable and dialog states -------------------------------------------------------

bool gcValUIVar::Read(cFile& file, cMemPool* pool) {
    // The kind stands between the two selectors. The variable selector is stored for every kind,
    // though only kVariable uses it.
    return gcReadNode<gcLValue>(*this, file, pool, 3, 3, [&](cReadBlock& block, unsigned int) {
        bool ok = m_instance.Read(file, pool);
        block.Read(m_nKind);
        ok = m_variable.Read(file, pool) && ok;
        return ok;
    });
}

void gcValUIVar::AssignCopy(const cBase* source) {
    const gcValUIVar* other = dcast<const gcValUIVar*>(source);
    if (!other || other == this) return;
    m_instance = other->m_instance;
    m_nKind = other->m_nKind;
    m_variable = other->m_variable;
}

void gcValUIVar::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_instance, mask, this, callback, user, options);
    cVisitReference(&m_variable, mask, this, callback, user, options);
}

float gcValUIVar::Evaluate() const {
    const gcUITemplateInstance* instance = m_instance.Get(true);
    if (!instance) return 0.0f;
    // The dialog is looked up only for the kinds that need it, so a variable can be read from an
    // instance without one.
    const gcUIDialogInstance* dialog = NeedsDialog() ? m_instance.GetDialog(true) : nullptr;
    // The cases below use dialog without testing it. A new kind that does so has to be covered by
    // NeedsDialog, or the pointer is null there.
    if (NeedsDialog() && !dialog) return 0.0f;
    auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    switch (m_nKind) {
        case kVariable: {
            float value = 0.0f;
            // The return value tells whether the variable was found. A script cannot tell a
            // missing variable from one that holds 0.0.
            return instance->GetVariable(TemplateValueEntry(m_variable), &value) ? value : 0.0f;
        }
        case kTimeOpen: return dialog->GetTimeOpen().GetSeconds();
        // Asks the instance, not the dialog, and inverts the answer: 1.0 once no initial update is
        // due any more.
        case kInitialized: return flag(!instance->NeedsInitialUpdate());
        case kFocused: return flag(dialog->IsFocused());
        case kControllerId: return static_cast<float>(dialog->GetStoredControllerId());
        case kTimeWithInput: return dialog->GetTimeWithInput().GetSeconds();
        case kClosing: return flag(dialog->IsClosing());
        case kPausesGame: return flag(dialog->PausesGame());
        case kHidesParent: return flag(dialog->HidesParent());
        case kWantsPointer: return flag(dialog->WantsMouse());
        default: return 0.0f;
    }
}

void gcValUIVar::Set(float value) {
    gcUITemplateInstance* instance = m_instance.Get(true);
    if (!instance) return;
    // The same guard as in Evaluate, for the same reason: the cases below use dialog untested.
    gcUIDialogInstance* dialog = NeedsDialog() ? m_instance.GetDialog(true) : nullptr;
    if (NeedsDialog() && !dialog) return;
    // Anything other than 0.0 counts as on, so 0.5 and -1.0 both switch a state on.
    const bool on = value != 0.0f;
    switch (m_nKind) {
        case kVariable: instance->SetVariable(TemplateValueEntry(m_variable), value); break;
        case kFocused:
            if (on)
                dialog->Focus();
            else
                dialog->Unfocus();
            break;
        case kControllerId: dialog->SetControllerId(gcTruncate(value)); break;
        case kPausesGame:
            // The flag has to be set first, so that HandlePausesGame works with the new state.
            dialog->SetDialogFlag(gcUIDialogInstance::kWantsPause, on);
            dialog->HandlePausesGame();
            break;
        case kHidesParent: dialog->SetHidesParent(on); break;
        case kWantsPointer: dialog->SetDialogFlag(gcUIDialogInstance::kWantsMouse, on); break;
        // Time open, initialized, time with input and closing end here: they can be read but not
        // assigned.
        default: break;
    }
}

// --- Text box information ----------------------------------------------------------------------

bool gcValUITextInfo::Read(cFile& file, cMemPool* pool) {
    // The layout after the widget grew by version: 2 has a plain parameter number, 3 an argument
    // expression, and 4 the component followed by the expression.
    return gcReadNode<gcLValue>(*this, file, pool, 2, 4, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_widget.ReadHelper(block, 4, pool);
        // Older blocks always meant the numeric parameters, also in a node read again.
        if (version >= 4)
            block.Read(m_nComponent);
        else
            m_nComponent = kParam;
        if (version >= 3) {
            ok = m_argument.Read(block) && ok;
        } else {
            // The parameter's number stood here; 0 needs no expression.
            int n = 0;
            block.Read(n);
            // Turns the old number into a constant expression, so Evaluate and Set need no special
            // case. A stored 3 becomes the constant 3.0, which is truncated back to parameter 3 on
            // use.
            gcExpression* number = nullptr;
            if (n != 0) {
                // The constant is built in memory from the pool given to Read, with this node as
                // its owner.
                void* p = cBase::AllocObject(pool, sizeof(gcValNumber), alignof(gcValNumber));
                if (p) number = ::new (p) gcValNumber(this, static_cast<float>(n));
            }
            // Assigned for 0 as well, so a node that is read again does not keep its former
            // argument.
            m_argument = number;
        }
        return ok;
    });
}

void gcValUITextInfo::AssignCopy(const cBase* source) {
    const gcValUITextInfo* other = dcast<const gcValUITextInfo*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
    m_argument = other->m_argument;
}

void gcValUITextInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    // The argument forwards the visit to what it holds, whereas the widget selector is visited as
    // an object of its own.
    m_argument.VisitReferences(mask, this, callback, user, options);
}

bool gcValUITextInfo::ValidateTextParam(const gcUITextBoxInstance* box, int index) const {
    // Valid indices run from 0 to one below the count: with three parameters 2 passes and 3 does
    // not. Both Evaluate and Set ask here before they touch a parameter.
    return box && index >= 0 && index < box->GetNumTextParams();
}

float gcValUITextInfo::Evaluate() const {
    // The static_cast relies on the lookup being given the text box type.
    const auto* box = static_cast<const gcUITextBoxInstance*>(m_widget.Get(gcUITextBoxInstance::Type(), true));
    if (!box) return 0.0f;
    switch (m_nComponent) {
        case kLength: return static_cast<float>(cStrLength(box->GetText()));
        // The minimum components read the box's local size, while the maximum ones read its
        // separate maximum size.
        case kMinWidth: return box->GetLocalSize().x;
        case kMinHeight: return box->GetLocalSize().y;
        case kMaxWidth: return box->GetLocalMaxSize().x;
        case kMaxHeight: return box->GetLocalMaxSize().y;
        case kPassword: return box->IsPassword() ? 1.0f : 0.0f;
        case kParam: {
            // The index is evaluated for kParam only, so an expression left in the argument does
            // not run for the other components.
            const int a = gcTruncate(m_argument.Evaluate());
            return ValidateTextParam(box, a) ? box->GetTextParam(a) : 0.0f;
        }
        default: return 0.0f;
    }
}

void gcValUITextInfo::Set(float value) {
    auto* box = static_cast<gcUITextBoxInstance*>(m_widget.Get(gcUITextBoxInstance::Type(), true));
    if (!box) return;
    switch (m_nComponent) {
        case kMinWidth:
        case kMinHeight: {
            // The setter takes both axes at once, so the current size is fetched and one axis
            // replaced. With a size of 100 by 20, assigning 30 to kMinHeight passes 100 by 30.
            mVec2 size = box->GetLocalSize();
            (m_nComponent == kMinWidth ? size.x : size.y) = value;
            box->SetTextSizeMin(size);
            break;
        }
        case kMaxWidth:
        case kMaxHeight: {
            // The same scheme on the maximum size, so the axis that was not named keeps its limit.
            mVec2 size = box->GetLocalMaxSize();
            (m_nComponent == kMaxWidth ? size.x : size.y) = value;
            box->SetTextSizeMax(size);
            break;
        }
        case kPassword: {
            const bool on = value != 0.0f;
            // Leaves early when nothing changes, so that assigning the same state repeatedly does
            // not mark the size dirty each time.
            if (on == box->IsPassword()) break;
            box->SetTextBoxFlag(gcUITextBoxInstance::kPassword, on);
            box->SetDirtySize();
            break;
        }
        case kParam: {
            const int a = gcTruncate(m_argument.Evaluate());
            if (ValidateTextParam(box, a)) box->SetTextParam(a, value);
            break;
        }
        // kLength ends here; the text length can be read but not assigned.
        default: break;
    }
}

// --- Template property -------------------------------------------------------------------------

bool gcValUIProperty::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 2, 2, [&](cReadBlock&, unsigned int) {
        bool ok = m_widget.Read(file, pool);
        ok = m_property.Read(file, pool) && ok;
        return ok;
    });
}

void gcValUIProperty::AssignCopy(const cBase* source) {
    const gcValUIProperty* other = dcast<const gcValUIProperty*>(source);
    // The node itself or a source of another type changes nothing.
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_property = other->m_property;
}

void gcValUIProperty::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_property, mask, this, callback, user, options);
}

// Returns the nested instance and its property together or neither: on every failure the result is
// null and *property stays null. Callers therefore need to test only the returned instance.
gcUITemplateInstance* gcValUIProperty::GetTemplateInstanceAndProperty(const gcUIProperty** property) const {
    *property = nullptr;
    const auto* host =
        static_cast<const gcUITemplateWidgetInstance*>(m_widget.Get(gcUITemplateWidgetInstance::Type(), true));
    // Two objects are involved: the host widget finds the property by its entry, but the value is
    // read from and written to the nested instance that is returned.
    gcUITemplateInstance* nested = host ? host->GetNested() : nullptr;
    const gcUIProperty* found = nested ? host->FindProperty(TemplateValueEntry(m_property)) : nullptr;
    if (!found) return nullptr;
    *property = found;
    return nested;
}

float gcValUIProperty::Evaluate() const {
    const gcUIProperty* property = nullptr;
    const gcUITemplateInstance* nested = GetTemplateInstanceAndProperty(&property);
    // A non-null instance guarantees that property was set, which is why it is used without a test
    // of its own.
    return nested ? property->GetFloat(nested) : 0.0f;
}

void gcValUIProperty::Set(float value) {
    const gcUIProperty* property = nullptr;
    // Follows the same lookup as Evaluate, so an assignment reaches the very instance a read would
    // use.
    if (gcUITemplateInstance* nested = GetTemplateInstanceAndProperty(&property))
        property->SetFloat(nested, value, true);
}
