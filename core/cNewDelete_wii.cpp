// Global new and delete go to the main heap. Linked into the programs only: test
// binaries keep the host allocator, since their framework allocates from many
// threads before the engine starts.
#include <cstddef>
#include <new>

#include "core/cMem.h"

// Routes the global allocation operators to cPlatformMalloc and cPlatformFree. The forms without
// an alignment argument ask for 16 bytes, and a size of zero becomes one byte because new must
// give a distinct pointer even then. The delete forms all make the same cPlatformFree call, so the
// form that allocated plays no part in freeing.
void* operator new(std::size_t size) { return cPlatformMalloc(size ? size : 1, 16, false, nullptr); }
void* operator new[](std::size_t size) { return cPlatformMalloc(size ? size : 1, 16, false, nullptr); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return cPlatformMalloc(size ? size : 1, 16, false, nullptr); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return cPlatformMalloc(size ? size : 1, 16, false, nullptr); }
// The compiler picks this form for types aligned more strictly than plain new promises, and their
// own alignment replaces the 16.
void* operator new(std::size_t size, std::align_val_t align) {
    return cPlatformMalloc(size ? size : 1, static_cast<int>(align), false, nullptr);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return cPlatformMalloc(size ? size : 1, static_cast<int>(align), false, nullptr);
}

void operator delete(void* p) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete[](void* p) noexcept { cPlatformFree(p, false, nullptr); }
// The size the compiler passes is not needed to free the memory, so it is dropped.
void operator delete(void* p, std::size_t) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete[](void* p, std::size_t) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete(void* p, std::align_val_t) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete[](void* p, std::align_val_t) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { cPlatformFree(p, false, nullptr); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { cPlatformFree(p, false, nullptr); }
