// Interface properties: their blocks, the four kinds' reads and writes with the
// change notice, and the string adapter scripts use on an embedded template.
#include "ui/gcUIProperty.h"

#include <cstdio>
#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "ui/gcUIPropertyInitializer.h"
#include "ui/gcUITemplateInstance.h"

// Gives callers one set of calls for a value inside a template instance, whatever holds it: a
// widget, a property of a nested template, a variable or a relationship. A property stores only
// names, handles and kinds, and the instance comes with each call, so one property can serve many
// instances. Setters hand the outcome of the write to Notify, which tells the instance under the
// property's name; pass-through texts leave that to the inner property. Targets that can't be
// resolved read as 0 or an empty handle. The string adapter at the end finds a nested instance
// with its property and forwards to them.
cDEFINE_TYPE(gcUIProperty, cBase, 4031785921u, "UI Property", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcUIPropertyWidget, gcUIProperty, 2762228238u, "UI Property Widget", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyPassThrough, gcUIProperty, 2762228239u, "UI Property Pass-Through", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyVariable, gcUIProperty, 4225795729u, "UI Property Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyRelationship, gcUIProperty, 2889147609u, "UI Property Relationship", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcUIPropertyString, gcStringLValue, 600657255u, "UI Property String", nullptr, nullptr, 4, 0);

namespace {

// A size of 0 leaves no room even for the terminator, so nothing is written then or to a null
// buffer.
void EmptyText(wchar_t* out, int size) {
    if (out && size > 0) out[0] = 0;
}

void EmptyRef(gcStringHandle* out) {
    if (out) out->Empty();
}

void VisitPair(const gcEnumEntryPair& pair, unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
               unsigned int options) {
    cVisitReference(pair.GetHandle(), mask, from, callback, user, options);
}

}  // namespace

// --- Base ------------------------------------------------------------------------------------

bool gcUIReadNameBlock(cFile& file, gcEnumEntryPair& name) {
    // Only version 1 is accepted. Any other is skipped as a whole, and the name keeps what it
    // held.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    name.Read(block);
    return !block.IsDamaged();
}

bool gcUIProperty::Read(cFile& file, cMemPool*) { return gcUIReadNameBlock(file, m_name); }

void gcUIProperty::GetName(char* out) const {
    if (out) m_name.GetName(out, false, false);
}

void gcUIProperty::AssignCopy(const cBase* source) {
    if (const gcUIProperty* other = dcast<const gcUIProperty*>(source)) AssignProperty(*other);
}

void gcUIProperty::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // The base is given the caller's from, but the name is visited as held by this property.
    VisitPair(m_name, mask, this, callback, user, options);
}

bool gcUIProperty::GetString(const gcUITemplateInstance*, wchar_t* out, int size) const {
    // The fallback for a property that can't supply a text. Clearing the output means a caller
    // that ignores the false result still finds an empty text.
    EmptyText(out, size);
    return false;
}

bool gcUIProperty::GetString(const gcUITemplateInstance*, gcStringHandle* out) const {
    EmptyRef(out);
    return false;
}

gcUIWidgetInstance* gcUIProperty::GetWidget(const gcUITemplateInstance* instance, const WidgetPair& widget,
                                            const cType* wanted, bool) {
    const gcUITemplate* t = instance ? instance->GetTemplate() : nullptr;
    // The handle is checked against the template before the instance is asked, so a handle the
    // template does not accept gives null.
    if (!t || !t->IsValid(widget.GetSubHandle(), 0)) return nullptr;
    gcUIWidgetInstance* w = instance->GetWidget(widget.GetSubHandle());
    // This type test is what lets FindInner cast the result without a check of its own.
    return w && w->IsA(wanted) ? w : nullptr;
}

// The key type decides the track type, and the track decides which initializer holds the same sort
// of value. A track outside these three gives null.
const cType* gcUIProperty::GetInitializerTypeFor(int keyType) {
    const cType* track = gcUIAnimationTrack::GetTrackType(static_cast<gcUIAnimationTrack::gcKeyType>(keyType));
    if (track == gcUIAnimationTrackFloat::Type()) return gcUIPropertyInitializerFloat::Type();
    if (track == gcUIAnimationTrackHandle::Type()) return gcUIPropertyInitializerHandle::Type();
    if (track == gcUIAnimationTrackStringHandle::Type()) return gcUIPropertyInitializerString::Type();
    return nullptr;
}

// Returns whether the value changed, not whether anyone was told. An unchanged value gives false
// and no notice; a change with notify off gives true in silence.
bool gcUIProperty::Notify(gcUITemplateInstance* instance, bool changed, bool notify) const {
    if (!changed) return false;
    if (notify && instance) instance->OnPropertyChanged(m_name);
    return true;
}

// --- Widget values ---------------------------------------------------------------------------

bool gcUIPropertyWidget::Read(cFile& file, cMemPool* pool) {
    // The order in the lambda is the order of the fields in the data: the key type, then the
    // widget.
    return gcUIReadNamedKind<gcUIProperty>(*this, file, pool, [&](cReadBlock& block) {
        block.Read(m_nKeyType);
        m_widget.Read(block);
    });
}

void gcUIPropertyWidget::AssignCopy(const cBase* source) {
    if (const gcUIPropertyWidget* other = dcast<const gcUIPropertyWidget*>(source)) {
        AssignProperty(*other);
        m_nKeyType = other->m_nKeyType;
        m_widget = other->m_widget;
    }
}

void gcUIPropertyWidget::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcUIProperty::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_widget.GetHandle(), mask, this, callback, user, options);
}

gcUIWidgetInstance* gcUIPropertyWidget::GetWidget(const gcUITemplateInstance* instance, bool validate) const {
    // The key type also fixes the class of widget it can work on, so a widget of another class
    // counts as missing and the calls below get null.
    return gcUIProperty::GetWidget(instance, m_widget, gcUIAnimationTrack::GetWidgetInstanceType(KeyType()),
                                   validate);
}

// Nothing is cached: the widget is looked up on each call, so the same property can be read
// against another instance next time.
float gcUIPropertyWidget::GetFloat(const gcUITemplateInstance* instance) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w ? gcUIAnimationTrack::GetFloat(KeyType(), w) : 0.0f;
}

bool gcUIPropertyWidget::SetFloat(gcUITemplateInstance* instance, float value, bool notify) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    // The write is an argument of Notify and so happens whatever notify says. Without a widget it
    // is skipped and the result is false. The other setters of this class follow the same pattern.
    return w && Notify(instance, gcUIAnimationTrack::SetFloat(KeyType(), w, value), notify);
}

cHandle gcUIPropertyWidget::GetHandle(const gcUITemplateInstance* instance) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w ? gcUIAnimationTrack::GetHandle(KeyType(), w) : cHandle();
}

bool gcUIPropertyWidget::SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w && Notify(instance, gcUIAnimationTrack::SetHandle(KeyType(), w, value, cTimeValue(0), 0), notify);
}

bool gcUIPropertyWidget::GetString(const gcUITemplateInstance* instance, wchar_t* out, int size) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    // With no widget the base empties the output and returns false, unlike the pass-through, which
    // leaves the output alone when its search fails.
    if (!w) return gcUIProperty::GetString(instance, out, size);
    return gcUIAnimationTrack::GetString(KeyType(), w, out, size);
}

bool gcUIPropertyWidget::GetString(const gcUITemplateInstance* instance, gcStringHandle* out) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    if (!w) return gcUIProperty::GetString(instance, out);
    return gcUIAnimationTrack::GetString(KeyType(), w, out);
}

bool gcUIPropertyWidget::SetString(gcUITemplateInstance* instance, const wchar_t* text, bool notify) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w && Notify(instance, gcUIAnimationTrack::SetString(KeyType(), w, text), notify);
}

bool gcUIPropertyWidget::SetString(gcUITemplateInstance* instance, const gcStringValue* value, bool notify) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w && Notify(instance, gcUIAnimationTrack::SetString(KeyType(), w, value), notify);
}

bool gcUIPropertyWidget::SetString(gcUITemplateInstance* instance, gcStringHandle value, bool notify) const {
    gcUIWidgetInstance* w = GetWidget(instance, true);
    return w && Notify(instance, gcUIAnimationTrack::SetString(KeyType(), w, value), notify);
}

// --- Pass-through ----------------------------------------------------------------------------

bool gcUIPropertyPassThrough::Read(cFile& file, cMemPool* pool) {
    return gcUIReadNamedKind<gcUIProperty>(*this, file, pool, [&](cReadBlock& block) {
        block.Read(m_nValueKind);
        block.Read(m_nKeyType);
        m_inner.Read(block);
        m_templateWidget.Read(block);
    });
}

void gcUIPropertyPassThrough::AssignCopy(const cBase* source) {
    if (const gcUIPropertyPassThrough* other = dcast<const gcUIPropertyPassThrough*>(source)) {
        AssignProperty(*other);
        m_nValueKind = other->m_nValueKind;
        m_nKeyType = other->m_nKeyType;
        m_inner = other->m_inner;
        m_templateWidget = other->m_templateWidget;
    }
}

void gcUIPropertyPassThrough::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcUIProperty::VisitReferences(mask, from, callback, user, options);
    VisitPair(m_inner, mask, this, callback, user, options);
    cVisitReference(m_templateWidget.GetHandle(), mask, this, callback, user, options);
}

const cType* gcUIPropertyPassThrough::GetInitializerType() const {
    // The value kind settles the type by itself for numbers and objects; only kByKeyType looks at
    // the key type here. Any other stored kind gives null, so callers must expect it.
    switch (m_nValueKind) {
        case kNumber: return gcUIPropertyInitializerFloat::Type();
        case kObject: return gcUIPropertyInitializerHandle::Type();
        case kByKeyType: return GetInitializerTypeFor(m_nKeyType);
        default: return nullptr;
    }
}

bool gcUIPropertyPassThrough::FindInner(const gcUITemplateInstance* instance, gcUITemplateInstance** inner,
                                        const gcUIProperty** property) const {
    // Finds the template widget in the outer instance, steps into its nested instance and looks
    // the inner name up there. The outputs are written only on success, so callers may use them
    // only after true.
    const auto* holder = static_cast<gcUITemplateWidgetInstance*>(
        gcUIProperty::GetWidget(instance, m_templateWidget, gcUITemplateWidgetInstance::Type(), true));
    // A template widget without a nested instance ends the search just as a missing widget does.
    gcUITemplateInstance* nested = holder ? holder->GetNested() : nullptr;
    const gcUIProperty* p = nested ? holder->FindProperty(m_inner) : nullptr;
    if (!p) return false;
    *inner = nested;
    *property = p;
    return true;
}

float gcUIPropertyPassThrough::GetFloat(const gcUITemplateInstance* instance) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    // The inner property reads from the nested instance, not from the one passed in. If it is a
    // pass-through itself, the search goes one level deeper.
    return FindInner(instance, &inner, &p) ? p->GetFloat(inner) : 0.0f;
}

bool gcUIPropertyPassThrough::SetFloat(gcUITemplateInstance* instance, float value, bool notify) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    // With notify set, a change is told twice: the inner property tells the nested instance under
    // its own name, then this one tells the outer instance under its name. If the inner value did
    // not change, neither is told.
    return FindInner(instance, &inner, &p) && Notify(instance, p->SetFloat(inner, value, notify), notify);
}

cHandle gcUIPropertyPassThrough::GetHandle(const gcUITemplateInstance* instance) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    return FindInner(instance, &inner, &p) ? p->GetHandle(inner) : cHandle();
}

bool gcUIPropertyPassThrough::SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    // Tells both instances, as SetFloat does.
    return FindInner(instance, &inner, &p) && Notify(instance, p->SetHandle(inner, value, notify), notify);
}

// Texts: the caller's buffer and reference stay as they were when nothing is found,
// and only the inner property tells of a change.
bool gcUIPropertyPassThrough::GetString(const gcUITemplateInstance* instance, wchar_t* out, int size) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    // The output can still be cleared here, when the inner property is found but its own widget is
    // missing.
    return FindInner(instance, &inner, &p) && p->GetString(inner, out, size);
}

bool gcUIPropertyPassThrough::GetString(const gcUITemplateInstance* instance, gcStringHandle* out) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    return FindInner(instance, &inner, &p) && p->GetString(inner, out);
}

bool gcUIPropertyPassThrough::SetString(gcUITemplateInstance* instance, const wchar_t* text, bool notify) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    return FindInner(instance, &inner, &p) && p->SetString(inner, text, notify);
}

bool gcUIPropertyPassThrough::SetString(gcUITemplateInstance* instance, const gcStringValue* value,
                                        bool notify) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    return FindInner(instance, &inner, &p) && p->SetString(inner, value, notify);
}

bool gcUIPropertyPassThrough::SetString(gcUITemplateInstance* instance, gcStringHandle value, bool notify) const {
    gcUITemplateInstance* inner = nullptr;
    const gcUIProperty* p = nullptr;
    return FindInner(instance, &inner, &p) && p->SetString(inner, value, notify);
}

// --- Variables and relationships -------------------------------------------------------------

bool gcUIPropertyVariable::Read(cFile& file, cMemPool* pool) {
    return gcUIReadNamedKind<gcUIProperty>(*this, file, pool, [&](cReadBlock& block) { m_variable.Read(block); });
}

void gcUIPropertyVariable::AssignCopy(const cBase* source) {
    if (const gcUIPropertyVariable* other = dcast<const gcUIPropertyVariable*>(source)) {
        AssignProperty(*other);
        m_variable = other->m_variable;
    }
}

void gcUIPropertyVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcUIProperty::VisitReferences(mask, from, callback, user, options);
    VisitPair(m_variable, mask, this, callback, user, options);
}

const cType* gcUIPropertyVariable::GetInitializerType() const { return gcUIPropertyInitializerFloat::Type(); }

float gcUIPropertyVariable::GetFloat(const gcUITemplateInstance* instance) const {
    float v = 0.0f;
    // A failed lookup reads as 0, the same as a variable that holds 0.
    return instance && instance->GetVariable(m_variable, &v) ? v : 0.0f;
}

bool gcUIPropertyVariable::SetFloat(gcUITemplateInstance* instance, float value, bool notify) const {
    // The result of SetVariable serves as the changed flag, so a notice goes out only when it
    // returns true.
    return instance && Notify(instance, instance->SetVariable(m_variable, value), notify);
}

bool gcUIPropertyRelationship::Read(cFile& file, cMemPool* pool) {
    return gcUIReadNamedKind<gcUIProperty>(*this, file, pool, [&](cReadBlock& block) { m_relationship.Read(block); });
}

void gcUIPropertyRelationship::AssignCopy(const cBase* source) {
    if (const gcUIPropertyRelationship* other = dcast<const gcUIPropertyRelationship*>(source)) {
        AssignProperty(*other);
        m_relationship = other->m_relationship;
    }
}

void gcUIPropertyRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                               unsigned int options) {
    gcUIProperty::VisitReferences(mask, from, callback, user, options);
    VisitPair(m_relationship, mask, this, callback, user, options);
}

const cType* gcUIPropertyRelationship::GetInitializerType() const { return gcUIPropertyInitializerHandle::Type(); }

cHandle gcUIPropertyRelationship::GetHandle(const gcUITemplateInstance* instance) const {
    return instance ? cHandle(instance->GetRelationship(m_relationship, true)) : cHandle();
}

bool gcUIPropertyRelationship::SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const {
    // The caller's notify goes to SetRelationship as well as to Notify, so both steps follow the
    // same wish.
    return instance && Notify(instance, instance->SetRelationship(m_relationship, value, notify), notify);
}

// --- Template widgets and the script adapters ------------------------------------------------

gcUITemplateInstance* gcFindEmbeddedProperty(const gcDesiredUIWidget& widget, const gcDesiredEnumerationEntry& name,
                                             const gcUIProperty** property) {
    *property = nullptr;
    // The property was cleared first, so the results come as a pair: the nested instance and the
    // property are either both set or both null. The adapter below relies on this and tests just
    // one of them.
    const auto* holder =
        static_cast<gcUITemplateWidgetInstance*>(widget.Get(gcUITemplateWidgetInstance::Type(), true));
    gcUITemplateInstance* nested = holder ? holder->GetNested() : nullptr;
    if (!nested) return nullptr;
    gcEnumEntryPair entry;
    // The wanted name is taken out into a pair of its own because FindProperty looks up by pair.
    name.GetSubObject(&entry);
    *property = holder->FindProperty(entry);
    return *property ? nested : nullptr;
}

bool gcUIPropertyString::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcStringLValue>(*this, block, 1, 1, file, pool)) return false;
    // Both parts are read before either result is tested. Joining the two calls with && would
    // leave the name unread after a failed widget.
    const bool widget = m_widget.Read(file, pool);
    const bool name = m_property.Read(file, pool);
    return widget && name && !block.IsDamaged();
}

void gcUIPropertyString::GetName(char* out) const {
    if (!out) return;
    // The text starts empty because strcat needs a terminated string, even if the widget writes
    // nothing. The caller's buffer must hold the widget's text, the dot and the name, as no size
    // is passed in.
    out[0] = '\0';
    m_widget.GetText(out);
    gcEnumEntryPair entry;
    m_property.GetSubObject(&entry);
    char name[gcEnumEntryPair::kNameSize];
    entry.GetName(name, false, false);
    // The two extra places are for the dot and the terminator. A property named Title gives
    // .Title, placed behind the widget's text.
    char part[gcEnumEntryPair::kNameSize + 2];
    snprintf(part, sizeof(part), ".%s", name);
    strcat(out, part);
}

void gcUIPropertyString::AssignCopy(const cBase* source) {
    const gcUIPropertyString* other = dcast<const gcUIPropertyString*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_property = other->m_property;
}

void gcUIPropertyString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_property, mask, this, callback, user, options);
}

gcUITemplateInstance* gcUIPropertyString::GetTemplateInstanceAndProperty(const gcUIProperty** property) const {
    // Searches anew on each call, so the adapter follows a widget whose nested instance is
    // replaced.
    return gcFindEmbeddedProperty(m_widget, m_property, property);
}

void gcUIPropertyString::Get(wchar_t* out, int size) const {
    const gcUIProperty* p = nullptr;
    gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p);
    // Without a property the text is emptied, so the caller does not read what its buffer held
    // before.
    if (p)
        p->GetString(inner, out, size);
    else
        EmptyText(out, size);
}

bool gcUIPropertyString::Get(gcStringHandle* out) const {
    const gcUIProperty* p = nullptr;
    gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p);
    // The two outcomes differ: a property answers with its own result, while a missing one counts
    // as success with an empty handle.
    if (p) return p->GetString(inner, out);
    EmptyRef(out);
    return true;
}

void gcUIPropertyString::Set(const wchar_t* text) const {
    const gcUIProperty* p = nullptr;
    // Writes from here ask for notices, so the nested instance hears of a change. If the target
    // can't be found the write is dropped without a sign, as the method returns nothing.
    if (gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p)) p->SetString(inner, text, true);
}

void gcUIPropertyString::Set(const gcStringValue* value) const {
    const gcUIProperty* p = nullptr;
    if (gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p)) p->SetString(inner, value, true);
}
