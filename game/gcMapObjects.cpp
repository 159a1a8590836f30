// Objects loaded into the running map on request: batches that an entity opens, fills
// and closes, handed to the loader thread and reported object by object to the entity
// that asked; the two-frame deletion of everything loaded under one group's bit; the
// objects loaded with the map itself; and the batch loaded behind a full-screen loop.
#include "core/cApp.h"
#include "core/cObject.h"
#include "core/cThread.h"
#include "entity/gcEntity.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcCinematicInstance.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "platform/eVideo.h"
#include "script/gcEvent.h"
#include "script/gcStateMessages.h"

namespace {

// The system messages the requester is sent: objects loaded, objects deleted.
constexpr auto kMsgObjectsLoaded = static_cast<gcStateMessages::gcSystemMessage>(44);
constexpr auto kMsgObjectsDeleted = static_cast<gcStateMessages::gcSystemMessage>(7);

unsigned int DeleteMask(int group) { return group < 0 ? 0xC0000u : gcMap::kObjectLoadMask << group; }

}  // namespace

// The foreground batch's loop: each pass runs the object step, and it ends once the
// batch is loaded and reported and nothing pauses.
struct gcMap::gcObjectLoadeForegroundExitCheck {
    bool ExitRenderLoop() const {
        gcMap* map = gcMap::s_pMap;
        if (map) map->HandleObjectLoading();
        return !gcBackgroundLoader::Get().IsRunning() && !gcInterfaceHooks::PausesGame() &&
               gcMap::s_nObjectsToLoad == 0 && !(map && map->GetFlag(kFlagLoadingObjects));
    }
};

void gcMap::LoadObjectBackgroundBegin(cHandleT<gcEntity> requester) {
    // A batch already open takes the new requests; its requester is the one told.
    if (GetFlag(kFlagObjectBatchOpen)) return;
    m_objectLoadRequester = requester;
    s_nObjectsToLoad = 0;
    SetFlag(kFlagObjectBatchOpen, true);
}

void gcMap::LoadObjectBackgroundAdd(int group, const cType* type, const cGUID& guid) {
    if (!guid.IsValid() || s_nObjectsToLoad >= kMaxObjectLoads || group < 0 || group > 1) return;
    cObjectLoad& request = s_objectsToLoad[s_nObjectsToLoad++];
    request = cObjectLoad();
    request.m_pType = type;
    request.m_guid = guid;
    request.m_nReferenceMask = kObjectLoadMask << group;
}

void gcMap::LoadObjectBackgroundEnd() {
    // A batch with requests stays open until it has been loaded.
    if (GetFlag(kFlagObjectBatchOpen) && s_nObjectsToLoad == 0) SetFlag(kFlagObjectBatchOpen, false);
}

void gcMap::ScheduleDynamicallyLoadedObjectsDeletion(int group, cHandleT<gcEntity> requester) {
    if (GetFlag(kFlagObjectDeleteScheduled | kFlagObjectDeleteSecondStep)) return;
    SetFlag(kFlagObjectDeleteScheduled, true);
    m_objectDeleteRequester = requester;
    s_nObjectDeleteGroup = group;
}

void gcMap::DeleteDynamicallyLoadedObjects() {
    ScheduleDynamicallyLoadedObjectsDeletion(-1, cHandleT<gcEntity>());
    HandleObjectDelete();
    HandleObjectDelete();
}

bool gcMap::HandleObjectDelete() {
    if (GetFlag(kFlagLoadingObjects)) return false;
    const unsigned int mask = DeleteMask(s_nObjectDeleteGroup);
    if (GetFlag(kFlagObjectDeleteScheduled)) {
        // First frame: what goes is marked and let go of.
        gcEntity::CleanDynamic(mask);
        gcInterfaceHooks::CleanDynamicInterfaces(mask);
        OnMemPoolReset(nullptr, mask);
        SetFlag(kFlagObjectDeleteScheduled, false);
        SetFlag(kFlagObjectDeleteSecondStep, true);
        return true;
    }
    if (!GetFlag(kFlagObjectDeleteSecondStep)) return false;
    // Second frame: it is deleted.
    gcEntity::CleanDynamic(mask);
    gcInterfaceHooks::CleanDynamicInterfaces(mask);
    OnMemPoolReset(nullptr, mask);
    CleanGroups(mask, false, true);
    gcEntity::FreeAllDestroyed();
    gcInterfaceHooks::FreeDestroyedInterfaces();
    gcCinematicInstance::FreeAllDestroyed();
    SetFlag(kFlagObjectDeleteSecondStep, false);
    gcEntity* requester = m_objectDeleteRequester.Get();
    m_objectDeleteRequester = cHandleT<gcEntity>();
    if (requester) requester->Send(kMsgObjectsDeleted, gcEventParams(), gcEventStackData());
    return false;
}

void gcMap::HandleObjectLoading() {
    if (GetFlag(kFlagLoadingRegion | kFlagLoadingCinematic)) return;
    if (HandleObjectDelete()) return;
    if (!GetFlag(kFlagObjectBatchOpen)) return;
    SetFlag(kFlagLoadingObjects, true);
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    if (loader.IsRunning()) {
        loader.SetStepCounter(loader.GetStepCounter() + 1);
        return;
    }
    if (s_nObjectsToLoad > 0) {
        loader.LoadObjects(s_nObjectsToLoad, s_objectsToLoad);
        s_nObjectsToLoad = 0;
        for (cObjectLoad& request : s_objectsToLoad) request = cObjectLoad();
        return;
    }
    // The batch is in: the requester hears of each object, then once more with none.
    SetFlag(kFlagObjectBatchOpen | kFlagLoadingObjects, false);
    loader.SetStepCounter(0);
    gcEntity* requester = m_objectLoadRequester.Get();
    m_objectLoadRequester = cHandleT<gcEntity>();
    if (requester) {
        for (int i = 0; i < loader.GetNumObjects(); ++i) {
            cObject* object = loader.GetObject(i).m_pObject;
            if (!object) continue;
            requester->Send(kMsgObjectsLoaded, gcEventParams(requester, object, nullptr),
                            gcEventStackData(static_cast<float>(i)));
        }
        requester->Send(kMsgObjectsLoaded, gcEventParams(requester, nullptr, nullptr), gcEventStackData());
    }
    loader.ClearObjects();
}

void gcMap::OnObjectsLoaded() {
    if (s_nObjectsToLoad <= 0) return;
    const int count = s_nObjectsToLoad < kMaxObjectLoads ? s_nObjectsToLoad : kMaxObjectLoads;
    gcEvent& loaded = GetEvent(kOnObjectLoaded);
    for (int i = 0; i < count; ++i)
        if (cObject* object = s_objectsToLoad[i].m_pObject)
            loaded.Apply(gcEventParams(nullptr, object, nullptr), gcEventStackData(static_cast<float>(i)));
    loaded.Apply(gcEventParams(), gcEventStackData());
    s_nObjectsToLoad = 0;
    for (cObjectLoad& request : s_objectsToLoad) request = cObjectLoad();
}

void gcMap::HandleObjectLoadingForeground() {
    if (s_nObjectsToLoad <= 0) return;
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    loader.WaitForFinish();
    SetFlag(kFlagObjectBatchOpen, true);
    {
        gcEventForceEnable forced;
        if (gcGame::s_pGame)
            gcGame::s_pGame->GetEvent(gcGame::kOnForegroundLoadStarted).Apply(gcEventParams(), gcEventStackData());
    }
    const gcObjectLoadeForegroundExitCheck check;
    if (!gcInterfaceHooks::RunFullscreenLoop(nullptr, check)) {
        // Without a loop to draw the steps still run, a pass at a time.
        while (cUpdateOS() && !check.ExitRenderLoop()) cThread::Yield();
    }
    eVideo::WaitForFinish();
    eVideo::InvalidateTextureCache();
}
