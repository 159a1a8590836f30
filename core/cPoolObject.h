// Class-level allocation for small holders kept behind a pointer (arrays, owning
// pointers, pools): made in a pool, or on the main heap outside every pool, and
// freed to whichever holds them.
#pragma once

class cMemPool;

// Ordinary classes align to 4 on the console; here they hold 8-byte pointers.
constexpr int kPoolObjectAlign = alignof(void*) > 4 ? static_cast<int>(alignof(void*)) : 4;

struct cPoolObject {
    static void* operator new(unsigned long size, cMemPool* pool, const char* name, int line);
    static void* operator new(unsigned long size);
    // The class forms above would hide placement construction in storage.
    static void* operator new(unsigned long, void* p) noexcept { return p; }
    static void operator delete(void* p);
    static void operator delete(void* p, cMemPool*, const char*, int);
    static void operator delete(void*, void*) noexcept {}
};
