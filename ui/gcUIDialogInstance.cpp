// Open dialogs in their layer: opening, showing, closing with the hide parameters
// kept while a close animation plays, final close, focus, pausing, the per-frame
// update and the lists (update or parent's children, focus, draw, destroyed).
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "core/cStream.h"
#include "platform/eConfigBase.h"
#include "game/gcGame.h"
#include "game/gcPlayer.h"
#include "game/gcNetGameHooks.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "ui/gcUI.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"
#include "script/gcNetAuthority.h"

using gcChildRing = gcUpdateRing;  // children hang from their parent through the update links

// Set for the span of a dialog's Update; the destructor clears it when the dialog it names goes
// away.
gcUIDialogInstance* gcUIDialogInstance::s_pCurrent = nullptr;

namespace dialog_life {

gcUIWidget::Message SystemMessage(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

// Null and an empty array count the same, so neither replaces handlers stored earlier.
bool IsEmpty(const gcUIDialogInstance::Handlers* handlers) {
    return !handlers || static_cast<const cBaseArray*>(handlers)->GetSize() == 0;
}

// Whether the handler still holds a state of this animation on the instance's channel.
bool HoldsState(const gcUIAnimationHandler& handler, const gcUITemplateInstance* instance, int channel,
                const gcUIAnimation* animation) {
    // The states form a ring: the walk ends on returning to the head, and an empty handler is
    // skipped before the first step.
    if (const gcUIAnimationState* s = handler.GetHead()) do {
            if (s->instance == instance && s->channel == channel && s->animation.Get() == animation) return true;
            s = s->next;
        } while (s != handler.GetHead());
    return false;
}

}  // namespace dialog_life

gcUIDialogInstance::~gcUIDialogInstance() {
    // Children are freed on their own (Destroy put them in the destroyed ring first);
    // one freed after its parent must find no way back to it.
    while (m_pFirstChild) m_pFirstChild->Detach();
    // Runs while m_pUI is still at hand, because Detach gives back the pause count and may queue a
    // show for the parent.
    Detach();
    if (s_pCurrent == this) s_pCurrent = nullptr;
    if (m_pUI) {
        gcFocusRing::Remove(m_pUI->m_pFirstFocus, this);
        gcDrawRing::Remove(m_pUI->m_pFirstDraw, this);
        // Must follow the detaching of the children: each of those can queue a show command naming
        // this dialog, which would outlive it.
        m_pUI->RemoveFromDrawListCmd(this);
        gcDestroyedRing::Remove(m_pUI->m_pFirstDestroyed, this);
    }
}

// A full reset rebuilds the widgets through the base class; a partial one keeps them and only
// restarts focus, clocks and template-driven flags.
void gcUIDialogInstance::Reset(cMemPool* pool, bool full) {
    if (full) {
        gcUITemplateInstance::Reset(pool, full);
        // The rebuild may have deleted the widgets these named.
        m_pRemembered = nullptr;
        for (gcMouseOver& r : m_mouseOver) r = gcMouseOver();
    }
    // Dropped without telling the widget, which a full reset may already have deleted.
    m_pFocused = nullptr;
    m_timeOpen = cTimeValue(0);
    m_timeWithInput = cTimeValue(0);
    const gcUIDialog* t = GetDialogTemplate();
    const unsigned int flags = t ? t->GetDialogFlags() : 0;
    // Set directly, without a draw command. AttachTo looks at the flag later and queues the hide
    // for the parent.
    SetDialogFlag(kHidesParent, (flags & gcUIDialog::kHidesParent) != 0);
    SetDialogFlag(kWantsMouse, GetRoot().WantsMouse() || GetRoot().ChildrenWantMouse());
    SetDialogFlag(kWantsPause, (flags & gcUIDialog::kPausesGame) != 0);
    // Comes after kWantsPause is set, since that flag is its input.
    HandlePausesGame();
}

// Turns the wish, kWantsPause, into the effect, kPausesGame, by the kind of game running. It can
// be called repeatedly: an unchanged result leaves the UI's count alone.
void gcUIDialogInstance::HandlePausesGame() {
    bool pause = false;
    const gcUIDialog* t = GetDialogTemplate();
    if (t && (m_nFlags & kWantsPause)) {
        const unsigned int flags = t->GetDialogFlags();
        if (gcNetAuthority::IsNetworkGame() && gcNetGameHooks::GetMaxConnections() > 0) {
            pause = !(flags & gcUIDialog::kNoNetworkPause);
        } else {
            // Counts local slots with a real controller. Ids 0, 1, -1, -1 give two players, so
            // kNoMultiplayerPause decides; with one or none the dialog pauses regardless of that
            // flag.
            int players = 0;
            for (int id : gcPlayer::s_nLocalControllerId)
                if (id >= 0) ++players;
            pause = players > 1 ? !(flags & gcUIDialog::kNoMultiplayerPause) : true;
        }
    }
    if (pause == PausesGame()) return;
    // Records what this dialog adds to m_nPausing. AttachTo and Detach go by the same flag, so it
    // must not change elsewhere while the dialog is attached.
    SetDialogFlag(kPausesGame, pause);
    // Only an attached dialog is counted; Detach takes its count back.
    if (m_pUI && gcChildRing::Contains(this)) m_pUI->m_nPausing += pause ? 1 : -1;
}

// Only a real change queues a draw command, and a dialog without a parent just stores the flag.
void gcUIDialogInstance::SetHidesParent(bool hides) {
    if (HidesParent() == hides) return;
    SetDialogFlag(kHidesParent, hides);
    if (m_pUI && m_pParent) m_pUI->AddDrawListCmd(hides ? gcUI::kCmdHide : gcUI::kCmdShow, m_pParent, nullptr);
}

void gcUIDialogInstance::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    const cMemAllocator* a = pool ? pool->GetAllocator() : nullptr;
    // The handler arrays are borrowed, so one lying in the memory being reset is forgotten before
    // a later shown or hidden message could read it.
    if (a && m_pOpenHandlers && a->Contains(m_pOpenHandlers)) m_pOpenHandlers = nullptr;
    if (a && m_pCloseHandlers && a->Contains(m_pCloseHandlers)) m_pCloseHandlers = nullptr;
    // Walking on is fine even if a child is destroyed on the way, since Destroy leaves the ring of
    // children as it is.
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->OnMemPoolReset(pool, flags);
    const gcUITemplate* t = GetTemplate();
    if (!t || cObject::WillBeDeleted(t, pool, flags)) Destroy();
}

void gcUIDialogInstance::CleanDynamic(unsigned int flags) {
    const gcUITemplate* t = GetTemplate();
    if (!t || cObject::WillBeDeleted(t, nullptr, flags)) {
        SetOwner(nullptr);
        Destroy();
        // No need to visit the children here: Destroy has already passed itself on to them.
        return;
    }
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->CleanDynamic(flags);
}

// --- Opening and closing ---------------------------------------------------------------------

void gcUIDialogInstance::OnOpened(gcUI* ui, gcUIDialogInstance* parent, const Handlers* handlers,
                                  const gcEventParams& params, const gcEventStackData& stack) {
    // Needed before AttachTo, which links and counts the dialog through its UI.
    m_pUI = ui;
    // Held until the end of this method. Meanwhile OnWidgetChanged does nothing and the
    // focus-changed game event stays silent.
    m_nFlags = (m_nFlags | kOpening) & ~kClosing;
    // Kept beyond opening: OnHidden sends the hidden message to these handlers as well.
    if (!dialog_life::IsEmpty(handlers)) m_pOpenHandlers = handlers;
    AttachTo(parent);
    if (const gcUIDialog* t = GetDialogTemplate())
        PlayAnimation(t->GetAnimation(gcUIDialog::kOpenAnim), this, 0, 0, t->GetAnimationSpeed(gcUIDialog::kOpenAnim),
                      true, false);
    gcUITemplateInstance::OnOpened();
    // Ahead of OnShown, so that a dialog which gets the focus can place it on its first widget
    // there and then.
    if (IsFocusable()) Focus();
    // Attaching, the base class or gaining the focus may have run reactions that closed the dialog
    // already.
    if (!IsClosing() && !NeedsDestroy()) OnShown(params, stack);
    // A pass of zero length brings the appearance up to date before the size is worked out.
    UpdateAppearance(cTimeValue(0), true, gcEventStackData());
    UpdateSize();
    m_nFlags &= ~kOpening;
}

void gcUIDialogInstance::OnShown(const gcEventParams& params, const gcEventStackData& stack) {
    const gcUIWidget::Message shown = dialog_life::SystemMessage(22);
    // Only the dialog's own answer suppresses the game event; what the open handlers return is
    // ignored.
    const bool handled = Send(shown, params, stack) != 0.0f;
    gcUIGroupInstance& root = GetRoot();
    // Applies the wanted visibility and enable state again now that the shown message has been
    // able to change them.
    root.Show(root.WantsVisible(), true);
    root.Enable(root.WantsEnable(), true);
    if (m_pOpenHandlers) SendToHandlers(m_pOpenHandlers, shown, params, stack);
    const gcUIDialog* t = GetDialogTemplate();
    if (!handled && !(t && (t->GetDialogFlags() & gcUIDialog::kNoShownEvent)))
        RunGameEvent(gcGame::kOnUIShown, params, stack);
    // Placing the initial focus is not reported as a change of focus.
    const gcSetDialogFlag quiet(this, kFocusChangedSuppressed);
    if (gcUIWidgetInstance* w = m_pRemembered) {
        // A remembered widget is normally left for OnFocused. Only a dialog that already has the
        // focus, and cannot put it on that widget, looks for a neighbour now.
        if (!w->CanFocus() && IsFocused()) {
            m_pRemembered = nullptr;
            FocusWidget(nullptr);
            FocusNearestWidget(w);
        }
    } else if (IsFocused()) {
        FocusFirstWidget();
    } else {
        // OnFocused picks this up and focuses the first widget when the dialog finally gets its
        // turn.
        m_nFlags |= kFocusFirstWidget;
    }
}

void gcUIDialogInstance::OnClosed(const Handlers* handlers, const gcEventParams& params,
                                  const gcEventStackData& stack) {
    // A second close is ignored, so the first one's handlers and parameters stand.
    if (IsClosing() || NeedsDestroy()) return;
    m_nFlags = (m_nFlags | kClosing) & ~kOpening;
    if (!dialog_life::IsEmpty(handlers)) m_pCloseHandlers = handlers;
    // Clears the widget while the dialog may still be focused, which leaves OnUnfocused no focused
    // widget to remember.
    FocusWidget(nullptr);
    if (const gcUIDialog* t = GetDialogTemplate()) {
        const cHandleT<gcUIAnimation>& close = t->GetAnimation(gcUIDialog::kCloseAnim);
        // Without a close animation this step is skipped, and the dialog closes at once below
        // unless something else plays on channel 0.
        if (const gcUIAnimation* a = close.Get()) {
            // A shared open animation plays backwards.
            const bool reverse = t->GetAnimation(gcUIDialog::kOpenAnim).Get() == a;
            PlayAnimation(close, this, 0, 6, t->GetAnimationSpeed(gcUIDialog::kCloseAnim), true, reverse);
        }
    }
    if (m_pUI) m_pUI->UnfocusDialog(this);
    // With events disabled there would be no end-of-animation event to wait for, so the close is
    // completed immediately.
    if (!gcEvent::IsEventEnabled() || !m_animHandler.IsPlaying(this, 0)) {
        OnFinalClosed(params, stack);
    } else {
        // The caller's parameters are gone by the time the animation ends, so they are stored for
        // OnAnimationEvent.
        SetHideParams(params, stack);
    }
}

// Goes through the UI with no handlers and empty parameters; a dialog that belongs to no UI
// ignores it.
void gcUIDialogInstance::Close() {
    if (!m_pUI) return;
    gcEventParams params;
    m_pUI->CloseDialog(this, nullptr, params, gcEventStackData());
}

void gcUIDialogInstance::OnAnimationEvent(cHandleT<gcUIAnimation> animation, int channel, const Message& message) {
    gcUITemplateInstance::OnAnimationEvent(animation, channel, message);
    // Only channel 0 of a closing dialog matters here, and once the dialog is marked for
    // destruction a further event changes nothing.
    if (!IsClosing() || NeedsDestroy() || channel != 0) return;
    if (message != dialog_life::SystemMessage(14) && message != dialog_life::SystemMessage(49)) return;
    // While the close's own animation still plays, another one ending on the channel
    // (the open or focus animation it replaced) must not cut it short.
    if (const gcUIDialog* t = GetDialogTemplate()) {
        const gcUIAnimation* close = t->GetAnimation(gcUIDialog::kCloseAnim).Get();
        if (close && animation.Get() != close && dialog_life::HoldsState(m_animHandler, this, 0, close)) return;
    }
    gcHideRecords hide;
    GetHideParams(&hide.params, &hide.stack);
    // The stored parameters are used up once copied out, and the final close works from the local
    // copies.
    m_nFlags &= ~kHideParamsValid;
    OnFinalClosed(hide.params, hide.stack);
}

// Writes both records into a fixed buffer of kHideParamsSize. The order, params then stack, has to
// match GetHideParams, and anything added to either record must still fit.
void gcUIDialogInstance::SetHideParams(const gcEventParams& params, const gcEventStackData& stack) {
    cOutStream out(m_hideParams, kHideParamsSize, false);
    params.Write(out);
    stack.Write(out);
    m_nFlags |= kHideParamsValid;
}

void gcUIDialogInstance::GetHideParams(gcEventParams* params, gcEventStackData* stack) const {
    // With nothing stored, the hidden message names just this dialog and carries an empty stack.
    if (!(m_nFlags & kHideParamsValid)) {
        *params = gcEventParams(const_cast<gcUIDialogInstance*>(this), nullptr, nullptr);
        *stack = gcEventStackData();
        return;
    }
    cInStream in(m_hideParams, kHideParamsSize);
    params->Read(in);
    stack->Read(in);
    // Participant 0 is forced to this dialog, whatever was written at that place.
    params->m_pParticipants[0] = const_cast<gcUIDialogInstance*>(this);
}

// The hidden message goes out while the dialog is still attached, so reactions can reach its
// parent and UI. Only then is it unlinked and its counts returned; Destroy merely queues it.
void gcUIDialogInstance::OnFinalClosed(const gcEventParams& params, const gcEventStackData& stack) {
    OnHidden(params, stack);
    gcUITemplateInstance::OnClosed();
    Detach();
    Destroy();
}

void gcUIDialogInstance::OnHidden(const gcEventParams& params, const gcEventStackData& stack) {
    const Handlers* open = m_pOpenHandlers;
    const Handlers* close = m_pCloseHandlers;
    // Taken into locals and cleared before anything is sent, so a reaction that comes back here
    // cannot run the same handlers twice.
    m_pOpenHandlers = m_pCloseHandlers = nullptr;
    GetRoot().Show(false, false);
    const gcUIWidget::Message hidden = dialog_life::SystemMessage(23);
    const bool handled = Send(hidden, params, stack) != 0.0f;
    // Open handlers hear the hidden message before the close handlers, and the same array given
    // for both hears it twice.
    if (open) SendToHandlers(open, hidden, params, stack);
    if (close) SendToHandlers(close, hidden, params, stack);
    const gcUIDialog* t = GetDialogTemplate();
    if (!handled && !(t && (t->GetDialogFlags() & gcUIDialog::kNoHiddenEvent)))
        RunGameEvent(gcGame::kOnUIHidden, params, stack);
}

void gcUIDialogInstance::RunGameEvent(int gameEvent, const gcEventParams& params, const gcEventStackData& stack) const {
    // Without a running game there are no events to apply, and the call does nothing.
    if (gcGame* game = gcGame::s_pGame) game->GetEvent(static_cast<gcGame::gcGameEvent>(gameEvent)).Apply(params, stack);
}

// The first handler that answers the message is the only one run, and its result is returned. Null
// entries and objects of other types are skipped; 0 also stands for nobody answering.
float gcUIDialogInstance::SendToHandlers(const Handlers* handlers, const Message& message, const gcEventParams& params,
                                         const gcEventStackData& stack) {
    if (!handlers) return 0.0f;
    const cBaseArray* array = handlers;
    for (int i = 0; i < array->GetSize(); ++i) {
        const gcMessageHandler* h = dcast<const gcMessageHandler*>(array->Get(i));
        if (h && h->Answers(message)) return h->Process(params, stack);
    }
    return 0.0f;
}

void gcUIDialogInstance::PlayAnimation(cHandleT<gcUIAnimation> animation, gcUITemplateInstance* target, int channel,
                                       int blend, float speed, bool resume, bool reverse) {
    // Accepts an empty handle, so callers can pass a template's animation without checking that it
    // has one.
    if (animation.Get()) m_animHandler.PlayAnimation(animation, target, channel, blend, speed, resume, reverse);
}

// --- Lists -----------------------------------------------------------------------------------

bool gcUIDialogInstance::IsSystemModal() const {
    const gcUIDialog* t = GetDialogTemplate();
    // The answer turns false if the template goes away, which is why AttachTo stores what it
    // counted.
    return t && t->IsSystemModal();
}

bool gcUIDialogInstance::DrawsOverFaders() const {
    const gcUIDialog* t = GetDialogTemplate();
    return t && (t->GetDialogFlags() & gcUIDialog::kDrawOverFaders) != 0;
}

// Walks backwards from the newest child. The ring is circular, so the first child has to end the
// walk or it would go round for ever.
gcUIDialogInstance* gcUIDialogInstance::FindLastNonClosingChild() const {
    if (!m_pFirstChild) return nullptr;
    gcUIDialogInstance* c = gcChildRing::Last(m_pFirstChild);
    for (;;) {
        if (!c->IsClosing() && !c->NeedsDestroy()) return c;
        if (c == m_pFirstChild) return nullptr;
        c = c->m_updateLink.prev;
    }
}

// Closing and destroyed children count too until they are detached.
int gcUIDialogInstance::GetNumChildren() const {
    int n = 0;
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) ++n;
    return n;
}

// Links the dialog below its parent, or into the UI's update ring when it has none, and raises the
// counts that Detach lowers.
void gcUIDialogInstance::AttachTo(gcUIDialogInstance* parent) {
    // Keeps a second call from raising the pause and modal counts again.
    if (gcChildRing::Contains(this)) return;
    gcUIDialogInstance* after = parent;
    // Drawing order: right after the last living child, or after the parent if there is none.
    // Found before the append, or the dialog would find itself.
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
    // A dialog opened outside the UI's update sits out the input of its first update; Update
    // clears the flag.
    if (!(m_pUI->GetFlags() & gcUI::kInUpdate)) m_nFlags |= kSkipInput;
    if (PausesGame()) ++m_pUI->m_nPausing;
    m_bCountedModal = IsSystemModal();
    if (m_bCountedModal) ++gcUI::s_nSystemModalDialogs;
    // Asked after the append, so the new dialog's own kHidesParent is included in the answer.
    if (parent && parent->IsHiddenByChild()) m_pUI->AddDrawListCmd(gcUI::kCmdHide, parent, nullptr);
    m_pUI->AddDrawListCmd(gcUI::kCmdInsertAfter, this, after);
}

void gcUIDialogInstance::Detach() {
    // Makes a repeated call harmless, as when the destructor follows a final close that has
    // already detached the dialog.
    if (!gcChildRing::Contains(this)) return;
    if (m_pUI) {
        // Uses the current flag, which matches the count because HandlePausesGame adjusts both
        // together.
        if (PausesGame()) --m_pUI->m_nPausing;
    }
    // Taken back as counted: a template gone since must not leave the count raised.
    if (m_bCountedModal) --gcUI::s_nSystemModalDialogs;
    m_bCountedModal = false;
    gcUIDialogInstance* former = m_pParent;
    if (former) {
        gcChildRing::Remove(former->m_pFirstChild, this);
        m_pParent = nullptr;
    } else if (m_pUI) {
        gcUpdateRing::Remove(m_pUI->m_pFirstUpdate, this);
    }
    // The dialog is off the parent's ring by now, so it no longer counts. The parent reappears
    // only if no other undestroyed child hides it.
    if (m_pUI && former && !former->IsHiddenByChild()) m_pUI->AddDrawListCmd(gcUI::kCmdShow, former, nullptr);
}

// Marks for later deletion and frees nothing. Children enter the destroyed ring ahead of their
// parent, and the update links stay, so loops over children can go on.
void gcUIDialogInstance::Destroy() {
    if (NeedsDestroy()) return;
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->Destroy();
    if (m_pUI) gcDestroyedRing::Append(m_pUI->m_pFirstDestroyed, this);
}

void gcUIDialogInstance::MoveToLastUpdate() {
    gcUIDialogInstance* after = nullptr;
    if (m_pParent) {
        if (m_pParent->m_pFirstChild && gcChildRing::Last(m_pParent->m_pFirstChild) != this) {
            // The ancestors move first, so the whole branch ends up last and not just this dialog
            // within its parent.
            m_pParent->MoveToLastUpdate();
            gcChildRing::Remove(m_pParent->m_pFirstChild, this);
            gcChildRing::Append(m_pParent->m_pFirstChild, this);
            // The predecessor after the move. With siblings A, B, C, moving A gives B, C, A, and A
            // is drawn after C.
            after = m_updateLink.prev;
        }
    } else if (m_pUI && m_pUI->m_pFirstUpdate && gcUpdateRing::Last(m_pUI->m_pFirstUpdate) != this &&
               gcUpdateRing::Contains(this)) {
        gcUpdateRing::Remove(m_pUI->m_pFirstUpdate, this);
        gcUpdateRing::Append(m_pUI->m_pFirstUpdate, this);
        after = m_updateLink.prev;
    }
    // For a focusable dialog the currently focused one takes precedence as the place to draw
    // after, even if the rings did not change.
    if (m_pUI && IsFocusable() && m_pUI->m_pFirstFocus && m_pUI->m_pFirstFocus != this) after = m_pUI->m_pFirstFocus;
    if (m_pUI && after && after != this) m_pUI->AddDrawListCmd(gcUI::kCmdInsertAfter, this, after);
}

bool gcUIDialogInstance::CanAddChild(const gcUIDialog* dialogTemplate) const {
    // The restriction comes from the template about to be opened, not from this dialog or the
    // children it has.
    if (!dialogTemplate || !(dialogTemplate->GetDialogFlags() & gcUIDialog::kOnlyChild)) return true;
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (!c->NeedsDestroy()) return false;
    return true;
}

bool gcUIDialogInstance::IsChildOf(const gcUIDialogInstance* dialog) const {
    for (const gcUIDialogInstance* p = m_pParent; p; p = p->m_pParent)
        if (p == dialog) return true;
    return false;
}

// Looks at the whole chain, because closing a distant ancestor takes this dialog with it.
bool gcUIDialogInstance::IsParentClosing() const {
    for (const gcUIDialogInstance* p = m_pParent; p; p = p->m_pParent)
        if (p->IsClosing() || p->NeedsDestroy()) return true;
    return false;
}

// A closing child goes on hiding its parent until it is destroyed, so the parent does not appear
// behind the close animation.
bool gcUIDialogInstance::IsHiddenByChild() const {
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (!c->NeedsDestroy() && c->HidesParent()) return true;
    return false;
}

bool gcUIDialogInstance::AllChildrenDestroyed() const {
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (!c->NeedsDestroy()) return false;
    return true;
}

bool gcUIDialogInstance::AllFocusableChildrenDestroyed() const {
    // A closing child is not focusable and so passes this test, which lets the parent take the
    // focus back while the child animates out.
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c))
        if (c->IsFocusable() && !c->NeedsDestroy()) return false;
    return true;
}

// --- Focus -----------------------------------------------------------------------------------

bool gcUIDialogInstance::IsFocused() const { return m_pUI && m_pUI->m_pFirstFocus == this; }

bool gcUIDialogInstance::IsFocusable() const {
    const gcUIDialog* t = GetDialogTemplate();
    if (!t || (t->GetDialogFlags() & gcUIDialog::kNeverFocus)) return false;
    if (IsClosing() || NeedsDestroy()) return false;
    // Looks down through the children and up through the parents. A dialog with a focusable child
    // yields the focus to it.
    return AllFocusableChildrenDestroyed() && !IsParentClosing();
}

void gcUIDialogInstance::Focus() {
    if (m_pUI) m_pUI->FocusDialog(this);
}

void gcUIDialogInstance::Unfocus() {
    // Being focused implies a UI, so the pointer needs no test of its own.
    if (IsFocused()) m_pUI->UnfocusDialog(this);
}

void gcUIDialogInstance::OnFocused() {
    if (const gcUIDialog* t = GetDialogTemplate())
        PlayAnimation(t->GetAnimation(gcUIDialog::kFocusAnim), this, 0, 0,
                      t->GetAnimationSpeed(gcUIDialog::kFocusAnim), true, false);
    {
        // Giving the focus back to a widget is not reported as a change; message 24 tells the
        // dialog instead.
        const gcSetDialogFlag quiet(this, kFocusChangedSuppressed);
        if (gcUIWidgetInstance* w = m_pRemembered) {
            // Cleared before the attempt, since FocusWidget may store a new remembered widget if
            // the dialog loses its focus again.
            m_pRemembered = nullptr;
            if (w->CanFocus())
                FocusWidget(w);
            else
                FocusNearestWidget(w);
        } else if (m_nFlags & kFocusFirstWidget) {
            // One-shot: from now on the remembered widget decides where the focus returns.
            m_nFlags &= ~kFocusFirstWidget;
            FocusFirstWidget();
        }
    }
    const gcEventParams params(this, nullptr, nullptr);
    Send(dialog_life::SystemMessage(24), params, gcEventStackData());
}

void gcUIDialogInstance::OnUnfocused() {
    if (const gcUIDialog* t = GetDialogTemplate()) {
        const cHandleT<gcUIAnimation>& unfocus = t->GetAnimation(gcUIDialog::kUnfocusAnim);
        if (const gcUIAnimation* a = unfocus.Get()) {
            // When focus and unfocus share one animation, it is played in reverse.
            const bool reverse = t->GetAnimation(gcUIDialog::kFocusAnim).Get() == a;
            PlayAnimation(unfocus, this, 0, 6, t->GetAnimationSpeed(gcUIDialog::kUnfocusAnim), true, reverse);
        }
    }
    {
        const gcSetDialogFlag quiet(this, kFocusChangedSuppressed);
        if (gcUIWidgetInstance* w = m_pFocused) {
            FocusWidget(nullptr);
            // Set after clearing, because FocusWidget(nullptr) on a dialog that is no longer
            // focused overwrites the remembered widget with null.
            m_pRemembered = w;
        }
    }
    const gcEventParams params(this, nullptr, nullptr);
    Send(dialog_life::SystemMessage(25), params, gcEventStackData());
}

// --- Frame -----------------------------------------------------------------------------------

void gcUIDialogInstance::Update(cTimeValue dt, cTimeValue gameDt, bool gamePaused) {
    // Children opened during this update are first updated next frame.
    gcUIDialogInstance* children[kMaxChildren];
    // A snapshot of at most kMaxChildren entries; children beyond that are not updated. It relies
    // on dialogs only being queued for destruction during the update, as a freed one would leave a
    // stale pointer here.
    int n = 0;
    for (gcUIDialogInstance* c = m_pFirstChild; c && n < kMaxChildren; c = gcChildRing::Next(m_pFirstChild, c))
        children[n++] = c;
    const gcUIDialog* t = GetDialogTemplate();
    const bool gameState = t && t->IsGameState();
    // A paused game-state dialog stands still entirely, clocks included, yet its children are
    // visited because they may not be game-state dialogs.
    if (gameState && gamePaused) {
        for (int i = 0; i < n; ++i) children[i]->Update(dt, gameDt, gamePaused);
        return;
    }
    if (gameState) dt = gameDt;
    m_nFlags |= kInUpdate;
    {
        const gcSetCurrent current(this);
        if (NeedsInitialUpdate()) {
            // Cleared before the message is sent, so a reaction cannot cause a second initial
            // update.
            SetTemplateFlag(kNeedsInitialUpdate, false);
            const gcEventParams params(this, nullptr, nullptr);
            Send(dialog_life::SystemMessage(12), params, gcEventStackData());
        }
        // Runs before the input below, so that HandleMouse works with this frame's pointer
        // positions.
        if (WantsMouse() && gcViewport::s_bMouseAvailable && m_pUI) GetRoot().UpdateMouse(m_pUI->GetLocalToWorld(), 1.0f);
        bool inputRan = false;
        if (m_nFlags & kSkipInput) {
            m_nFlags &= ~kSkipInput;
        } else if (CanUpdate()) {
            inputRan = true;
            bool acted = false;
            // Has to come before the confirm test, which reads the pointer presses recorded here.
            const bool clicked = HandleMouse();
            if (clicked || IsConfirmPressedApartFromPointers()) acted = HandleConfirm(clicked);
            // Input goes in order of priority: confirm, back, navigation, the focused widget, then
            // the dialog. InputStep is asked afresh each time, since a reaction may have closed
            // the dialog or moved the focus.
            if (InputStep(acted) && IsBackPressed()) acted = HandleBack() || acted;
            // A widget that captures the focus keeps the direction input for itself.
            if (InputStep(acted) && !(m_pFocused && m_pFocused->CapturesFocus())) {
                const int dir = CheckNavigation();
                if (dir >= 0 && FocusNextWidget(dir, nullptr)) acted = true;
            }
            if (InputStep(acted) && m_pFocused) {
                m_pFocused->UpdateFocused(dt, gcEventStackData());
                // Updating the focused widget counts as acting even if it did nothing, and
                // InputStep is told so before the dialog's own message 27.
                acted = true;
            }
            if (InputStep(acted)) {
                const gcEventParams params(this, nullptr, nullptr);
                Send(dialog_life::SystemMessage(27), params, gcEventStackData());
            }
        }
        if (StateMachineNeedsUpdate()) UpdateStateMachine(dt, gcEventStackData());
        UpdateAppearance(dt, true, gcEventStackData());
        m_animHandler.Update(dt);
        // Advances only in frames where input was read. Over ten updates of 16 ms with input
        // blocked in four, m_timeOpen grows by 160 ms and this by 96 ms.
        if (inputRan) m_timeWithInput += dt;
        m_timeOpen += dt;
        UpdateSize();
        // Parents go before children, so a child sees the state its parent reached in this frame.
        for (int i = 0; i < n; ++i) children[i]->Update(dt, gameDt, gamePaused);
    }
    m_nFlags &= ~kInUpdate;
}

bool gcUIDialogInstance::IsGeom() const { return m_pUI && m_pUI->IsGeom(); }

int gcUIDialogInstance::GetControllerId() const {
    // An id of -1 resolves to the first local player's controller. If that slot is -1 as well,
    // callers get -1 and listen to all controllers; -2 passes through unchanged.
    return m_nControllerId == -1 ? gcPlayer::s_nLocalControllerId[0] : m_nControllerId;
}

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

// Draws the dialog on its own: it sets up camera, frame and textures itself, where the other
// overload takes them from the caller.
void gcUIDialogInstance::Draw(eDrawContext& dc) {
    const eCamera camera = gcUI::SetScreenDrawState(dc);
    float w = 0.0f, h = 0.0f;
    eVideo::GetVirtualWidthHeight(&w, &h, nullptr, true);
    // The configured field of view is used once a configuration exists, the camera's default
    // before that.
    const float fov = eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFOV : eCamera::kDefaultFOV;
    mOCS frame;
    gcUI::ComputeScaledLocalToWorld(w, fov, &frame);
    dc.Reset(1, 0x3000);
    // Textures are referenced before the drawing and released after it; the two calls must stay
    // paired.
    RefTextures(dc, true);
    dc.Cull(false, 0.0f, 0);
    dc.Draw();
    Draw(dc, camera, frame, 1.0f);
    RefTextures(dc, false);
}

void gcUIDialogInstance::RefTextures(eDrawContext& dc, bool on) const {
    const gcUIWidgetInstance::gcDrawState& state = GetRoot().GetDrawState();
    // The same test guards referencing and releasing, so visibility must not change between the
    // two calls or they would not balance.
    if (m_bDrawVisible && state.IsVisible() && !state.IsForceInvisible()) GetRoot().OnRefTextures(dc, on);
}

void gcUIDialogInstance::UpdateState() {
    // Size comes first because the draw bounds copied next depend on it.
    UpdateSize();
    m_drawBounds = GetRoot().GetBounds();
    gcUITemplateInstance::UpdateState();
    // Children refresh after their parent, whatever the visibility of either.
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcChildRing::Next(m_pFirstChild, c)) c->UpdateState();
}
