// Open dialogs in their layer: attaching to the update list or a parent, the
// pausing and system-modal counts, destruction into the destroyed ring and the
// unlinking when freed.
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "game/gcPlayer.h"
#include "ui/gcUI.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUITemplateInstance.h"

using gcChildRing = gcUpdateRing;  // children hang from their parent through the update links

gcUIDialogInstance::~gcUIDialogInstance() {
    // Children are freed on their own (Destroy put them in the destroyed ring first);
    // one freed after its parent must find no way back to it.
    while (m_pFirstChild) m_pFirstChild->Detach();
    Detach();
    if (m_pUI) {
        gcFocusRing::Remove(m_pUI->m_pFirstFocus, this);
        gcDrawRing::Remove(m_pUI->m_pFirstDraw, this);
        m_pUI->RemoveFromDrawListCmd(this);
        gcDestroyedRing::Remove(m_pUI->m_pFirstDestroyed, this);
    }
}

void gcUIDialogInstance::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->OnMemPoolReset(pool, flags);
    const gcUITemplate* t = GetTemplate();
    if (!t || cObject::WillBeDeleted(t, pool, flags)) Destroy();
}

void gcUIDialogInstance::OnOpened(gcUI* ui, gcUIDialogInstance* parent, const cBaseArrayT<gcMessageHandler*>*,
                                  const gcEventParams&, const gcEventStackData&) {
    m_pUI = ui;
    m_nFlags = (m_nFlags | kOpening) & ~kClosing;
    AttachTo(parent);
    m_nFlags &= ~kOpening;
}

void gcUIDialogInstance::OnClosed(const cBaseArrayT<gcMessageHandler*>*, const gcEventParams&,
                                  const gcEventStackData&) {
    if (IsClosing() || NeedsDestroy()) return;
    m_nFlags = (m_nFlags | kClosing) & ~kOpening;
    Detach();
    Destroy();
}

bool gcUIDialogInstance::IsSystemModal() const {
    const gcUIDialog* t = GetDialogTemplate();
    return t && t->IsSystemModal();
}

bool gcUIDialogInstance::DrawsOverFaders() const {
    const gcUIDialog* t = GetDialogTemplate();
    return t && (t->GetDialogFlags() & gcUIDialog::kDrawOverFaders) != 0;
}

gcUIDialogInstance* gcUIDialogInstance::FindLastNonClosingChild() const {
    if (!m_pFirstChild) return nullptr;
    gcUIDialogInstance* c = gcChildRing::Last(m_pFirstChild);
    for (;;) {
        if (!c->IsClosing() && !c->NeedsDestroy()) return c;
        if (c == m_pFirstChild) return nullptr;
        c = c->m_updateLink.prev;
    }
}

void gcUIDialogInstance::AttachTo(gcUIDialogInstance* parent) {
    if (gcChildRing::Contains(this)) return;
    gcUIDialogInstance* after = parent;
    if (parent && parent->m_pFirstChild)
        if (gcUIDialogInstance* c = parent->FindLastNonClosingChild()) after = c;
    if (parent) {
        gcChildRing::Append(parent->m_pFirstChild, this);
        m_pParent = parent;
        m_nControllerId = parent->m_nControllerId;
    } else if (m_pUI) {
        gcUpdateRing::Append(m_pUI->m_pFirstUpdate, this);
    }
    if (!m_pUI) return;
    if (!(m_pUI->GetFlags() & gcUI::kInUpdate)) m_nFlags |= kSkipInput;
    if (PausesGame()) ++m_pUI->m_nPausing;
    if (IsSystemModal()) ++gcUI::s_nSystemModalDialogs;
    if (parent && parent->IsHiddenByChild()) m_pUI->AddDrawListCmd(gcUI::kCmdHide, parent, nullptr);
    m_pUI->AddDrawListCmd(gcUI::kCmdInsertAfter, this, after);
}

void gcUIDialogInstance::Detach() {
    if (!gcChildRing::Contains(this)) return;
    if (m_pUI) {
        if (IsSystemModal()) --gcUI::s_nSystemModalDialogs;
        if (PausesGame()) --m_pUI->m_nPausing;
    }
    gcUIDialogInstance* former = m_pParent;
    if (former) {
        gcChildRing::Remove(former->m_pFirstChild, this);
        m_pParent = nullptr;
    } else if (m_pUI) {
        gcUpdateRing::Remove(m_pUI->m_pFirstUpdate, this);
    }
    if (m_pUI && former && !former->IsHiddenByChild()) m_pUI->AddDrawListCmd(gcUI::kCmdShow, former, nullptr);
}

void gcUIDialogInstance::Destroy() {
    if (NeedsDestroy()) return;
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->Destroy();
    if (m_pUI) gcDestroyedRing::Append(m_pUI->m_pFirstDestroyed, this);
}

void gcUIDialogInstance::MoveToLastUpdate() {
    gcUIDialogInstance* after = nullptr;
    if (m_pParent) {
        if (m_pParent->m_pFirstChild && gcChildRing::Last(m_pParent->m_pFirstChild) != this) {
            m_pParent->MoveToLastUpdate();
            gcChildRing::Remove(m_pParent->m_pFirstChild, this);
            gcChildRing::Append(m_pParent->m_pFirstChild, this);
            after = m_updateLink.prev;
        }
    } else if (m_pUI && m_pUI->m_pFirstUpdate && gcUpdateRing::Last(m_pUI->m_pFirstUpdate) != this &&
               gcUpdateRing::Contains(this)) {
        gcUpdateRing::Remove(m_pUI->m_pFirstUpdate, this);
        gcUpdateRing::Append(m_pUI->m_pFirstUpdate, this);
        after = m_updateLink.prev;
    }
    if (m_pUI && IsFocusable() && m_pUI->m_pFirstFocus && m_pUI->m_pFirstFocus != this) after = m_pUI->m_pFirstFocus;
    if (m_pUI && after && after != this) m_pUI->AddDrawListCmd(gcUI::kCmdInsertAfter, this, after);
}

bool gcUIDialogInstance::CanAddChild(const gcUIDialog* dialogTemplate) const {
    if (!dialogTemplate || !(dialogTemplate->GetDialogFlags() & gcUIDialog::kOnlyChild)) return true;
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (!c->NeedsDestroy()) return false;
    return true;
}

bool gcUIDialogInstance::IsFocused() const { return m_pUI && m_pUI->m_pFirstFocus == this; }

bool gcUIDialogInstance::IsChildOf(const gcUIDialogInstance* dialog) const {
    for (const gcUIDialogInstance* p = m_pParent; p; p = p->m_pParent)
        if (p == dialog) return true;
    return false;
}

bool gcUIDialogInstance::IsParentClosing() const {
    for (const gcUIDialogInstance* p = m_pParent; p; p = p->m_pParent)
        if (p->IsClosing() || p->NeedsDestroy()) return true;
    return false;
}

bool gcUIDialogInstance::IsHiddenByChild() const {
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (!c->NeedsDestroy() && c->HidesParent()) return true;
    return false;
}

bool gcUIDialogInstance::AllFocusableChildrenDestroyed() const {
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (c->IsFocusable() && !c->NeedsDestroy()) return false;
    return true;
}

bool gcUIDialogInstance::IsFocusable() const {
    const gcUIDialog* t = GetDialogTemplate();
    if (!t || (t->GetDialogFlags() & gcUIDialog::kNeverFocus)) return false;
    if (IsClosing() || NeedsDestroy()) return false;
    return AllFocusableChildrenDestroyed() && !IsParentClosing();
}

void gcUIDialogInstance::Update(cTimeValue dt, cTimeValue gameDt, bool gamePaused) {
    // Children opened during this update are first updated next frame.
    constexpr int kMaxChildren = 58;
    gcUIDialogInstance* children[kMaxChildren];
    int n = 0;
    for (gcUIDialogInstance* c = m_pFirstChild; c && n < kMaxChildren; c = gcChildRing::Next(m_pFirstChild, c))
        children[n++] = c;
    const gcUIDialog* t = GetDialogTemplate();
    const bool gameState = t && t->IsGameState();
    if (!(gameState && gamePaused)) {
        if (gameState) dt = gameDt;
        m_nFlags |= kInUpdate;
        m_nFlags &= ~kSkipInput;
        m_timeOpen += dt;
        m_nFlags &= ~kInUpdate;
    }
    for (int i = 0; i < n; ++i) children[i]->Update(dt, gameDt, gamePaused);
}

bool gcUIDialogInstance::IsGeom() const { return m_pUI && m_pUI->IsGeom(); }

int gcUIDialogInstance::GetControllerId() const {
    return m_nControllerId == -1 ? gcPlayer::s_nLocalControllerId[0] : m_nControllerId;
}

void gcUIDialogInstance::OnWidgetChanged(gcUIWidgetInstance*, unsigned int, unsigned int) {}

void gcUIDialogInstance::SetDirtyState() {
    if (m_pUI) m_pUI->SetDirtyState();
}

void gcUIDialogInstance::SetDirtySizeRecurse() {
    GetRoot().SetDirtySizeRecurse();
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->SetDirtySizeRecurse();
}

void gcUIDialogInstance::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity) {
    if (m_bDrawVisible) GetRoot().Draw(dc, camera, frame, opacity);
}

void gcUIDialogInstance::RefTextures(eDrawContext& dc, bool on) const {
    const gcUIWidgetInstance::gcDrawState& state = GetRoot().GetDrawState();
    if (m_bDrawVisible && state.IsVisible() && !state.IsForceInvisible()) GetRoot().OnRefTextures(dc, on);
}

void gcUIDialogInstance::UpdateState() {
    UpdateSize();
    m_drawBounds = GetRoot().GetBounds();
    gcUITemplateInstance::UpdateState();
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->UpdateState();
}
