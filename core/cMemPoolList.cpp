// The listing of every pool's use, for the development build's reports.
#include <cstring>

#include "core/cMemPool.h"

// Copies each pool's name and usage into the caller's array under the list lock. The equal sizes
// let the whole name, terminator included, be copied at once.
static_assert(sizeof(cMemPoolUse::name) == cMemPool::kNameSize);

int cMemPool::ListPools(cMemPoolUse* out, int max) {
    cLockRef lock(GetPoolsListLock(), true);
    int count = 0;
    cMemPool* pool = s_pPoolList;
    if (!pool) return 0;
    do {
        // Pools beyond max are still counted, so a null array just asks for the number.
        if (out && count < max) {
            cMemPoolUse& use = out[count];
            memcpy(use.name, pool->m_name, sizeof use.name);
            const cMemAllocator* a = pool->m_pAllocator;
            use.size = a ? a->GetSize() : 0;
            use.used = a ? a->GetUsedSize() : 0;
            use.peak = a ? a->GetPeakUsedSize() : 0;
            use.refused = a ? a->GetRefusedCount() : 0;
        }
        ++count;
        pool = pool->m_pNext;
    } while (pool && pool != s_pPoolList);
    return count;
}
