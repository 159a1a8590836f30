// Host-side controls of the Home Button menu stand-in and the quantisation
// registers: choose what the menu answers and read back what it was given.
// The menu's answer starts from ENGINE_HBM_CHOICE="button,frames" (the button it
// answers on the frames-th HBMCalc; "0,3" when unset or unreadable).
// Engine code never includes this header.
#pragma once
#include <vector>

#include "sdk/hbm.h"
#include "sdk/os_gqr.h"

namespace host {

// The menu answers `button` on the `frames`-th HBMCalc after HBMInit (frames < 1
// counts as 1). Besides, a Home press in any reading closes it with
// HBM_CHOICE_RETURN, and a black-out ends with HBM_CHOICE_RESET after
// kHBMBlackOutFrames more calcs.
void SetHBMChoice(s32 button, int frames);
constexpr int kHBMBlackOutFrames = 3;

// One controller's reading as HBMCalc got it.
struct HBMReadingRecord {
    bool present;         // a report was given
    KPADStatus status;    // copy of it (zero when absent)
    Vec2 cursor;
    u32 deviceKind;
};

constexpr size_t kHBMRecordedCalcs = 1024;

struct HBMRecord {
    int creates = 0;
    int inits = 0;
    int deletes = 0;
    bool open = false;            // created and not yet deleted
    HBMSetup setup = {};          // as given to the last HBMCreate
    bool adjust = false;
    int adjustCalls = 0;
    u8 blackOutColor[3] = {255, 255, 255};
    bool blackOutColorSet = false;
    bool blackOutStarted = false;
    int soundCreates = 0;
    int soundDeletes = 0;
    bool soundOpen = false;
    void* soundArchive = nullptr;
    void* soundWork = nullptr;
    u32 soundWorkSize = 0;
    int soundUpdates = 0;
    int draws = 0;
    // Per HBMCalc, in order, the four readings (the first kHBMRecordedCalcs calls).
    std::vector<std::vector<HBMReadingRecord>> calcs;
    s32 choice = HBM_CHOICE_NONE;
};
const HBMRecord& GetHBMRecord();

// Back to the start: nothing created, nothing recorded, the answer from the environment.
void ResetHBM();

// What the last OSSetGQR gave each of the eight registers (type 0 and scale 0
// before any).
struct GQRSetting {
    u32 type;
    u32 scale;
    int sets;
};
GQRSetting GetGQR(int reg);
void ResetGQR();

}  // namespace host
