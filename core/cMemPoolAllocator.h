// The node allocator class of a subsystem's containers: stateless, it forwards to
// the subsystem's static pool (a pool object, or a pointer that is null until the
// subsystem starts). A subsystem writes `class eAllocator : public cMemPoolAllocator<s_pool> {};`.
#pragma once
#include <type_traits>

#include "core/cMemPool.h"

template <auto& Pool>
class cMemPoolAllocator {
public:
    // Null when the pool is not there or has no room (when it tolerates failure).
    void* Alloc(int size, int alignment) {
        cMemPool* pool = GetPool();
        if (!pool || size <= 0) return nullptr;
        return pool->GetAllocator()->Malloc(static_cast<unsigned int>(size), alignment, __FILE__, __LINE__);
    }

    void Free(void* p) {
        cMemPool* pool = GetPool();
        if (pool && p) pool->GetAllocator()->Free(p);
    }

    static cMemPool* GetPool() {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(Pool)>>)
            return Pool;
        else
            return &Pool;
    }
};
