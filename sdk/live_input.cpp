// A person's input: the window's keys and mouse drive controller 0 as a remote with a
// Nunchuk, and each game controller SDL has a mapping for drives the next channel.
// Events are gathered as they come and read once a pass over the controllers, so a
// press shorter than a frame is still seen.
#include "sdk/live_input.h"


#include <cmath>
#include <cstdio>
#include <mutex>

#include "sdk/host_sdl.h"
#include "sdk/hostcontrol_wpad.h"

namespace liveinput {

namespace {

#define LIVEINPUT_SDL_FUNCTIONS(X)                                                                    \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_PollEvent)          \
    X(SDL_GameControllerOpen) X(SDL_GameControllerClose) X(SDL_GameControllerName)                      \
    X(SDL_GameControllerGetJoystick) X(SDL_JoystickInstanceID)

struct SdlApi {
    LIVEINPUT_SDL_FUNCTIONS(HOSTSDL_POINTER)
};

// The same library the window opened; null when it cannot be opened (the window then
// has said so already).
const SdlApi* Sdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        void* lib = hostsdl::Library(nullptr);
        if (!lib) return nullptr;
        static SdlApi loaded;
        bool all = true;
        LIVEINPUT_SDL_FUNCTIONS(HOSTSDL_LOAD)
        return all ? &loaded : nullptr;
    }();
    return api;
}

// A stick pushed past half way counts as a touch; less may be a resting stick's drift.
constexpr float kTouchTilt = 0.5f;
// Shift with a direction key: a gentle push, the player walks at half speed.
constexpr float kGentleTilt = 0.5f;

// Held buttons, and those pressed since the last pass (a tap between two passes).
struct Buttons {
    u32 held = 0, pressed = 0;
    void Set(u32 bit, bool down) {
        if (down) {
            held |= bit;
            pressed |= bit;
        } else {
            held &= ~bit;
        }
    }
    u32 Take() {
        const u32 seen = held | pressed;
        pressed = 0;
        return seen;
    }
};

// The direction keys as four bits of their own, so that a tap between passes still
// tilts the stick for a pass.
enum : u32 { kNorth = 1, kSouth = 2, kWest = 4, kEast = 8 };

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    Buttons buttons;
    Vec2 stick = {0, 0};
};

struct Live {
    std::mutex lock;
    bool on = false;
    bool ownController0 = false;  // the script no longer drives controller 0
    bool touched = false;         // a person pressed something
    bool controller0Pulled = false;  // the controller sharing controller 0 went; a key brings it back
    bool sdlStarted = false;      // game controllers opened through SDL
    Buttons keys;                 // remote buttons from keys and mouse buttons
    Buttons directions;
    bool shift = false;
    bool pointer = false;
    Vec2 pos = {0, 0};
    Pad pads[WPAD_MAX_CONTROLLERS];  // by channel; the first shares controller 0 with the keys
    bool hadPad[WPAD_MAX_CONTROLLERS] = {};
};

Live& L() {
    static Live live;
    return live;
}

struct KeyButton {
    SDL_Keycode key;
    u32 bit;
};
// The remote's and Nunchuk's buttons on keys a player would guess: the buttons' own
// names and digits where there are keys for them.
constexpr KeyButton kKeyButtons[] = {
    {SDLK_RETURN, WPAD_BUTTON_A},     {SDLK_KP_ENTER, WPAD_BUTTON_A}, {SDLK_SPACE, WPAD_BUTTON_A},
    {SDLK_b, WPAD_BUTTON_B},          {SDLK_BACKSPACE, WPAD_BUTTON_B}, {SDLK_1, WPAD_BUTTON_1},
    {SDLK_KP_1, WPAD_BUTTON_1},       {SDLK_2, WPAD_BUTTON_2},        {SDLK_KP_2, WPAD_BUTTON_2},
    {SDLK_EQUALS, WPAD_BUTTON_PLUS},  {SDLK_PLUS, WPAD_BUTTON_PLUS},  {SDLK_KP_PLUS, WPAD_BUTTON_PLUS},
    {SDLK_p, WPAD_BUTTON_PLUS},       {SDLK_MINUS, WPAD_BUTTON_MINUS}, {SDLK_KP_MINUS, WPAD_BUTTON_MINUS},
    {SDLK_HOME, WPAD_BUTTON_HOME},    {SDLK_h, WPAD_BUTTON_HOME},     {SDLK_c, WPAD_BUTTON_C},
    {SDLK_z, WPAD_BUTTON_Z},
};

struct KeyDirection {
    SDL_Keycode key;
    u32 bit;
};
constexpr KeyDirection kKeyDirections[] = {
    {SDLK_UP, kNorth}, {SDLK_w, kNorth}, {SDLK_DOWN, kSouth}, {SDLK_s, kSouth},
    {SDLK_LEFT, kWest}, {SDLK_a, kWest}, {SDLK_RIGHT, kEast}, {SDLK_d, kEast},
};

struct PadButton {
    int button;
    u32 bit;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, WPAD_BUTTON_A},
    {SDL_CONTROLLER_BUTTON_B, WPAD_BUTTON_B},
    {SDL_CONTROLLER_BUTTON_X, WPAD_BUTTON_1},
    {SDL_CONTROLLER_BUTTON_Y, WPAD_BUTTON_2},
    {SDL_CONTROLLER_BUTTON_START, WPAD_BUTTON_PLUS},
    {SDL_CONTROLLER_BUTTON_BACK, WPAD_BUTTON_MINUS},
    {SDL_CONTROLLER_BUTTON_GUIDE, WPAD_BUTTON_HOME},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, WPAD_BUTTON_C},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, WPAD_BUTTON_Z},
};

const char kControls[] =
    "Controls (controller 0, a remote with a Nunchuk): stick arrow keys or W A S D (with Shift half tilt),\n"
    "  A Enter or Space, B the B key or Backspace, 1 and 2 the 1 and 2 keys, plus + (=) or P, minus -,\n"
    "  Home the Home key or H, C and Z the C and Z keys; the mouse over the window points, its left\n"
    "  button A, its right button B. A game controller: left stick the stick, A B X Y the buttons\n"
    "  A B 1 2, start plus, back minus, guide Home, shoulders C and Z (the first shares controller 0\n"
    "  with the keys, the next take controllers 1 to 3).\n";

float Axis(Sint16 v) {
    const float f = static_cast<float>(v) / 32767.0f;
    return f < -1.0f ? -1.0f : f;
}

Pad* PadOf(Live& l, SDL_JoystickID id) {
    for (Pad& p : l.pads)
        if (p.controller && p.id == id) return &p;
    return nullptr;
}

// With the lock held.
void AddPad(Live& l, int index) {
    const SdlApi& sdl = *Sdl();
    SDL_GameController* gc = sdl.SDL_GameControllerOpen(index);
    if (!gc) {
        std::fprintf(stderr, "controller: cannot open one (%s); left out\n", sdl.SDL_GetError());
        return;
    }
    const SDL_JoystickID id = sdl.SDL_JoystickInstanceID(sdl.SDL_GameControllerGetJoystick(gc));
    // A controller SDL reports twice (at start and as it is added) keeps its channel.
    if (PadOf(l, id)) {
        sdl.SDL_GameControllerClose(gc);
        return;
    }
    const char* name = sdl.SDL_GameControllerName(gc);
    for (int chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Pad& p = l.pads[chan];
        if (p.controller) continue;
        p = Pad{};
        p.controller = gc;
        p.id = id;
        if (chan == 0) l.controller0Pulled = false;
        std::printf("controller: %s is controller %d\n", name ? name : "a game controller", chan);
        std::fflush(stdout);
        return;
    }
    std::fprintf(stderr, "controller: %s left out: all four controllers are taken\n", name ? name : "a game controller");
    sdl.SDL_GameControllerClose(gc);
}

// With the lock held.
void RemovePad(Live& l, SDL_JoystickID id) {
    for (int chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Pad& p = l.pads[chan];
        if (!p.controller || p.id != id) continue;
        Sdl()->SDL_GameControllerClose(p.controller);
        p = Pad{};
        if (chan == 0) l.controller0Pulled = true;
        std::printf("controller: controller %d pulled\n", chan);
        std::fflush(stdout);
    }
}

void Event(Live& l, const SDL_Event& e, int x, int y, int w, int h) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_LSHIFT || key == SDLK_RSHIFT) l.shift = down;
        for (const KeyButton& k : kKeyButtons)
            if (k.key == key) l.keys.Set(k.bit, down);
        for (const KeyDirection& k : kKeyDirections)
            if (k.key == key) l.directions.Set(k.bit, down);
        if (down && !e.key.repeat) {
            l.touched = true;
            l.controller0Pulled = false;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) l.keys.Set(WPAD_BUTTON_A, down);
        if (e.button.button == SDL_BUTTON_RIGHT) l.keys.Set(WPAD_BUTTON_B, down);
        if (down) {
            l.touched = true;
            l.controller0Pulled = false;
        }
        [[fallthrough]];
    }
    case SDL_MOUSEMOTION: {
        const int mx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        const int my = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        l.pointer = w > 0 && h > 0 && mx >= x && my >= y && mx < x + w && my < y + h;
        // Pixel centres from -1 at the picture's left (top) edge to 1 at its right (bottom).
        if (l.pointer)
            l.pos = {(2.0f * static_cast<float>(mx - x) + 1.0f) / static_cast<float>(w) - 1.0f,
                     (2.0f * static_cast<float>(my - y) + 1.0f) / static_cast<float>(h) - 1.0f};
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) l.pointer = false;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (l.sdlStarted) AddPad(l, e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (l.sdlStarted) RemovePad(l, e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Pad* p = PadOf(l, e.cbutton.which)) {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            for (const PadButton& b : kPadButtons)
                if (b.button == e.cbutton.button) p->buttons.Set(b.bit, down);
            if (down) l.touched = true;
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (Pad* p = PadOf(l, e.caxis.which)) {
            // SDL's y grows downwards, the Nunchuk's upwards.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) p->stick.x = Axis(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) p->stick.y = -Axis(e.caxis.value);
            else break;
            if (std::fabs(p->stick.x) > kTouchTilt || std::fabs(p->stick.y) > kTouchTilt) l.touched = true;
        }
        break;
    default: break;
    }
}

void StartLocked(Live& l) {
    if (l.on) return;
    l.on = true;
    std::fputs(kControls, stdout);
    std::fflush(stdout);
    const SdlApi* sdl = Sdl();
    if (!sdl) return;
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Controllers reach SDL's event queue, which the window empties each frame.
    sdl->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "controller: game controllers cannot be used (%s); keys and mouse only\n",
                     sdl->SDL_GetError());
        return;
    }
    l.sdlStarted = true;
}

}  // namespace

void WindowOpened() {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    StartLocked(l);
}

void WindowEvent(const SDL_Event& e, int x, int y, int w, int h) {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.on) Event(l, e, x, y, w, h);
}

bool TakePass(bool scriptPlays, Status out[WPAD_MAX_CONTROLLERS]) {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    for (int chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) out[chan] = Status{};
    if (!l.on) return false;
    if (!l.ownController0 && (!scriptPlays || l.touched)) {
        l.ownController0 = true;
        if (scriptPlays) {
            std::printf("Input: controller 0 is yours from now on; the input script's lines for it stop\n");
            std::fflush(stdout);
        }
    }

    const u32 keys = l.keys.Take();
    const u32 dirs = l.directions.Take();
    Vec2 keyStick = {static_cast<float>((dirs & kEast ? 1 : 0) - (dirs & kWest ? 1 : 0)),
                     static_cast<float>((dirs & kNorth ? 1 : 0) - (dirs & kSouth ? 1 : 0))};
    // A diagonal tilts as far as a straight push.
    const float length = std::sqrt(keyStick.x * keyStick.x + keyStick.y * keyStick.y);
    const float tilt = l.shift ? kGentleTilt : 1.0f;
    if (length > 0) keyStick = {keyStick.x / length * tilt, keyStick.y / length * tilt};

    for (int chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Pad& p = l.pads[chan];
        Status& s = out[chan];
        const bool pad = p.controller != nullptr;
        s.hold = pad ? p.buttons.Take() : 0;
        s.stick = pad ? p.stick : Vec2{0, 0};
        if (chan == 0) {
            s.owned = l.ownController0;
            s.present = !l.controller0Pulled;
            s.hold |= keys;
            if (length > 0) s.stick = keyStick;
            s.pointer = l.pointer;
            s.pos = l.pos;
        } else {
            // A channel a controller has had stays live input's, so that its going is seen.
            l.hadPad[chan] = l.hadPad[chan] || pad;
            s.owned = l.hadPad[chan];
            s.present = pad;
        }
    }
    return true;
}

void Reset() {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.sdlStarted) {
        const SdlApi& sdl = *Sdl();
        for (Pad& p : l.pads)
            if (p.controller) sdl.SDL_GameControllerClose(p.controller);
        sdl.SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    for (Pad& p : l.pads) p = Pad{};
    for (bool& had : l.hadPad) had = false;
    l.on = l.ownController0 = l.touched = l.controller0Pulled = l.sdlStarted = false;
    l.keys = l.directions = Buttons{};
    l.shift = l.pointer = false;
    l.pos = {0, 0};
}

}  // namespace liveinput

namespace host {

bool StartLiveInput() {
    liveinput::WindowOpened();
    liveinput::Live& l = liveinput::L();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.sdlStarted;
}

void LiveInputEvent(const SDL_Event& e, int width, int height) { liveinput::WindowEvent(e, 0, 0, width, height); }

void PumpLiveInput() {
    const liveinput::SdlApi* sdl = liveinput::Sdl();
    if (!sdl) return;
    SDL_Event e;
    while (sdl->SDL_PollEvent(&e)) liveinput::WindowEvent(e, 0, 0, 0, 0);
}

}  // namespace host
