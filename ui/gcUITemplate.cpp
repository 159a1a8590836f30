// Interface templates: registration, the widget table and the relationship defaults.
#include "ui/gcUITemplate.h"

#include "game/gcGame.h"
#include "ui/gcUITemplateInstance.h"

// Widget data and templates read their blocks with the interface; until then code
// makes them.
cDEFINE_TYPE_NO_FACTORY(gcUIWidget, cNamed, 132, "UI Widget", nullptr, nullptr, 0, 0);
cDEFINE_TYPE_NO_FACTORY(gcUITemplate, cObject, 3029170655u, "UI Template", "UITemplates", "ui", 4,
                        cType::kExternal);
cDEFINE_TYPE(gcUITemplateGroup, cGroup, 139, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcUITemplate::Type()));

gcUITemplate::~gcUITemplate() {
    for (int i = 0; i < m_widgets.GetSize(); ++i) delete m_widgets[i];
    delete m_pRoot;
}

void gcUITemplate::AssignCopy(const cBase* source) {
    if (const gcUITemplate* other = dcast<const gcUITemplate*>(source)) {
        cObject::operator=(*other);
        m_relationshipSets = other->m_relationshipSets;
        m_defaults = other->m_defaults;
    }
}

gcUIWidget* gcUITemplate::GetSubObject(cSubHandleT<gcUIWidget> sub, int offset) const {
    if (sub.IsNull()) return nullptr;
    if (sub.GetValue() == gcUIWidget::kRootHandle) return offset == 0 ? m_pRoot : nullptr;
    const int index = sub.GetIndex() + offset;
    if (index < 0 || index >= m_widgets.GetSize()) return nullptr;
    gcUIWidget* w = m_widgets[index];
    // The entry must carry the very sub-handle asked for, salt included.
    if (offset == 0 && w && w->GetHandle() != sub) return nullptr;
    return w;
}

bool gcUITemplate::AddWidget(gcUIWidget* widget, bool root) {
    if (!widget) return false;
    widget->SetOwner(this);
    if (root) {
        if (m_pRoot) return false;
        widget->SetHandle(cSubHandleT<gcUIWidget>(gcUIWidget::kRootHandle));
        m_pRoot = widget;
        return true;
    }
    const int index = m_widgets.GetSize();
    if (index > 0xFFFF || !m_widgets.InsertAt(index, widget)) return false;
    cSubHandleT<gcUIWidget> handle;
    handle.Create(index, false);
    widget->SetHandle(handle);
    return true;
}

int gcUITemplate::FindRelationshipSetIndex(const cEnumeration* set) const {
    if (!set) return -1;
    for (int i = 0; i < m_relationshipSets.GetSize(); ++i)
        if (m_relationshipSets[i].Get() == set) return i;
    return -1;
}

const cEnumeration* gcUITemplate::GetRelationshipSet(int i) const {
    return i >= 0 && i < m_relationshipSets.GetSize() ? m_relationshipSets[i].Get() : nullptr;
}

int gcUITemplate::GetNumSlots(int set) const {
    const cEnumeration* e = GetRelationshipSet(set);
    return e ? e->GetSize() : 0;
}

int gcUITemplate::AddRelationshipSet(const cEnumeration* set) {
    const int index = m_relationshipSets.GetSize();
    return m_relationshipSets.InsertAt(index, cHandleT<cEnumeration>(set)) ? index : -1;
}

bool gcUITemplate::SetDefaultRelationship(int set, int slot, const cObject* object) {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return false;
    return m_defaults.Set(set, slot, cHandle(object));
}

// --- Dialog templates and run-time instances ----------------------------------------------

// Dialog templates read their block with the dialogs; until then code makes them.
cDEFINE_TYPE_NO_FACTORY(gcUIDialog, gcUITemplate, 129, "Dialog Template", nullptr, nullptr, 4, cType::kExternal);

void gcUIDialog::AssignCopy(const cBase* source) {
    gcUITemplate::AssignCopy(source);
    if (const gcUIDialog* other = dcast<const gcUIDialog*>(source)) m_nDialogFlags = other->m_nDialogFlags;
}

const cType* gcUIDialog::GetInstanceType() const { return gcUIDialogInstance::Type(); }

cBase* gcUITemplate::CreateDynamicInstance(const cGUID&) const {
    // The instance's widget tree and sets are built with the template instances;
    // here the instance knows its template.
    const gcUIDialog* dialog = dcast<const gcUIDialog*>(this);
    // Run-time instances live in the game's dynamic-instance pool.
    cMemPool* pool = gcGame::s_pGame ? &gcGame::s_pGame->GetDynamicInstancesPool() : nullptr;
    gcUITemplateInstance* instance =
        dialog ? static_cast<gcUITemplateInstance*>(gcUIDialogInstance::New(pool, nullptr))
               : static_cast<gcUITemplateInstance*>(gcUITemplateInstance::New(pool, nullptr));
    if (instance) instance->SetTemplate(this);
    return instance;
}

void gcUITemplate::FreeDynamicInstance(cBase* instance) { delete instance; }
