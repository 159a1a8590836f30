// Interface templates: their data block, the widget table, the reset that rebuilds
// derived data, the message lookups and the dynamic instances made from them.
#include "ui/gcUITemplate.h"

#include "ui/gcUIProperty.h"

#include "core/cBlockReaders.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cRandom.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcGame.h"
#include "script/gcMessageHandler.h"
#include "script/gcNamedSet.h"
#include "script/gcStateInfo.h"
#include "script/gcStateMachine.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUIGroup.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplateInstance.h"

// Loads interface templates and dialogs, keeps the table that finds their widgets by sub-handle,
// and makes live instances. Read loads the sets and the table size, creates the root and lets it
// read itself, then Reset fits derived data to what was loaded. Widgets enter and leave the table
// through AddWidget and RemoveWidget, while the root stays outside it under a fixed handle.
// CreateDynamicInstance builds an instance in a pool block or on its own, and FreeDynamicInstance
// has to undo it the same way.
cDEFINE_TYPE(gcUITemplate, cObject, 3029170655u, "UI Template", "UITemplates", "ui", 4, cType::kExternal);
cDEFINE_TYPE(gcUITemplateGroup, cGroup, 139, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcUITemplate::Type()));

cMemPool* gcUITemplate::s_pDynamicInstancePool = nullptr;

namespace {

gcMessageRef TemplateSystemMessage(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

int FindTemplateSet(const cArray<cHandleT<cEnumeration>>& sets, const cEnumeration* set) {
    // Without this test a null set would match the first handle that does not resolve.
    if (!set) return -1;
    for (int i = 0; i < sets.GetSize(); ++i)
        if (sets[i].Get() == set) return i;
    return -1;
}

}  // namespace

gcUITemplate::gcUITemplate(cBase* owner)
    : cObject(owner), m_handlers(this), m_variableSets(this), m_properties(this) {
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_pRoot = static_cast<gcUIGroup*>(gcUIGroup::New(pool, this));
    // A failed allocation leaves the root null, which is why Reset, AssignCopy and VisitReferences
    // test it.
    if (m_pRoot) {
        m_pRoot->SetName("Main");
        m_pRoot->SetTemplate(this);
        m_pRoot->SetHandle(cSubHandleT<gcUIWidget>(gcUIWidget::kRootHandle));
    }
}

gcUITemplate::~gcUITemplate() {
    delete m_pRoot;
    m_pRoot = nullptr;
    // Widgets entered without a parent go with the template.
    for (int i = m_widgets.GetSize() - 1; i >= 0; --i) {
        // Deleting a widget may change the table, so the size is checked again on each step.
        if (i >= m_widgets.GetSize()) continue;
        gcUIWidget* w = m_widgets[i];
        if (w && !w->GetParent()) {
            // The widget is cut off from the template and its slot cleared before the delete, so
            // its destructor finds no entry for it here.
            w->SetTemplate(nullptr);
            m_widgets[i] = nullptr;
            delete w;
        }
    }
}

bool gcUITemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 4 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nFlags);
    block.Read(m_nInstanceSize);
    if (version >= 3) {
        m_stateMachine.Read(block);
    } else {
        // Versions 1 and 2 store a reference here that is read and thrown away, to stay in step
        // with the fields after it.
        cHandleT<gcStateMachine> dropped;
        dropped.Read(block);
    }
    m_handlers.Read(block);
    m_variableSets.Read(block);
    block.Read(m_relationshipSets);
    int sets = 0;
    if (!block.ReadCount(sets, 4)) return false;
    m_defaults.RemoveAll();
    for (int i = 0; i < sets && !block.IsDamaged(); ++i) {
        // Each list: a count and reference records, resolved through the reading pool.
        int n = 0;
        if (!block.ReadCount(n, 4)) return false;
        for (int j = 0; j < n && !block.IsDamaged(); ++j) {
            cHandle h;
            h.Read(block, pool);
            // Nulls are left out but keep their position: the references A, null, B fill slots 0
            // and 2 of the set.
            if (!h.IsNull()) m_defaults.Set(i, j, h);
        }
    }
    if (version >= 2) block.Read(m_timeSinceSets);
    if (version >= 4) block.Read(m_timerSets);
    if (!m_properties.Read(block)) return false;
    int tableSize = 0;
    block.Read(tableSize);
    // The size comes from the file, so it is checked before the table is sized. It may not exceed
    // the bytes left either: 500 slots claimed with 120 bytes left mark the block damaged.
    if (tableSize < 0 || tableSize > kMaxWidgets || static_cast<unsigned int>(tableSize) > block.GetBytesLeft()) {
        block.MarkDamaged();
        return false;
    }
    m_widgets.SetSize(tableSize, nullptr);
    // The root is a plain group: a record of any other class, a group's kinds
    // included, cannot stand for it and leaves the old root in place.
    cBase* root = nullptr;
    // CreateBase only makes the object; its contents are read further down, once it has its
    // template and handle.
    if (!block.CreateBase(pool, this, root, gcUIGroup::Type()) || !root || root->GetType() != gcUIGroup::Type()) {
        delete root;
        block.MarkDamaged();
        return false;
    }
    // The old root is deleted only after the new one has passed the checks, so a failure above
    // leaves the template as it was in this respect.
    delete m_pRoot;
    m_pRoot = static_cast<gcUIGroup*>(root);
    m_pRoot->SetTemplate(this);
    m_pRoot->SetHandle(cSubHandleT<gcUIWidget>(gcUIWidget::kRootHandle));
    const bool rootRead = m_pRoot->Read(file, pool);
    // Set a second time in case the read put another handle in the widget, since GetSubObject
    // hands out the root for kRootHandle.
    m_pRoot->SetHandle(cSubHandleT<gcUIWidget>(gcUIWidget::kRootHandle));
    if (!rootRead || block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void gcUITemplate::Reset(cMemPool* pool, bool) {
    m_variableSets.Reset(pool);
    if (m_nFlags & kKeepDefaultRelationships) {
        for (int i = 0; i < m_relationshipSets.GetSize(); ++i) {
            const cEnumeration* e = m_relationshipSets[i].Get();
            // A set that is missing or failed to load gives no usable entry count, so its defaults
            // stay untouched.
            if (!e || e->DidLoadFail()) continue;
            const int n = e->GetSize();
            // Grow with nulls to the entry count; drop what lies past it.
            cArray<cHandle> kept;
            kept.SetSize(n, cHandle());
            for (int j = 0; j < n; ++j) kept[j] = m_defaults.Get(i, j);
            for (int j = 0; j < n; ++j) m_defaults.Set(i, j, kept[j]);
        }
    } else {
        // Read ends with a Reset, so without the flag even defaults just loaded from the file are
        // thrown away.
        m_defaults.RemoveAll();
    }
    m_properties.Reset(pool);
    if (m_pRoot) m_pRoot->Reset(pool, true);
    // Only empty slots at the end go, since a widget's index is part of its sub-handle and must
    // not shift. [A, null, B, null, null] shrinks from 5 slots to 3 and keeps the gap at index 1.
    int size = m_widgets.GetSize();
    while (size > 0 && !m_widgets[size - 1]) --size;
    m_widgets.SetSize(size, nullptr);
}

void gcUITemplate::AssignCopy(const cBase* source) {
    const gcUITemplate* other = dcast<const gcUITemplate*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_nFlags = other->m_nFlags;
    m_nInstanceSize = other->m_nInstanceSize;
    m_stateMachine = other->m_stateMachine;
    m_handlers = other->m_handlers;
    m_variableSets = other->m_variableSets;
    m_relationshipSets = other->m_relationshipSets;
    m_defaults = other->m_defaults;
    m_timeSinceSets = other->m_timeSinceSets;
    m_timerSets = other->m_timerSets;
    m_properties = other->m_properties;
    // The widget table is not copied, because its pointers belong to the other template. The two
    // roots stay separate objects and only contents are assigned, as each template deletes its own
    // root.
    if (m_pRoot && other->m_pRoot) *static_cast<gcUIWidget*>(m_pRoot) = *other->m_pRoot;
}

void gcUITemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                   void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_stateMachine, mask, this, callback, user, options);
    for (int i = 0; i < m_handlers.GetSize(); ++i) cVisitReference(m_handlers.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_properties.GetSize(); ++i)
        cVisitReference(m_properties.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_variableSets.GetSize(); ++i)
        cVisitReference(m_variableSets.Get(i), mask, this, callback, user, options);
    for (const cArray<cHandleT<cEnumeration>>* sets : {&m_relationshipSets, &m_timeSinceSets, &m_timerSets})
        for (int i = 0; i < sets->GetSize(); ++i) cVisitReference((*sets)[i], mask, this, callback, user, options);
    for (int i = 0; i < m_defaults.GetNumSets(); ++i)
        for (int j = 0; j < m_defaults.GetNumSlots(i); ++j)
            cVisitReference(m_defaults.Get(i, j), mask, this, callback, user, options);
    for (int i = 0; i < m_properties.GetSize(); ++i)
        cVisitReference(m_properties.Get(i), mask, this, callback, user, options);
    if (m_pRoot) cVisitReference(m_pRoot, mask, this, callback, user, options);
}

const cType* gcUITemplate::GetInstanceType() const { return gcUITemplateInstance::Type(); }

// --- Widget table ----------------------------------------------------------------------------

gcUIWidget* gcUITemplate::GetSubObject(cSubHandleT<gcUIWidget> sub, int offset) const {
    if (sub.IsNull()) return nullptr;
    if (sub.GetValue() == gcUIWidget::kRootHandle) return offset == 0 ? m_pRoot : nullptr;
    // The offset steps through neighbouring slots: index 5 with offset 2 looks at slot 7. The
    // handle comparison below applies only at offset 0, because a neighbour carries a handle of
    // its own.
    const int index = sub.GetIndex() + offset;
    if (index < 0 || index >= m_widgets.GetSize()) return nullptr;
    gcUIWidget* w = m_widgets[index];
    // The entry must carry the very sub-handle asked for, salt included.
    if (offset == 0 && w && w->GetHandle() != sub) return nullptr;
    return w;
}

// Keeps the widget's own sub-handle if its slot is free or already holds it, and otherwise looks
// for a new one. A widget that gets no slot makes this return false, yet its template pointer, and
// an owner where it had none, are already set.
bool gcUITemplate::AddWidget(gcUIWidget* widget) {
    if (!widget) return false;
    widget->SetTemplate(this);
    if (widget == m_pRoot) return true;
    if (!widget->GetOwner()) widget->SetOwner(this);
    cSubHandleT<gcUIWidget> h = widget->GetHandle();
    if (!h.IsNull() && h.GetValue() != gcUIWidget::kRootHandle) {
        const int index = h.GetIndex();
        if (index < m_widgets.GetSize() && m_widgets[index] == widget) return true;
        // A slot past the end counts as free: index 6 in a table of 4 grows it to 7, with nulls at
        // 4 and 5.
        if (index >= m_widgets.GetSize() || !m_widgets[index]) {
            if (index >= m_widgets.GetSize() && !m_widgets.SetSize(index + 1, nullptr)) return false;
            m_widgets[index] = widget;
            return true;
        }
    }
    // No usable sub-handle of its own (none, the root's, or one another widget
    // holds): a fresh one at the first free index.
    int index = -1;
    for (int i = 0; i < m_widgets.GetSize(); ++i) {
        // The scan runs on past the first free slot, so a widget already in the table is noticed
        // and not entered twice.
        if (m_widgets[i] == widget) return true;
        if (index < 0 && !m_widgets[i]) index = i;
    }
    if (index < 0) {
        index = m_widgets.GetSize();
        if (index >= kMaxWidgets || !m_widgets.SetSize(index + 1, nullptr)) {
            widget->SetHandle(cSubHandleT<gcUIWidget>());
            return false;
        }
    }
    m_widgets[index] = widget;
    h.Create(index, false);
    widget->SetHandle(h);
    return true;
}

void gcUITemplate::RemoveWidget(gcUIWidget* widget) {
    if (!widget || widget == m_pRoot) return;
    const int index = widget->GetHandle().GetIndex();
    // The slot is cleared only if it holds this very widget, so a stale handle cannot remove
    // another. The table keeps its size, the other indexes stay valid and AddWidget can reuse the
    // gap.
    if (!widget->GetHandle().IsNull() && index < m_widgets.GetSize() && m_widgets[index] == widget)
        m_widgets[index] = nullptr;
}

// --- Sets and messages -----------------------------------------------------------------------

int gcUITemplate::FindVariablesIndex(const cEnumeration* set) const {
    if (!set) return -1;
    for (int i = 0; i < m_variableSets.GetSize(); ++i)
        if (m_variableSets.Get(i) && m_variableSets.Get(i)->m_enumeration.Get() == set) return i;
    return -1;
}

int gcUITemplate::FindRelationshipSetIndex(const cEnumeration* set) const {
    return FindTemplateSet(m_relationshipSets, set);
}

int gcUITemplate::FindTimeSinceSetIndex(const cEnumeration* set) const { return FindTemplateSet(m_timeSinceSets, set); }

int gcUITemplate::FindTimerSetIndex(const cEnumeration* set) const { return FindTemplateSet(m_timerSets, set); }

const cEnumeration* gcUITemplate::GetRelationshipSet(int i) const {
    return i >= 0 && i < m_relationshipSets.GetSize() ? m_relationshipSets[i].Get() : nullptr;
}

int gcUITemplate::GetNumSlots(int set) const {
    const cEnumeration* e = GetRelationshipSet(set);
    return e ? e->GetSize() : 0;
}

int gcUITemplate::AddRelationshipSet(const cEnumeration* set) {
    // No search for duplicates is made: adding a set twice gives two indexes, and
    // FindRelationshipSetIndex returns the lower one.
    const int index = m_relationshipSets.GetSize();
    return m_relationshipSets.InsertAt(index, cHandleT<cEnumeration>(set)) ? index : -1;
}

bool gcUITemplate::SetDefaultRelationship(int set, int slot, const cObject* object) {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return false;
    return m_defaults.Set(set, slot, cHandle(object));
}

void gcUITemplate::SetStateMachine(const gcStateMachine* machine) {
    m_stateMachine = cHandleT<gcStateMachine>(machine);
}

const gcUIProperty* gcUITemplate::FindProperty(const gcEnumEntryPair& name) const {
    for (int i = 0; i < m_properties.GetSize(); ++i) {
        const gcUIProperty* p = m_properties.Get(i);
        if (p && p->m_name == name) return p;
    }
    return nullptr;
}

// Returns the first handler that answers, even an empty one, whereas ProcessesMessage passes over
// empty handlers. A result here thus does not mean that ProcessesMessage is true.
const gcMessageHandler* gcUITemplate::FindHandler(const Message& message) const {
    for (int i = 0; i < m_handlers.GetSize(); ++i) {
        const gcMessageHandler* h = m_handlers.Get(i);
        if (h && h->Answers(message)) return h;
    }
    return nullptr;
}

bool gcUITemplate::ProcessesMessage(const Message& message) const {
    for (int i = 0; i < m_handlers.GetSize(); ++i) {
        const gcMessageHandler* h = m_handlers.Get(i);
        if (h && h->Answers(message) && !h->IsEmpty()) return true;
    }
    return false;
}

bool gcUITemplate::HasUpdateFocused() const {
    return ProcessesMessage(TemplateSystemMessage(27)) || m_stateMachine.Get() != nullptr;
}

bool gcUITemplate::HasUpdateAppearance() const {
    return ProcessesMessage(TemplateSystemMessage(26)) || m_stateMachine.Get() != nullptr;
}

// --- Dynamic instances -----------------------------------------------------------------------

gcUITemplateInstance* gcUITemplate::CreateDynamicInstance(const cGUID& guid) const {
    cMemPool* pool = s_pDynamicInstancePool;
    if (!pool && gcGame::s_pGame) pool = &gcGame::s_pGame->GetDynamicInstancesPool();
    const cType* type = GetInstanceType();
    if (!type) return nullptr;
    if (!m_nInstanceSize) {
        // A template made by code states no size: its instance lives outside a block.
        auto* plain = static_cast<gcUITemplateInstance*>(type->New(pool, const_cast<gcUITemplate*>(this)));
        if (!plain) return nullptr;
        cGUID id = guid;
        if (!id.IsValid()) {
            // Two statements fix the order of the random calls, which C++ leaves open between the
            // arguments of one call, so the same random sequence gives the same GUID.
            const unsigned int a = cIRand();
            const unsigned int b = cIRand();
            id = cGUID(a, b);
        }
        plain->SetGUID(id);
        // Comes after the GUID is set and before OnSpawned, so an instance that cannot be added is
        // deleted without having spawned.
        if (!cManager::Add(plain)) {
            delete plain;
            return nullptr;
        }
        plain->OnSpawned(this, pool);
        return plain;
    }
    if (!pool) return nullptr;
    gcUITemplateInstance* instance = nullptr;
    bool added = false;
    bool fits = false;
    void* memory = nullptr;
    {
        cMemBlockAllocation block(pool, m_nInstanceSize, 16, false);
        memory = block.GetMemory();
        if (!memory) return nullptr;
        instance = static_cast<gcUITemplateInstance*>(type->New(pool, const_cast<gcUITemplate*>(this)));
        // A block too small for the instance itself hands it to the heap: neither
        // that instance nor the block is kept.
        fits = instance && static_cast<void*>(instance) == memory;
        if (fits) {
            cGUID id = guid;
            if (!id.IsValid()) {
                const unsigned int a = cIRand();
                const unsigned int b = cIRand();
                id = cGUID(a, b);
            }
            instance->SetGUID(id);
            added = cManager::Add(instance);
            // Spawning happens while the block is still open. The block size is set even if the
            // add failed, since FreeDynamicInstance goes by it.
            if (added) instance->OnSpawned(this, pool);
            // From now on its block is closed: later changes go through its scope.
            instance->SetBlockSize(m_nInstanceSize);
        } else {
            delete instance;
            instance = nullptr;
        }
    }
    if (!fits) {
        cMemBlockAllocation release(memory, false);
        return nullptr;
    }
    if (!added) {
        FreeDynamicInstance(instance);
        return nullptr;
    }
    return instance;
}

void gcUITemplate::FreeDynamicInstance(gcUITemplateInstance* instance) {
    if (!instance) return;
    // A block size of 0 marks an instance made without a block, which is simply deleted.
    if (!instance->GetBlockSize()) {
        delete instance;
        return;
    }
    // The scope opens before the delete and ends after it, so the destructor runs inside it.
    cMemBlockAllocation scope(instance, false);
    delete instance;
}

// --- Dialog templates and run-time instances ----------------------------------------------

cDEFINE_TYPE(gcUIDialog, gcUITemplate, 129, "Dialog Template", "UITemplates", "ui", 4, cType::kExternal);

// Newer versions add fields at the end: 12 the open and close animations, 13 the focus and unfocus
// ones, 14 the speeds. A version 12 block thus leaves focus and unfocus without an animation and
// each speed at 1.
bool gcUIDialog::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 14);
    const unsigned int version = block.GetVersion();
    if (version < 11 || version > 14) {
        block.Skip();
        return false;
    }
    if (!gcUITemplate::Read(file, pool)) return false;
    block.Read(m_nDialogFlags);
    unsigned int first = 0;
    block.Read(first);
    m_firstFocus = cSubHandleT<gcUIWidget>(first);
    for (int i = 0; i < kNumAnims; ++i) m_anims[i] = cHandleT<gcUIAnimation>();
    if (version >= 12) {
        m_anims[kOpenAnim].Read(block);
        m_anims[kCloseAnim].Read(block);
    }
    if (version >= 13) {
        m_anims[kFocusAnim].Read(block);
        m_anims[kUnfocusAnim].Read(block);
    }
    for (float& f : m_fSpeeds) f = 1.0f;
    if (version >= 14)
        for (float& f : m_fSpeeds) block.Read(f);
    return !block.IsDamaged();
}

void gcUIDialog::AssignCopy(const cBase* source) {
    // A source that is a template but no dialog still gives its template part, and the dialog
    // fields keep their values.
    gcUITemplate::AssignCopy(source);
    if (const gcUIDialog* other = dcast<const gcUIDialog*>(source)) {
        m_nDialogFlags = other->m_nDialogFlags;
        m_firstFocus = other->m_firstFocus;
        for (int i = 0; i < kNumAnims; ++i) {
            m_anims[i] = other->m_anims[i];
            m_fSpeeds[i] = other->m_fSpeeds[i];
        }
    }
}

void gcUIDialog::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    gcUITemplate::VisitReferences(mask, from, callback, user, options);
    for (cHandleT<gcUIAnimation>& a : m_anims) cVisitReference(a, mask, this, callback, user, options);
}

// CreateDynamicInstance asks for this type, so a dialog template makes dialog instances through
// the inherited code.
const cType* gcUIDialog::GetInstanceType() const { return gcUIDialogInstance::Type(); }
