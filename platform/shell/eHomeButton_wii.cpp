// The Home Button menu: its resources in the "HomeButton" pool, the disable count,
// the press check the controller layer runs, the menu's own frame loop over the
// frozen game, and the "not available" icon.
#include "platform/shell/eHomeButton.h"

#include <cmath>
#include <cstdint>

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cFile.h"
#include "core/cFileHandle.h"
#include "core/cFileSystem.h"
#include "core/cStr.h"
#include "platform/eConfigBase.h"
#include "platform/eHomeButtonHooks.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/eMemCard.h"
#include "platform/shell/eSafetyScreen.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderHooks.h"
#include "sdk/cache.h"
#include "sdk/kpad.h"
#include "sdk/mtx.h"
#include "sdk/os.h"
#include "sdk/os_gqr.h"
#include "sdk/sc.h"
#include "sdk/wpad.h"

// A Home press ends in one of three ways: the menu opens, the "not available" icon fades in, or
// nothing happens. Initialize loads the resources and hooks up CheckHomeButtonPressed, which
// decides by s_bHomeButtonValid, the disable count and s_state. DisplayHomeButtonMenu takes over
// the program's loop, feeding controller readings to the menu library and flipping frames until a
// choice is made. The icon runs apart from that: a refused press sets s_state, Update advances it
// once per frame and Draw shows the result.
cStaticMemPool eHomeButton::s_homeButtonPool("HomeButton", eHomeButton::kPoolSize, 0);
HBMSetup eHomeButton::s_homeButtonInfo = {};
void* eHomeButton::s_pHomeButtonSounds = nullptr;
void* eHomeButton::s_pHomeButtonSoundInstance = nullptr;
bool eHomeButton::s_bHomeButtonValid = false;
uint16_t eHomeButton::s_nHomeButtonDisableCounter = 0;
bool eHomeButton::s_bShowNotAvailIcon = true;
int eHomeButton::s_state = eHomeButton::kIconHidden;
int eHomeButton::s_totalFrame = 0;
int eHomeButton::s_fadeFrame = 0;
// Works as transparency: Draw uses 255 minus this, so 0 is fully visible and 255 invisible.
unsigned char eHomeButton::s_fadeAlpha = 0;
void* eHomeButton::s_pNotAvailIconTexData = nullptr;
GXTexObj eHomeButton::s_notAvailIconTexObj;
int eHomeButton::s_nIconWidth = 0;
int eHomeButton::s_nIconHeight = 0;
bool eHomeButton::s_bHomeMenuShown = false;
// Optional. Called with 1 before the menu is created and with 0 after it has been deleted.
void (*eHomeButton::s_uiCallback)(int) = nullptr;

namespace {

const char kDirectory[] = "HomeButton";

// A menu is being displayed: a press seen by the controller updates the menu
// itself runs is not a new press.
bool s_bDisplaying = false;

// A stick value of 1.0 moves the cursor by 1 / 28.4444, about 0.0352 per frame, the same as one
// kCursorStep.
constexpr float kCursorStickScale = 28.4444f;
constexpr float kCursorStep = 0.03515625f;  // 9/256
// About 1 / sqrt(2), so a diagonal step of 0.0249 on each axis covers the same distance as a
// straight one.
constexpr float kDiagonal = 0.7071f;
constexpr float kJitter = 0.015f;

constexpr unsigned long kPadUp = 0x0001;
constexpr unsigned long kPadLeft = 0x0002;
constexpr unsigned long kPadDown = 0x4000;
constexpr unsigned long kPadRight = 0x8000;

float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// The suffix completes the layout's file name: Japanese gives homeBtn.arc, German homeBtn_GER.arc.
// Languages without a case of their own get the English layout.
const char* LayoutSuffix(u8 language) {
    switch (language) {
    case SC_LANG_JAPANESE: return "";
    case SC_LANG_ENGLISH: return "_ENG";
    case SC_LANG_GERMAN: return "_GER";
    case SC_LANG_FRENCH: return "_FRA";
    case SC_LANG_SPANISH: return "_SPA";
    case SC_LANG_ITALIAN: return "_ITA";
    case SC_LANG_DUTCH: return "_NED";
    default: return "_ENG";
    }
}

// A 32-byte aligned block of the pool, or null when the pool has no room for it.
// The pool's own failure would stop the program; a resource file too large for the
// pool only makes the menu unavailable.
void* PoolAlloc(unsigned int size) {
    cFastMemAllocator& a = eHomeButton::s_homeButtonPool.Allocator();
    const uintptr_t start = reinterpret_cast<uintptr_t>(a.GetStart());
    // Covers a pool without memory and an empty file; both count as no room.
    if (!start || size == 0) return nullptr;
    // Works out where the aligned block would begin and end. From an aligned start with 100 bytes
    // used, a block of 50 begins at 128 and ends at 192. The end is computed in 64 bits so that a
    // huge size cannot wrap round and appear to fit.
    const uintptr_t at = (start + a.GetUsedSize() + 31) & ~uintptr_t{31};
    const uint64_t end = static_cast<uint64_t>(at) + ((static_cast<uint64_t>(size) + 31) & ~uint64_t{31});
    if (end > static_cast<uint64_t>(start) + a.GetAllocatedSize()) return nullptr;
    return a.Malloc(size, 32, __FILE__, __LINE__);
}

void PoolFree(void*& p) {
    if (p) eHomeButton::s_homeButtonPool.GetAllocator()->Free(p);
    p = nullptr;
}

bool MenuShown() { return eHomeButton::s_bHomeMenuShown; }

bool ControllerConnected(int i) {
    u32 type = WPAD_DEV_CORE;
    // Other error results, such as a controller that is busy, still count as connected.
    return WPADProbe(i, &type) != WPAD_ERR_NO_CONTROLLER;
}

bool HomePressed(int i) {
    const eInput::eButtonState* remote = eInputJoystick::GetButtonState(i, eInputJoystick::kRemoteHome);
    const eInput::eButtonState* classic = eInputJoystick::GetButtonState(i, eInputJoystick::kClassicHome);
    return (remote && remote->m_bPressed) || (classic && classic->m_bPressed);
}

// The units below the shell (the sound, movies, scripts) reach the menu from the start.
struct eHomeButtonShellHooks {
    // Runs during static start-up, before Initialize. Update and Draw return at once while the
    // icon is hidden, so frames drawn before the resources are loaded are not affected.
    eHomeButtonShellHooks() {
        eHomeButtonHooks::s_menuShown = &MenuShown;
        eHomeButtonHooks::s_enableHomeButton = &eHomeButton::EnableHomeButton;
        // The "not available" icon over every frame the draw context ends.
        eRenderHooks::s_frameOverlayUpdate = &eHomeButton::Update;
        eRenderHooks::s_frameOverlayDraw = &eHomeButton::Draw;
    }
};
const eHomeButtonShellHooks s_homeButtonShellHooks;

}  // namespace

// --- Resources --------------------------------------------------------------------------

void* eHomeButton::LoadHomeButtonResource(const char* path, unsigned int* size) {
    if (!cFileSystem::Exists(path)) return nullptr;
    cFileHandle file;
    if (!file.Open(path, 0)) return nullptr;
    *size = file.GetSize();
    void* buffer = PoolAlloc(*size);
    // A short read gives the block back, so the caller sees either a complete file or null.
    if (buffer && file.Read(buffer, *size) != *size) PoolFree(buffer);
    file.Close();
    return buffer;
}

bool eHomeButton::LoadHomeButtonNotAvailIcon() {
    cStr path("%s/homeBtnNotAvailIcon.tpl", kDirectory);
    cFileHandle file;
    if (!file.Open(path, 0)) return false;
    eSafetyScreen::ePictureInfo info;
    bool ok = eSafetyScreen::ReadPictureInfo(file, &info);
    unsigned int bytes = 0;
    if (ok) {
        s_nIconWidth = info.width;
        s_nIconHeight = info.height;
        // A picture whose sides are not multiples of 4 takes the whole tiles.
        bytes = eSafetyScreen::PictureTexelBytes(info.width, info.height);
        s_pNotAvailIconTexData = PoolAlloc(bytes);
        ok = s_pNotAvailIconTexData != nullptr;
    }
    if (ok) {
        // The offset comes from the file's own header, so it is checked against the file's length
        // before seeking there.
        ok = info.pixelOffset < file.GetSize();
        if (ok) {
            file.SetCurrentPos(info.pixelOffset);
            ok = file.Read(s_pNotAvailIconTexData, bytes) == bytes;
        }
        // The null pointer left by this is what Draw tests to skip an icon without texels.
        if (!ok) PoolFree(s_pNotAvailIconTexData);
    }
    file.Close();
    if (!ok) return false;
    // The graphics processor reads the texels from main memory, so they must leave the CPU cache
    // first.
    DCStoreRange(s_pNotAvailIconTexData, bytes);
    eSafetyScreen::InitPictureTexObj(&s_notAvailIconTexObj, s_pNotAvailIconTexData, s_nIconWidth, s_nIconHeight);
    return true;
}

bool eHomeButton::Initialize() {
    // From now on the controller layer reaches the menu.
    eHomeButtonHooks::s_checkButtonPressed = &CheckHomeButtonPressed;

    const u8 language = SCGetLanguage();
    unsigned int size = 0;
    bool valid = true;
    // A missing file clears valid but does not stop the loading; the remaining files are still
    // tried and one clean-up follows at the end.
    auto load = [&](const cStr& path, void** out) {
        *out = LoadHomeButtonResource(path, &size);
        if (!*out) valid = false;
    };
    load(cStr("%s/homeBtn%s.arc", kDirectory, LayoutSuffix(language)), &s_homeButtonInfo.layout);
    load(cStr("%s/SpeakerSe.arc", kDirectory), &s_homeButtonInfo.speakerSounds);
    load(cStr("%s/home.csv", kDirectory), &s_homeButtonInfo.messages);
    load(cStr("%s/config.txt", kDirectory), &s_homeButtonInfo.config);
    // size is shared by all the loads and holds the length of config.txt just here. This line must
    // stay between that load and the next.
    s_homeButtonInfo.configSize = s_homeButtonInfo.config ? size : 0;
    load(cStr("%s/HomeButtonSe.arc", kDirectory), &s_pHomeButtonSounds);
    if (!LoadHomeButtonNotAvailIcon()) valid = false;
    s_bHomeButtonValid = valid;

    if (!valid) {
        // The game runs without the menu; the button then does nothing.
        Uninitialize();
        return true;
    }

    s_homeButtonInfo.work = PoolAlloc(kWorkSize);
    // The sound memory is asked for only if the work memory was obtained, and its pointer is null
    // beforehand. The one test below therefore catches either failure.
    if (s_homeButtonInfo.work) s_pHomeButtonSoundInstance = PoolAlloc(kSoundWorkSize);
    if (!s_pHomeButtonSoundInstance) {
        // Start-up ends; until it has, a press must not open a menu without its memory.
        Uninitialize();
        return false;
    }

    s_homeButtonInfo.workSize = kWorkSize;
    s_homeButtonInfo.soundCallback = nullptr;
    s_homeButtonInfo.backFlag = 1;
    s_homeButtonInfo.language = language;
    s_homeButtonInfo.cursor = 0;
    s_homeButtonInfo.messageFlag = 0;
    // Animation frames to advance per drawn frame, counted at 60 Hz: 1 at full rate, 2 at half
    // rate. PAL's 50 Hz needs 60 / 50 = 1.2 times as much, so half rate there gives 2.4.
    float step = eConfigBase::Is30Hz() ? 2.0f : 1.0f;
    if (eVideo::s_videoMode == eVideo::kVideoModePAL) step *= 1.2f;
    s_homeButtonInfo.frameStep = step;
    s_homeButtonInfo.adjust.x = eVideo::IsWidescreen() ? 1.334375f : 1.0f;
    s_homeButtonInfo.adjust.y = 1.0f;
    s_homeButtonInfo.allocator = nullptr;

    // The menu library's packed loads and stores expect these conversions.
    OSSetGQR(2, OS_GQR_U8, 0);
    OSSetGQR(3, OS_GQR_U16, 0);
    OSSetGQR(4, OS_GQR_S8, 0);
    OSSetGQR(5, OS_GQR_S16, 0);
    return true;
}

// Can be called at any stage of loading, since null pointers are skipped. The press check stays
// hooked up; the cleared valid flag is what makes it ignore later presses.
void eHomeButton::Uninitialize() {
    PoolFree(s_homeButtonInfo.layout);
    PoolFree(s_homeButtonInfo.speakerSounds);
    PoolFree(s_homeButtonInfo.messages);
    PoolFree(s_homeButtonInfo.config);
    PoolFree(s_pHomeButtonSounds);
    PoolFree(s_pHomeButtonSoundInstance);
    PoolFree(s_homeButtonInfo.work);
    PoolFree(s_pNotAvailIconTexData);
    s_homeButtonInfo.configSize = 0;
    // Nothing is left to show a menu with.
    s_bHomeButtonValid = false;
}

// --- Allowing the menu ------------------------------------------------------------------

void eHomeButton::EnableHomeButton(bool enable, bool showIcon) {
    // Disables nest: after two of them, one enable leaves the count at 1 and the menu still
    // forbidden. A surplus enable at 0 is dropped, as the unsigned count would otherwise wrap to
    // 65535 and block the menu.
    if (enable) {
        if (s_nHomeButtonDisableCounter > 0) --s_nHomeButtonDisableCounter;
    } else {
        ++s_nHomeButtonDisableCounter;
    }
    // Allowing the menu again removes a running icon at once, without its fade-out.
    if (s_nHomeButtonDisableCounter == 0) {
        s_state = kIconHidden;
        s_fadeAlpha = 0;
        s_bShowNotAvailIcon = true;
    } else if (s_bShowNotAvailIcon) {
        // One disabler asking for no icon keeps it away until the count is back at 0.
        s_bShowNotAvailIcon = showIcon;
    }
}

void eHomeButton::CheckHomeButtonPressed() {
    // Presses are ignored until a running icon has finished, so repeated pressing does not restart
    // its fade.
    if (s_state != kIconHidden) return;
    if (!s_bHomeButtonValid && !s_bDisplaying) return;
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        if (!HomePressed(i) || s_bDisplaying) continue;
        if (s_nHomeButtonDisableCounter != 0) {
            if (s_bShowNotAvailIcon) {
                // Update and Draw take it from here. Both frame counts must restart, because the
                // previous run leaves them at their final values.
                s_state = kIconFadeIn;
                s_totalFrame = 0;
                s_fadeFrame = 0;
            }
        } else {
            // Held for the whole call: the menu's loop updates the controllers, and without the
            // flag a press seen there would open a second menu inside the first.
            s_bDisplaying = true;
            DisplayHomeButtonMenu();
            s_bDisplaying = false;
        }
        // One press is handled per check; the lowest-numbered controller wins.
        return;
    }
}

// --- The menu ---------------------------------------------------------------------------

void eHomeButton::DisplayHomeButtonMenu() {
    // All the refusals come before s_uiCallback(1), so a refused call does not report a menu that
    // never appears.
    if (!s_bHomeButtonValid) return;
    if (cFileSystem::GetFileStatus() != cFileSystem::kReady) return;
    if (eMemCard::s_status[0] == eMemCard::kStatusCorrupt) return;

    if (s_uiCallback) s_uiCallback(1);

    HBMCreate(&s_homeButtonInfo);
    HBMCreateSound(s_pHomeButtonSounds, s_pHomeButtonSoundInstance, kSoundWorkSize);
    HBMInit();
    if (eVideo::IsWidescreen()) HBMSetAdjustFlag(TRUE);
    HBMSetBlackOutColor(0, 0, 0);

    eAudio::PauseAllSounds();
    // The game's updates stand still during the menu, so a rumble in progress would have nothing
    // to end it.
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        eInputJoystick::StopRumble(i);
        eInputJoystick::EnableControllerSpeaker(i, false);
        // The menu's cursor follows the pointer even where the game does not use it.
        if (!eInputJoystick::IsPointerEnabled(i)) KPADEnableDPD(i);
    }

    s_bHomeMenuShown = true;
    {
        // Lives until the end of this block. It is gone before the choice is carried out below,
        // where a reset must be able to go through.
        cResetDisabler holdReset;
        const eInputJoystick::eTuning tuning = eInputJoystick::GetTuning();
        const cTimeValue step = eConfigBase::s_updateTime;
        const bool pal = eVideo::s_videoMode == eVideo::kVideoModePAL;
        KPADStatus saved[eInputJoystick::kMaxControllers] = {};
        KPADStatus current[eInputJoystick::kMaxControllers] = {};
        // Kept across frames, so a cursor that neither the stick, the pad nor the pointer moves
        // stays where it was.
        HBMReadings readings = {};
        bool resetSeen = false;

        for (;;) {
            OSCheckActiveThreads();
            cCheckResetState();
            // The game's own loop is stopped, so sound and controllers have to be kept running
            // from here.
            eAudio::Update(step, 0, nullptr, nullptr);
            eInput::Update(step, true, true);

            for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
                HBMReading& reading = readings.controller[i];
                u32 type = WPAD_DEV_CORE;
                if (WPADProbe(i, &type) == WPAD_ERR_NO_CONTROLLER) {
                    // A null status tells the library that there is no controller in this slot.
                    reading.status = nullptr;
                    continue;
                }
                KPADStatus* latest = nullptr;
                eInputJoystickGetKPADStatus(i, &latest);
                if (!latest) {
                    reading.status = nullptr;
                    continue;
                }
                KPADStatus& r = current[i];
                // A copy, so that the smoothing below does not alter the input layer's own
                // reading.
                r = *latest;

                bool moved = false;
                if (tuning.classicController) {
                    // The stick is consulted only when the pad gave no movement, so the two do not
                    // add up in one frame.
                    moved = CalcDigitalCursorPos(r.classic.hold, &reading.cursor) ||
                            CalcAnalogCursorPos(r.classic.lstick.x, r.classic.lstick.y, &reading.cursor);
                }
                // The pointer trembles in a still hand; small moves keep the old position.
                if (std::fabs(r.pos.x - saved[i].pos.x) < kJitter)
                    r.pos.x = saved[i].pos.x;
                else
                    saved[i].pos.x = r.pos.x;
                // Each axis is compared with the last accepted value, not with the last frame, so
                // a slow drift adds up and gets through. With 0.200 accepted, 0.210 is held at
                // 0.200 while 0.220 is taken.
                if (std::fabs(r.pos.y - saved[i].pos.y) < kJitter)
                    r.pos.y = saved[i].pos.y;
                else
                    saved[i].pos.y = r.pos.y;
                // A pad or stick movement takes precedence for this frame, and a remote pointing
                // away from the screen leaves the cursor alone.
                if (!moved && r.dpdValid > 0) reading.cursor = r.pos;
                // Must follow the smoothing: r.pos now holds the accepted position, so the copy
                // keeps the base for the next comparison.
                saved[i] = r;

                reading.status = &current[i];
                // A Classic Controller the game does not support is reported as a plain remote.
                reading.deviceKind = (type == WPAD_DEV_CLASSIC && !tuning.classicController) ? WPAD_DEV_CORE : type;
            }

            HBMUpdateSound();
            // A result of 0 or more means that the menu has ended. The frame is still drawn before
            // the loop is left.
            const bool chosen = HBMCalc(&readings) >= 0;

            // Acted on once, or the black-out would start over every frame. The power button
            // leaves at once without another frame; a reset starts the fade and the loop runs on
            // until HBMCalc reports the end.
            if (!resetSeen && cCheckResetState()) {
                resetSeen = true;
                if (cCheckPowerButton()) {
                    cForceShutdown();
                    break;
                }
                HBMStartBlackOut();
            }

            {
                eDrawContext dc;
                dc.BeginFrame();
                eVideoPlatform::SetSystemOrtho(pal ? 0.87f : 1.0f);
                HBMDraw();
                // The library sets the graphics processor directly, behind the render-state
                // shadow. Both must agree again before EndFrame, which can draw the overlay.
                eVideoPlatform::ResetState();
                eVideoPlatform::ConfigureVertexFormats();
                dc.EndFrame();
                // Flip also paces this loop through its waits on the display.
                eVideo::Flip();
            }
            if (chosen) break;
        }
    }
    s_bHomeMenuShown = false;

    const eInputJoystick::eTuning tuning = eInputJoystick::GetTuning();
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        if (!ControllerConnected(i)) continue;
        eInputJoystick::EnableControllerSpeaker(i, true);
        // Controllers the game does not take were kept only for the menu.
        if (i >= tuning.maxControllers) WPADDisconnect(i);
        // Undoes the pointer enabling done before the loop, for the controllers where the game
        // keeps it off.
        if (!eInputJoystick::IsPointerEnabled(i)) KPADDisableDPD(i);
        WPADSetExtensionCallback(i, eInputJoystickPlatform::ExtensionCallback);
    }

    // Read before HBMDelete, while the menu still exists. Any other choice falls through to the
    // clean-up and back into the game.
    switch (HBMGetSelectBtnNum()) {
    case HBM_CHOICE_SYSMENU: cForceSysMenu(); break;
    case HBM_CHOICE_RESET: cForceRestart(); break;
    default: break;
    }
    // Carries out what was chosen (or pressed meanwhile): the notification leaves the program.
    cCheckResetState();

    // Taken down in the reverse order of creation: the sound first, then the menu.
    HBMDeleteSound();
    HBMDelete();
    if (s_uiCallback) s_uiCallback(0);
    eVideo::Flush();
    eAudio::ResumeAllSounds();
}

// --- Cursor -----------------------------------------------------------------------------

bool eHomeButton::CalcAnalogCursorPos(float x, float y, Vec2* cursor) {
    const float dx = Clamp1(x / kCursorStickScale);
    const float dy = Clamp1(y / kCursorStickScale);
    // Any deflection at all counts as movement and so keeps the pointer from setting the cursor in
    // this frame. A stick at 0.5 gives about 0.0176.
    if (dx == 0.0f && dy == 0.0f) return false;
    cursor->x = Clamp1(cursor->x + dx);
    // Subtracted because a stick pushed up reads positive while the cursor's y grows downwards, as
    // in the pad's steps below.
    cursor->y = Clamp1(cursor->y - dy);
    return true;
}

bool eHomeButton::CalcDigitalCursorPos(unsigned long buttons, Vec2* cursor) {
    // Other buttons held at the same time must not keep the switch from matching.
    const unsigned long pad = buttons & (kPadUp | kPadLeft | kPadDown | kPadRight);
    const float d = kCursorStep;
    const float diag = kCursorStep * kDiagonal;
    float dx = 0.0f, dy = 0.0f;
    switch (pad) {
    case kPadUp: dy = -d; break;
    case kPadDown: dy = d; break;
    case kPadLeft: dx = -d; break;
    case kPadRight: dx = d; break;
    case kPadUp | kPadLeft: dx = -diag; dy = -diag; break;
    case kPadUp | kPadRight: dx = diag; dy = -diag; break;
    case kPadDown | kPadLeft: dx = -diag; dy = diag; break;
    case kPadDown | kPadRight: dx = diag; dy = diag; break;
    // Nothing pressed, opposite directions such as up with down, and three or more directions all
    // leave the cursor still.
    default: return false;
    }
    cursor->x = Clamp1(cursor->x + dx);
    cursor->y = Clamp1(cursor->y + dy);
    return true;
}

// --- The "not available" icon ------------------------------------------------------------

void eHomeButton::Update() {
    if (s_state == kIconHidden) return;
    const bool hz30 = eConfigBase::Is30Hz();
    // In frames: the fade takes about a quarter of a second and the hold one second at either
    // rate, 15 and 60 at 60 Hz or 8 and 30 at 30 Hz.
    const int fade = hz30 ? 8 : 15;
    const int hold = hz30 ? 30 : 60;
    if (cFileSystem::GetFileStatus() == cFileSystem::kFatalError) {
        s_state = kIconHidden;
        s_fadeAlpha = 255;
        return;
    }
    switch (s_state) {
    case kIconFadeIn:
        ++s_fadeFrame;
        // Falls from nearly transparent to opaque: with a fade of 15, the first frame gives 14 *
        // 255 / 15 = 238 and the last 0.
        s_fadeAlpha = static_cast<unsigned char>((fade - s_fadeFrame) * 255 / fade);
        if (s_fadeFrame >= fade) {
            s_state = kIconHold;
            s_fadeFrame = 0;
        }
        break;
    case kIconHold:
        // s_totalFrame has been counting since the press, so the limit includes the fade-in: 15 +
        // 60 = 75 at 60 Hz.
        if (s_totalFrame >= fade + hold) s_state = kIconFadeOut;
        break;
    case kIconFadeOut:
        ++s_fadeFrame;
        // The fade-in reversed, from 17 in the first of 15 frames to 255 in the last. s_fadeFrame
        // starts at 0 here because the end of the fade-in cleared it.
        s_fadeAlpha = static_cast<unsigned char>(s_fadeFrame * 255 / fade);
        if (s_fadeFrame >= fade) s_state = kIconHidden;
        break;
    default:
        break;
    }
    ++s_totalFrame;
}

void eHomeButton::Draw(eDrawContext& dc) {
    if (s_state == kIconHidden || !s_pNotAvailIconTexData) return;

    eCamera camera(0);
    float w = 0.0f, h = 0.0f;
    camera.MakeOrtho(&w, &h);
    dc.SetCamera(camera);

    Mtx identity;
    MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadTexMtxImm(identity, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetNumChans(0);
    GXSetNumTexGens(1);
    GXSetNumTevStages(1);
    GXLoadTexObj(&s_notAvailIconTexObj, GX_TEXMAP0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    // Register 0's alpha carries the fade; the picture's own alpha is kept under it.
    GXSetTevColor(GX_TEVREG0, GXColor{255, 255, 255, static_cast<u8>(255 - s_fadeAlpha)});
    // The colour is the texture's alone; no vertex colour takes part.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    // Multiplies the texture's alpha by register 0's. With s_fadeAlpha at 238 the register holds
    // 17, and an opaque texel is drawn at about 17 of 255.
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A0, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);

    const mVec2 safe = eConfigBase::s_pInstance ? eConfigBase::s_pInstance->safeFrame
                                                : eGetPlatformDefaultSafeFrame(cGetCurrentPlatform());
    // Coordinates start from the middle of the picture with y upwards. A safe frame of 90 puts the
    // icon's left edge at 90 % of w to the left and its top at 90 % of h above.
    const float left = -w * safe.x / 100.0f;
    const float top = h * safe.y / 100.0f;
    // Applied to both sides, so the icon keeps its proportions in these units: 100 of them become
    // 78 on a wide screen.
    const float scale = eVideo::IsWidescreen() ? 0.78f : 1.0f;
    const float right = left + static_cast<float>(s_nIconWidth) * scale;
    const float bottom = top - static_cast<float>(s_nIconHeight) * scale;
    eSafetyScreen::DrawPictureQuad(left, top, right, bottom);

    // The GX calls above bypass the render-state shadow, so the known state is put back for
    // whatever draws next.
    eVideoPlatform::ResetState();
    eVideoPlatform::ConfigureVertexFormats();
}

#if ENGINE_DEV
void eHomeButton::ResetForTest() {
    // First, while the pointers are still known; clearing the setup beforehand would lose the
    // blocks it refers to. The pool is rewound once they have been given back.
    Uninitialize();
    s_homeButtonInfo = HBMSetup{};
    s_homeButtonPool.Allocator().Reset();
    s_bHomeButtonValid = false;
    s_nHomeButtonDisableCounter = 0;
    s_bShowNotAvailIcon = true;
    s_state = kIconHidden;
    s_totalFrame = 0;
    s_fadeFrame = 0;
    s_fadeAlpha = 0;
    s_nIconWidth = s_nIconHeight = 0;
    s_bHomeMenuShown = false;
    s_uiCallback = nullptr;
    s_bDisplaying = false;
}
#endif
