// The one handle to SDL the host side's window, sound and live input use.
#include "sdk/host_sdl.h"

#include <dlfcn.h>

namespace hostsdl {

void* Library(const char** why) {
    static const char* error = nullptr;
    static void* const lib = [] {
        void* l = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!l) error = dlerror();
        return l;
    }();
    if (!lib && why) *why = error ? error : "libSDL2-2.0.so.0 cannot be opened";
    return lib;
}

void* Find(void* lib, const char* name) { return dlsym(lib, name); }

}  // namespace hostsdl
