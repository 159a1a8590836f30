// The Home Button menu over a frozen game, and the "not available" icon shown in the
// safe-frame corner when the game forbids the menu. All static.
#pragma once
#include <cstdint>

#include "core/cBuild.h"
#include "core/cMemPool.h"
#include "sdk/gx.h"
#include "sdk/hbm.h"
#include "sdk/vec.h"

class eDrawContext;

class eHomeButton {
public:
    // Icon animation states.
    enum {
        kIconFadeIn = 0,
        kIconHold = 1,
        kIconFadeOut = 2,
        kIconHidden = 3,
    };

    static constexpr unsigned int kPoolSize = 0x181880;
    static constexpr unsigned int kWorkSize = 0x80000;
    static constexpr unsigned int kSoundWorkSize = 0x18700;

    // Loads the menu's resources into the pool. Missing resources leave the menu
    // unavailable and still answer true; false only when the work memory cannot be had.
    static bool Initialize();
    static void Uninitialize();
    // A whole disc file in a 32-byte aligned block of the pool; null when it is
    // missing, unreadable or larger than the pool has room for.
    static void* LoadHomeButtonResource(const char* path, unsigned int* size);
    static bool LoadHomeButtonNotAvailIcon();

    // Enabling counts down and disabling up; the menu is allowed only at 0.
    static void EnableHomeButton(bool enable, bool showIcon);
    // Once per controller update, before the controllers are read.
    static void CheckHomeButtonPressed();
    // The menu's own frame loop, until a button is chosen.
    static void DisplayHomeButtonMenu();

    // Cursor moves for the Classic Controller; false when the cursor did not move.
    static bool CalcAnalogCursorPos(float x, float y, Vec2* cursor);
    static bool CalcDigitalCursorPos(unsigned long buttons, Vec2* cursor);

    // Icon animation, once per frame (from the draw context's frame start), and its
    // drawing (from the frame end).
    static void Update();
    static void Draw(eDrawContext& dc);
    static bool IsHomeBtnNotAvailIconShown() { return s_state != kIconHidden; }

    static cStaticMemPool s_homeButtonPool;
    static HBMSetup s_homeButtonInfo;
    static void* s_pHomeButtonSounds;
    static void* s_pHomeButtonSoundInstance;
    static bool s_bHomeButtonValid;
    static uint16_t s_nHomeButtonDisableCounter;
    static bool s_bShowNotAvailIcon;
    static int s_state;
    static int s_totalFrame;
    static int s_fadeFrame;
    static unsigned char s_fadeAlpha;
    static void* s_pNotAvailIconTexData;
    static GXTexObj s_notAvailIconTexObj;
    static int s_nIconWidth;
    static int s_nIconHeight;
    static bool s_bHomeMenuShown;
    static void (*s_uiCallback)(int shown);

    // Tests only (development builds): as at program start, with the pool rewound.
    static void ResetForTest();
};
