// The program-wide globals and their two fixed enumerations.
#include "game/gcGameGlobals.h"

#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"
#include "game/gcGame.h"
#include "game/gcLoadingScreen.h"
#include "render/eRendererConfig.h"

cDEFINE_TYPE(gcGameGlobals, cFactory, 99, "Globals", nullptr, nullptr, 4, 0);

// Set by the constructor and cleared by the destructor of the instance it points to.
gcGameGlobals* gcGameGlobals::s_pInstance = nullptr;

namespace {

// An enumeration data refers to by GUID and entry index only: nameless, fixed, with
// salt-free sub-handles.
cEnumeration* MakeFixedEnumeration(cFactory& globals, const cGUID& guid, int count) {
    cEnumeration* e = static_cast<cEnumeration*>(globals.CreateObject(cEnumeration::Type(), guid, false, 0, false));
    // A failed creation leaves the handle empty, which GetSystemMessage answers with an empty
    // pair.
    if (!e) return nullptr;
    e->SetName("???");
    e->SetNoEdit(true);
    e->SetClearMagic();
    // All at once: the global pool never frees, so growing one entry at a time
    // would leave every smaller table behind.
    const int made = e->CreateSubObjects(cEnumerationEntry::Type(), count);
    // Fewer entries than asked for may have been made, so only those are named.
    for (int i = 0; i < made; ++i) e->GetEntry(i)->SetName("???");
    e->SetFlags(cObject::kLoaded);
    return e;
}

}  // namespace

gcGameGlobals::gcGameGlobals(cBase* owner) : cFactory(owner) {
    s_pInstance = this;
    SetName("Global");
    SetGUID(cGUID(1, 1));
    // Objects created in this pool from now on can find their factory, which is why this precedes
    // the groups and enumerations.
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) pool->SetFactory(this);
    // One group: enumerations.
    CreateGroups(false, false, false, [](const cType** out) {
        out[0] = cEnumerationGroup::Type();
        return 1;
    });
    // The group has to exist before the enumerations that go into it. Their GUIDs are fixed
    // because data refers to them by these values.
    m_systemMessages = MakeFixedEnumeration(*this, cGUID(1, 2), gcStateMessages::kNumSystemMessages);
    m_connectionErrors = MakeFixedEnumeration(*this, cGUID(1, 3), kNumConnectionErrors);
    // Nothing of the globals is garbage, whatever a pass reaches.
    for (int i = 0; i < GetNumGroups(); ++i)
        if (cGroup* group = GetGroup(i)) group->SetNeverClean(true);
    SetFlags(kLoaded);
}

// The groups are deleted while s_pInstance still points here. The comparison keeps an older
// instance from clearing the pointer once a newer one has taken over.
gcGameGlobals::~gcGameGlobals() {
    DeleteGroups();
    if (s_pInstance == this) s_pInstance = nullptr;
}

void gcGameGlobals::AssignCopy(const cBase* source) {
    const gcGameGlobals* s = dcast<const gcGameGlobals*>(source);
    // A source of another type, a null one or the object itself changes nothing.
    if (!s || s == this) return;
    m_systemMessages = s->m_systemMessages;
    m_connectionErrors = s->m_connectionErrors;
}

void gcGameGlobals::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    // The two handles are members of this class, so the factory's own pass does not cover them.
    cFactory::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_systemMessages, mask, this, callback, user, options);
    cVisitReference(m_connectionErrors, mask, this, callback, user, options);
}

void gcGameGlobals::GetChildFactories(cFactory** children, int& count) {
    // Writes zero to two entries without checking the array, so the caller must provide room for
    // two.
    count = 0;
    if (gcGame::s_pGame) children[count++] = gcGame::s_pGame;
    if (gcLoadingScreen::s_pLoadingScreen) children[count++] = gcLoadingScreen::s_pLoadingScreen;
}

gcGameGlobals* gcGameGlobals::Create(cMemPool* pool) {
    // The old globals go first, as both would claim GUID (1, 1) and s_pInstance. If the allocation
    // below then fails, the result is null and there are no current globals.
    delete s_pInstance;
    s_pInstance = nullptr;
    if (!pool) pool = cMemPool::GetGlobalPool();
    void* memory = AllocObject(pool, sizeof(gcGameGlobals), kObjectAlignment);
    return memory ? ::new (memory) gcGameGlobals(eRendererConfig::s_pRendererConfig) : nullptr;
}

gcGameGlobals::Message gcGameGlobals::GetSystemMessage(gcStateMessages::gcSystemMessage index) const {
    const cEnumeration* messages = m_systemMessages.Get();
    return messages ? messages->Get(index) : Message();
}
