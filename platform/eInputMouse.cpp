// The generic mouse: the frame update over the button records, cursor position,
// trap nesting and the drag box. The console half reports no mouse.
#include "platform/eInputMouse.h"

#include "math/mMath.h"
#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"
#include "math/eRect.h"

// Turns button values and pointer movement into press records, a clamped cursor position and a
// drag box, all held in one shared s_state. Update snapshots the buttons, takes new input from the
// platform half, moves the cursor and then ends a drag whose button came up an update earlier.
// Drag calls only record corners, colour and material; Draw later hands them to the renderer's
// hook. Cursor drawing depends on presence and the trap count, the drag box on neither.
eInputMouse::eInputState eInputMouse::s_state;

void eInputMouse::eInputState::Reset() {
    for (eButtonState& b : buttons) b = eButtonState();
    lastPressed = 0;
    present = true;
    changed = false;
    enabled = false;
    moved = false;
    dragging = false;
    dragReleased = false;
    frameFlag = false;
    idleTime = 0;
    delta[0] = delta[1] = 0.0f;
    position[0] = position[1] = 0.0f;
    dragStart.Set(0.0f, 0.0f);
    dragEnd.Set(0.0f, 0.0f);
    dragColor = eColor(0xFF, 0x00, 0xFF, 0x00);
    dragMaterial = cHandleT<eMaterial>();
    PlatformReset();
}

void eInputMouse::eInputState::PlatformReset() { enabled = false; }

// If the platform half fails, the cursor and the trap count are left untouched.
bool eInputMouse::Initialize() {
    if (!PlatformInitialize()) return false;
    SetDefaultCursor(0);
    s_state.trapCount = 0;
    s_state.reserved = 0;
    return true;
}

void eInputMouse::Reset() {
    s_state.Reset();
    SetDefaultCursor(0);
}

void eInputMouse::RecheckPresent() { s_state.present = true; }

void eInputMouse::Update(cTimeValue dt, bool readDevices, bool countIdle) {
    PlatformPreUpdate();
    eInputState& s = s_state;
    if (!s.enabled) return;

    eButtonState previous[kButtons];
    if (readDevices) {
        if (!CheckPresent(PlatformPresent(0), s.present, s.changed)) return;
        for (int i = 0; i < kButtons; ++i) previous[i] = s.buttons[i];
        ClearValues(s.buttons, kButtons);
    } else {
        for (int i = 0; i < kButtons; ++i) previous[i] = s.buttons[i];
    }

    s.frameFlag = false;
    // Movement is zeroed before the platform half runs, so an update that does not read devices
    // reports no movement and leaves moved false.
    s.delta[0] = s.delta[1] = 0.0f;
    if (readDevices && s.present) PlatformUpdate(0, dt);
    if (!readDevices) FreezePressTimes(s.buttons, kPressButtons);

    UpdateButtons(s.buttons, previous, 0, kPressButtons - 1, 0.0f, 0.0f, &s.lastPressed);
    // Input 4 is updated apart from the buttons with a null last-pressed pointer, so it cannot
    // change lastPressed.
    UpdateButtons(s.buttons, previous, 4, 4, 0.0f, 0.0f, nullptr);

    {
        eVideo::eSetExternalScreen scope(eVideo::s_bExternalScreen);
        float w = 0.0f, h = 0.0f;
        eVideo::GetVirtualWidthHeight(&w, &h, nullptr, false);
        w *= 0.5f;
        h *= 0.5f;
        // Half the screen size is the limit on each side of the centre. On a 640 by 480 virtual
        // screen, x = 310 plus a delta of 24 stops at 320. The clamp also runs with no movement,
        // so a smaller screen pulls the cursor back inside.
        s.position[0] = mClamp(s.position[0] + s.delta[0], -w, w);
        s.position[1] = mClamp(s.position[1] + s.delta[1], -h, h);
        // Taken from the raw delta, so pushing against a screen edge still counts as movement.
        s.moved = s.delta[0] != 0.0f || s.delta[1] != 0.0f;
        // A zero-sized screen leaves the delta raw rather than dividing by zero.
        const float side = mMin(w, h);
        // Scaling must follow the position step, which needs virtual units. Both axes share one
        // divisor, which keeps the direction: with half sizes 320 and 240, a delta of 24 becomes
        // 0.1 on either axis.
        if (side > 0.0f) {
            s.delta[0] /= side;
            s.delta[1] /= side;
        }
    }

    UpdateIdle(s.idleTime, SameRecords(s.buttons, previous, kButtons), dt, countIdle);

    // The release update only sets the flag, leaving the box and its material in place for code
    // that runs after it; the next update without another release calls EndDrag.
    if (s.buttons[1].m_bReleased)
        s.dragReleased = true;
    else if (s.dragReleased)
        EndDrag(0);
}

bool eInputMouse::IsPresent(int) { return s_state.present; }
bool eInputMouse::IsTrapped(int) { return s_state.trapCount > 0; }
cTimeValue eInputMouse::GetIdleTime(int) { return s_state.idleTime; }
void eInputMouse::ResetIdleTime(int) { s_state.idleTime = 0; }
void eInputMouse::SetEnabled(int, bool enabled) { s_state.enabled = enabled; }
bool eInputMouse::IsEnabled(int) { return s_state.enabled; }

// Calls must come in pairs, since the count itself is compared with 0.
void eInputMouse::Trap(int, bool on) {
    if (on)
        ++s_state.trapCount;
    else
        --s_state.trapCount;
}

void eInputMouse::SetDefaultCursor(int) {
    // The default cursor is the renderer configuration's; without one the mouse has
    // no cursor.
    s_state.cursor = eVideoHooks::s_defaultCursor ? eVideoHooks::s_defaultCursor() : cHandleT<eSprite>();
}

// Both corners start at the same point, so the box is empty until UpdateDrag moves one. Clearing
// dragReleased keeps an earlier release from ending the new drag.
void eInputMouse::BeginDrag(int, const mVec2& at, eColor colour, cHandleT<eMaterial> material) {
    s_state.dragging = true;
    s_state.dragColor = colour;
    s_state.dragMaterial = material;
    s_state.dragStart = at;
    s_state.dragEnd = at;
    s_state.dragReleased = false;
}

void eInputMouse::UpdateDrag(int, const mVec2& at) { s_state.dragEnd = at; }

// The corners stay as they were, so GetDragRect still returns the last box afterwards.
void eInputMouse::EndDrag(int) {
    s_state.dragging = false;
    s_state.dragReleased = false;
    s_state.dragMaterial = cHandleT<eMaterial>();
}

// Works for a drag in any direction: from (50, 20) to (10, 40) the corner is (10, 20) and the size
// 40 by 20.
void eInputMouse::GetDragRect(int, eRect* rect) {
    const mVec2& a = s_state.dragStart;
    const mVec2& b = s_state.dragEnd;
    rect->Set(mMin(a.x, b.x), mMin(a.y, b.y), mAbs(b.x - a.x), mAbs(b.y - a.y));
}

// The limit is inclusive and both sides must meet it: 1 by 1 is empty, 2 by 0 is not.
bool eInputMouse::IsDragEmpty(int mouse) {
    eRect r;
    GetDragRect(mouse, &r);
    return r.size.x <= 1.0f && r.size.y <= 1.0f;
}


// The cursor half repeats DrawCursor's conditions. The drag half asks for a material that
// resolves, whereas DrawDragBox checks for the hook and passes the material on as it is.
bool eInputMouse::WillDraw() {
    const eInputState& s = s_state;
    return (s.present && s.cursor.Resolves() && s.trapCount <= 0) || (s.dragging && s.dragMaterial.Resolves());
}

void eInputMouse::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    DrawCursor(0, dc, camera, frame);
    DrawDragBox(0, dc, camera, frame);
}

void eInputMouse::DrawCursor(int mouse, eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    const eInputState& s = s_state;
    if (!s.present || !s.cursor.Resolves() || IsTrapped(mouse)) return;
    eInput::DrawCursor(dc, camera, frame, s.cursor, mVec2(s.position[0], s.position[1]));
}

void eInputMouse::DrawDragBox(int, eDrawContext& dc, const eCamera& camera, const mOCS& frame) {
    const eInputState& s = s_state;
    if (!s.dragging || !eVideoHooks::s_drawDragBox) return;
    eVideoHooks::s_drawDragBox(dc, camera, frame, s.dragMaterial, s.dragColor, s.dragStart, s.dragEnd);
}

bool eInputMouse::PlatformInitialize() { return true; }
void eInputMouse::PlatformUninitialize() {}
void eInputMouse::PlatformPreUpdate() {}
// Buttons and delta are already cleared when this is called, so leaving it empty means no
// movement.
void eInputMouse::PlatformUpdate(int, cTimeValue) {}
bool eInputMouse::PlatformPresent(int) { return false; }

bool ePlatformHasTouchScreen(unsigned int platform) { return platform == 6 || platform == 7 || platform == 9; }
