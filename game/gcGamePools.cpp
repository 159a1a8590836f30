// The game's memory pools: their links to their companions, the two streamed-
// cinematic slots laid over the loading/cinematic memory, the resets that hand that
// memory to a loading screen or to a slot, and the loading screens and streamed
// cinematics made in it.
#include <cstdio>
#include <new>

#include "audio/eAudio.h"
#include "core/cMemPool.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcLoadingScreen.h"
#include "game/gcStreamedCinematic.h"
#include "platform/eVideo.h"

namespace {

// Set on each slot's video allocator in SetUpPools before the slot receives its memory.
constexpr unsigned int kSlotVideoFlag = 0x80;

// A null argument leaves that link of the pool as it is; it does not clear it.
void SetCompanions(cMemPool& pool, cMemPool* platform, cMemPool* video, cMemPool* audio) {
    if (platform) pool.SetValue(eVideo::GetPlatformPoolId(), platform);
    if (video) pool.SetValue(eVideo::GetVideoPoolId(), video);
    if (audio) pool.SetValue(eAudio::GetAudioPoolId(), audio);
}

// Half of a loading/cinematic pool's nominal size at `start`, which then moves past
// what the slot really received. A pool without memory lends none.
void LaySlot(cStaticMemPool& slot, const cMemAllocator& whole, char*& start) {
    const unsigned int half = whole.GetSize() / 2;
    // The cursor stays put when nothing is laid, so the second slot of such a pool gets nothing
    // either. Otherwise, for a whole of 1000 bytes, slot 0 asks for 500 at the start; if it
    // reports 512 as allocated, slot 1 begins at offset 512.
    if (!start || half == 0) return;
    slot.GetAllocator()->AllocPoolMemory(half, start);
    start += slot.GetAllocator()->GetAllocatedSize();
}

// Allocation that answers null when the pool has no room rather than stopping the
// program: a loading screen or cinematic that does not fit is not shown.
void* TryAlloc(cMemPool* pool, unsigned int size) {
    cMemAllocator* a = pool->GetAllocator();
    // The earlier state of the flag is kept so that a pool which already tolerated failure still
    // does afterwards; only a flag set here is taken off again.
    const bool tolerated = (a->GetFlags() & cMemAllocator::kTolerateFailure) != 0;
    a->SetFlagsOnOff(cMemAllocator::kTolerateFailure, 0);
    void* p = cBase::AllocObject(pool, size, cBase::kObjectAlignment);
    if (!tolerated) a->SetFlagsOnOff(0, cMemAllocator::kTolerateFailure);
    return p;
}

// A reset comes before the enable, so a pool is emptied before it can serve again. With both flags
// false a pool is closed but its allocator is not reset.
void SetAllocators(cStaticMemPool* const* pools, int count, bool reset, bool enable) {
    for (int i = 0; i < count; ++i) {
        if (reset) pools[i]->GetAllocator()->Reset();
        pools[i]->GetAllocator()->Enable(enable);
    }
}

}  // namespace

// Reads the start addresses of the loading pools, so these must already have their memory when
// this runs. The slots get no memory of their own, only ranges inside the loading pools.
void gcGame::SetUpPools() {
    cMemPool* own = cMemPool::GetPoolFromPtr(this);
    if (own) {
        own->SetFactory(this);
        SetCompanions(*own, &m_gamePlatformPool, &m_gameVideoPool, &m_gameAudioPool);
    }
    // The platform pool is linked to the video pool as well, because an allocation made from it
    // looks up companions on that pool and not on the main one.
    SetCompanions(m_gamePlatformPool, nullptr, &m_gameVideoPool, nullptr);
    cMemPool* ownedByGame[] = {&m_gamePlatformPool, &m_gameVideoPool, &m_gameAudioPool, &m_dynamicInstancesPool};
    for (cMemPool* pool : ownedByGame) pool->SetFactory(this);
    SetCompanions(m_loadingPool, &m_loadingPlatformPool, &m_loadingVideoPool, &m_loadingAudioPool);
    SetCompanions(m_loadingPlatformPool, nullptr, &m_loadingVideoPool, nullptr);

    // One cursor per kind of memory, carried across both passes of the loop so that slot 1 starts
    // behind slot 0. Since the slots overlie the loading pools, the two must not be in use
    // together; the reset methods below keep them apart by enabling one side and disabling the
    // other.
    char* mainStart = static_cast<char*>(m_loadingPool.GetAllocator()->GetStart());
    char* videoStart = static_cast<char*>(m_loadingVideoPool.GetAllocator()->GetStart());
    char* platformStart = static_cast<char*>(m_loadingPlatformPool.GetAllocator()->GetStart());
    char* audioStart = static_cast<char*>(m_loadingAudioPool.GetAllocator()->GetStart());
    for (int i = 0; i < kNumCinematicSlots; ++i) {
        char name[cMemPool::kNameSize];
        cStaticMemPool& main = m_cinematicPools[i];
        LaySlot(main, *m_loadingPool.GetAllocator(), mainStart);
        snprintf(name, sizeof name, "Cinematic[%i]", i);
        main.SetName(name);

        cStaticMemPool& video = m_cinematicVideoPools[i];
        video.GetAllocator()->SetFlagsOnOff(kSlotVideoFlag, 0);
        LaySlot(video, *m_loadingVideoPool.GetAllocator(), videoStart);
        snprintf(name, sizeof name, "CinematicVideo[%i]", i);
        video.SetName(name);

        cStaticMemPool& platform = m_cinematicPlatformPools[i];
        LaySlot(platform, *m_loadingPlatformPool.GetAllocator(), platformStart);
        snprintf(name, sizeof name, "CinematicPlatform[%i]", i);
        platform.SetName(name);
        SetCompanions(platform, nullptr, &video, nullptr);

        cStaticMemPool& audio = m_cinematicAudioPools[i];
        // The flag goes on before LaySlot, so it is already set when the allocator takes its
        // memory.
        audio.GetAllocator()->SetFlagsOnOff(cMemAllocator::kAuxHeap, 0);
        LaySlot(audio, *m_loadingAudioPool.GetAllocator(), audioStart);
        snprintf(name, sizeof name, "CinematicAudio[%i]", i);
        audio.SetName(name);

        // The main pool is linked last, once its three companions have been laid and named.
        SetCompanions(main, &platform, &video, &audio);
    }
}

// Every kind not listed falls to the main pool, which is the static s_gamePool; the other three
// are members of the game.
cStaticMemPool& gcGame::GetGamePool(gcPoolKind kind) {
    switch (kind) {
        case kPoolPlatform: return m_gamePlatformPool;
        case kPoolVideo: return m_gameVideoPool;
        case kPoolAudio: return m_gameAudioPool;
        default: return s_gamePool;
    }
}

cStaticMemPool& gcGame::GetLoadingPool(gcPoolKind kind) {
    switch (kind) {
        case kPoolPlatform: return m_loadingPlatformPool;
        case kPoolVideo: return m_loadingVideoPool;
        case kPoolAudio: return m_loadingAudioPool;
        default: return m_loadingPool;
    }
}

cStaticMemPool& gcGame::GetCinematicPool(int slot, gcPoolKind kind) {
    // Any slot other than 1 is taken as 0, so -1 or 2 cannot index outside the arrays.
    slot = slot == 1 ? 1 : 0;
    switch (kind) {
        case kPoolPlatform: return m_cinematicPlatformPools[slot];
        case kPoolVideo: return m_cinematicVideoPools[slot];
        case kPoolAudio: return m_cinematicAudioPools[slot];
        default: return m_cinematicPools[slot];
    }
}

cDynamicMemPool& gcGame::GetMapPool(gcPoolKind kind) {
    switch (kind) {
        case kPoolPlatform: return m_mapPlatformPool;
        case kPoolVideo: return m_mapVideoPool;
        case kPoolAudio: return m_mapAudioPool;
        default: return m_mapPool;
    }
}

// Hands the whole memory to a single user. The cinematics and the loading screen are deleted
// first, while their memory is still intact, because the reset makes it available again.
cMemPool* gcGame::ResetLoadingCinematicPools() {
    for (int slot = 0; slot < kNumCinematicSlots; ++slot) delete gcStreamedCinematic::Get(slot);
    delete gcLoadingScreen::s_pLoadingScreen;
    cStaticMemPool* loading[] = {&m_loadingPool, &m_loadingVideoPool, &m_loadingAudioPool, &m_loadingPlatformPool};
    SetAllocators(loading, 4, true, true);
    for (int slot = 0; slot < kNumCinematicSlots; ++slot) {
        cStaticMemPool* pools[] = {&m_cinematicPools[slot], &m_cinematicPlatformPools[slot],
                                   &m_cinematicVideoPools[slot], &m_cinematicAudioPools[slot]};
        // The slots are only closed here. ResetNextCinematicPools resets a slot before it opens
        // it, so leftovers in the allocator do no harm.
        SetAllocators(pools, 4, false, false);
    }
    return &m_loadingPool;
}

// Opens one slot for a preload while a preloaded cinematic in the other slot stays alive. A
// loading screen or a cinematic that was not preloaded sits in the loading pools, which span both
// slots, so it has to go before either slot can be used.
cMemPool* gcGame::ResetNextCinematicPools() {
    if (gcLoadingScreen::s_pLoadingScreen) ResetLoadingCinematicPools();
    if (const gcStreamedCinematic* current = gcStreamedCinematic::Get(); current && !current->IsPreload())
        ResetLoadingCinematicPools();
    cStaticMemPool* loading[] = {&m_loadingPool, &m_loadingVideoPool, &m_loadingAudioPool, &m_loadingPlatformPool};
    // Closed without a reset: from here on their memory is served through the slots.
    SetAllocators(loading, 4, false, false);
    // With slot 0 current the next is 1; with any other value, including none, it is 0.
    const int next = gcStreamedCinematic::s_nStreamedCinematic == 0 ? 1 : 0;
    // A cinematic still left in the slot would have its memory handed out again
    // under it: it goes first.
    delete gcStreamedCinematic::Get(next);
    cStaticMemPool* pools[] = {&m_cinematicPools[next], &m_cinematicPlatformPools[next], &m_cinematicVideoPools[next],
                               &m_cinematicAudioPools[next]};
    // Only the four pools of the chosen slot are reset, which is what keeps the other slot's
    // cinematic intact.
    SetAllocators(pools, 4, true, true);
    return &m_cinematicPools[next];
}

gcLoadingScreen* gcGame::CreateLoadingScreen(const cGUIDT<gcLoadingScreen>& guid) {
    // This deletes the present loading screen and both cinematics, even if the allocation below
    // then fails and null is returned.
    cMemPool* pool = ResetLoadingCinematicPools();
    // The start-up screen, shown while the game itself loads, hangs off the globals.
    cBase* owner = guid == cGUID(1, 1) ? static_cast<cBase*>(gcGameGlobals::s_pInstance) : this;
    void* memory = TryAlloc(pool, sizeof(gcLoadingScreen));
    if (!memory) return nullptr;
    gcLoadingScreen* screen = ::new (memory) gcLoadingScreen(owner);
    screen->SetGUID(guid);
    screen->SetReferenceMask(kLoadingScreenMask);
    return screen;
}

gcLoadingScreen* gcGame::LoadLoadingScreen(const cGUIDT<gcLoadingScreen>& guid) {
    if (!guid.IsValid()) return nullptr;
    // Asking again for the screen already shown must return before CreateLoadingScreen, which
    // would delete it and start over.
    if (gcLoadingScreen* current = gcLoadingScreen::s_pLoadingScreen; current && current->GetGUID() == guid)
        return current;
    gcLoadingScreen* screen = CreateLoadingScreen(guid);
    if (!screen) return nullptr;
    if (!screen->Load()) {
        // Nothing of a screen that did not load stays in the pool.
        ResetLoadingCinematicPools();
        return nullptr;
    }
    return screen;
}

gcStreamedCinematic* gcGame::CreateStreamedCinematic(const gcStreamedCinematicConfig* config) {
    if (!config || !config->m_streamedCinematic.IsValid()) return nullptr;
    // A preload gets one slot, about half of the memory, while any other cinematic gets the
    // loading pools in full. The config is checked first, so an invalid one leaves the pools
    // alone.
    cMemPool* pool = config->m_bPreload ? ResetNextCinematicPools() : ResetLoadingCinematicPools();
    void* memory = TryAlloc(pool, sizeof(gcStreamedCinematic));
    if (!memory) return nullptr;
    gcStreamedCinematic* cinematic =
        ::new (memory) gcStreamedCinematic(const_cast<gcStreamedCinematicConfig*>(config), config->m_bPreload);
    // The slot decides the shift: 4 for slot 0 and 5 for slot 1, so references of the two
    // cinematics can be told apart. It is read from the finished object, hence after construction.
    cinematic->SetReferenceMask(cFactory::kDefaultReferenceMask << (cinematic->GetSlot() + 4));
    cinematic->SetGUID(config->m_streamedCinematic);
    return cinematic;
}

gcStreamedCinematic* gcGame::LoadStreamedCinematic(const gcStreamedCinematicConfig* config) {
    if (!config || !config->m_streamedCinematic.IsValid()) return nullptr;
    // Only the id is compared, so the current cinematic is returned whatever the config says about
    // preloading.
    if (gcStreamedCinematic* current = gcStreamedCinematic::Get();
        current && current->GetGUID() == config->m_streamedCinematic)
        return current;
    gcStreamedCinematic* cinematic = CreateStreamedCinematic(config);
    if (!cinematic) return nullptr;
    if (!cinematic->Load()) {
        // The pools are not reset here; the next CreateStreamedCinematic resets the pools it is
        // going to use before it allocates.
        delete cinematic;
        return nullptr;
    }
    return cinematic;
}
