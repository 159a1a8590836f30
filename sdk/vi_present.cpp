// Frames as the display shows them: the external frame buffer's luminance and
// colour differences turned back into RGB, kept for the host, written as PNG files
// through libpng and shown in an SDL window whose closing presses the power button.
#include "sdk/vi_present.h"

#include <dlfcn.h>
#include <png.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_reset.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/live_input.h"

namespace vipresent {

namespace {

// SDL is opened when a window is first wanted: a program or test that never shows one
// does not pay for loading it and the many libraries it pulls in.
#define VIPRESENT_SDL_FUNCTIONS(X)                                                                  \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_CreateWindow)     \
    X(SDL_DestroyWindow) X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface)                          \
    X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_FreeSurface) X(SDL_UpperBlit) X(SDL_PollEvent)

struct SdlApi {
#define VIPRESENT_SDL_POINTER(name) decltype(&::name) name = nullptr;
    VIPRESENT_SDL_FUNCTIONS(VIPRESENT_SDL_POINTER)
#undef VIPRESENT_SDL_POINTER
};

// The library's functions, or null when it cannot be opened (said once).
const SdlApi* Sdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "window: no SDL library (%s); running without a window\n", dlerror());
            return nullptr;
        }
        static SdlApi loaded;
        bool all = true;
#define VIPRESENT_SDL_LOAD(name)                                                  \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(lib, #name)); \
    all = all && loaded.name;
        VIPRESENT_SDL_FUNCTIONS(VIPRESENT_SDL_LOAD)
#undef VIPRESENT_SDL_LOAD
        if (!all) {
            std::fprintf(stderr, "window: the SDL library lacks a function; running without a window\n");
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

struct Window {
    SDL_Window* window = nullptr;
    u32 width = 0, height = 0;
    std::vector<u32> pixels;  // the frame as 0x00RRGGBB words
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
    p.windowWanted = host::SettingFlag("ENGINE_WINDOW");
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
        sdl.SDL_DestroyWindow(w.window);
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    w = Window{};
}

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
    w.window = sdl.SDL_CreateWindow("engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(p.width),
                                static_cast<int>(p.height), 0);
    // The frame goes through the window's own surface, in whatever pixel format the
    // display has.
    if (!w.window || !sdl.SDL_GetWindowSurface(w.window)) {
        std::fprintf(stderr, "window: cannot open one (%s); running without a window\n", sdl.SDL_GetError());
        CloseWindow(w);
        return false;
    }
    w.width = p.width;
    w.height = p.height;
    liveinput::WindowOpened();
    return true;
}

// Shows the frame and answers the window's events; closing it presses power.
void Refresh(Presenter& p) {
    if (!p.windowWanted || p.windowFailed) return;
    if (!p.win.window || p.win.width != p.width || p.win.height != p.height) {
        CloseWindow(p.win);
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
    // (a palette display offers none: the window does not open there).
    SDL_Surface* frame = sdl.SDL_CreateRGBSurfaceWithFormatFrom(w.pixels.data(), static_cast<int>(p.width),
                                                                static_cast<int>(p.height), 32,
                                                                static_cast<int>(p.width * 4), SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* shown = sdl.SDL_GetWindowSurface(w.window);
    if (frame && shown) {
        sdl.SDL_UpperBlit(frame, nullptr, shown, nullptr);
        sdl.SDL_UpdateWindowSurface(w.window);
    }
    if (frame) sdl.SDL_FreeSurface(frame);
    SDL_Event e;
    bool close = false;
    while (sdl.SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) close = true;
        else liveinput::WindowEvent(e, 0, 0, static_cast<int>(w.width), static_cast<int>(w.height));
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

}  // namespace host
