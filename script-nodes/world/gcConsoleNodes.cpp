// The console information and drive status values.
#include "script-nodes/world/gcConsoleNodes.h"

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "core/cConfigBase.h"
#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "platform/eVideo.h"
#include "script-nodes/entity/gcScriptNode.h"

// Answers script questions about the console, the running program and the disc drive as floats,
// with yes or no given as 1.0 or 0.0. A node holds a code set by Read or AssignCopy, and Evaluate
// uses it to pick a query and asks afresh, keeping no result between calls. The two memory
// questions go through GetPool, which finds the pool holding the current game or map object, or a
// video or audio sub-pool kept in it under a key. A code with no case, or a pool that can't be
// found, gives 0.0.
cDEFINE_TYPE(gcValConsoleInfo, gcValue, 480, "Console Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValDriveStatus, gcValue, 523, "Drive Status", nullptr, nullptr, 4, 0);

namespace {

float Flag(bool b) { return b ? 1.0f : 0.0f; }

// The sub-pool a pool keeps under the key; null when it keeps none.
cMemPool* SubPool(cMemPool* pool, const cGUID& key) {
    void* value = nullptr;
    // GetPool passes on whatever base it found, so a null pool has to stop here before the lookup
    // is made through it.
    if (!pool || !pool->GetValue(key, &value)) return nullptr;
    return static_cast<cMemPool*>(value);
}

}  // namespace

cMemPool* gcValConsoleInfo::GetPool(int which) {
    cMemPool* base = nullptr;
    // The two range tests rely on the enum keeping the three game pools (0 to 2) ahead of the
    // three map pools (3 to 5). Code 4, for example, takes the map's pool as base and then its
    // video sub-pool below. Without a game or map, or with a code outside 0 to 5, the result is
    // null.
    if (which >= kGamePool && which <= kGameAudio)
        base = gcGame::s_pGame ? cMemPool::GetPoolFromPtr(gcGame::s_pGame) : nullptr;
    else if (which >= kMapPool && which <= kMapAudio)
        base = gcMap::s_pMap ? cMemPool::GetPoolFromPtr(gcMap::s_pMap) : nullptr;
    switch (which) {
        case kGamePool:
        case kMapPool: return base;
        case kGameVideo:
        case kMapVideo: return SubPool(base, eVideo::GetVideoPoolId());
        case kGameAudio:
        case kMapAudio: return SubPool(base, eAudio::GetAudioPoolId());
        default: return nullptr;
    }
}

bool gcValConsoleInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 5, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_nKind);
        if (version >= 2) {
            block.Read(m_nValue);
            ok = m_parameter.Read(block) && ok;
            m_text.Read(block);
        }
        // The nested read stands left of && so that it runs even when m_parameter failed, which
        // keeps the fields in step with the block for m_nPool.
        if (version >= 4) ok = m_parameter2.Read(block) && ok;
        if (version >= 5) block.Read(m_nPool);
        // Older data had no height or quick-start question at these numbers.
        if (version < 3 && (m_nKind == kBufferHeight || m_nKind == kQuickStarted)) m_nKind = kBufferWidth;
        return ok;
    });
}

void gcValConsoleInfo::AssignCopy(const cBase* source) {
    const gcValConsoleInfo* other = dcast<const gcValConsoleInfo*>(source);
    if (!other) return;
    m_nKind = other->m_nKind;
    m_nValue = other->m_nValue;
    m_parameter = other->m_parameter;
    m_text = other->m_text;
    m_parameter2 = other->m_parameter2;
    m_nPool = other->m_nPool;
}

void gcValConsoleInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_parameter.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
    m_parameter2.VisitReferences(mask, this, callback, user, options);
}

float gcValConsoleInfo::Evaluate() const {
    switch (m_nKind) {
        case 0: return Flag(cGetCommandLineValue("demo", nullptr));
        // Kinds 1 to 3 compare with modes 2, 1 and 0, counting down, and kinds 4 to 6 ask in the
        // same order whether a mode can be displayed. Kind 5, for example, asks about mode 1.
        case 1: return Flag(eVideo::s_videoMode == static_cast<eVideo::eVideoMode>(2));
        case 2: return Flag(eVideo::s_videoMode == static_cast<eVideo::eVideoMode>(1));
        case 3: return Flag(eVideo::s_videoMode == static_cast<eVideo::eVideoMode>(0));
        case 4: return Flag(eVideo::CanDisplayVideoMode(static_cast<eVideo::eVideoMode>(2)));
        case 5: return Flag(eVideo::CanDisplayVideoMode(static_cast<eVideo::eVideoMode>(1)));
        case 6: return Flag(eVideo::CanDisplayVideoMode(static_cast<eVideo::eVideoMode>(0)));
        // The region tests are spread over four kinds: 36, 37, 7 and 32 stand for regions 0, 1, 2
        // and 3.
        case 7: return Flag(cConfigBase::GetCurrentRegion() == 2);
        case 8: return static_cast<float>(cLanguage::s_textLanguage);
        case 9: return static_cast<float>(cLanguage::GetSupportedVoiceLanguage(cLanguage::s_textLanguage));
        case kBufferWidth:
        case kBufferHeight: {
            int width = 0, height = 0;
            eVideo::GetBufferWidthHeight(&width, &height);
            return static_cast<float>(m_nKind == kBufferWidth ? width : height);
        }
        case kQuickStarted: return Flag(cIsAppQuickStarted());
        case 13: return eVideo::GetGamma();
        case 14: return Flag(eVideo::CanSetGamma());
        case 15: return Flag(cIsAppRestarting());
        case 16: return Flag(cIsAppRestarted());
        case 26: return Flag(eVideo::IsWidescreen());
        case 32: return Flag(cConfigBase::GetCurrentRegion() == 3);
        case 35: return Flag(eVideo::IsStandardDefinition());
        case 36: return Flag(cConfigBase::GetCurrentRegion() == 0);
        case 37: return Flag(cConfigBase::GetCurrentRegion() == 1);
        case 39:
        case 40: return 1.0f;
        case kPoolUsed:
        case kPoolSize: {
            // A block below version 5 has no pool field, so a newly made node stays at kGamePool.
            // The size becomes a float, which holds whole numbers exactly only up to 16,777,216; a
            // larger one may be rounded.
            const cMemPool* pool = GetPool(m_nPool);
            const cMemAllocator* allocator = pool ? pool->GetAllocator() : nullptr;
            if (!allocator) return 0.0f;
            return static_cast<float>(m_nKind == kPoolUsed ? allocator->GetUsedSize() : allocator->GetSize());
        }
        default: return 0.0f;
    }
}

bool gcValDriveStatus::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nStatus);
        return true;
    });
}

void gcValDriveStatus::AssignCopy(const cBase* source) {
    if (const gcValDriveStatus* other = dcast<const gcValDriveStatus*>(source)) m_nStatus = other->m_nStatus;
}

float gcValDriveStatus::Evaluate() const {
    // A code such as 6 or -1 gives 0.0 without asking the file system.
    if (m_nStatus < 0 || m_nStatus > 5) return 0.0f;
    return Flag(static_cast<int>(cFileSystem::GetFileStatus()) == m_nStatus);
}
