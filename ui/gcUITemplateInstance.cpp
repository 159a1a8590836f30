// Live interface objects: registration, widget tables, relationship bindings and
// the links between instances, dialogs and widgets.
#include "ui/gcUITemplateInstance.h"

// Instances are made at run time by their templates; data never names them.
cDEFINE_TYPE_NO_FACTORY(gcUITemplateInstance, cObject, 2059175378u, "UI Template Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE_NO_FACTORY(gcUIDialogInstance, gcUITemplateInstance, 1341787227u, "Dialog Instance", nullptr, nullptr,
                        4, 0);
cDEFINE_TYPE(gcUIWidgetInstance, cBase, 516311187u, "UI Widget Instance", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcUITemplateWidgetInstance, gcUIWidgetInstance, 2362093677u, "UI Template Widget Instance", nullptr,
             nullptr, 4, 0);

// --- Template instances ----------------------------------------------------------------------

gcUITemplateInstance::~gcUITemplateInstance() {
    // The table indexes the whole tree; each widget is deleted by its owner.
    for (int i = 0; i < m_widgets.GetSize(); ++i)
        if (m_widgets[i] && m_widgets[i]->GetOwner() == this) delete m_widgets[i];
}

void gcUITemplateInstance::AssignCopy(const cBase* source) {
    if (const gcUITemplateInstance* other = dcast<const gcUITemplateInstance*>(source)) {
        cObject::operator=(*other);
        m_template = other->m_template;
        m_bindings = other->m_bindings;
    }
}

gcUIWidgetInstance* gcUITemplateInstance::GetWidget(cSubHandleT<gcUIWidget> widget) const {
    if (widget.IsNull()) return nullptr;
    const int index = widget.GetIndex();
    if (index >= m_widgets.GetSize()) return nullptr;
    gcUIWidgetInstance* w = m_widgets[index];
    return w && w->GetHandle() == widget ? w : nullptr;
}

bool gcUITemplateInstance::AddWidget(gcUIWidgetInstance* widget) {
    if (!widget || widget->GetHandle().IsNull()) return false;
    const int index = widget->GetHandle().GetIndex();
    if (index >= m_widgets.GetSize() && !m_widgets.SetSize(index + 1, nullptr)) return false;
    m_widgets[index] = widget;
    widget->SetTemplateInstance(this);
    return true;
}

bool gcUITemplateInstance::HasRelationshipSet(const cHandleT<cEnumeration>& set) const {
    const gcUITemplate* t = GetTemplate();
    return t && t->FindRelationshipSetIndex(set) >= 0;
}

bool gcUITemplateInstance::FindSlot(const gcEnumEntryPair& entry, int* set, int* slot) const {
    const gcUITemplate* t = GetTemplate();
    *set = t ? t->FindRelationshipSetIndex(entry.Get()) : -1;
    *slot = *set >= 0 ? entry.GetSubObjectIndex(0) : -1;
    return *set >= 0 && *slot >= 0;
}

cObject* gcUITemplateInstance::GetRelationship(int set, int slot) const {
    // An instance's bindings may stop short of the template's slots: the rest keep
    // the template's defaults.
    const cHandle bound = m_bindings.Get(set, slot);
    if (!bound.IsNull()) return bound.Get();
    const gcUITemplate* t = GetTemplate();
    return t ? t->GetRelationship(set, slot) : nullptr;
}

cObject* gcUITemplateInstance::GetRelationship(const gcEnumEntryPair& entry, bool) const {
    int set = -1;
    int slot = -1;
    return FindSlot(entry, &set, &slot) ? GetRelationship(set, slot) : nullptr;
}

bool gcUITemplateInstance::SetRelationship(const gcEnumEntryPair& entry, const cHandle& handle, bool) {
    int set = -1;
    int slot = -1;
    if (!FindSlot(entry, &set, &slot) || slot >= GetTemplate()->GetNumSlots(set)) return false;
    return m_bindings.Set(set, slot, handle);
}

int gcUITemplateInstance::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcUITemplate* t = GetTemplate();
    const int index = t ? t->FindRelationshipSetIndex(set) : -1;
    if (index < 0) return 0;
    return gcGatherRelationships(t->GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}

// --- Widget instances ------------------------------------------------------------------------

gcUIWidgetInstance::~gcUIWidgetInstance() {
    while (gcUIWidgetInstance* child = m_pFirstChild) {
        m_pFirstChild = child->m_pNext == child ? nullptr : child->m_pNext;
        child->m_pPrev->m_pNext = child->m_pNext;
        child->m_pNext->m_pPrev = child->m_pPrev;
        delete child;
    }
}

void gcUIWidgetInstance::SetData(gcUIWidget* data) {
    m_pData = data;
    m_handle = data ? data->GetHandle() : cSubHandleT<gcUIWidget>();
}

gcUIWidgetInstance* gcUIWidgetInstance::GetPrevSibling() const {
    const gcUIWidgetInstance* parent = GetParent();
    return parent && parent->m_pFirstChild != this ? m_pPrev : nullptr;
}

gcUIWidgetInstance* gcUIWidgetInstance::GetNextSibling() const {
    const gcUIWidgetInstance* parent = GetParent();
    return parent && m_pNext != parent->m_pFirstChild ? m_pNext : nullptr;
}

void gcUIWidgetInstance::AddChild(gcUIWidgetInstance* child) {
    if (!child) return;
    child->SetOwner(this);
    if (!m_pFirstChild) {
        m_pFirstChild = child;
        child->m_pPrev = child->m_pNext = child;
        return;
    }
    gcUIWidgetInstance* last = m_pFirstChild->m_pPrev;
    child->m_pPrev = last;
    child->m_pNext = m_pFirstChild;
    last->m_pNext = child;
    m_pFirstChild->m_pPrev = child;
}

gcUITemplateWidgetInstance* gcUIWidgetInstance::GetContainer() const {
    return m_pTemplateInstance ? m_pTemplateInstance->GetContainer() : nullptr;
}

// --- Template widgets ------------------------------------------------------------------------

gcUITemplateWidgetInstance::~gcUITemplateWidgetInstance() { delete m_pNested; }

void gcUITemplateWidgetInstance::AssignCopy(const cBase* source) {
    if (const gcUITemplateWidgetInstance* other = dcast<const gcUITemplateWidgetInstance*>(source))
        AssignWidgetInstance(*other);
}

void gcUITemplateWidgetInstance::SetNested(gcUITemplateInstance* instance) {
    if (instance == m_pNested) return;
    delete m_pNested;
    m_pNested = instance;
    if (instance) {
        instance->SetOwner(this);
        instance->m_pContainer = this;
    }
}
