// Region streaming in the map: lookups over the slots and the region-set groups,
// requests for a new pair of regions, and the two per-frame handlers that carry a
// change through on the loader thread (one region while play goes on, or both behind
// a full-screen loop); and the wait that drains every load the map started.
#include "core/cApp.h"
#include "core/cThread.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcNetGameHooks.h"
#include "physics/ePhysics.h"
#include "platform/eVideo.h"
#include "script/gcEvent.h"

namespace {

void StreamWakeBoxes(bool on) {
    if (ePhysics* physics = ePhysics::Get()) physics->EnableWakeBoxes(on);
}

void SendLoadedStateToServer() {
    gcNetGameHooks::SendLoadedStateToServer();
}

void ApplyGameEvent(gcGame::gcGameEvent index) {
    if (gcGame::s_pGame) gcGame::s_pGame->GetEvent(index).Apply(gcEventParams(), gcEventStackData());
}

// The foreground region load's loop ends once the loader is done and nothing pauses.
struct gcMultiRegionExitCheck {
    bool ExitRenderLoop() const {
        return !gcInterfaceHooks::PausesGame() && !gcBackgroundLoader::Get().IsRunning();
    }
};

}  // namespace

// The wait's loop: each pass is a frame of the map's loading handlers until none has
// a load pending, then the loader must be idle and nothing may pause.
struct gcMap::gcWaitForBackgroundLoadExitCheck {
    bool ExitRenderLoop() const {
        gcMap* map = gcMap::s_pMap;
        if (map && map->IsBackgroundLoadingObjects()) {
            map->RunLoadHandlers();
            return false;
        }
        return !gcBackgroundLoader::Get().IsRunning() && !gcInterfaceHooks::PausesGame();
    }
};

// --- Lookups ----------------------------------------------------------------------------------

void gcMap::GetLoadedRegions(cGUIDT<gcRegion>* pair) const {
    for (int slot = 0; slot < kNumRegionSlots; ++slot)
        pair[slot] = m_pRegions[slot] ? cGUIDT<gcRegion>(m_pRegions[slot]->GetGUID()) : cGUIDT<gcRegion>();
}

void gcMap::GetLoadingRegions(cGUIDT<gcRegion>* pair) const {
    for (int i = 0; i < m_nUnloadCount && i < kNumRegionSlots; ++i) {
        const int slot = m_unloadSlots[i];
        if (i < m_nPendingRegions && m_pendingRegions[i].IsValid() && slot >= 0 && slot < kNumRegionSlots)
            pair[slot] = cGUIDT<gcRegion>(m_pendingRegions[i]);
    }
    for (int slot = 0; slot < kNumRegionSlots; ++slot)
        if (!pair[slot].IsValid() && m_pRegions[slot]) pair[slot] = cGUIDT<gcRegion>(m_pRegions[slot]->GetGUID());
}

gcRegion* gcMap::FindLoadedRegion(const cGUIDT<gcRegion>& region) const {
    if (!region.IsValid()) return nullptr;
    for (gcRegion* loaded : m_pRegions)
        if (loaded && loaded->GetGUID() == region) return loaded;
    return nullptr;
}

bool gcMap::HasRegion(const cGUIDT<gcRegion>& region) const {
    for (int g = 0; g < m_regionSetGroups.GetSize(); ++g) {
        const gcRegionSetGroup* group = m_regionSetGroups.Get(g);
        if (!group) continue;
        for (int s = 0; s < group->GetSets().GetSize(); ++s)
            if (const gcRegionSet* set = group->GetSets().Get(s); set && set->HasRegion(region)) return true;
    }
    return false;
}

gcRegionSetGroup* gcMap::GetRegionSetGroup(int group) const {
    return group >= 0 && group < m_regionSetGroups.GetSize() ? m_regionSetGroups.Get(group) : nullptr;
}

gcRegionSet* gcMap::GetRegionSet(int group, int set) const {
    const gcRegionSetGroup* g = GetRegionSetGroup(group);
    return g ? g->GetRegionSet(set) : nullptr;
}

int gcMap::FillRegionList(cGUIDT<gcRegion>* list, int max) const {
    int count = 0;
    for (int i = 0; i < m_regionSetGroups.GetSize() && count < max; ++i)
        if (const gcRegionSetGroup* group = m_regionSetGroups.Get(i)) group->FillRegionList(list, count, max);
    return count;
}

bool gcMap::AreRegionsLoading() const {
    if (!GetFlag(kFlagForegroundRegions)) return m_nPendingRegions > 0;
    return gcBackgroundLoader::Get().IsLoadingRegions();
}

// --- Requests ---------------------------------------------------------------------------------

bool gcMap::LoadRegionsBackground(int group, int set, bool foreground, bool force) {
    const gcRegionSet* s = GetRegionSet(group, set);
    if (!s) return false;
    if (m_nPendingRegions != 0) {
        // One request waits behind the running change; a later one takes its place.
        m_nRememberedGroup = group;
        m_nRememberedSet = set;
        SetFlag(kFlagForegroundRememberedSet, foreground);
        gcBackgroundLoader::Get().SetRegionQueued(true);
        return true;
    }
    return LoadRegionsBackground(s->m_regions, foreground, force);
}

bool gcMap::LoadRegionsBackground(const cGUIDT<gcRegion>* pair, bool foreground, bool force) {
    if (m_nPendingRegions != 0) gcBackgroundLoader::Get().WaitForFinish();
    m_nPendingRegions = 0;
    m_nUnloadCount = 0;
    m_pendingRegions[0] = m_pendingRegions[1] = cGUID();
    cGUIDT<gcRegion> loaded[kNumRegionSlots];
    GetLoadedRegions(loaded);
    bool change = false;
    for (const cGUIDT<gcRegion>& guid : loaded)
        if (!gcRegionSet::HasRegion(pair, guid)) change = true;
    // An empty slot matches an empty half of the pair, so a region asked for while
    // nothing is loaded would never count as a change: a known region that is not
    // loaded always does.
    for (int j = 0; j < kNumRegionSlots; ++j)
        if (pair[j].IsValid() && HasRegion(pair[j]) && !FindLoadedRegion(pair[j])) change = true;
    if (change || force) {
        for (int j = 0; j < kNumRegionSlots; ++j) {
            if (force || !m_pRegions[j] || !gcRegionSet::HasRegion(pair, loaded[j])) m_unloadSlots[m_nUnloadCount++] = j;
            if (!pair[j].IsValid() || (HasRegion(pair[j]) && (force || !FindLoadedRegion(pair[j]))))
                m_pendingRegions[m_nPendingRegions++] = pair[j];
        }
    }
    if (m_nPendingRegions == 0) {
        SendLoadedStateToServer();
        return false;
    }
    if (m_nPendingRegions > 1 || foreground) SetFlag(kFlagForegroundRegions, true);
    return true;
}

void gcMap::HandleNextRegionLoad() {
    if (m_nRememberedGroup < 0 || m_nRememberedSet < 0) return;
    LoadRegionsBackground(m_nRememberedGroup, m_nRememberedSet, GetFlag(kFlagForegroundRememberedSet), false);
    m_nRememberedGroup = m_nRememberedSet = -1;
    SetFlag(kFlagForegroundRememberedSet, false);
}

// --- Handlers ---------------------------------------------------------------------------------

void gcMap::HandleSingleRegionLoading() {
    if (GetFlag(kFlagLoadingCinematic | kFlagForegroundRegions | kFlagLoadingObjects) || m_nPendingRegions != 1)
        return;
    SetFlag(kFlagLoadingRegion, true);
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    if (loader.IsRunning()) {
        loader.SetStepCounter(loader.GetStepCounter() + 1);
        return;
    }
    const cGUIDT<gcRegion> pending(m_pendingRegions[0]);
    if (!loader.PeekRegionResult(0)) {
        if (loader.HasError()) {
            // Tried again from the step the counter now selects; a wait for every
            // load to end gives the region up instead, leaving its slot empty.
            loader.ClearError();
            if (!m_bWaitingForLoads) return;
        } else {
            const int step = loader.GetStepCounter();
            if (step == 0) {
                for (int i = 0; i < m_nUnloadCount; ++i)
                    if (gcRegion* region = GetLoadedRegion(m_unloadSlots[i])) region->RemoveFromWorld();
                loader.SetStepCounter(1);
                return;
            }
            if (step == 1) {
                for (int i = 0; i < m_nUnloadCount; ++i) {
                    const int slot = m_unloadSlots[i];
                    gcRegion* region = GetLoadedRegion(slot);
                    if (!region) continue;
                    StreamWakeBoxes(false);
                    OnMemPoolReset(&m_slotPools[slot], region->GetReferenceMask());
                    DeleteRegion(slot);
                    StreamWakeBoxes(true);
                }
                loader.SetStepCounter(2);
                return;
            }
            if (pending.IsValid()) {
                loader.LoadRegion(pending, m_nUnloadCount > 0 ? m_unloadSlots[0] : -1);
                return;
            }
        }
    }

    // Finish: the loaded region (if any) goes into the first slot to replace.
    const int slot = m_nUnloadCount > 0 ? m_unloadSlots[0] : -1;
    if (gcRegion* region = loader.TakeRegionResult(0)) {
        if (slot >= 0 && slot < kNumRegionSlots) {
            m_pRegions[slot] = region;
            region->AddToWorld();
        } else {
            delete region;
        }
    }
    SendLoadedStateToServer();
    m_nPendingRegions = 0;
    m_nUnloadCount = 0;
    loader.SetStepCounter(0);
    SetFlag(kFlagLoadingRegion, false);
    const gcEventParams params;
    if (gcRegion* region = GetLoadedRegion(slot)) region->GetLoadedEvent().Apply(params, gcEventStackData());
    GetEvent(kOnRegionsLoaded).Apply(params, gcEventStackData());
    ApplyGameEvent(gcGame::kOnRegionsLoaded);
    HandleNextRegionLoad();
}

void gcMap::HandleMultiRegionLoading(bool force) {
    if (m_nPendingRegions <= 0 || m_bInMultiRegionLoad) return;
    if (!force && !GetFlag(kFlagForegroundRegions) &&
        !(m_nPendingRegions == 2 && !GetFlag(kFlagLoadingCinematic | kFlagLoadingObjects)))
        return;
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    // The drain runs the map's handlers; this one stays out of them, so the change is
    // carried through once, here.
    m_bInMultiRegionLoad = true;
    loader.WaitForFinish();
    m_bInMultiRegionLoad = false;
    eVideo::WaitForFinish();
    if (m_nPendingRegions <= 0) return;

    for (int i = 0; i < m_nUnloadCount; ++i)
        if (gcRegion* region = GetLoadedRegion(m_unloadSlots[i])) region->RemoveFromWorld();
    for (int i = 0; i < m_nUnloadCount; ++i) {
        const int slot = m_unloadSlots[i];
        gcRegion* region = GetLoadedRegion(slot);
        if (!region) continue;
        OnMemPoolReset(&m_slotPools[slot], region->GetReferenceMask());
        DeleteRegion(slot);
    }
    HandleObjectLoadingForeground();

    cGUIDT<gcRegion> pending[kNumRegionSlots];
    int slots[kNumRegionSlots] = {-1, -1};
    bool any = false;
    for (int i = 0; i < kNumRegionSlots; ++i) {
        if (i < m_nPendingRegions) pending[i] = cGUIDT<gcRegion>(m_pendingRegions[i]);
        if (i < m_nUnloadCount) slots[i] = m_unloadSlots[i];
        any = any || pending[i].IsValid();
    }
    loader.LoadRegions(pending, slots);
    if (any) {
        {
            gcEventForceEnable forced;
            ApplyGameEvent(gcGame::kOnForegroundLoadStarted);
        }
        gcInterfaceHooks::RunFullscreenLoop(nullptr, gcMultiRegionExitCheck());
    }
    // Without a loop to draw, or once it ends, the job must be over before its
    // results are read.
    while (loader.IsRunning()) {
        cUpdateOS();
        cThread::Yield();
    }

    gcRegion* installed[kNumRegionSlots] = {};
    for (int i = 0; i < kNumRegionSlots; ++i) {
        gcRegion* region = loader.TakeRegionResult(i);
        if (!region) continue;
        if (!pending[i].IsValid() || slots[i] < 0) {
            delete region;
            continue;
        }
        m_pRegions[slots[i]] = region;
        region->AddToWorld();
        installed[i] = region;
    }
    m_nPendingRegions = 0;
    m_nUnloadCount = 0;
    loader.SetStepCounter(0);
    SetFlag(kFlagForegroundRegions, false);
    const gcEventParams params;
    for (gcRegion* region : installed)
        if (region) region->GetLoadedEvent().Apply(params, gcEventStackData());
    GetEvent(kOnRegionsLoaded).Apply(params, gcEventStackData());
    ApplyGameEvent(gcGame::kOnRegionsLoaded);
    SendLoadedStateToServer();
    HandleNextRegionLoad();
}

// --- Waiting ----------------------------------------------------------------------------------

void gcMap::RunLoadHandlers() {
    HandleStreamedCinematicLoading();
    HandleSingleRegionLoading();
    HandleMultiRegionLoading(false);
    HandleObjectLoading();
}

void gcMap::WaitForBackgroundLoad(bool loop) {
    // While waiting, a load that fails is given up rather than tried again, so the
    // wait always ends.
    const bool wasWaiting = m_bWaitingForLoads;
    m_bWaitingForLoads = true;
    if (loop && IsBackgroundLoadingObjects()) {
        {
            gcEventForceEnable forced;
            ApplyGameEvent(gcGame::kOnForegroundLoadStarted);
        }
        gcInterfaceHooks::RunFullscreenLoop(nullptr, gcWaitForBackgroundLoadExitCheck());
        eVideo::WaitForFinish();
        eVideo::InvalidateTextureCache();
    }
    while (cUpdateOS() && IsBackgroundLoadingObjects()) {
        RunLoadHandlers();
        cThread::Yield();
    }
    m_bWaitingForLoads = wasWaiting;
}
