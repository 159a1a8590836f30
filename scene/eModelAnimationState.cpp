// Animation states live in a pool and go back to whichever pool holds them.
#include "scene/eModelAnimationState.h"

#include "core/cMemPool.h"
#include "scene/eAnimation.h"

void* eModelAnimationState::operator new(std::size_t size, cMemPool* pool, const char* file, int line) noexcept {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kPoolObjectAlign, file, line);
}

void eModelAnimationState::operator delete(void* p) { cMemPool::FreeToOwner(p); }

void eModelAnimationState::operator delete(void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }
