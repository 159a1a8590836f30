// The loading screen's data set and its block.
#include "game/gcLoadingScreen.h"

#include "audio/eAudio.h"
#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "platform/eVideo.h"

// Sets up the current loading screen and reads its data set. The constructor publishes the object
// through s_pLoadingScreen and registers it as factory before making the groups that Read later
// fills. The destructor deletes the groups and withdraws the pointer.
cDEFINE_TYPE(gcLoadingScreen, cFactory, 399, "Loading Screen", "LoadingScreens", "ls", 4, cType::kExternal);

gcLoadingScreen* gcLoadingScreen::s_pLoadingScreen = nullptr;

gcLoadingScreen::gcLoadingScreen(cBase* owner) : cFactory(owner), m_started(this, "OnLoadingScreenStarted") {
    s_pLoadingScreen = this;
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) {
        pool->SetFactory(this);
        const cGUID keys[] = {eVideo::GetVideoPoolId(), eAudio::GetAudioPoolId(), eVideo::GetPlatformPoolId()};
        for (const cGUID& key : keys) {
            void* companion = nullptr;
            // A companion pool that is not registered under its id, or is registered as null, is
            // passed over.
            if (pool->GetValue(key, &companion) && companion) static_cast<cMemPool*>(companion)->SetFactory(this);
        }
    }
    CreateGroups(false, true, false, nullptr);
}

gcLoadingScreen::~gcLoadingScreen() {
    DeleteGroups();
    // If a newer screen has already made itself current, the pointer stays with that one.
    if (s_pLoadingScreen == this) s_pLoadingScreen = nullptr;
}

bool gcLoadingScreen::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the factory part of a block of unknown layout is not even
    // tried.
    if (version < 1 || version > 3 || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) ReadGroups(block, pool);
    if (version >= 3)
        block.Read(m_started);
    else
        cHandle::SkipRead(block, pool);
    // Cut short or broken inside: the screen is not to be shown half read.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcLoadingScreen::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_started, mask, this, callback, user, options);
}
