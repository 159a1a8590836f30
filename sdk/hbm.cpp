// Home Button menu stand-in: a menu with no pictures that keeps what it is given and
// closes with the button the host chose, after the frames it chose.
#include "sdk/hbm.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_hbm.h"
#include "sdk/os.h"
#include "sdk/wpad.h"

namespace {

// What HBMCalc reports when neither the Home button nor a black-out ends the menu first. With the
// defaults, the third HBMCalc after HBMInit returns HBM_CHOICE_RETURN.
struct Answer {
    s32 button = HBM_CHOICE_RETURN;
    int frames = 3;
};

// Outlives the menu: HBMDelete only clears its open flag, and the call counters run on over later
// menus until ResetHBM.
host::HBMRecord s_record;
Answer s_answer;
// While false, the next CurrentAnswer reads the environment. SetHBMChoice sets it, so a choice
// made in code wins over the environment.
bool s_answerRead = false;
int s_calcsSinceInit = 0;
int s_blackOutCalcs = 0;

// A missing or malformed setting leaves the defaults whole, since both values are taken together
// or not at all: "1,10" gives button 1 on the tenth frame.
Answer AnswerFromEnvironment() {
    Answer a;
    int button = 0, frames = 0;
    if (host::SettingHbmChoice(&button, &frames)) {
        a.button = button;
        a.frames = frames;
    }
    return a;
}

const Answer& CurrentAnswer() {
    if (!s_answerRead) {
        s_answer = AnswerFromEnvironment();
        s_answerRead = true;
    }
    return s_answer;
}

// The menu library cannot work without these; a caller that forgets one is broken.
void Require(bool ok, const char* what) {
    if (!ok) OSPanic(__FILE__, __LINE__, "HBM: %s\n", what);
}

bool HomePressed(const KPADStatus& s) {
    return (s.trigger & WPAD_BUTTON_HOME) != 0 || (s.classic.trigger & WPAD_CL_BUTTON_HOME) != 0;
}

}  // namespace

void HBMCreate(const HBMSetup* setup) {
    Require(setup != nullptr, "no set-up record");
    Require(!s_record.open, "created twice");
    Require(setup->layout && setup->messages && setup->config && setup->work, "set-up record lacks a buffer");
    Require(setup->workSize >= HBM_WORK_SIZE, "work memory too small");
    // Copies the record itself but not the buffers it points to.
    s_record.setup = *setup;
    s_record.open = true;
    s_record.choice = HBM_CHOICE_NONE;
    s_record.blackOutStarted = false;
    // Cleared here, so HBMSetAdjustFlag has to follow HBMCreate to have an effect on this menu.
    s_record.adjust = false;
    ++s_record.creates;
    s_calcsSinceInit = 0;
    s_blackOutCalcs = 0;
}

void HBMInit() {
    Require(s_record.open, "HBMInit before HBMCreate");
    ++s_record.inits;
    s_record.choice = HBM_CHOICE_NONE;
    s_calcsSinceInit = 0;
}

void HBMDelete() {
    Require(s_record.open, "HBMDelete without a menu");
    // The sound has to be closed first, while the menu is still open.
    Require(!s_record.soundOpen, "HBMDelete before HBMDeleteSound");
    s_record.open = false;
    ++s_record.deletes;
}

void HBMSetAdjustFlag(BOOL on) {
    s_record.adjust = on != FALSE;
    ++s_record.adjustCalls;
}

void HBMSetBlackOutColor(u8 r, u8 g, u8 b) {
    s_record.blackOutColor[0] = r;
    s_record.blackOutColor[1] = g;
    s_record.blackOutColor[2] = b;
    s_record.blackOutColorSet = true;
}

void HBMStartBlackOut() {
    Require(s_record.open, "black-out without a menu");
    // A repeated call must not set the frame count back, or the fade would never end under a
    // caller that asks every frame.
    if (s_record.blackOutStarted) return;
    s_record.blackOutStarted = true;
    s_blackOutCalcs = 0;
}

void HBMCreateSound(void* archive, void* work, u32 workSize) {
    Require(s_record.open, "HBMCreateSound before HBMCreate");
    Require(archive && work, "sound archive or work memory missing");
    Require(workSize >= HBM_SOUND_WORK_SIZE, "sound work memory too small");
    s_record.soundArchive = archive;
    s_record.soundWork = work;
    s_record.soundWorkSize = workSize;
    s_record.soundOpen = true;
    ++s_record.soundCreates;
}

void HBMUpdateSound() {
    if (s_record.soundOpen) ++s_record.soundUpdates;
}

void HBMDeleteSound() {
    if (!s_record.soundOpen) return;
    s_record.soundOpen = false;
    ++s_record.soundDeletes;
}

// Records the readings first, then settles the choice in a fixed order: one already made, the
// black-out, a Home press, and last the prepared answer.
s32 HBMCalc(const HBMReadings* readings) {
    Require(s_record.open && s_record.inits > 0, "HBMCalc before HBMInit");
    std::vector<host::HBMReadingRecord> frame(4);
    bool home = false;
    for (int i = 0; i < 4; ++i) {
        host::HBMReadingRecord& r = frame[static_cast<size_t>(i)];
        r = {};
        // Without readings the frame is still recorded, as four absent controllers.
        if (!readings) continue;
        const HBMReading& in = readings->controller[i];
        r.present = in.status != nullptr;
        if (r.present) {
            // Stored by value, so the record stays valid when the caller reuses its status buffer.
            r.status = *in.status;
            home = home || HomePressed(*in.status);
        }
        r.cursor = in.cursor;
        r.deviceKind = in.deviceKind;
    }
    // A host run may keep the menu open for a long time: only the first frames are kept.
    if (s_record.calcs.size() < host::kHBMRecordedCalcs) s_record.calcs.push_back(std::move(frame));
    // A choice sticks until HBMInit or HBMCreate clears it; later calls repeat it and no longer
    // advance the counts.
    if (s_record.choice != HBM_CHOICE_NONE) return s_record.choice;

    ++s_calcsSinceInit;
    // While the fade runs, Home presses and the prepared answer are ignored, so it can only end in
    // a reset.
    if (s_record.blackOutStarted) {
        // Once the screen has faded out the menu restarts the program.
        if (++s_blackOutCalcs >= host::kHBMBlackOutFrames) s_record.choice = HBM_CHOICE_RESET;
    } else if (home) {
        s_record.choice = HBM_CHOICE_RETURN;
    } else if (s_calcsSinceInit >= CurrentAnswer().frames) {
        // With frames at 3, calls one and two return HBM_CHOICE_NONE and call three gets here.
        s_record.choice = CurrentAnswer().button;
    }
    return s_record.choice;
}

void HBMDraw() {
    Require(s_record.open, "HBMDraw without a menu");
    ++s_record.draws;
}

s32 HBMGetSelectBtnNum() { return s_record.choice; }

namespace host {

void SetHBMChoice(s32 button, int frames) {
    s_answer.button = button;
    // At least one frame, as the count is already 1 when the first HBMCalc compares it.
    s_answer.frames = frames < 1 ? 1 : frames;
    s_answerRead = true;
}

const HBMRecord& GetHBMRecord() { return s_record; }

void ResetHBM() {
    s_record = HBMRecord();
    // The old answer stays in s_answer but is overwritten from the environment before its next
    // use.
    s_answerRead = false;
    s_calcsSinceInit = 0;
    s_blackOutCalcs = 0;
}

}  // namespace host
