// The core unit's static start-up: runs before main and creates what every later
// unit relies on. Pools and heaps are also made on first use, so the order of
// static initialisers across units does not matter.
#include "core/cBase.h"
#include "core/cConfigBase.h"
#include "core/cEnumeration.h"
#include "core/cFactory.h"
#include "core/cGroup.h"
#include "core/cLanguage.h"
#include "core/cListSubscriber.h"
#include "core/cMemPool.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cRandom.h"
#include "core/cThread.h"
#include "core/cTimeValue.h"

namespace {

struct cCoreStaticInit {
    cCoreStaticInit() {
        cBase::Type();
        // The build id is fixed at compile time (core/cBuildStamp.cpp).
        // Each run plays a different gameplay sequence until a map or a peer reseeds it.
        cSeedRandomAtStartup();
        cConfigRegion::Type();
        cConfigBase::Type();
        cEnumerationEntry::Type();
        cEnumeration::Type();
        cEnumerationGroup::Type();
        cFactory::Type();
        cGroup::Type();
        cLanguageSubscriber::Type();
        cListSubscriber::Type();
        cMemPool::GetGlobalPool();  // first raw allocation: creates both heaps
        cNamed::Type();
        cObject::Type();
        cTimeInitialize();
        cThread::s_nPrimaryThreadId = cThread::GetCurrentThreadId();
    }
};

cCoreStaticInit s_coreInit;

}  // namespace

// The disc file handles take their read buffers and seek tables from here.
cDynamicMemPool g_fileBuffersPool("FileBuffers", 0x80000, 0, 1.0f);
