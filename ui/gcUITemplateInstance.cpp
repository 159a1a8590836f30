// Template instances: instantiation from the template, the widget-instance table,
// the per-frame steps, messages through the state machine and handlers, the values
// of the template's sets, and the links between instances, dialogs and widgets.
#include "ui/gcUITemplateInstance.h"

#include "core/cMemPool.h"
#include "script/gcEvent.h"
#include "script/gcMessageHandler.h"
#include "script/gcNamedSet.h"
#include "script/gcStateInfo.h"
#include "script/gcStateMachine.h"
#include "ui/gcUI.h"

// Templates make their instances through the type's factory, in 16-byte alignment.
cDEFINE_TYPE(gcUITemplateInstance, cObject, 2059175378u, "UI Template Instance", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(gcUIDialogInstance, gcUITemplateInstance, 1341787227u, "Dialog Instance", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(gcUITemplateInstanceGroup, cGroup, 679, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcUITemplateInstance::Type()));

namespace {

gcMessageRef InstanceSystemMessage(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

// The set index found and the entry's index in that set.
void InstanceFoundSet(int index, const gcEnumEntryPair& entry, int* set, int* slot) {
    // Either output may be null. The slot is -1 whenever no set was found, so both values then
    // fail the range checks of the code that reads the tables.
    if (set) *set = index;
    if (slot) *slot = index >= 0 ? entry.GetSubObjectIndex(0) : -1;
}

// A null set counts as empty, which gives its time array no slots.
int InstanceEntryCount(const cHandleT<cEnumeration>& set) {
    const cEnumeration* e = set.Get();
    return e ? e->GetSize() : 0;
}

}  // namespace

// Walks outwards from a nested instance, through the widget that contains it, to the first
// instance with a block size. The depth limit ends the walk even if the containers form a loop.
gcUIInstanceMemoryScope::gcUIInstanceMemoryScope(const gcUITemplateInstance* instance) {
    // A nested instance lives in the block of the instance that holds it.
    for (int depth = 0; instance && !instance->GetBlockSize() && depth < gcUITemplateWidgetInstance::kMaxNesting;
         ++depth) {
        const gcUITemplateWidgetInstance* c = instance->GetContainer();
        instance = c ? c->GetTemplateInstance() : nullptr;
    }
    // With no block found, nothing is opened, and the destructor has nothing to close.
    if (!instance || !instance->GetBlockSize()) return;
    ::new (m_storage) cMemBlockAllocation(const_cast<gcUITemplateInstance*>(instance), false, true);
    m_bOpen = true;
}

// The allocation scope was built by placement new in m_storage, so its destructor must be called
// by hand, and only when m_bOpen says that it was built.
gcUIInstanceMemoryScope::~gcUIInstanceMemoryScope() {
    if (m_bOpen) reinterpret_cast<cMemBlockAllocation*>(m_storage)->~cMemBlockAllocation();
}

gcUITemplateInstance::gcUITemplateInstance(cBase* owner) : cObject(owner), m_root(this) {
    m_root.SetTemplateInstance(this);
}

gcUITemplateInstance::~gcUITemplateInstance() {
    // The tree goes first, while the table and the state info still exist. The loop below then
    // deletes just the widgets that name this instance as their owner.
    m_root.DeleteAllChildren();
    // Widgets entered without a parent widget belong to the instance itself.
    for (int i = m_widgets.GetSize() - 1; i >= 0; --i) {
        // The size is read again on each pass, because deleting a widget may change the table. An
        // index that now lies past the end is skipped.
        if (i >= m_widgets.GetSize()) continue;
        gcUIWidgetInstance* w = m_widgets[i];
        if (w && w->GetOwner() == this) delete w;
    }
    delete m_pStateInfo;
}

// Rebuilds this instance from the source's template through Reset, then copies values over the
// fresh ones. Copying before Reset would lose the variables and times, which it sets back to their
// starting values.
void gcUITemplateInstance::AssignCopy(const cBase* source) {
    const gcUITemplateInstance* other = dcast<const gcUITemplateInstance*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    // The tree is built from the same template, then every widget takes the state of
    // its counterpart.
    m_template = other->m_template;
    // Reset returns at once while this flag is set, and the tree would then still belong to the
    // old template.
    m_nFlags &= ~kResetsBlocked;
    Reset(cMemPool::GetPoolFromPtr(this), true);
    // Taken after Reset, which raises kNeedsInitialUpdate. If the source has already had its
    // initial update, the copy does not send that message again.
    m_nFlags = other->m_nFlags;
    m_variables = other->m_variables;
    m_timeSinces = other->m_timeSinces;
    m_timers = other->m_timers;
    m_overrides = other->m_overrides;
    const gcUIInstanceMemoryScope memory(this);
    m_root.AssignCopy(&other->m_root);
    for (int i = 0; i < other->m_widgets.GetSize(); ++i) {
        const gcUIWidgetInstance* from = other->m_widgets[i];
        // Counterparts are matched by sub-handle, since the pointers differ between the two trees.
        // A widget that is absent here or has another type is left as Reset made it.
        gcUIWidgetInstance* to = from ? GetWidget(from->GetHandle()) : nullptr;
        if (to && to->GetType() == from->GetType()) to->AssignCopy(from);
    }
}

void gcUITemplateInstance::SetTemplateFlag(int flags, bool on) {
    if (on)
        m_nFlags |= static_cast<unsigned int>(flags);
    else
        m_nFlags &= ~static_cast<unsigned int>(flags);
}

bool gcUITemplateInstance::StateMachineNeedsUpdate() const { return m_pStateInfo && m_pStateInfo->NeedsUpdate(); }

// A dialog instance answers with itself. A nested one asks its containing widget, and an instance
// that is neither gets null.
gcUIDialogInstance* gcUITemplateInstance::GetDialog() const {
    if (gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(const_cast<gcUITemplateInstance*>(this))) return d;
    return m_pContainer ? m_pContainer->GetContainingDialog() : nullptr;
}

// --- Instantiation ---------------------------------------------------------------------------

void gcUITemplateInstance::OnSpawned(const gcUITemplate* t, cMemPool* pool) {
    // The template must be set before Reset, which takes the sets, the root data and the state
    // machine from it.
    SetTemplate(t);
    char name[cName::kSize];
    if (t) {
        t->GetName(name);
        GenerateName(name);
    }
    SetFlags(kLoaded);
    Reset(pool, true);
}

void gcUITemplateInstance::Reset(cMemPool* pool, bool) {
    if (m_nFlags & kResetsBlocked) return;
    const gcUIInstanceMemoryScope memory(this);
    const gcUITemplate* t = GetTemplate();
    if (!t) {
        // Without a template the instance is emptied, but the root group stays, as it is a member,
        // and is still reset at the end with null data.
        m_nFlags = 0;
        m_variables.RemoveAll();
        m_timeSinces.RemoveAll();
        m_timers.RemoveAll();
        m_overrides.RemoveAll();
        m_widgets.RemoveAll();
        m_root.SetData(nullptr);
        delete m_pStateInfo;
        m_pStateInfo = nullptr;
    } else {
        // A plain assignment, so flags from earlier use are dropped. The next UpdateFocused sees
        // kNeedsInitialUpdate and sends its one-time message.
        m_nFlags = kNeedsInitialUpdate;
        // The two answers are kept as flags so that the per-frame steps can test a bit instead of
        // asking the template.
        SetTemplateFlag(kHasUpdateFocused, t->HasUpdateFocused());
        SetTemplateFlag(kHasUpdateAppearance, t->HasUpdateAppearance());
        const cBaseArrayT<gcFloatSet>& sets = t->GetVariableSets();
        // Index i here matches set i of the template, which is what lets the Find methods use a
        // template index directly on these arrays.
        m_variables.SetSize(sets.GetSize(), cArray<float>());
        for (int i = 0; i < sets.GetSize(); ++i) {
            const gcFloatSet* s = sets.Get(i);
            if (s)
                m_variables[i] = s->m_values;
            else
                m_variables[i].RemoveAll();
        }
        // Overrides outlast a reset, unlike variables and times. If the template failed to load,
        // its defaults are no basis for comparison and the table is left alone.
        if (!t->DidLoadFail()) {
            // Only true overrides stay: an entry equal to the default is cleared.
            gcRelationshipTable kept;
            for (int i = 0; i < t->GetNumRelationshipSets(); ++i) {
                const cEnumeration* e = t->GetRelationshipSet(i);
                // The kept table replaces the old one, so the overrides of a set skipped here are
                // dropped.
                if (!e || e->DidLoadFail()) continue;
                for (int j = 0; j < e->GetSize(); ++j) {
                    const cHandle h = m_overrides.Get(i, j);
                    // Compares the objects, not the handles. With default A in a slot, an override
                    // naming A is dropped and one naming B is kept.
                    if (!h.IsNull() && h.Get() != t->GetRelationship(i, j)) kept.Set(i, j, h);
                }
            }
            m_overrides = kept;
        }
        const cArray<cHandleT<cEnumeration>>& since = t->GetTimeSinceSets();
        m_timeSinces.SetSize(since.GetSize(), cArray<cTimeValue>());
        for (int i = 0; i < since.GetSize(); ++i) {
            // Emptied before sizing so that each slot starts at zero, whatever the array held
            // before.
            m_timeSinces[i].RemoveAll();
            m_timeSinces[i].SetSize(InstanceEntryCount(since[i]), cTimeValue(0));
        }
        const cArray<cHandleT<cEnumeration>>& timers = t->GetTimerSets();
        m_timers.SetSize(timers.GetSize(), cArray<cTimeValue>());
        for (int i = 0; i < timers.GetSize(); ++i) {
            m_timers[i].RemoveAll();
            // Zero means a stopped timer, so none runs until SetTimer gives it a positive value.
            m_timers[i].SetSize(InstanceEntryCount(timers[i]), cTimeValue(0));
        }
        m_root.SetData(t->GetRoot());
        // The table only grows here, and new entries are null until AddWidget fills them.
        if (m_widgets.GetSize() < t->GetNumWidgets()) m_widgets.SetSize(t->GetNumWidgets(), nullptr);
        if (t->GetStateMachine().Get()) {
            // An existing state info is reused and reset to the template's machine. It is deleted
            // only when the template has no machine.
            if (!m_pStateInfo) m_pStateInfo = new gcStateInfo(this, nullptr);
            m_pStateInfo->Reset(t->GetStateMachine(), gcStateRef());
        } else {
            delete m_pStateInfo;
            m_pStateInfo = nullptr;
        }
    }
    // The root gets its instance and dialog before its own Reset, which comes last so that it runs
    // with the values, table and state info already in place.
    m_root.SetTemplateInstance(this);
    m_root.SetDialog(m_root.GetContainingDialog());
    m_root.Reset(pool, true);
}

// The root opens first, then the state info is created with the template's handlers if events are
// enabled, and last the instance joins the world of the current UI, if there is one.
void gcUITemplateInstance::OnOpened() {
    m_root.OnOpened();
    const gcUITemplate* t = GetTemplate();
    if (gcEvent::IsEventEnabled() && t && m_pStateInfo) {
        const gcEventParams params(this, nullptr, nullptr);
        m_pStateInfo->Create(&t->GetHandlers(), params);
    }
    if (const gcUI* ui = gcUI::s_pCurrent) AddToWorld(ui->GetWorld());
}

// Inside a container, the message goes to the containing widget with that widget as the event's
// object. This instance's own handlers get it only when there is no container.
void gcUITemplateInstance::OnPropertyChanged(const Message& entry) {
    if (m_pContainer) {
        const gcEventParams params(m_pContainer, nullptr, nullptr);
        m_pContainer->Send(entry, params, gcEventStackData());
        return;
    }
    const gcEventParams params(this, nullptr, nullptr);
    Send(entry, params, gcEventStackData());
}

void gcUITemplateInstance::OnClosed() {
    m_root.OnClosed();
    RemoveFromWorld();
}

// --- Widget table ----------------------------------------------------------------------------

gcUIWidgetInstance* gcUITemplateInstance::GetWidget(cSubHandleT<gcUIWidget> widget) const {
    if (widget.IsNull()) return nullptr;
    // Tested before the table lookup because the root is a member and has no table entry.
    if (widget.GetValue() == gcUIWidget::kRootHandle) return const_cast<gcUIGroupInstance*>(&m_root);
    const int index = widget.GetIndex();
    if (index >= m_widgets.GetSize()) return nullptr;
    gcUIWidgetInstance* w = m_widgets[index];
    // The whole sub-handle must match, not just the index. If the entry at index 5 now carries
    // another sub-handle, the old one finds nothing.
    return w && w->GetHandle() == widget ? w : nullptr;
}

bool gcUITemplateInstance::AddWidget(gcUIWidgetInstance* widget) {
    if (!widget) return false;
    const gcUIInstanceMemoryScope memory(this);
    // Set before the checks below, so even a widget that is refused a table entry points to this
    // instance.
    widget->SetTemplateInstance(this);
    if (widget == &m_root) return true;
    const cSubHandleT<gcUIWidget> h = widget->GetHandle();
    if (h.IsNull() || h.GetValue() == gcUIWidget::kRootHandle) return false;
    const int index = h.GetIndex();
    // The table grows to reach the index: index 9 in a table of 4 makes it 10 long, with null
    // entries between.
    if (index >= m_widgets.GetSize() && !m_widgets.SetSize(index + 1, nullptr)) return false;
    m_widgets[index] = widget;
    return true;
}

void gcUITemplateInstance::RemoveWidget(gcUIWidgetInstance* widget) {
    if (!widget || widget == &m_root || widget->GetHandle().IsNull()) return;
    const int index = widget->GetHandle().GetIndex();
    // Cleared only if the entry is still this widget, since another may have taken the index. The
    // table keeps its length so that the other indexes stay valid.
    if (index < m_widgets.GetSize() && m_widgets[index] == widget) m_widgets[index] = nullptr;
}

// --- Per-frame steps and messages ------------------------------------------------------------

float gcUITemplateInstance::Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) {
    const gcUITemplate* t = GetTemplate();
    if (!t) return 0.0f;
    if (m_pStateInfo) return m_pStateInfo->Send(message, &t->GetHandlers(), params, stack);
    const gcMessageHandler* h = t->FindHandler(message);
    return h ? h->Process(params, stack) : 0.0f;
}

void gcUITemplateInstance::SendSelf(int systemMessage) {
    const gcEventParams params(this, nullptr, nullptr);
    Send(InstanceSystemMessage(systemMessage), params, gcEventStackData());
}

void gcUITemplateInstance::UpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    if (m_nFlags & kNeedsInitialUpdate) {
        // Cleared before sending, so a handler that leads back here does not repeat the message,
        // and a Reset made by the handler can raise the flag again.
        m_nFlags &= ~kNeedsInitialUpdate;
        SendSelf(12);
    }
    if (m_root.IsFocused()) m_root.UpdateFocused(dt, stack);
    if (m_nFlags & kHasUpdateFocused) SendSelf(27);
    // Comes last so that size changes made by the handlers above are settled in the same step.
    UpdateSize();
}

void gcUITemplateInstance::UpdateAppearance(cTimeValue dt, bool recurse, const gcEventStackData& stack) {
    // Times move before the message is sent, so its handler sees this frame's values. They advance
    // even when recurse is false.
    UpdateTimeSinces(dt);
    UpdateTimers(dt);
    if (m_nFlags & kHasUpdateAppearance) SendSelf(26);
    if (recurse) m_root.UpdateAppearance(dt, stack);
}

void gcUITemplateInstance::UpdateTimeSinces(cTimeValue dt) {
    for (int i = 0; i < m_timeSinces.GetSize(); ++i)
        for (int j = 0; j < m_timeSinces[i].GetSize(); ++j) m_timeSinces[i][j] = m_timeSinces[i][j] + dt;
}

void gcUITemplateInstance::UpdateTimers(cTimeValue dt) {
    const gcUITemplate* t = GetTemplate();
    for (int i = 0; i < m_timers.GetSize(); ++i) {
        for (int j = 0; j < m_timers[i].GetSize(); ++j) {
            // Stopped timers are skipped, so each run of a timer sends its message once.
            if (!(m_timers[i][j] > cTimeValue(0))) continue;
            m_timers[i][j] = m_timers[i][j] - dt;
            if (m_timers[i][j] > cTimeValue(0)) continue;
            // Overshoot is dropped: 30 left with a step of 40 gives -10, which becomes 0. This is
            // done before the message so that a handler can restart the timer and its new value
            // stays.
            m_timers[i][j] = cTimeValue(0);
            const cEnumeration* e = t && i < t->GetTimerSets().GetSize() ? t->GetTimerSets()[i].Get() : nullptr;
            if (!e) continue;
            const gcEventParams params(this, nullptr, nullptr);
            Send(e->Get(j), params, gcEventStackData());
            // The handler may have changed the template and with it the tables.
            if (i >= m_timers.GetSize()) return;
        }
    }
}

void gcUITemplateInstance::UpdateStateMachine(cTimeValue dt, const gcEventStackData& stack) {
    if (!m_pStateInfo) return;
    const gcEventParams params(this, nullptr, nullptr);
    m_pStateInfo->Update(dt, params, stack);
}

void gcUITemplateInstance::UpdateSize() {
    if (!(m_root.GetFlags() & (gcUIWidgetInstance::kDirtySize | gcUIWidgetInstance::kDirtyChildrenSize |
                               gcUIWidgetInstance::kDirtyChildrenXform)))
        return;
    // Sizes are brought up to date before the anchors, which are then handled one axis at a time.
    // The visited mark is cleared after each axis so that the next pass does not find it set.
    m_root.UpdateSize(true);
    for (int axis = 0; axis < 2; ++axis) {
        m_root.UpdateAnchor(axis);
        m_root.SetWidgetFlag(gcUIWidgetInstance::kVisited, false);
    }
}

void gcUITemplateInstance::UpdateState() {
    if (m_root.GetFlags() & (gcUIWidgetInstance::kDirtyState | gcUIWidgetInstance::kDirtyChildrenState))
        m_root.UpdateState();
}

void gcUITemplateInstance::OnAnimationEvent(cHandleT<gcUIAnimation>, int channel, const Message& message) {
    const gcEventParams params(this, nullptr, nullptr);
    // The handler receives the channel number as a float in the stack data. The animation itself
    // is not passed on.
    Send(message, params, gcEventStackData(static_cast<float>(channel)));
}

// --- Values ----------------------------------------------------------------------------------

void gcUITemplateInstance::FindVariable(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcUITemplate* t = GetTemplate();
    InstanceFoundSet(t ? t->FindVariablesIndex(entry.Get()) : -1, entry, set, slot);
}

void gcUITemplateInstance::FindRelationshipSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcUITemplate* t = GetTemplate();
    InstanceFoundSet(t ? t->FindRelationshipSetIndex(entry.Get()) : -1, entry, set, slot);
}

void gcUITemplateInstance::FindTimeSinceSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcUITemplate* t = GetTemplate();
    InstanceFoundSet(t ? t->FindTimeSinceSetIndex(entry.Get()) : -1, entry, set, slot);
}

void gcUITemplateInstance::FindTimerSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcUITemplate* t = GetTemplate();
    InstanceFoundSet(t ? t->FindTimerSetIndex(entry.Get()) : -1, entry, set, slot);
}

namespace {

// The value at (set, slot) of per-set arrays, null when either lies outside them.
template <typename A>
auto InstanceValue(A& values, int set, int slot) -> decltype(&values[0][0]) {
    // The set is checked before values[set] is read, so the -1 from a failed search never indexes
    // an array.
    if (set < 0 || slot < 0 || set >= values.GetSize() || slot >= values[set].GetSize()) return nullptr;
    return &values[set][slot];
}

}  // namespace

// A positive value starts or restarts the countdown. Zero or less stops it without a message, and
// an entry outside the template's timer sets is ignored.
void gcUITemplateInstance::SetTimer(const gcEnumEntryPair& entry, cTimeValue value) {
    int set = -1, slot = -1;
    FindTimerSet(entry, false, &set, &slot);
    if (cTimeValue* v = InstanceValue(m_timers, set, slot)) *v = value;
}

cTimeValue gcUITemplateInstance::GetTimer(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    FindTimerSet(entry, false, &set, &slot);
    const cTimeValue* v = InstanceValue(m_timers, set, slot);
    // An unknown entry reads as zero, the same as a stopped timer.
    return v ? *v : cTimeValue(0);
}

// UpdateTimeSinces counts up from the value given here, so setting zero restarts the measurement.
void gcUITemplateInstance::SetTimeSince(const gcEnumEntryPair& entry, cTimeValue value) {
    int set = -1, slot = -1;
    FindTimeSinceSet(entry, false, &set, &slot);
    if (cTimeValue* v = InstanceValue(m_timeSinces, set, slot)) *v = value;
}

cTimeValue gcUITemplateInstance::GetTimeSince(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    FindTimeSinceSet(entry, false, &set, &slot);
    const cTimeValue* v = InstanceValue(m_timeSinces, set, slot);
    return v ? *v : cTimeValue(0);
}

bool gcUITemplateInstance::GetVariable(const gcEnumEntryPair& entry, float* out) const {
    int set = -1, slot = -1;
    FindVariable(entry, false, &set, &slot);
    const float* v = InstanceValue(m_variables, set, slot);
    // On failure the output is left untouched, so the caller must test the result before using it.
    if (!v) return false;
    *out = *v;
    return true;
}

bool gcUITemplateInstance::SetVariable(const gcEnumEntryPair& entry, float value) {
    int set = -1, slot = -1;
    FindVariable(entry, false, &set, &slot);
    float* v = InstanceValue(m_variables, set, slot);
    // The result tells whether the value changed. Writing 1.0 over 1.0 gives false, just as an
    // unknown entry does.
    if (!v || *v == value) return false;
    *v = value;
    return true;
}

bool gcUITemplateInstance::HasRelationshipSet(const cHandleT<cEnumeration>& set) const {
    const gcUITemplate* t = GetTemplate();
    return t && t->FindRelationshipSetIndex(set) >= 0;
}

cObject* gcUITemplateInstance::GetRelationship(int set, int slot) const {
    if (set < 0 || slot < 0) return nullptr;
    const cHandle bound = m_overrides.Get(set, slot);
    // An override wins even when its object is gone. The result is then null and not the
    // template's default.
    if (!bound.IsNull()) return bound.Get();
    const gcUITemplate* t = GetTemplate();
    return t ? t->GetRelationship(set, slot) : nullptr;
}

cObject* gcUITemplateInstance::GetRelationship(const gcEnumEntryPair& entry, bool) const {
    int set = -1;
    int slot = -1;
    FindRelationshipSet(entry, false, &set, &slot);
    return GetRelationship(set, slot);
}

bool gcUITemplateInstance::SetRelationship(const gcEnumEntryPair& entry, const cHandle& handle, bool) {
    int set = -1;
    int slot = -1;
    FindRelationshipSet(entry, false, &set, &slot);
    // The template can be used without a null check here, because a set index of 0 or more is
    // found only when there is one.
    if (set < 0 || slot < 0 || slot >= GetTemplate()->GetNumSlots(set)) return false;
    if (m_overrides.Get(set, slot) == handle) return false;
    // Storing the override may need memory, which should come from the block that holds this
    // instance.
    const gcUIInstanceMemoryScope memory(this);
    return m_overrides.Set(set, slot, handle);
}

int gcUITemplateInstance::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcUITemplate* t = GetTemplate();
    const int index = t ? t->FindRelationshipSetIndex(set) : -1;
    if (index < 0) return 0;
    // Each slot is read through GetRelationship, so overrides take the place of the template's
    // defaults in the list.
    return gcGatherRelationships(t->GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}
