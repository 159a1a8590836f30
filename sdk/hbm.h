// HBM, the console's Home Button menu library: the menu drawn over a frozen game,
// fed the controller readings once a frame, answering the button chosen.
#pragma once
#include "sdk/kpad.h"
#include "sdk/types.h"
#include "sdk/vec.h"

// What HBMCalc and HBMGetSelectBtnNum answer.
constexpr int HBM_CHOICE_NONE = -1;     // the menu is still open
constexpr int HBM_CHOICE_RETURN = 0;    // back to the game
constexpr int HBM_CHOICE_SYSMENU = 1;   // to the system menu
constexpr int HBM_CHOICE_RESET = 2;     // restart the program

// Sound events the menu reports to the game's sound callback.
typedef s32 (*HBMSoundCallback)(s32 event, s32 arg);

// The menu's set-up: the resources it draws and speaks with, its work memory and
// how it is to look.
struct HBMSetup {
    void* layout;            // layout archive in the console's language
    void* speakerSounds;     // sounds for the controller speakers
    void* messages;          // message table
    void* config;            // configuration text
    void* work;              // work memory
    HBMSoundCallback soundCallback;
    s32 backFlag;
    s32 language;            // the console's language setting
    s32 cursor;              // the controller whose cursor starts active
    s32 messageFlag;
    u32 configSize;
    u32 workSize;
    f32 frameStep;           // animation frames per presented frame
    Vec2 adjust;             // layout stretch (x widened on a wide display)
    void* allocator;         // none: the menu lives in its work memory
};

// Work memory the menu needs at least.
constexpr u32 HBM_WORK_SIZE = 0x80000;

// One controller's reading for a frame: the report, the menu cursor (-1..1 on both
// axes, y down) and the device kind the menu is to treat it as.
struct HBMReading {
    const KPADStatus* status;  // null: no controller this frame
    Vec2 cursor;
    u32 deviceKind;            // WPAD_DEV_*
};

struct HBMReadings {
    HBMReading controller[4];
};

// Life of the menu: create with a set-up record, then initialise; delete ends it.
void HBMCreate(const HBMSetup* setup);
void HBMInit();
void HBMDelete();
// Stretches the layout for a wide display.
void HBMSetAdjustFlag(BOOL on);
// Colour the menu fades to when the console's reset button is pressed while it is
// open, and the start of that fade (it ends with the reset choice).
void HBMSetBlackOutColor(u8 r, u8 g, u8 b);
void HBMStartBlackOut();

// The menu's own sounds: an archive and work memory of at least HBM_SOUND_WORK_SIZE.
constexpr u32 HBM_SOUND_WORK_SIZE = 0x18700;
void HBMCreateSound(void* archive, void* work, u32 workSize);
void HBMUpdateSound();
void HBMDeleteSound();

// One frame of the menu: HBM_CHOICE_NONE while it stays open, else the button chosen.
s32 HBMCalc(const HBMReadings* readings);
// Draws the menu with the graphics library.
void HBMDraw();
// The button chosen, HBM_CHOICE_NONE before one is.
s32 HBMGetSelectBtnNum();
