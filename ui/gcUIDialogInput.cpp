// A dialog's input: which dialog reads it, confirm, back and navigation, focus
// moves between widgets along their neighbour links, and up to five pointers (the
// mouse and controllers 0 to 3) with their enter, exit, button and click messages.
#include "game/gcGame.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "script/gcStateInfo.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"

namespace dialog_input {

// The index is cast straight to gcSystemMessage, so the bare message numbers in this file are
// positions in that enum. Reordering the enum would change what is sent without any compile error.
gcUIWidget::Message SystemMessage(int index) {
    return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
}

// Controller states and buttons the input asks for.
constexpr int kStatePressed = 0;
constexpr int kStateRepeat = 19;
// Pointers read this button too: on a controller it is the pointer's first button, and kButtonBack
// is its second. That overlap is why confirm has to know about pointer presses.
constexpr int kButtonConfirm = 30;
constexpr int kButtonBack = 31;
// Base of four consecutive buttons. CheckNavigation adds a direction from 0 to 3, so 36 to 39 must
// stay in the order of its key table: left, right, up, down.
constexpr int kButtonLeft = 36;

bool KeyPressed(int key) { return eInputKeyboard::IsPresent() && eInputKeyboard::s_state.keys[key].m_bPressed; }

// The range test comes first because callers pass ids unchecked, including negative ones, and the
// joystick code must not be asked about those.
bool PointerEnabled(int c) { return c >= 0 && c <= 3 && eInputJoystick::IsPointerEnabled(c); }

// A missing template reads as no flags at all, so none of the "no event" flags applies and the
// game events still run.
unsigned int TemplateFlags(const gcUIDialogInstance* d) {
    const gcUIDialog* t = d->GetDialogTemplate();
    return t ? t->GetDialogFlags() : 0;
}

// Climbs from `of` towards the root. A null `of` gives false, so a pointer that leaves for nothing
// exits the whole parent chain.
bool IsAncestorOrSelf(const gcUIWidgetInstance* w, const gcUIWidgetInstance* of) {
    for (const gcUIWidgetInstance* x = of; x; x = x->GetParent())
        if (x == w) return true;
    return false;
}

}  // namespace dialog_input

// Gates input only. Update still runs animations, state machine and clocks for a dialog that fails
// here.
bool gcUIDialogInstance::CanUpdate() const {
    if (!m_pUI) return false;
    if (m_pUI != &gcUI::s_fullscreenUI && m_pUI->PausesGame()) return false;
    if (!IsFocused() || IsClosing() || NeedsDestroy()) return false;
    // A child that is closing is no longer focusable, so it stops blocking its parent here before
    // its close animation has ended.
    if (!AllFocusableChildrenDestroyed()) return false;
    // The count is shared by all UIs: one open system-modal dialog silences each dialog that is
    // not system modal itself.
    return gcUI::s_nSystemModalDialogs <= 0 || IsSystemModal();
}

bool gcUIDialogInstance::IsConfirmPressed() const {
    using namespace dialog_input;
    // The keyboard confirms whichever controller the dialog belongs to.
    return gcScriptNodeHooks::ControllerState(kStatePressed, kButtonConfirm, GetControllerId()) != 0.0f ||
           KeyPressed(eInputKeyboard::kKeyUIConfirm);
}

bool gcUIDialogInstance::IsBackPressed() const {
    using namespace dialog_input;
    return gcScriptNodeHooks::ControllerState(kStatePressed, kButtonBack, GetControllerId()) != 0.0f ||
           KeyPressed(eInputKeyboard::kKeyUIBack);
}

// Relies on HandleMouse having run first in the same frame, since that fills m_nPointerPresses
// with one bit per controller. With id -1 and mask 1, controller 0 is passed over while a press on
// controller 1 still confirms.
bool gcUIDialogInstance::IsConfirmPressedApartFromPointers() const {
    using namespace dialog_input;
    if (!m_nPointerPresses) return IsConfirmPressed();
    // A controller's pointer button 1 is its confirm button: a press that landed on a
    // focusable widget waits for its release to confirm as a click, or a press and
    // release would confirm twice. Other controllers and the keyboard still confirm
    // at once.
    if (KeyPressed(eInputKeyboard::kKeyUIConfirm)) return true;
    auto pressed = [this](int c) {
        return c >= 0 && c <= 3 && !(m_nPointerPresses & (1u << c)) &&
               gcScriptNodeHooks::ControllerState(kStatePressed, kButtonConfirm, c) != 0.0f;
    };
    const int id = GetControllerId();
    if (id >= 0) return pressed(id);
    // An id of -1 listens to all four controllers and -2 to those assigned to players. The same
    // convention holds in IsPointerDriven and HandleMouse.
    if (id == -1) {
        for (int c = 0; c < 4; ++c)
            if (pressed(c)) return true;
    } else if (id == -2) {
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p)
            if (pressed(gcPlayer::GetPlayerController(p))) return true;
    }
    return false;
}

// Returns 0 left, 1 right, 2 up, 3 down, or -1 for none. Controller beats keyboard, and the lowest
// direction wins when several repeat at once.
int gcUIDialogInstance::CheckNavigation() const {
    using namespace dialog_input;
    // While a controller pointer is in use, the controller's direction buttons do not move the
    // focus; the keyboard still does.
    if (!IsPointerDriven())
        for (int dir = 0; dir < 4; ++dir)
            if (gcScriptNodeHooks::ControllerState(kStateRepeat, kButtonLeft + dir, GetControllerId()) != 0.0f) return dir;
    if (eInputKeyboard::IsPresent()) {
        static const int keys[4] = {eInputKeyboard::kKeyLeft, eInputKeyboard::kKeyRight, eInputKeyboard::kKeyUp,
                                    eInputKeyboard::kKeyDown};
        for (int dir = 0; dir < 4; ++dir)
            if (eInputKeyboard::s_state.keys[keys[dir]].m_bRepeat) return dir;
    }
    return -1;
}

// The mouse does not count here. For ids -1 and -2 one enabled pointer is enough to make the
// dialog pointer driven for all controllers it listens to.
bool gcUIDialogInstance::IsPointerDriven() const {
    using namespace dialog_input;
    if (!WantsMouse()) return false;
    const int id = GetControllerId();
    if (id >= 0) return PointerEnabled(id);
    if (id == -1) {
        for (int c = 0; c < 4; ++c)
            if (PointerEnabled(c)) return true;
    } else if (id == -2) {
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p)
            if (PointerEnabled(gcPlayer::GetPlayerController(p))) return true;
    }
    return false;
}

// Offers the confirm to the focused widget, then to the dialog as message 20, then to the game
// event; the first to take it ends the chain. Running the game event counts as handled, so false
// means nobody answered and the template forbids the event. The widget gets 2 for a pointer click
// and 0 for a button or key.
bool gcUIDialogInstance::HandleConfirm(bool clicked) {
    if (m_pFocused && m_pFocused->Confirm(gcEventStackData(), clicked ? 2 : 0)) return true;
    const gcEventParams params(this, nullptr, nullptr);
    if (Send(dialog_input::SystemMessage(20), params, gcEventStackData()) != 0.0f) return true;
    if (dialog_input::TemplateFlags(this) & gcUIDialog::kNoConfirmEvent) return false;
    RunGameEvent(gcGame::kOnUIConfirm, params, gcEventStackData());
    return true;
}

// Same chain as HandleConfirm, with message 21 and the back event. Update folds the result into
// `acted`, which it passes to its later input steps.
bool gcUIDialogInstance::HandleBack() {
    if (m_pFocused && m_pFocused->Back(gcEventStackData(), 0)) return true;
    const gcEventParams params(this, nullptr, nullptr);
    if (Send(dialog_input::SystemMessage(21), params, gcEventStackData()) != 0.0f) return true;
    if (dialog_input::TemplateFlags(this) & gcUIDialog::kNoBackEvent) return false;
    RunGameEvent(gcGame::kOnUIBack, params, gcEventStackData());
    return true;
}

// --- Focus inside the dialog -----------------------------------------------------------------

bool gcUIDialogInstance::FocusWidget(gcUIWidgetInstance* w) {
    if (w)
        if (gcUIWidgetInstance* outer = w->GetOuterMostFocusable()) w = outer;
    // Tested after the swap to the outermost focusable widget, so focusing a part of the widget
    // that already holds the focus succeeds without sending anything.
    if (w == m_pFocused) return true;
    // Null skips this test because it is the request to clear the focus.
    if (w && !w->CanFocus()) return false;
    // Keeps OnWidgetChanged from starting a second focus change while the widgets' own flags
    // change below.
    const gcSetDialogFlag changing(this, kFocusChanging);
    gcUIWidgetInstance* old = m_pFocused;
    if (old) {
        // Cleared before the old widget is told, so a reaction sees no focus and can place its
        // own, which is then kept.
        m_pFocused = nullptr;
        old->Focus(false);
    }
    // A reaction to the unfocus may have placed the focus itself.
    if (m_pFocused) return true;
    // A dialog without the focus only remembers the widget; OnFocused restores it later. A null
    // request therefore wipes the remembered widget.
    if (!IsFocused()) {
        m_pRemembered = w;
        return true;
    }
    m_pFocused = w;
    if (w) w->Focus(true);
    // Focus(true) may have moved the focus on. In that case the nested call has dealt with its own
    // change, and reporting this one would name a widget that is no longer focused.
    if (!(m_nFlags & kFocusChangedSuppressed) && m_pFocused == w) OnFocusChanged(w, old);
    return true;
}

void gcUIDialogInstance::OnFocusChanged(gcUIWidgetInstance* newWidget, gcUIWidgetInstance* oldWidget) {
    gcEventParams params(this, newWidget, nullptr);
    // The old widget travels as participant 2, after the dialog and the new widget. Either widget
    // can be null.
    params.m_pParticipants[2] = oldWidget;
    if (Send(dialog_input::SystemMessage(28), params, gcEventStackData()) != 0.0f) return;
    if (dialog_input::TemplateFlags(this) & gcUIDialog::kNoFocusChangedEvent) return;
    // Opening and closing mute only the game event; the dialog itself has already received message
    // 28.
    if (IsOpening() || IsClosing()) return;
    RunGameEvent(gcGame::kOnUIFocusedChanged, params, gcEventStackData());
}

bool gcUIDialogInstance::FocusFirstWidget() {
    const gcUIDialog* t = GetDialogTemplate();
    gcUIWidgetInstance* w = t ? GetWidget(t->GetFirstFocus()) : nullptr;
    if (!w) return false;
    // A first widget that cannot take the focus still serves as the starting point for the search
    // among its neighbours.
    return w->CanFocus() ? FocusWidget(w) : FocusNearestWidget(w);
}

// Follows the links in one direction, skipping widgets that cannot take the focus. With neither
// `from` nor a focused widget, the direction is ignored and the first widget is chosen.
bool gcUIDialogInstance::FocusNextWidget(int dir, gcUIWidgetInstance* from) {
    if (!from) from = m_pFocused;
    if (!from) return FocusFirstWidget();
    gcUIWidgetInstance* n = from->GetNeighbor(dir);
    if (!n) return false;
    // A walk longer than there are widgets has entered a loop that reaches neither
    // `from` nor `n`: it would never end.
    const gcUITemplate* t = GetTemplate();
    // With three widgets the bound is 4, so the fifth hop of the loop gives up.
    const int bound = (t ? t->GetNumWidgets() : 0) + 1;
    gcUIWidgetInstance* w = n;
    for (int steps = 0; !w->CanFocus(); ++steps) {
        gcUIWidgetInstance* next = w->GetNeighbor(dir);
        if (!next) return false;
        w = next;
        // Coming back to `from` ends in failure below. Coming back to `n` leaves the decision to
        // FocusWidget, which may still find an outer widget that can take the focus.
        if (w == from || w == n) break;
        if (steps >= bound) return false;
    }
    return w != from && FocusWidget(w);
}

bool gcUIDialogInstance::FocusNearestWidget(gcUIWidgetInstance* w) {
    if (!w) return false;
    // Tries down, up, right, then left. The parent is tried only after all four walks have failed.
    for (int dir : {3, 2, 1, 0})
        if (FocusNextWidget(dir, w)) return true;
    gcUIWidgetInstance* parent = w->GetParent();
    return parent && FocusWidget(parent);
}

void gcUIDialogInstance::OnWidgetChanged(gcUIWidgetInstance* widget, unsigned int oldFlags, unsigned int newFlags) {
    // Widgets of another template instance are not this dialog's to focus.
    if (!widget || widget->GetTemplateInstance() != this) return;
    if (IsOpening() || IsClosing() || (m_nFlags & kFocusChanging) || !IsFocused() || !gcEvent::IsEventEnabled()) return;
    // Old and new flags are judged by the same static test, so only a real change in focusability
    // acts, not just any flag change.
    const bool could = gcUIWidgetInstance::CanFocus(oldFlags);
    const bool can = gcUIWidgetInstance::CanFocus(newFlags);
    if (could && !can && widget == m_pFocused) {
        // Cleared first, so that if no neighbour accepts, the dialog ends up with no focus instead
        // of one on an unusable widget.
        FocusWidget(nullptr);
        FocusNearestWidget(widget);
    } else if (!could && can && !m_pFocused) {
        // A widget that becomes usable takes the focus only when nothing holds it; it never steals
        // it.
        FocusWidget(widget);
    }
}

// --- Pointers --------------------------------------------------------------------------------

bool gcUIDialogInstance::HandleMouse() {
    using namespace dialog_input;
    // Reset ahead of the early return, or a press from an earlier frame would go on holding back
    // confirms.
    m_nPointerPresses = 0;
    if (!WantsMouse()) return false;
    bool clicked = false;
    if (eInputMouse::IsPresent(0)) clicked = HandleMouse(-1);
    const int id = GetControllerId();
    if (id >= 0 && id <= 3) {
        // The call stands left of the `||` so that an earlier click cannot short-circuit it; each
        // pointer must consume its own state.
        if (PointerEnabled(id)) clicked = HandleMouse(id) || clicked;
    } else if (id == -1) {
        for (int c = 0; c < 4; ++c)
            if (PointerEnabled(c)) clicked = HandleMouse(c) || clicked;
    } else if (id == -2) {
        // A controller two players share is handled twice.
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p) {
            const int c = gcPlayer::GetPlayerController(p);
            if (PointerEnabled(c)) clicked = HandleMouse(c) || clicked;
        }
    }
    return clicked;
}

// Handles one pointer, -1 for the mouse or 0 to 3 for a controller, and returns true for a click.
// A click is a press and a later release on the same focusable widget whose release message nobody
// answered. A press on A in one frame stores A; a release while A is still current makes Update
// call HandleConfirm(true).
bool gcUIDialogInstance::HandleMouse(int p) {
    gcMouseOver* r = GetMouseOver(p);
    if (!r || (!r->current && !r->next && !r->pressed)) return false;
    // A controller fills only the first two entries. The rest stay null and are skipped when
    // messages are sent.
    const eInput::eButtonState* buttons[4] = {};
    if (p >= 0) {
        buttons[0] = eInputJoystick::GetButtonState(p, static_cast<eInputJoystick::eButton>(dialog_input::kButtonConfirm));
        buttons[1] = eInputJoystick::GetButtonState(p, static_cast<eInputJoystick::eButton>(dialog_input::kButtonBack));
    } else {
        // The mouse state is read from index 1, so entries 0 to 3 here are its buttons 1 to 4.
        for (int i = 0; i < 4; ++i) buttons[i] = &eInputMouse::s_state.buttons[i + 1];
    }
    // Kept from before the move, because a release belongs to the widget the pointer was on, not
    // to the one it reaches in the same frame.
    gcUIWidgetInstance* over = r->current;
    bool candidate = false;
    if (buttons[0] && buttons[0]->m_bReleased) {
        candidate = r->pressed && r->pressed == over && over->CanFocus() && over->IsMouseOver();
        // Any release ends the press, even one over another widget, so a stale press cannot pair
        // with a later release.
        r->pressed = nullptr;
    }
    if (r->next != r->current) {
        gcUIWidgetInstance* common = nullptr;
        if (r->current) {
            // Exits run before enters, and the shared ancestor they return tells the enter walk
            // where to stop.
            common = HandleMouseExit(p, r->current, r->next);
            r->current = nullptr;
        }
        if (r->next) {
            HandleMouseEnter(p, r->next, common);
            r->current = r->next;
        }
    }
    // Consumed here. If nothing sets it again before the next call, the pointer counts as having
    // left its widget.
    r->next = nullptr;
    if (buttons[0] && buttons[0]->m_bPressed) {
        r->pressed = r->current;
        // Only a press that can end in a click waits for its release to confirm.
        if (r->current && p >= 0 && r->current->CanFocus()) m_nPointerPresses |= 1u << p;
        if (r->current) FocusWidget(r->current);
    }
    // Per button: held, pressed, released, double-tap, repeat; -1 sends nothing.
    static const int messages[4][5] = {
        {41, 31, 32, 33, 61}, {42, 34, 35, 36, 62}, {43, 37, 38, 39, 63}, {-1, 40, -1, -1, -1}};
    bool releaseHandled = false;
    for (int i = 0; i < 4; ++i) {
        const eInput::eButtonState* b = buttons[i];
        if (!b) continue;
        const int* m = messages[i];
        if (b->m_fValue != 0.0f && m[0] >= 0) SendMouseMessage(p, m[0], r->current, true);
        if (b->m_bPressed) SendMouseMessage(p, m[1], r->current, true);
        if (b->m_bReleased && m[2] >= 0) {
            const float answer = SendMouseMessage(p, m[2], over, true);
            // Only an answer to button 0's release cancels the click; the other buttons never
            // confirm.
            if (i == 0) releaseHandled = answer != 0.0f;
        }
        if (b->m_bDoubleTap && m[3] >= 0) SendMouseMessage(p, m[3], r->current, true);
        if (b->m_bRepeat && m[4] >= 0) SendMouseMessage(p, m[4], r->current, true);
    }
    return candidate && !releaseHandled;
}

// Sends message 48 from the innermost widget outwards and returns the first one that also holds
// the new position. Moving from A to its sibling B inside panel P, A hears the exit, P is returned
// and hears nothing, and B then hears the enter. Null means the two share no ancestor or there is
// no new widget.
gcUIWidgetInstance* gcUIDialogInstance::HandleMouseExit(int p, gcUIWidgetInstance* oldWidget,
                                                        gcUIWidgetInstance* newWidget) {
    for (gcUIWidgetInstance* w = oldWidget; w; w = w->GetParent()) {
        if (dialog_input::IsAncestorOrSelf(w, newWidget)) return w;
        if (w->WantsMouse() && !IsNextMouseOver(w, p)) SendMouseMessage(p, 48, w, false);
    }
    return nullptr;
}

void gcUIDialogInstance::HandleMouseEnter(int p, gcUIWidgetInstance* newWidget, gcUIWidgetInstance* stop) {
    // A widget holding both the old and the new position hears neither.
    if (!newWidget || newWidget == stop) return;
    gcUIWidgetInstance* parent = newWidget->GetParent();
    // Recurses to the parent first, so enters arrive from the outside in, the reverse of exits.
    if (parent && parent != stop) HandleMouseEnter(p, parent, stop);
    if (newWidget->WantsMouse() && !IsNextMouseOver(newWidget, p)) SendMouseMessage(p, 47, newWidget, false);
}

// Tells whether another pointer holds the widget, so that enter and exit are not sent while it
// does. Slot 0 is the mouse and slot c + 1 is controller c.
bool gcUIDialogInstance::IsNextMouseOver(gcUIWidgetInstance* w, int p) const {
    // The mouse is handled before the controllers and has already cleared its `next`, so its
    // settled `current` is compared instead.
    if (p >= 0 && m_mouseOver[0].current == w) return true;
    for (int c = 0; c < 4; ++c)
        if (c != p && m_mouseOver[c + 1].next == w) return true;
    return false;
}

float gcUIDialogInstance::SendMouseMessage(int p, int message, gcUIWidgetInstance* w, bool recursive) {
    const gcMouseOver* r = GetMouseOver(p);
    const mVec3 hit = r ? r->hit : mVec3(0.0f, 0.0f, 0.0f);
    // Handlers receive the hit position and, as the fourth value, the pointer number, which is -1
    // for the mouse.
    const gcEventStackData stack(hit.x, hit.y, hit.z, static_cast<float>(p));
    const gcUIWidget::Message m = dialog_input::SystemMessage(message);
    if (w) {
        const gcEventParams params(w, nullptr, nullptr);
        // Button messages go recursively. Enter and exit do not, because their walks already visit
        // the ancestors one by one.
        return recursive ? w->SendRecursive(m, params, stack) : w->Send(m, params, stack);
    }
    const gcEventParams params(this, nullptr, nullptr);
    return Send(m, params, stack);
}
