// The embedded frame buffer's clear.
#include "sdk/gx/efb.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace gxsw {

Efb& MakeEfb() {
    // A small primitive's rows lie a frame-buffer row apart, each on a page of its
    // own when pages are 4 KB: on 2 MB pages a whole frame needs two translations.
    constexpr size_t kHuge = size_t{2} << 20;
    constexpr size_t kBytes = (sizeof(Efb) + kHuge - 1) / kHuge * kHuge;
    void* mapped = mmap(nullptr, kBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        static Efb fallback;
        return fallback;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mapped) + kHuge - 1) & ~(kHuge - 1);
    void* at = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    (void)madvise(at, kBytes, MADV_HUGEPAGE);
#endif
    // Every colour and depth zero, as in a static buffer.
    return *new (at) Efb();
}

void ClearEfb() {
    Efb& efb = EFB();
    std::memset(efb.colorStore, 0, sizeof efb.colorStore);
    std::memset(efb.depthStore, 0, sizeof efb.depthStore);
}

}  // namespace gxsw
