// The program starts with an empty Global pool, which never frees: a test that runs the
// whole game in this process empties it before and after, so that what earlier tests
// left there does not leave the game too little of it.
#pragma once
#include "core/cMemPool.h"
#include "game/gcConfiguration.h"
#include "game/gcGameGlobals.h"

inline void EmptyGlobalPool() {
    gcConfiguration::Uninitialize();
    delete gcGameGlobals::s_pInstance;
    cMemPool::GetGlobalPool()->GetAllocator()->Reset();
}
