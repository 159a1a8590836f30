// Frames as the display shows them: the external frame buffer's luminance and
// colour differences turned back into RGB, kept for the host, written as PNG files
// through libpng and shown in an SDL window whose closing presses the power button.
// The window can be resized and made fullscreen (F11); the picture keeps the
// console's aspect setting inside it, scaled smoothly, with black bars beside it.
#include "sdk/vi_present.h"

#include <png.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/host_sdl.h"
#include "sdk/hostcontrol_reset.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/live_input.h"
#include "sdk/sc.h"

namespace vipresent {

namespace {

// SDL is opened when a window is first wanted: a program or test that never shows one
// does not pay for loading it and the many libraries it pulls in.
#define VIPRESENT_SDL_FUNCTIONS(X)                                                                  \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_CreateWindow)     \
    X(SDL_DestroyWindow) X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface)                          \
    X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateRGBSurfaceWithFormat) X(SDL_FreeSurface)               \
    X(SDL_UpperBlit) X(SDL_UpperBlitScaled) X(SDL_FillRect) X(SDL_PollEvent) X(SDL_GetWindowFlags)             \
    X(SDL_SetWindowFullscreen)

struct SdlApi {
    VIPRESENT_SDL_FUNCTIONS(HOSTSDL_POINTER)
    // Smooth scaling came with SDL 2.0.16; an older library scales by the nearest pixel.
    decltype(&::SDL_SoftStretchLinear) SDL_SoftStretchLinear = nullptr;
};

// The library's functions, or null when it cannot be opened (said once).
const SdlApi* Sdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        const char* why = nullptr;
        void* lib = hostsdl::Library(&why);
        if (!lib) {
            std::fprintf(stderr, "window: no SDL library (%s); running without a window\n", why);
            return nullptr;
        }
        static SdlApi loaded;
        bool all = true;
        VIPRESENT_SDL_FUNCTIONS(HOSTSDL_LOAD)
        if (!all) {
            std::fprintf(stderr, "window: the SDL library lacks a function; running without a window\n");
            return nullptr;
        }
        loaded.SDL_SoftStretchLinear =
            reinterpret_cast<decltype(loaded.SDL_SoftStretchLinear)>(hostsdl::Find(lib, "SDL_SoftStretchLinear"));
        return &loaded;
    }();
    return api;
}

struct Window {
    SDL_Window* window = nullptr;
    std::vector<u32> pixels;         // the frame as 0x00RRGGBB words
    SDL_Surface* scaled = nullptr;  // the frame at the size it is shown, when that differs
};

struct Presenter {
    std::mutex lock;
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    bool haveFrame = false;
    const void* xfb = nullptr;
    u32 stride = 0;
    bool black = true;
    bool settingsRead = false;
    std::string dumpFolder;
    u32 dumpEvery = 0;
    bool windowWanted = false;
    bool windowFailed = false;
    Window win;
};

Presenter& P() {
    static Presenter s;
    return s;
}

u8 Clamp(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

void ReadSettings(Presenter& p) {
    if (p.settingsRead) return;
    p.settingsRead = true;
    p.dumpFolder.clear();
    p.dumpEvery = 0;
    if (const char* dump = host::SettingText("ENGINE_FRAME_DUMP")) {
        std::string text = dump;
        u32 every = 1;
        const size_t comma = text.rfind(',');
        if (comma != std::string::npos) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(text.c_str() + comma + 1, &end, 10);
            if (end && *end == 0 && n >= 1 && n <= 0xFFFFFFFFul && comma + 1 < text.size()) {
                every = static_cast<u32>(n);
                text.resize(comma);
            }
        }
        if (!text.empty()) {
            p.dumpFolder = text;
            p.dumpEvery = every;
        }
    }
    // ENGINE_WINDOW: 0, 1, or (unset, "auto" or unreadable) a window when there is a display.
    const int window = host::SettingChoice("ENGINE_WINDOW");
    p.windowWanted = window != 0;
    if (p.windowWanted && window != 1 && !host::EnvText("DISPLAY") && !host::EnvText("WAYLAND_DISPLAY")) {
        p.windowWanted = false;
        // Said once: the settings are read once.
        std::fprintf(stderr, "window: no display (DISPLAY and WAYLAND_DISPLAY are not set); running without a window\n");
    }
}

void WritePng(const Presenter& p, u32 number) {
    const std::string path = p.dumpFolder + "/frame-" + std::to_string(number) + ".png";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = p.width;
    image.height = p.height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), static_cast<png_int_32>(p.width * 3), nullptr))
        std::fprintf(stderr, "frame dump: cannot write %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
}

void CloseWindow(Window& w) {
    if (w.window) {
        const SdlApi& sdl = *Sdl();  // only a window opened through it holds anything
        if (w.scaled) sdl.SDL_FreeSurface(w.scaled);
        sdl.SDL_DestroyWindow(w.window);
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    w = Window{};
}

// Width over height of the picture the television shows: the console's aspect setting.
double PictureAspect() { return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 16.0 / 9.0 : 4.0 / 3.0; }

// The picture's width for a height, rounded to the nearest pixel.
int WidthFor(int height, double aspect) { return static_cast<int>(height * aspect + 0.5); }

bool OpenWindow(Presenter& p) {
    const SdlApi* api = Sdl();
    if (!api) return false;
    const SdlApi& sdl = *api;
    Window& w = p.win;
    // The host keeps its own signal handling; the window is only a picture.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: no display (%s); running without a window\n", sdl.SDL_GetError());
        return false;
    }
    // The frame's lines at the picture's aspect: a 4:3 frame of 640 by 480 one to one.
    const int height = static_cast<int>(p.height);
    w.window = sdl.SDL_CreateWindow("engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    WidthFor(height, PictureAspect()), height, SDL_WINDOW_RESIZABLE);
    // The frame goes through the window's own surface, in whatever pixel format the
    // display has.
    if (!w.window || !sdl.SDL_GetWindowSurface(w.window)) {
        std::fprintf(stderr, "window: cannot open one (%s); running without a window\n", sdl.SDL_GetError());
        CloseWindow(w);
        return false;
    }
    liveinput::WindowOpened();
    return true;
}

// Where the picture goes in a window surface of `width` by `height`: as large as fits
// at the picture's aspect, in the middle.
SDL_Rect PictureRect(int width, int height, double aspect) {
    SDL_Rect r{0, 0, width, height};
    if (WidthFor(height, aspect) <= width) {
        r.w = WidthFor(height, aspect);
    } else {
        r.h = static_cast<int>(width / aspect + 0.5);
    }
    r.w = r.w < 1 ? 1 : r.w;
    r.h = r.h < 1 ? 1 : r.h;
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

// The frame into the window's surface at the picture's place; black around it.
void Draw(Window& w, SDL_Surface* frame, SDL_Surface* shown) {
    const SdlApi& sdl = *Sdl();
    SDL_Rect to = PictureRect(shown->w, shown->h, PictureAspect());
    if (to.w != shown->w || to.h != shown->h) sdl.SDL_FillRect(shown, nullptr, 0);
    if (to.w == frame->w && to.h == frame->h) {
        // One to one: the frame as it is, converted to the display's pixel format.
        sdl.SDL_UpperBlit(frame, nullptr, shown, &to);
        return;
    }
    if (!sdl.SDL_SoftStretchLinear) {
        sdl.SDL_UpperBlitScaled(frame, nullptr, shown, &to);
        return;
    }
    // Smooth scaling works between surfaces of one 32-bit format: scale, then convert.
    if (w.scaled && (w.scaled->w != to.w || w.scaled->h != to.h)) {
        sdl.SDL_FreeSurface(w.scaled);
        w.scaled = nullptr;
    }
    if (!w.scaled) w.scaled = sdl.SDL_CreateRGBSurfaceWithFormat(0, to.w, to.h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!w.scaled || sdl.SDL_SoftStretchLinear(frame, nullptr, w.scaled, nullptr) != 0) {
        sdl.SDL_UpperBlitScaled(frame, nullptr, shown, &to);
        return;
    }
    sdl.SDL_UpperBlit(w.scaled, nullptr, shown, &to);
}

void ToggleFullscreen(SDL_Window* window) {
    const SdlApi& sdl = *Sdl();
    const bool full = (sdl.SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl.SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Shows the frame and answers the window's events; closing it presses power.
void Refresh(Presenter& p) {
    if (!p.windowWanted || p.windowFailed) return;
    if (!p.win.window) {
        if (!OpenWindow(p)) {
            p.windowFailed = true;
            return;
        }
    }
    Window& w = p.win;
    const SdlApi& sdl = *Sdl();
    const size_t count = static_cast<size_t>(p.width) * p.height;
    w.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const u8* c = &p.rgb[i * 3];
        w.pixels[i] = static_cast<u32>(c[0]) << 16 | static_cast<u32>(c[1]) << 8 | c[2];
    }
    // SDL converts the words to the window's pixel format, whatever the display's depth
    // (a palette display offers none: the window does not open there). The surface is
    // asked for each time: a resized window has a new one.
    SDL_Surface* frame = sdl.SDL_CreateRGBSurfaceWithFormatFrom(w.pixels.data(), static_cast<int>(p.width),
                                                                static_cast<int>(p.height), 32,
                                                                static_cast<int>(p.width * 4), SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* shown = sdl.SDL_GetWindowSurface(w.window);
    if (frame && shown) {
        Draw(w, frame, shown);
        sdl.SDL_UpdateWindowSurface(w.window);
    }
    if (frame) sdl.SDL_FreeSurface(frame);
    // The mouse is over the picture where it was drawn, black bars aside.
    const SDL_Rect at = shown ? PictureRect(shown->w, shown->h, PictureAspect())
                              : SDL_Rect{0, 0, static_cast<int>(p.width), static_cast<int>(p.height)};
    SDL_Event e;
    bool close = false;
    while (sdl.SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) close = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) {
            if (!e.key.repeat) ToggleFullscreen(w.window);
        } else {
            liveinput::WindowEvent(e, at.x, at.y, at.w, at.h);
        }
    }
    if (close) {
        CloseWindow(w);
        p.windowWanted = false;
        host::PressPowerButton();
    }
}

// The shown frame in RGB, from the external frame buffer as it is now.
void Convert(Presenter& p) {
    p.rgb.assign(static_cast<size_t>(p.width) * p.height * 3, 0);
    if (p.black || !p.xfb) return;
    const u8* in = static_cast<const u8*>(p.xfb);
    for (u32 y = 0; y < p.height; ++y) {
        const u8* row = in + static_cast<size_t>(y) * p.stride * 2;
        u8* out = p.rgb.data() + static_cast<size_t>(y) * p.width * 3;
        for (u32 x = 0; x < p.width; x += 2) {
            const int d = row[x * 2 + 1] - 128, e = row[x * 2 + 3] - 128;
            for (u32 k = 0; k < 2 && x + k < p.width; ++k) {
                const int c = 298 * (row[x * 2 + 2 * k] - 16);
                u8* px = out + (x + k) * 3;
                px[0] = Clamp((c + 409 * e + 128) >> 8);
                px[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
                px[2] = Clamp((c + 516 * d + 128) >> 8);
            }
        }
    }
}

}  // namespace

void Show(const void* xfb, u32 width, u32 lines, u32 stride, bool black, u32 number) {
    Presenter& p = P();
    std::unique_lock<std::mutex> guard(p.lock);
    ReadSettings(p);
    p.xfb = xfb;
    p.width = width;
    p.height = lines;
    p.stride = stride;
    p.black = black;
    p.haveFrame = true;
    // The frame is read only when something looks at it: a dump, the window or the host.
    const bool dump = p.dumpEvery && number % p.dumpEvery == 0;
    if (!dump && !p.windowWanted) return;
    Convert(p);
    if (dump) WritePng(p, number);
    // The window's power press may call back into the video stand-in: outside the lock.
    guard.unlock();
    Refresh(p);
}

void Reset() {
    Presenter& p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    CloseWindow(p.win);
    p.settingsRead = false;
    p.windowFailed = false;
    p.haveFrame = false;
    p.xfb = nullptr;
    p.rgb.clear();
    p.width = p.height = 0;
}

}  // namespace vipresent

namespace host {

bool VIPresentedFrame(std::vector<u8>* rgb, u32* width, u32* height) {
    vipresent::Presenter& p = vipresent::P();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.haveFrame) return false;
    vipresent::Convert(p);
    if (rgb) *rgb = p.rgb;
    if (width) *width = p.width;
    if (height) *height = p.height;
    return true;
}

bool VIWindowFullscreen() {
    vipresent::Presenter& p = vipresent::P();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.win.window && (vipresent::Sdl()->SDL_GetWindowFlags(p.win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

}  // namespace host
