// SDL, opened at run time: the window, the sound and live input share one handle to
// the library, and a machine without it still runs.
#pragma once

namespace hostsdl {

// The library, opened once for the process; null when it cannot be (*why then says
// why).
void* Library(const char** why);

// The library's function `name` into `to`; false when the library lacks it.
void* Find(void* lib, const char* name);
template <class P>
bool Load(void* lib, const char* name, P& to) {
    to = reinterpret_cast<P>(Find(lib, name));
    return to != nullptr;
}

}  // namespace hostsdl

// For a list macro of SDL functions: a pointer member each, and the loading of each
// into a struct `loaded` from a handle `lib`, clearing `all` when one is missing.
#define HOSTSDL_POINTER(name) decltype(&::name) name = nullptr;
#define HOSTSDL_LOAD(name) all = hostsdl::Load(lib, #name, loaded.name) && all;
