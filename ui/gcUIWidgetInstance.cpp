// The live widget base: tree and draw order, resets that build the children from
// data, dirty marking, the focused and appearance passes, messages, showing,
// enabling, focusing, confirm and back, the widget's 2-D sound and the stream form.
#include "ui/gcUIWidgetInstance.h"

#include <cmath>
#include <cstdio>

#include "audio/eSoundEffect.h"
#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "core/cType.h"
#include "script/gcEvent.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "ui/gcUI.h"
#include "ui/gcUIChildRing.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

// Abstract: resets make only the kinds.
cDEFINE_TYPE_NO_FACTORY(gcUIWidgetInstance, cBase, 516311187u, "UI Widget Instance", nullptr, nullptr, 0, 0);

namespace {

// The numbers used in this unit are 20 confirm, 21 back, 22 shown, 23 hidden, 24 focus gained, 25
// focus lost, 26 appearance update and 27 focused update.
gcMessageRef WidgetSystemMessage(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

}  // namespace

// Empty bounds make GetSize report zero until something fills them.
gcUIWidgetInstance::gcUIWidgetInstance(cBase* owner) : cBase(owner) { m_bounds.SetEmpty(); }

// The sound is cut at once, then the children go, and last the widget leaves its parent's ring and
// the template instance.
gcUIWidgetInstance::~gcUIWidgetInstance() {
    StopSound(true);
    DeleteAllChildren();
    Detach();
}

// The caller's buffer must hold at least 4 characters, the room the placeholder and its terminator
// take when there is no data. A null buffer is ignored.
void gcUIWidgetInstance::GetName(char* out) const {
    if (!out) return;
    if (m_pData)
        m_pData->GetName(out);
    else
        snprintf(out, 4, "???");
}

// Copies data, flags, transform and draw state. The tree links, the dialog, the resolved anchor
// pointers and the playing sound stay those of this widget.
void gcUIWidgetInstance::AssignWidgetInstance(const gcUIWidgetInstance& o) {
    m_handle = o.m_handle;
    m_pData = o.m_pData;
    m_nFlags = o.m_nFlags;
    m_nPivotOrigin = o.m_nPivotOrigin;
    for (int i = 0; i < 2; ++i) {
        m_ownEdges[i] = o.m_ownEdges[i];
        m_targetEdges[i] = o.m_targetEdges[i];
    }
    m_bounds = o.m_bounds;
    m_position = o.m_position;
    m_rotation = o.m_rotation;
    m_scale = o.m_scale;
    m_pivot = o.m_pivot;
    m_anchorOffset = o.m_anchorOffset;
    m_drawPositionOffset = o.m_drawPositionOffset;
    m_drawRotationOffset = o.m_drawRotationOffset;
    m_drawScale = o.m_drawScale;
    m_fOpacity = o.m_fOpacity;
    m_drawState = o.m_drawState;
}

// Keeps handle and data in step; null data empties the handle. Nothing else is taken from the data
// until Reset.
void gcUIWidgetInstance::SetData(gcUIWidget* data) {
    m_pData = data;
    m_handle = data ? data->GetHandle() : cSubHandleT<gcUIWidget>();
}

// --- Tree ------------------------------------------------------------------------------------

using gcUIInstanceRing = gcUIChildRing<gcUIWidgetInstance>;

gcUIWidgetInstance* gcUIWidgetInstance::GetPrevSibling() const { return gcUIInstanceRing::Prev(GetParent(), this); }

gcUIWidgetInstance* gcUIWidgetInstance::GetNextSibling() const { return gcUIInstanceRing::Next(GetParent(), this); }

// Moves the child out of any earlier parent's ring and appends it here. Just the child is given to
// the template instance, not the widgets below it.
void gcUIWidgetInstance::AddWidget(gcUIWidgetInstance* child) {
    if (!child || child == this || child->GetParent() == this) return;
    gcUIInstanceRing::Unlink(child->GetParent(), child);
    child->SetOwner(this);
    gcUIInstanceRing::Insert(this, child, nullptr);
    if (m_pTemplateInstance) m_pTemplateInstance->AddWidget(child);
}

void gcUIWidgetInstance::Detach() {
    // The parent is fetched once, since SetOwner(nullptr) would make a second look-up return null.
    gcUIWidgetInstance* parent = GetParent();
    gcUIInstanceRing::Unlink(parent, this);
    if (parent) SetOwner(nullptr);
    if (m_pTemplateInstance) m_pTemplateInstance->RemoveWidget(this);
}

// Each child's destructor detaches it, which advances m_pFirstChild until the ring is empty.
void gcUIWidgetInstance::DeleteAllChildren() {
    while (gcUIWidgetInstance* c = m_pFirstChild) delete c;
}

int gcUIWidgetInstance::FindChildIndex(const gcUIWidgetInstance* child) const {
    return gcUIInstanceRing::IndexOf(this, child);
}

gcUIWidgetInstance* gcUIWidgetInstance::GetChildByIndex(int index) const { return gcUIInstanceRing::At(this, index); }

// Draw order is the position in the parent's ring, counted from 0; a widget without a parent gets
// -1.
int gcUIWidgetInstance::GetDrawOrder() const {
    const gcUIWidgetInstance* parent = GetParent();
    return parent ? parent->FindChildIndex(this) : -1;
}

bool gcUIWidgetInstance::SetDrawOrder(int order) {
    gcUIWidgetInstance* parent = GetParent();
    if (!parent) return false;
    // Out of the ring; then before the child now at that position, or at the end.
    gcUIInstanceRing::Unlink(parent, this);
    // The position counts the siblings without this widget. Moving A to 1 in A, B, C leaves B, C;
    // child 1 is then C, and inserting before it gives B, A, C, where A is indeed at 1.
    gcUIWidgetInstance* before = order <= 0 ? parent->m_pFirstChild : parent->GetChildByIndex(order);
    gcUIInstanceRing::Insert(parent, this, before);
    return true;
}

// --- Queries ---------------------------------------------------------------------------------

gcUI* gcUIWidgetInstance::GetUI() const {
    // The dialog's own UI comes first; the current one serves widgets whose dialog is missing or
    // has none.
    if (m_pDialog && m_pDialog->GetUI()) return m_pDialog->GetUI();
    return gcUI::s_pCurrent;
}

gcUITemplateWidgetInstance* gcUIWidgetInstance::GetContainer() const {
    return m_pTemplateInstance ? m_pTemplateInstance->GetContainer() : nullptr;
}

gcUIDialogInstance* gcUIWidgetInstance::GetContainingDialog() const {
    // Goes outwards through nested templates: a template instance that is no dialog is left
    // through the widget that contains it, into the template instance which that widget belongs
    // to.
    const gcUITemplateInstance* t = m_pTemplateInstance;
    // Containers nest no deeper than the templates do; the walk is bounded all the same.
    for (int depth = 0; t && depth < 64; ++depth) {
        if (gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(const_cast<gcUITemplateInstance*>(t))) return d;
        const gcUITemplateWidgetInstance* c = t->GetContainer();
        t = c ? c->GetTemplateInstance() : nullptr;
    }
    return nullptr;
}

gcUIWidgetInstance* gcUIWidgetInstance::GetNeighbor(int direction) const {
    // Neighbours are kept as handles in the data, so each call resolves them against the live
    // widgets, and a direction outside 0 to 3 gives null.
    if (!m_pData || !m_pTemplateInstance || direction < 0 || direction >= gcUIWidget::kNumNeighbors) return nullptr;
    return m_pTemplateInstance->GetWidget(m_pData->m_neighbors[direction]);
}

gcUIWidgetInstance* gcUIWidgetInstance::GetOuterMostFocusable() const {
    gcUIWidgetInstance* parent = GetParent();
    if (CanFocus()) {
        // A focusable parent that does not hand focus to its children takes it in their place.
        if (parent && parent->CanFocus() && !parent->ShouldFocusChildren()) return parent;
        return const_cast<gcUIWidgetInstance*>(this);
    }
    // For a widget that cannot take focus, climbs to the first focusable ancestor whose own parent
    // is not focusable. With a focusable parent and grandparent below a root that is not, the
    // parent is passed over and the grandparent returned.
    for (gcUIWidgetInstance* w = parent; w; w = w->GetParent()) {
        gcUIWidgetInstance* up = w->GetParent();
        if (w->CanFocus() && (!up || !up->CanFocus())) return w;
    }
    return nullptr;
}

mVec3 gcUIWidgetInstance::GetSize() const {
    mVec3 s(0.0f, 0.0f, 0.0f);
    // Empty bounds have no meaningful difference between max and min, so the size stays zero.
    if (!m_bounds.IsEmpty()) m_bounds.GetSize(&s);
    return s;
}

// Several bits may be passed together, as Reset does with the wish and the effective flag.
void gcUIWidgetInstance::SetWidgetFlag(int flags, bool on) {
    if (on)
        m_nFlags |= static_cast<unsigned int>(flags);
    else
        m_nFlags &= ~static_cast<unsigned int>(flags);
}

// --- Resets ----------------------------------------------------------------------------------

void gcUIWidgetInstance::Reset(cMemPool* pool, bool) {
    m_anchorOffset.Zero();
    m_drawPositionOffset.Zero();
    m_drawRotationOffset.Zero();
    m_drawScale = mVec3::One();
    // Cleared for every reset. For a child, the parent's ResetChildren resolves them again once
    // all its children exist.
    m_pAnchors[0] = m_pAnchors[1] = nullptr;
    // Without data the widget falls back to fixed defaults, loses all its flags and children, and
    // returns without marking itself dirty.
    if (!m_pData) {
        m_handle.Empty();
        m_nFlags = 0;
        m_position.Zero();
        m_rotation.Zero();
        m_scale = mVec3::One();
        m_nPivotOrigin = 5;
        m_pivot.Zero();
        m_fOpacity = 1.0f;
        for (int i = 0; i < 2; ++i) m_ownEdges[i] = m_targetEdges[i] = 0;
        DeleteAllChildren();
        return;
    }
    const gcUIWidget& d = *m_pData;
    m_handle = d.GetHandle();
    const bool visible = (d.m_nFlags & gcUIWidget::kVisible) != 0;
    const bool enabled = (d.m_nFlags & gcUIWidget::kEnabled) != 0;
    // The wish and the effective flag both take the data's value directly. Show and Enable are not
    // called, so a reset sends no shown or hidden message from here.
    SetWidgetFlag(kVisible | kWantsVisible, visible);
    SetWidgetFlag(kEnabled | kWantsEnabled, enabled);
    SetWidgetFlag(kFocusable, (d.m_nFlags & gcUIWidget::kFocusable) != 0);
    // Cached here so the update passes test a bit instead of searching the handlers; a handler
    // added to the data later counts from the next reset.
    SetWidgetFlag(kHasUpdateFocused, d.HasUpdateFocused());
    SetWidgetFlag(kHasUpdateAppearance, d.HasUpdateAppearance());
    m_position = d.m_position;
    m_rotation = d.m_rotation;
    m_scale = d.m_scale;
    m_nPivotOrigin = d.m_nPivotOrigin;
    m_pivot = d.m_pivot;
    m_fOpacity = d.m_fOpacity;
    for (int i = 0; i < 2; ++i) {
        m_ownEdges[i] = d.m_ownEdges[i];
        m_targetEdges[i] = d.m_targetEdges[i];
    }
    // The children come after this widget's own state, and the dirty marks last, so that they also
    // cover the children just made.
    ResetChildren(pool);
    SetDirtyXformSize();
}

void gcUIWidgetInstance::ResetChildren(cMemPool* pool) {
    // Without a template every existing child counts as stale and is deleted.
    const gcUITemplate* t = m_pTemplateInstance ? m_pTemplateInstance->GetTemplate() : nullptr;
    // Stale children, at most a fixed list's worth per pass, until none is left.
    for (;;) {
        // Collected first and deleted afterwards, because deleting during the walk would cut the
        // link to the next sibling.
        gcUIWidgetInstance* stale[kMaxStaleChildren];
        int n = 0;
        for (gcUIWidgetInstance* c = m_pFirstChild; c && n < kMaxStaleChildren; c = c->GetNextSibling())
            if (!t || !t->GetSubObject(c->m_handle, 0)) stale[n++] = c;
        for (int i = 0; i < n; ++i) delete stale[i];
        // A list that did not fill up means the walk reached the end of the ring. A full one may
        // have stopped early, so another pass follows.
        if (n < kMaxStaleChildren) break;
    }
    int j = 0;
    for (gcUIWidget* d = m_pData ? m_pData->GetFirstChild() : nullptr; d; d = d->GetNextSibling(), ++j) {
        const cType* type = d->GetInstanceType();
        // A live widget already known under the handle is reused rather than rebuilt, wherever in
        // the template instance it sits now.
        gcUIWidgetInstance* w = m_pTemplateInstance ? m_pTemplateInstance->GetWidget(d->GetHandle()) : nullptr;
        // This widget or one above it (the root's handle, say) can never become its
        // own child: such a handle finds nothing here.
        for (const gcUIWidgetInstance* up = this; w && up; up = up->GetParent())
            if (up == w) w = nullptr;
        // Data that changed its kind under the same handle needs a live widget of another class,
        // so the old one goes together with its children.
        if (w && w->GetType() != type) {
            delete w;
            w = nullptr;
        }
        if (!w) {
            w = type ? static_cast<gcUIWidgetInstance*>(type->New(pool, nullptr)) : nullptr;
            // When no widget can be made the loop ends here, and the data children after this one
            // are not processed.
            if (!w) break;
            w->m_pDialog = m_pDialog;
            // The handle has to be set before AddWidget, which gives the child to the template
            // instance, where widgets are looked up by handle.
            w->SetData(d);
            AddWidget(w);
        } else {
            // The match was made by handle, so the data pointer is renewed in case another data
            // object now carries it.
            w->m_pData = d;
            w->m_pDialog = m_pDialog;
            // Data moved to this parent takes its live widget along.
            AddWidget(w);
        }
        // Resetting the child runs ResetChildren on it in turn, which builds the whole subtree
        // depth first.
        w->Reset(pool, true);
        // Placing each child at its data position makes the draw order follow the data, even for
        // reused widgets that stood elsewhere.
        w->SetDrawOrder(j);
    }
    bool wantMouse = false;
    // A second pass, because an anchor may name a sibling that comes later in the data and did not
    // exist during the first.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) {
        for (int axis = 0; axis < 2; ++axis) {
            c->m_pAnchors[axis] = c->m_pData && m_pTemplateInstance
                                      ? m_pTemplateInstance->GetWidget(c->m_pData->m_anchors[axis])
                                      : nullptr;
        }
        // The children have been reset by now and their own flags are final, so the result covers
        // the whole subtree and not just direct children.
        wantMouse = wantMouse || c->WantsMouse() || c->ChildrenWantMouse();
    }
    SetWidgetFlag(kChildrenWantMouse, wantMouse);
}

// --- Dirty marking ---------------------------------------------------------------------------

void gcUIWidgetInstance::MarkAncestors(unsigned int bits) {
    // Runs all the way to the top without stopping at ancestors that already have the bits, then
    // tells the dialog.
    for (gcUIWidgetInstance* p = GetParent(); p; p = p->GetParent()) p->m_nFlags |= bits;
    if (m_pDialog) m_pDialog->SetDirtyState();
}

void gcUIWidgetInstance::SetDirtyState() {
    // A set bit means the ancestors were told when it was set, so repeated calls between two
    // updates cost one test.
    if (m_nFlags & kDirtyState) return;
    m_nFlags |= kDirtyState;
    MarkAncestors(kDirtyChildrenState);
}

void gcUIWidgetInstance::SetDirtyXform() {
    if ((m_nFlags & (kDirtyXform | kDirtyState)) == (kDirtyXform | kDirtyState)) return;
    m_nFlags |= kDirtyXform | kDirtyState;
    // Ancestors also get kDirtySize, as moving a child can change the extent of what contains it;
    // the widget's own children are not marked.
    MarkAncestors(kDirtySize | kDirtyChildrenXform | kDirtyChildrenSize | kDirtyChildrenState);
}

void gcUIWidgetInstance::SetDirtySize() {
    // Both bits are needed to return early, because MarkAncestors can set kDirtySize alone on a
    // widget whose other children have not been reached.
    if ((m_nFlags & (kDirtySize | kDirtyState)) == (kDirtySize | kDirtyState)) return;
    SetDirtySizeRecurse();
    MarkAncestors(kDirtySize | kDirtyChildrenSize | kDirtyChildrenState);
}

// A size change also goes downwards, since a child may take its size from its parent. Ancestors
// are left to SetDirtySize, which marks them once after the recursion.
void gcUIWidgetInstance::SetDirtySizeRecurse() {
    m_nFlags |= kDirtySize | kDirtyState;
    if (m_pFirstChild) m_nFlags |= kDirtyChildrenSize | kDirtyChildrenState;
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling())
        if ((c->m_nFlags & (kDirtySize | kDirtyState)) != (kDirtySize | kDirtyState)) c->SetDirtySizeRecurse();
}

// `stored` is the size member of the derived kind, overwritten in place. Going from (100, 20) to
// (100, 30) sets the Y flag alone, marks the size dirty and returns true; an equal size changes
// nothing.
bool gcUIWidgetInstance::UpdateLocalSize(mVec2& stored, const mVec2& size) {
    if (stored == size) return false;
    if (stored.x != size.x) m_nFlags |= kLocalSizeModifiedX;
    if (stored.y != size.y) m_nFlags |= kLocalSizeModifiedY;
    stored = size;
    SetDirtySize();
    return true;
}

// --- Messages and update passes --------------------------------------------------------------

float gcUIWidgetInstance::Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) {
    // Zero means not handled, and a handler that itself returns 0 looks the same to the caller.
    if (!m_pData || !m_pTemplateInstance) return 0.0f;
    const gcMessageHandler* h = m_pData->FindHandler(message);
    return h ? h->Process(params, stack) : 0.0f;
}

float gcUIWidgetInstance::SendSystem(int index, const gcEventStackData& stack, bool virtualSend) {
    const gcEventParams params(this, nullptr, nullptr);
    const Message message = WidgetSystemMessage(index);
    // The qualified call skips any override of Send in a derived kind and goes straight to the
    // handlers in the data.
    return virtualSend ? Send(message, params, stack) : gcUIWidgetInstance::Send(message, params, stack);
}

// Offers the message here, then to each ancestor, then to the template instance, until one returns
// something other than 0.
float gcUIWidgetInstance::SendRecursive(const Message& message, const gcEventParams& params,
                                        const gcEventStackData& stack) {
    const float r = Send(message, params, stack);
    if (r != 0.0f) return r;
    // The first participant must name whoever handles the message now, so it is replaced in a copy
    // and the caller's parameters stay as they were.
    gcEventParams up = params;
    if (gcUIWidgetInstance* parent = GetParent()) {
        up.m_pParticipants[0] = parent;
        return parent->SendRecursive(message, up, stack);
    }
    if (m_pTemplateInstance) {
        up.m_pParticipants[0] = m_pTemplateInstance;
        return m_pTemplateInstance->Send(message, up, stack);
    }
    return 0.0f;
}

void gcUIWidgetInstance::UpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    if (!IsFocused()) return;
    if (m_nFlags & kHasUpdateFocused) SendSystem(27, stack, ShouldSendVirtualUpdateFocused());
    // Tested again because the handler just run may have taken the focus away.
    if (IsFocused()) OnUpdateFocused(dt, stack);
}

void gcUIWidgetInstance::OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    if (!ShouldUpdateFocusedChildren()) return;
    // Each child tests its own focus, so unfocused branches end at their first widget.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->UpdateFocused(dt, stack);
}

void gcUIWidgetInstance::UpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    // The message goes out without a visibility test of this widget; in the base, being hidden
    // stops just the pass to the children.
    if (m_nFlags & kHasUpdateAppearance) SendSystem(26, stack, ShouldSendVirtualUpdateAppearance());
    OnUpdateAppearance(dt, stack);
}

void gcUIWidgetInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    if (!IsVisible() || !ShouldUpdateAppearanceChildren()) return;
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->UpdateAppearance(dt, stack);
}

// Here and in the three methods below the base does no more than pass the call on, so an override
// that leaves the base out cuts off its subtree.
void gcUIWidgetInstance::OnAddedToWorld(eWorld* world) {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->OnAddedToWorld(world);
}

void gcUIWidgetInstance::OnRemoveFromWorld() {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->OnRemoveFromWorld();
}

void gcUIWidgetInstance::OnOpened() {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->OnOpened();
}

void gcUIWidgetInstance::OnClosed() {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->OnClosed();
}

// --- Show, enable, focus ---------------------------------------------------------------------

void gcUIWidgetInstance::TellDialog(unsigned int oldFlags) {
    // The dialog gets the flags from before and after the change, so callers save the old word
    // first and call this once the new one is settled.
    if (m_pDialog) m_pDialog->OnWidgetChanged(this, oldFlags, m_nFlags);
}

bool gcUIWidgetInstance::Show(bool show, bool force) {
    const unsigned int old = m_nFlags;
    // The wish is stored even when the call then returns false. Show(true) under a hidden parent
    // changes nothing visible yet, but OnShow of the parent applies the wish when the parent
    // appears.
    SetWidgetFlag(kWantsVisible, show);
    const gcUIWidgetInstance* parent = GetParent();
    const bool effective = show && (!parent || parent->IsVisible());
    if (!force && effective == IsVisible()) return false;
    SetWidgetFlag(kVisible, effective);
    SetDirtyXformSize();
    OnShow(force);
    // Sent when the effective state is what was asked for. A child hidden just because its parent
    // was hidden still wants to be visible and gets no message 23.
    if (IsVisible() == WantsVisible()) SendSystem(IsVisible() ? 22 : 23, gcEventStackData());
    TellDialog(old);
    return true;
}

void gcUIWidgetInstance::OnShow(bool force) {
    if (!IsVisible()) StopSound(true);
    // Each child is shown by its own wish, so one hidden on purpose stays hidden when its parent
    // appears. `force` is carried down to refresh the whole subtree.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Show(c->WantsVisible(), force);
}

bool gcUIWidgetInstance::Enable(bool enable, bool force) {
    const unsigned int old = m_nFlags;
    // As in Show, the wish outlasts a disabled parent, and OnEnable of that parent brings it back
    // into effect.
    SetWidgetFlag(kWantsEnabled, enable);
    const gcUIWidgetInstance* parent = GetParent();
    const bool effective = enable && (!parent || parent->IsEnabled());
    if (!force && effective == IsEnabled()) return false;
    SetWidgetFlag(kEnabled, effective);
    OnEnable(force);
    // OnEnable may have changed the state again; the dialog is told when the state set here still
    // stands.
    if (IsEnabled() == effective) TellDialog(old);
    return true;
}

void gcUIWidgetInstance::OnEnable(bool force) {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Enable(c->WantsEnable(), force);
}

bool gcUIWidgetInstance::Focus(bool focus) {
    // Losing focus is accepted even if the widget can no longer take it; gaining it requires
    // CanFocus.
    if (IsFocused() == focus || (focus && !CanFocus())) return false;
    const unsigned int old = m_nFlags;
    SetWidgetFlag(kFocused, focus);
    SetDirtyState();
    OnFocus(focus);
    // OnFocus may reverse the change. Then neither the message nor the dialog call is made, and
    // the caller sees false.
    if (IsFocused() != focus) return false;
    SendSystem(focus ? 24 : 25, gcEventStackData());
    TellDialog(old);
    return true;
}

void gcUIWidgetInstance::OnFocus(bool focus) {
    if (!ShouldFocusChildren()) return;
    // Children follow their parent's focus in both directions, each subject to its own CanFocus
    // when gaining it.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Focus(focus);
}

// Changes the flag and tells the dialog; a focus the widget holds at this moment is not dropped
// here.
void gcUIWidgetInstance::SetFocusable(bool focusable) {
    if (IsFocusable() == focusable) return;
    const unsigned int old = m_nFlags;
    SetWidgetFlag(kFocusable, focusable);
    TellDialog(old);
}

void gcUIWidgetInstance::CaptureFocus(bool capture) {
    if (CapturesFocus() == capture) return;
    // Capturing requires the focus, while releasing the capture is possible without it.
    if (!capture || IsFocused()) SetWidgetFlag(kCapturesFocus, capture);
}

// --- Confirm and back ------------------------------------------------------------------------

bool gcUIWidgetInstance::OnConfirm(const gcEventStackData& stack, unsigned int) { return SendSystem(20, stack) != 0.0f; }

bool gcUIWidgetInstance::OnBack(const gcEventStackData& stack, unsigned int) { return SendSystem(21, stack) != 0.0f; }

// Tries this widget, then hands the request to a parent whose data ask for their children's
// confirms. The parent runs the same tests, so a hidden or disabled one ends the chain.
bool gcUIWidgetInstance::Confirm(const gcEventStackData& stack, unsigned int flags) {
    if (!IsVisible() || !IsEnabled()) return false;
    if (OnConfirm(stack, flags)) return true;
    // Bit 0x1 keeps the request with this widget: an unhandled one is not offered to the parent.
    if (flags & 0x1) return false;
    gcUIWidgetInstance* parent = GetParent();
    if (parent && parent->m_pData && (parent->m_pData->m_nFlags & gcUIWidget::kTakesChildConfirm))
        return parent->Confirm(stack, flags);
    return false;
}

// Takes the same path as Confirm, but the parent's kTakesChildBack decides, so a container can
// take one kind of request and refuse the other.
bool gcUIWidgetInstance::Back(const gcEventStackData& stack, unsigned int flags) {
    if (!IsVisible() || !IsEnabled()) return false;
    if (OnBack(stack, flags)) return true;
    if (flags & 0x1) return false;
    gcUIWidgetInstance* parent = GetParent();
    if (parent && parent->m_pData && (parent->m_pData->m_nFlags & gcUIWidget::kTakesChildBack))
        return parent->Back(stack, flags);
    return false;
}

// --- Sound -----------------------------------------------------------------------------------

bool gcUIWidgetInstance::PlaySound(cHandleT<eSoundEffect> effect, cTimeValue start, int channel) {
    // Matches OnShow, which stops the sound of a widget that becomes hidden.
    if (!IsVisible()) return false;
    // The channel is kept in one byte, so 256 becomes 0. 255 is the value StopSound leaves behind
    // when nothing plays.
    const unsigned char byte = static_cast<unsigned char>(channel);
    if (byte == m_nSoundChannel) {
        const eSound* playing = m_sound.Get();
        // A sound still playing on the same channel is not restarted; a request on another channel
        // replaces it.
        if (playing && playing->IsPlaying()) return false;
    }
    StopSound(false);
    const eSoundEffect* e = effect.Get();
    if (!e) return false;
    // Unless flag 0x1 is set, the start must lie from 0 up to but not including the estimated
    // length. The previous sound has been stopped by this point even if the request is refused.
    if (!e->GetFlag(0x1) && (start < cTimeValue(0) || !(start < e->GetLengthEstimate()))) return false;
    // Set after StopSound, which resets the channel to 255.
    m_nSoundChannel = byte;
    m_sound = eSound::Play2D(eSound::ePlayInfo(effect, start));
    return static_cast<bool>(m_sound);
}

// Dropping the handle and the channel together lets the next PlaySound start on any channel, even
// if this sound is still fading.
void gcUIWidgetInstance::StopSound(bool immediate) {
    if (eSound* s = m_sound.Get()) s->Stop(immediate);
    m_sound = eSound2DHandle();
    m_nSoundChannel = 255;
}

// --- Stream form -----------------------------------------------------------------------------

namespace {

void WriteWidgetVec(cOutStream& out, const mVec3& v) {
    const float f[3] = {v.x, v.y, v.z};
    out.WriteRaw(12, f);
}

// A value that is not finite keeps the member's value.
void ReadWidgetVec(cInStream& in, mVec3& v) {
    float f[3] = {0.0f, 0.0f, 0.0f};
    in.ReadRaw(12, f);
    // A short read leaves the whole vector alone, while the test below works per component: a bad
    // y keeps the old y and still takes x and z.
    if (in.IsUnderflow()) return;
    for (int i = 0; i < 3; ++i)
        if (cIsFinite(f[i])) v[i] = f[i];
}

}  // namespace

// Read takes the fields in exactly this order, so a change in one needs the same change in the
// other. No child count or child handle is written: both sides must hold the same tree in the same
// ring order.
void gcUIWidgetInstance::Write(cOutStream& out) const {
    out.Write(m_nFlags & kStreamMask, 32, false);
    out.Write(m_nPivotOrigin, 8, false);
    const mVec3* vecs[10] = {&m_bounds.min, &m_bounds.max, &m_position, &m_rotation, &m_scale, &m_pivot,
                             &m_anchorOffset, &m_drawPositionOffset, &m_drawRotationOffset, &m_drawScale};
    for (const mVec3* v : vecs) WriteWidgetVec(out, *v);
    out.WriteRaw(4, &m_fOpacity);
    for (int axis = 0; axis < 2; ++axis) {
        out.Write(m_ownEdges[axis], 8, false);
        out.Write(m_targetEdges[axis], 8, false);
        // One bit says whether an anchor follows, and the anchor goes out as its handle, since a
        // pointer means nothing to the reader.
        out.Write(m_pAnchors[axis] != nullptr);
        if (m_pAnchors[axis]) out.Write(m_pAnchors[axis]->m_handle.GetValue(), 32, false);
    }
    OnWrite(out);
    for (const gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Write(out);
}

bool gcUIWidgetInstance::Read(cInStream& in) {
    unsigned int flags = 0;
    in.Read(flags, 32, false);
    unsigned char origin = 0;
    in.Read(origin, 8, false);
    // Nothing in the widget has been changed yet; after this point a failed read leaves it partly
    // updated.
    if (in.IsUnderflow()) return false;
    // Bits outside kStreamMask are not part of the stream and keep their local values.
    m_nFlags = (m_nFlags & ~kStreamMask) | (flags & kStreamMask);
    m_nPivotOrigin = origin;
    mVec3* vecs[10] = {&m_bounds.min, &m_bounds.max, &m_position, &m_rotation, &m_scale, &m_pivot,
                       &m_anchorOffset, &m_drawPositionOffset, &m_drawRotationOffset, &m_drawScale};
    for (mVec3* v : vecs) ReadWidgetVec(in, *v);
    float opacity = 0.0f;
    in.ReadRaw(4, &opacity);
    if (in.IsUnderflow()) return false;
    if (cIsFinite(opacity)) m_fOpacity = opacity;
    for (int axis = 0; axis < 2; ++axis) {
        in.Read(m_ownEdges[axis], 8, false);
        in.Read(m_targetEdges[axis], 8, false);
        bool has = false;
        in.Read(has);
        unsigned int sub = 0;
        if (has) in.Read(sub, 32, false);
        if (in.IsUnderflow()) return false;
        // The handle is resolved against this side's live widgets, so an unknown one leaves the
        // axis without a resolved anchor.
        m_pAnchors[axis] = has && m_pTemplateInstance ? m_pTemplateInstance->GetWidget(cSubHandleT<gcUIWidget>(sub))
                                                      : nullptr;
    }
    // The derived kind's data sit between the base fields and the children, in the place where
    // Write calls OnWrite.
    OnRead(in);
    if (in.IsUnderflow()) return false;
    // The next sizing pass rebuilds bounds and anchor offsets from what was read.
    m_nFlags &= ~0x3F00u;
    // These calls return early when their bits are already on, so the flags are cleared first;
    // otherwise the ancestors and the dialog might not be told.
    SetDirtyXform();
    SetDirtySize();
    SetDirtyState();
    // Children read in ring order, and the first failure ends the whole read, because the position
    // in the stream is then lost for those that follow.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling())
        if (!c->Read(in)) return false;
    return true;
}
