// Interface selectors: template instances, dialogs and widget instances.
#include "ui/gcDesiredUI.h"

#include <cstdio>
#include <cstring>

#include "script/gcScriptUtil.h"

// Resolves script selections to live interface objects in two layers. The helpers hold the codes
// read from a file, find a primary object through gcDesiredObjectHelper and apply one relation to
// it; the selector classes around them add the relationship source, the followed relationship,
// copying and reference visits. A widget selected by name needs a template instance to look in, so
// gcDesiredUIWidget first resolves its template selection and passes the result to its widget
// helper. Lookups can return null, and the text methods append to the caller's buffer.
cDEFINE_TYPE(gcDesiredUITemplateInstance, gcDesiredObject, 2683910354u, "Desired UITemplateInstance", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredUIWidget, gcDesiredObject, 489, "Desired UIWidget", nullptr, nullptr, 4, 0);

// --- Template-instance selection -------------------------------------------------------------

cBase* gcDesiredUITemplateInstanceHelper::GetPrimary() const {
    return gcDesiredObjectHelper::GetDesiredObject(m_primary, m_named);
}

gcUITemplateInstance* gcDesiredUITemplateInstanceHelper::Get(bool) const {
    cBase* object = GetPrimary();
    gcUITemplateInstance* instance = dcast<gcUITemplateInstance*>(object);
    if (!instance) {
        const gcUIWidgetInstance* widget = dcast<gcUIWidgetInstance*>(object);
        instance = widget ? widget->GetTemplateInstance() : nullptr;
    }
    if (!instance) return nullptr;
    return m_relationship != kSelf ? GetRelative(m_relationship, instance) : instance;
}

// Unlike Get, a widget leads straight to its dialog, and the cast comes last, after the relation.
// An embedded template with kSelf therefore gives null, while with kParent it gives the instance
// around it if that is a dialog.
gcUIDialogInstance* gcDesiredUITemplateInstanceHelper::GetDialog(bool) const {
    cBase* object = GetPrimary();
    gcUITemplateInstance* start = dcast<gcUITemplateInstance*>(object);
    if (!start) {
        const gcUIWidgetInstance* widget = dcast<gcUIWidgetInstance*>(object);
        start = widget ? widget->GetDialog() : nullptr;
    }
    if (start && m_relationship != kSelf) start = GetRelative(m_relationship, start);
    return dcast<gcUIDialogInstance*>(start);
}

gcUITemplateInstance* gcDesiredUITemplateInstanceHelper::GetRelative(int relationship,
                                                                     gcUITemplateInstance* instance) {
    if (relationship != kParent || !instance) return instance;
    // Dialogs must be tested before the container: their parent comes from GetParentDialog,
    // without the fallback to the instance itself used below.
    if (const gcUIDialogInstance* dialog = dcast<gcUIDialogInstance*>(instance)) return dialog->GetParentDialog();
    const gcUITemplateWidgetInstance* container = instance->GetContainer();
    if (!container) return instance;
    return container->GetTemplateInstance();
}

const char* gcDesiredUITemplateInstanceHelper::GetPrimaryText(const cBase* node) const {
    return gcDesiredObjectHelper::GetPrimaryText(m_primary, node);
}

const char* gcDesiredUITemplateInstanceHelper::GetRelationshipText(int relationship) {
    return relationship == kSelf ? "Self" : relationship == kParent ? "Parent" : "???";
}

void gcDesiredUITemplateInstanceHelper::GetText(char* out, const cBase* node) const {
    gcAppendObjectSelectionText(out, m_primary, m_named, node);
    if (m_relationship != kSelf) {
        strcat(out, ".");
        strcat(out, GetRelationshipText(m_relationship));
    }
}

bool gcDesiredUITemplateInstanceHelper::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 4);
    // Old blocks store the primary as 32 bits and have no relationship field. The named handle
    // comes next either way, so the widths must match the version or m_named is read from the
    // wrong place.
    if (block.GetVersion() >= 4) {
        gcReadS8(block, m_primary);
        gcReadS8(block, m_relationship);
    } else {
        int primary = 0;
        block.Read(primary);
        m_primary = static_cast<signed char>(primary);
    }
    m_named.Read(block);
    return !block.IsDamaged();
}

void gcDesiredUITemplateInstanceHelper::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                        void* user, unsigned int options) const {
    cVisitReference(m_named, mask, from, callback, user, options);
}

// --- Template-instance selector --------------------------------------------------------------

gcDesiredUITemplateInstance& gcDesiredUITemplateInstance::operator=(const gcDesiredUITemplateInstance& other) {
    if (&other == this) return *this;
    AssignSelector(other);
    m_selection = other.m_selection;
    m_follow = other.m_follow;
    return *this;
}

void gcDesiredUITemplateInstance::AssignCopy(const cBase* source) {
    if (const gcDesiredUITemplateInstance* other = dcast<const gcDesiredUITemplateInstance*>(source)) *this = *other;
}

bool gcDesiredUITemplateInstance::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadSelectorBlock(block, 1, 1, file, pool)) return false;
    // Both parts are read before their results are joined, since a short-circuit would leave
    // m_follow unread after a failed selection.
    const bool selection = m_selection.Read(block);
    const bool follow = m_follow.Read(file, pool);
    return selection && follow && !block.IsDamaged();
}

void gcDesiredUITemplateInstance::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                  void* user, unsigned int options) {
    gcDesiredObject::VisitReferences(mask, from, callback, user, options);
    m_selection.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_follow, mask, this, callback, user, options);
}

// Finds the instance in one of two ways. A relationship source, if set, decides alone, even when
// it gives null or an object of the wrong class. Otherwise the selection is resolved and m_follow,
// if it names an entry, leads from there to a bound object; an unbound entry gives null, not the
// starting instance. The wanted type is checked before each downcast.
gcUITemplateInstance* gcDesiredUITemplateInstance::Resolve(bool validate, bool dialog) const {
    const cType* wanted = dialog ? gcUIDialogInstance::Type() : gcUITemplateInstance::Type();
    if (const gcObjectRelationship* source = m_source.Get()) {
        cBase* object = source->Get(validate, wanted);
        return object && object->IsA(wanted) ? static_cast<gcUITemplateInstance*>(object) : nullptr;
    }
    gcUITemplateInstance* instance = dialog ? m_selection.GetDialog(validate) : m_selection.Get(validate);
    if (!instance) return nullptr;
    gcEnumEntryPair follow;
    m_follow.GetSubObject(&follow);
    if (!follow.Get()) return instance;
    cObject* bound = instance->GetRelationship(follow, validate);
    return bound && bound->IsA(wanted) ? static_cast<gcUITemplateInstance*>(bound) : nullptr;
}

gcUITemplateInstance* gcDesiredUITemplateInstance::Get(bool validate) const { return Resolve(validate, false); }

gcUIDialogInstance* gcDesiredUITemplateInstance::GetDialog(bool validate) const {
    // The cast holds because with dialog set Resolve tests for the dialog class or returns what
    // the selection's GetDialog found.
    return static_cast<gcUIDialogInstance*>(Resolve(validate, true));
}

bool gcDesiredUITemplateInstance::HasRelationship(const gcEnumEntryPair& entry, bool exact) const {
    const gcUITemplateInstance* instance = Get(true);
    // A loose test needs just the entry's enumeration set on the instance; an exact one also needs
    // an object bound to that entry.
    if (!instance || !instance->HasRelationshipSet(entry.GetHandle())) return false;
    return !exact || instance->GetRelationship(entry, true) != nullptr;
}

int gcDesiredUITemplateInstance::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcUITemplateInstance* instance = Get(true);
    return instance ? instance->GetRelationships(set, max, out) : 0;
}

// --- Widget selection ------------------------------------------------------------------------

gcUIWidgetInstance* gcDesiredUIWidgetHelper::Get(gcUITemplateInstance* instance, const cType* wanted, bool) const {
    gcUIWidgetInstance* widget = nullptr;
    if (IsNamedWidget()) {
        const gcUITemplate* t = m_named.Get();
        // The sub-handle identifies a widget inside m_named's template, so it has meaning only in
        // an instance of that same template.
        if (!t || !instance || instance->GetTemplate() != t) return nullptr;
        widget = instance->GetWidget(m_named.GetSubHandle());
    } else {
        // A named widget with a relation has no object to start from.
        cBase* object = m_primary == gcDesiredObjectHelper::kNamed
                            ? nullptr
                            : gcDesiredObjectHelper::GetDesiredObject(m_primary, cHandle());
        // A template instance stands for the widget that contains it, so a relation such as
        // kParent starts from that container; an instance without one gives null.
        if (const gcUITemplateInstance* owner = dcast<gcUITemplateInstance*>(object))
            widget = owner->GetContainer();
        else
            widget = dcast<gcUIWidgetInstance*>(object);
        if (!widget) return nullptr;
        // Takes one step from the starting widget, which may end in null and is caught by the
        // final check. kTemplate has no widget result, and a code outside the enum acts like
        // kSelf.
        switch (m_secondary) {
            case kSelf: break;
            case kParent: widget = widget->GetParent(); break;
            case kTemplate: widget = nullptr; break;
            case kContainer: widget = widget->GetContainer(); break;
            case kFirstChild: widget = widget->GetFirstChild(); break;
            case kPrevSibling: widget = widget->GetPrevSibling(); break;
            case kNextSibling: widget = widget->GetNextSibling(); break;
            case kHorizontalAnchor: widget = widget->GetAnchor(0); break;
            case kVerticalAnchor: widget = widget->GetAnchor(1); break;
            default: break;
        }
    }
    return widget && widget->IsA(wanted) ? widget : nullptr;
}

const char* gcDesiredUIWidgetHelper::GetSecondaryText(int secondary) {
    static const char* const kTexts[] = {"<Self>",        "<Parent>",      "<Template>",
                                         "<Container>",   "<FirstChild>",  "<PrevSibling>",
                                         "<NextSibling>", "<HorizontalAnchor>", "<VerticalAnchor>"};
    return secondary >= 0 && secondary <= kVerticalAnchor ? kTexts[secondary] : "???";
}

void gcDesiredUIWidgetHelper::GetText(char* out, const cBase* node) const {
    // The test is on m_primary alone, not IsNamedWidget: a named selection with a relation prints
    // the template's name and then the relation's text, and leaves the widget out.
    if (m_primary == gcDesiredObjectHelper::kNamed) {
        strcat(out, m_named.GetHandle().GetName().Get());
        const gcUITemplate* t = m_named.Get();
        if (m_secondary == kSelf && t) {
            strcat(out, ".");
            const cSubHandleT<gcUIWidget> sub = m_named.GetSubHandle();
            char part[cName::kSize + 16];
            // A null sub-handle and one past the widget count get fixed texts of their own, and a
            // slot in range without a widget prints its index. kRootHandle bypasses the count test
            // and goes straight to the lookup.
            if (sub.IsNull()) {
                strcat(out, "<none>");
            } else if (sub.GetValue() != gcUIWidget::kRootHandle && sub.GetIndex() >= t->GetNumWidgets()) {
                strcat(out, "???");
            } else if (const gcUIWidget* w = t->GetSubObject(sub, 0)) {
                part[0] = '\0';
                w->GetName(part);
                strcat(out, part);
            } else {
                snprintf(part, sizeof(part), "<%i>", sub.GetIndex());
                strcat(out, part);
            }
        }
    } else {
        strcat(out, gcDesiredObjectHelper::GetPrimaryText(m_primary, node));
    }
    if (m_secondary != kSelf) {
        strcat(out, ".");
        strcat(out, GetSecondaryText(m_secondary));
    }
}

bool gcDesiredUIWidgetHelper::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 2);
    if (block.GetVersion() >= 2) {
        gcReadS8(block, m_primary);
        gcReadS8(block, m_secondary);
    } else {
        int primary = 0;
        block.Read(primary);
        m_primary = static_cast<signed char>(primary);
        // Version 1 has no relation field, so an object that is read again must drop the one it
        // held.
        m_secondary = kSelf;
    }
    m_named.Read(block);
    return !block.IsDamaged();
}

// --- Widget selector -------------------------------------------------------------------------

gcDesiredUIWidget& gcDesiredUIWidget::operator=(const gcDesiredUIWidget& other) {
    if (&other == this) return *this;
    AssignSelector(other);
    m_widget = other.m_widget;
    m_template = other.m_template;
    return *this;
}

void gcDesiredUIWidget::AssignCopy(const cBase* source) {
    if (const gcDesiredUIWidget* other = dcast<const gcDesiredUIWidget*>(source)) *this = *other;
}

bool gcDesiredUIWidget::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!ReadSelectorBlock(block, 1, 2, file, pool)) return false;
    bool ok = m_widget.Read(block);
    // The read stands left of && so that it runs even when the widget selection has failed.
    if (block.GetVersion() >= 2) ok = m_template.Read(block) && ok;
    return ok && !block.IsDamaged();
}

bool gcDesiredUIWidget::ReadHelper(cReadBlock& block, unsigned int minimum, cMemPool* pool) {
    // From the minimum version on, the data is a complete selector with a block of its own; before
    // that the widget selection is nested directly in the given block. Resetting m_template keeps
    // an earlier value from pairing with the new widget.
    if (block.GetVersion() >= minimum) return Read(*block.GetFile(), pool);
    m_template.Reset();
    return m_widget.Read(block);
}

void gcDesiredUIWidget::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcDesiredObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_widget.m_named.GetHandle(), mask, this, callback, user, options);
}

gcUIWidgetInstance* gcDesiredUIWidget::Get(const cType* wanted, bool validate) const {
    // Only a named widget needs an instance to search, so the template selection is not resolved
    // for the other codes.
    gcUITemplateInstance* instance = m_widget.m_primary == gcDesiredObjectHelper::kNamed ? m_template.Get(validate)
                                                                                          : nullptr;
    return m_widget.Get(instance, wanted, validate);
}

gcUITemplateInstance* gcDesiredUIWidget::GetTemplate(bool validate) const {
    if (gcUITemplateInstance* instance = m_template.Get(validate)) return instance;
    // With no instance to pass, a named widget cannot resolve here, so this fallback works for the
    // other primary codes alone.
    const gcUIWidgetInstance* widget = m_widget.Get(nullptr, gcUIWidgetInstance::Type(), validate);
    return widget ? widget->GetTemplateInstance() : nullptr;
}

gcUIDialogInstance* gcDesiredUIWidget::GetDialog(bool validate) const {
    gcUITemplateInstance* instance = m_template.Get(validate);
    // An embedded template is not a dialog itself, so the widget is looked up in it and asked for
    // its dialog. A null instance gets this far too, which rules out a named widget.
    if (gcUIDialogInstance* dialog = dcast<gcUIDialogInstance*>(instance)) return dialog;
    const gcUIWidgetInstance* widget = m_widget.Get(instance, gcUIWidgetInstance::Type(), validate);
    return widget ? widget->GetDialog() : nullptr;
}

void gcDesiredUIWidget::GetText(char* out) const {
    if (m_widget.m_primary == gcDesiredObjectHelper::kNamed) {
        // A named widget is shown behind the template instance it is searched in: instance text,
        // template name, widget name, joined by dots.
        m_template.GetText(out, this);
        strcat(out, ".");
    }
    m_widget.GetText(out, this);
}
