// Streamed cinematics: their slots, creation in their pool and deletion; their
// configuration records.
#include "game/gcStreamedCinematic.h"

#include "game/gcMap.h"

#include "audio/eAudio.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "platform/eVideo.h"

// Read with the cinematic queue; until then records naming these classes are
// stepped over.
cDEFINE_TYPE_NO_FACTORY(gcStreamedCinematicConfig, cBase, 446, "StreamedCinematicConfig", nullptr, nullptr, 4, 0);
cDEFINE_TYPE_NO_FACTORY(gcStreamedCinematicConfigGroup, cNamed, 276, "StreamedCinematicConfig Group", nullptr, nullptr,
                        4, 0);
cDEFINE_TYPE_NO_FACTORY(gcStreamedCinematic, cFactory, 363, "StreamedCinematic", "Cinematics", "cin", 4,
                        cType::kExternal);

gcStreamedCinematic* gcStreamedCinematic::s_pStreamedCinematics[kNumSlots] = {};
int gcStreamedCinematic::s_nStreamedCinematic = 0;

// --- Configuration ------------------------------------------------------------------------

gcStreamedCinematicConfig::~gcStreamedCinematicConfig() { gcStreamedCinematic::Delete(this); }

void gcStreamedCinematicConfig::AssignCopy(const cBase* source) {
    const gcStreamedCinematicConfig* s = dcast<const gcStreamedCinematicConfig*>(source);
    if (!s || s == this) return;
    m_streamedCinematic = s->m_streamedCinematic;
    m_secondGUID = s->m_secondGUID;
    m_initiator = s->m_initiator;
    m_bFullscreen = s->m_bFullscreen;
    m_bPreload = s->m_bPreload;
}

void gcStreamedCinematicConfig::VisitReferences(unsigned int mask, cBase* from,
                                                void (*callback)(cBase*, cBase*, void*), void* user,
                                                unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_initiator, mask, this, callback, user, options);
}

void gcStreamedCinematicConfigGroup::AssignCopy(const cBase* source) {
    const gcStreamedCinematicConfigGroup* s = dcast<const gcStreamedCinematicConfigGroup*>(source);
    if (!s || s == this) return;
    cNamed::operator=(*s);
    m_configs = s->m_configs;
}

// --- Streamed cinematic -------------------------------------------------------------------

gcStreamedCinematic::gcStreamedCinematic(cBase* owner, bool preload)
    : cFactory(owner), m_cinematic(this), m_bPreload(preload), m_nSlot(s_nStreamedCinematic == 0 ? 1 : 0) {
    s_pStreamedCinematics[m_nSlot] = this;
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) {
        pool->SetFactory(this);
        const cGUID keys[] = {eVideo::GetPlatformPoolId(), eVideo::GetVideoPoolId(), eAudio::GetAudioPoolId()};
        for (const cGUID& key : keys) {
            void* companion = nullptr;
            if (pool->GetValue(key, &companion) && companion) static_cast<cMemPool*>(companion)->SetFactory(this);
        }
    }
    CreateGroups(true, true, false, nullptr);
}

gcStreamedCinematic::~gcStreamedCinematic() {
    DeleteGroups();
    if (s_pStreamedCinematics[m_nSlot] == this) s_pStreamedCinematics[m_nSlot] = nullptr;
}

void gcStreamedCinematic::AssignCopy(const cBase* source) {
    const gcStreamedCinematic* s = dcast<const gcStreamedCinematic*>(source);
    if (!s || s == this) return;
    m_cinematic.AssignCopy(&s->m_cinematic);
    m_bPreload = s->m_bPreload;
    m_bRemovePending = s->m_bRemovePending;
    m_bDeletePending = s->m_bDeletePending;
}

bool gcStreamedCinematic::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) ReadGroups(block, pool);
    {
        cReadBlock cinematic(file);
        cinematic.Skip();
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcStreamedCinematic::Delete(cBase* owner) {
    if (!owner) {
        if (gcStreamedCinematic* current = Get()) Delete(current);
        return;
    }
    for (int slot = 0; slot < kNumSlots; ++slot) {
        gcStreamedCinematic* c = s_pStreamedCinematics[slot];
        if (!c) continue;
        for (cBase* o = c->GetOwner(); o; o = o->GetOwner()) {
            if (o == owner) {
                Delete(c);
                break;
            }
        }
    }
}

void gcStreamedCinematic::Delete(gcStreamedCinematic* cinematic) {
    if (!cinematic) return;
    cFactory* parent = cinematic->GetParentFactory();
    const unsigned int mask = cinematic->GetReferenceMask();
    delete cinematic;
    // What the parent kept only because the cinematic reached it goes too.
    if (parent) parent->CleanGroups(mask, false, true);
}

bool gcStreamedCinematic::IsFullscreenPlaying() {
    return gcMap::s_pMap && gcMap::s_pMap->IsFullscreenStreamedCinematicPlaying();
}
