// Template widgets: the data block with its property initializers, the nested
// instance's life, and the passes, messages and drawing handed on to it.
#include "ui/gcUITemplateWidget.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "script/gcEvent.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

// Embeds one template inside another: the data class holds the inner template's handle and the
// property initializers, and the live class owns the instance built from them. Resetting the live
// widget creates or rebuilds that instance and then applies the initializers. Updates, messages,
// stream state, sizing and drawing run through the widget's own base step and are handed on to the
// nested instance or its root. The nested root is owned by the widget while attached, which lets
// dirty marks climb out of the nested tree. Handlers may reset the widget in the middle of a pass,
// so the nested pointer is tested again after calls that run them.
cDEFINE_TYPE(gcUITemplateWidget, gcUIWidget, 1628556507u, "UI Template Widget", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUITemplateWidgetInstance, gcUIWidgetInstance, 2362093677u, "UI Template Widget Instance", nullptr,
             nullptr, 4, 0);

// --- Data ------------------------------------------------------------------------------------

bool gcUITemplateWidget::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_template.Read(block);
    if (!m_initializers.Read(block) || block.IsDamaged()) return false;
    // Not full: the base part has just been read, so this only prunes initializers the template
    // has no property for.
    Reset(pool, false);
    return true;
}

// Keeps the rule that each initializer names a property of the current template; with no template,
// none can stay.
void gcUITemplateWidget::Reset(cMemPool* pool, bool full) {
    if (full) gcUIWidget::Reset(pool, full);
    const gcUITemplate* t = m_template.Get();
    if (!t) {
        m_initializers.RemoveAll();
        return;
    }
    // Runs from the end because RemoveAt shifts later entries down: removing index 2 of four moves
    // entry 3 to 2, and that one has already been checked.
    for (int i = m_initializers.GetSize() - 1; i >= 0; --i) {
        const gcUIPropertyInitializer* init = m_initializers.Get(i);
        if (!init || !t->FindProperty(init->m_name)) m_initializers.RemoveAt(i);
    }
}

void gcUITemplateWidget::AssignCopy(const cBase* source) {
    const gcUITemplateWidget* o = dcast<const gcUITemplateWidget*>(source);
    if (!o || o == this) return;
    AssignWidget(*o);
    m_template = o->m_template;
    m_initializers = o->m_initializers;
}

void gcUITemplateWidget::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    gcUIWidget::VisitReferences(mask, from, callback, user, options);
    // References held here are reported as coming from this widget, while the base call above gets
    // the caller's own source.
    cVisitReference(m_template, mask, this, callback, user, options);
    for (int i = 0; i < m_initializers.GetSize(); ++i)
        cVisitReference(m_initializers.Get(i), mask, this, callback, user, options);
}

const cType* gcUITemplateWidget::GetInstanceType() const { return gcUITemplateWidgetInstance::Type(); }

// Asks the template named by the data, so the answer needs no live instance.
bool gcUITemplateWidget::HasUpdateFocused() const {
    if (gcUIWidget::HasUpdateFocused()) return true;
    const gcUITemplate* t = m_template.Get();
    return t && t->HasUpdateFocused();
}

bool gcUITemplateWidget::HasUpdateAppearance() const {
    if (gcUIWidget::HasUpdateAppearance()) return true;
    const gcUITemplate* t = m_template.Get();
    return t && t->HasUpdateAppearance();
}

// --- Live widget: the nested instance --------------------------------------------------------

gcUITemplateWidgetInstance::~gcUITemplateWidgetInstance() { DeleteNested(); }

void gcUITemplateWidgetInstance::AssignCopy(const cBase* source) {
    const gcUITemplateWidgetInstance* o = dcast<const gcUITemplateWidgetInstance*>(source);
    if (!o || o == this) return;
    AssignWidgetInstance(*o);
    // Nested state is copied only between instances of the same template, whose values and widgets
    // correspond. Otherwise this widget keeps its own instance; the pointer itself is not taken
    // over, since each widget deletes its own.
    if (m_pNested && o->m_pNested && m_pNested->GetTemplateHandle() == o->m_pNested->GetTemplateHandle())
        m_pNested->AssignCopy(o->m_pNested);
}

// Takes ownership of the instance; null just deletes the present one. Setting the same instance
// again must return early, or DeleteNested would free the object about to be stored.
void gcUITemplateWidgetInstance::SetNested(gcUITemplateInstance* instance) {
    if (instance == m_pNested) return;
    DeleteNested();
    m_pNested = instance;
    if (instance) {
        instance->SetOwner(this);
        instance->m_pContainer = this;
        // The root is a member of the instance but is owned by this widget while attached;
        // DeleteNested reverses this.
        instance->GetRoot().SetOwner(this);
    }
}

void gcUITemplateWidgetInstance::DeleteNested() {
    gcUITemplateInstance* nested = m_pNested;
    if (!nested) return;
    // Stays open to the end of the function so that it covers the delete below.
    const gcUIInstanceMemoryScope memory(GetTemplateInstance());
    // Cleared before the teardown, so whatever the teardown calls back into finds no nested
    // instance here.
    m_pNested = nullptr;
    // Animations playing on the instance must not outlive it.
    if (gcUIDialogInstance* dialog = GetContainingDialog()) dialog->GetAnimationHandler().DeleteStates(nested);
    // Undoes SetNested, so the root no longer points at this widget when it is destroyed.
    nested->GetRoot().SetOwner(nested);
    delete nested;
}

// Walks outward from the instance holding this widget. If A hosts B and a widget in B names A, the
// walk compares B, then A, and returns true.
bool gcUITemplateWidgetInstance::IsInsideTemplate(const gcUITemplate* t) const {
    const gcUITemplateInstance* inst = GetTemplateInstance();
    for (int depth = 0; inst && depth < kMaxNesting; ++depth) {
        if (inst->GetTemplate() == t) return true;
        const gcUITemplateWidgetInstance* c = inst->GetContainer();
        inst = c ? c->GetTemplateInstance() : nullptr;
    }
    // Deeper than any sane nesting counts as a repeat.
    return inst != nullptr;
}

void gcUITemplateWidgetInstance::Reset(cMemPool* pool, bool full) {
    if (full) gcUIWidgetInstance::Reset(pool, full);
    const gcUITemplateWidget* d = dcast<const gcUITemplateWidget*>(GetData());
    if (!d) {
        DeleteNested();
        return;
    }
    const gcUIInstanceMemoryScope memory(GetTemplateInstance());
    // The same template keeps its instance, which is merely reset below; a changed or cleared one
    // deletes it first.
    if (!m_pNested || m_pNested->GetTemplateHandle() != d->m_template) {
        DeleteNested();
        const gcUITemplate* t = d->m_template.Get();
        // A template met again on the way up would nest itself without end.
        if (t && !IsInsideTemplate(t)) {
            auto* nested = static_cast<gcUITemplateInstance*>(gcUITemplateInstance::New(pool, this));
            if (nested) {
                SetNested(nested);
                // Raised before spawning and lowered only around the one full reset below, then
                // raised again.
                nested->SetTemplateFlag(gcUITemplateInstance::kResetsBlocked, true);
                nested->OnSpawned(t, pool);
            }
        }
    }
    if (m_pNested) {
        m_pNested->SetTemplateFlag(gcUITemplateInstance::kResetsBlocked, false);
        m_pNested->Reset(pool, true);
        m_pNested->SetTemplateFlag(gcUITemplateInstance::kResetsBlocked, true);
        // Must follow the reset, which rebuilds the values from the template and would overwrite
        // what the initializers set.
        for (int i = 0; i < d->m_initializers.GetSize(); ++i)
            if (const gcUIPropertyInitializer* init = d->m_initializers.Get(i)) init->Set(m_pNested);
        const gcUIGroupInstance& root = m_pNested->GetRoot();
        // OnUpdateMouse enters the nested tree only with this flag up, so a nested root or child
        // that wants the mouse has to raise it here.
        if (root.WantsMouse() || root.ChildrenWantMouse()) SetWidgetFlag(kChildrenWantMouse, true);
    }
}

const gcUIProperty* gcUITemplateWidgetInstance::FindProperty(const Message& name) const {
    // Uses the live instance's template, not the data's, so the result is null while nothing is
    // nested.
    const gcUITemplate* t = m_pNested ? m_pNested->GetTemplate() : nullptr;
    return t ? t->FindProperty(name) : nullptr;
}

// --- Messages and passes ---------------------------------------------------------------------

float gcUITemplateWidgetInstance::Send(const Message& message, const gcEventParams& params,
                                       const gcEventStackData& stack) {
    const float r = gcUIWidgetInstance::Send(message, params, stack);
    // A nonzero reaction from the widget itself ends the message; 0.0 means unhandled and lets the
    // nested instance try.
    if (r != 0.0f || !m_pNested) return r;
    gcEventParams inner = params;
    // Inside the nested template, participant 0 is the nested instance; the caller's parameters
    // stay as they were because a copy is changed.
    inner.m_pParticipants[0] = m_pNested;
    return m_pNested->Send(message, inner, stack);
}

void gcUITemplateWidgetInstance::OnWrite(cOutStream& out) const {
    // Writes no marker when nothing is nested, so the reading widget must have a nested instance
    // exactly when the writing one had.
    if (m_pNested) m_pNested->Write(out);
}

void gcUITemplateWidgetInstance::OnRead(cInStream& in) {
    // A nested form that does not read fails the widget's as a short stream does.
    if (m_pNested && !m_pNested->Read(in)) in.SetUnderflow(true);
}

void gcUITemplateWidgetInstance::SetDirtySizeRecurse() {
    gcUIWidgetInstance::SetDirtySizeRecurse();
    if (m_pNested) m_pNested->GetRoot().SetDirtySizeRecurse();
}

void gcUITemplateWidgetInstance::OnOpened() {
    if (m_pNested) m_pNested->OnOpened();
    gcUIWidgetInstance::OnOpened();
}

void gcUITemplateWidgetInstance::OnClosed() {
    if (m_pNested) m_pNested->OnClosed();
    gcUIWidgetInstance::OnClosed();
}

void gcUITemplateWidgetInstance::OnAddedToWorld(eWorld* world) {
    if (m_pNested) m_pNested->AddToWorld(world);
    gcUIWidgetInstance::OnAddedToWorld(world);
}

void gcUITemplateWidgetInstance::OnRemoveFromWorld() {
    if (m_pNested) m_pNested->RemoveFromWorld();
    gcUIWidgetInstance::OnRemoveFromWorld();
}

void gcUITemplateWidgetInstance::OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    if (m_pNested && ShouldUpdateFocusedChildren()) m_pNested->UpdateFocused(dt, stack);
    gcUIWidgetInstance::OnUpdateFocused(dt, stack);
}

void gcUITemplateWidgetInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    if (m_pNested) {
        // The state machine and the instance's own appearance step run even while the widget is
        // hidden; only the root's pass further down needs it visible. That pass is called
        // separately, hence the false for recursion.
        if (m_pNested->StateMachineNeedsUpdate()) m_pNested->UpdateStateMachine(dt, stack);
        // The handlers above may have reset this widget and with it the instance.
        if (m_pNested) m_pNested->UpdateAppearance(dt, false, stack);
        if (m_pNested && IsVisible() && ShouldUpdateAppearanceChildren()) m_pNested->GetRoot().UpdateAppearance(dt, stack);
    }
    gcUIWidgetInstance::OnUpdateAppearance(dt, stack);
}

void gcUITemplateWidgetInstance::OnUpdateMouse(const mOCS& world, float opacity) {
    gcUIWidgetInstance::OnUpdateMouse(world, opacity);
    if (m_pNested && ChildrenWantMouse()) m_pNested->GetRoot().UpdateMouse(world, opacity);
}

void gcUITemplateWidgetInstance::OnShow(bool force) {
    if (m_pNested) {
        gcUIGroupInstance& root = m_pNested->GetRoot();
        // The root is given its own wish again, not this widget's state, so a root that wants to
        // be hidden is not forced visible by its host.
        root.Show(root.WantsVisible(), force);
    }
    gcUIWidgetInstance::OnShow(force);
}

void gcUITemplateWidgetInstance::OnEnable(bool force) {
    if (m_pNested) {
        gcUIGroupInstance& root = m_pNested->GetRoot();
        root.Enable(root.WantsEnable(), force);
    }
    gcUIWidgetInstance::OnEnable(force);
}

void gcUITemplateWidgetInstance::OnFocus(bool focus) {
    // Focus is passed on as it is, unlike visibility and enabling, where the root's own wish
    // counts.
    if (m_pNested) m_pNested->GetRoot().Focus(focus);
    gcUIWidgetInstance::OnFocus(focus);
}

// --- Sizing, copying and drawing -------------------------------------------------------------

void gcUITemplateWidgetInstance::OnPreUpdateSize() {
    if (!m_pNested) return;
    gcUIGroupInstance& root = m_pNested->GetRoot();
    // Brings the nested root up to date first, because OnUpdateSize takes this widget's box from
    // the root's bounds.
    if (root.IsDirtySize() || root.IsDirtyChildrenSize() || root.IsDirtyChildrenXform()) root.UpdateSize(true);
}

void gcUITemplateWidgetInstance::OnUpdateSize() {
    // The nested root's box stands for the widget, whatever its own children gave.
    m_bounds.SetEmpty();
    if (!m_pNested) return;
    const gcUIGroupInstance& root = m_pNested->GetRoot();
    if (root.GetBounds().IsEmpty()) return;
    // Carries the box from the root's space into this widget's: a root box from 0 to 10 in x, with
    // the root moved by 5, gives 5 to 15.
    m_bounds.Xform(root.GetBounds(), root.GetLocalToParent());
}

void gcUITemplateWidgetInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    if (!m_pNested) return;
    gcUIGroupInstance& root = m_pNested->GetRoot();
    if (root.IsDirtyState() || root.IsDirtyChildrenState()) root.UpdateState();
    // The nested root marked this widget on its way up; own children that are dirty
    // still need the copy that follows.
    for (const gcUIWidgetInstance* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c->IsDirtyState() || c->IsDirtyChildrenState()) return;
    // Reached only when no own child is dirty, and the nested root was copied above if it needed
    // it, so nothing below this widget still waits.
    SetWidgetFlag(kDirtyChildrenState, false);
}

void gcUITemplateWidgetInstance::OnRefTextures(eDrawContext& dc, bool on) const {
    gcUIWidgetInstance::OnRefTextures(dc, on);
    if (m_pNested) m_pNested->GetRoot().RefTextures(dc, on);
}

void gcUITemplateWidgetInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    gcUIWidgetInstance::OnDraw(dc, camera, world, opacity);
    // Over the widget's own children.
    if (m_pNested) m_pNested->GetRoot().Draw(dc, camera, world, opacity);
}
