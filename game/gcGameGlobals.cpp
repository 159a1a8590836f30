// The program-wide globals and their system-message enumeration.
#include "game/gcGameGlobals.h"

#include "core/cGroup.h"
#include "core/cMemPool.h"

cDEFINE_TYPE(gcGameGlobals, cFactory, 99, "Globals", nullptr, nullptr, 4, 0);

gcGameGlobals* gcGameGlobals::s_pInstance = nullptr;

gcGameGlobals::gcGameGlobals(cBase* owner) : cFactory(owner) {
    s_pInstance = this;
    SetName("Global");
    SetGUID(cGUID(1, 1));
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    if (pool) pool->SetFactory(this);
    // One group: enumerations.
    CreateGroups(false, false, false, [](const cType** out) {
        out[0] = cEnumerationGroup::Type();
        return 1;
    });
    cEnumeration* messages =
        static_cast<cEnumeration*>(CreateObject(cEnumeration::Type(), cGUID(1, 2), false, 0, false));
    if (messages) {
        messages->SetName("???");
        messages->SetNoEdit(true);
        messages->SetClearMagic();
        for (int i = 0; i < gcStateMessages::kNumSystemMessages; ++i) {
            cEnumerationEntry* entry = messages->CreateSubObject(cEnumerationEntry::Type(), nullptr);
            if (entry) entry->SetName("???");
        }
        messages->SetFlags(kLoaded);
        m_systemMessages = cHandleT<cEnumeration>(messages);
    }
    SetFlags(kLoaded);
}

gcGameGlobals::~gcGameGlobals() {
    DeleteGroups();
    if (s_pInstance == this) s_pInstance = nullptr;
}

gcGameGlobals* gcGameGlobals::Create(cMemPool* pool) {
    delete s_pInstance;
    s_pInstance = nullptr;
    if (!pool) pool = cMemPool::GetGlobalPool();
    void* memory = AllocObject(pool, sizeof(gcGameGlobals), kObjectAlignment);
    return memory ? ::new (memory) gcGameGlobals(nullptr) : nullptr;
}

gcGameGlobals::Message gcGameGlobals::GetSystemMessage(gcStateMessages::gcSystemMessage index) const {
    const cEnumeration* messages = m_systemMessages.Get();
    return messages ? messages->Get(index) : Message();
}
