// The engine's generic mouse: button records, presence, idle time, the cursor a
// script sets and the drag box. This console has no mouse, so the device reads as
// absent; cursor and drag box still work.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mVec.h"
#include "platform/eInput.h"

class eCamera;
class eDrawContext;
class eMaterial;
class eSprite;
struct eRect;
struct mOCS;

class eInputMouse : public eInputDevice {
public:
    enum { kButtons = 7, kPressButtons = 4 };

    struct eInputState {
        // Inputs 0-3 are the buttons, 4 a further input; 5 and 6 are only cleared.
        eButtonState buttons[kButtons];
        int lastPressed = 0;         // 0-3: the last button that reported pressed
        bool present = true;
        bool changed = false;        // presence changed this update
        bool enabled = false;        // processed at all
        bool moved = false;          // the pointer moved this update
        bool dragging = false;       // a drag box is shown
        bool dragReleased = false;   // button 1 came up while dragging; ends next update
        bool frameFlag = false;      // cleared by every update; the viewports read it
        int trapCount = 0;           // hidden while above 0 (set at Initialize only)
        int reserved = 0;            // set at Initialize only
        cTimeValue idleTime;
        float delta[2] = {0.0f, 0.0f};     // movement, over half the smaller screen side
        float position[2] = {0.0f, 0.0f};  // virtual units, origin at the screen centre
        cHandleT<eSprite> cursor;
        mVec2 dragStart{0.0f, 0.0f};
        mVec2 dragEnd{0.0f, 0.0f};
        eColor dragColor = eColor(0xFF, 0x00, 0xFF, 0x00);
        cHandleT<eMaterial> dragMaterial;

        // Back to the reset values; trap count, reserved and the cursor are kept
        // (the cursor is set by eInputMouse::Reset).
        void Reset();
        // The platform's part of a reset: leaves the mouse switched off.
        void PlatformReset();
    };

    static eInputState s_state;

    static bool Initialize();
    static void Reset();
    static void RecheckPresent();
    static void Update(cTimeValue dt, bool readDevices, bool countIdle);

    // The index names the mouse; this console has one (0, or -1 for all).
    static bool IsPresent(int mouse);
    static bool IsTrapped(int mouse);
    static cTimeValue GetIdleTime(int mouse);
    static void ResetIdleTime(int mouse);
    static void SetEnabled(int mouse, bool enabled);
    static bool IsEnabled(int mouse);
    // Nests: trapping twice and releasing once keeps the cursor hidden.
    static void Trap(int mouse, bool on);
    static void SetDefaultCursor(int mouse);

    static void BeginDrag(int mouse, const mVec2& at, eColor colour, cHandleT<eMaterial> material);
    static void UpdateDrag(int mouse, const mVec2& at);
    static void EndDrag(int mouse);
    static void GetDragRect(int mouse, eRect* rect);
    // Empty while neither side is longer than one unit.
    static bool IsDragEmpty(int mouse);

    static bool WillDraw();
    static void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame);
    static void DrawCursor(int mouse, eDrawContext& dc, const eCamera& camera, const mOCS& frame);
    static void DrawDragBox(int mouse, eDrawContext& dc, const eCamera& camera, const mOCS& frame);

    // Platform half: no mouse on this console.
    static bool PlatformInitialize();
    static void PlatformUninitialize();
    static void PlatformPreUpdate();
    static void PlatformUpdate(int mouse, cTimeValue dt);
    static bool PlatformPresent(int mouse);
};

// True for the platforms with a touch screen (ids 6, 7 and 9).
bool ePlatformHasTouchScreen(unsigned int platform);
